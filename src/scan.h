// Token sources: a stream of bytes cut at white space, or a ready list of tokens.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "type.h"

namespace quill {

// How splitFunc answers: consume `advance` bytes; when `token` is set, the token is the
// `length` bytes at `start`. No token before the end of the stream means more data is needed.
struct splitResult {
    std::size_t advance = 0;
    bool token = false;
    std::size_t start = 0;
    std::size_t length = 0;
};

// The rule that cuts UTF-8 text into tokens: runs of non-white-space characters, and each
// line feed as a token of its own. atEnd tells whether data holds all that is left.
[[nodiscard]] splitResult splitFunc(std::string_view data, bool atEnd);

// Input handed over a line at a time, when the tokens of the lines before are used up: what is
// typed at a terminal.
class lineFeed {
  public:
    virtual ~lineFeed() = default;
    // Appends the next piece of input, a line with its line end as a rule, to text; false at
    // the end of the input. continued: the reader waits for the rest of an unfinished statement.
    virtual bool nextLine(std::string &text, bool continued) = 0;
};

// Cuts a file descriptor's bytes, a text held in memory, or the lines of a feed, into tokens of
// any length.
class streamTokenizer {
  public:
    explicit streamTokenizer(int fd);
    explicit streamTokenizer(std::string text);
    explicit streamTokenizer(lineFeed &feed);
    bool next();
    [[nodiscard]] std::string_view token() const { return token_; }
    // Before the first token: drops a first line that starts with #!, up to its line end.
    void skipInterpreterLine();

    // Over a feed: how it learns whether its reader waits for the rest of a statement.
    void askUnfinished(std::function<bool()> unfinished) { unfinished_ = std::move(unfinished); }

  private:
    void readMore();

    lineFeed *feed_ = nullptr;
    std::function<bool()> unfinished_;
    int fd_ = -1; // -1 with no feed: the whole text is in buf_ already
    bool atEnd_ = false;
    std::string buf_;
    std::size_t pos_ = 0; // bytes of buf_ already consumed
    std::string_view token_;
};

enum class sourceKind : std::uint8_t { list, stream };

// The source of tokens for one run of the evaluation loop.
class scanProvider {
  public:
    // A list source with no tokens.
    scanProvider() : kind_(sourceKind::list) {}
    // Hands out tokens[first] ... tokens[last - 1] in order.
    static scanProvider overList(texts tokens, std::size_t first, std::size_t last);
    // The same over tokens that the caller keeps alive while the source is used.
    static scanProvider overTokens(const std::vector<std::string> &tokens, std::size_t first,
                                   std::size_t last);
    static scanProvider overStream(int fd);
    // A script file named on the command line: its first line names the program that runs it
    // when it starts with #!, so that line is skipped.
    static scanProvider overScriptFile(int fd);
    static scanProvider overText(std::string text);
    // A stream source over lines the feed hands over as they are needed.
    static scanProvider overLines(lineFeed &feed);
    // A source over lines calls unfinished before it asks for one, to learn whether the loop
    // reading it waits for the rest of a statement; the loop sets it as it starts reading, and
    // it serves while the loop lasts. Other sources never call it.
    void askUnfinished(std::function<bool()> unfinished);

    // Advances to the next token; false once the source is exhausted, and ever after.
    bool Scan();
    // The current token; valid until the next Scan.
    [[nodiscard]] std::string_view Text() const;
    [[nodiscard]] bool isList() const { return kind_ == sourceKind::list; }
    // A list source: the position of the token that the next Scan hands out.
    [[nodiscard]] std::size_t position() const { return next_; }

  private:
    explicit scanProvider(sourceKind kind) : kind_(kind) {}

    sourceKind kind_;
    const std::vector<std::string> *tokens_ = nullptr;
    texts owner_; // keeps tokens_ alive when the source was given them to hold
    std::size_t next_ = 0, end_ = 0;
    std::string_view text_;
    std::unique_ptr<streamTokenizer> scanner_;
};

} // namespace quill
