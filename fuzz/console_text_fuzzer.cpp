// The console's text (what a Windows console is handed of the programs' output) on
// arbitrary bytes: fed whole, and fed in pieces of any size with a flush at the end, it
// gives the same pieces (a run of text may be cut where a write ended) and the same state.
// The first byte chooses the options: bit 0 the sequences as steps, bit 1 CR LF line
// ends, the rest the size of the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/console_text.hpp"

namespace {

// The pieces with each run of text pieces joined into one.
std::vector<ConsolePiece> joined(const std::vector<ConsolePiece>& pieces) {
    std::vector<ConsolePiece> out;
    for (const ConsolePiece& piece : pieces) {
        if (piece.step == ConsoleStep::text && piece.text.empty()) std::abort();
        if (piece.step == ConsoleStep::text && !out.empty() && out.back().step == ConsoleStep::text)
            out.back().text += piece.text;
        else out.push_back(piece);
    }
    return out;
}

bool same(const ConsolePiece& a, const ConsolePiece& b) {
    return a.step == b.step && a.text == b.text && a.value == b.value && a.row == b.row &&
           a.column == b.column;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned options = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    ConsoleText first;
    first.sequences = (options & 1) == 0;
    first.line_ends = (options & 2) != 0;
    first.normal = 0x1E;
    ConsoleText second = first;

    const std::vector<ConsolePiece> whole = joined(console_pieces(first, bytes, true));
    if (!first.pending.empty()) std::abort();

    std::vector<ConsolePiece> pieces;
    const std::size_t piece = (options >> 2) % 13 + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::vector<ConsolePiece> more = console_pieces(second, bytes.substr(at, piece), false);
        pieces.insert(pieces.end(), more.begin(), more.end());
        // What waits is only the start of one character or sequence.
        if (second.pending.size() > bytes.size()) std::abort();
    }
    std::vector<ConsolePiece> flushed = console_pieces(second, "", true);
    pieces.insert(pieces.end(), flushed.begin(), flushed.end());
    if (!second.pending.empty()) std::abort();
    pieces = joined(pieces);

    if (pieces.size() != whole.size()) std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (!same(pieces[i], whole[i])) std::abort();
    if (first.colours != second.colours || first.bold != second.bold ||
        first.blink != second.blink || first.reverse != second.reverse ||
        console_attribute(first) != console_attribute(second))
        std::abort();
    return 0;
}
