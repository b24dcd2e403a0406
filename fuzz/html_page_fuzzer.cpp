// qdxtool html's whole page on an arbitrary --title and menus (the first byte's low bit is
// --ice, the next says whether --title is given; then the title and the menus, split in
// turn). A title that is not UTF-8 or holds a control character is refused with the
// usage; any other is in the page's title and its heading, escaped, and the page is UTF-8
// with nothing read taken as markup.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.hpp"
#include "text_checks.hpp"
#include "tools/commands/html.hpp"

namespace {

const OptionRule html_rules[] = {{"--ice"}, {"--title", nullptr, true}};
const CommandEntry html_entry = {"html",
                                 CommandId::html,
                                 html_rules,
                                 1,
                                 many,
                                 "no menu file named",
                                 "usage: qdxtool html [--ice] [--title TEXT] MENUFILE...\n",
                                 "",
                                 ""};

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c == '&'   ? "&amp;"
               : c == '<' ? "&lt;"
               : c == '>' ? "&gt;"
               : c == '"' ? "&quot;"
                          : std::string(1, c);
    }
    return out;
}

// Whether a title may stand as text in a page: no C0 control, DEL or C1 control.
bool has_control(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) return true;
        if (byte == 0xC2 && at + 1 < text.size() &&
            static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[at + 1]) <= 0x9F)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool ice = (data[0] & 1) != 0;
    const bool titled = (data[0] & 2) != 0;
    const TwoParts title_and_menus = split_input(data + 1, size - 1);
    const std::string title(titled ? title_and_menus.first : std::string_view("Forums"));
    std::vector<std::string> menus;
    for (std::string_view rest = title_and_menus.second; !rest.empty() && menus.size() < 3;) {
        const TwoParts parts = split_input(rest);
        menus.emplace_back(parts.first);
        if (parts.second.size() == rest.size()) break;
        rest = parts.second;
    }

    CommandLine line;
    line.command = &html_entry;
    if (ice) line.options.push_back({&html_rules[0], "--ice", "", ""});
    if (titled) line.options.push_back({&html_rules[1], "--title", title, title});
    std::ostringstream out, err;
    const int status = run_html(line, out, err);
    const bool refused = !is_utf8(title) || has_control(title);
    if (refused) {
        if (status != 2 || !out.str().empty()) std::abort();
        if (!err.str().starts_with("qdxtool html: --title ") ||
            !err.str().ends_with(html_entry.usage))
            std::abort();
        return 0;
    }
    if (status != 0 || !err.str().empty()) std::abort();

    HtmlOptions options;
    options.ice = ice;
    options.title = title;
    const std::string page = menu_page(menus, options);
    for (const std::string& made : {out.str(), page}) {
        if (!is_utf8(made) || !markup_is_escaped(made)) std::abort();
        if (occurrences(made, "<title>" + escaped(title) + "</title>\n") != 1) std::abort();
        if (occurrences(made, "<h1>" + escaped(title) + "</h1>\n") != 1) std::abort();
        if (!made.ends_with("</main>\n</body>\n</html>\n")) std::abort();
    }
    if (occurrences(page, "<section class=\"menu\">\n") != menus.size()) std::abort();
    return 0;
}
