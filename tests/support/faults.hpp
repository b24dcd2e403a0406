// Faults made in a program under test by strace's injections: a refused system call, or a
// signal delivered at one.
#pragma once

#include <string>
#include <vector>

#include "support.hpp"

// The environment of a program run under strace: the leak checker stops the world with
// ptrace, which a traced process cannot, so it is turned off; the rest of ASAN_OPTIONS
// stands.
std::vector<std::string> traced_environment();

// Why strace cannot run a program under test here; empty when it can.
std::string strace_unavailable();

// Runs `program` with `args` in `folder` under strace with the fault `faults` (strace's
// own options: -e inject=..., -P PATH); strace's own notes are taken out of the errors.
RunResult run_with_faults(const std::vector<std::string>& faults, const std::string& program,
                          const std::vector<std::string>& args, const std::string& folder);
