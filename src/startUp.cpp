// Start-up and the command line: the large stack, the script's text, then the loop.
#include "interp.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "callLog.h"
#include "cli.h"
#include "env.h"
#include "error.h"
#include "output.h"
#include "repl.h"

namespace quill {

namespace {

// Nested runs of the loop recurse on the C++ stack, so the script runs on a thread with a large
// one. Its pages are only touched as deep as the recursion goes.
#ifdef QUILL_STACK_MIB
constexpr std::size_t scriptStackSize = std::size_t{QUILL_STACK_MIB} << 20;
#else
constexpr std::size_t scriptStackSize = std::size_t{256} << 20;
#endif

struct stackJob {
    const std::function<void()> *work;
    sigset_t signals; // the caller's signal mask, which the work runs with
    std::exception_ptr failure;
};

void *runStackJob(void *job) {
    auto *stack = static_cast<stackJob *>(job);
    ::pthread_sigmask(SIG_SETMASK, &stack->signals, nullptr);
    try {
        (*stack->work)();
    } catch (...) {
        stack->failure = std::current_exception(); // reported by the caller, on the main thread
    }
    return nullptr;
}

void onLargeStack(const std::function<void()> &work) {
    stackJob job{&work, {}, nullptr};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return work();
    // The caller holds every signal back while it waits, so each one is handled on the thread of
    // the work, and none in the middle of steps that the work holds signals back for (the making
    // of a save's temporary file). The thread starts so too, then takes the caller's mask.
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &job.signals);
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attr, scriptStackSize) == 0 &&
                   pthread_create(&thread, &attr, runStackJob, &job) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &job.signals, nullptr);
    if (!started) return work(); // no room for the large stack: run on this one
    if (job.failure) std::rethrow_exception(job.failure);
}

// The script file, kept open until the process ends; an error when it cannot be read.
int openScript(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int reason = errno;
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) != 0)
            reason = errno;
        else if (S_ISDIR(info.st_mode))
            reason = EISDIR;
        else
            return fd;
        ::close(fd);
    }
    throw error{fillMessage(msg::script, {msg::fileError, path}),
                std::string(std::strerror(reason)) + "\n"};
}

scanProvider programText(const commandLine &command) {
    switch (command.source) {
    case programSource::scriptFile:
        return scanProvider::overScriptFile(openScript(command.script), command.script);
    case programSource::commandText:
        return scanProvider::overText(command.script, "-e");
    case programSource::standardInput:
        break;
    }
    return scanProvider::overStream(STDIN_FILENO);
}

// The bindings of a script that has ended, kept for the moments until the process ends with
// them: freeing a large workspace value by value can take a good part of what the run took.
void keepUntilExit(envs chain) {
#ifdef QUILL_FREE_AT_EXIT
    (void)chain;
#else
    static auto *kept = new std::vector<envs>;
    kept->push_back(std::move(chain));
#endif
}

// The script or the -e texts before the session that -i asks for: an error ends them alone, and
// is reported before the session starts.
void runBeforeSession(const commandLine &command, envs &chain) {
    try {
        scanProvider source = programText(command);
        (void)interpret(source, chain);
    } catch (...) {
        reportFailure(std::current_exception());
    }
}

// Start-up: the generator, the global environment, the program's text, then the loop.
void runScript(const commandLine &command) {
    envs chain{newGlobalEnvironment(), nullptr, nullptr};
    chain[2] = chain[0];
    bool named = command.source != programSource::standardInput;
    if (isInteractive(command)) {
        if (named) runBeforeSession(command, chain);
        return runSession(chain, interpretAnswering);
    }
    scanProvider source = programText(command);
    (void)interpret(source, chain);
    if (command.sessionAfter && named) {
        // -i with no terminal: standard input goes on with the program, read as a script is
        scanProvider rest = scanProvider::overStream(STDIN_FILENO);
        (void)interpret(rest, chain);
    }
    keepUntilExit(std::move(chain));
}

} // namespace

envRef newGlobalEnvironment() {
    envRef global = newEnvironment();
    global->set("pi", numberValue(3.14159));
    return global;
}

int startUp(int argc, char **argv) {
    commandLine command = parseCommandLine(argc, argv);
    if (command.action != commandAction::run) return answerWithoutRunning(command);
    if (command.quiet) silenceWarnings();
    logCalls(command.trace, command.profile);
    // The script's thread would get an arena of its own, which grows a page at a time by a
    // system call; deep recursion allocates hundreds of megabytes. Only one thread allocates at
    // a time, so the main arena serves, grown in large steps.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 16 << 20);
    // everything, down to freeing the last environment, runs on the large stack
    onLargeStack([&command] { runScript(command); });
    return 0;
}

} // namespace quill
