// qdxtool: the operator's companion to qdx.
#include <iostream>
#include <string>
#include <vector>

#include "tools/sample.hpp"

namespace {

constexpr int usage_status = 2;

const char* const usage_text =
    "usage: qdxtool sample DIR\n"
    "       qdxtool --help | --version\n";

int usage_error(const std::string& why) {
    std::cerr << "qdxtool: " << why << "\n" << usage_text;
    return usage_status;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    const std::string& command = args[0];
    if (command == "--help") {
        std::cout << usage_text;
        return 0;
    }
    if (command == "--version") {
        std::cout << "qdxtool 1.0\n";
        return 0;
    }
    if (command == "sample") {
        if (args.size() != 2) return usage_error("sample takes one folder");
        return write_sample(args[1], std::cout, std::cerr);
    }
    return usage_error("unknown command '" + command + "'");
}
