// The handlers of SIGINT and SIGCONT in a session: flags, and a byte in a pipe for a wait on input.
#include "interrupt.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quill {

namespace {

int wakeUp[2] = {-1, -1}; // the pipe: read end, write end
std::atomic<bool> resumed{false};

void wake() {
    int saved = errno;
    char byte = 0;
    (void)!::write(wakeUp[1], &byte, 1); // a full pipe is awake already
    errno = saved;
}

void onInterrupt(int) {
    detail::interruptRequested.store(true, std::memory_order_relaxed);
    wake();
}

void onResume(int) {
    resumed.store(true, std::memory_order_relaxed);
    wake();
}

void emptyWakeUp() {
    char bytes[64];
    while (::read(wakeUp[0], bytes, sizeof bytes) > 0) {
    }
}

void catchSignal(int sig, void (*handler)(int)) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART; // the waits on input are woken by the pipe
    ::sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

} // namespace

void catchSessionSignals() {
    if (wakeUp[0] < 0 && ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) return;
    catchSignal(SIGINT, onInterrupt);
    catchSignal(SIGCONT, onResume);
}

void clearInterrupt() {
    // emptied first: a signal that comes after it still wakes the wait that follows
    if (wakeUp[0] >= 0) emptyWakeUp();
    detail::interruptRequested.store(false, std::memory_order_relaxed);
    resumed.store(false, std::memory_order_relaxed);
}

int signalWakeUp() { return wakeUp[0]; }

bool takeResumed() {
    if (!resumed.exchange(false, std::memory_order_relaxed)) return false;
    emptyWakeUp();
    return true;
}

} // namespace quill
