// The art is read code by code, keeping the colour the terminal would draw with (the pen)
// and the one the colour header last set (shown): a character whose attribute differs from
// the shown one gets an "@X" code first, a blank only when its background differs (exactly:
// a background of 8 blinks on black on one terminal and is grey on another). Cursor forward
// and tabs become blanks in the default attribute, NUL a blank, and line ends CR LF; in the
// plain header, which has no colours to hide it, text drawn black on black is blanks. The
// art must leave the cursor where a menu expects it, so whatever moves it back or elsewhere
// is refused, with the place it stands, and so are the bytes terminals act on instead of
// drawing them. Both headers end with the host's pause, or the first page's "@CLS" would
// clear the art away before a caller could see it.
#include "tools/commands/convert.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "menu/host_codes.hpp"
#include "platform/files.hpp"
#include "platform/interrupts.hpp"
#include "platform/replacement.hpp"
#include "tools/art/ansi_art.hpp"
#include "tools/art/sauce.hpp"
#include "tools/text/screen.hpp"
#include "tools/tool_input.hpp"

namespace {

constexpr std::size_t columns = screen_columns;
constexpr std::size_t last_column = columns - 1;
constexpr std::size_t tab_width = 8;

// A '@' of the art's text, kept to check that the host will not read a code there.
struct AtSign {
    std::size_t offset;     // in the art
    std::size_t line;       // from 1
    std::size_t plain_at;   // in the plain header
    std::size_t colour_at;  // in the colour header
};

// The two headers as they are written, and where the caller's cursor stands.
struct Headers {
    std::string plain;
    std::string colour;
    bool ice = false;
    unsigned shown = default_attribute;  // the attribute the colour header last set
    std::size_t column = 0;              // 0 to columns; columns: the next character wraps
    bool moved = false;                  // anything drawn yet, or the cursor moved
    std::vector<AtSign> at_signs;
};

// "@X" and the attribute's two hex digits, background first.
std::string colour_code(unsigned attribute) {
    const char* const digits = "0123456789ABCDEF";
    return std::string("@X") + digits[attribute >> 4 & 0x0F] + digits[attribute & 0x0F];
}

unsigned background(unsigned attribute) { return attribute >> 4 & 0x0F; }

void put(Headers& headers, char character, unsigned attribute) {
    if (character == '\0') character = ' ';  // art editors draw NUL as a blank
    const bool blank = character == ' ';
    const bool changed = blank ? background(headers.shown) != background(attribute)
                               : headers.shown != attribute;
    if (changed) {
        headers.colour += colour_code(attribute);
        headers.shown = attribute;
    }
    const CellColour seen = cell_colour(attribute, headers.ice);
    const bool invisible = seen.foreground == 0 && seen.background == 0;
    headers.plain += invisible ? ' ' : character;
    headers.colour += character;
    headers.column = (headers.column == columns ? 0 : headers.column) + 1;
    headers.moved = true;
}

// Forward movement: blanks as a terminal leaves the cells it passes, up to the last column.
void forward(Headers& headers, std::size_t count) {
    headers.moved = true;
    if (headers.column >= last_column) return;
    count = std::min(count, last_column - headers.column);
    for (std::size_t i = 0; i < count; ++i) put(headers, ' ', default_attribute);
}

std::string sequence_text(const AnsiCode& code) {
    return "ESC[" + std::string(code.parameters) + code.final;
}

const char* control_name(char final) {
    switch (final) {
    case 'A': return "cursor up";
    case 'B': return "cursor down";
    case 'C': return "cursor forward";
    case 'D': return "cursor back";
    case 'E': return "cursor to the next line";
    case 'F': return "cursor to the previous line";
    case 'G': return "cursor to a column";
    case 'H':
    case 'f': return "cursor position";
    case 'J': return "erasing the screen";
    case 'K': return "erasing the line";
    case 's': return "saving the cursor";
    case 'u': return "restoring the cursor";
    case 'h':
    case 'l': return "a screen mode";
    case 'm': return "a colour";
    default: return "a control sequence";
    }
}

std::string rendition_name(unsigned number) {
    switch (number) {
    case 2: return "faint";
    case 3: return "italic";
    case 4: return "underline";
    case 6: return "rapid blink";
    case 7: return "reverse video";
    case 8: return "hidden text";
    case 9: return "crossed-out text";
    case 38: return "an extended foreground colour";
    case 48: return "an extended background colour";
    default: return "rendition " + std::to_string(number);
    }
}

// An array, not a string: qdxtool needs no memory before main sets what running out does.
constexpr char cannot_keep[] = " cannot be kept on a menu screen";

bool at_line_end(std::string_view art, std::size_t at) {
    return at == art.size() || read_ansi_code(art, at).kind == AnsiKind::line_end;
}

// Acts on one control sequence; an empty result, or why it is refused.
std::string control(Headers& headers, AnsiPen& pen, const AnsiCode& code, std::string_view art,
                    std::size_t at) {
    std::vector<unsigned> numbers;
    const std::string named = std::string(control_name(code.final)) + " (" + sequence_text(code) +
                              ")";
    if (!ansi_numbers(code.parameters, numbers)) return named + cannot_keep;
    const bool black = background(pen_attribute(pen)) == 0;
    switch (code.final) {
    case 'm': {
        unsigned unknown = 0;
        if (!apply_sgr(pen, numbers, unknown))
            return rendition_name(unknown) + " (" + sequence_text(code) + ")" + cannot_keep;
        return {};
    }
    case 'C':
        if (numbers.size() != 1) break;
        forward(headers, std::max(numbers[0], 1u));
        return {};
    case 'J':
        if (numbers.size() != 1 || numbers[0] != 2) break;
        if (headers.moved) return named + " is kept only at the very start of the art";
        if (!black) return named + " on a coloured background" + cannot_keep;
        return {};
    case 'H':
    case 'f':
        if (numbers.size() > 2 || std::max(numbers[0], numbers.back()) > 1 || headers.moved) break;
        return {};
    case 'K':
        if (numbers.size() != 1 || numbers[0] != 0) break;
        if (!at_line_end(art, at + code.length))
            return named + " is kept only at the end of a line";
        if (!black) return named + " on a coloured background" + cannot_keep;
        return {};
    default: break;
    }
    return named + cannot_keep;
}

Converted refusal(std::size_t offset, std::size_t line, std::string reason) {
    Converted refused;
    refused.refused = true;
    refused.offset = offset;
    refused.line = line;
    refused.reason = std::move(reason);
    return refused;
}

bool is_host_code(std::string_view header, std::size_t at) {
    HostCodeKind kind = read_host_code(header, at).kind;
    return kind == HostCodeKind::colour || kind == HostCodeKind::clear ||
           kind == HostCodeKind::more;
}

}  // namespace

Converted convert_art(std::string_view file, const ConvertOptions& options) {
    const Sauce sauce = read_sauce(file);
    const std::string_view art = file.substr(0, sauce.art_end);
    Headers headers;
    headers.ice = options.ice || sauce.ice;
    headers.colour = colour_code(default_attribute);
    AnsiPen pen;
    std::size_t line = 1;
    for (std::size_t at = 0; at < art.size();) {
        const AnsiCode code = read_ansi_code(art, at);
        std::string refused;
        switch (code.kind) {
        case AnsiKind::character:
            put(headers, art[at], pen_attribute(pen));
            if (art[at] == '@')
                headers.at_signs.push_back(
                    {at, line, headers.plain.size() - 1, headers.colour.size() - 1});
            break;
        case AnsiKind::line_end:
            headers.plain += "\r\n";
            headers.colour += "\r\n";
            headers.column = 0;
            headers.moved = true;
            ++line;
            break;
        case AnsiKind::tab:
            if (headers.column < columns) forward(headers, tab_width - headers.column % tab_width);
            break;
        case AnsiKind::carriage_return:
            refused = "a carriage return without a line feed moves the cursor back";
            break;
        case AnsiKind::backspace: refused = "a backspace moves the cursor back"; break;
        case AnsiKind::terminal_control:
            refused = std::string(terminal_control_name(static_cast<unsigned char>(art[at]))) +
                      cannot_keep;
            break;
        case AnsiKind::bad_escape:
            refused = std::string("an escape that starts no control sequence") + cannot_keep;
            break;
        case AnsiKind::control: refused = control(headers, pen, code, art, at); break;
        }
        if (!refused.empty()) return refusal(at, line, refused);
        at += code.length;
    }
    for (const AtSign& sign : headers.at_signs) {
        for (auto [header, at] : {std::pair{&headers.plain, sign.plain_at},
                                  std::pair{&headers.colour, sign.colour_at}}) {
            if (!is_host_code(*header, at)) continue;
            std::size_t length = read_host_code(*header, at).length;
            return refusal(sign.offset, sign.line,
                           "the text \"" + header->substr(at, length) +
                               "\" would be read as a code of the host's");
        }
    }
    headers.colour += colour_code(default_attribute);
    if (options.pause) {
        headers.plain += "@MORE";
        headers.colour += "@MORE";
    }
    Converted converted;
    converted.plain = std::move(headers.plain);
    converted.colour = std::move(headers.colour);
    converted.ice = headers.ice;
    return converted;
}

namespace {

struct Output {
    std::string path;
    std::string bytes;
};

// Why `path` may not be written, or nothing when it may.
std::string output_refusal(const std::string& path, const std::string& art_path, bool force) {
    std::error_code ignored;
    std::filesystem::file_status status = std::filesystem::symlink_status(path, ignored);
    if (!std::filesystem::exists(status)) return {};
    if (same_file(path, art_path)) return "is the art file itself; nothing was written";
    const std::filesystem::file_status target = std::filesystem::status(path, ignored);
    if (std::filesystem::is_directory(target)) return "is a folder; nothing was written";
    // A pipe or a device would take the header and keep nothing qdx can read back; a link
    // that leads nowhere yet is written through, as the header it will be.
    if (names_pipe_or_device(path))
        return "not a regular file (qdx reads only regular files as headers); nothing was "
               "written";
    if (!force) return "exists; --force replaces it, nothing was written";
    return {};
}

}  // namespace

int convert_command(const CommandLine& line, std::ostream& out, std::ostream& err) {
    ConvertOptions options;
    options.ice = has_option(line, "--ice");
    options.pause = !has_option(line, "--no-pause");
    const bool colour_only = has_option(line, "--colour-only");
    const bool force = has_option(line, "--force");
    const std::vector<std::string>& names = line.operands;
    const std::string& art_path = names[0];
    const std::string& out_path = names[1];

    std::string art;
    if (!read_tool_input("convert", art_path, art, err)) return tool_status::file_failed;
    Converted converted = convert_art(art, options);
    if (converted.refused) {
        err << "qdxtool convert: " << art_path << ": offset " << converted.offset << ", line "
            << converted.line << ": " << converted.reason << "\n";
        return tool_status::file_failed;
    }

    std::vector<Output> outputs;
    if (colour_only) {
        outputs.push_back({out_path, std::move(converted.colour)});
    } else {
        outputs.push_back({out_path, std::move(converted.plain)});
        outputs.push_back({out_path + "G", std::move(converted.colour)});
    }
    for (const Output& output : outputs) {
        std::string refused = output_refusal(output.path, art_path, force);
        if (!refused.empty()) {
            err << "qdxtool convert: " << output.path << ": " << refused << "\n";
            return tool_status::file_failed;
        }
    }
    // Both files are complete beside their targets before either is put in place, and
    // the commit puts both in place or neither; what is not committed goes with
    // `replacement`, and an interruption removes it too.
    catch_interrupts();
    std::vector<WholeFile> whole;
    for (const Output& output : outputs) whole.push_back({output.path, output.bytes});
    ReplaceFailure failure;
    if (replace_files(whole, {art_path}, "qdxtool convert", err, failure) != ReplaceStatus::ok) {
        err << "qdxtool convert: cannot write " << failure.path << ": " << failure.reason << "\n";
        return tool_status::file_failed;
    }
    out << "Wrote " << outputs[0].path;
    if (outputs.size() > 1) out << " and " << outputs[1].path;
    out << "\n";
    return tool_status::done;
}
