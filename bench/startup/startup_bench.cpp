// Starts a bare Qt window, VX-Programmer and TZ-IDE, each several times in a
// fresh process on the offscreen platform with a profile of their own (made
// by a first start, as on a user's later starts), and reports
// the median time to the first paint of each program's first window; the
// ratios against the bare window come last.
//
//   bench_startup [--runs N]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/temp_files.h"

extern char** environ;

namespace {

struct Program {
    const char* label;
    const char* executable;
    std::vector<double> ms;
};

// Milliseconds from the start of the process to its first paint; < 0 when
// it failed or took longer than a minute.
double startOnce(const std::string& path, const std::vector<std::string>& env) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (std::string& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return -1;
    }
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    const bool painted = ::poll(&p, 1, 60000) == 1 && ::read(fds[0], &byte, 1) == 1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(fds[0]);
    if (!painted) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return painted ? ms : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_startup [--runs N]\n");
        return 2;
    }
    quenlor::ScopedTempDir config("bench_startup");
    if (!config.valid()) {
        std::fprintf(stderr, "no temp folder\n");
        return 1;
    }
    // A profile folder of the bench's own, kept from run to run.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            entry.rfind("QUENLOR_SIMULATE=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_CONFIG_HOME=" + config.path());

    const std::string bin = quenlor::executableDir();
    std::vector<Program> programs = {
        {"bare QMainWindow", "startup_bare_window", {}},
        {"VX-Programmer", "startup_programmer", {}},
        {"TZ-IDE", "startup_ide", {}},
    };
    // One start of each first: the file cache is warm for all of them alike,
    // and each program has written its profile.
    for (Program& p : programs) {
        if (startOnce(quenlor::joinPath(bin, p.executable), env) < 0) {
            std::fprintf(stderr, "%s did not show a window\n", p.executable);
            return 1;
        }
    }
    // Interleaved, so a change of machine load hits all three alike.
    for (int r = 0; r < runs; ++r) {
        for (Program& p : programs) {
            const double ms = startOnce(quenlor::joinPath(bin, p.executable), env);
            if (ms < 0) {
                std::fprintf(stderr, "%s did not show a window\n", p.executable);
                return 1;
            }
            p.ms.push_back(ms);
        }
    }

    std::printf("first window, median of %d runs each (offscreen)\n", runs);
    for (const Program& p : programs) {
        const auto [lo, hi] = std::minmax_element(p.ms.begin(), p.ms.end());
        std::printf("%-20s %8.1f ms   (min %.1f, max %.1f)\n", p.label, median(p.ms), *lo, *hi);
    }
    const double bare = median(programs[0].ms);
    for (size_t i = 1; i < programs.size(); ++i)
        std::printf("%s / bare window ratio %.2f\n", programs[i].label, median(programs[i].ms) / bare);
    return 0;
}
