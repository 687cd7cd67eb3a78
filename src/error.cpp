// Filling and raising of error texts.
#include "error.h"

#include <charconv>
#include <cmath>

namespace quill {

std::string formatFixed(double num) {
    if (std::isnan(num)) return "NaN";
    if (std::isinf(num)) return num > 0 ? "+Inf" : "-Inf";
    char buf[400]; // the largest finite number has 309 whole digits
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, num, std::chars_format::fixed, 6);
    return std::string(buf, end);
}

std::string fillMessage(std::string_view format, std::initializer_list<messageArg> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        char spec = format[++i];
        if (spec == '%') {
            out += '%';
            continue;
        }
        if (next == args.end()) continue;
        const messageArg &arg = *next++;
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

} // namespace quill
