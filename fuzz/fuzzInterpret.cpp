// Fuzz target: any bytes as a script; the run must end in a result or a reported error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "error.h"
#include "interp.h"
#include "scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    auto global = quill::newGlobalEnvironment();
    quill::envs chain{global, nullptr, global};
    quill::scanProvider source =
        quill::scanProvider::overText(std::string(reinterpret_cast<const char *>(data), size));
    try {
        (void)quill::interpret(source, chain);
    } catch (const quill::error &) {
        // a reported error is a good end
    }
    return 0;
}
