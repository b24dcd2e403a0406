// Runs qdx and the floor program alternately on the benchmark's data sets and prints
// a table: median wall time of each, their ratio, median CPU time of each, qdx's peak
// memory and, under valgrind, qdx's instructions per forum. With --against, it runs
// another build of qdx alternately with this one instead, and prints the median wall and
// CPU time of each and their ratio.
//
//   qdx_bench --qdx PATH --floor PATH --data DIR [--runs N] [--valgrind]
//   qdx_bench --qdx PATH --against OTHER_QDX --data DIR [--runs N]
#include <algorithm>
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

struct Row {
    std::string set, layout;
    std::size_t forums;
    double qdx_ms, floor_ms;
    double qdx_cpu_ms, floor_cpu_ms;
    long peak_kib;
    double instructions;
};

const std::pair<const char*, std::size_t> sets[] = {
    {"largest", 65534}, {"one-net", 65534}, {"typical", 800}};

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
    std::string qdx, floor, data, other;
    int runs = 21;
    bool valgrind = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--qdx" && i + 1 < argc) qdx = argv[++i];
        else if (arg == "--floor" && i + 1 < argc) floor = argv[++i];
        else if (arg == "--data" && i + 1 < argc) data = argv[++i];
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--against" && i + 1 < argc) other = argv[++i];
        else if (arg == "--valgrind") valgrind = true;
        else {
            std::fprintf(stderr, "usage: qdx_bench --qdx PATH --floor PATH --data DIR [--runs N] "
                                 "[--valgrind]\n"
                                 "       qdx_bench --qdx PATH --against OTHER_QDX --data DIR "
                                 "[--runs N]\n");
            return 2;
        }
    }
    if (!other.empty()) return side_by_side(qdx, other, data, runs);
    std::vector<Row> rows;
    double fixed_instructions[2] = {0, 0};
    for (int l = 0; l < 2; ++l) {
        const std::string layout = l == 0 ? "boxed" : "compact";
        const std::string cfg = layout + ".cfg";
        if (valgrind) fixed_instructions[l] = instructions(qdx, data + "/empty", cfg);
        std::vector<std::vector<std::string>> floor_args;
        for (const auto& [set, forums] : sets) {
            const std::string folder = data + "/" + set;
            if (run({qdx, cfg}, folder).status != 0) {
                std::fprintf(stderr, "qdx_bench: qdx failed on %s %s\n", set, cfg.c_str());
                return 1;
            }
            // The floor writes as many bytes as qdx's menus hold.
            std::vector<std::string> args = {floor, cfg, "VPDAT.CNF", "FORUM.DAT", "HEADER"};
            if (layout == "boxed") args.push_back("HEADERG");
            args.insert(args.end(), {"--", file_size(folder + "/MENU"), "MENU",
                                     file_size(folder + "/MENUG"), "MENUG"});
            floor_args.push_back(args);
        }
        // The sets take turns within every round, and qdx and the floor take turns within
        // every set, so a slow stretch of the disk falls on all of them alike.
        const std::size_t set_count = std::size(sets);
        std::vector<std::vector<double>> qdx_times(set_count), floor_times(set_count);
        std::vector<std::vector<double>> qdx_cpu(set_count), floor_cpu(set_count);
        std::vector<long> peak(set_count, 0);
        for (int r = 0; r < runs; ++r) {
            for (std::size_t i = 0; i < set_count; ++i) {
                const std::string folder = data + "/" + sets[i].first;
                bool qdx_first = (r + static_cast<int>(i)) % 2 == 0;
                for (int turn = 0; turn < 2; ++turn) {
                    if ((turn == 0) == qdx_first) {
                        Measure m = run({qdx, cfg}, folder);
                        qdx_times[i].push_back(m.seconds);
                        qdx_cpu[i].push_back(m.cpu_seconds);
                        peak[i] = std::max(peak[i], m.peak_kib);
                    } else {
                        Measure m = run(floor_args[i], folder);
                        floor_times[i].push_back(m.seconds);
                        floor_cpu[i].push_back(m.cpu_seconds);
                    }
                }
            }
        }
        for (std::size_t i = 0; i < set_count; ++i) {
            const std::string folder = data + "/" + sets[i].first;
            double counted = valgrind ? instructions(qdx, folder, cfg) : 0;
            rows.push_back({sets[i].first, layout, sets[i].second, median(qdx_times[i]) * 1000,
                            median(floor_times[i]) * 1000, median(qdx_cpu[i]) * 1000,
                            median(floor_cpu[i]) * 1000, peak[i], counted});
        }
    }

    std::printf("| data set | layout | forums | qdx median ms | floor median ms | ratio | "
                "qdx / floor CPU ms | qdx peak MiB | instructions per forum (net of a run with "
                "none) |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        int l = row.layout == "boxed" ? 0 : 1;
        std::string per_forum = "n/a";
        if (row.instructions > 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.0f (%.0f)", row.instructions / row.forums,
                          (row.instructions - fixed_instructions[l]) / row.forums);
            per_forum = text;
        }
        std::printf("| %s | %s | %zu | %.2f | %.2f | %.2f | %.1f / %.1f | %.1f | %s |\n",
                    row.set.c_str(), row.layout.c_str(), row.forums, row.qdx_ms, row.floor_ms,
                    row.qdx_ms / row.floor_ms, row.qdx_cpu_ms, row.floor_cpu_ms,
                    row.peak_kib / 1024.0, per_forum.c_str());
    }

    std::printf("\nTargets:\n");
    for (int l = 0; l < 2; ++l) {
        const Row& largest = rows[static_cast<std::size_t>(l) * 3];
        const Row& one_net = rows[static_cast<std::size_t>(l) * 3 + 1];
        const Row& typical = rows[static_cast<std::size_t>(l) * 3 + 2];
        double ratio = largest.qdx_ms / largest.floor_ms;
        double spread = largest.qdx_ms / one_net.qdx_ms - 1;
        std::printf("- %s: largest at %.2f x the floor (target 1.3): %s\n", largest.layout.c_str(),
                    ratio, ratio <= 1.3 ? "met" : "MISSED");
        std::printf("- %s: 255 networks cost %+.1f%% against one (target +10%%): %s\n",
                    largest.layout.c_str(), spread * 100, spread <= 0.10 ? "met" : "MISSED");
        std::printf("- %s: peak memory %.1f MiB (target 32): %s\n", largest.layout.c_str(),
                    largest.peak_kib / 1024.0, largest.peak_kib <= 32 * 1024 ? "met" : "MISSED");
        if (valgrind && largest.instructions > 0 && typical.instructions > 0) {
            double big = (largest.instructions - fixed_instructions[l]) / largest.forums;
            double small = (typical.instructions - fixed_instructions[l]) / typical.forums;
            double growth = big / small - 1;
            std::printf("- %s: %.0f instructions per forum, net, on the largest board (target "
                        "300): %s\n",
                        largest.layout.c_str(), big, big <= 300 ? "met" : "MISSED");
            std::printf("- %s: instructions per forum, largest against typical %+.1f%% (target "
                        "within 20%%): %s\n",
                        largest.layout.c_str(), growth * 100,
                        growth <= 0.20 && growth >= -0.20 ? "met" : "MISSED");
        }
    }
    return 0;
}
