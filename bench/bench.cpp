// Runs qdx and three floors in turns on the benchmark's data sets and prints a table: the
// median wall time, CPU time and peak memory of qdx against the bare floor (bare system
// calls, the least any program pays), its wall time against the floor that writes by
// qdx's own path (the lock, the checks, the commit) and the bare floor's against the held
// floor (the bare floor keeping as many bytes as qdx's rows), the targets met or missed,
// and, under valgrind, qdx's instructions per forum. With --against, it runs another
// build of qdx alternately with this one instead, and prints the median wall and CPU time
// of each and their ratio.
//
//   qdx_bench --qdx PATH --floor PATH --bare PATH --data DIR [--runs N] [--valgrind]
//   qdx_bench --qdx PATH --against OTHER_QDX --data DIR [--runs N]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "door/door_data.hpp"

namespace {

struct Measure {
    double seconds = 0;
    double cpu_seconds = 0;   // user and system time
    double user_seconds = 0;  // user time alone: the program's own code
    long peak_kib = 0;
    int status = -1;
    std::string errors;
};

// Runs `args` in `folder` with no output; the time is from fork to reaping.
Measure run(const std::vector<std::string>& args, const std::string& folder,
            const std::string& errors_to = "/dev/null") {
    std::vector<char*> argv;
    std::vector<std::string> words = args;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        int errors = open(errors_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(folder.c_str()) != 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(errors, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int raw = 0;
    rusage usage{};
    wait4(child, &raw, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.user_seconds = static_cast<double>(usage.ru_utime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    m.peak_kib = usage.ru_maxrss;
    m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return m;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string file_size(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? std::to_string(info.st_size) : "0";
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Instructions qdx executes on one configuration, counted by callgrind; 0 if unknown.
double instructions(const std::string& qdx, const std::string& folder, const std::string& cfg) {
    const std::string log = folder + "/callgrind.log";
    Measure m =
        run({"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", qdx, cfg},
            folder, log);
    std::string text = read_text(log);
    auto at = text.find("Collected : ");
    if (m.status != 0 || at == std::string::npos) return 0;
    return std::strtod(text.c_str() + at + 12, nullptr);
}

// One data set in one layout: the medians of each program's runs.
struct Row {
    std::string set, layout;
    std::size_t forums;
    double ms[4];  // wall time: qdx, the bare floor, the floor by qdx's own path, the held floor
    double cpu_ms[4];  // user and system time, the same four
    long peak_kib[4];  // the largest resident set, the same four
    double instructions;
};

// qdx and the floors it is measured against.
constexpr std::size_t programs = 4;

const std::pair<const char*, std::size_t> sets[] = {
    {"largest", 65534}, {"one-net", 65534}, {"typical", 800}, {"sample", 104}};

// Runs `other` and `qdx` in turns on every data set and layout and prints their times
// side by side. Which build goes first alternates from round to round.
int side_by_side(const std::string& qdx, const std::string& other, const std::string& data,
                 int runs) {
    std::printf("| data set | layout | other qdx median ms | this qdx median ms | this / other | "
                "other / this CPU ms | other / this user CPU ms |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const char* layout : {"boxed", "compact"}) {
        const std::string cfg = std::string(layout) + ".cfg";
        for (const auto& [set, forums] : sets) {
            const std::string folder = data + "/" + set;
            for (const std::string& program : {qdx, other}) {
                if (run({program, cfg}, folder).status != 0) {
                    std::fprintf(stderr, "qdx_bench: %s failed on %s %s\n", program.c_str(), set,
                                 cfg.c_str());
                    return 1;
                }
            }
            std::vector<double> times[2], cpu[2], user[2];  // [0] the other build, [1] this one
            for (int r = 0; r < runs; ++r) {
                for (int turn = 0; turn < 2; ++turn) {
                    const int side = (turn + r) % 2;
                    Measure m = run({side == 0 ? other : qdx, cfg}, folder);
                    times[side].push_back(m.seconds);
                    cpu[side].push_back(m.cpu_seconds);
                    user[side].push_back(m.user_seconds);
                }
            }
            const double other_ms = median(times[0]) * 1000, this_ms = median(times[1]) * 1000;
            std::printf("| %s | %s | %.2f | %.2f | %.3f | %.1f / %.1f | %.2f / %.2f |\n", set,
                        layout, other_ms, this_ms, this_ms / other_ms, median(cpu[0]) * 1000,
                        median(cpu[1]) * 1000, median(user[0]) * 1000, median(user[1]) * 1000);
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string qdx, floor, bare, data, other;
    int runs = 21;
    bool valgrind = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--qdx" && i + 1 < argc) qdx = argv[++i];
        else if (arg == "--floor" && i + 1 < argc) floor = argv[++i];
        else if (arg == "--bare" && i + 1 < argc) bare = argv[++i];
        else if (arg == "--data" && i + 1 < argc) data = argv[++i];
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--against" && i + 1 < argc) other = argv[++i];
        else if (arg == "--valgrind") valgrind = true;
        else {
            std::fprintf(stderr, "usage: qdx_bench --qdx PATH --floor PATH --bare PATH --data DIR "
                                 "[--runs N] "
                                 "[--valgrind]\n"
                                 "       qdx_bench --qdx PATH --against OTHER_QDX --data DIR "
                                 "[--runs N]\n");
            return 2;
        }
    }
    if (!other.empty()) return side_by_side(qdx, other, data, runs);
    std::vector<Row> rows;
    double fixed_instructions[2] = {0, 0};
    const std::size_t set_count = std::size(sets);
    for (int l = 0; l < 2; ++l) {
        const std::string layout = l == 0 ? "boxed" : "compact";
        const std::string cfg = layout + ".cfg";
        if (valgrind) fixed_instructions[l] = instructions(qdx, data + "/empty", cfg);
        // [set][program]: qdx, the bare floor, the floor by qdx's path, the held floor
        std::vector<std::array<std::vector<std::string>, programs>> args(set_count);
        for (std::size_t i = 0; i < set_count; ++i) {
            const std::string folder = data + "/" + sets[i].first;
            if (run({qdx, cfg}, folder).status != 0) {
                std::fprintf(stderr, "qdx_bench: qdx failed on %s %s\n", sets[i].first,
                             cfg.c_str());
                return 1;
            }
            // The floors read what qdx reads and write as many bytes as qdx's menus hold.
            std::vector<std::string> files = {cfg, "VPDAT.CNF", "FORUM.DAT", "HEADER"};
            if (layout == "boxed") files.push_back("HEADERG");
            files.insert(files.end(), {"--", file_size(folder + "/MENU"), "MENU",
                                       file_size(folder + "/MENUG"), "MENUG"});
            args[i][0] = {qdx, cfg};
            args[i][1] = files;
            args[i][1].insert(args[i][1].begin(), bare);
            args[i][2] = files;
            args[i][2].insert(args[i][2].begin(), floor);
            // The held floor keeps what qdx's rows keep of each forum.
            args[i][3] = files;
            args[i][3].insert(
                args[i][3].begin(),
                {bare, "--hold", std::to_string(sets[i].second * sizeof(ForumRecord))});
        }
        // The sets take turns within every round, and the programs within every set, which
        // one goes first rotating, so a slow stretch of the disk falls on all alike.
        std::vector<std::array<std::vector<double>, programs>> times(set_count), cpu(set_count);
        std::vector<std::array<long, programs>> peak(set_count, {0, 0, 0, 0});
        for (int r = 0; r < runs; ++r) {
            for (std::size_t i = 0; i < set_count; ++i) {
                const std::string folder = data + "/" + sets[i].first;
                for (std::size_t turn = 0; turn < programs; ++turn) {
                    const std::size_t p = (static_cast<std::size_t>(r) + i + turn) % programs;
                    Measure m = run(args[i][p], folder);
                    if (m.status != 0) {
                        std::fprintf(stderr, "qdx_bench: %s failed on %s %s\n",
                                     args[i][p][0].c_str(), sets[i].first, cfg.c_str());
                        return 1;
                    }
                    times[i][p].push_back(m.seconds);
                    cpu[i][p].push_back(m.cpu_seconds);
                    peak[i][p] = std::max(peak[i][p], m.peak_kib);
                }
            }
        }
        for (std::size_t i = 0; i < set_count; ++i) {
            const std::string folder = data + "/" + sets[i].first;
            Row row{sets[i].first, layout, sets[i].second, {}, {}, {}, 0};
            for (std::size_t p = 0; p < programs; ++p) {
                row.ms[p] = median(times[i][p]) * 1000;
                row.cpu_ms[p] = median(cpu[i][p]) * 1000;
                row.peak_kib[p] = peak[i][p];
            }
            row.instructions = valgrind ? instructions(qdx, folder, cfg) : 0;
            rows.push_back(row);
        }
    }

    std::printf("| data set | layout | forums | qdx ms | bare floor ms | qdx / bare wall | "
                "qdx / bare CPU ms | qdx / bare peak MiB | path floor ms | qdx / path floor "
                "wall | held floor ms | held / bare wall | instructions per forum (net of a run "
                "with none) |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        int l = row.layout == "boxed" ? 0 : 1;
        std::string per_forum = "n/a";
        if (row.instructions > 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.0f (%.0f)",
                          row.instructions / static_cast<double>(row.forums),
                          (row.instructions - fixed_instructions[l]) /
                              static_cast<double>(row.forums));
            per_forum = text;
        }
        std::printf("| %s | %s | %zu | %.2f | %.2f | %.2f | %.1f / %.1f = %.2f | %.1f / %.1f | "
                    "%.2f | %.2f | %.2f | %.2f | %s |\n",
                    row.set.c_str(), row.layout.c_str(), row.forums, row.ms[0], row.ms[1],
                    row.ms[0] / row.ms[1], row.cpu_ms[0], row.cpu_ms[1],
                    row.cpu_ms[0] / row.cpu_ms[1], static_cast<double>(row.peak_kib[0]) / 1024.0,
                    static_cast<double>(row.peak_kib[1]) / 1024.0, row.ms[2], row.ms[0] / row.ms[2],
                    row.ms[3], row.ms[3] / row.ms[1], per_forum.c_str());
    }

    std::printf("\nTargets:\n");
    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    for (std::size_t l = 0; l < 2; ++l) {
        const Row& largest = rows[l * set_count];
        const Row& one_net = rows[l * set_count + 1];
        const Row& sample = rows[l * set_count + 3];
        const char* layout = largest.layout.c_str();
        const double wall = largest.ms[0] / largest.ms[1];
        const double cpu_ratio = largest.cpu_ms[0] / largest.cpu_ms[1];
        const double spread = largest.ms[0] / one_net.ms[0];
        const double small = sample.ms[0] / sample.ms[1];
        std::printf("- %s: largest, wall %.2f x the bare floor (target 1.2): %s\n", layout, wall,
                    verdict(wall <= 1.2));
        std::printf("- %s: largest, CPU %.2f x the bare floor (target 1.5): %s\n", layout,
                    cpu_ratio, verdict(cpu_ratio <= 1.5));
        std::printf("- %s: largest, peak memory %.1f MiB (target 16): %s\n", layout,
                    static_cast<double>(largest.peak_kib[0]) / 1024.0,
                    verdict(largest.peak_kib[0] <= 16L * 1024));
        std::printf("- %s: 255 networks against one, %.3f (target 1.05): %s\n", layout, spread,
                    verdict(spread <= 1.05));
        std::printf("- %s: sample, wall %.2f x the bare floor (target 1.1): %s\n", layout, small,
                    verdict(small <= 1.1));
        // What the wall target leaves for qdx's own work once the rows are kept.
        const double held = largest.ms[3] / largest.ms[1];
        std::printf("- %s: largest, the held floor alone is %.2f x the bare floor: %.0f%% of the "
                    "0.2 the wall target allows above it\n",
                    layout, held, (held - 1) / 0.2 * 100);
    }
    return 0;
}
