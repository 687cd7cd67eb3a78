// Whole-file reads and writes of workspace files.
#pragma once

#include <string>
#include <string_view>

namespace quill {

// Writes text as the whole file at path, through symbolic links, replacing the old file at once
// or leaving it as it was. A file that writing in place could not write (no permission, not a
// regular file), or one with other hard links, which replacing would part from it, is refused.
// False when it is not written.
[[nodiscard]] bool replaceFile(const std::string &path, std::string_view text);

// Removes the temporary file of a save under way, if there is one, for a signal handler that ends
// the process meanwhile. Async-signal-safe.
void removeUnfinishedSave();

// The whole file at path, through symbolic links; false when it cannot be read or is not a
// regular file (a directory, a device or a pipe, which is refused without waiting for a writer),
// with the reason as the system words it in reason ("No such file or directory", "Is a
// directory"), or "Not a regular file" for a device or a pipe.
[[nodiscard]] bool readFile(const std::string &path, std::string &text, std::string &reason);

} // namespace quill
