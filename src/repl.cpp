// The interactive session: prompts, line editing and history, and the loop that goes on after
// an error.
#include "repl.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#ifdef QUILL_READLINE
// before readline.h, which uses FILE without including it
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <readline/history.h>
#include <readline/readline.h>

#include "reservedNames.h"
#endif

#include "env.h"
#include "error.h"
#include "interrupt.h"
#include "io.h"
#include "output.h"
#include "scan.h"

namespace quill {

namespace {

constexpr const char *firstPrompt = "quill> ";
// while a list literal is open or an operation waits for arguments; as wide as the first
constexpr const char *continuationPrompt = "  ...> ";

// Ctrl-C at a continuation prompt: the unfinished statement goes with the line being typed.
struct statementDropped {};

enum class wokenBy : std::uint8_t { input, interrupt, resume };

// Waits until standard input can be read or has ended, Ctrl-C comes, or the process is continued
// after Ctrl-Z.
wokenBy waitForInput() {
    pollfd waits[] = {{STDIN_FILENO, POLLIN, 0}, {signalWakeUp(), POLLIN, 0}};
    for (;;) {
        int ready = ::poll(waits, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return wokenBy::input; // the read then tells what is wrong
        if (waits[1].revents != 0)
            return takeResumed() && !interruptRequested() ? wokenBy::resume : wokenBy::interrupt;
        if (waits[0].revents != 0) return wokenBy::input;
    }
}

// What one read of the terminal gives.
enum class typed : std::uint8_t { line, end, interrupt, failure };

#ifdef QUILL_READLINE

// What readline hands over in its callback mode: the line, or null at the end of the input.
struct handedLine {
    bool done = false;
    char *text = nullptr;
};
handedLine handed;

void takeLine(char *text) {
    // removed at once, or readline would show the prompt again before the line is evaluated
    rl_callback_handler_remove();
    handed = {true, text};
}

// The environment whose names Tab completes: the global one of the session under way.
const environ *completedEnvironment = nullptr;

// The names that complete word: operation names and bound names, or after a colon or a quote,
// which the completions keep, bound names alone.
std::vector<std::string> completionsOf(std::string_view word) {
    std::size_t marks = word.starts_with('"') ? 1 : word.find_first_not_of(':');
    if (marks == std::string_view::npos) marks = word.size();
    std::string_view prefix = word.substr(0, marks), start = word.substr(marks);
    std::vector<std::string> found;
    if (prefix.empty())
        for (std::string_view name : reservedNames)
            if (name.starts_with(start)) found.emplace_back(name);
    completedEnvironment->forEach([&](const binding &b) {
        if (b.name->text.starts_with(start)) found.push_back(std::string(prefix) + b.name->text);
    });
    return found;
}

// readline's generator: the completions of text, one a call, each in memory readline frees.
char *nextCompletion(const char *text, int state) {
    static std::vector<std::string> found;
    static std::size_t next = 0;
    if (state == 0) {
        found = completionsOf(text);
        next = 0;
    }
    return next < found.size() ? ::strdup(found[next++].c_str()) : nullptr;
}

char **completeName(const char *text, int /*start*/, int /*end*/) {
    rl_attempted_completion_over = 1; // never file names
    return rl_completion_matches(text, nextCompletion);
}

// A word to complete ends at white space or a list's bracket; : and " stay in it.
char wordBreaks[] = " \t\n[]";

void setUpTerminal(const environ &global) {
    rl_readline_name = "quill"; // for $if quill in ~/.inputrc
    rl_instream = stdin;
    rl_outstream = stderr; // standard output holds only what print writes
    rl_catch_signals = 0;  // SIGINT stops an evaluation, see interrupt.h
    completedEnvironment = &global;
    rl_attempted_completion_function = completeName;
    rl_completer_word_break_characters = wordBreaks;
}

// Entries kept, in the session and in the file.
constexpr int mostHistoryEntries = 1000;

// Where the history is kept between sessions, its directories made; empty with no home.
std::string historyPath() {
    std::filesystem::path dir;
    const char *state = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    if (state && state[0] == '/') // a relative one is to be ignored
        dir = state;
    else if (home && home[0] != '\0')
        dir = std::filesystem::path(home) / ".local" / "state";
    else
        return {};
    dir /= "quill";
    std::error_code failed; // the history is then only the session's own
    std::filesystem::create_directories(dir, failed);
    return dir / "history";
}

// The statements typed, one entry each however many lines they took, kept in a file between
// sessions. A file that cannot be read or written leaves the history to the session alone.
class statementHistory {
  public:
    statementHistory() : path_(historyPath()) {
        stifle_history(mostHistoryEntries);
        if (path_.empty()) return;
        // append_history needs the file to be there
        if (read_history(path_.c_str()) == ENOENT) (void)write_history(path_.c_str());
        (void)history_truncate_file(path_.c_str(), mostHistoryEntries);
    }

    // A line typed; continued: a further line of the statement of the lines before.
    void add(std::string_view line, bool continued) {
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.empty()) return;
        if (continued && !statement_.empty()) statement_ += ' ';
        statement_ += line;
    }

    // The statement typed is finished, or dropped: it becomes an entry.
    void finish() {
        if (statement_.empty()) return;
        add_history(statement_.c_str());
        if (!path_.empty()) (void)append_history(1, path_.c_str());
        statement_.clear();
    }

  private:
    std::string path_;
    std::string statement_;
};

// After Ctrl-Z and fg the terminal is set up for readline again, and the line shown as it was.
void resumeLine(const char *prompt) {
    std::string typedSoFar(rl_line_buffer, static_cast<std::size_t>(rl_end));
    int point = rl_point;
    rl_callback_handler_remove();
    rl_callback_handler_install(prompt, takeLine);
    rl_insert_text(typedSoFar.c_str());
    rl_point = point;
    rl_redisplay();
}

// A line edited with readline, given with its line end.
typed readTerminal(const char *prompt, std::string &text) {
    handed = {};
    rl_callback_handler_install(prompt, takeLine);
    while (!handed.done) {
        switch (waitForInput()) {
        case wokenBy::input:
            rl_callback_read_char();
            break;
        case wokenBy::resume:
            resumeLine(prompt);
            break;
        case wokenBy::interrupt:
            rl_free_line_state();
            rl_callback_sigcleanup();
            rl_callback_handler_remove();
            return typed::interrupt;
        }
    }
    if (!handed.text) return typed::end;
    std::unique_ptr<char, decltype(&std::free)> line(handed.text, &std::free);
    text += line.get();
    text += '\n';
    return typed::line;
}

#else

bool midLine = false; // the last read ended inside a line, whose rest needs no prompt

void setUpTerminal(const environ & /*global*/) {}

// Lines read as the terminal gives them are kept in no history.
class statementHistory {
  public:
    void add(std::string_view /*line*/, bool /*continued*/) {}
    void finish() {}
};

// What the terminal gives in one read: a line, as the terminal hands them over whole.
typed readTerminal(const char *prompt, std::string &text) {
    wokenBy woken;
    do {
        if (!midLine) writeToStandardError(prompt); // again after Ctrl-Z and fg
        woken = waitForInput();
    } while (woken == wokenBy::resume);
    if (woken == wokenBy::interrupt) {
        midLine = false; // the terminal drops what was typed of the line
        return typed::interrupt;
    }
    char bytes[4096];
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        writeToStandardError(
            "\n"); // the shell's prompt starts a line of its own, as after readline
        return got == 0 ? typed::end : typed::failure;
    }
    text.append(bytes, static_cast<std::size_t>(got));
    midLine = bytes[got - 1] != '\n';
    return typed::line;
}

#endif

// The lines typed at the terminal, each after the prompt that says whether a statement is
// unfinished.
class terminalFeed final : public lineFeed {
  public:
    bool nextLine(std::string &text, bool continued) override {
        if (ended_) return false;
        writeToStandardError(takeWarnings()); // those of the input before
        if (!continued) history_.finish();
        for (;;) {
            // Ctrl-C that came after the last evaluation ended, or that dropped a line, is done
            clearInterrupt();
            std::size_t held = text.size();
            typed got = readTerminal(continued ? continuationPrompt : firstPrompt, text);
            if (got == typed::line) {
                history_.add(std::string_view(text).substr(held), continued);
                return true;
            }
            if (got == typed::interrupt) {
                writeToStandardError("\n"); // the next prompt starts a line of its own
                if (continued) throw statementDropped{};
                continue;
            }
            history_.finish(); // a statement left unfinished at the end
            ended_ = true;
            if (got == typed::failure) raise(msg::input, {msg::readError});
            return false;
        }
    }

    [[nodiscard]] bool ended() const { return ended_; }

  private:
    bool ended_ = false;
    statementHistory history_;
};

// A statement's value, shown as print writes it.
void showAnswer(const value &shown) {
    std::string line = printedText(shown);
    line += '\n';
    writeOutput(line);
}

} // namespace

bool isInteractive(const commandLine &command) {
    return (command.source == programSource::standardInput || command.sessionAfter) &&
           ::isatty(STDIN_FILENO) == 1;
}

void runSession(envs &chain, answeringLoop run) {
    catchSessionSignals();
    setUpTerminal(*chain[2]);
    terminalFeed feed;
    // one source, so that the locations of errors count the lines of the whole session
    scanProvider source = scanProvider::overLines(feed);
    for (;;) {
        clearInterrupt(); // the one that stopped the last evaluation is done
        try {
            // a fresh machine, with an empty stack
            (void)run(source, chain, showAnswer);
            return; // the end of the input, or a top-level return
        } catch (const statementDropped &) {
        } catch (...) {
            // the terminal has echoed ^C where the evaluation's output stopped
            if (interruptRequested()) writeToStandardError("\n");
            reportFailure(std::current_exception());
        }
        if (feed.ended()) return;
        source.dropHeld(); // the rest of the line that failed
    }
}

} // namespace quill
