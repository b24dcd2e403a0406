#include "platform/console_text.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The pieces in one line: text as UTF-8 in [], a byte as <XX>, an attribute as {XX}, a
// move to a place as @row,column, a move by lines and columns as +row,column, clearing
// the screen as CLS(n) and the line as CLL(n).
std::string described(const std::vector<ConsolePiece>& pieces) {
    std::string out;
    char number[32];
    for (const ConsolePiece& piece : pieces) {
        switch (piece.step) {
        case ConsoleStep::text: {
            out += '[';
            for (std::size_t i = 0; i < piece.text.size(); ++i) {
                char32_t c = piece.text[i];
                if (c >= 0xD800 && c < 0xDC00 && i + 1 < piece.text.size())
                    c = 0x10000 + ((c - 0xD800) << 10) + (piece.text[++i] - 0xDC00);
                if (c < 0x80) {
                    out += static_cast<char>(c);
                } else if (c < 0x800) {
                    out += static_cast<char>(0xC0 | (c >> 6));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                } else if (c < 0x10000) {
                    out += static_cast<char>(0xE0 | (c >> 12));
                    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    out += static_cast<char>(0xF0 | (c >> 18));
                    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            out += ']';
            break;
        }
        case ConsoleStep::byte: std::snprintf(number, sizeof number, "<%02X>", piece.value); break;
        case ConsoleStep::attribute:
            std::snprintf(number, sizeof number, "{%02X}", piece.value);
            break;
        case ConsoleStep::move_to:
            std::snprintf(number, sizeof number, "@%d,%d", piece.row, piece.column);
            break;
        case ConsoleStep::move_by:
            std::snprintf(number, sizeof number, "+%d,%d", piece.row, piece.column);
            break;
        case ConsoleStep::clear_screen:
            std::snprintf(number, sizeof number, "CLS(%u)", piece.value);
            break;
        case ConsoleStep::clear_line:
            std::snprintf(number, sizeof number, "CLL(%u)", piece.value);
            break;
        }
        if (piece.step != ConsoleStep::text) out += number;
    }
    return out;
}

}  // namespace

// A console that takes no sequences (Windows 7) gets show's colours, clearing and the
// prompt's line as its own steps; one that does, and a pipe, get the sequences as text.
TEST(ConsoleText, SequencesBecomeTheConsolesOwnStepsWhereItTakesNone) {
    struct Case {
        const char* name;
        bool sequences;
        bool line_ends;
        std::string bytes;
        std::string pieces;
    } cases[] = {
        {"the banner's box as wide characters", false, false, "\u2554\u2550\u2557\n",
         "[\u2554\u2550\u2557\n]"},
        {"a pipe's text ends its lines in CR LF", true, true, "a\nb\n", "[a\r\nb\r\n]"},
        {"a character beyond the first plane", true, false, "\xF0\x9F\x98\x80",
         "[\xF0\x9F\x98\x80]"},
        {"a name in the OEM code page is bytes", false, false, "MEN\x9A.BBS", "[MEN]<9A>[.BBS]"},
        {"an overlong form is bytes", true, false, "\xC0\xAF", "<C0><AF>"},
        {"a surrogate's form is bytes", true, false, "\xED\xA0\x80", "<ED><A0><80>"},
        {"a lead byte cut short is a byte", true, false,
         "\xE2"
         "A",
         "<E2>[A]"},
        {"show's colour: bright yellow on blue", false, false, "\x1B[0;93;44mHi", "{1E}[Hi]"},
        {"blinking is a bright background", false, false, "\x1B[0;37;40;5m!", "{87}[!]"},
        {"rapid blink is a bright background too", false, false, "\x1B[0;37;40;6m!", "{87}[!]"},
        {"bold brightens the foreground", false, false, "\x1B[1;31mX\x1B[22mY", "{0C}[X]{04}[Y]"},
        {"reset gives the console's own colours back", false, false, "\x1B[0;30;47m \x1B[0m",
         "{70}[ ]{07}"},
        {"reverse swaps the two", false, false, "\x1B[7m \x1B[27m", "{70}[ ]{07}"},
        {"the default colours of 39 and 49", false, false, "\x1B[31;42m\x1B[39m\x1B[49m",
         "{24}{27}{07}"},
        {"an empty reset", false, false, "\x1B[m", "{07}"},
        {"@CLS on a terminal: home, then clear all", false, false, "\x1B[H\x1B[2J", "@0,0CLS(2)"},
        {"the prompt's line taken back", false, false, "\r\x1B[2K", "[\r]CLL(2)"},
        {"a place on the screen", false, false, "\x1B[5;10H", "@4,9"},
        {"art's cursor moves", false, false, "\x1B[3C\x1B[A\x1B[2B\x1B[D", "+0,3+-1,0+2,0+0,-1"},
        {"a sequence with no console step shows nothing", false, false,
         "a\x1B[?25lb\x1B"
         "7c",
         "[abc]"},
        {"where the console takes sequences they are text", true, false, "\x1B[0;93;44mHi",
         "[\x1B[0;93;44mHi]"},
    };
    for (const Case& c : cases) {
        ConsoleText state;
        state.sequences = c.sequences;
        state.line_ends = c.line_ends;
        EXPECT_EQ(described(console_pieces(state, c.bytes, true)), c.pieces) << c.name;
        EXPECT_EQ(state.pending, "") << c.name;
    }
}

// A full buffer may end inside a character or a sequence: its start waits for the rest,
// and a flush, when nothing more is coming, shows what is there.
TEST(ConsoleText, ACharacterOrSequenceCutByAFullBufferWaitsForItsRest) {
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        std::string pieces;
    } cases[] = {
        {"a box character cut after its lead byte", "ab\xE2", "\x95\x94", "[ab][\u2554]"},
        {"a colour cut inside its parameters", "a\x1B[0;9", "3mb", "[a]{0E}[b]"},
        {"an escape as the last byte", "a\x1B", "[2Jb", "[a]CLS(2)[b]"},
    };
    for (const Case& c : cases) {
        ConsoleText state;
        state.sequences = false;
        std::string pieces = described(console_pieces(state, c.first, false));
        pieces += described(console_pieces(state, c.second, true));
        EXPECT_EQ(pieces, c.pieces) << c.name;
    }
    ConsoleText state;
    state.sequences = true;
    EXPECT_EQ(described(console_pieces(state, "ab\xE2\x95", true)), "[ab]<E2><95>")
        << "a flush shows a cut character as bytes";
    state.sequences = false;
    EXPECT_EQ(described(console_pieces(state, "ab\x1B[0;3", true)), "[ab]")
        << "a flush drops a cut sequence";
}

// ESC[0m goes back to the colours the console had before the program wrote, not to
// light grey on black.
TEST(ConsoleText, ResetIsToTheConsolesColoursBeforeTheRun) {
    ConsoleText state;
    state.sequences = false;
    state.normal = 0x1F;  // bright white on blue, as an operator may have set cmd
    state.colours = 0x1F;
    EXPECT_EQ(described(console_pieces(state, "\x1B[31mA\x1B[0mB\x1B[49mC", true)),
              "{14}[A]{1F}[B]{1F}[C]");
}
