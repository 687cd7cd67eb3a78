// Entry point: runs the script, writes out its output and reports the first failure.
#include <exception>
#include <string>
#include <unistd.h>

#include "error.h"
#include "interp.h"
#include "output.h"

namespace {

void writeToStandardError(const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
}

// Output printed before the failure goes out first; a failure to write it is not reported
// over the failure that ends the run. The warnings of the run come after the report.
void reportFailure(const std::exception_ptr &failure) {
    try {
        quill::flushOutput();
    } catch (const quill::error &) {
    }
    writeToStandardError(quill::failureReport(failure)); // may hold any byte
    writeToStandardError(quill::takeWarnings());
}

// An exception where none may pass (a destructor, a thread's end) ends the run as one caught.
[[noreturn]] void onTerminate() {
    std::exception_ptr failure = std::current_exception();
    reportFailure(failure ? failure : std::make_exception_ptr(std::bad_exception()));
    ::_exit(2);
}

} // namespace

int main(int argc, char **argv) {
    std::set_terminate(onTerminate);
    try {
        quill::setUpOutput();
        int status = quill::startUp(argc, argv);
        quill::flushOutput();
        writeToStandardError(quill::takeWarnings());
        return status;
    } catch (...) {
        reportFailure(std::current_exception());
    }
    return 2;
}
