#include "sim/keyboard.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Saved terminal state; plain globals so that a signal handler can use them.
struct termios savedTermios;
volatile sig_atomic_t rawFd = -1;

void restoreAndReraise(int sig) {
    Keyboard::restoreTerminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void installRestoreHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(Keyboard::restoreTerminal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction sa {};
        sa.sa_handler = restoreAndReraise;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

Keyboard::~Keyboard() { restoreTerminal(); }

void Keyboard::restoreTerminal() {
    int fd = rawFd;
    if (fd < 0) return;
    tcsetattr(fd, TCSANOW, &savedTermios);
    rawFd = -1;
}

void Keyboard::addScript(const std::string& keys) {
    for (char c : keys) script_.push_back(c);
}

void Keyboard::useHostInput(int fd) {
    fd_ = fd;
    hostEnded_ = false;
    isTerminal_ = isatty(fd) == 1;
}

void Keyboard::enterRawMode() {
    if (rawFd >= 0) return;
    struct termios t;
    if (tcgetattr(fd_, &t) != 0) return;
    installRestoreHandlers();
    savedTermios = t;
    // Single key presses without echo; Ctrl-C still raises SIGINT.
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    rawFd = fd_;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) rawFd = -1;
}

bool Keyboard::hostKeyReady() {
    if (hostEnded_) return false;
    if (pending_ >= 0) return true;
    if (isTerminal_) enterRawMode();
    struct pollfd p {fd_, POLLIN, 0};
    // A short wait keeps the caller's busy poll from eating a whole core.
    int r = poll(&p, 1, 10);
    if (r <= 0) {
        if (r < 0 && errno != EINTR) hostEnded_ = true;
        return false;
    }
    unsigned char b;
    ssize_t n = read(fd_, &b, 1);
    if (n == 1) {
        pending_ = b;
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    hostEnded_ = true;  // end of input, or input that cannot be read
    return false;
}

bool Keyboard::keyWaiting() {
    if (!script_.empty()) return true;
    if (hostKeyReady()) return true;
    return hostEnded_;  // nothing more can come: do not make anyone wait
}

char Keyboard::takeKey() {
    ++taken_;
    if (!script_.empty()) {
        char c = script_.front();
        script_.pop_front();
        return c;
    }
    if (pending_ < 0 && !hostKeyReady()) return 0;
    char c = static_cast<char>(pending_);
    pending_ = -1;
    if (isTerminal_) {
        // One press of a cursor or function key sends several bytes: take
        // them with it.
        struct pollfd p {fd_, POLLIN, 0};
        unsigned char rest[16];
        for (int i = 0; i < 4 && poll(&p, 1, 5) > 0 && read(fd_, rest, sizeof rest) > 0; ++i) {
        }
        restoreTerminal();
    }
    return c;
}

}  // namespace sim
