// The limits of the C++ stack: the room left on the running thread's stack.
#pragma once

namespace quill {

// Raises an error when the running thread's stack has too little room left for one more level
// of what still recurses in C++ (load, assignment through an index path).
void checkStackRoom();

} // namespace quill
