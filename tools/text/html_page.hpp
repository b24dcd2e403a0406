// The pieces of a standalone HTML page that html and list write.
#pragma once

#include <string>
#include <string_view>

// `text` with "&", "<", ">" and '"' written as character references.
std::string html_escape(std::string_view text);
void append_escaped(std::string& out, std::string_view text);

// A standalone page's start, up to and including its heading, with `style` as its style
// sheet; and its end. `title` is UTF-8, escaped here.
std::string page_start(std::string_view title, std::string_view style);
extern const std::string_view page_end;
