// Command-line options: the script path, -e, -i, -, --, the quiet option, help and version.
#include "cli.h"

#include <cstdio>
#include <string_view>
#include <utility>

#ifndef QUILL_VERSION
#error "the build defines QUILL_VERSION from the project's version"
#endif

namespace quill {

namespace {

constexpr std::string_view usage = "quill [OPTIONS] [SCRIPT]";

// The option list here is plain text, not derived from the parser, so an option added to
// parseCommandLine has to be described here as well.
constexpr std::string_view help =
    "Runs the program in the file SCRIPT, or on standard input when SCRIPT is - or absent.\n"
    "read and readlist take their input from the program's text: the tokens after them.\n"
    "A first line of SCRIPT that starts with #! is skipped.\n"
    "\n"
    "Options, recognised only before SCRIPT:\n"
    "  -e TEXT      run TEXT as the program, in place of SCRIPT; given more than once, the\n"
    "               texts run in order as lines of one program\n"
    "  -i           after SCRIPT or the -e texts, go on in an interactive session with their\n"
    "               variables, when standard input is a terminal (an error in the script is\n"
    "               reported first); otherwise run standard input after them, as a script\n"
    "  -q, --quiet  write no warnings on standard error (errors are still reported)\n"
    "  --trace      write each call of a function and its result on standard error\n"
    "  --profile    write a table of the calls of functions and their times at exit\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of the options: the next argument is SCRIPT even if it starts with -\n"
    "Arguments after SCRIPT or the last TEXT are ignored.\n"
    "\n"
    "With no SCRIPT and standard input a terminal, quill is an interactive session: it\n"
    "prompts on standard error, shows the value of each statement that is no print or make\n"
    "on standard output, and, when built with readline, completes names with Tab and keeps\n"
    "its history in $XDG_STATE_HOME/quill/history (~/.local/state/quill/history without it).\n"
    "\n"
    "Exit status: 0 when the program ends or returns at its top level, 2 after an error\n"
    "(a line \"panic: ...\" on standard error) or a command line it does not understand.\n"
    "The manual: man quill.\n";

// Writes by length, so the text needs no terminating null.
void write(std::string_view text, std::FILE *to) { std::fwrite(text.data(), 1, text.size(), to); }

bool isQuietOption(std::string_view arg) { return arg == "-q" || arg == "--quiet"; }

// Nothing is printed here: the problem travels in the result, and answerWithoutRunning turns it
// into the message and status 2.
commandLine usageError(std::string problem) {
    commandLine command;
    command.action = commandAction::usageError;
    command.problem = std::move(problem);
    return command;
}

} // namespace

// Works in two steps: the loop takes the repeatable options, then at most one further argument
// decides between help, version, a script and an error. Whatever follows that argument is not
// looked at, so in "prog.q -q" the quiet option has no effect.
commandLine parseCommandLine(int argc, const char *const *argv) {
    commandLine command;
    auto runScriptFile = [&command](const char *path) {
        command.source = programSource::scriptFile;
        command.script = path;
    };
    // -q, -i, -e, --trace and --profile come in any order and number; any other argument ends the
    // options
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (isQuietOption(arg)) {
            command.quiet = true;
        } else if (arg == "-i") {
            command.sessionAfter = true;
        } else if (arg == "--trace") {
            command.trace = true;
        } else if (arg == "--profile") {
            command.profile = true;
        } else if (arg == "-e") {
            // Checked before the index moves on, so the read below stays within the arguments. The
            // next argument is taken whatever it looks like: "-e -q" makes -q the program text.
            if (i + 1 == argc) return usageError("option -e needs the text of a program");
            // the texts are lines of one program
            if (command.source == programSource::commandText) command.script += '\n';
            command.source = programSource::commandText;
            command.script += argv[++i];
        } else {
            break;
        }
    }
    // the -e texts are the program, and what follows them is ignored
    if (i == argc || command.source == programSource::commandText) return command;
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
        command.action = commandAction::help;
    } else if (arg == "--version") {
        command.action = commandAction::version;
    } else if (arg == "--") {
        // The argument after -- is recorded as a path without being compared with any option, even
        // when it is a lone dash. A final -- leaves the command as the loop built it.
        if (i + 1 < argc) runScriptFile(argv[i + 1]);
    } else if (arg == "-") {
        // standard input, as with no script at all
    } else if (arg.starts_with('-')) {
        // The exact matches for -- and - have to come before this prefix test, which would reject
        // them. Joined short options end here too: -qi is unknown.
        return usageError("unknown option " + std::string(arg));
    } else {
        runScriptFile(argv[i]);
    }
    return command;
}

// Returns the exit status. A command to run also gives 0, so the caller has to look at the action
// to tell it from help or version.
int answerWithoutRunning(const commandLine &command) {
    switch (command.action) {
    case commandAction::help:
        write("Usage: " + std::string(usage) + "\n", stdout);
        write(help, stdout);
        return 0;
    case commandAction::version:
        // The pieces join at compile time, which needs QUILL_VERSION to be a string literal.
        write("quill " QUILL_VERSION "\n", stdout);
        return 0;
    case commandAction::usageError:
        // Kept to one line on standard error, such as "quill: unknown option -x; usage: quill
        // [OPTIONS] [SCRIPT] (quill --help lists the options)", while requested help goes to
        // standard output.
        write("quill: " + command.problem + "; usage: " + std::string(usage) +
                  " (quill --help lists the options)\n",
              stderr);
        return 2;
    case commandAction::run: // startUp runs the program instead
        break;
    }
    return 0;
}

} // namespace quill
