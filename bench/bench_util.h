/* bench_util.h -- small helpers shared by the benchmarks: a clock, medians of
** repeated runs, a scratch folder and a plain table on standard output. */
#ifndef LUMORA_BENCH_UTIL_H
#define LUMORA_BENCH_UTIL_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace bench
{

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/* Runs prepare (not timed) and then work (timed) reps times; returns the
** median of the timed parts in seconds. */
inline double median(int reps, const std::function<void()> &prepare,
                     const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < reps; i++) {
        if (prepare) prepare();
        double start = now();
        work();
        times.push_back(now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

/* A scratch folder under the system's temporary folder, removed at the end. */
struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(const std::string &name)
    {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return (path / name).string(); }
};

/* Seconds as a short human figure: "95 ns", "812 us", "45.1 ms", "3.20 s". */
inline std::string showTime(double s)
{
    char buf[32];
    if (s < 1e-6)
        snprintf(buf, sizeof buf, "%.0f ns", s * 1e9);
    else if (s < 1e-3)
        snprintf(buf, sizeof buf, "%.0f us", s * 1e6);
    else if (s < 1)
        snprintf(buf, sizeof buf, "%.1f ms", s * 1e3);
    else
        snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

/* A ratio a / b as "x1.23", or "-" when either was not measured. */
inline std::string showRatio(double a, double b)
{
    if (a <= 0 || b <= 0) return "-";
    char buf[32];
    snprintf(buf, sizeof buf, "x%.2f", a / b);
    return buf;
}

} // namespace bench

#endif
