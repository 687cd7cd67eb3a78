// Whole-file reads and writes of workspace files.
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace quill {

// How saving goes for a file that is there (or not), from what stat tells of it and whether
// it opens for writing, which is what writing it in place would need.
enum class saveWay { create, replace, refuse };
[[nodiscard]] saveWay chooseSaveWay(const struct stat *existing, bool opensForWriting);

// Writes text as the whole file at path, through symbolic links, replacing the old file at once
// or leaving it as it was. False when it is not written.
[[nodiscard]] bool replaceFile(const std::string &path, std::string_view text);

// The whole file at path; false when it cannot be read.
[[nodiscard]] bool readFile(const std::string &path, std::string &text);

} // namespace quill
