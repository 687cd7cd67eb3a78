// The signals of an interactive session: Ctrl-C as a request that the evaluation stop, a resume
// after Ctrl-Z, and a way for a wait on input to notice both.
#pragma once

#include <atomic>

namespace quill {

namespace detail {
inline std::atomic<bool> interruptRequested{false};
} // namespace detail

// Whether SIGINT has asked the evaluation to stop since the last clearInterrupt. Cheap enough
// for every nested run of the loop to ask.
[[nodiscard]] inline bool interruptRequested() {
    return detail::interruptRequested.load(std::memory_order_relaxed);
}

// From now on SIGINT asks the evaluation to stop instead of ending the process, unless it was
// ignored when the process started; and SIGCONT, after the process was stopped, is noted.
void catchSessionSignals();

// Forgets a request not acted on: an evaluation it came too late for has ended already.
void clearInterrupt();

// A descriptor that becomes readable when SIGINT or SIGCONT arrives, to wait on beside the input;
// a signal may be handled on any thread, so the wait cannot count on being interrupted itself.
[[nodiscard]] int signalWakeUp();

// Whether the process has been continued since the last call, after Ctrl-Z and fg: the shell
// may have set the terminal up its own way meanwhile. Empties signalWakeUp when it has.
[[nodiscard]] bool takeResumed();

} // namespace quill
