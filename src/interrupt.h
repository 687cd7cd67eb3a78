// Ctrl-C in an interactive session: a request that the evaluation stop, and a way for a wait on
// input to notice it.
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
// ignored when the process started.
void catchInterrupts();

// Forgets a request not acted on: an evaluation it came too late for has ended already.
void clearInterrupt();

// A descriptor that becomes readable when SIGINT arrives, to wait on beside the input; the
// signal may be handled on any thread, so the wait cannot count on being interrupted itself.
[[nodiscard]] int interruptWakeUp();

} // namespace quill
