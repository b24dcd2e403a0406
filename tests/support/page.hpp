// A standalone page as qdxtool's html and list write it, written out for the tests.
#pragma once

#include <string>
#include <string_view>

// The page titled `title` (already escaped), its style sheet `style`, holding `body`.
inline std::string written_page(const std::string& title, std::string_view style,
                                const std::string& body) {
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           title +
           "</title>\n"
           "<style>\n" +
           std::string(style) +
           "</style>\n"
           "</head>\n"
           "<body>\n"
           "<main>\n"
           "<h1>" +
           title + "</h1>\n" + body +
           "</main>\n"
           "</body>\n"
           "</html>\n";
}
