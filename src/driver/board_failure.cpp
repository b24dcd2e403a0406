#include "driver/board_failure.hpp"

#include "driver/exit_status.hpp"
#include "driver/messages.hpp"

int report_board_error(const BoardError& error, std::ostream& out, std::ostream& errors) {
    say_line(errors, board_failure_where(error) + ": " + board_failure_text(error));
    // The numbered errors 1 and 2, whose codes are their statuses.
    if (error.file == BoardFile::configuration)
        return report_error(error.failure == BoardFailure::cannot_open
                                ? exit_status::cannot_open
                                : exit_status::cannot_read_configuration,
                            "", out);
    // The door's files are named by their usual names, whatever the configured paths.
    out << (error.failure == BoardFailure::cannot_open ? "Error opening " : "Error reading ")
        << (error.file == BoardFile::door_config ? "VPDAT.CNF" : "FORUM.DAT") << '\n';
    return exit_status::cannot_open;
}
