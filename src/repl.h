// The interactive session: statements typed at a terminal, evaluated as they are completed.
#pragma once

#include "cli.h"
#include "scan.h"
#include "type.h"

namespace quill {

// Standard input is a terminal, and the command line names no script or asks for the session
// after it (-i).
[[nodiscard]] bool isInteractive(const commandLine &command);

// The evaluation loop of a session, handed down so that the session needs nothing above it: it
// hands show the value of each top-level statement that nothing takes and is no print or make.
using answeringLoop = runResult (*)(scanProvider &source, envs &chain,
                                    void (*show)(const value &shown));

// Reads and evaluates statements in chain until the end of the input (Ctrl-D) or a top-level
// return, showing their values on standard output as print writes them. An error is reported
// and the session goes on with the same environments; Ctrl-C stops the evaluation under way,
// or drops the line being typed.
void runSession(envs &chain, answeringLoop run);

} // namespace quill
