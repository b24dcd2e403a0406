// qdxtool convert: the header pair of a menu made from ANSI art.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/command_line.hpp"

struct ConvertOptions {
    bool ice = false;   // a background of 8 and up is bright, whatever SAUCE says
    bool pause = true;  // both headers end with "@MORE", so callers see the art
    bool utf8 = false;  // the art's text is UTF-8, as today's editors save it, not CP437
};

struct Converted {
    bool refused = false;            // the art holds what a menu screen cannot keep
    std::string plain;               // the plain header: the art's characters and line ends
    std::string colour;              // the colour header: the same with "@X" codes
    bool ice = false;                // read in iCE mode, by SAUCE or the option
    std::size_t offset = 0;          // refused: the byte offset in the file of what is refused
    std::size_t line = 0;            // refused: its line, from 1
    std::string reason;              // refused: what it is and why it cannot be kept
    std::vector<std::string> notes;  // what the operator should hear of how it was made
};

// The header pair of the ANSI art file `file` (its bytes, SAUCE and all), or a refusal.
Converted convert_art(std::string_view file, const ConvertOptions& options);

// Runs `qdxtool convert [--ice] [--utf8] [--colour-only] [--no-pause] [--force] ART.ANS
// OUT`; returns the exit status.
int run_convert(const CommandLine& line, std::ostream& out, std::ostream& err);
