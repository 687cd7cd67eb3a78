// Start-up, the operation table and the evaluation loop.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "scan.h"
#include "type.h"

namespace quill {

// How many runs of the loop may nest (calls, run, if and load each count one) before the run
// ends with the nesting error.
inline constexpr std::size_t maxNestedRuns = 4'000'000;

// A new global environment, holding only pi.
[[nodiscard]] envRef newGlobalEnvironment();

// Evaluates the tokens of source with the chain until the source ends or return is reduced.
runResult interpret(scanProvider &source, envs &chain);

// The same for an interactive session: the value of each top-level statement that nothing
// takes and that is no print or make is handed to show once the statement is finished.
runResult interpretAnswering(scanProvider &source, envs &chain, void (*show)(const value &));

// Runs the program that the command line names, or answers it with the help, the version or a
// usage error; gives the exit status.
int startUp(int argc, char **argv);

} // namespace quill
