// The program on a real terminal: tmux runs it in an 80x25 pane, sends
// keys and reads back what the pane shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support.h"

using testing_support::readFile;
using testing_support::shellQuote;
using testing_support::splitLines;

namespace {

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
        // The pane stays after its program ends, however soon that is.
        std::ofstream(dir_ + "/.tmux.conf") << "set -g remain-on-exit on\nset -g history-limit 5000\n";
        std::string cmd = "cd " + shellQuote(dir_) + " && " + commandLine;
        tmux("-f " + shellQuote(dir_ + "/.tmux.conf") + " new-session -d -x 80 -y 25 -s t "
             + shellQuote("sh -c " + shellQuote(cmd)));
    }
    ~Pane() { tmux("kill-server"); }

    std::string tmux(const std::string& args) const { return capture("tmux -L " + socket_ + " " + args + " 2>/dev/null"); }
    std::string text() const { return tmux("capture-pane -p -t t"); }
    // The whole pane with what scrolled off its top, with colours as SGR
    // sequences when asked.
    std::string history(bool colours = false) const {
        return tmux(std::string("capture-pane -p -S -") + (colours ? " -e" : "") + " -t t");
    }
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

// The DOS build on the emulated processor, when it has been built.
std::string dosProgram() {
    const char* env = std::getenv("HDCPROBE_DOS_EXE");
    std::string exe = env && *env ? env : HDCPROBE_DOS_EXE;
    struct stat st {};
    return stat(exe.c_str(), &st) == 0 ? program() + " --dos-program " + shellQuote(exe) : "";
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (system("command -v tmux >/dev/null 2>&1") != 0)
            GTEST_FAIL() << "tmux is not installed (scripts/deps.sh installs it)";
    }
};

bool waitUntil(const std::function<bool()>& done, int seconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Answers each pause with a key until the program ends and gives how many
// there were. Every pause must hold the run until its key comes.
int answerPauses(const Pane& pane) {
    int pauses = 0;
    while (waitUntil([&] { return pane.dead() || pane.text().find("Press a key to continue") != std::string::npos; })
           && !pane.dead()) {
        const std::string atPrompt = pane.text();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(pane.text(), atPrompt) << "the run went on without a key";
        pane.send("Space");
        ++pauses;
        if (!waitUntil([&] { return pane.text() != atPrompt; })) {
            ADD_FAILURE() << "the run did not go on after the key:\n" << atPrompt;
            break;
        }
    }
    return pauses;
}

// What a finished run's screen must not show: transient texts and prompts
// are overwritten in place, and the lines written over them end clean.
void expectNoResidue(const std::string& history) {
    for (const char* transient : {"Waiting 3 seconds", "Calculating", "Waiting 1 second", "Press a key"})
        EXPECT_EQ(history.find(transient), std::string::npos) << transient << " left on:\n" << history;
    auto lines = splitLines(history);
    const char* overwritten[] = {
        "+--------------------------------------------------+",  // over the 3-second wait
        "Checksum of last 8 KB = 001FB680  (simple byte addition)",
        "CRC32 of last 8 KB    = 19F624A8",
        "Checksum of that size  = 001FCA00  (simple byte addition)",
        "CRC32 of first 8 KB    = 36E44346",
        "Hard drive 0 - Reporting as 'ready' ?     = Yes              (via function 10h)",
        "Hard drive 0 - Read first sector on cyl 0 = Successful       (via function 02h)",
    };
    for (const char* line : overwritten)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\nin:\n" << history;
}

// The colours of SGR sequences in order: "32", "37", ...
std::vector<std::string> sgrSequence(const std::string& text) {
    std::vector<std::string> codes;
    for (size_t i = text.find("\x1b["); i != std::string::npos; i = text.find("\x1b[", i + 1)) {
        size_t m = text.find('m', i);
        if (m == std::string::npos) break;
        codes.push_back(text.substr(i + 2, m - i - 2));
    }
    return codes;
}

// The PC's normal colour 7 is the terminal's own foreground (SGR 39).
void expectDefaultAfterEveryColour(const std::string& history) {
    auto codes = sgrSequence(history);
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] != "32" && codes[i] != "91") continue;
        ASSERT_LT(i + 1, codes.size()) << "colour " << codes[i] << " never ends";
        EXPECT_EQ(codes[i + 1], "39") << "after colour " << codes[i] << " (sequence " << i << ")";
    }
}

TEST_F(Terminal, PausesHoldTheRunUntilAKeyAndLeaveNothingBehind) {
    Pane pane(program() + " --fast");
    EXPECT_GE(answerPauses(pane), 1) << "the default machine pauses after its BIOS sections";
    ASSERT_TRUE(pane.waitDead()) << pane.text();
    expectNoResidue(pane.history());
}

TEST_F(Terminal, NoPauseNeverStopsAtThePrompt) {
    Pane pane(program() + " --fast /NOPAUSE");
    ASSERT_TRUE(pane.waitDead()) << "it waited for a key:\n" << pane.text();
    expectNoResidue(pane.history());
}

TEST_F(Terminal, ColoursReachTheTerminalAndItsDefaultFollowsEach) {
    Pane good(program() + " --fast /NOPAUSE");
    Pane problem(program() + " --fast --cpu 80286 /NOPAUSE");
    Pane dumb("TERM=dumb " + program() + " --fast --cpu 80286 /NOPAUSE");
    ASSERT_TRUE(good.waitDead() && problem.waitDead() && dumb.waitDead());
    std::string history = good.history(true);
    auto lines = splitLines(history);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Hard disk controller - To reset itself    = \x1b[32mSuccessful\x1b[39m       (via function 00h)"),
              lines.end())
        << history;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Hard drive 0 - Read first sector on cyl 0 = \x1b[32mSuccessful\x1b[39m       (via function 02h)"),
              lines.end())
        << history;
    expectDefaultAfterEveryColour(history);
    EXPECT_EQ(history.find("\x1b[37m"), std::string::npos) << "no forced grey:\n" << history;
    std::string red = problem.history(true);
    EXPECT_NE(red.find("\x1b[91m PROBLEM - "), std::string::npos) << red;
    expectDefaultAfterEveryColour(red);
    std::string plain = dumb.history(true);
    EXPECT_NE(plain.find(" PROBLEM - "), std::string::npos) << plain;
    EXPECT_EQ(sgrSequence(plain), std::vector<std::string>()) << "TERM=dumb gets no colours:\n" << plain;
}

// A terminal without a TERM that names controls gets none, from either
// build: the overwrites still leave nothing behind.
TEST_F(Terminal, APlainTerminalGetsNoControlSequences) {
    for (const char* env : {"TERM=dumb", "-u TERM"}) {
        for (const std::string& run : {program(), dosProgram()}) {
            if (run.empty()) continue;  // no DOS build
            SCOPED_TRACE(std::string(env) + " " + run);
            // The program starts once every byte of the pane is recorded.
            Pane pane("while [ ! -e go ]; do sleep 0.05; done; env " + std::string(env) + " " + run
                      + " --fast /NOPAUSE; sleep 5");
            pane.tmux("pipe-pane -o -t t " + shellQuote("cat > " + shellQuote(pane.dir() + "/raw")));
            std::ofstream(pane.dir() + "/go");
            ASSERT_TRUE(pane.waitFor("Part 5 of 5")) << pane.text();
            ASSERT_TRUE(
                waitUntil([&] { return readFile(pane.dir() + "/raw").find("(via function 02h)") != std::string::npos; }));
            std::string raw = readFile(pane.dir() + "/raw");
            EXPECT_EQ(raw.find('\x1b'), std::string::npos) << raw;
            EXPECT_NE(raw.find("Calculating ... \r"), std::string::npos) << "the progress texts are written over";
            expectNoResidue(pane.history());
        }
    }
}

TEST_F(Terminal, TheRunEndsOnAFreshLine) {
    Pane pane(program() + " --fast /NOPAUSE; echo next; sleep 5");
    ASSERT_TRUE(pane.waitFor("next")) << pane.text();
    auto lines = splitLines(pane.history());
    ASSERT_GE(lines.size(), 3u);
    auto next = std::find(lines.begin(), lines.end(), "next");
    ASSERT_NE(next, lines.end()) << "what follows the run starts in column 1:\n" << pane.history();
    EXPECT_EQ(*(next - 1), "") << "the run's own last blank";
    EXPECT_EQ(*(next - 2), "Hard drive 0 - Read first sector on cyl 0 = Successful       (via function 02h)");
}

TEST_F(Terminal, WithOutputInAFileOnlyThePromptsShowOnTheTerminal) {
    Pane pane(program() + " --fast > report.txt");
    const std::string file = pane.dir() + "/report.txt";
    // The terminal shows the same prompt at both pauses: the report file
    // tells them apart.
    for (const char* after : {"| Part 3 of 5", "| Part 4 of 5"}) {
        SCOPED_TRACE(after);
        ASSERT_TRUE(pane.waitFor("Press a key to continue")) << pane.text();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(readFile(file).find(after), std::string::npos) << "the run went on without a key";
        pane.send("Space");
        ASSERT_TRUE(waitUntil([&] { return readFile(file).find(after) != std::string::npos; })) << readFile(file);
    }
    ASSERT_TRUE(pane.waitDead()) << pane.text();
    EXPECT_TRUE(waitUntil([&] { return pane.text().find("Press a key") == std::string::npos; }))
        << "each prompt is erased after its key:\n"
        << pane.text();
    std::string report = readFile(file);
    EXPECT_NE(report.find("| Part 5 of 5 - INT 13h"), std::string::npos) << report;
    EXPECT_EQ(report.find("Press a key"), std::string::npos) << report;
    EXPECT_EQ(report.find_first_of("\r\x1b"), std::string::npos) << report;
    // Keys that come from elsewhere need no prompt on the terminal.
    // (It ends so soon that the pane could lose its last output: it stays a while.)
    Pane scripted(program() + " --fast > report.txt < /dev/null; echo done; sleep 5");
    ASSERT_TRUE(scripted.waitFor("done")) << scripted.text();
    EXPECT_EQ(splitLines(scripted.text()).front(), "done") << scripted.text();
}

TEST_F(Terminal, StopAndContinueAtAPauseKeepTheTerminalRight) {
    // An interactive shell with job control, as a user has.
    Pane pane("PS1='$ ' exec bash --norc --noprofile -i");
    ASSERT_TRUE(pane.waitFor("$"));
    pane.send("'stty -g > before; " + program() + " --fast /FILE' Enter");
    ASSERT_TRUE(pane.waitFor("Press a key to continue")) << pane.text();
    pane.send("C-z");
    ASSERT_TRUE(pane.waitFor("Stopped")) << pane.text();
    pane.send("'stty -g > stopped; fg' Enter");
    ASSERT_TRUE(waitUntil([&] {
        std::string modes = capture("stty -a -F " + pane.tty());
        return modes.find("-icanon") != std::string::npos && modes.find("-echo ") != std::string::npos;
    })) << "one key, no Enter, no echo again after fg:\n"
        << capture("stty -a -F " + pane.tty());
    // Under the shell's lines the prompt shows again, the cursor after it,
    // before any key.
    EXPECT_TRUE(waitUntil([&] {
        auto lines = splitLines(pane.text());
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return !lines.empty() && lines.back() == "Press a key to continue"
               && pane.tmux("display-message -p -t t '#{cursor_x}'") == "24\n";
    })) << pane.text();
    // The notice's key, then the pauses after sections 2 and 3.
    pane.send("x");
    ASSERT_TRUE(pane.waitFor("Part 2 of 5")) << pane.text();
    pane.send("Space");
    ASSERT_TRUE(pane.waitFor("Part 3 of 5")) << pane.text();
    pane.send("Space");
    ASSERT_TRUE(pane.waitFor("Part 5 of 5")) << pane.text();
    pane.send("'stty -g > after; exit' Enter");
    ASSERT_TRUE(pane.waitDead()) << pane.text();
    std::string before = readFile(pane.dir() + "/before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(readFile(pane.dir() + "/stopped"), before) << "the user's settings while stopped";
    EXPECT_EQ(readFile(pane.dir() + "/after"), before);
}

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

// A folder stands where the file would go (root may write anywhere else).
// The error line takes the prompt's place, with nothing of the prompt left.
TEST_F(Terminal, AReportFileThatCannotBeCreatedLeavesNoPartOfThePrompt) {
    const struct {
        std::string run;
        const char* error;
    } builds[] = {
        {program(), "hdcprobe: cannot create HDCPROBE.TXT: Is a directory"},
        {dosProgram(), "HDCPROBE: cannot create HDCPROBE.TXT: access denied (DOS error 05h)"},
    };
    for (const auto& b : builds) {
        if (b.run.empty()) continue;  // no DOS build
        SCOPED_TRACE(b.run);
        Pane pane("mkdir HDCPROBE.TXT; " + b.run + " --fast /FILE; echo next; sleep 5");
        ASSERT_TRUE(pane.waitFor("Press a key to continue")) << pane.text();
        pane.send("x");
        ASSERT_TRUE(pane.waitFor("next")) << pane.text();
        auto lines = splitLines(pane.history());
        int notice = testing_support::findLine(lines, "to a file named HDCPROBE.TXT");
        ASSERT_NE(notice, -1) << pane.history();
        ASSERT_GE(lines.size(), static_cast<size_t>(notice) + 4) << pane.history();
        EXPECT_EQ(lines[notice + 1], "");
        EXPECT_EQ(lines[notice + 2], b.error) << pane.history();
        EXPECT_EQ(lines[notice + 3], "next") << pane.history();
    }
}

TEST_F(Terminal, CtrlCAtAKeyWaitEndsTheProgramAndRestoresTheTerminal) {
    // The shell records the terminal's settings before and after the run;
    // its trap runs once the interrupted program has ended.
    Pane pane("trap 'stty -g > after; echo next; exit 0' INT; stty -g > before; " + program()
              + " --fast /FILE; echo finished > after-normal");
    ASSERT_TRUE(pane.waitFor("Press a key to continue")) << pane.text();
    pane.send("C-c");
    ASSERT_TRUE(pane.waitDead()) << pane.text();
    // The line the prompt was left on is ended: the shell's output starts a line of its own.
    auto lines = splitLines(pane.history());
    const int next = testing_support::findLine(lines, "next");
    ASSERT_GE(next, 1) << pane.history();
    EXPECT_EQ(lines[next - 1].rfind("Press a key to continue", 0), 0u) << pane.history();
    std::string before = readFile(pane.dir() + "/before");
    std::string after = readFile(pane.dir() + "/after");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << "terminal settings after Ctrl-C differ from those before the run";
    EXPECT_EQ(readFile(pane.dir() + "/after-normal"), "") << "the program should have ended at Ctrl-C";
}

TEST_F(Terminal, OutputFailuresEndTheRunAndLeaveTheTerminalAsItWas) {
    const struct {
        const char* setUp;
        const char* redirect;
        bool keyFirst;  // the failure comes after the /FILE notice's key
        const char* error;
    } cases[] = {
        {"ln -s /dev/full HDCPROBE.TXT", "", true, "hdcprobe: cannot write HDCPROBE.TXT: No space left on device\n"},
        {"true", " > /dev/full", false, "hdcprobe: cannot write to standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Pane pane(std::string(c.setUp) + "; stty -g > before; " + program() + " --fast /FILE" + c.redirect
                  + " 2> err; echo $? > status; stty -g > after");
        if (c.keyFirst) {
            ASSERT_TRUE(pane.waitFor("Press a key to continue")) << pane.text();
            pane.send("x");
        }
        ASSERT_TRUE(pane.waitDead()) << pane.text();
        EXPECT_EQ(readFile(pane.dir() + "/status"), "1\n");
        EXPECT_EQ(readFile(pane.dir() + "/err"), c.error);
        std::string before = readFile(pane.dir() + "/before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(readFile(pane.dir() + "/after"), before);
    }
}

}  // namespace
