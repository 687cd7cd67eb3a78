// Token sources: a stream of bytes cut at white space, or a ready list of tokens.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "location.h"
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
// any length, and tells where each token stands in its source.
class streamTokenizer {
  public:
    // A stream read as it goes; source is what its locations name, by default standard input.
    explicit streamTokenizer(int fd, sourceRef source = nullptr);
    // A text held whole, read in place.
    explicit streamTokenizer(std::string text, std::string name = "-e");
    // The lines of a feed, named for locations as standard input is.
    explicit streamTokenizer(lineFeed &feed);
    bool next();
    // The current token, until next is called again.
    [[nodiscard]] std::string_view token() const { return token_; }
    // Where the current token begins, or the start of the input before the first; after the
    // last token it stays where that one began.
    [[nodiscard]] textOffset tokenOffset() const { return tokenOffset_; }
    [[nodiscard]] const sourceRef &source() const { return source_; }
    // Before the first token: drops a first line that starts with #!, up to its line end.
    void skipInterpreterLine();

    // Over a feed: how it learns whether its reader waits for the rest of a statement.
    void askUnfinished(std::function<bool()> unfinished) { unfinished_ = std::move(unfinished); }
    // Over a feed: forgets what is held and not yet read, the rest of a line that failed.
    void dropHeld();
    [[nodiscard]] bool readsFeed() const { return feed_ != nullptr; }

  private:
    void readMore();
    // What is held and not yet dropped: the whole text, or the buffer of a stream.
    [[nodiscard]] std::string_view held() const {
        return fd_ < 0 && !feed_ ? source_->text() : buf_;
    }

    lineFeed *feed_ = nullptr;
    std::function<bool()> unfinished_;
    int fd_ = -1; // -1 with no feed: the whole text is held by the source
    bool atEnd_ = false;
    sourceRef source_;
    std::string buf_;
    std::size_t pos_ = 0;     // bytes of what is held already consumed
    std::size_t dropped_ = 0; // bytes of the stream dropped from the front of buf_
    std::string_view token_;  // a view of what is held: it does not outlast a readMore
    textOffset tokenOffset_ = 0;
};

// What is done before a stream waits for more input; setUpOutput has the output written out, so
// that whoever feeds the input, or reads a prompt, sees what was printed first.
void beforeInputWait(void (*hook)());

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
    // The same over a token list, whose offsets, when it kept them, give the tokens' locations.
    static scanProvider overTokens(const tokenList &tokens, std::size_t first, std::size_t last);
    // Standard input, or another stream that cannot be read again.
    static scanProvider overStream(int fd);
    // A script file named on the command line, by its path: its first line names the program
    // that runs it when it starts with #!, so that line is skipped.
    static scanProvider overScriptFile(int fd, std::string path);
    // A text held whole, named for its locations.
    static scanProvider overText(std::string text, std::string name = "-e");
    // A stream source over lines the feed hands over as they are needed.
    static scanProvider overLines(lineFeed &feed);
    // A source over lines calls unfinished before it asks for one, to learn whether the loop
    // reading it waits for the rest of a statement; the loop sets it as it starts reading, and
    // it serves while the loop lasts. Other sources never call it.
    void askUnfinished(std::function<bool()> unfinished);
    // A source over lines: forgets the rest of the lines it holds, which the next Scan would read.
    void dropHeld();

    // Advances to the next token; false once the source is exhausted, and ever after.
    bool Scan();
    // The current token; valid until the next Scan.
    [[nodiscard]] std::string_view Text() const;
    [[nodiscard]] bool isList() const { return kind_ == sourceKind::list; }
    // A source over lines, which an interactive session types as they are asked for.
    [[nodiscard]] bool readsLines() const { return scanner_ && scanner_->readsFeed(); }
    // A list source: the position of the token that the next Scan hands out.
    [[nodiscard]] std::size_t position() const { return next_; }
    // Where the current token was read, when that is known.
    [[nodiscard]] std::optional<location> where() const;
    // A stream source: where its current token begins.
    [[nodiscard]] textOffset streamOffset() const {
        return scanner_ ? scanner_->tokenOffset() : unknownOffset;
    }

  private:
    explicit scanProvider(sourceKind kind) : kind_(kind) {}

    sourceKind kind_;
    const std::vector<std::string> *tokens_ = nullptr;
    const tokenList *list_ = nullptr; // the list tokens_ belongs to, when it is one
    texts owner_;                     // keeps tokens_ alive when the source was given them to hold
    std::size_t next_ = 0, end_ = 0;
    std::string_view text_;
    std::unique_ptr<streamTokenizer> scanner_;
};

} // namespace quill
