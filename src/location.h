// Where a token was read: the text it came from and its offset there, and the lines that show
// it under an error or a warning.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// The byte offset of a token's first byte in its source. Lines and columns are worked out from
// the source only when a location is shown, so reading a token costs no line counting.
using textOffset = std::uint64_t;
inline constexpr textOffset unknownOffset = UINT64_MAX;

// A line of a source, as a location shows it.
struct sourceLine {
    std::uint64_t number = 0; // from 1
    std::string text;         // without its line end
    std::size_t column = 0;   // the byte offset in text of the location
};

// A text the program is read from: a script file, the text of -e, standard input or a file
// being loaded. It keeps what it needs to find one of its lines again later.
class sourceText {
  public:
    // A text held whole in memory.
    sourceText(std::string_view name, std::string text);
    // A file read as it goes, read again from its start to find a line.
    sourceText(std::string_view name, int seekableFd);
    // A stream that cannot be read again: it keeps what has been read, up to a limit.
    explicit sourceText(std::string_view name);

    // The name as locations show it, its control characters escaped.
    [[nodiscard]] const std::string &name() const { return name_; }
    // The text held whole, for a tokenizer that reads it in place.
    [[nodiscard]] const std::string &text() const { return text_; }
    // Bytes as a stream reads them: kept when the stream cannot read them again.
    void keep(std::string_view bytes);
    // The line that holds offset; nothing when it is not kept.
    [[nodiscard]] std::optional<sourceLine> lineAt(textOffset offset) const;
    // Every byte of the source, read again if need be; nothing when they are not all kept.
    [[nodiscard]] std::optional<std::string> wholeText() const;
    // The bytes [from, to), read again if need be; nothing when they are not kept.
    [[nodiscard]] std::optional<std::string> bytes(textOffset from, textOffset to) const;

  private:
    std::string name_;
    std::string text_;
    int fd_ = -1;
    bool complete_ = true; // text_ holds every byte from the start of the source
};
using sourceRef = std::shared_ptr<sourceText>;

// A token's place in a source.
struct location {
    sourceRef source;
    textOffset offset = 0;
    // the token's bytes, where a bracket next to it belongs to another; 0: up to white space
    std::size_t length = 0;
};

// "NAME:LINE", as warnings and the calls of an error trace name a place.
[[nodiscard]] std::string placeText(const location &where);
// "NAME:LINE:COLUMN", the column in characters from 1, as the calls of an error trace and a
// warning about one token name a place; placeText's form when the line is not kept.
[[nodiscard]] std::string placeWithColumn(const location &where);
// The lines under a panic line: "  at NAME:LINE:COLUMN: " with the line's text, then a caret
// under the token; the first of them alone when the line is not kept.
[[nodiscard]] std::string locationLines(const location &where);

} // namespace quill
