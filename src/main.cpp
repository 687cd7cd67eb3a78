// Entry point: runs the script, writes out its output and reports the first failure.
#include <exception>
#include <unistd.h>

#include "error.h"
#include "interp.h"
#include "output.h"

namespace {

// An exception where none may pass (a destructor, a thread's end) ends the run as one caught.
[[noreturn]] void onTerminate() {
    std::exception_ptr failure = std::current_exception();
    quill::reportFailure(failure ? failure : std::make_exception_ptr(std::bad_exception()));
    ::_exit(2);
}

} // namespace

int main(int argc, char **argv) {
    std::set_terminate(onTerminate);
    try {
        quill::setUpOutput();
        int status = quill::startUp(argc, argv);
        quill::flushOutput();
        quill::writeToStandardError(quill::takeWarnings());
        return status;
    } catch (...) {
        quill::reportFailure(std::current_exception());
    }
    return 2;
}
