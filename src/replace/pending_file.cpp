// The new files' names, and their writing.
#include "replace/pending_file.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/host_files.hpp"

namespace {

// What a temporary name adds to its base: ".qdx-", a process number of up to ten
// digits, "-" and an attempt of up to two, ".new" (or ".kept" for an old file kept while
// a commit runs); and the leading dot.
constexpr std::size_t temporary_extra = 1 + 5 + 10 + 3 + 5;

// The base as the temporary name holds it: whole when it fits, else cut and followed by
// "~" and a hash of the whole base, so that two long bases alike at the start differ.
std::string temporary_stem(const std::string& base, std::size_t name_max) {
    if (base.size() + temporary_extra <= name_max) return base;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char byte : base) hash = (hash ^ byte) * 16777619u;
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(hash));
    std::size_t keep = name_max > temporary_extra + 9 ? name_max - temporary_extra - 9 : 0;
    return base.substr(0, keep) + mark;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string temporary_name(const std::string& base, unsigned long pid, int attempt,
                           std::size_t name_max) {
    // Appended piece by piece: GCC 12 warns falsely about `"." + std::string`.
    std::string name(1, '.');
    name.append(temporary_stem(base, name_max)).append(".qdx-").append(std::to_string(pid));
    if (attempt > 0) name.append("-").append(std::to_string(attempt));
    return name.append(".new");
}

bool is_temporary_of(const std::string& name, const std::string& base, std::size_t name_max) {
    std::string prefix(1, '.');
    prefix.append(temporary_stem(base, name_max)).append(".qdx-");
    constexpr std::string_view suffix = ".new";
    constexpr std::string_view kept_suffix = ".kept";  // an old file kept while a commit ran
    std::size_t end = 0;
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        end = suffix.size();
    else if (name.size() > kept_suffix.size() &&
             name.compare(name.size() - kept_suffix.size(), kept_suffix.size(), kept_suffix) == 0)
        end = kept_suffix.size();
    if (end == 0 || name.size() <= prefix.size() + end ||
        name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string_view middle(name);
    middle = middle.substr(prefix.size(), middle.size() - prefix.size() - end);
    auto dash = middle.find('-');
    if (dash == std::string_view::npos) return all_digits(middle);
    return all_digits(middle.substr(0, dash)) && all_digits(middle.substr(dash + 1));
}

bool write_pending(PendingFile& file, std::string_view bytes) {
    HostError error = host_refusal(HostStep::write, file.made);
    if (!error && file.notes != nullptr) {
        // Written in place: a reader that takes nothing for a second is said, and waited
        // for (an interruption ends the wait, the old files as they were).
        std::size_t written = 0;
        error = host_write_within(file.handle, bytes, 1000, written);
        if (error.fault == HostFault::busy) {
            if (!file.wait_said)
                *file.notes << file.program << ": " << file.target
                            << ": waiting for the pipe's reader, which has read nothing for a "
                               "second (an interruption stops the wait; the old menus stay)\n";
            file.wait_said = true;
            error = host_write_within(file.handle, bytes.substr(written), -1, written);
        }
        if (!error) return true;
    }
    if (!error && file.notes == nullptr) error = host_write(file.handle, bytes);
    if (!error) return true;
    file.reason = host_words(error);
    return false;
}
