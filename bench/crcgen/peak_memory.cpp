// bench_peak_memory COMMAND [ARGS...]: runs the command and prints its peak
// resident memory in MiB and its time, then exits with the command's status.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_peak_memory COMMAND [ARGS...]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("peak memory %.1f MiB, %.2f s\n", usage.ru_maxrss / 1024.0, seconds);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
