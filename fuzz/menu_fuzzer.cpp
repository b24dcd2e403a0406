// The whole menu generation, in memory, from arbitrary configuration and door bytes:
// the input is a configuration, a header, VPDAT.CNF and FORUM.DAT, split in turn. Every
// layout and variant is made in memory and through the menu writer. Then the pair is
// replaced in a folder where a killed run left what the header's last byte chooses,
// with one step of the replacement refused through the test host, as that byte also
// chooses: the sweep and the undo run, and the pair is old or new, never mixed; the
// next run, refused nothing, leaves the new pair alone.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "door/load_door.hpp"
#include "fuzz_input.hpp"
#include "menu/frame.hpp"
#include "replace/replacement.hpp"
#include "settings/read_settings.hpp"
#include "tests/support/host_files_test_host.hpp"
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

void put_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every name in `folder` with its bytes.
std::map<std::string, std::string> folder_files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

using Files = std::map<std::string, std::string>;

// What a killed run (process 99999) left beside the old pair, and the pair its sweep makes.
struct Leftovers {
    Files left;
    Files swept;
};

Leftovers leftovers(unsigned kind) {
    const Files old_pair = {{"MENU", "old plain"}, {"MENUG", "old colour"}};
    const Files killed_pair = {{"MENU", "killed plain"}, {"MENUG", "killed colour"}};
    switch (kind % 4) {
    case 1:  // killed between its renames
        return {{{"MENU", "killed plain"},
                 {"MENUG", "old colour"},
                 {".MENU.qdx-99999.kept", "old plain"},
                 {".MENUG.qdx-99999.kept", "old colour"},
                 {".MENUG.qdx-99999.new", "killed colour"}},
                old_pair};
    case 2:  // killed once both menus were in place
        return {{{"MENU", "killed plain"},
                 {"MENUG", "killed colour"},
                 {".MENU.qdx-99999.kept", "old plain"},
                 {".MENUG.qdx-99999.kept", "old colour"}},
                killed_pair};
    case 3:  // killed while it wrote the menus
        return {{{"MENU", "old plain"},
                 {"MENUG", "old colour"},
                 {".MENU.qdx-99999.new", "killed plain"},
                 {".MENUG.qdx-99999.new", "half a colour"}},
                old_pair};
    default: return {old_pair, old_pair};
    }
}

// Only the menus of `files`.
Files pair_of(const Files& files) {
    Files pair;
    for (const char* name : {"MENU", "MENUG"})
        if (auto found = files.find(name); found != files.end()) pair.insert(*found);
    return pair;
}

// The pair written over what `choice` leaves, one step refused.
void replace_pair(unsigned choice, const std::string& plain, const std::string& colour) {
    const std::string folder = scratch_folder() + "/pair";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!std::filesystem::create_directory(folder)) std::abort();
    const Leftovers before = leftovers(choice);
    for (const auto& [name, bytes] : before.left) put_file(folder + "/" + name, bytes);
    const HostStep steps[] = {HostStep::create,   HostStep::write,  HostStep::flush,
                              HostStep::link,     HostStep::copy,   HostStep::rename_over,
                              HostStep::put_back, HostStep::remove, HostStep::lock};
    const char* names[] = {"", "MENU", "MENUG", ".MENU.*", ".MENUG.*", "*.kept"};
    const std::size_t step = choice / 4 % (std::size(steps) + 1);
    std::vector<StepRefusal> refusals;
    if (step < std::size(steps)) {
        StepRefusal refusal{steps[step], names[choice / 40 % std::size(names)]};
        if (refusal.step == HostStep::link && (choice & 0x80) != 0) {
            refusal.name = "";
            refusal.fault = HostFault::no_link;
            refusal.from_then_on = true;
        }
        refusals.push_back(refusal);
    }
    const std::vector<WholeFile> files = {{folder + "/MENU", plain}, {folder + "/MENUG", colour}};
    std::ostringstream notes;
    ReplaceFailure failure;
    refuse_steps(refusals);
    const ReplaceStatus status = replace_files(files, {}, "qdx", notes, failure);
    refuse_steps({});
    const Files now = pair_of(folder_files(folder));
    const Files made = {{"MENU", plain}, {"MENUG", colour}};
    if (status == ReplaceStatus::ok) {
        if (now != made) std::abort();
    } else if (now != before.swept && now != pair_of(before.left)) {
        std::abort();  // a mixed pair, or a menu lost
    }
    // The next run finishes whatever this one left, and writes the new pair alone.
    if (replace_files(files, {}, "qdx", notes, failure) != ReplaceStatus::ok) std::abort();
    if (folder_files(folder) != made) std::abort();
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
    const Layout plain = boxed_layout(Variant::plain, settings);
    const Layout colour = boxed_layout(Variant::colour, settings);
    replace_pair(header.empty() ? 0 : static_cast<unsigned char>(header.back()),
                 header + menu_text(plain, door), header + menu_text(colour, door));
    return 0;
}
