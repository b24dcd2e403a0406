#include <cstdio>
#include <iostream>
#include <new>

#include "driver/exit_status.hpp"
#include "driver/run.hpp"
#include "platform/console.hpp"
#include "platform/interrupts.hpp"

int main(int argc, char* argv[]) {
    catch_interrupts();
    // Nothing in the run throws by design; running out of memory still may, even in
    // setting up the streams. The new menus are then removed and the old ones stand.
    const char* failure = nullptr;
    int status = exit_status::write_failed;
    try {
        std::ios::sync_with_stdio(false);
        prepare_console();
        status = run(argc, argv, std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        failure = "qdx: out of memory; the menus were left as they were\n";
    } catch (...) {
        failure = "qdx: unexpected failure; the menus were left as they were\n";
    }
    if (failure != nullptr) remove_unfinished();
    std::cout.flush();
    if (failure != nullptr) std::fputs(failure, stderr);
    return status;
}
