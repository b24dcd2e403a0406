/*
 * Splits ANSI art into codes one at a time and turns colour sequences into PC text attributes. The
 * length in each AnsiCode gives the offset of the next, so reading is a walk along the art. The
 * parameters of a control sequence go through ansi_numbers into a list, which apply_sgr works into
 * an AnsiPen when the sequence is a colour one, and pen_attribute packs that pen into attribute
 * bits. Nothing is remembered between calls: the pen, the list and the count of mapped colours
 * belong to the caller.
 */
#include "tools/art/ansi_art.hpp"

#include <algorithm>

namespace {

constexpr char escape_byte = '\x1B';
constexpr unsigned largest_number = 9999;

// Bytes from 0x80 up are negative where char is signed and above 0x7E where it is not, so they
// fall outside the ranges asked for here either way.
bool in(char c, int low, int high) { return c >= low && c <= high; }

}  // namespace

// read_ansi_code takes any byte named here as a terminal_control, so a new case also changes how
// art is split, not just what a message says.
const char* terminal_control_name(unsigned char byte) {
    switch (byte) {
    case 0x05: return "an enquiry (0x05)";  // asks the terminal for its answerback
    case 0x07: return "a bell (0x07)";
    case 0x0B: return "a vertical tab (0x0B)";  // a line feed on most terminals
    case 0x0C: return "a form feed (0x0C)";     // a line feed, or a new screen
    case 0x0E: return "a shift out (0x0E)";     // switches to another character set
    case 0x0F: return "a shift in (0x0F)";
    case 0x11: return "an XON (0x11)";    // flow control, taken by the connection
    case 0x13: return "an XOFF (0x13)";   // stops the output until an XON
    case 0x18: return "a cancel (0x18)";  // breaks off a control sequence
    default: return nullptr;
    }
}

// The length returned is at least 1, so a walk always moves on. The parameters are a view into the
// art and last no longer than its bytes.
AnsiCode read_ansi_code(std::string_view art, std::size_t at) {
    const char byte = art[at];
    if (byte == '\r' || byte == '\n') {
        // "\r\r\n" is one line_end of length 3. In "\r\rX" no LF follows, so just the first CR is
        // taken and the next call looks at the second afresh.
        std::size_t end = at;
        while (end < art.size() && art[end] == '\r') ++end;
        if (end < art.size() && art[end] == '\n') return {AnsiKind::line_end, end + 1 - at, {}, 0};
        return {AnsiKind::carriage_return, 1, {}, 0};
    }
    if (byte == '\b') return {AnsiKind::backspace, 1, {}, 0};
    if (byte == '\t') return {AnsiKind::tab, 1, {}, 0};
    if (terminal_control_name(static_cast<unsigned char>(byte)) != nullptr)
        return {AnsiKind::terminal_control, 1, {}, 0};
    if (byte != escape_byte) return {AnsiKind::character, 1, {}, 0};
    // A bad escape takes the ESC alone, so the bytes after it are read again as codes of their
    // own.
    if (at + 1 >= art.size() || art[at + 1] != '[') return {AnsiKind::bad_escape, 1, {}, 0};
    const std::size_t start = at + 2;
    // Parameter bytes come first, then intermediates, then one final byte. For ESC[1;33m at offset
    // 0, end stops on the 'm' at 6, giving length 7 and parameters "1;33". Intermediates stay in
    // the parameters too, which makes ansi_numbers refuse them.
    std::size_t end = start;
    while (end < art.size() && in(art[end], 0x30, 0x3F)) ++end;
    while (end < art.size() && in(art[end], 0x20, 0x2F)) ++end;
    if (end >= art.size() || !in(art[end], 0x40, 0x7E)) return {AnsiKind::bad_escape, 1, {}, 0};
    return {AnsiKind::control, end + 1 - at, art.substr(start, end - start), art[end]};
}

bool ansi_numbers(std::string_view parameters, std::vector<unsigned>& numbers) {
    // Starting from one zero makes an empty list mean 0, which apply_sgr takes as a reset. After a
    // false return the vector holds what was read so far.
    numbers.assign(1, 0);
    for (char c : parameters) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            unsigned& number = numbers.back();
            number = number * 10 + static_cast<unsigned>(c - '0');
            // Clamping after each digit keeps a long run of digits from overflowing: the most it
            // can reach before the clamp is 9999 * 10 + 9.
            if (number > largest_number) number = largest_number;
        } else {
            return false;
        }
    }
    return true;
}

unsigned pen_attribute(const AnsiPen& pen) {
    // Bold and blink set bit 3, so they change nothing on a colour that is already bright.
    // Foreground 4 with bold is 12, background 1 with blink is 9, and the attribute is 0x9C.
    unsigned foreground = pen.foreground | (pen.bold ? 8u : 0u);
    unsigned background = pen.background | (pen.blink ? 8u : 0u);
    return background << 4 | foreground;
}

namespace {

// The VGA's sixteen text colours in the PC's order, as red, green and blue.
constexpr unsigned char vga_palette[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// Colour N of the 256: the sixteen in ANSI's order, a cube of 6 levels a primary, and 24
// greys.
void colour_256(unsigned n, unsigned& red, unsigned& green, unsigned& blue) {
    if (n < 16) {
        // pc_of_ansi looks at the low three bits only, so bit 3 is added back to reach the bright
        // half: 9 becomes 4 + 8 = 12, bright red.
        const unsigned char* pc = vga_palette[pc_of_ansi(n) + (n & 8)];
        red = pc[0];
        green = pc[1];
        blue = pc[2];
    } else if (n < 232) {
        constexpr unsigned levels[6] = {0, 95, 135, 175, 215, 255};
        // 208 is 192 into the cube: 192 / 36 = 5, 32 % 6 = 2 and 192 % 6 = 0, giving 255, 135, 0.
        red = levels[(n - 16) / 36];
        green = levels[(n - 16) / 6 % 6];
        blue = levels[(n - 16) % 6];
    } else {
        // ansi_numbers lets through numbers up to 9999, so those past 255 are held at the last
        // grey, 8 + 10 * 23 = 238.
        red = green = blue = 8 + 10 * (std::min(n, 255u) - 232);
    }
}

}  // namespace

unsigned nearest_pc_colour(unsigned red, unsigned green, unsigned blue, unsigned colours) {
    unsigned best = 0;
    unsigned long best_distance = ~0ul;
    for (unsigned c = 0; c < colours && c < 16; ++c) {
        const auto step = [](unsigned a, unsigned b) {
            // Taking the smaller from the larger keeps the unsigned difference from wrapping
            // round.
            const unsigned long d = a > b ? a - b : b - a;
            return d * d;
        };
        const unsigned long distance = step(red, vga_palette[c][0]) +
                                       step(green, vga_palette[c][1]) +
                                       step(blue, vga_palette[c][2]);
        // A tie keeps the lower index. 255, 135, 0 is 9725 from both brown (6) and bright red
        // (12), so it becomes brown.
        if (distance < best_distance) {
            best = c;
            best_distance = distance;
        }
    }
    return best;
}

bool apply_sgr(AnsiPen& pen, const std::vector<unsigned>& numbers, unsigned& unknown,
               unsigned& mapped) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const unsigned n = numbers[i];
        if (n == 38 || n == 48) {
            // 38;5;N or 38;2;R;G;B, and the same for the background with 48.
            unsigned red = 0, green = 0, blue = 0;
            // The numbers still to come after n: a selector and N need two, a selector and three
            // primaries need four. A shorter list is refused with 38 or 48 as the unknown number.
            const std::size_t left = numbers.size() - i - 1;
            if (left >= 2 && numbers[i + 1] == 5) {
                colour_256(numbers[i + 2], red, green, blue);
                // Steps over the colour's own numbers, with the loop's ++i passing the 38 or 48
                // itself. Otherwise the 5 in 38;5;208 would be read again as blink.
                i += 2;
            } else if (left >= 4 && numbers[i + 1] == 2) {
                red = std::min(numbers[i + 2], 255u);
                green = std::min(numbers[i + 3], 255u);
                blue = std::min(numbers[i + 4], 255u);
                i += 4;
            } else {
                unknown = n;
                return false;
            }
            // Bold and blink still brighten what they brighten, as on the PC.
            if (n == 38) pen.foreground = nearest_pc_colour(red, green, blue, 16);
            else pen.background = nearest_pc_colour(red, green, blue, 8);
            ++mapped;
            continue;
        }
        if (n == 0) {
            pen = AnsiPen{};
        } else if (n == 1) {
            pen.bold = true;
        } else if (n == 5) {
            pen.blink = true;
        } else if (n == 22) {
            // This clears only the flag. A foreground set by 90 to 97 carries its brightness in
            // the colour itself and stays bright.
            pen.bold = false;
        } else if (n == 25) {
            pen.blink = false;
        } else if (n >= 30 && n <= 37) {
            // 33 gives brown (6), which pen_attribute turns into yellow (14) while bold is on.
            pen.foreground = pc_of_ansi(n - 30);
        } else if (n == 39) {
            pen.foreground = AnsiPen{}.foreground;
        } else if (n >= 40 && n <= 47) {
            pen.background = pc_of_ansi(n - 40);
        } else if (n == 49) {
            pen.background = AnsiPen{}.background;
        } else if (n >= 90 && n <= 97) {
            pen.foreground = pc_of_ansi(n - 90) + 8;
        } else if (n >= 100 && n <= 107) {
            pen.background = pc_of_ansi(n - 100) + 8;
        } else {
            unknown = n;
            return false;
        }
    }
    return true;
}
