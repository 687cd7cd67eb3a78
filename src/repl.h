// The interactive session: statements typed at a terminal, evaluated as they are completed.
#pragma once

#include "cli.h"
#include "scan.h"
#include "type.h"

namespace quill {

// Standard input is a terminal, and the command line names no script or asks for the session
// after it (-i).
[[nodiscard]] bool isInteractive(const commandLine &command);

// Reads and evaluates statements in chain until the end of the input (Ctrl-D) or a top-level
// return. An error is reported and the session goes on with the same environments; Ctrl-C
// stops the evaluation under way, or drops the line being typed.
// run is the evaluation loop, handed down so that the session needs nothing above it.
void runSession(envs &chain, runResult (*run)(scanProvider &source, envs &chain));

} // namespace quill
