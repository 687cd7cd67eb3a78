// --trace and --profile: the calls of user functions, written to standard error as they happen,
// and a table of their cost at exit.
#include "callLog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io.h"
#include "output.h"
#include "slotCode.h"
#include "trace.h"

namespace quill {

namespace {

using clock = std::chrono::steady_clock;

// A value as the trace shows it is cut to about this many characters.
constexpr std::size_t widestValue = 60;
// Deeper calls are not indented further; their depth is written as a number instead.
constexpr std::size_t deepestIndent = 40;
constexpr std::size_t costliestSites = 10;

struct functionCost {
    std::string name;
    std::uint64_t calls = 0;
    std::uint64_t active = 0; // calls of it under way: only the outermost adds to its total
    double total = 0, own = 0;
};

struct siteCost {
    std::string place; // "NAME:LINE:COLUMN NAME", worked out when the site is first seen
    std::uint64_t calls = 0;
    std::uint64_t active = 0;
    double total = 0;
};

struct callUnderWay {
    std::size_t function = 0, site = 0;
    clock::time_point start;
    double inner = 0; // spent in the calls it made
};

struct callLogState {
    bool trace = false, profile = false;
    clock::time_point begun;
    std::vector<functionCost> functions;
    std::unordered_map<std::string, std::size_t> functionByName;
    std::vector<siteCost> sites;
    std::map<std::pair<const sourceText *, textOffset>, std::size_t> siteByPlace;
    std::vector<callUnderWay> calls;
    // the order of functions and sites in the table, kept as long as they are, so that writing
    // the table from a signal handler allocates nothing
    std::vector<std::size_t> functionOrder, siteOrder;
};

callLogState &state() {
    static callLogState all;
    return all;
}

double secondsBetween(clock::time_point from, clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The character that starts at byte k of UTF-8 text: continuation bytes do not.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::string shownValue(const value &val) {
    std::string text = printedText(val);
    if (val.tp() == valueType::typeList) text = "[" + text + "]";
    if (text.size() <= widestValue) return text;
    std::size_t cut = widestValue - 3;
    while (cut > 0 && !startsCharacter(text[cut]))
        --cut;
    return text.substr(0, cut) + "...";
}

void writeTraceLine(std::size_t depth, const std::string &text) {
    std::string line(2 * std::min(depth, deepestIndent), ' ');
    if (depth > deepestIndent) line += "[" + std::to_string(depth) + "] ";
    line += text;
    line += '\n';
    writeToStandardError(line);
}

std::size_t functionNamed(callLogState &log, const std::string &name) {
    auto [found, added] = log.functionByName.try_emplace(name, log.functions.size());
    if (added) {
        log.functions.push_back({name});
        log.functionOrder.push_back(found->second);
    }
    return found->second;
}

std::size_t siteAt(callLogState &log, const callSite &site) {
    std::pair<const sourceText *, textOffset> key{site.where ? site.where->source.get() : nullptr,
                                                  site.where ? site.where->offset : 0};
    auto [found, added] = log.siteByPlace.try_emplace(key, log.sites.size());
    if (added) {
        std::string place = site.where ? placeWithColumn(*site.where) : "(no place)";
        log.sites.push_back({place + " " + site.name});
        log.siteOrder.push_back(found->second);
    }
    return found->second;
}

// The innermost call under way has ended at now.
void endInnermost(callLogState &log, clock::time_point now) {
    callUnderWay ended = log.calls.back();
    log.calls.pop_back();
    double spent = secondsBetween(ended.start, now);
    functionCost &fn = log.functions[ended.function];
    fn.own += spent - ended.inner;
    if (--fn.active == 0) fn.total += spent;
    siteCost &site = log.sites[ended.site];
    if (--site.active == 0) site.total += spent;
    if (!log.calls.empty()) log.calls.back().inner += spent;
}

// Appends to out, within its room, without allocating: a signal handler writes the table too.
template <typename... arguments>
void appendFormatted(char *out, std::size_t room, std::size_t &used, const char *format,
                     arguments... args) {
    if (used >= room) return;
    int wrote = std::snprintf(out + used, room - used, format, args...);
    if (wrote > 0) used = std::min(room, used + static_cast<std::size_t>(wrote));
}

char tableText[1 << 16];

// The table, with every call still under way counted up to now.
void writeProfile() {
    callLogState &log = state();
    clock::time_point now = clock::now();
    while (!log.calls.empty())
        endInnermost(log, now);
    double run = secondsBetween(log.begun, now);
    std::sort(log.functionOrder.begin(), log.functionOrder.end(),
              [&log](std::size_t a, std::size_t b) {
                  return log.functions[a].own > log.functions[b].own;
              });
    std::sort(log.siteOrder.begin(), log.siteOrder.end(), [&log](std::size_t a, std::size_t b) {
        return log.sites[a].total > log.sites[b].total;
    });
    std::size_t used = 0, room = sizeof tableText;
    appendFormatted(tableText, room, used, "profile: %.6f s, %zu functions called\n", run,
                    log.functions.size());
    appendFormatted(tableText, room, used, "%10s %12s %12s %7s  %s\n", "calls", "total s", "own s",
                    "own %", "function");
    for (std::size_t k : log.functionOrder) {
        const functionCost &fn = log.functions[k];
        appendFormatted(tableText, room, used, "%10llu %12.6f %12.6f %7.1f  %s\n",
                        static_cast<unsigned long long>(fn.calls), fn.total, fn.own,
                        run > 0 ? 100 * fn.own / run : 0.0, fn.name.c_str());
    }
    appendFormatted(tableText, room, used, "%10s %12s  %s\n", "calls", "total s",
                    "costliest call sites");
    for (std::size_t n = 0; n < log.siteOrder.size() && n < costliestSites; ++n) {
        const siteCost &site = log.sites[log.siteOrder[n]];
        appendFormatted(tableText, room, used, "%10llu %12.6f  %s\n",
                        static_cast<unsigned long long>(site.calls), site.total,
                        site.place.c_str());
    }
    writeToStandardError(std::string_view(tableText, used));
}

} // namespace

void logCalls(bool trace, bool profile) {
    if (!trace && !profile) return;
    callLogState &log = state();
    log.trace = trace;
    log.profile = profile;
    log.begun = clock::now();
    detail::loggingCalls = true;
    useGeneralPathsOnly();
    if (profile) {
        std::atexit(writeProfile);
        reportWhenSignalled(writeProfile);
    }
}

void logCall(machine &m, const frame &caller, std::size_t i, std::span<const value> args,
             bool tail) {
    callLogState &log = state();
    callSite site = callSiteAt(m, caller, i);
    clock::time_point now = clock::now();
    // a tail call ends the call whose frame it takes over
    if (tail && !log.calls.empty()) endInnermost(log, now);
    if (log.trace) {
        std::string text = site.name;
        for (const value &arg : args)
            text += " " + shownValue(arg);
        if (tail) text += " (tail call)";
        writeTraceLine(log.calls.size(), text);
    }
    std::size_t fn = functionNamed(log, site.name);
    std::size_t at = siteAt(log, site);
    ++log.functions[fn].calls;
    ++log.functions[fn].active;
    ++log.sites[at].calls;
    ++log.sites[at].active;
    log.calls.push_back({fn, at, now, 0});
}

void logReturn(const value &result) {
    callLogState &log = state();
    if (log.calls.empty()) return;
    if (log.trace)
        writeTraceLine(log.calls.size() - 1, log.functions[log.calls.back().function].name +
                                                 " returned " + shownValue(result));
    endInnermost(log, clock::now());
}

} // namespace quill
