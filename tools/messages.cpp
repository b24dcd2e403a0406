/*
 * Gives messages their common opening and turns output that could not be written into an exit
 * status.
 */
#include "tools/messages.hpp"

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "tools/status.hpp"

std::string program_name(std::string_view command) {
    std::string name = "qdxtool";
    if (!command.empty()) name.append(" ").append(command);
    return name;
}

std::string message_start(std::string_view command) { return program_name(command) + ": "; }

const std::string_view exists_refusal = "exists; --force replaces it, nothing was written";

int finish_output(std::ostream& out, std::ostream& err, std::string_view command,
                  std::string_view what, int status) {
    // An earlier failed write leaves the stream failed, so this test catches it as well as a
    // failure of the flush itself; otherwise the caller's status goes through unchanged.
    if (out.flush()) return status;
    if (output_reader_gone()) return tool_status::file_failed;  // nothing more is wanted
    const std::string reason = system_reason();                 // before writing changes it
    err << message_start(command) << "cannot write " << what << ": " << reason << "\n";
    return tool_status::file_failed;
}
