// Start-up, the operation table and the evaluation loop.
#include "interp.h"

#include <array>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bind.h"
#include "ctrl.h"
#include "error.h"
#include "io.h"
#include "list.h"
#include "math.h"

namespace quill {

namespace {

struct opInfo {
    std::string_view name;
    int arity;
    handler fn; // null for return, which the loop does itself
};

constexpr std::array<opInfo, 42> reserved{{
    {"make", 2, opMake},
    {"thing", 1, opThing},
    {"print", 1, opPrint},
    {"read", 0, opRead},
    {"add", 2, opAdd},
    {"sub", 2, opSub},
    {"mul", 2, opMul},
    {"div", 2, opDiv},
    {"mod", 2, opMod},
    {"erase", 1, opErase},
    {"isname", 1, opIsName},
    {"run", 1, opRun},
    {"eq", 2, opEq},
    {"gt", 2, opGt},
    {"lt", 2, opLt},
    {"and", 2, opAnd},
    {"or", 2, opOr},
    {"not", 1, opNot},
    {"if", 3, opIf},
    {"isnumber", 1, opIsNumber},
    {"isword", 1, opIsWord},
    {"islist", 1, opIsList},
    {"isbool", 1, opIsBool},
    {"isempty", 1, opIsEmpty},
    {"return", 1, nullptr},
    {"export", 1, opExport},
    {"readlist", 0, opReadList},
    {"word", 2, opWord},
    {"sentence", 2, opSentence},
    {"list", 2, opList},
    {"join", 2, opJoin},
    {"first", 1, opFirst},
    {"last", 1, opLast},
    {"butfirst", 1, opButFirst},
    {"butlast", 1, opButLast},
    {"random", 1, opRandom},
    {"int", 1, opInt},
    {"sqrt", 1, opSqrt},
    {"save", 1, opSave},
    {"load", 1, opLoad},
    {"erall", 0, opErAll},
    {"poall", 0, opPoAll},
}};

// How the reduction pass sees a stack item, worked out once when it is stacked.
constexpr std::int16_t notName = -1;   // never reduced or called
constexpr std::int16_t plainName = -2; // offered to the function-call rule

// A stack item that passes the name test: a reserved row, or plainName.
struct namedItem {
    std::size_t pos;
    std::int16_t kind;
};

std::int16_t classify(const value &item) {
    if (!isBareName(item.word)) return notName;
    int row = reservedRow(item.word);
    return row >= 0 ? static_cast<std::int16_t>(row) : plainName;
}

// One run of the loop: its stack, its flags, its source and chain.
class evaluation {
  public:
    evaluation(scanProvider &source, envs &chain) : source_(source), chain_(chain) {
        // most runs are short bodies: one allocation each instead of a growing series
        items_.reserve(8);
        names_.reserve(8);
    }

    runResult run() {
        while (!returned_ && source_.Scan()) {
            std::string_view token = source_.Text();
            // an empty token (list text with two spaces in a row) pushes nothing
            if (token.empty() || token == "\n") continue;
            if (token[0] == ':')
                push(colonLookup(token));
            else if (token[0] == '[')
                push(rawValue(assembleList(token)));
            else
                push(rawValue(std::string(token)));
            reduce();
        }
        if (items_.empty()) return {emptyListValue(), returned_};
        return {toValue(std::move(items_.back()), chain_[0]), returned_};
    }

  private:
    void push(value item) {
        note(items_.size(), item);
        items_.push_back(std::move(item));
    }

    void note(std::size_t pos, const value &item) {
        std::int16_t kind = classify(item);
        if (kind != notName) names_.push_back({pos, kind});
    }

    // Puts result at position i in place of the operation and everything above it; names_
    // then holds the named items below i, and i itself when the result is a name.
    void replace(std::size_t i, value result) {
        while (!names_.empty() && names_.back().pos >= i)
            names_.pop_back();
        items_.resize(i + 1);
        note(i, result);
        items_[i] = std::move(result);
    }

    void convertAbove(std::size_t i) {
        for (std::size_t k = i + 1; k < items_.size(); ++k) {
            if (items_[k].tp == valueType::typeUnknown)
                items_[k] = toValue(std::move(items_[k]), chain_[0]);
        }
    }

    value colonLookup(std::string_view token) {
        std::size_t colons = token.find_first_not_of(':');
        if (colons == std::string_view::npos) colons = token.size();
        std::string_view rest = token.substr(colons);
        // the common :x straight from the chain; a name that reads as a number (:inf) is no
        // name, and a missing one gets its error below
        if (colons == 1 && isBareName(rest) && !parseNumber(rest)) {
            if (const value *found = findBinding(rest, chain_)) return *found;
        }
        std::string quoted = "\"";
        quoted += rest;
        value current = toValue(rawValue(std::move(quoted)), chain_[0]);
        for (std::size_t k = 0; k < colons; ++k) {
            lookup found = getValue(current.word, chain_);
            if (!found.error.empty()) throw error{std::move(found.error)};
            current = toValue(std::move(found.val), chain_[0]);
        }
        return current;
    }

    // Collects a bracketed literal that may run over several tokens and lines.
    std::string assembleList(std::string_view token) {
        std::string text;
        std::int64_t depth = 0;
        auto piece = [&text](std::string_view p) {
            if (!text.empty()) text += ' ';
            text += p;
        };
        for (;;) {
            std::size_t leading = token.find_first_not_of('[');
            if (leading == std::string_view::npos) leading = token.size();
            std::size_t closing = 0;
            while (closing < token.size() - leading && token[token.size() - 1 - closing] == ']')
                ++closing;
            if (closing > 0) {
                // an odd run of backslashes before the closing brackets escapes the first one
                std::size_t before = token.size() - closing, backslashes = 0;
                while (backslashes < before && token[before - 1 - backslashes] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 1) --closing;
            }
            std::string_view middle = token.substr(leading, token.size() - leading - closing);
            for (std::size_t k = 0; k < leading; ++k)
                piece("[");
            if (!middle.empty()) piece(middle);
            for (std::size_t k = 0; k < closing; ++k)
                piece("]");
            depth += static_cast<std::int64_t>(leading) - static_cast<std::int64_t>(closing);
            if (depth < 0) raise(msg::list, {msg::unmatchedBracket});
            if (depth == 0) return text;
            do {
                if (!source_.Scan()) raise(msg::list, {msg::unmatchedBracket});
                token = source_.Text();
            } while (token == "\n");
        }
    }

    void reduce() {
        bool updated = true;
        while (updated && !returned_) {
            updated = false;
            // only named items can be reduced or called, so the pass visits just those
            for (std::size_t n = names_.size(); n-- > 0;) {
                auto [i, kind] = names_[n];
                std::size_t above = items_.size() - i - 1;
                if (kind >= 0) {
                    const opInfo &op = reserved[static_cast<std::size_t>(kind)];
                    auto arity = static_cast<std::size_t>(op.arity);
                    if (above < arity) break;
                    convertAbove(i);
                    std::span<value> args(items_.data() + i + 1, arity);
                    value result;
                    if (op.fn) {
                        result = op.fn(opContext{args, source_, chain_, returned_});
                    } else {
                        result = args[0];
                        returned_ = true;
                    }
                    replace(i, std::move(result));
                    updated = true;
                    continue;
                }
                const value *found = findBinding(items_[i].word, chain_);
                if (!found || !isFunction(*found)) continue;
                value func = *found; // the call may change the environment that holds it
                std::size_t arity = func.param->size();
                if (above < arity) break;
                convertAbove(i);
                std::span<value> args(items_.data() + i + 1, arity);
                replace(i, callFunction(func, items_[i].word, args, chain_));
                updated = true;
            }
        }
    }

    scanProvider &source_;
    envs &chain_;
    std::vector<value> items_;
    std::vector<namedItem> names_; // by position, lowest first
    bool returned_ = false;
};

// Nested runs of the loop recurse on the C++ stack, so the script runs on a thread with a large
// one. Its pages are only touched as deep as the recursion goes.
#ifdef QUILL_STACK_MIB
constexpr std::size_t scriptStackSize = std::size_t{QUILL_STACK_MIB} << 20;
#else
constexpr std::size_t scriptStackSize = std::size_t{256} << 20;
#endif

struct stackJob {
    const std::function<void()> *work;
    std::exception_ptr failure;
};

void *runStackJob(void *job) {
    auto *stack = static_cast<stackJob *>(job);
    try {
        (*stack->work)();
    } catch (...) {
        stack->failure = std::current_exception(); // reported by the caller, on the main thread
    }
    return nullptr;
}

void onLargeStack(const std::function<void()> &work) {
    stackJob job{&work, nullptr};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return work();
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attr, scriptStackSize) == 0 &&
                   pthread_create(&thread, &attr, runStackJob, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return work(); // no room for the large stack: run on this one
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
}

// Start-up: the generator, the global environment, the script or standard input, then the loop.
void runScript(int argc, char **argv) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    seedRandom(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));

    auto global = newGlobalEnvironment();

    int fd = STDIN_FILENO;
    if (argc > 1) {
        fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) raise(msg::script, {msg::fileError, argv[1]});
    }
    scanProvider source = scanProvider::overStream(fd);
    envs chain{global, nullptr, global};
    (void)interpret(source, chain);
}

} // namespace

int reservedRow(std::string_view name) {
    // reserved names are lower case, so a name is compared only with the few rows that share
    // its first letter: cheaper than hashing it, and every bare-name token comes here
    static const auto rowsByFirstLetter = [] {
        std::array<std::vector<int>, 26> rows{};
        for (std::size_t row = 0; row < reserved.size(); ++row)
            rows[static_cast<std::size_t>(reserved[row].name[0] - 'a')].push_back(
                static_cast<int>(row));
        return rows;
    }();
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return -1;
    for (int row : rowsByFirstLetter[static_cast<std::size_t>(name[0] - 'a')])
        if (reserved[static_cast<std::size_t>(row)].name == name) return row;
    return -1;
}

std::shared_ptr<environ> newGlobalEnvironment() {
    auto global = std::make_shared<environ>();
    global->bindings.emplace("pi", numberValue(3.14159));
    return global;
}

runResult interpret(scanProvider &source, envs &chain) {
    checkStackRoom();
    return evaluation(source, chain).run();
}

int startUp(int argc, char **argv) {
    // everything, down to freeing the last environment, runs on the large stack
    onLargeStack([argc, argv] { runScript(argc, argv); });
    return 0;
}

} // namespace quill
