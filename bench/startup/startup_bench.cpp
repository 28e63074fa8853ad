// Starts VX-Programmer and TZ-IDE, each several times in a fresh process with
// a profile of their own (made by a first start, as on a user's later
// starts), beside two anchor windows of plain Qt code: a bare one (a label, a
// menu bar and a status bar at the program's own window size) and one with
// the same content as the program's window (its menus, tool bar, status bar,
// group boxes, captions and items, each widget of the plain Qt class it is
// made of, where the program shows it; the program's first start describes
// its window for it). Reports the median time to the first whole frame
// (every widget painted, the picture handed to the screen) of each. Each
// ratio comes from pairs: the program and an anchor started one after the
// other (which goes first alternates), the ratio of each pair, then the
// median of those and their spread; the ratio against the anchor of the same
// content comes last. Runs offscreen, and also on the X server when DISPLAY
// is set (e.g. under xvfb-run).
//
// A child reports its frame on the pipe the bench hands it as descriptor 3
// and names in STARTUP_FRAME_FD.
//
// Each start is split into its parts, and the anchor is also timed with a
// Chinese text: the programs' Chinese captions need a CJK font, which the
// Latin anchor never loads, so that row shows what the font itself costs.
// A third anchor is linked with the program's shared libraries and loads
// them all: that row shows what the loading alone costs, which no work of
// the program's own start-up can cut. Every row also counts the shared
// objects loaded, the widgets made and painted, and the threads running by
// then. Before the ratios, each program's excess over its anchor is split
// into those parts, so what holds a program above the anchor shows measured.
//
//   bench_startup [--runs N] [--platform offscreen|xcb]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/paired_ratio.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

extern char** environ;

namespace {

// "Ready" as the programs' Chinese captions say it.
constexpr const char* kCjkText = "\u5C31\u7EEA";

// Where a child reports its first frame.
constexpr int kFrameFd = 3;

struct Start {
    double ms = -1;  // < 0: failed, or no window within a minute
    std::string why;  // when it failed
    int width = 0;
    int height = 0;
    // The parts of `ms`: up to main (loading the libraries and their static
    // set-up), making the application object (the platform plugin, fonts),
    // and the program's own work up to the first whole frame: building the
    // window (making, laying out and showing it) and painting the frame.
    double loadMs = 0, appMs = 0, buildMs = 0, paintMs = 0;
    int objects = 0;  // shared objects loaded by the frame
    int widgets = 0;  // widgets made by then
    int painted = 0;  // widgets painted in the frame
    int threads = 0;  // the process's threads by then
};

double msBetween(long long fromNs, long long toNs) { return double(toNs - fromNs) / 1e6; }

// The last line a failed start wrote on its standard error.
std::string lastLine(const std::string& path) {
    const std::optional<std::string> text = quenlor::readFile(path);
    if (!text) return {};
    std::string s = *text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const size_t from = s.find_last_of('\n');
    return from == std::string::npos ? s : s.substr(from + 1);
}

// Milliseconds from the start of the process to its first whole frame, and
// the size of the window it painted. The program's standard error goes to
// `errPath`, which a failure's reason quotes.
Start startOnce(const std::string& path, std::vector<std::string> args, const std::vector<std::string>& env,
                const std::string& errPath) {
    Start failed;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failed.why = std::string("no pipe: ") + std::strerror(errno);
        return failed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kFrameFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (std::string& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const long long startNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        failed.why = std::string("not started: ") + std::strerror(spawned);
        return failed;
    }
    pollfd p{fds[0], POLLIN, 0};
    char line[128] = {};
    const bool painted = ::poll(&p, 1, 60000) == 1 && ::read(fds[0], line, sizeof line - 1) > 0;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ::close(fds[0]);
    if (!painted) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Start result;
    long long mainAt = 0, appAt = 0, paintAt = 0, frameAt = 0;
    if (painted &&
        std::sscanf(line, "%d %d %lld %lld %lld %lld %d %d %d %d", &result.width, &result.height, &mainAt, &appAt,
                    &paintAt, &frameAt, &result.objects, &result.widgets, &result.painted, &result.threads) == 10) {
        result.ms = ms;
        result.loadMs = msBetween(startNs, mainAt);
        result.appMs = msBetween(mainAt, appAt);
        result.buildMs = msBetween(appAt, paintAt);
        result.paintMs = msBetween(paintAt, frameAt);
        return result;
    }
    if (painted) failed.why = "an unreadable frame line: " + std::string(line);
    else if (ms >= 60000) failed.why = "no frame within a minute";
    else if (WIFSIGNALED(status)) failed.why = "killed by signal " + std::to_string(WTERMSIG(status));
    else failed.why = "ended with " + std::to_string(WEXITSTATUS(status)) + " before its first frame";
    if (const std::string said = lastLine(errPath); !said.empty()) failed.why += "; it said: " + said;
    return failed;
}

// A start that fails is tried again (a display server can refuse a client
// now and then); one that fails every time is told, with its last reason.
constexpr int kTries = 3;
Start startTried(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& errPath, const std::string& platform) {
    Start s;
    for (int i = 0; i < kTries && s.ms < 0; ++i) s = startOnce(path, args, env, errPath);
    if (s.ms < 0)
        std::fprintf(stderr, "%s did not show a window (%s) in %d tries: %s\n", path.c_str(), platform.c_str(), kTries,
                     s.why.c_str());
    return s;
}

using quenlor::bench::median;
using quenlor::bench::PairedRatio;

struct Times {
    std::vector<double> ms, loadMs, appMs, buildMs, paintMs, ownMs;
    int objects = 0, widgets = 0, painted = 0, threads = 0;
    void add(const Start& s) {
        ms.push_back(s.ms);
        loadMs.push_back(s.loadMs);
        appMs.push_back(s.appMs);
        buildMs.push_back(s.buildMs);
        paintMs.push_back(s.paintMs);
        ownMs.push_back(s.buildMs + s.paintMs);
        objects = s.objects;
        widgets = s.widgets;
        painted = s.painted;
        threads = s.threads;
    }
};

struct Program {
    const char* label;
    const char* executable;
    const char* librariesAnchor;  // the anchor linked with the program's libraries
    int width = 0;
    int height = 0;
    Times times{}, anchor{}, cjkAnchor{}, withLibraries{}, sameContent{};
    // The program against each anchor, and the libraries' anchor against
    // the bare one, pair by pair.
    PairedRatio overAnchor{}, overCjkAnchor{}, librariesOverAnchor{}, overWithLibraries{}, overSameContent{};
    std::string description{};  // the window as its first start described it
    bool shown = false;  // its first start showed a window
    int failed = 0;      // starts of the program or its anchors given up on

    bool counted() const {
        return !times.ms.empty() && !anchor.ms.empty() && !cjkAnchor.ms.empty() && !withLibraries.ms.empty() &&
               !sameContent.ms.empty();
    }
};

struct Platform {
    std::string name;
    std::vector<Program> programs;
};

void printTimes(const char* label, const Times& t) {
    const auto [lo, hi] = std::minmax_element(t.ms.begin(), t.ms.end());
    std::printf("  %-24s %7.1f ms (min %5.1f, max %5.1f)  load %5.1f  app %5.1f  own %5.1f (build %5.1f, paint %5.1f)"
                "  %3d objects %4d widgets %3d painted %2d threads\n",
                label, median(t.ms), *lo, *hi, median(t.loadMs), median(t.appMs), median(t.ownMs), median(t.buildMs),
                median(t.paintMs), t.objects, t.widgets, t.painted, t.threads);
}

// What a program adds to its anchor, part by part (differences of medians, so
// the parts need not add up to the whole exactly).
void printExcess(const std::string& platform, const Program& p) {
    const Times& a = p.anchor;
    const Times& t = p.times;
    auto plus = [](const std::vector<double>& program, const std::vector<double>& anchor) {
        return median(program) - median(anchor);
    };
    std::printf("%-10s %-13s %+6.1f ms: load %+5.1f (its libraries alone %+5.1f)  app %+5.1f  build %+5.1f  "
                "paint %+5.1f   (%d widgets made, %d painted, %d threads, against %d, %d, %d)\n",
                platform.c_str(), p.label, plus(t.ms, a.ms), plus(t.loadMs, a.loadMs),
                plus(p.withLibraries.loadMs, a.loadMs), plus(t.appMs, a.appMs), plus(t.buildMs, a.buildMs),
                plus(t.paintMs, a.paintMs), t.widgets, t.painted, t.threads, a.widgets, a.painted, a.threads);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    std::vector<std::string> platforms = {"offscreen"};
    if (const char* display = std::getenv("DISPLAY"); display && *display) platforms.push_back("xcb");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--platform")) platforms = {argv[i + 1]};
    }
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_startup [--runs N] [--platform offscreen|xcb]\n");
        return 2;
    }
    quenlor::ScopedTempDir config("bench_startup");
    if (!config.valid()) {
        std::fprintf(stderr, "no temp folder\n");
        return 1;
    }
    const std::string bin = quenlor::executableDir();
    const std::string anchor = quenlor::joinPath(bin, "startup_anchor");
    const std::string errPath = quenlor::joinPath(config.path(), "start.err");

    std::vector<Platform> results;
    for (const std::string& platform : platforms) {
        // A profile folder of the bench's own, kept from run to run.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
                entry.rfind("QUENLOR_SIMULATE=", 0) == 0 || entry.rfind("STARTUP_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("QT_QPA_PLATFORM=" + platform);
        env.push_back("XDG_CONFIG_HOME=" + config.path());
        env.push_back("STARTUP_FRAME_FD=" + std::to_string(kFrameFd));

        Platform result{platform, {}};
        result.programs.push_back({.label = "VX-Programmer",
                                   .executable = "startup_programmer",
                                   .librariesAnchor = "startup_anchor_programmer_libraries"});
        result.programs.push_back(
            {.label = "TZ-IDE", .executable = "startup_ide", .librariesAnchor = "startup_anchor_ide_libraries"});
        // One start of each first: the file cache is warm for all alike, each
        // program has written its profile, its window size is known and its
        // window described for the anchor of the same content.
        for (Program& p : result.programs) {
            p.description = quenlor::joinPath(config.path(), std::string(p.executable) + "." + platform + ".widgets");
            std::vector<std::string> describing = env;
            describing.push_back("STARTUP_DESCRIBE=" + p.description);
            const Start first = startTried(quenlor::joinPath(bin, p.executable), {}, describing, errPath, platform);
            p.shown = first.ms >= 0;
            p.width = first.width;
            p.height = first.height;
        }
        // In pairs, each side of a pair started right after the other, so a
        // change of machine load hits both alike; the first round warms the
        // file cache and is not counted.
        for (int r = -1; r < runs; ++r) {
            for (Program& p : result.programs) {
                if (!p.shown) continue;
                const std::vector<std::string> size = {std::to_string(p.width), std::to_string(p.height)};
                struct Row {
                    Times* times;
                    std::string path;
                    std::vector<std::string> args;
                };
                const Row program{&p.times, quenlor::joinPath(bin, p.executable), {}};
                const Row bare{&p.anchor, anchor, size};
                const Row cjk{&p.cjkAnchor, anchor, {size[0], size[1], kCjkText}};
                const Row withLibraries{&p.withLibraries, quenlor::joinPath(bin, p.librariesAnchor), size};
                const Row sameContent{&p.sameContent, anchor, {"--mirror", p.description}};
                struct Pair {
                    const Row& ours;
                    const Row& anchor;
                    PairedRatio& ratio;
                };
                const Pair pairs[] = {
                    {program, bare, p.overAnchor},
                    {program, cjk, p.overCjkAnchor},
                    {withLibraries, bare, p.librariesOverAnchor},
                    {program, withLibraries, p.overWithLibraries},
                    {program, sameContent, p.overSameContent},
                };
                const auto start = [&](const Row& row) {
                    const Start s = startTried(row.path, row.args, env, errPath, platform);
                    if (s.ms < 0) ++p.failed;
                    else if (r >= 0) row.times->add(s);
                    return s.ms;
                };
                for (const Pair& pair : pairs) {
                    double ours = -1, theAnchor = -1;
                    quenlor::bench::runPair(
                        r + 1, [&] { ours = start(pair.ours); }, [&] { theAnchor = start(pair.anchor); });
                    if (r >= 0) pair.ratio.add(ours, theAnchor);
                }
            }
        }
        results.push_back(std::move(result));
    }

    for (const Platform& platform : results) {
        std::printf("first window on %s, median of every start in %d rounds of pairs; the parts: up to main\n"
                    "(load), the application object (app), the program's own work to the whole first frame (own):\n"
                    "building the window (build) and painting the frame (paint)\n",
                    platform.name.c_str(), runs);
        for (const Program& p : platform.programs) {
            if (p.failed)
                std::printf("  %s: %d start(s) given up on, left out of the medians and their pairs\n", p.label,
                            p.failed);
            if (!p.counted()) {
                std::printf("  %s: not measured, a start failed every try (reasons above)\n", p.label);
                continue;
            }
            char anchorLabel[64];
            std::snprintf(anchorLabel, sizeof anchorLabel, "anchor %dx%d", p.width, p.height);
            printTimes(anchorLabel, p.anchor);
            printTimes("  the same, Chinese text", p.cjkAnchor);
            printTimes("  the same, its libraries", p.withLibraries);
            printTimes("anchor, the same content", p.sameContent);
            printTimes(p.label, p.times);
        }
    }
    std::printf("what each program adds to its anchor: loading (up to main), the application object, building\n"
                "the window (up to the frame's painting) and painting the frame\n");
    for (const Platform& platform : results)
        for (const Program& p : platform.programs) {
            if (p.counted()) printExcess(platform.name, p);
        }
    std::printf("the ratios, each the median of its pairs' ratios and their spread: the program against the bare\n"
                "anchor (and that anchor with Chinese text); the anchor that loads the program's libraries against\n"
                "the bare anchor (what loading them alone costs), and the program against that anchor; last, the\n"
                "program against the anchor of the same content\n");
    for (const Platform& platform : results)
        for (const Program& p : platform.programs) {
            if (!p.counted()) continue;
            const std::pair<const char*, const PairedRatio*> rows[] = {
                {"/ anchor", &p.overAnchor},
                {"/ anchor with Chinese text", &p.overCjkAnchor},
                {"libraries / anchor", &p.librariesOverAnchor},
                {"/ anchor with the libraries", &p.overWithLibraries},
            };
            for (const auto& [name, ratio] : rows)
                std::printf("%-10s %-13s %-28s %s\n", platform.name.c_str(), p.label, name, ratio->text().c_str());
        }
    for (const Platform& platform : results)
        for (const Program& p : platform.programs)
            if (p.counted())
                std::printf("%-10s %-13s %-28s %s\n", platform.name.c_str(), p.label, "/ anchor of the same content",
                            p.overSameContent.text().c_str());
    // A program left unmeasured fails the run, once the rest is printed.
    for (const Platform& platform : results)
        for (const Program& p : platform.programs)
            if (!p.counted()) return 1;
    return 0;
}
