// The command line: what the user asks for, and the answers that need no run.
#pragma once

#include <cstdint>
#include <string>

namespace quill {

enum class commandAction : std::uint8_t { run, help, version, usageError };

// Where the program text comes from.
enum class programSource : std::uint8_t { standardInput, scriptFile, commandText };

struct commandLine {
    commandAction action = commandAction::run;
    programSource source = programSource::standardInput;
    std::string script; // the path of a script file, or the texts given with -e, one a line
    // -i: the session follows the script or the -e texts, with their variables
    bool sessionAfter = false;
    // -q, --quiet: no warning lines on standard error; errors are still reported
    bool quiet = false;
    // --trace: each call of a user function on standard error as it happens
    bool trace = false;
    // --profile: a table of the calls of user functions on standard error at exit
    bool profile = false;
    std::string problem; // usageError: what is wrong with the command line
};

// Reads the options that stand before the script path; what follows the path is ignored, and
// so is what follows the -e texts, but for further -e, -i and -q options.
[[nodiscard]] commandLine parseCommandLine(int argc, const char *const *argv);

// Writes the help, the version or the usage error and gives the exit status.
int answerWithoutRunning(const commandLine &command);

} // namespace quill
