// What the replacement's rows share on every host: the old and the new pair of menus, a
// folder of a row's own and what it holds, and the test host's refusals for one row. Only
// the standard library and the replacement's own headers, so that the Windows build's own
// test binary builds it too.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host_files_test_host.hpp"
#include "replace/replacement.hpp"

// Every name in a folder with what it holds.
using Contents = std::map<std::string, std::string>;

// The menus a row starts from, and those it writes in their place.
inline const std::string old_plain = "old plain menu";
inline const std::string old_colour = "old colour menu";
inline const std::string new_plain = "new plain menu";
inline const std::string new_colour = "new colour menu";

// A folder of its own for one row, removed with everything in it afterwards.
struct RowFolder {
    std::filesystem::path path;
    RowFolder();
    ~RowFolder();
    RowFolder(const RowFolder&) = delete;
    RowFolder& operator=(const RowFolder&) = delete;
    std::string at(const std::string& name) const { return (path / name).string(); }
};

// Writes `bytes` as the file `name` in `folder`.
void put(const RowFolder& folder, const std::string& name, const std::string& bytes);

// Every name in `folder` with its bytes.
Contents contents(const RowFolder& folder);

// The name this process gives a kept or new file of `base`.
std::string own(const std::string& base, const char* suffix);

// Replaces the pair in `folder` with the new menus; the notes are said into `notes`.
ReplaceStatus replace_pair(const RowFolder& folder, std::ostream& notes, ReplaceFailure& failure);

// The steps a row refuses, from its start to its end: each row starts and ends with
// nothing refused.
struct Refusals {
    explicit Refusals(const std::vector<StepRefusal>& refusals) { refuse_steps(refusals); }
    ~Refusals() { refuse_steps({}); }
    Refusals(const Refusals&) = delete;
    Refusals& operator=(const Refusals&) = delete;
};
