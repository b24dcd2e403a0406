/*
 * Supplies the frame of an HTML page: page_start opens it, the caller appends the body, and
 * page_end closes main, body and html. Escaping works on single bytes and changes only ASCII ones,
 * so UTF-8 passes through whole.
 */
#include "tools/text/html_page.hpp"

void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

std::string page_start(std::string_view title, std::string_view style) {
    const std::string escaped = html_escape(title);
    std::string out = "<!DOCTYPE html>\n"
                      "<html lang=\"en\">\n"
                      "<head>\n"
                      "<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>";
    out += escaped;
    out += "</title>\n<style>\n";
    // Unlike the title, the style goes in unescaped, so it must not contain a closing style tag.
    out += style;
    out += "</style>\n</head>\n<body>\n<main>\n<h1>";
    out += escaped;
    out += "</h1>\n";
    return out;
}

const std::string_view page_end = "</main>\n</body>\n</html>\n";
