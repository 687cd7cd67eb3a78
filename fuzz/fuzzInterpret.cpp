// Fuzz target: any bytes as a script; the run must end in a result or a reported error.
// Each input runs in the same fresh temporary directory, emptied afterwards, so save and load
// touch nothing else and no input sees the files of another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

#include "env.h"
#include "error.h"
#include "interp.h"
#include "scan.h"

namespace {

std::string workDirectory;

void removeWorkFiles() {
    DIR *dir = ::opendir(".");
    if (!dir) return;
    while (const dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") (void)::unlink(name.c_str());
    }
    ::closedir(dir);
}

void removeWorkDirectory() {
    removeWorkFiles();
    (void)::rmdir(workDirectory.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // in memory where there is room for it: a program that saves in a loop then spends its step
    // budget in moments, not in waiting for a disk to sync
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/fuzzInterpret.XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) std::abort();
    workDirectory = pattern;
    std::atexit(removeWorkDirectory);
    // printed text goes nowhere, and writing it never fails
    int sink = ::open("/dev/null", O_WRONLY);
    if (sink < 0 || ::dup2(sink, STDOUT_FILENO) < 0) std::abort();
    ::close(sink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    {
        auto global = quill::newGlobalEnvironment();
        quill::envs chain{global, nullptr, global};
        quill::scanProvider source =
            quill::scanProvider::overText(std::string(reinterpret_cast<const char *>(data), size));
        try {
            (void)quill::interpret(source, chain);
        } catch (const quill::error &) {
            // a reported error is a good end; its report, with its location, is made as main
            // would make it
            (void)quill::failureReport(std::current_exception());
        } catch (const std::bad_alloc &) {
            // so is memory running out, as a run past the build's budget does
            (void)quill::failureReport(std::current_exception());
        }
        (void)quill::takeWarnings();
    }
    removeWorkFiles();
    return 0;
}
