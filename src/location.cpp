// Sources of program text, and the lines that show where in one a token stands.
#include "location.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace quill {

namespace {

// More of a stream than this is not kept: a location past it is shown by its offset alone.
constexpr std::size_t mostKeptBytes = std::size_t{64} << 20;

// A line longer than this, in characters, is shown cut to this many around its location...
constexpr std::size_t mostShownCharacters = 200;
// ...of which up to this many come before the location.
constexpr std::size_t shownBeforeLocation = 100;
// stands for the part of a line cut off
constexpr std::string_view cutMark = "...";

// Every byte of UTF-8 text but the continuation bytes starts a character.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
}

// The byte position count characters after pos in text, or its end.
std::size_t charactersAfter(std::string_view text, std::size_t pos, std::size_t count) {
    for (; pos < text.size(); ++pos)
        if (startsCharacter(text[pos]) && count-- == 0) break;
    return pos;
}

// The byte position count characters before pos in text, or its start.
std::size_t charactersBefore(std::string_view text, std::size_t pos, std::size_t count) {
    while (pos > 0 && count > 0)
        if (startsCharacter(text[--pos])) --count;
    return pos;
}

// The bytes from and to of a line that are shown for a location at byte at: the whole of a
// short line, else mostShownCharacters characters with the location not far into them.
struct linePart {
    std::size_t from, to;
};
linePart shownAround(std::string_view line, std::size_t at) {
    std::size_t from = charactersBefore(line, at, shownBeforeLocation);
    std::size_t to = charactersAfter(line, from, mostShownCharacters);
    if (to == line.size()) from = charactersBefore(line, to, mostShownCharacters);
    return {from, to};
}

// A name as locations and warnings show it: a control character in it, which would break the
// line or hide, is written as \n, \t, \r or \xHH.
std::string shownName(std::string_view name) {
    std::string shown;
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            constexpr std::string_view digits = "0123456789abcdef";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Finds the line that holds an offset in a text given in pieces from its start.
class lineFinder {
  public:
    explicit lineFinder(textOffset offset) : offset_(offset) {}
    // Takes the next piece; false once the line is whole.
    bool take(std::string_view piece) {
        for (char c : piece) {
            if (c == '\n') {
                if (at_ >= offset_) {
                    whole_ = true;
                    return false;
                }
                ++line_.number;
                line_.text.clear();
            } else {
                line_.text += c;
            }
            ++at_;
        }
        return true;
    }
    // The line, when the text reached the offset; the offset just past the text, where a
    // stream stood before its first token, is the end of the last line.
    std::optional<sourceLine> line() {
        if (!whole_ && at_ < offset_) return std::nullopt;
        line_.column = line_.text.size() - (at_ - offset_);
        return line_;
    }

  private:
    textOffset offset_;
    textOffset at_ = 0;  // the offset of the next byte
    bool whole_ = false; // the line end after the offset was reached
    sourceLine line_{1, {}, 0};
};

} // namespace

sourceText::sourceText(std::string_view name, std::string text)
    : name_(shownName(name)), text_(std::move(text)) {}

sourceText::sourceText(std::string_view name, int seekableFd)
    : name_(shownName(name)), fd_(seekableFd), complete_(false) {}

sourceText::sourceText(std::string_view name) : name_(shownName(name)) {}

void sourceText::keep(std::string_view bytes) {
    if (!complete_ || fd_ >= 0) return;
    if (text_.size() + bytes.size() > mostKeptBytes) {
        complete_ = false;
        std::string().swap(text_);
        return;
    }
    text_ += bytes;
}

std::optional<sourceLine> sourceText::lineAt(textOffset offset) const {
    lineFinder finder(offset);
    if (complete_) {
        finder.take(text_);
        return finder.line();
    }
    if (fd_ < 0) return std::nullopt;
    char chunk[65536];
    for (off_t from = 0;;) {
        ssize_t got = ::pread(fd_, chunk, sizeof chunk, from);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || !finder.take(std::string_view(chunk, static_cast<std::size_t>(got)))) break;
        from += got;
    }
    return finder.line();
}

std::optional<std::string> sourceText::wholeText() const {
    if (complete_) return text_;
    if (fd_ < 0) return std::nullopt;
    std::string whole;
    char chunk[65536];
    for (off_t from = 0; whole.size() < mostKeptBytes;) {
        ssize_t got = ::pread(fd_, chunk, sizeof chunk, from);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return whole;
        whole.append(chunk, static_cast<std::size_t>(got));
        from += got;
    }
    return std::nullopt;
}

std::string placeWithColumn(const location &where) {
    std::optional<sourceLine> line = where.source->lineAt(where.offset);
    if (!line) return placeText(where);
    return where.source->name() + ":" + std::to_string(line->number) + ":" +
           std::to_string(characters(std::string_view(line->text).substr(0, line->column)) + 1);
}

std::optional<std::string> sourceText::bytes(textOffset from, textOffset to) const {
    if (complete_) {
        if (from > to || to > text_.size()) return std::nullopt;
        return text_.substr(from, to - from);
    }
    if (fd_ < 0) return std::nullopt;
    std::string read(to - from, '\0');
    for (std::size_t done = 0; done < read.size();) {
        ssize_t got =
            ::pread(fd_, read.data() + done, read.size() - done, static_cast<off_t>(from + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return read;
}

std::string placeText(const location &where) {
    std::optional<sourceLine> line = where.source->lineAt(where.offset);
    if (!line) return where.source->name() + ", byte " + std::to_string(where.offset + 1);
    return where.source->name() + ":" + std::to_string(line->number);
}

std::string locationLines(const location &where) {
    std::optional<sourceLine> line = where.source->lineAt(where.offset);
    if (!line) return "  at " + placeText(where) + "\n";
    std::string_view text = line->text;
    std::size_t column = line->column;
    std::string head = "  at " + where.source->name() + ":" + std::to_string(line->number) + ":" +
                       std::to_string(characters(text.substr(0, column)) + 1) + ":";
    // the line is shown from its first token, with tabs as spaces so the caret lines up
    std::size_t first = 0;
    while (first < column && isBlank(text[first]))
        ++first;
    std::size_t end = text.size();
    while (end > column && isBlank(text[end - 1]))
        --end;
    std::string_view tokens = text.substr(first, end - first);
    std::size_t at = column - first;
    std::size_t tokenEnd = at;
    while (tokenEnd < tokens.size() && !isBlank(tokens[tokenEnd]))
        ++tokenEnd;
    if (where.length > 0) tokenEnd = std::min(tokenEnd, at + where.length);
    auto [from, to] = shownAround(tokens, at);
    std::string before(from > 0 ? cutMark : "");
    before += tokens.substr(from, at - from);
    std::string shown = before;
    shown += tokens.substr(at, to - at);
    if (to < tokens.size()) shown += cutMark;
    std::replace(shown.begin(), shown.end(), '\t', ' ');
    std::string out = head + " " + shown + "\n";
    out.append(characters(head) + 1 + characters(before), ' ');
    std::size_t marked = characters(tokens.substr(at, std::min(tokenEnd, to) - at));
    out.append(std::max<std::size_t>(1, marked), '^');
    return out + "\n";
}

} // namespace quill
