// The handler of SIGINT in a session: a flag for the loop, a byte in a pipe for a wait on input.
#include "interrupt.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quill {

namespace {

int wakeUp[2] = {-1, -1}; // the pipe: read end, write end

void onInterrupt(int) {
    int saved = errno;
    detail::interruptRequested.store(true, std::memory_order_relaxed);
    char byte = 0;
    (void)!::write(wakeUp[1], &byte, 1); // a full pipe is awake already
    errno = saved;
}

} // namespace

void catchInterrupts() {
    struct sigaction old {};
    if (::sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    if (wakeUp[0] < 0 && ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART; // the waits on input are woken by the pipe
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

void clearInterrupt() {
    // emptied first: a signal that comes after it still wakes the wait that follows
    char bytes[64];
    while (wakeUp[0] >= 0 && ::read(wakeUp[0], bytes, sizeof bytes) > 0) {
    }
    detail::interruptRequested.store(false, std::memory_order_relaxed);
}

int interruptWakeUp() { return wakeUp[0]; }

} // namespace quill
