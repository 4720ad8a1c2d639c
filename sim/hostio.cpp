#include "sim/hostio.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "sim/keyboard.h"

namespace sim {

bool writeAll(int fd, const char* bytes, size_t n, std::string& reason, int* error) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            int e = w < 0 ? errno : 0;
            reason = w < 0 ? std::strerror(e) : "nothing written";
            if (error) *error = e;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

void endByClosedPipe() {
    Keyboard::restoreTerminal();
    raiseWithDefaultAction(SIGPIPE);
    std::_Exit(141);  // SIGPIPE cannot be caught here, but be sure
}

}  // namespace sim
