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

#ifdef QUILL_READLINE
// before readline.h, which uses FILE without including it
#include <cstdio>
#include <readline/history.h>
#include <readline/readline.h>
#endif

#include "error.h"
#include "interrupt.h"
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

void setUpTerminal() {
    rl_readline_name = "quill"; // for $if quill in ~/.inputrc
    rl_instream = stdin;
    rl_outstream = stderr; // standard output holds only what print writes
    rl_catch_signals = 0;  // SIGINT stops an evaluation, see interrupt.h
}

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

// A line edited with readline, kept in its history, and given with its line end.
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
    if (*line != '\0') add_history(line.get());
    text += line.get();
    text += '\n';
    return typed::line;
}

#else

bool midLine = false; // the last read ended inside a line, whose rest needs no prompt

void setUpTerminal() {}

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
        for (;;) {
            // Ctrl-C that came after the last evaluation ended, or that dropped a line, is done
            clearInterrupt();
            typed got = readTerminal(continued ? continuationPrompt : firstPrompt, text);
            if (got == typed::line) return true;
            if (got == typed::interrupt) {
                writeToStandardError("\n"); // the next prompt starts a line of its own
                if (continued) throw statementDropped{};
                continue;
            }
            ended_ = true;
            if (got == typed::failure) raise(msg::input, {msg::readError});
            return false;
        }
    }

    [[nodiscard]] bool ended() const { return ended_; }

  private:
    bool ended_ = false;
};

} // namespace

bool isInteractive(const commandLine &command) {
    return (command.source == programSource::standardInput || command.sessionAfter) &&
           ::isatty(STDIN_FILENO) == 1;
}

void runSession(envs &chain, runResult (*run)(scanProvider &source, envs &chain)) {
    catchSessionSignals();
    setUpTerminal();
    terminalFeed feed;
    // one source, so that the locations of errors count the lines of the whole session
    scanProvider source = scanProvider::overLines(feed);
    for (;;) {
        clearInterrupt(); // the one that stopped the last evaluation is done
        try {
            // a fresh machine, with an empty stack
            (void)run(source, chain);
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
