// A host for the tests that refuses the steps a test chooses, linked in place of the
// product's, so that the replacement's failure rows run in process on every host.
#pragma once

#include <string>
#include <vector>

#include "platform/host_files.hpp"

// The `occurrence`th step `step` on the name `name` is refused, with `from_then_on` every
// later one too. The name is any when empty, and a "*" at its start or end stands for
// any text there (".FORUMS*", "*.kept").
struct StepRefusal {
    HostStep step;
    std::string name;
    int occurrence = 1;
    bool from_then_on = false;
    HostFault fault = HostFault::failed;  // what the refusal means to the rules
};

// Refuses the steps in `refusals` from now on, counting afresh; none when it is empty.
void refuse_steps(const std::vector<StepRefusal>& refusals);

// The words of every refusal the test host makes.
constexpr const char* test_host_words = "refused by the test host";
