// The program on a real terminal: tmux runs it in an 80x25 pane, sends
// keys and reads back what the pane shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support.h"

namespace {

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

std::string capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// One tmux server and session of our own, torn down at the end.
class Pane {
public:
    // Runs the shell command line in a fresh 80x25 pane.
    explicit Pane(const std::string& commandLine) {
        static int counter = 0;
        socket_ = "hdcprobe-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        dir_ = testing_support::makeTempDir();
        std::string cmd = "cd " + shellQuote(dir_) + " && " + commandLine;
        tmux("-f /dev/null new-session -d -x 80 -y 25 -s t " + shellQuote("sh -c " + shellQuote(cmd)));
        tmux("set-option -t t remain-on-exit on");
    }
    ~Pane() { tmux("kill-server"); }

    std::string tmux(const std::string& args) const {
        return capture("tmux -L " + socket_ + " " + args + " 2>/dev/null");
    }
    std::string text() const { return tmux("capture-pane -p -t t"); }
    std::string withColours() const { return tmux("capture-pane -p -e -t t"); }
    void send(const std::string& keys) const { tmux("send-keys -t t " + keys); }
    std::string tty() const {
        std::string t = tmux("display-message -p -t t '#{pane_tty}'");
        while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
        return t;
    }
    bool dead() const { return tmux("display-message -p -t t '#{pane_dead}'").rfind("1", 0) == 0; }
    const std::string& dir() const { return dir_; }

    // Waits until the pane shows the text; false after the time-out.
    bool waitFor(const std::string& what, int seconds = 20) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (text().find(what) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool waitDead(int seconds = 20) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (dead()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::string socket_;
    std::string dir_;
};

std::string program() { return shellQuote(HDCPROBE_BINARY); }

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (system("command -v tmux >/dev/null 2>&1") != 0) GTEST_FAIL() << "tmux is not installed (scripts/deps.sh installs it)";
    }
};

TEST_F(Terminal, FileNoticeWaitsForAKeyEvenWithNoPause) {
    Pane pane(program() + " --fast /FILE /NOPAUSE");
    ASSERT_TRUE(pane.waitFor("Press a key to continue")) << pane.text();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(pane.dead()) << "it must wait for the key";
    // Raw mode while it waits: one key, no Enter, no echo.
    std::string modes = capture("stty -a -F " + pane.tty());
    EXPECT_NE(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find("-echo "), std::string::npos) << modes;
    pane.send("x");
    ASSERT_TRUE(pane.waitDead()) << pane.text();
    EXPECT_EQ(pane.text().find("Press a key"), std::string::npos) << "the prompt is overwritten";
    EXPECT_EQ(pane.text().find("Waiting 3 seconds"), std::string::npos) << "the wait text is overwritten";
}

TEST_F(Terminal, CtrlCAtAKeyWaitEndsTheProgramAndRestoresTheTerminal) {
    // The shell records the terminal's settings before and after the run;
    // its trap runs once the interrupted program has ended.
    Pane pane("trap 'stty -g > after; exit 0' INT; stty -g > before; " + program() +
              " --fast /FILE; echo finished > after-normal");
    ASSERT_TRUE(pane.waitFor("Press a key to continue")) << pane.text();
    pane.send("C-c");
    ASSERT_TRUE(pane.waitDead()) << pane.text();
    std::string before = slurp(pane.dir() + "/before");
    std::string after = slurp(pane.dir() + "/after");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << "terminal settings after Ctrl-C differ from those before the run";
    EXPECT_EQ(slurp(pane.dir() + "/after-normal"), "") << "the program should have ended at Ctrl-C";
}

}  // namespace
