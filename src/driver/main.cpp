#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "driver/exit_status.hpp"
#include "driver/run.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/interrupts.hpp"

namespace {

// Ends the run on a failure that the run itself cannot report: the new menus are
// removed, the old ones stand, and what was printed so far is kept.
[[noreturn]] void give_up(const char* message) {
    remove_unfinished();
    std::cout.flush();
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::_Exit(exit_status::write_failed);
}

// Called when memory runs out, before anything would be thrown: an exception may then
// need memory that is not there either.
void out_of_memory() { give_up("qdx: out of memory; the menus were left as they were\n"); }

// The messages on standard output are the run's log, and the status stays what the
// menus earned; but an operator who keeps that log should learn that it is not whole.
void say_if_output_lost() {
    if (std::cout.flush()) return;
    // One more try at what is still waiting gives the system's reason, which is gone
    // by now; with nothing left to write there is none to give.
    std::cout.clear();
    const bool retried = !std::cout.flush();
    if (retried && output_reader_gone()) return;  // whoever read the log left, as is theirs to do
    const std::string reason = retried ? system_reason() : "some messages could not be written";
    std::cerr << "qdx: standard output: " << reason << '\n';
}

}  // namespace

int main(int argc, char* argv[]) {
    std::set_new_handler(out_of_memory);
    catch_interrupts();
    std::ios::sync_with_stdio(false);
    prepare_console();
    read_names_in_oem_code_page();  // the paths of QDX.CFG as the DOS host reads them
    // Nothing in the run throws by design; should anything still, it ends like this.
    try {
        const std::vector<std::string> arguments = path_arguments(argc, argv);
        std::vector<const char*> given;
        given.reserve(arguments.size());
        for (const std::string& argument : arguments) given.push_back(argument.c_str());
        int status = run(static_cast<int>(given.size()), given.data(), std::cout, std::cerr);
        say_if_output_lost();
        return status;
    } catch (...) {
        give_up("qdx: unexpected failure; the menus were left as they were\n");
    }
}
