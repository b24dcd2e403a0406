// qdxtool list on arbitrary door files, titled by an arbitrary configuration: the input
// is the configuration and then VPDAT.CNF and FORUM.DAT, split in turn. Every format is
// UTF-8; the CSV reads back as one record a forum, in order; the JSON is well formed;
// the page takes nothing read as markup.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/load_door.hpp"
#include "fuzz_input.hpp"
#include "settings/read_settings.hpp"
#include "text_checks.hpp"
#include "tools/commands/list.hpp"

namespace {

// Both parts are views into the bytes passed in, so the input can be split again and again without
// copying.
TwoParts split(std::string_view bytes) {
    return split_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// The records of RFC 4180 CSV whose every record ends in CR LF; aborts on anything else.
std::vector<std::vector<std::string>> read_csv(std::string_view text) {
    // Starts with one record of one empty field, so there is always a field to append to; empty
    // text comes back as that single record.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    std::size_t at = 0;
    while (at < text.size()) {
        std::string& field = records.back().back();
        // A quote opens a quoted field only while the field is still empty. One met later in a
        // bare field, as in ab"c, reaches the abort below.
        if (text[at] == '"' && field.empty()) {
            for (++at;; ++at) {
                if (at >= text.size()) std::abort();
                if (text[at] != '"') {
                    // A doubled quote inside a quoted field stands for one, so "a""b" reads as
                    // a"b; a single one closes the field.
                    field += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == '"') {
                    field += '"';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
            if (at < text.size() && text[at] != ',' && text[at] != '\r') std::abort();
        } else if (text[at] == ',') {
            // This may move the record's strings, which is why the field reference is taken afresh
            // on each turn of the loop.
            records.back().emplace_back();
            ++at;
        } else if (text[at] == '\r') {
            if (at + 1 >= text.size() || text[at + 1] != '\n') std::abort();
            at += 2;
            // A new record starts only when more text follows, so the closing CR LF adds no empty
            // record to the count.
            if (at < text.size()) records.emplace_back(1);
        } else if (text[at] == '"' || text[at] == '\n') {
            std::abort();
        } else {
            field += text[at++];
        }
    }
    // Catches a last record that simply stops, including one whose closing quote is the final
    // byte.
    if (!text.empty() && !text.ends_with("\r\n")) std::abort();
    return records;
}

// A JSON reader that only says whether the text is one well-formed value.
struct Json {
    std::string_view text;
    // The next unread byte. It never passes the end of text, which keeps the substr in take within
    // range.
    std::size_t at = 0;
    int depth = 0;
};

void blanks(Json& json) {
    while (json.at < json.text.size() &&
           std::string_view(" \t\r\n").find(json.text[json.at]) != std::string_view::npos)
        ++json.at;
}

// Moves on only when the whole word matches, so a caller can try one word after another from the
// same place.
bool take(Json& json, std::string_view word) {
    if (json.text.substr(json.at, word.size()) != word) return false;
    json.at += word.size();
    return true;
}

bool json_value(Json& json);

// Control bytes must be escaped, so a raw line feed inside a string fails. Bytes from 0x80 pass
// here, because the caller checks the UTF-8 of the whole text separately.
bool json_string(Json& json) {
    if (!take(json, "\"")) return false;
    while (json.at < json.text.size()) {
        const unsigned char c = static_cast<unsigned char>(json.text[json.at++]);
        if (c == '"') return true;
        if (c < 0x20) return false;
        if (c != '\\') continue;
        if (json.at >= json.text.size()) return false;
        const char escape = json.text[json.at++];
        if (escape == 'u') {
            for (int i = 0; i < 4; ++i, ++json.at)
                if (json.at >= json.text.size() ||
                    std::string_view("0123456789abcdefABCDEF").find(json.text[json.at]) ==
                        std::string_view::npos)
                    return false;
        } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
            return false;
        }
    }
    return false;
}

// Reads the rest of an object or array whose opening bracket json_value has already taken; members
// asks for a string and a colon before each value. The closing bracket is accepted at once or
// after a value, but not after a comma, so [] passes and [1,] fails.
bool json_list(Json& json, char close, bool members) {
    blanks(json);
    if (take(json, std::string_view(&close, 1))) return true;
    for (;;) {
        blanks(json);
        if (members) {
            if (!json_string(json)) return false;
            blanks(json);
            if (!take(json, ":")) return false;
        }
        if (!json_value(json)) return false;
        blanks(json);
        if (take(json, std::string_view(&close, 1))) return true;
        if (!take(json, ",")) return false;
    }
}

bool json_value(Json& json) {
    // Bounds the recursion through json_list: sixteen values may nest, and the seventeenth fails.
    // That return skips the decrement, which does no harm because a failure ends the whole
    // reading.
    if (++json.depth > 16) return false;
    blanks(json);
    bool ok = false;
    if (json.at >= json.text.size()) {
        ok = false;
    } else if (json.text[json.at] == '{') {
        ++json.at;
        ok = json_list(json, '}', true);
    } else if (json.text[json.at] == '[') {
        ++json.at;
        ok = json_list(json, ']', false);
    } else if (json.text[json.at] == '"') {
        ok = json_string(json);
    } else if (take(json, "true") || take(json, "false") || take(json, "null")) {
        ok = true;
    } else {
        // Takes plain whole numbers only: 0 and 10 pass, 07 fails for its leading zero, and a
        // minus sign fails because no digit is read.
        const std::size_t start = json.at;
        while (json.at < json.text.size() && json.text[json.at] >= '0' && json.text[json.at] <= '9')
            ++json.at;
        ok = json.at > start && (json.text[start] != '0' || json.at == start + 1);
    }
    --json.depth;
    return ok;
}

bool is_json(std::string_view text) {
    Json json{text};
    if (!json_value(json)) return false;
    blanks(json);
    // Anything but blanks after the value fails, so {} {} is not accepted.
    return json.at == text.size();
}

}  // namespace

// Builds one ForumList from the decoded board and holds all four formats to it. Door files that
// either reader refuses end the run before anything is formatted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TwoParts outer = split_input(data, size);
    const TwoParts door_files = split(outer.second);
    const MenuSettings settings = parse_settings(outer.first);
    DoorData door;
    if (decode_door_config(door_files.first, door) != DoorStatus::ok) return 0;
    if (decode_forum_file(door_files.second, door) != DoorStatus::ok) return 0;
    const ForumList list = forum_list(settings, door);

    // Flattens the list with the networks' forums first and the unlisted ones last, the order in
    // which the CSV rows are compared below. The pointers refer into list, which must stay alive
    // and unchanged while they are used.
    std::vector<const ListedForum*> forums;
    for (const ListedNetwork& network : list.networks)
        for (const ListedForum& forum : network.forums) forums.push_back(&forum);
    for (const ListedForum& forum : list.unlisted) forums.push_back(&forum);
    if (forums.size() != forum_count(door)) std::abort();

    const std::string text = list_text(list);
    const std::string csv = list_csv(list);
    const std::string json = list_json(list);
    const std::string html = list_html(list);
    for (const std::string* format : {&text, &csv, &json, &html})
        if (!is_utf8(*format)) std::abort();

    const auto records = read_csv(csv);
    // The extra record is the heading row, so forum i is in record i + 1. This check also keeps
    // that index in range.
    if (records.size() != forums.size() + 1) std::abort();
    for (std::size_t i = 0; i < forums.size(); ++i) {
        const std::vector<std::string>& record = records[i + 1];
        // Each row must be as wide as the heading; a separator left unquoted in a name would add a
        // field and show up here.
        if (record.size() != records[0].size()) std::abort();
        if (record[3] != std::to_string(forums[i]->number)) std::abort();
        // Only the end of the cell is compared, so text placed before the name is allowed.
        if (!record[4].ends_with(forums[i]->name)) std::abort();
    }
    if (!is_json(json)) std::abort();
    // Every quote read is escaped, so only a forum's own object starts so.
    if (occurrences(json, "{\"number\": ") != forums.size()) std::abort();
    if (!markup_is_escaped(html)) std::abort();
    if (occurrences(html, "<tr>") != occurrences(html, "</tr>")) std::abort();
    return 0;
}
