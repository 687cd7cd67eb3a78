// Input handed over a line at a time, as an interactive session reads it: a line is asked for
// only once the tokens before it are used up, and the loop says whether a statement is unfinished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env.h"
#include "interp.h"
#include "output.h"
#include "scan.h"

namespace {

using namespace quill;
using strings = std::vector<std::string>;

// Hands over its lines in order and notes, for each request, whether it was for the rest of an
// unfinished statement.
class scriptedFeed final : public lineFeed {
  public:
    explicit scriptedFeed(strings lines) : lines_(std::move(lines)) {}

    bool nextLine(std::string &text, bool continued) override {
        asked.push_back(continued);
        if (next_ == lines_.size()) return false;
        text += lines_[next_++];
        return true;
    }

    std::vector<bool> asked;

  private:
    strings lines_;
    std::size_t next_ = 0;
};

TEST(lineFeed, eachRequestTellsWhetherTheStatementIsUnfinished) {
    struct fedCase {
        const char *what;
        strings lines;
        std::vector<bool> asked; // the last request finds the end of the input
        const char *printed;
    };
    const fedCase cases[] = {
        {"statements that end with their lines",
         {"print 1\n", "print 2\n"},
         {false, false, false},
         "1\n2\n"},
        {"a list literal still open",
         {"make \"l [1 2\n", "3]\n", "print :l\n"},
         {false, true, false, false},
         "[1 2 3]\n"},
        {"a list literal on its own",
         {"[a\n", "b]\n", "print 3\n"},
         {false, true, false, false},
         "3\n"},
        {"an operation short of an argument",
         {"print add 1\n", "2\n"},
         {false, true, false},
         "3\n"},
        {"a function short of an argument",
         {"make \"f [[a b] [print add :a :b]]\n", "f 1\n", "2\n"},
         {false, false, true, false},
         "3\n"},
        {"read waiting for its token",
         {"make \"x read\n", "42\n", "print :x\n"},
         {false, true, false, false},
         "42\n"},
        {"a line handed over in pieces", {"print ", "add 1 2\n"}, {false, true, false}, "3\n"},
        {"a name that is no function waits for nothing",
         {"foo\n", "print 1\n"},
         {false, false, false},
         "1\n"},
    };
    for (const fedCase &c : cases) {
        scriptedFeed feed(c.lines);
        scanProvider source = scanProvider::overLines(feed);
        envRef global = newGlobalEnvironment();
        envs chain{global, nullptr, global};
        testing::internal::CaptureStdout();
        (void)interpret(source, chain);
        flushOutput(); // print's buffer is not stdio's
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(feed.asked, c.asked) << c.what;
    }
}

} // namespace
