// The rules of replacing files, the same on every host: the folders' order and identity,
// the checks after the lock and their words, the commit and its undoing, and the sweep
// that finishes what killed runs left. Each step is one of host_files.hpp.
#include "replace/replacement.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/files.hpp"
#include "platform/host_files.hpp"
#include "platform/interrupts.hpp"

namespace {

// One file of a replacement.
struct ReplacedFile {
    std::string path;             // as the caller spelled it
    int folder = -1;              // its folder in the list; -1 when not opened
    std::string name;             // the name in that folder the path finally names
    std::string folder_reason;    // why the folder could not be opened
    PendingFile file;             // the new file (`made` a name in the folder), or a device
    std::string kept;             // the old file's second name while the commit runs
    bool kept_by_rename = false;  // the old file was moved to `kept`, not linked or copied
    bool in_place = false;        // the new file has been renamed over the old one
    bool device = false;          // a device or a pipe, written as it stands: it takes no lock
    HostIdentity old;             // what its name was, after the lock, when the new file was made
    bool old_seen = false;        // `old` was taken
    HostHandle live;  // while the locks are let go, the mark that keeps other runs' sweeps off
};

// What a path that changed under the run is said to have done: where the run waited for a
// lock, in the wait; otherwise while it prepared the menus.
const char* const changed_in_wait_words =
    "it changed while the run waited for the folder's lock; nothing was written";
const char* const changed_words =
    "it changed while the run prepared the menus; nothing was written";
const char* const devices_words = "its folder holds devices; no new file is made there";

}  // namespace

struct ReplacementState {
    std::vector<HostFolder> folders;  // in the order their locks are taken
    std::vector<ReplacedFile> files;
    std::string program;            // who says the notes
    std::ostream* notes = nullptr;  // where they are said
    unsigned long process = 0;      // the number in the new and kept files' names
    // Taken once after the lock, for every file: nothing the run does moves an input, a
    // folder or an old file before the commit, so a second look would see the same.
    std::vector<std::string> inputs;  // the inputs whose identities are known
    std::vector<HostIdentity> input_identities;
    std::vector<std::pair<int, std::string>> folders_found;  // a folder, as a path spelled it
    bool waited = false;  // the run waited for another run's lock
    bool locked = false;  // the folders' locks are held (let go while a pipe is written)
    const char* changed() const { return waited ? changed_in_wait_words : changed_words; }
    // The folder of `file`, which has one (`folder` not -1).
    const HostFolder& folder_of(const ReplacedFile& file) const {
        return folders[static_cast<std::size_t>(file.folder)];
    }
    ~ReplacementState();
};

namespace {

// Each step first asks whether a test host refuses it; the product's refuses none.
HostError create_step(const HostFolder& folder, const std::string& name, HostHandle& file) {
    if (HostError refused = host_refusal(HostStep::create, name)) return refused;
    return host_create(folder, name, file);
}
HostError flush_step(const HostHandle& file, const std::string& name) {
    if (HostError refused = host_refusal(HostStep::flush, name)) return refused;
    return host_flush(file);
}
HostError link_step(const HostFolder& folder, const std::string& name, const std::string& to) {
    if (HostError refused = host_refusal(HostStep::link, name)) return refused;
    return host_link(folder, name, to);
}
HostError copy_step(const HostFolder& folder, const std::string& name, const std::string& to) {
    if (HostError refused = host_refusal(HostStep::copy, name)) return refused;
    return host_copy(folder, name, to);
}
HostError rename_step(const HostFolder& folder, const std::string& from, const std::string& to) {
    if (HostError refused = host_refusal(HostStep::rename_over, to)) return refused;
    return host_rename_over(folder, from, to);
}
HostError put_back_step(const HostFolder& folder, const std::string& from, const std::string& to) {
    if (HostError refused = host_refusal(HostStep::put_back, to)) return refused;
    return host_put_back(folder, from, to);
}
HostError remove_step(const HostFolder& folder, const std::string& name) {
    if (HostError refused = host_refusal(HostStep::remove, name)) return refused;
    return host_remove(folder, name);
}

std::string shown(const HostFolder& folder) { return openable_folder(folder.path); }

void say(const ReplacementState& state, const std::string& file, const std::string& what) {
    if (state.notes != nullptr)
        *state.notes << state.program << ": " << file << ": " << what << '\n';
}

bool same_identity(const HostIdentity& a, const HostIdentity& b) {
    return a.kind != HostKind::missing && b.kind != HostKind::missing && a.id == b.id;
}

std::string kept_name(const std::string& name, unsigned long process, int attempt,
                      std::size_t limit) {
    std::string kept = temporary_name(name, process, attempt, limit);
    return kept.replace(kept.size() - 4, 4, ".kept");
}

bool is_kept(const std::string& name) {
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".kept") == 0;
}

// The run a leftover came from: the process number in its name.
std::string run_of(const std::string& name) {
    const std::size_t at = name.rfind(".qdx-") + 5;
    return name.substr(at, name.find_first_of("-.", at) - at);
}

// Who could read `old` by its owner or group and would lose that with a new file that this
// run may not give that owner or group, in words; empty when nobody would. Where everyone
// may read it, nobody loses it, and a file its owner may not read loses its owner nothing.
std::string reader_lost(const HostFolder& folder, const HostIdentity& old) {
    if ((old.mode & 0004) != 0) return std::string();
    if ((old.mode & 0400) != 0 && !host_may_keep_user(old))
        return "it belongs to another user (uid " + std::to_string(old.owner) +
               "), who could no longer read the new file: this run cannot give it to them; run "
               "as its owner or as root; nothing was written";
    if ((old.mode & 0040) != 0 && !host_may_keep_group(folder, old))
        return "its group (gid " + std::to_string(old.group) +
               ") may read it and could no longer read the new file: this run cannot give it "
               "that group; run as a member of the group or as root; nothing was written";
    return std::string();
}

// Why the file `name` in `folder` may not be replaced by a new file; empty when it may.
// `old` is what the name is now.
// `changed` is the words for a path that changed after the lock; null before any lock.
std::string target_refusal(const HostFolder& folder, const std::string& name, const char* changed,
                           HostIdentity& old) {
    if (HostError error = host_identity(folder, name, old)) return host_words(error);
    if (old.kind == HostKind::folder) return host_words(host_folder_in_the_way());
    if (old.kind != HostKind::missing && old.kind != HostKind::regular && changed != nullptr)
        return changed;  // a link or a device put there meanwhile
    if (folder.devices) return devices_words;
    if (old.kind == HostKind::missing) return std::string();
    if (!host_may_replace(folder, old))
        return "another user's file, in a folder everyone may write, where only its owner may "
               "replace it; nothing was written";
    if (!host_may_adopt(folder, old))
        return "another user's file, in a folder everyone may write, which no run takes for its "
               "own (the kernel's protected_regular rule); nothing was written";
    return reader_lost(folder, old);
}

void fail(PendingFile& file, const std::string& reason) {
    file.reason = reason;
    file.handle = HostHandle();
    file.made.clear();
}

// The reason when `now` is the file of one of `inputs`; empty when it is none of them.
// Each input is looked at once a replacement, however many files and names share it.
std::string input_reason(ReplacementState& state, const HostIdentity& now,
                         const std::vector<std::string>& inputs) {
    if (state.inputs != inputs || state.input_identities.size() != inputs.size()) {
        state.inputs = inputs;
        state.input_identities.clear();
        for (std::size_t at = 0; at < inputs.size(); ++at) {
            std::size_t first = 0;  // the first input of the same spelling
            while (inputs[first] != inputs[at]) ++first;
            state.input_identities.push_back(first < at ? state.input_identities[first]
                                                        : host_path_identity(inputs[at]));
        }
    }
    for (std::size_t at = 0; at < inputs.size(); ++at)
        if (same_identity(state.input_identities[at], now))
            return "the same file as the input " + inputs[at] + "; nothing was written";
    return std::string();
}

// Whether a wait that began at `start` has lasted a second, after which it is said;
// until then it pauses a moment.
bool waited_a_second(std::chrono::steady_clock::time_point start) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return false;
}

// Lets every folder's lock go before a device or a pipe is written in place, so that no
// other run waits on a reader that may never read: each new file made so far is first
// marked as a live run's, which other runs' sweeps leave, and no kept file exists before
// the commit. Where a mark cannot be had the locks stay held, as they always were.
void let_locks_go(ReplacementState& state) {
    if (!state.locked) return;
    for (ReplacedFile& file : state.files)
        if (!file.file.made.empty() &&
            host_mark_live(state.folder_of(file), file.file.made, file.live)) {
            for (ReplacedFile& marked : state.files) marked.live = HostHandle();
            return;
        }
    for (HostFolder& folder : state.folders) host_unlock(folder);
    state.locked = false;
}

// Takes the lock of the pipe written in place, so that two runs' bytes never mix in it;
// after a second of waiting, says whom it waits for.
HostError lock_pipe(const ReplacementState& state, const std::string& path,
                    const HostHandle& pipe) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        HostError error = host_try_lock_pipe(pipe);
        if (error.fault != HostFault::busy) return error;
        if (waited_a_second(start)) break;
    }
    say(state, path,
        "waiting for another run, which is writing to this pipe (an interruption stops the "
        "wait)");
    return host_wait_lock_pipe(pipe);
}

// A device or a pipe cannot be replaced; it is written as it stands, with no folder's
// lock held.
ReplaceStatus start_device(ReplacementState& state, ReplacedFile& entry,
                           const std::vector<std::string>& inputs) {
    PendingFile& file = entry.file;
    file.target = entry.path;
    let_locks_go(state);
    if (!host_is_device(entry.path)) {
        fail(file, state.changed());
        return ReplaceStatus::cannot_create;
    }
    std::string refused = input_reason(state, host_path_identity(entry.path), inputs);
    if (!refused.empty()) {
        fail(file, refused);
        return ReplaceStatus::cannot_create;
    }
    HostError error = host_open_device(entry.path, file.handle);
    if (!error) error = lock_pipe(state, entry.path, file.handle);
    if (error) {
        fail(file, host_words(error));
        return ReplaceStatus::cannot_create;
    }
    file.notes = state.notes;
    file.program = state.program;
    return ReplaceStatus::ok;
}

// Why the folder of the file at `path` cannot be opened: for a folder that is not there,
// "the folder b/NEW does not exist" rather than the system's "No such file".
std::string folder_words(const std::string& path, const HostError& error) {
    if (error.fault == HostFault::missing)
        if (std::string missing = missing_folder_text(path); !missing.empty()) return missing;
    return host_words(error);
}

// The system's words for a step refused in `folder` (as the paths spell it, with its
// separator), the folder named where the refusal is its permissions': "Permission denied
// in the folder MENUS".
std::string words_in(const std::string& folder, const HostError& error) {
    std::string words = host_words(error);
    if (error.fault != HostFault::refused) return words;
    std::string named = folder;
    if (named.size() > 1 && (named.back() == '/' || named.back() == '\\')) named.pop_back();
    return words + " in the folder " + openable_folder(named);
}

void open_folders(ReplacementState& state, const std::vector<std::string>& paths) {
    std::vector<FileId> identities;  // each file's folder
    for (const std::string& path : paths) {
        ReplacedFile file;
        file.path = path;
        identities.emplace_back();
        // Whether the path takes a new file is decided on what it finally names, however
        // it is spelled: /dev/stdout or /dev/fd/1 on a pipe is the pipe.
        file.device = host_is_device(path);
        std::string folder;
        HostError error;
        if (!file.device) error = host_final_name(path, folder, file.name);
        if (!file.device && !error) {
            // A folder spelled as one already open is looked at, not opened again.
            const auto spelled =
                std::find_if(state.folders.begin(), state.folders.end(),
                             [&](const HostFolder& other) { return other.path == folder; });
            if (spelled != state.folders.end()) {
                const HostIdentity again = host_path_identity(openable_folder(folder));
                if (again.kind == HostKind::folder && again.id == spelled->id) {
                    identities.back() = spelled->id;
                    file.folder = 0;
                    state.files.push_back(std::move(file));
                    continue;
                }
            }
        }
        HostFolder held;
        if (!file.device && !error) error = host_open_folder(folder, held);
        if (error) file.folder_reason = folder_words(path, error);
        if (file.device || error) {
            state.files.push_back(std::move(file));
            continue;
        }
        identities.back() = held.id;
        file.folder = 0;  // its place in the sorted list is set below
        state.files.push_back(std::move(file));
        const bool known =
            std::any_of(state.folders.begin(), state.folders.end(),
                        [&](const HostFolder& other) { return other.id == held.id; });
        if (known) continue;
        host_learn_file_system(held);  // once a folder: it may read the system's list of mounts
        held.notes = {state.program, state.notes};
        state.folders.push_back(std::move(held));
    }
    // Always taken in one order, so that two runs never wait for each other.
    std::sort(state.folders.begin(), state.folders.end(),
              [](const HostFolder& a, const HostFolder& b) { return a.id < b.id; });
    for (std::size_t at = 0; at < state.files.size(); ++at) {
        ReplacedFile& file = state.files[at];
        if (file.folder < 0) continue;
        for (std::size_t held = 0; held < state.folders.size(); ++held)
            if (state.folders[held].id == identities[at]) file.folder = static_cast<int>(held);
    }
}

// Takes the folder's lock; after a second of waiting, says whom it waits for.
HostError lock_folder(ReplacementState& state, HostFolder& folder) {
    if (HostError refused = host_refusal(HostStep::lock, shown(folder))) return refused;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        HostError error = host_try_lock(folder);
        if (error.fault != HostFault::busy) return error;
        if (waited_a_second(start)) break;
    }
    say(state, shown(folder),
        "waiting for another run, which holds this folder's lock (an interruption stops the "
        "wait)");
    state.waited = true;
    return host_wait_lock(folder);
}

// Takes every folder's lock, in their order; the words of the first that cannot be had,
// or empty.
std::string lock_folders(ReplacementState& state) {
    for (HostFolder& folder : state.folders)
        if (HostError error = lock_folder(state, folder))
            return "cannot lock the folder " + shown(folder) + ": " + host_words(error);
    state.locked = true;
    return std::string();
}

// Takes the locks again after a write in place, for the files made after it and for the
// commit; the marks go, as the locks keep other runs' sweeps off again.
std::string lock_again(ReplacementState& state) {
    if (state.locked) return std::string();
    std::string refused = lock_folders(state);
    if (refused.empty())
        for (ReplacedFile& file : state.files) file.live = HostHandle();
    return refused;
}

// A new or kept file that an earlier run left for one of the replacement's files.
struct Leftover {
    std::size_t file;  // whose
    std::string name;
    std::string compared;  // the name as the file system compares it
    std::string run;       // the process number in its name
    HostIdentity identity;
};

// Finishes what killed runs left for the replacement's files, in every folder at once:
// a run that left a new file had not put all its files in place, so each old file it kept
// gets its name back; a run that left only kept files had, and they go. A file whose name
// is missing gets back the newest kept one. In a folder everyone may write only the run's
// own files are touched; what it may not touch it leaves. Where a kept file of a run that
// had not put all its files in place cannot get its name back, every file of that run stays
// for a later run to finish, and the words returned say which menu is which and where the
// old one is kept; empty when the sweep is done.
std::string sweep_leftovers(ReplacementState& state) {
    std::vector<Leftover> leftovers;
    for (std::size_t at = 0; at < state.folders.size(); ++at) {
        const HostFolder& folder = state.folders[at];
        std::vector<std::string> names;
        if (host_list(folder, names)) continue;
        std::sort(names.begin(), names.end());  // said in one order, whatever the listing's
        const std::size_t limit = folder.name_limit;
        for (const std::string& name : names)
            for (std::size_t file = 0; file < state.files.size(); ++file) {
                const ReplacedFile& entry = state.files[file];
                const std::string compared = host_compared_name(name);
                if (entry.folder != static_cast<int>(at) ||
                    !is_temporary_of(compared, host_compared_name(entry.name), limit))
                    continue;
                Leftover left{file, name, compared, run_of(compared), {}};
                // Anything but a regular file, links named like them included, stays.
                if (host_identity(folder, name, left.identity) ||
                    left.identity.kind != HostKind::regular)
                    break;
                // Another user's, in a shared folder: left as it is, and said by check
                // (foreign_leftovers) rather than on every run.
                if (folder.shared && !host_owns(left.identity)) break;
                // A live run's new file, made before it let its locks go to write a pipe in
                // place: that run commits it.
                if (!is_kept(compared) && host_marked(folder, name)) break;
                leftovers.push_back(left);
                break;
            }
    }
    std::vector<std::string> unfinished;  // the runs that left a new file
    for (const Leftover& left : leftovers)
        if (!is_kept(left.compared)) unfinished.push_back(left.run);
    std::vector<std::string> keep;   // the kept files that could not get their names back
    std::vector<std::string> stuck;  // unfinished runs whose kept files did not all go back
    std::vector<const Leftover*> stuck_kept;  // those kept files
    for (std::size_t file = 0; file < state.files.size(); ++file) {
        const ReplacedFile& entry = state.files[file];
        if (entry.folder < 0) continue;
        const HostFolder& folder = state.folder_of(entry);
        const bool kept = std::any_of(
            leftovers.begin(), leftovers.end(),
            [&](const Leftover& left) { return left.file == file && is_kept(left.compared); });
        if (!kept) continue;  // nothing to give back
        HostIdentity now;
        const bool missing = !host_identity(folder, entry.name, now) &&
                             now.kind == HostKind::missing;
        // The newest kept file of an unfinished run, or where the name is missing of any.
        const Leftover* back = nullptr;
        for (const Leftover& left : leftovers) {
            if (left.file != file || !is_kept(left.compared)) continue;
            const bool of_unfinished = std::find(unfinished.begin(), unfinished.end(), left.run) !=
                                       unfinished.end();
            if ((of_unfinished || missing) &&
                (back == nullptr || left.identity.written > back->identity.written))
                back = &left;
        }
        if (back == nullptr) continue;
        const HostError error = missing ? put_back_step(folder, back->name, entry.name)
                                        : rename_step(folder, back->name, entry.name);
        if (!error) continue;
        say(state, folder.path + back->name,
            "a kept old file could not get back its name " + entry.name + " (" + host_words(error) +
                "); it stays");
        for (const Leftover& left : leftovers)
            if (left.file == file && is_kept(left.compared)) keep.push_back(left.name);
        if (std::find(unfinished.begin(), unfinished.end(), back->run) != unfinished.end()) {
            stuck.push_back(back->run);
            stuck_kept.push_back(back);
        }
    }
    for (const Leftover& left : leftovers) {
        if (std::find(keep.begin(), keep.end(), left.name) != keep.end()) continue;
        // What a later run needs to finish a run this sweep could not: its new files too,
        // which tell that run had not put all its files in place.
        if (std::find(stuck.begin(), stuck.end(), left.run) != stuck.end()) continue;
        const ReplacedFile& entry = state.files[left.file];
        const HostFolder& folder = state.folder_of(entry);
        HostIdentity still;
        if (host_identity(folder, left.name, still) || still.kind != HostKind::regular) continue;
        if (HostError error = remove_step(folder, left.name))
            say(state, folder.path + left.name,
                "a file that an earlier run left could not be removed (" + host_words(error) +
                    "); the next run tries again");
    }
    if (stuck_kept.empty()) return std::string();
    // Which menu is which: one whose name leads elsewhere than its kept old file is new.
    std::string which, where;
    bool mixed = false;
    for (std::size_t file = 0; file < state.files.size(); ++file) {
        const ReplacedFile& entry = state.files[file];
        const Leftover* kept = nullptr;
        for (const Leftover* left : stuck_kept)
            if (left->file == file) kept = left;
        bool is_new = false;
        if (kept != nullptr && entry.folder >= 0) {
            const HostFolder& folder = state.folder_of(entry);
            HostIdentity now;
            is_new = !host_identity(folder, entry.name, now) && now.kind != HostKind::missing &&
                     !same_identity(now, kept->identity) && now.written != kept->identity.written;
            where += (where.empty() ? "" : "; ") + std::string("the old ") + entry.path +
                     " is kept as " + folder.path + kept->name;
        }
        mixed = mixed || is_new;
        which += (which.empty() ? "" : ", ") + entry.path + (is_new ? " is new" : " is old");
    }
    return (mixed ? "the pair is mixed: " + which + "; " : std::string()) + where +
           ", which a later run puts back; nothing was written";
}

// Gives the old file `name` a second name beside it in `kept`: a hard link, or where none
// can be made a copy of its bytes, flushed; either way it keeps its own name. Only an old
// file that may be neither linked nor read is moved to `kept` instead (then `moved`).
HostError keep_old(const HostFolder& folder, const std::string& name, unsigned long process,
                   std::string& kept, bool& moved) {
    moved = false;
    const std::size_t limit = folder.name_limit;
    bool copy = false;  // a link was refused: the names after it are tried by a copy
    HostError error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        kept = kept_name(name, process, attempt, limit);
        if (!copy) {
            error = link_step(folder, name, kept);
            if (!error) return {};
            if (error.fault == HostFault::taken) continue;
            if (error.fault == HostFault::missing) break;  // nothing to keep
            if (error.fault == HostFault::failed) break;   // a copy would fail as well
            // No hard link here (none on this file system, one to another user's file
            // refused, too many links): a copy of its bytes takes the second name.
            copy = true;
        }
        error = copy_step(folder, name, kept);
        if (!error) return {};
        if (error.fault == HostFault::taken) continue;
        if (error.fault != HostFault::refused) break;
        // Another user's file that may be neither linked nor read, in a folder the run may
        // write in: it is moved aside, and put back if the commit fails. A run killed
        // meanwhile leaves it under the second name, where the next sweep gives it back.
        HostIdentity there;
        if (host_identity(folder, kept, there) || there.kind != HostKind::missing) continue;
        error = rename_step(folder, name, kept);
        moved = !error;
        break;
    }
    if (moved && !error) return {};
    kept.clear();
    if (error.fault == HostFault::missing) return {};  // nothing to keep
    return error;
}

}  // namespace

ReplacementState::~ReplacementState() {
    for (ReplacedFile& file : files) {
        file.file.handle = HostHandle();
        file.live = HostHandle();
        if (!file.file.made.empty() && file.folder >= 0) {
            const HostFolder& folder = folder_of(file);
            host_remove(folder, file.file.made);
            forget_unfinished(folder.handle.value, folder.path, file.file.made);
        }
    }
    for (HostFolder& folder : folders) host_release_folder(folder);
}

Replacement::Replacement() : state(std::make_unique<ReplacementState>()) {}
Replacement::~Replacement() = default;

bool lock_replacement(Replacement& replacement, const std::vector<std::string>& paths,
                      std::string_view program, std::ostream& notes, ReplaceFailure& failure) {
    // From here on an interruption removes the new files, whoever the caller is.
    catch_interrupts();
    replacement.state = std::make_unique<ReplacementState>();
    ReplacementState& state = *replacement.state;
    state.program = program;
    state.notes = &notes;
    state.process = host_process();
    if (paths.size() > most_replaced_files) {
        failure = {paths.front(), "more files than one replacement holds (" +
                                      std::to_string(most_replaced_files) + ")"};
        return false;
    }
    open_folders(state, paths);
    if (std::string refused = lock_folders(state); !refused.empty()) {
        failure = {paths.front(), refused};
        replacement.state = std::make_unique<ReplacementState>();
        return false;
    }
    // Only a run that holds the lock may take what another left: a run without it could
    // take the new files of a run still writing them. A sweep that could not finish leaves
    // nothing for this run to write over: a later run mends the pair first.
    const std::string unfinished = sweep_leftovers(state);
    if (!unfinished.empty()) {
        failure = {paths.front(), unfinished};
        replacement.state = std::make_unique<ReplacementState>();
        return false;
    }
    return true;
}

PendingFile& replaced_file(Replacement& replacement, std::size_t at) {
    return replacement.state->files[at].file;
}

namespace {

// The earlier file of the replacement whose name leads to `now` as well; null when none.
const ReplacedFile* earlier_same_file(const ReplacementState& state, std::size_t at,
                                      const HostIdentity& now) {
    for (std::size_t before = 0; before < at; ++before) {
        const ReplacedFile& earlier = state.files[before];
        HostIdentity identity = earlier.old;
        if (earlier.folder >= 0 &&
            (earlier.old_seen ||
             !host_identity(state.folder_of(earlier), earlier.name, identity)) &&
            same_identity(identity, now))
            return &earlier;
    }
    return nullptr;
}

// The earlier file of the replacement with the same name in the same folder, a file not
// made yet that both lead to; null when none.
const ReplacedFile* earlier_same_name(const ReplacementState& state, std::size_t at) {
    const ReplacedFile& entry = state.files[at];
    for (std::size_t before = 0; before < at; ++before) {
        const ReplacedFile& earlier = state.files[before];
        if (earlier.folder == entry.folder &&
            host_compared_name(earlier.name) == host_compared_name(entry.name))
            return &earlier;
    }
    return nullptr;
}

// Whether `folder_now`, the folder the file's path leads to now, is still its locked
// folder; each spelling of a folder is looked at once.
bool still_the_folder(ReplacementState& state, const ReplacedFile& entry,
                      const std::string& folder_now) {
    const std::pair<int, std::string> found{entry.folder, folder_now};
    if (std::find(state.folders_found.begin(), state.folders_found.end(), found) !=
        state.folders_found.end())
        return true;
    const HostIdentity identity = host_path_identity(openable_folder(folder_now));
    if (identity.kind == HostKind::missing || identity.id != state.folder_of(entry).id)
        return false;
    state.folders_found.push_back(found);
    return true;
}

// Makes the new file beside the old one, under a name no file has yet; the words of the
// failure, or empty.
std::string make_new_file(const ReplacementState& state, ReplacedFile& entry) {
    const HostFolder& folder = state.folder_of(entry);
    PendingFile& file = entry.file;
    HostError error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.made = temporary_name(entry.name, state.process, attempt, folder.name_limit);
        error = create_step(folder, file.made, file.handle);
        if (error.fault != HostFault::taken) break;
    }
    if (error) return words_in(folder.path, error);
    note_unfinished(folder.handle.value, folder.path, file.made);
    return std::string();
}

// Why the file `at` may not be made, in the order the checks are made, or empty once its
// new file is made. The path is followed again now that the lock is held, so that a link
// put at it while the run waited is seen: what it names now may be none of the run's
// inputs nor an earlier file of the replacement, and it must still lead into the locked
// folder, to the name the commit will use.
std::string start_refusal(ReplacementState& state, std::size_t at,
                          const std::vector<std::string>& inputs) {
    ReplacedFile& entry = state.files[at];
    if (entry.folder < 0) return entry.folder_reason;
    if (std::string refused = lock_again(state); !refused.empty()) return refused;
    const HostIdentity now = host_path_identity(entry.path);
    if (std::string refused = input_reason(state, now, inputs); !refused.empty()) return refused;
    if (const ReplacedFile* earlier = earlier_same_file(state, at, now))
        return "the same file as " + earlier->path + "; nothing was written";
    std::string folder_now, name_now;
    if (HostError error = host_final_name(entry.path, folder_now, name_now))
        return host_words(error);
    if (name_now != entry.name || !still_the_folder(state, entry, folder_now))
        return state.changed();
    if (const ReplacedFile* earlier = earlier_same_name(state, at))
        return "the same file as " + earlier->path + "; nothing was written";
    const HostFolder& folder = state.folder_of(entry);
    entry.file.target = folder.path + entry.name;
    if (std::string refused = target_refusal(folder, entry.name, state.changed(), entry.old);
        !refused.empty())
        return refused;
    entry.old_seen = true;
    return make_new_file(state, entry);
}

}  // namespace

ReplaceStatus start_file(Replacement& replacement, std::size_t at,
                         const std::vector<std::string>& inputs) {
    ReplacementState& state = *replacement.state;
    ReplacedFile& entry = state.files[at];
    entry.file = PendingFile{};
    entry.old_seen = false;
    if (entry.device) return start_device(state, entry, inputs);
    if (std::string refused = start_refusal(state, at, inputs); !refused.empty()) {
        fail(entry.file, refused);
        return ReplaceStatus::cannot_create;
    }
    return ReplaceStatus::ok;
}

ReplaceStatus finish_file(Replacement& replacement, std::size_t at) {
    ReplacementState& state = *replacement.state;
    ReplacedFile& entry = state.files[at];
    PendingFile& file = entry.file;
    HostError error;
    if (!file.made.empty()) {
        const HostFolder& folder = state.folder_of(entry);
        // Made open to the run alone, it is given its final owner, mode, ACLs and
        // attributes as one step once its bytes are written (whose writing clears the
        // setuid and setgid bits), when nobody else can already hold it open.
        error = host_take_old_attributes(folder, entry.name, entry.old, file.handle, file.made);
        if (!error) error = flush_step(file.handle, file.made);
    }
    const HostError closed = host_close(file.handle);
    if (!error) error = closed;
    if (!error) return ReplaceStatus::ok;
    file.reason = host_words(error);
    if (!file.made.empty()) {
        const HostFolder& folder = state.folder_of(entry);
        remove_step(folder, file.made);
        forget_unfinished(folder.handle.value, folder.path, file.made);
        file.made.clear();
    }
    return ReplaceStatus::write_failed;
}

namespace {

// Puts back what a failed commit changed: the old files, or no file where there was none.
// False when that failed for a file: its kept old file then stays, and so do the new files
// not put in place, so that the next run's sweep sees an unfinished run and puts the old
// files back. The notes say which file is new and which old.
bool undo_commit(ReplacementState& state) {
    std::string mixed;  // what the files are now, where the undoing failed
    bool undone = true;
    for (ReplacedFile& file : state.files) {
        if (file.folder < 0) continue;
        const HostFolder& folder = state.folder_of(file);
        HostError error;
        if (!file.kept.empty() && (file.in_place || file.kept_by_rename)) {
            error = rename_step(folder, file.kept, file.name);
        } else if (file.in_place) {
            error = remove_step(folder, file.name);
        } else if (!file.kept.empty()) {
            remove_step(folder, file.kept);
            file.kept.clear();
        }
        if (error) {
            undone = false;
            say(state, file.path,
                "the old file could not be put back (" + host_words(error) +
                    "): it is the new one" +
                    (file.kept.empty() ? std::string()
                                       : ", and the old one is kept as " + folder.path + file.kept +
                                             " until the next run puts it back"));
            mixed += file.path + " is new; ";
            continue;
        }
        mixed += file.path + " is old; ";
        if (file.in_place) file.file.made.clear();  // renamed in and taken away again
        file.kept.clear();
        file.in_place = false;
    }
    if (!undone) say(state, state.files.front().path, mixed.substr(0, mixed.size() - 2));
    return undone;
}

}  // namespace

ReplaceStatus commit_replacement(Replacement& replacement, ReplaceFailure& failure) {
    ReplacementState& state = *replacement.state;
    // Taken again, where a write in place let them go, before the signals wait.
    if (std::string refused = lock_again(state); !refused.empty()) {
        failure = {state.files.front().path, refused};
        return ReplaceStatus::write_failed;
    }
    hold_interrupts();
    bool ok = true;
    for (std::size_t at = 0; ok && at < state.files.size(); ++at) {
        ReplacedFile& file = state.files[at];
        if (file.file.made.empty()) continue;
        const HostFolder& folder = state.folder_of(file);
        if (HostError error = keep_old(folder, file.name, state.process, file.kept,
                                       file.kept_by_rename)) {
            failure = {file.path, host_words(error)};
            ok = false;
        }
    }
    for (std::size_t at = 0; ok && at < state.files.size(); ++at) {
        ReplacedFile& file = state.files[at];
        if (file.file.made.empty()) continue;
        const HostFolder& folder = state.folder_of(file);
        if (HostError error = rename_step(folder, file.file.made, file.name)) {
            failure = {file.path, host_words(error)};
            ok = false;
            break;
        }
        file.in_place = true;
        forget_unfinished(folder.handle.value, folder.path, file.file.made);
    }
    if (!ok) {
        // The new files not renamed in go with the rest of what was not committed, unless
        // the old files could not all come back: then they tell the next run so.
        const bool undone = undo_commit(state);
        for (ReplacedFile& file : state.files) {
            if (file.in_place || file.file.made.empty()) continue;
            const HostFolder& folder = state.folder_of(file);
            if (undone) remove_step(folder, file.file.made);
            forget_unfinished(folder.handle.value, folder.path, file.file.made);
            file.file.made.clear();
        }
        for (const HostFolder& folder : state.folders) host_flush_folder(folder);
        release_interrupts();
        return ReplaceStatus::write_failed;
    }
    for (ReplacedFile& file : state.files) {
        if (!file.kept.empty()) {
            const HostFolder& folder = state.folder_of(file);
            if (HostError error = remove_step(folder, file.kept))
                say(state, folder.path + file.kept,
                    "the old file's second name could not be removed (" + host_words(error) +
                        "); the new files are in place, and the next run removes it");
        }
        file.kept.clear();
        file.file.made.clear();
    }
    // The new files are in place and stay there: a folder that cannot be flushed only
    // means that a crash soon after may bring back the old ones, which is worth saying.
    for (const HostFolder& folder : state.folders)
        if (HostError error = host_flush_folder(folder)) {
            say(state, shown(folder),
                "the new files are in place, but the folder could not be flushed (" +
                    host_words(error) + "); a crash may yet bring back the old ones");
            break;
        }
    settle_interrupts();
    return ReplaceStatus::ok;
}

std::string replace_refusal(const std::string& path) {
    if (host_is_device(path)) {
        HostHandle device;
        if (HostError error = host_open_device(path, device)) return host_words(error);
        // qdx finds it when its first write fails, and says so in these words.
        if (HostError error = host_device_refusal(path)) return host_words(error);
        return std::string();
    }
    std::string folder_path, name;
    if (HostError error = host_final_name(path, folder_path, name))
        return folder_words(path, error);
    HostFolder folder;
    if (HostError error = host_open_folder(folder_path, folder)) return folder_words(path, error);
    host_learn_file_system(folder);
    HostIdentity old;
    std::string refused = target_refusal(folder, name, nullptr, old);
    // qdx finds it when the rename is refused, and leaves the old files: a failed write.
    if (refused.empty() && host_unchangeable(folder, name))
        refused = "it or its folder is immutable or append-only, so that no run can replace it";
    if (HostError mounted = host_mounted_over(folder, name); refused.empty() && mounted)
        refused = "a file is mounted over it, so that no run can rename a new menu over it (" +
                  host_words(mounted) + ")";
    if (!refused.empty()) return refused;
    // The lock opens the folder to read it, and the sweep lists it.
    if (HostError error = host_may_use_folder(folder_path)) return words_in(folder_path, error);
    return std::string();
}

std::vector<std::string> foreign_leftovers(const std::string& path) {
    std::vector<std::string> found;
    if (host_is_device(path)) return found;
    std::string folder_path, name;
    HostFolder folder;
    if (host_final_name(path, folder_path, name) || host_open_folder(folder_path, folder) ||
        !folder.shared)
        return found;
    host_learn_file_system(folder);
    std::vector<std::string> names;
    if (host_list(folder, names)) return found;
    std::sort(names.begin(), names.end());
    for (const std::string& left : names) {
        HostIdentity identity;
        if (is_temporary_of(host_compared_name(left), host_compared_name(name),
                            folder.name_limit) &&
            !host_identity(folder, left, identity) && identity.kind == HostKind::regular &&
            !host_owns(identity))
            found.push_back(folder.path + left);
    }
    return found;
}

bool same_replaced_file(const std::string& a, const std::string& b) {
    if (same_identity(host_path_identity(a), host_path_identity(b))) return true;
    std::string folders[2], names[2];
    HostIdentity identities[2];
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        if (host_final_name(*paths[i], folders[i], names[i])) return false;
        identities[i] = host_path_identity(openable_folder(folders[i]));
    }
    return host_compared_name(names[0]) == host_compared_name(names[1]) &&
           same_identity(identities[0], identities[1]);
}

ReplaceStatus replace_files(const std::vector<WholeFile>& files,
                            const std::vector<std::string>& inputs, std::string_view program,
                            std::ostream& notes, ReplaceFailure& failure) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const WholeFile& file : files) paths.push_back(file.path);
    Replacement replacement;
    if (!lock_replacement(replacement, paths, program, notes, failure))
        return ReplaceStatus::write_failed;
    for (std::size_t at = 0; at < files.size(); ++at) {
        ReplaceStatus status = start_file(replacement, at, inputs);
        PendingFile& file = replaced_file(replacement, at);
        if (status == ReplaceStatus::ok && !write_pending(file, files[at].bytes))
            status = ReplaceStatus::write_failed;
        if (status == ReplaceStatus::ok) status = finish_file(replacement, at);
        if (status != ReplaceStatus::ok) {
            failure = {files[at].path, file.reason};
            return status;
        }
    }
    return commit_replacement(replacement, failure);
}
