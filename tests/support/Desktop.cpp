/*
 * Gives a test its own X display and works it through command-line tools. Spawn starts the
 * processes that stay (server, window manager, program under test) without waiting for them, while
 * Desktop::Run sends the short tool calls through RunProgram and waits for their output. What ties
 * them together is DISPLAY: the constructor sets it in this process before openbox starts, and
 * children started later inherit it. So a Desktop has to be ready before a ProgramOnDesktop is
 * made. Window ids pass between the methods as the text xdotool printed.
 */
#include "Desktop.h"

#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// The tool's full name, looked up on the program search path.
std::string Which(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        // An empty PATH entry, which a shell takes as the current directory, is passed over.
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// Starts `argv` with standard input and output on /dev/null and standard error on
// `err` (or /dev/null); it goes when the test process goes. `keep` stays open in it.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& set = {}, int err = -1,
            int keep = -1) {
    // The strings, and the pointers into them that execve wants, are all built before fork, so the
    // child has nothing to allocate.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    // The test's environment, with what `set` names in place of its own values.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=': "DISPLAY=:5" in `set` drops an inherited "DISPLAY=:0" but not
        // "DISPLAY_X=1".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(set.begin(), set.end(), [&](const std::string& s) { return s.rfind(name, 0) == 0; }))
            env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // that call, the parent id has already changed and the child leaves by itself.
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        // dup2 clears close-on-exec on the copy, so a memfd made with MFD_CLOEXEC still lives on
        // as descriptor 2.
        dup2(err >= 0 ? err : null, 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keep) close(fd);
        execve(argp[0], argp.data(), envp.data());
        // Reached only when execve failed; _exit leaves the test's exit handlers and the stdio
        // buffers copied by fork alone.
        _exit(127);
    }
    return pid;
}

// Asks with SIGTERM, and forces with SIGKILL after five seconds. `pid` becomes -1 once reaped, so
// a second call does nothing.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // With WNOHANG, 0 means still running; a reaped child and an error both end the wait.
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 5s)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

// Blank lines are dropped, so output without text gives an empty list, which callers read as
// "nothing found".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// `text` as an extended regular expression that matches it alone.
std::string Exactly(const std::string& text) {
    // "Save (1)?" becomes "^Save \(1\)\?$"; unescaped, the brackets and the question mark would
    // act as operators.
    std::string out = "^";
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out + "$";
}

}  // namespace

// The condition is looked at before the clock, so it is tried at least once even with a limit of
// zero, and once more after the last sleep.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);  // between looks, not in place of one
    }
}

// Each failure sets why_ and returns. The object still counts as constructed, so the destructor
// runs and stops whatever had been started.
Desktop::Desktop() {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import"}) {
        if (Which(tool).empty()) {
            why_ = std::string(tool) + " is not installed (scripts/install-deps.sh installs it)";
            return;
        }
    }
    // The server picks a free display itself and says which; it must not start
    // afresh each time its last client leaves (a look before openbox is in).
    int ready[2];
    if (pipe(ready) != 0) {
        why_ = "no pipe for the X server";
        return;
    }
    // The server is told the descriptor by number, so that very number must stay open across
    // execve: hence plain pipe() and `keep`.
    server_ = Spawn({Which("Xvfb"), "-displayfd", std::to_string(ready[1]), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp", "-noreset"},
                    {}, -1, ready[1]);
    // With this copy closed, a server that dies early shows as end of file below instead of
    // costing the full timeout.
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c;
    // Read byte by byte up to the newline that completes the number: "7\n" gives display ":7". The
    // 30 seconds apply to each byte.
    while (number.find('\n') == std::string::npos && poll(&wait, 1, 30000) == 1 && read(ready[0], &c, 1) == 1)
        number += c;
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        why_ = "the X server did not start";
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    // Copied before setenv, which may invalidate the pointer. The flag tells a DISPLAY that was
    // unset from an empty one.
    if (const char* previous = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        previousDisplay_ = previous;
    }
    setenv("DISPLAY", display_.c_str(), 1);

    const int managerErr = memfd_create("openbox-err", MFD_CLOEXEC);
    manager_ = Spawn({Which("openbox")}, {}, managerErr);
    // A window manager that runs names itself on the root window.
    if (!WaitUntil([&] {
            // Both are checked, as xprop can succeed while reporting that the property is not
            // there.
            int status = 1;
            const std::string out = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &status);
            return status == 0 && out.find("window id") != std::string::npos;
        })) {
        std::string said(4096, '\0');
        // Read at a fixed offset, because openbox writes through the same open file and has moved
        // the shared position to the end.
        const ssize_t n = pread(managerErr, said.data(), said.size(), 0);
        said.resize(n > 0 ? std::size_t(n) : 0);
        int status = 0;
        const bool ended = waitpid(manager_, &status, WNOHANG) == manager_;
        // Already reaped, so the number is forgotten; Stop could otherwise signal a process that
        // has since been given it.
        if (ended) manager_ = -1;
        why_ = "openbox did not start on " + display_ + (ended ? " (it ended)" : " (still running)") + ": " + said;
    }
    close(managerErr);
}

// The manager goes before the server, while its display still exists.
Desktop::~Desktop() {
    Stop(manager_);
    Stop(server_);
    if (hadDisplay_) setenv("DISPLAY", previousDisplay_.c_str(), 1);
    else unsetenv("DISPLAY");
}

// `args` must hold at least the tool's name. A failed tool shows only through `status`; callers
// that pass none judge by the output.
std::string Desktop::Run(const std::vector<std::string>& args, int* status) {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    const ProgramRun run = RunProgram(Which(args.front()), rest);
    if (status) *status = run.status;
    return run.out;
}

void Desktop::Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"xdotool", "key", "--delay", "40"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
}

void Desktop::Type(const std::string& text) { Run({"xdotool", "type", "--delay", "40", text}); }

std::vector<std::string> Desktop::ShownWindows(pid_t pid) {
    return Lines(Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
}

std::optional<std::string> Desktop::ShownWindow(const std::string& caption) {
    const auto found = Lines(Run({"xdotool", "search", "--onlyvisible", "--name", Exactly(caption)}));
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::string Desktop::Caption(const std::string& window) {
    // A window without a caption and a failed call both give an empty string.
    const auto lines = Lines(Run({"xdotool", "getwindowname", window}));
    return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> Desktop::OpenMenus(pid_t pid) {
    std::vector<std::string> menus;
    for (const std::string& window : ShownWindows(pid))
        if (Run({"xwininfo", "-id", window}).find("Override Redirect State: yes") != std::string::npos)
            menus.push_back(window);
    return menus;
}

int Desktop::Left(const std::string& window) {
    // The output is NAME=value lines: "X=120" gives 120, and no such line gives -1.
    for (const std::string& line : Lines(Run({"xdotool", "getwindowgeometry", "--shell", window})))
        if (line.rfind("X=", 0) == 0) return std::atoi(line.c_str() + 2);
    return -1;
}

// The request is repeated each round, and success is reported only when a look finds the window
// active. Ids are compared as text, so `window` must be in the form xdotool prints.
bool Desktop::Activate(const std::string& window) {
    return WaitUntil([&] {
        const auto active = Lines(Run({"xdotool", "getactivewindow"}));
        if (!active.empty() && active.front() == window) return true;
        Run({"xdotool", "windowactivate", window});
        return false;
    });
}

std::string Desktop::Pixels(const std::string& window, int x, int y, int width, int height) {
    int status = 1;
    // Width 100, height 20, x 5 and y 7 make "100x20+5+7".
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                             std::to_string(y);
    std::string out = Run({"import", "-window", window, "-crop", crop, "rgb:-"}, &status);
    return status == 0 ? out : std::string();
}

bool Desktop::Screenshot(const std::string& file) {
    int status = 1;
    Run({"import", "-window", "root", file}, &status);
    return status == 0;
}

// `program` is a path, not looked up in PATH. One that cannot be executed shows as exit status
// 127.
ProgramOnDesktop::ProgramOnDesktop(const std::string& program, const std::vector<std::string>& set) {
    err_ = memfd_create("program-err", MFD_CLOEXEC);
    pid_ = Spawn({program}, set, err_);
}

// Running() comes first because it reaps a program that has ended; Stop then gets only a pid that
// is still ours.
ProgramOnDesktop::~ProgramOnDesktop() {
    if (Running()) Stop(pid_);
    if (err_ >= 0) close(err_);
}

// Also collects the exit status, which the system hands out once, and keeps it in status_ for
// later calls. An end by signal is kept as -1.
bool ProgramOnDesktop::Running() {
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

// Gives nullopt on a timeout, and also when fork failed, since status_ then stays empty.
std::optional<int> ProgramOnDesktop::WaitForEnd(std::chrono::milliseconds limit) {
    if (!WaitUntil([&] { return !Running(); }, limit)) return std::nullopt;
    return status_;
}

std::string ProgramOnDesktop::Errors() const {
    std::string text;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(err_, buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, size_t(n));
    return text;
}

}  // namespace testing_support
