// Times whole jobs side by side: time_jobs <runs> <deck> <program>... runs each program on the
// deck in turn, in a fresh folder each time, and prints the median wall and processor times and
// the largest peak resident size of each, with its ratio to the first program's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;  // user and system: less disturbed than wall time on a busy machine
    long peak_kib = 0;
    int status = -1;
};

// One job in `folder`: keltrano ",job.dat,job" with the report, as an engineer starts it.
Run run_job(const std::string& program, const fs::path& folder) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "r", stdin);
        execl(program.c_str(), program.c_str(), ",job.dat,job", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peak_kib = usage.ru_maxrss;
    auto seconds = [](timeval t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    r.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: time_jobs <runs> <deck> <program>...\n");
        return 64;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const fs::path deck = fs::absolute(argv[2]);
    std::vector<std::string> programs;
    for (int i = 3; i < argc; ++i) programs.push_back(fs::absolute(argv[i]).string());

    const fs::path root = fs::temp_directory_path() / ("keltrano_time_jobs_" + std::to_string(getpid()));
    std::vector<std::vector<Run>> results(programs.size());
    for (int k = 0; k < runs; ++k)
        for (std::size_t p = 0; p < programs.size(); ++p) {  // alternate, so drift hits all alike
            const fs::path folder = root / std::to_string(p);
            fs::remove_all(folder);
            fs::create_directories(folder);
            fs::copy_file(deck, folder / "job.dat");
            results[p].push_back(run_job(programs[p], folder));
        }
    fs::remove_all(root);

    double first_time = 0, first_cpu = 0, first_peak = 0;
    for (std::size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> times, cpu;
        long peak = 0;
        int status = 0;
        for (const Run& r : results[p]) {
            times.push_back(r.seconds);
            cpu.push_back(r.cpu_seconds);
            peak = std::max(peak, r.peak_kib);
            if (r.status != 0) status = r.status;
        }
        std::ranges::sort(times);
        std::ranges::sort(cpu);
        const double median = times[times.size() / 2], median_cpu = cpu[cpu.size() / 2];
        if (p == 0) first_time = median, first_cpu = median_cpu, first_peak = double(peak);
        std::printf("%s\n  wall %8.4f s (min %8.4f) ratio %.3f | cpu %8.4f s (min %8.4f) ratio %.3f | "
                    "peak RSS %7ld KiB ratio %.3f | exit %d\n",
                    programs[p].c_str(), median, times.front(), median / first_time, median_cpu, cpu.front(),
                    median_cpu / first_cpu, peak, double(peak) / first_peak, status);
    }
    return 0;
}
