// Start-up, the operation table and the evaluation loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "scan.h"
#include "type.h"

namespace quill {

// What one run of the loop yields.
struct runResult {
    value val;
    bool returned = false;
};

// Row of a reserved operation name, or -1.
[[nodiscard]] int reservedRow(std::string_view name);

// A new global environment, holding only pi.
[[nodiscard]] std::shared_ptr<environ> newGlobalEnvironment();

// Evaluates the tokens of source with the chain until the source ends or return is reduced.
runResult interpret(scanProvider &source, envs &chain);

// Runs the script named on the command line, or standard input.
int startUp(int argc, char **argv);

} // namespace quill
