// Token sources over byte streams and over lists of tokens.
#include "scan.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "error.h"

namespace quill {

namespace {

void (*inputWait)() = nullptr;

} // namespace

void beforeInputWait(void (*hook)()) { inputWait = hook; }

namespace {

constexpr std::size_t chunkSize = 65536;
constexpr int needMore = -1;

// Width of the white-space character at the start of data, 0 when there is none, or needMore
// when data ends inside what may be one. Every white-space character but the ASCII ones starts
// with C2, E1, E2 or E3, bytes that never stand inside a valid multi-byte sequence, so testing
// at every byte finds exactly the white space that decoding character by character would.
int whiteSpaceWidth(std::string_view data, bool atEnd) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    unsigned char lead = byte(0);
    if (lead == ' ' || (lead >= 0x09 && lead <= 0x0D)) return 1;
    int width = lead == 0xC2 ? 2 : (lead >= 0xE1 && lead <= 0xE3) ? 3 : 0;
    if (width == 0) return 0;
    if (data.size() < static_cast<std::size_t>(width)) {
        // a prefix that may still become white space needs the bytes after it
        bool prefix = data.size() == 1 || (lead == 0xE1 && byte(1) == 0x9A) ||
                      (lead == 0xE2 && (byte(1) == 0x80 || byte(1) == 0x81)) ||
                      (lead == 0xE3 && byte(1) == 0x80);
        return prefix && !atEnd ? needMore : 0;
    }
    unsigned char b1 = byte(1);
    if (lead == 0xC2) return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
    unsigned char b2 = byte(2);
    bool white = false;
    if (lead == 0xE1) white = b1 == 0x9A && b2 == 0x80; // U+1680
    if (lead == 0xE2 && b1 == 0x80)                     // U+2000..200A, 2028, 2029, 202F
        white = (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
    if (lead == 0xE2 && b1 == 0x81) white = b2 == 0x9F; // U+205F
    if (lead == 0xE3) white = b1 == 0x80 && b2 == 0x80; // U+3000
    return white ? 3 : 0;
}

// Cuts as splitFunc does; the first `known` bytes of data are already known to begin an
// unfinished token without its end, so a long token arriving in pieces is scanned only once.
splitResult cutToken(std::string_view data, bool atEnd, std::size_t known) {
    std::size_t pos = 0;
    while (known == 0 && pos < data.size()) {
        if (data[pos] == '\n') return {pos + 1, true, pos, 1};
        int width = whiteSpaceWidth(data.substr(pos), atEnd);
        if (width == needMore) return {pos, false, 0, 0};
        if (width == 0) break;
        pos += static_cast<std::size_t>(width);
    }
    if (pos == data.size()) return {pos, false, 0, 0};
    std::size_t start = pos;
    pos = std::max(pos, known);
    while (pos < data.size()) {
        if (data[pos] == '\n') return {pos, true, start, pos - start};
        int width = whiteSpaceWidth(data.substr(pos), atEnd);
        if (width == needMore) break;
        if (width > 0) return {pos + static_cast<std::size_t>(width), true, start, pos - start};
        ++pos;
    }
    if (atEnd) return {data.size(), true, start, data.size() - start};
    // white space already skipped stays consumed
    return {start, false, 0, 0};
}

} // namespace

splitResult splitFunc(std::string_view data, bool atEnd) { return cutToken(data, atEnd, 0); }

streamTokenizer::streamTokenizer(int fd, sourceRef source)
    : fd_(fd), source_(source ? std::move(source) : std::make_shared<sourceText>("<stdin>")) {}

streamTokenizer::streamTokenizer(std::string text, std::string name)
    : atEnd_(true), source_(std::make_shared<sourceText>(std::move(name), std::move(text))) {}

streamTokenizer::streamTokenizer(lineFeed &feed)
    : feed_(&feed), source_(std::make_shared<sourceText>("<stdin>")) {}

void streamTokenizer::readMore() {
    token_ = {}; // the bytes it views move or go
    buf_.erase(0, pos_);
    dropped_ += pos_;
    pos_ = 0;
    std::size_t held = buf_.size();
    if (feed_) {
        // asked first, as the asking may print: a session shows what its statements gave
        bool continued = unfinished_ && unfinished_();
        if (inputWait)
            inputWait(); // what the last line printed comes before the prompt for the next
        if (!feed_->nextLine(buf_, continued)) atEnd_ = true;
        source_->keep(std::string_view(buf_).substr(held));
        return;
    }
    buf_.resize(held + chunkSize);
    if (inputWait) inputWait(); // whoever feeds the input may wait for what was printed
    ssize_t got;
    do {
        got = ::read(fd_, buf_.data() + held, chunkSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        buf_.resize(held);
        raise(msg::input, {msg::readError});
    }
    buf_.resize(held + static_cast<std::size_t>(got));
    source_->keep(std::string_view(buf_).substr(held));
    if (got == 0) atEnd_ = true;
}

bool streamTokenizer::next() {
    std::size_t known = 0;
    for (;;) {
        std::string_view data = held().substr(pos_);
        splitResult cut = cutToken(data, atEnd_, known);
        if (cut.token) {
            token_ = data.substr(cut.start, cut.length);
            tokenOffset_ = dropped_ + pos_ + cut.start;
            pos_ += cut.advance;
            return true;
        }
        pos_ += cut.advance;
        if (atEnd_) return false;
        // all but the last few bytes held are settled: a white-space character is at most
        // three bytes long
        std::size_t held = data.size() - cut.advance;
        known = held > 3 ? held - 3 : 0;
        readMore();
    }
}

void streamTokenizer::dropHeld() {
    dropped_ += buf_.size();
    buf_.clear();
    pos_ = 0;
    token_ = {};
}

void streamTokenizer::skipInterpreterLine() {
    while (held().size() - pos_ < 2 && !atEnd_)
        readMore();
    if (held().substr(pos_, 2) != "#!") return;
    for (;;) {
        std::size_t lineEnd = held().find('\n', pos_);
        if (lineEnd != std::string::npos) {
            pos_ = lineEnd; // the line end stays: the program's first token
            return;
        }
        pos_ = held().size();
        if (atEnd_) return;
        readMore();
    }
}

scanProvider scanProvider::overList(texts tokens, std::size_t first, std::size_t last) {
    scanProvider source = overTokens(*tokens, first, last);
    source.owner_ = std::move(tokens);
    return source;
}

scanProvider scanProvider::overTokens(const std::vector<std::string> &tokens, std::size_t first,
                                      std::size_t last) {
    scanProvider source(sourceKind::list);
    source.tokens_ = &tokens;
    source.next_ = first;
    source.end_ = last;
    return source;
}

scanProvider scanProvider::overTokens(const tokenList &tokens, std::size_t first,
                                      std::size_t last) {
    scanProvider source = overTokens(tokens.tokens, first, last);
    source.list_ = &tokens;
    return source;
}

scanProvider scanProvider::overStream(int fd) {
    scanProvider source(sourceKind::stream);
    source.scanner_ = std::make_unique<streamTokenizer>(fd);
    return source;
}

scanProvider scanProvider::overScriptFile(int fd, std::string path) {
    scanProvider source(sourceKind::stream);
    // a file that can be read again shows its lines from there; a pipe keeps what it gave
    sourceRef text = ::lseek(fd, 0, SEEK_CUR) >= 0
                         ? std::make_shared<sourceText>(std::move(path), fd)
                         : std::make_shared<sourceText>(std::move(path));
    source.scanner_ = std::make_unique<streamTokenizer>(fd, std::move(text));
    source.scanner_->skipInterpreterLine();
    return source;
}

scanProvider scanProvider::overText(std::string text, std::string name) {
    scanProvider source(sourceKind::stream);
    source.scanner_ = std::make_unique<streamTokenizer>(std::move(text), std::move(name));
    return source;
}

std::optional<location> scanProvider::where() const {
    if (kind_ == sourceKind::stream)
        return location{scanner_->source(), scanner_->tokenOffset(), 0};
    if (!list_ || next_ == 0) return std::nullopt;
    return tokenLocation(*list_, next_ - 1);
}

scanProvider scanProvider::overLines(lineFeed &feed) {
    scanProvider source(sourceKind::stream);
    source.scanner_ = std::make_unique<streamTokenizer>(feed);
    return source;
}

void scanProvider::askUnfinished(std::function<bool()> unfinished) {
    if (scanner_) scanner_->askUnfinished(std::move(unfinished));
}

void scanProvider::dropHeld() {
    if (scanner_) scanner_->dropHeld();
}

bool scanProvider::Scan() {
    if (kind_ == sourceKind::stream) return scanner_->next();
    if (next_ >= end_) return false;
    text_ = (*tokens_)[next_++];
    return true;
}

std::string_view scanProvider::Text() const {
    return kind_ == sourceKind::stream ? scanner_->token() : text_;
}

} // namespace quill
