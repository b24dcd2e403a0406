/*
 * Runs a program under strace with injected faults and returns its result with strace's own
 * messages removed, after a separate probe has told whether strace works here at all.
 */
#include "faults.hpp"

#include <cstdlib>
#include <sstream>

std::vector<std::string> traced_environment() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Goes last because a later ASan option overrides an earlier one, so a caller's detect_leaks=1
    // does not win.
    return {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
}

std::string strace_unavailable() {
    if (testing_windows_build()) return "traces the POSIX build";
    if (run_program("strace", {"-qq", "-o", "/dev/null", "true"}).status != 0)
        return "strace cannot run here";
    return std::string();
}

RunResult run_with_faults(const std::vector<std::string>& faults, const std::string& program,
                          const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> all = {"-qq", "-o", "/dev/null"};
    all.insert(all.end(), faults.begin(), faults.end());
    // Splits at whitespace, so a launcher and its program become separate arguments; a path
    // containing blanks would break apart.
    std::istringstream words(program);
    for (std::string word; words >> word;) all.push_back(word);
    all.insert(all.end(), args.begin(), args.end());
    RunOptions options = in_folder(folder);
    options.environment = traced_environment();
    RunResult result = run_program("strace", all, options);
    std::istringstream lines(result.errors);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 8, "strace: ") != 0) kept += line + "\n";
    result.errors = kept;
    return result;
}
