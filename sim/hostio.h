// Writing to the host's files and terminal.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

// Writes all n bytes to fd, retrying after signals; on a failure gives
// false, the system's reason and, when asked, its errno.
bool writeAll(int fd, const char* bytes, size_t n, std::string& reason, int* error = nullptr);

// The reader of our standard output went away (a closed pipe, as under
// "| head"): ends the program the way command-line tools end there, by
// SIGPIPE and without a word, the terminal put back first.
[[noreturn]] void endByClosedPipe();

}  // namespace sim
