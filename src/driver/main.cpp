#include <iostream>

#include "driver/run.hpp"

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    int status = run(argc, argv, std::cout);
    std::cout.flush();
    return status;
}
