// Start-up benchmark: how long the tool takes from process start until the
// list of its first search is shown, and its peak memory, each beside the
// same figures of a minimal frame program of the same toolkit.
//
// Runs inside the namespace harness with Xvfb and simulated cameras:
//   netns-run --xvfb --cameras 12 -- bench_startup [runs]
// Each program runs `runs` times (default 10), the two alternating; the
// figures are medians.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

struct Sample
{
    double ms;       // from just before fork until "ready" was read
    double peakMiB;  // maximum resident set size of the child
};

// Starts `program` and waits for its "ready" line. Exits on failure.
Sample runOnce(const char* program)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(2);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);  // the tool's trace lines are not part of the figure
        close(out[0]);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);

    std::string got;
    double ms = -1;
    pollfd pfd = {out[0], POLLIN, 0};
    while (ms < 0 && poll(&pfd, 1, 30000) > 0)
    {
        char buf[64];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, n);
        if (got.find("ready\n") != std::string::npos)
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    if (ms < 0)
        kill(pid, SIGKILL);
    close(out[0]);

    int status = 0;
    rusage usage = {};
    wait4(pid, &status, 0, &usage);
    if (ms < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "%s did not start and end cleanly (status %d)\n", program, status);
        std::exit(1);
    }
    return {ms, usage.ru_maxrss / 1024.0};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    if (runs < 1 || !std::getenv("DISPLAY"))
    {
        std::fprintf(stderr, "usage: netns-run --xvfb --cameras 12 -- %s [runs]\n", argv[0]);
        return 2;
    }

    const char* programs[2] = {STARTUP_FLOOR, STARTUP_TOOL};
    std::vector<double> ms[2], mem[2];
    runOnce(STARTUP_FLOOR);  // warm the file cache; not counted
    runOnce(STARTUP_TOOL);
    for (int i = 0; i < runs; ++i)
        for (int p = 0; p < 2; ++p)
        {
            const Sample s = runOnce(programs[p]);
            ms[p].push_back(s.ms);
            mem[p].push_back(s.peakMiB);
        }

    const double floorMs = median(ms[0]), toolMs = median(ms[1]);
    const double floorMem = median(mem[0]), toolMem = median(mem[1]);
    std::printf("start-up until the first list is shown (median of %d runs)\n", runs);
    std::printf("%-22s %12s %14s\n", "", "time", "peak memory");
    std::printf("%-22s %9.1f ms %10.1f MiB\n", "minimal frame (floor)", floorMs, floorMem);
    std::printf("%-22s %9.1f ms %10.1f MiB\n", "tarvictool", toolMs, toolMem);
    std::printf("%-22s %11.2fx %13.2fx\n", "ratio", toolMs / floorMs, toolMem / floorMem);
    // The search waits 100 ms in each of its five passes by design; the
    // rest of the difference is the tool's own start-up.
    std::printf("%-22s %9.1f ms %13.2fx\n", "tarvictool less 500 ms", toolMs - 500,
                (toolMs - 500) / floorMs);
    std::printf("(the search of the tool waits a fixed 5 x 100 ms for replies)\n");
    return 0;
}
