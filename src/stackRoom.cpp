// The limits of the C++ stack: the room left on the running thread's stack.
#include "stackRoom.h"

#include <cstddef>
#include <cstdint>
#include <pthread.h>

#include "error.h"

namespace quill {

namespace {

// Room kept below the deepest recursion: enough for the steps between two checks and for
// unwinding the error.
constexpr std::size_t stackReserve = std::size_t{1} << 20;

// The lowest address the running thread's stack may reach before a nested level is refused.
std::uintptr_t stackFloor() {
    thread_local const std::uintptr_t floor = [] {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t{0};
        void *low = nullptr;
        std::size_t size = 0;
        int failed = pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
        return failed ? std::uintptr_t{0} : reinterpret_cast<std::uintptr_t>(low) + stackReserve;
    }();
    return floor;
}

} // namespace

void checkStackRoom() {
    // the frame address is on the real stack even where a sanitizer moves locals elsewhere
    auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here < stackFloor()) raise(msg::stack, {msg::nestingTooDeep});
}

} // namespace quill
