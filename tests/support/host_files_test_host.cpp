// The test host's refusals: every step of a replacement first asks host_refusal, which
// this file defines for the test binary; the product's own answers that nothing is refused.
#include "host_files_test_host.hpp"

#include <mutex>

namespace {

struct Chosen {
    StepRefusal refusal;
    int seen = 0;  // matching steps so far
};

// True when `name` is `pattern`, or begins or ends as a pattern with "*" at its other end.
bool matches(const std::string& name, const std::string& pattern) {
    if (pattern.empty()) return true;
    if (pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    if (pattern.front() == '*')
        return name.size() >= pattern.size() - 1 &&
               name.compare(name.size() - (pattern.size() - 1), pattern.size() - 1, pattern, 1) ==
                   0;
    return name == pattern;
}

std::mutex chosen_lock;  // the lock-wait rows run a replacement on a second thread
std::vector<Chosen> chosen;

}  // namespace

void refuse_steps(const std::vector<StepRefusal>& refusals) {
    std::lock_guard<std::mutex> held(chosen_lock);
    chosen.clear();
    for (const StepRefusal& refusal : refusals) chosen.push_back({refusal, 0});
}

HostError host_refusal(HostStep step, const std::string& name) {
    std::lock_guard<std::mutex> held(chosen_lock);
    for (Chosen& one : chosen) {
        if (one.refusal.step != step || !matches(name, one.refusal.name)) continue;
        ++one.seen;
        if (one.seen == one.refusal.occurrence ||
            (one.refusal.from_then_on && one.seen > one.refusal.occurrence))
            return {one.refusal.fault, 0, test_host_words};
    }
    return {};
}
