// Cutting byte streams into tokens, and the two kinds of token source.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "env.h"
#include "error.h"
#include "interp.h"
#include "output.h"
#include "scan.h"

namespace {

using namespace quill;
using strings = std::vector<std::string>;

// Tokens that splitFunc cuts from text that is all there is.
strings cutAll(std::string_view text) {
    strings tokens;
    for (;;) {
        splitResult cut = splitFunc(text, true);
        if (cut.token) tokens.emplace_back(text.substr(cut.start, cut.length));
        text.remove_prefix(cut.advance);
        if (!cut.token) return tokens;
    }
}

strings drain(scanProvider &source) {
    strings tokens;
    while (source.Scan())
        tokens.emplace_back(source.Text());
    return tokens;
}

// A stream source over a pipe that receives the pieces in separate writes, with a pause before
// each, so the reader sees every piece arrive on its own.
strings overPipe(strings pieces) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&pieces, fd = fds[1]] {
        for (const auto &piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::string_view rest = piece;
            while (!rest.empty()) {
                ssize_t put = ::write(fd, rest.data(), rest.size());
                if (put <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(put));
            }
        }
        ::close(fd);
    });
    scanProvider source = scanProvider::overStream(fds[0]);
    strings tokens = drain(source);
    writer.join();
    ::close(fds[0]);
    return tokens;
}

TEST(tokens, cutAtWhiteSpaceWithLineEndsOfTheirOwn) {
    struct {
        std::string_view text;
        strings tokens;
    } const cases[] = {
        {"a  b", {"a", "b"}},
        {"a\nb", {"a", "\n", "b"}},
        {"a\r\nb\r\n", {"a", "\n", "b", "\n"}},
        {"a\n\n\nb", {"a", "\n", "\n", "\n", "b"}},
        {"\n  \n", {"\n", "\n"}},
        {"print 1", {"print", "1"}},
        {" \t\v\f\r ", {}},
        {"", {}},
        {"a\tb\vc\fd", {"a", "b", "c", "d"}},
        {"a\xc2\xa0"
         "b\xe3\x80\x80"
         "c\xe2\x80\xa8"
         "d\xc2\x85"
         "e",
         {"a", "b", "c", "d", "e"}},
        {"a\xe1\x9a\x80"
         "b\xe2\x80\x80"
         "c\xe2\x80\x8a"
         "d\xe2\x80\xa9"
         "e\xe2\x80\xaf"
         "f\xe2\x81\x9f"
         "g",
         {"a", "b", "c", "d", "e", "f", "g"}},
        // characters that are not white space stay in the word
        {"a\xe2\x80\x8b"
         "b \xc2\xa1x \xe3\x80\x81y",
         {"a\xe2\x80\x8b"
          "b",
          "\xc2\xa1x", "\xe3\x80\x81y"}},
        {"a\x1c"
         "b",
         {"a\x1c"
          "b"}},
        // bytes that are not UTF-8 are ordinary characters, a white-space lead byte included
        {"a\xff"
         "b c",
         {"a\xff"
          "b",
          "c"}},
        {"a\xc2 b\xe2\x80", {"a\xc2", "b\xe2\x80"}},
        {"\xe2\xe2\x80\xa8x", {"\xe2", "x"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cutAll(c.text), c.tokens) << c.text;
        scanProvider source = scanProvider::overText(std::string(c.text));
        EXPECT_EQ(drain(source), c.tokens) << c.text;
    }
}

TEST(tokens, askForMoreBeforeTheEndOfTheStream) {
    struct {
        std::string_view data;
        std::size_t advance;
        bool token;
    } const cases[] = {
        {"abc", 0, false},           // the word may go on
        {"  abc", 2, false},         // white space skipped stays consumed
        {"   ", 3, false},           //
        {"ab\xe3\x80", 0, false},    // may become an ideographic space
        {"ab\xc2", 0, false},        // may become a no-break space
        {" \xe2", 1, false},         // white space may go on
        {"ab\xe3\x80\x80", 5, true}, // it did
        {"ab\xe3\x81", 0, false},    // could not be white space, but the word goes on
        {"ab\n", 2, true},           // the line end stays for the next token
        {"\nab", 1, true},           //
    };
    for (auto [data, advance, token] : cases) {
        splitResult cut = splitFunc(data, false);
        EXPECT_EQ(cut.advance, advance) << data;
        EXPECT_EQ(cut.token, token) << data;
    }
    splitResult last = splitFunc("ab\xe3\x80", true);
    ASSERT_TRUE(last.token);
    EXPECT_EQ(last.length, 4u);
}

TEST(tokens, joinPiecesThatArriveSeparately) {
    EXPECT_EQ(overPipe({"ab\xe3\x80", "\x80"
                                      "cd\n"}),
              (strings{"ab", "cd", "\n"}));
    EXPECT_EQ(overPipe({"ab\xc2", "\xa0"
                                  "cd"}),
              (strings{"ab", "cd"}));
    EXPECT_EQ(overPipe({"pri", "nt 1", "2\r", "\n"}), (strings{"print", "12", "\n"}));
    EXPECT_EQ(overPipe({"ab\xe3\x80", "x"}), (strings{"ab\xe3\x80x"}));
}

TEST(tokens, deliverLongTokensWhole) {
    for (std::size_t length : {65535u, 65536u, 70000u, 1000000u}) {
        std::string word(length, 'w');
        strings expected{"print", word, "\n", "end"};
        EXPECT_EQ(overPipe({"print " + word.substr(0, 1000), word.substr(1000) + "\nend"}),
                  expected)
            << length;
        scanProvider source = scanProvider::overText("print " + word + "\nend");
        EXPECT_EQ(drain(source), expected) << length;
    }
}

// A file read in chunks, compacted and grown as each is read: every token's offset, and where
// the stream stands once it has no more, stay right with the chunk boundary anywhere in its
// last line.
TEST(tokens, offsetsStayRightAsTheBufferMoves) {
    const std::string lastLine = "print :x\n";
    for (std::size_t size = 65536 - lastLine.size(); size <= 65536 + 1; ++size) {
        std::string text;
        while (text.size() + 10 + lastLine.size() <= size)
            text += "make \"x 1\n";
        text.insert(text.size() - 1, size - lastLine.size() - text.size(), ' ');
        text += lastLine;
        ASSERT_EQ(text.size(), size);
        FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        ASSERT_EQ(std::fflush(file), 0);
        ASSERT_EQ(::lseek(::fileno(file), 0, SEEK_SET), 0);
        scanProvider source = scanProvider::overStream(::fileno(file));
        while (source.Scan()) {
            std::string_view token = source.Text();
            ASSERT_EQ(text.substr(source.where()->offset, token.size()), token) << size;
        }
        std::optional<location> end = source.where();
        std::fclose(file);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->offset, size - 1);
        std::string lines = std::to_string(std::count(text.begin(), text.end(), '\n'));
        EXPECT_EQ(locationLines(*end), "  at <stdin>:" + lines + ":9: print :x\n" +
                                           std::string(25 + lines.size(), ' ') + "^\n")
            << size;
    }
}

TEST(tokens, streamStaysExhausted) {
    scanProvider source = scanProvider::overText("a");
    EXPECT_TRUE(source.Scan());
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(source.Scan());
}

TEST(tokens, readErrorEndsTheRun) {
    int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    scanProvider source = scanProvider::overStream(fd);
    std::string text;
    try {
        (void)source.Scan();
    } catch (const error &e) {
        text = e.text;
    }
    ::close(fd);
    EXPECT_EQ(text, "input: read error");
}

TEST(tokens, listSourceHandsOutItsTokensThenNothing) {
    auto tokens = std::make_shared<const strings>(strings{"[", "print", "1", "]"});
    scanProvider source = scanProvider::overList(tokens, 1, 3);
    ASSERT_TRUE(source.Scan());
    EXPECT_EQ(source.Text(), "print");
    ASSERT_TRUE(source.Scan());
    EXPECT_EQ(source.Text(), "1");
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(source.Scan());

    auto withEmpty = std::make_shared<const strings>(strings{"a", "", "b"});
    scanProvider empties = scanProvider::overList(withEmpty, 0, 3);
    EXPECT_EQ(drain(empties), (strings{"a", "", "b"}));
}

// An empty token from a list pushes nothing, while read takes it as the empty word.
TEST(tokens, emptyListTokenIsSkippedButReadTakesIt) {
    auto tokens = std::make_shared<const strings>(
        strings{"", "print", "", "isempty", "read", "", "print", "readlist", "", "a", ""});
    scanProvider source = scanProvider::overList(tokens, 0, tokens->size());
    auto global = quill::newEnvironment();
    envs chain{global, nullptr, global};
    testing::internal::CaptureStdout();
    runResult result = interpret(source, chain);
    flushOutput(); // print's buffer is not stdio's
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "true\n[ a ]\n");
    EXPECT_FALSE(result.returned);
}

} // namespace
