// Filling and raising of error texts.
#include "error.h"

#include <charconv>
#include <cmath>
#include <new>
#include <set>
#include <tuple>
#include <utility>

namespace quill {

std::string formatFixed(double num) {
    if (std::isnan(num)) return "NaN";
    if (std::isinf(num)) return num > 0 ? "+Inf" : "-Inf";
    // With a sign, the point and six decimals that makes at most 317 characters, so the conversion
    // always fits and ec needs no check.
    char buf[400]; // the largest finite number has 309 whole digits
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, num, std::chars_format::fixed, 6);
    return std::string(buf, end);
}

std::string fillMessage(std::string_view format, std::initializer_list<messageArg> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A percent sign that ends the format is copied as it stands; this test also keeps the
        // read of the next character within the format.
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        char spec = format[++i];
        if (spec == '%') {
            out += '%';
            continue;
        }
        // A placeholder with no argument left adds nothing to the text, and arguments beyond the
        // last placeholder are ignored.
        if (next == args.end()) continue;
        const messageArg &arg = *next++;
        // The type held by the argument picks the conversion, not the letter after the percent
        // sign: a double given for %d still comes out with six decimals.
        if (const auto *text = std::get_if<std::string_view>(&arg))
            out += *text;
        else if (const auto *whole = std::get_if<std::int64_t>(&arg))
            out += std::to_string(*whole);
        else
            out += formatFixed(std::get<double>(arg));
    }
    return out;
}

void raise(std::string_view format, std::initializer_list<messageArg> args) {
    throw error{fillMessage(format, args)};
}

std::string failureText(const std::exception_ptr &failure) {
    try {
        // Rethrowing lets the handlers below sort the exception by type. The pointer must not be
        // null. std::bad_alloc has to be caught before std::exception, its base.
        std::rethrow_exception(failure);
    } catch (const error &e) {
        return e.text;
    } catch (const std::bad_alloc &) {
        return std::string(msg::outOfMemory);
    } catch (const std::exception &e) {
        return fillMessage(msg::internal, {msg::unexpectedException, e.what()});
    } catch (...) {
        return fillMessage(msg::internal, {msg::unexpectedException, "not a standard exception"});
    }
}

std::string failureReport(const std::exception_ptr &failure) {
    std::string report = "panic: " + failureText(failure) + "\n";
    try {
        // Thrown a second time to reach the location and calls of an error; any other type ends in
        // the empty handler and leaves the panic line alone.
        std::rethrow_exception(failure);
    } catch (const error &e) {
        if (e.where) report += locationLines(*e.where);
        report += e.detail;
        for (const callRun &call : e.calls) {
            report += "  in " + call.name;
            if (call.site) report += ", called at " + placeWithColumn(*call.site);
            if (call.times > 1) report += " (" + std::to_string(call.times) + " times)";
            report += "\n";
        }
        if (e.callsLeft > 0)
            report += "  ... and " + std::to_string(e.callsLeft) +
                      (e.callsLeft == 1 ? " more call\n" : " more calls\n");
    } catch (...) {
    }
    return report;
}

namespace {

bool sameSite(const std::optional<location> &a, const std::optional<location> &b) {
    // Two absent sites count as the same, an absent and a present one do not.
    if (!a || !b) return !a && !b;
    return a->source == b->source && a->offset == b->offset;
}

} // namespace

void addCall(error &e, std::string_view name, const std::optional<location> &site) {
    // Runs merge only until a call has gone unlisted. After ten entries and a different eleventh
    // call, one equal to the tenth is no longer its neighbour, so it is counted in callsLeft
    // instead.
    if (e.callsLeft == 0 && !e.calls.empty() && e.calls.back().name == name &&
        sameSite(e.calls.back().site, site)) {
        ++e.calls.back().times;
        return;
    }
    // Tested after the merge, so the tenth entry can still grow its run when the list is full.
    if (e.calls.size() == mostCallsListed) {
        ++e.callsLeft;
        return;
    }
    e.calls.push_back({std::string(name), site});
}

namespace {

// the source by name: a file loaded twice has its warnings once
using warningKey = std::tuple<std::string, textOffset, std::string>;

struct warnings {
    bool silenced = false;
    std::string lines;
    std::set<warningKey> given;
};

warnings &kept() {
    static warnings all;
    return all;
}

} // namespace

namespace {

void keepWarning(const std::optional<location> &where, std::string_view text, bool withColumn) {
    warnings &all = kept();
    if (all.silenced) return;
    // Without a location the text alone tells warnings apart. withColumn is not part of the key,
    // so the first form given at a place is the one kept.
    warningKey key = where ? warningKey{where->source->name(), where->offset, std::string(text)}
                           : warningKey{std::string(), 0, std::string(text)};
    if (!all.given.insert(std::move(key)).second) return;
    all.lines += "warning: ";
    if (where) all.lines += (withColumn ? placeWithColumn(*where) : placeText(*where)) + ": ";
    all.lines += text;
    all.lines += "\n";
}

} // namespace

void warn(const std::optional<location> &where, std::string_view text) {
    keepWarning(where, text, false);
}

void warnAtToken(const std::optional<location> &where, std::string_view text) {
    keepWarning(where, text, true);
}

std::string takeWarnings() { return std::exchange(kept().lines, {}); }

// Lines kept before this call stay and can still be taken.
void silenceWarnings() { kept().silenced = true; }

} // namespace quill
