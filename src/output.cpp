// Standard output through a buffer of our own, written with write(2).
#include "output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <utility>

#include "error.h"
#include "files.h"
#include "scan.h"

namespace quill {

namespace {

constexpr std::size_t bufferSize = std::size_t{1} << 16;
char buffer[bufferSize];
// The bytes of buffer that are ready to go out. A signal handler may read it on any thread.
std::atomic<std::size_t> held{0};
bool lineBuffered = false;
std::atomic<bool> givenUp{false}; // a write failed: the output is lost, later text is dropped
std::uint64_t writesMade = 0;
std::uint64_t writesToPassOver = 0;
bool lastPassedOverFails = false;

// Who writes the buffer out: the program, or a signal handler that then ends the process. A
// handler never waits: finding the program writing, it leaves the signal pending for the program
// to act on when it is done. The program waits only for a handler, which ends the process.
enum writerKind : int { nobody, program, handler };
std::atomic<int> writer{nobody};
std::atomic<int> pendingSignal{0};

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// 0, or the errno of the write that failed. Async-signal-safe.
int writeAll(const char *data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Ends the process by sig with its default action. Async-signal-safe.
[[noreturn]] void endBy(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(sig, &action, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(sig);
    ::_exit(128 + sig); // not reached: the default action of each of these signals ends
}

// Removes the temporary file of a save under way, before a write that may wait on a slow reader,
// and writes out the buffer, then ends the process by sig. Async-signal-safe.
std::atomic<void (*)()> signalReport{nullptr};

[[noreturn]] void flushAndEndBy(int sig) {
    removeUnfinishedSave();
    if (!givenUp) (void)writeAll(buffer, held.load());
    if (void (*report)() = signalReport.load()) report();
    endBy(sig);
}

void onEndingSignal(int sig) {
    pendingSignal.store(sig);
    int expected = nobody;
    if (writer.compare_exchange_strong(expected, handler)) flushAndEndBy(sig);
}

void beginWriting() {
    int expected = nobody;
    while (!writer.compare_exchange_weak(expected, program)) {
        expected = nobody;
        ::sched_yield(); // a handler is writing out the buffer and ends the process
    }
}

void endWriting() {
    writer.store(nobody);
    if (int sig = pendingSignal.load()) {
        int expected = nobody;
        if (writer.compare_exchange_strong(expected, handler)) flushAndEndBy(sig);
    }
}

// Writes data, the buffer's or text too large for it, and empties the buffer.
void writeOut(const char *data, std::size_t size) {
    beginWriting();
    int failure = givenUp ? 0 : writeAll(data, size);
    held.store(0);
    if (failure) givenUp = true;
    endWriting();
    // a reader that has gone away ends the run as quietly as it would with SIGPIPE not ignored
    if (failure == EPIPE) endBy(SIGPIPE);
    if (failure) raise(msg::output, {msg::writeError});
}

// A closed descriptor gets one open the other way round, so it still fails as a closed one.
void standInForClosed(int fd, int flags) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return;
    int standIn = ::open("/dev/null", flags | O_CLOEXEC);
    if (standIn >= 0 && standIn != fd) ::close(standIn);
}

} // namespace

void setUpOutput() {
    beforeInputWait(flushOutput);
    standInForClosed(STDIN_FILENO, O_WRONLY);
    standInForClosed(STDOUT_FILENO, O_RDONLY);
    standInForClosed(STDERR_FILENO, O_RDONLY);
    lineBuffered = ::isatty(STDOUT_FILENO) == 1;

    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (int sig : endingSignals)
        ::sigaddset(&action.sa_mask, sig);
    for (int sig : endingSignals) {
        struct sigaction old {};
        // a signal ignored by whoever started us (nohup, a background job) stays ignored
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(sig, &action, nullptr);
    }
}

void reportWhenSignalled(void (*report)()) { signalReport.store(report); }

std::uint64_t outputWrites() { return writesMade; }

bool outputFailed() { return givenUp; }

void passOverWrites(std::uint64_t n, bool lastFailed) {
    writesToPassOver = n;
    lastPassedOverFails = lastFailed && n > 0;
}

void stopPassingOver() { passOverWrites(0, false); }

void writeOutput(std::string_view text) {
    ++writesMade;
    if (writesToPassOver > 0) [[unlikely]] {
        if (--writesToPassOver == 0 && std::exchange(lastPassedOverFails, false))
            raise(msg::output, {msg::writeError});
        return;
    }
    std::size_t start = held.load(std::memory_order_relaxed);
    if (text.size() > bufferSize - start) {
        flushOutput();
        start = 0;
        if (text.size() >= bufferSize) return writeOut(text.data(), text.size());
    }
    std::memcpy(buffer + start, text.data(), text.size());
    held.store(start + text.size(), std::memory_order_release);
    if (lineBuffered) flushOutput();
}

void flushOutput() {
    if (held.load(std::memory_order_relaxed) > 0) writeOut(buffer, held.load());
}

void writeToStandardError(std::string_view text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
}

void reportFailure(const std::exception_ptr &failure) {
    try {
        flushOutput();
    } catch (const error &) {
    }
    writeToStandardError(failureReport(failure)); // may hold any byte
    writeToStandardError(takeWarnings());
}

} // namespace quill
