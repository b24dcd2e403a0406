/*
 * Turns UTF-8 text with ANSI sequences into an ordered list of pieces for a console writer to
 * carry out one after another. console_pieces walks the bytes once, gathering characters into
 * UTF-16 runs and, where the state asks for steps, passing each whole sequence through
 * add_sequence. Colours and modes collect in ConsoleText and are folded into one attribute by
 * console_attribute. That state and the cut-off tail in `pending` last between calls, so a
 * stream's writes must come in order with the same state.
 */
#include "platform/console_text.hpp"

#include <cstddef>

#include "text/utf8.hpp"

namespace {

constexpr char escape = '\x1B';

// A console attribute's colour bits are blue 1, green 2, red 4; ANSI counts red 1,
// green 2, blue 4.
unsigned console_colour(unsigned ansi) {
    // ANSI 3 (red and green) gives 4 | 2 = 6; green keeps its bit, red and blue change places.
    return (ansi & 1 ? 4u : 0u) | (ansi & 2 ? 2u : 0u) | (ansi & 4 ? 1u : 0u);
}

void add_text(std::vector<ConsolePiece>& pieces, char32_t code) {
    // A run goes on in the last piece until a step comes between, so text and steps keep their
    // order. A new piece is a text piece by default.
    if (pieces.empty() || pieces.back().step != ConsoleStep::text) pieces.push_back({});
    std::u16string& text = pieces.back().text;
    if (code < 0x10000) {
        text.push_back(static_cast<char16_t>(code));
    } else {
        // Above 0xFFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose top bits 0x3D give
        // D83D and low ten bits 0x200 give DE00.
        code -= 0x10000;
        text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
}

void add_step(std::vector<ConsolePiece>& pieces, ConsoleStep step, unsigned value, int row = 0,
              int column = 0) {
    ConsolePiece piece;
    piece.step = step;
    piece.value = value;
    piece.row = row;
    piece.column = column;
    pieces.push_back(piece);
}

// The length of the control sequence at the start of `bytes` (ESC, '[', parameters, a
// final byte from '@' to '~'), or of ESC and the one byte after it for another escape;
// 0 when `bytes` ends before the sequence does.
std::size_t sequence_length(std::string_view bytes) {
    if (bytes.size() < 2) return 0;
    if (bytes[1] != '[') return 2;
    // The search starts after '[', which itself lies between '@' and '~' and would end the
    // sequence at once.
    for (std::size_t at = 2; at < bytes.size(); ++at)
        if (bytes[at] >= '@' && bytes[at] <= '~') return at + 1;
    return 0;
}

// The numbers of a control sequence's parameters; an empty one is 0.
std::vector<unsigned> parameters(std::string_view sequence) {
    // One number is there from the start, so callers may read numbers[0] even for "ESC[m".
    std::vector<unsigned> numbers(1, 0);
    for (std::size_t at = 2; at + 1 < sequence.size(); ++at) {
        const char c = sequence[at];
        // The limit is tested before a digit is added, so a number stops at 99999 at most and
        // cannot overflow. Other characters are passed over: "ESC[?25l" gives 25.
        if (c == ';') numbers.push_back(0);
        else if (c >= '0' && c <= '9' && numbers.back() < 10000)
            numbers.back() = numbers.back() * 10 + static_cast<unsigned>(c - '0');
    }
    return numbers;
}

// Bold, blink and reverse are kept apart from the colours, so that switching one off brings back
// the plain colour beneath.
void set_graphics(ConsoleText& state, const std::vector<unsigned>& numbers) {
    const unsigned normal_foreground = state.normal & 0x0F;
    const unsigned normal_background = state.normal & 0xF0;
    // Numbers act from left to right, each on what the last one left: from 0x07, "0;1;31" resets,
    // sets bold and makes the foreground 4, which console_attribute then shows as 0x0C.
    for (unsigned n : numbers) {
        unsigned foreground = state.colours & 0x0F;
        unsigned background = state.colours & 0xF0;
        if (n == 0) {
            foreground = normal_foreground;
            background = normal_background;
            state.bold = state.blink = state.reverse = false;
        } else if (n == 1) {
            state.bold = true;
        } else if (n == 5 || n == 6) {
            state.blink = true;
        } else if (n == 7) {
            state.reverse = true;
        } else if (n == 22) {
            state.bold = false;
        } else if (n == 25) {
            state.blink = false;
        } else if (n == 27) {
            state.reverse = false;
        } else if (n >= 30 && n <= 37) {
            foreground = console_colour(n - 30);
        } else if (n == 39) {
            foreground = normal_foreground;
        } else if (n >= 40 && n <= 47) {
            background = console_colour(n - 40) << 4;
        } else if (n == 49) {
            background = normal_background;
        } else if (n >= 90 && n <= 97) {
            foreground = console_colour(n - 90) | 8;
        } else if (n >= 100 && n <= 107) {
            background = (console_colour(n - 100) | 8) << 4;
        }
        state.colours = foreground | background;
    }
}

// A control sequence as the console's own step, where it has one; others show nothing.
void add_sequence(ConsoleText& state, std::string_view sequence,
                  std::vector<ConsolePiece>& pieces) {
    // A two-byte escape ends here: its bytes are consumed but give no piece.
    if (sequence.size() < 3 || sequence[1] != '[') return;
    const char final = sequence.back();
    const std::vector<unsigned> numbers = parameters(sequence);
    const int first = static_cast<int>(numbers[0]);
    const int count = first == 0 ? 1 : first;  // a move of no count is a move of one
    switch (final) {
    case 'm':
        set_graphics(state, numbers);
        add_step(pieces, ConsoleStep::attribute, console_attribute(state));
        break;
    case 'H':
    case 'f': {
        const int column = numbers.size() > 1 && numbers[1] > 0 ? static_cast<int>(numbers[1]) : 1;
        // Sequences count from 1 and pieces from 0: "ESC[5;10H" becomes row 4, column 9, and a
        // bare "ESC[H" the top left corner.
        add_step(pieces, ConsoleStep::move_to, 0, count - 1, column - 1);
        break;
    }
    case 'A': add_step(pieces, ConsoleStep::move_by, 0, -count, 0); break;
    case 'B': add_step(pieces, ConsoleStep::move_by, 0, count, 0); break;
    case 'C': add_step(pieces, ConsoleStep::move_by, 0, 0, count); break;
    case 'D': add_step(pieces, ConsoleStep::move_by, 0, 0, -count); break;
    case 'J':
        // Here 0 has a meaning of its own, so `first` is used and not `count`.
        if (first <= 2) add_step(pieces, ConsoleStep::clear_screen, numbers[0]);
        break;
    case 'K':
        if (first <= 2) add_step(pieces, ConsoleStep::clear_line, numbers[0]);
        break;
    default: break;
    }
}

}  // namespace

unsigned console_attribute(const ConsoleText& state) {
    unsigned foreground = state.colours & 0x0F;
    unsigned background = (state.colours >> 4) & 0x0F;
    if (state.bold) foreground |= 8;
    if (state.blink) background |= 8;
    // The swap comes after bold and blink so that brightness travels with its colour: 0x07 with
    // bold and reverse gives 0xF0.
    if (state.reverse) {
        const unsigned swapped = foreground;
        foreground = background;
        background = swapped;
    }
    // Attribute bits above the two colours are carried over from the console's own.
    return foreground | (background << 4) | (state.normal & ~0xFFu);
}

std::vector<ConsolePiece> console_pieces(ConsoleText& state, std::string_view bytes, bool whole) {
    std::string joined;
    if (!state.pending.empty()) {
        // `bytes` is a view, so `joined` is declared outside this block to outlive the loop that
        // reads it.
        joined = state.pending;
        joined.append(bytes);
        bytes = joined;
    }
    // Starts empty, so the tail joined above leaves the state unless it is cut off again.
    std::string pending;
    std::vector<ConsolePiece> pieces;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view rest = bytes.substr(at);
        if (rest[0] == escape && !state.sequences) {
            const std::size_t length = sequence_length(rest);
            if (length == 0) {
                if (!whole) pending = rest;
                break;  // with `whole`, an unfinished sequence shows nothing
            }
            add_sequence(state, rest.substr(0, length), pieces);
            at += length;
            continue;
        }
        if (rest[0] == '\n' && state.line_ends) {
            add_text(pieces, '\r');
            add_text(pieces, '\n');
            ++at;
            continue;
        }
        const std::size_t length = utf8_length(static_cast<unsigned char>(rest[0]));
        const std::string_view character = rest.substr(0, length);
        if (length > 0 && utf8_so_far(character)) {
            // The character is shorter than its length just when the bytes end inside it. If a
            // write ends after E2 94, those two wait and the next write's 80 completes the box
            // line.
            if (character.size() == length) {
                add_text(pieces, utf8_decode(character));
                at += length;
                continue;
            }
            if (!whole) {
                pending = rest;
                break;
            }
        }
        // One byte is passed over at a time, so that a good character right after a stray byte is
        // still found.
        add_step(pieces, ConsoleStep::byte, static_cast<unsigned char>(rest[0]));
        ++at;
    }
    state.pending = pending;
    return pieces;
}
