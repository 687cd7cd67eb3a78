// Entry point: runs the script and reports the first error.
#include <cstdio>
#include <new>
#include <string>

#include "error.h"
#include "interp.h"

int main(int argc, char **argv) {
    try {
        return quill::startUp(argc, argv);
    } catch (const quill::error &e) {
        std::fflush(stdout);
        std::string line = "panic: " + e.text + "\n" + e.detail; // the text may hold any byte
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fputs("panic: out of memory\n", stderr);
    }
    return 2;
}
