// Fuzz target: number text reads back as the same bits. Any accepted text formats to a text
// that reads back to the same number, and eight bytes taken as a number's bit pattern format
// to a text that reads back to that pattern (any NaN to a NaN).
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "type.h"

namespace {

void checkReadsBack(double num) {
    std::optional<double> back = quill::parseNumber(quill::formatNumber(num));
    if (!back) std::abort();
    if (std::isnan(num) ? !std::isnan(*back)
                        : std::bit_cast<std::uint64_t>(*back) != std::bit_cast<std::uint64_t>(num))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    if (std::optional<double> num = quill::parseNumber(text)) checkReadsBack(*num);
    if (size >= sizeof(std::uint64_t)) {
        std::uint64_t bits;
        std::memcpy(&bits, data, sizeof bits);
        checkReadsBack(std::bit_cast<double>(bits));
    }
    return 0;
}
