/*
 * Words a failure for the console and returns its code unchanged, so a caller can print and return
 * in one statement.
 */
#include "driver/messages.hpp"

#include "driver/exit_status.hpp"
#include "menu/cp437.hpp"

int report_error(int code, const std::string& path, std::ostream& out) {
    // The numbered errors' codes are their exit statuses.
    switch (code) {
    case exit_status::cannot_open:
        out << "\nUnable to open configuration file for reading.\n";
        break;
    case exit_status::cannot_read_configuration:
        out << "\nError reading in configuration file.\n";
        break;
    case exit_status::cannot_write_menu:
        out << "\nUnable to open " << path << " for writing.\n";
        break;
    // A code without its own case, say 99, is printed as a number and still returned.
    default: out << "\nUnknown err number " << code << ", please contact programmer\n"; break;
    }
    return code;
}

void say_line(std::ostream& errors, const std::string& text) {
    // The line feed is added after the conversion, so it still ends the line.
    errors << "qdx: " << visible_controls(text) << '\n';
}
