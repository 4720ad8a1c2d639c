// Writing to the host's files and terminal.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

// Writes all n bytes to fd, retrying after signals; on a failure gives
// false and the system's reason.
bool writeAll(int fd, const char* bytes, size_t n, std::string& reason);

}  // namespace sim
