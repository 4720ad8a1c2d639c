#include "sim/hostio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

bool writeAll(int fd, const char* bytes, size_t n, std::string& reason) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            reason = w < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace sim
