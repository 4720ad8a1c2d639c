// Writing to the host's files and terminal.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

// Writes all n bytes to fd, retrying after signals; on a failure gives
// false, the system's reason and, when asked, its errno.
bool writeAll(int fd, const char* bytes, size_t n, std::string& reason, int* error = nullptr, size_t* written = nullptr);

// The reader of our standard output went away (a closed pipe, as under
// "| head"): ends the program the way command-line tools end there, by
// SIGPIPE and without a word, the terminal put back first.
[[noreturn]] void endByClosedPipe();

// What went to a terminal last, so that a signal that ends the program can
// end the line it left unfinished first (else the shell's next output
// starts on it): text written to fd, a terminal.
void noteTerminalOutput(int fd, const std::string& text);
// Async-signal-safe: a line end where a line was left unfinished.
void endTerminalLine();

// A file name as it may go to a terminal: as it is when it is printable
// UTF-8; else in double quotes with C escapes ("a\tb\033[31m",
// "caf\351.bin" for a byte that is no UTF-8), as git quotes names, so that
// no control character of a name reaches the terminal.
std::string shownName(const std::string& name);

// The same inside a message: 'name' in single quotes, or the escaped form.
std::string quotedName(const std::string& name);

}  // namespace sim
