#include <iostream>

#include "driver/run.hpp"
#include "platform/console.hpp"

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    prepare_console();
    int status = run(argc, argv, std::cout);
    std::cout.flush();
    return status;
}
