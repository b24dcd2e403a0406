// How qdxtool speaks: every message on standard error starts the same way, and a report
// that cannot be written is said once, in one way.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// "qdxtool show", or "qdxtool" when no command is named: who says every message.
std::string program_name(std::string_view command);

// "qdxtool show: ", or "qdxtool: " when no command is named: how every message starts.
std::string message_start(std::string_view command);

// Why a file that is already there is not written: the one rule of every command that
// writes files, without --force.
extern const std::string_view exists_refusal;

// Flushes `out`, the report `what` ("the page") of `command`, and returns `status`; when
// the report cannot be written, returns the status of a failed write, quietly when its
// reader has left (`| head` quit early), otherwise after saying so on `err`.
int finish_output(std::ostream& out, std::ostream& err, std::string_view command,
                  std::string_view what, int status);
