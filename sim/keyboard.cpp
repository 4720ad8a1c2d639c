#include "sim/keyboard.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "sim/hostio.h"

namespace sim {

namespace {

// Saved terminal state; plain globals so that a signal handler can use them.
struct termios savedTermios;
volatile sig_atomic_t rawFd = -1;
volatile sig_atomic_t continueCount = 0;

// Single key presses without echo; Ctrl-C and Ctrl-Z still raise their
// signals.
void makeRaw(struct termios& t) {
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

}  // namespace

void raiseWithDefaultAction(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(sig);
}

namespace {

void restoreAndReraise(int sig) {
    Keyboard::restoreTerminal();
    endTerminalLine();
    raiseWithDefaultAction(sig);
}

void onStop(int);

void catchStop() {
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
}

// Ctrl-Z: the user's terminal settings while we are stopped, ours again
// when continued (the shell may have changed them in between).
void onStop(int) {
    int savedErrno = errno;
    int fd = rawFd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &savedTermios);
    raiseWithDefaultAction(SIGTSTP);
    // Continued.
    catchStop();
    struct termios t;
    if (fd >= 0 && rawFd == fd && tcgetattr(fd, &t) == 0) {
        savedTermios = t;
        makeRaw(t);
        tcsetattr(fd, TCSANOW, &t);
    }
    errno = savedErrno;
}

// The redraw waits for the key wait's next look: a handler must not write
// to the console, which the program may be writing to just then.
void onContinue(int) { continueCount = continueCount + 1; }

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
    catchStop();
    struct sigaction sa {};
    sa.sa_handler = onContinue;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &sa, nullptr);
}

}  // namespace

long Keyboard::continues() { return continueCount; }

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
    makeRaw(t);
    rawFd = fd_;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) rawFd = -1;
}

bool Keyboard::hostKeyReady() {
    if (hostEnded_) return false;
    if (pending_ >= 0) return true;
    if (isTerminal_) enterRawMode();
    struct pollfd p {
        fd_, POLLIN, 0
    };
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
    if (hostEnded_) return true;  // nothing more can come: do not make anyone wait
    if (!waiting_) {
        waiting_ = true;
        if (onWaitBegins_) onWaitBegins_();
    }
    long now = continues();
    if (now != continuesSeen_) {
        continuesSeen_ = now;
        if (onContinued_) onContinued_();
    }
    return false;
}

char Keyboard::takeKey() {
    ++taken_;
    if (waiting_) {
        waiting_ = false;
        if (onWaitEnds_) onWaitEnds_();
    }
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
        struct pollfd p {
            fd_, POLLIN, 0
        };
        unsigned char rest[16];
        for (int i = 0; i < 4 && poll(&p, 1, 5) > 0 && read(fd_, rest, sizeof rest) > 0; ++i) {
        }
        restoreTerminal();
    }
    return c;
}

}  // namespace sim
