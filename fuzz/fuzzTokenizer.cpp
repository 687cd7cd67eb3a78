// Fuzz target: the stream tokenizer cuts any bytes into the same tokens whether they arrive in
// chunks of any size or all at once. The first byte seeds the chunk sizes; a socket of
// packets hands the tokenizer exactly one chunk per read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "error.h"
#include "scan.h"

namespace {

std::vector<std::string> allTokens(quill::streamTokenizer &tokenizer) {
    std::vector<std::string> tokens;
    while (tokenizer.next())
        tokens.emplace_back(tokenizer.token());
    return tokens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    std::minstd_rand chunkSizes(data[0]);
    std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) std::abort();
    // at most about a hundred packets, which the socket holds before anything reads them
    std::size_t largestChunk = std::max<std::size_t>(16, text.size() / 50);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t chunk = std::min(1 + chunkSizes() % largestChunk, text.size() - pos);
        if (::write(ends[1], text.data() + pos, chunk) != static_cast<ssize_t>(chunk)) std::abort();
        pos += chunk;
    }
    ::close(ends[1]);

    quill::streamTokenizer whole{std::string(text)};
    quill::streamTokenizer chunked{ends[0]};
    std::vector<std::string> expected = allTokens(whole);
    std::vector<std::string> got;
    try {
        got = allTokens(chunked);
    } catch (const quill::error &) {
        std::abort(); // reading the socket never fails
    }
    ::close(ends[0]);
    if (got != expected) std::abort();
    return 0;
}
