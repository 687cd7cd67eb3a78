// Standard output: what print writes, held in a buffer of our own so that it can be written out
// with write(2) from a signal handler, and so that a failed write is noticed.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

namespace quill {

// Buffers by line when standard output is a terminal and in blocks otherwise; gives closed
// standard descriptors a stand-in that fails as they would, so no file opened later takes their
// place; on SIGINT, SIGTERM and SIGHUP (unless ignored) writes out the buffer and removes the
// temporary file of a save under way, then ends the process as the signal would.
void setUpOutput();

// When SIGINT, SIGTERM or SIGHUP ends the process, report writes its lines on standard error
// after the output is written out. It runs in the signal handler, so it must not allocate.
void reportWhenSignalled(void (*report)());

// Appends text to standard output, writing it out as the buffering asks.
void writeOutput(std::string_view text);

// A call that slot code runs and then gives up is made again by the passes, which write what it
// wrote once more: those writes are passed over, so that the output holds each once. The count of
// the writes made so far, and whether a write has failed, tell how many to pass over.
[[nodiscard]] std::uint64_t outputWrites();
[[nodiscard]] bool outputFailed();
// The next n writes write nothing; lastFailed: the last of them raises the output error, as the
// write it stands for did.
void passOverWrites(std::uint64_t n, bool lastFailed);
// The run that was to make those writes again has ended before it made them all.
void stopPassingOver();

// Writes out what the buffer holds. A closed pipe ends the process as SIGPIPE does; any other
// failed write raises the output error, and later output is dropped.
void flushOutput();

// Writes text to standard error at once, as much of it as can be written.
void writeToStandardError(std::string_view text);

// Writes out what was printed, then on standard error the report of a failure that ends a run
// and the warnings given before it. A failure to write the output is not reported over it.
void reportFailure(const std::exception_ptr &failure);

} // namespace quill
