// The whole menu generation, in memory, from arbitrary configuration and door bytes:
// the input is a configuration, a header, VPDAT.CNF and FORUM.DAT, split in turn. Every
// layout and variant is made in memory and through the menu writer.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "door/load_door.hpp"
#include "fuzz_input.hpp"
#include "menu/frame.hpp"
#include "settings/read_settings.hpp"
#include "tests/support/menu_file.hpp"

namespace {

TwoParts split(std::string_view bytes) {
    return split_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Outside the header every line feed is written as CR LF, and the text ends a line.
void check_text(const std::string& text, std::size_t networks) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r') std::abort();
    if (networks == 0 && !text.empty()) std::abort();
    if (networks > 0 && (text.size() < 9 || text.compare(text.size() - 9, 9, "\r\n@MORE\r\n") != 0))
        std::abort();
}

// This process's scratch folder once made; a plain array, so that it outlives every
// destructor that runs at exit.
char scratch[4096];

void remove_scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

// A folder of this process's own, made at first use and removed at exit, so that runs
// side by side (libFuzzer's -jobs, a corpus replay beside a fuzzing run) never replace
// each other's menu. Memory-backed where there is such a folder and TMPDIR names none:
// the writer flushes every file.
std::string scratch_folder() {
    if (scratch[0] == '\0') {
        const char* tmpdir = std::getenv("TMPDIR");
        std::filesystem::path base = (tmpdir == nullptr || *tmpdir == '\0') &&
                                             std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "qdx-menu-fuzzer-XXXXXX").string();
        if (pattern.size() >= sizeof scratch) std::abort();
        pattern.copy(scratch, pattern.size());
        if (mkdtemp(scratch) == nullptr) std::abort();
        std::atexit(remove_scratch_folder);
    }
    return scratch;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TwoParts outer = split_input(data, size);
    TwoParts settings_and_header = split(outer.first);
    TwoParts door_files = split(outer.second);

    const MenuSettings settings = parse_settings(settings_and_header.first);
    DoorData door;
    if (decode_door_config(door_files.first, door) != DoorStatus::ok) return 0;
    if (decode_forum_file(door_files.second, door) != DoorStatus::ok) return 0;
    const std::string header(settings_and_header.second);
    const MenuSource source{settings, door};

    for (bool compact : {false, true}) {
        for (Variant variant : {Variant::plain, Variant::colour}) {
            Layout layout = compact ? compact_layout(variant, settings)
                                    : boxed_layout(variant, settings);
            const std::string text = menu_text(layout, door);
            check_text(text, door.network_count);
            // Through the writer, each of the four menus holds the header's bytes and then
            // the text.
            const std::string header_path = scratch_folder() + "/HEADER";
            const std::string menu_path = scratch_folder() + "/MENU";
            std::ofstream(header_path, std::ios::binary | std::ios::trunc) << header;
            if (write_menu(layout, header_path, menu_path, source) != MenuStatus::ok) std::abort();
            if (read_file(menu_path) != header + text) std::abort();
        }
    }
    return 0;
}
