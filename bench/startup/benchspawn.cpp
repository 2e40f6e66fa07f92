// bench_spawn ROUNDS PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...: how long each program takes
// from its launch until it has ended, the programs run in rotating order round after round
// (so that none always runs first on a warm cache), their output thrown away. The first
// program is the reference: each line gives the median, the ratio of the medians and the
// median of the per-round ratios to it. Used for nerovia-cli --help beside bench_coreapp.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

struct Program
{
    std::vector<char *> argv; // null-terminated
    std::vector<double> ms;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

double nowMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the program to its end with its output going nowhere; its wall time in ms, -1 when it
// could not be started.
double run(Program &program, const posix_spawn_file_actions_t *quiet)
{
    pid_t pid = 0;
    const double start = nowMs();
    if (posix_spawn(&pid, program.argv[0], quiet, nullptr, program.argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return nowMs() - start;
}

std::vector<Program> parse(int argc, char **argv)
{
    std::vector<Program> programs(1);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            programs.emplace_back();
            continue;
        }
        programs.back().argv.push_back(argv[i]);
    }
    for (Program &program : programs)
        program.argv.push_back(nullptr);
    return programs;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 0;
    std::vector<Program> programs = parse(argc, argv);
    if (rounds == 0 || programs.front().argv.size() < 2) {
        std::fputs(
            "usage: bench_spawn ROUNDS PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...\n", stderr);
        return 1;
    }
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // Two launches of each first, for the disk cache.
    for (int warm = 0; warm < 2; ++warm) {
        for (Program &program : programs)
            run(program, &quiet);
    }
    const size_t n = programs.size();
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < n; ++k) {
            Program &program = programs[(k + size_t(round)) % n];
            const double ms = run(program, &quiet);
            if (ms < 0) {
                std::fprintf(stderr, "cannot start %s\n", program.argv[0]);
                return 1;
            }
            program.ms.push_back(ms);
        }
    }
    const double reference = median(programs.front().ms);
    for (const Program &program : programs) {
        std::vector<double> ratios;
        for (size_t r = 0; r < program.ms.size(); ++r)
            ratios.push_back(program.ms[r] / programs.front().ms[r]);
        std::printf("%-50s median %6.2f ms  ratio of medians %.2f  median of ratios %.2f\n",
            program.argv[0], median(program.ms), median(program.ms) / reference, median(ratios));
    }
    return 0;
}
