// Fields of comma-separated values (RFC 4180).
#pragma once

#include <string>
#include <string_view>

// `text` as one field, quoted when it holds a quote, a comma or a line end. A field a
// spreadsheet would run as a formula (one starting "=", "+", "-" or "@") is quoted with
// a "'" first, so that it shows as the text it is.
std::string csv_field(std::string_view text);
