// bench_window_shown COMMAND [ARGS...]: starts the command on the X display in
// DISPLAY and prints how long it took until its first top-level window was mapped
// and the CPU time its threads had used by then, with the window's title
// ("shown in N ms, M ms of CPU: TITLE"),
// then ends it and exits 0; exits 1 when no window was shown within a minute or
// the command ended first. The CPU time moves far less with the machine's load.
//
// The display must have no window manager: a top-level window's map is then told
// to whoever listens on the root window, here at the moment the server maps it.
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Nanoseconds on a CPU of all the process's threads, from the scheduler's figures.
double CpuMs(pid_t pid) {
    double ns = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "schedstat");
        double onCpu = 0;
        if (stat >> onCpu) ns += onCpu;
    }
    return ns / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_shown COMMAND [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_window_shown: cannot open the display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    const auto deadline = start + std::chrono::minutes(1);
    bool shown = false;
    double ms = 0, cpuMs = 0;
    std::string title;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        while (!shown && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                cpuMs = CpuMs(pid);
                shown = true;
                char* name = nullptr;
                if (XFetchName(display, event.xmap.window, &name) && name) {
                    title = name;
                    XFree(name);
                }
            }
        }
        if (shown) break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_window_shown: %s ended before it showed a window\n", argv[1]);
            return 1;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    if (!shown) {
        std::fprintf(stderr, "bench_window_shown: %s showed no window within a minute\n", argv[1]);
        return 1;
    }
    std::printf("shown in %.1f ms, %.1f ms of CPU: %s\n", ms, cpuMs, title.c_str());
    return 0;
}
