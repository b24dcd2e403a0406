// The commit and the abandoning of a replacement, the same on every host.
#include "platform/replacement.hpp"

#include "platform/interrupts.hpp"
#include "platform/replacement_host.hpp"

namespace {

void flush_all(const Replacement& replacement) {
    for (const ReplacedFolder& folder : replacement.folders) flush_names(folder);
}

// Puts back what a failed commit changed: the old files, or no file where there was none.
void undo_commit(Replacement& replacement) {
    for (ReplacedFile& file : replacement.files) {
        if (file.folder < 0) continue;
        const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(file.folder)];
        if (!file.kept.empty() && (file.in_place || file.kept_by_rename)) {
            rename_in(folder, file.kept, file.name);
            file.kept.clear();
        } else if (file.in_place) {
            remove_name(folder, file.name);
        }
        if (!file.kept.empty()) remove_name(folder, file.kept);
        file.kept.clear();
        file.in_place = false;
        file.file.made.clear();  // renamed in and taken away again, or removed below
    }
}

}  // namespace

bool lock_replacement(const std::vector<std::string>& paths, Replacement& replacement) {
    open_folders(paths, replacement);
    for (ReplacedFolder& folder : replacement.folders) {
        if (!lock_folder(folder)) {
            std::string reason = "cannot lock the folder ";
            reason.append(folder.path.empty() ? std::string(".") : folder.path);
            replacement.reason = reason.append(": ").append(system_reason());
            abandon_replacement(replacement);
            return false;
        }
    }
    // Only a run that holds the lock may take what another left: a run without it could
    // take the new files of a run still writing them.
    for (std::size_t at = 0; at < replacement.folders.size(); ++at) {
        std::vector<std::string> bases;
        for (const ReplacedFile& file : replacement.files)
            if (file.folder == static_cast<int>(at)) bases.push_back(file.name);
        sweep_leftovers(replacement.folders[at], bases);
    }
    return true;
}

ReplaceStatus commit_replacement(Replacement& replacement) {
    hold_interrupts();
    bool ok = true;
    for (std::size_t at = 0; ok && at < replacement.files.size(); ++at) {
        ReplacedFile& file = replacement.files[at];
        if (file.file.made.empty()) continue;
        const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(file.folder)];
        if (!keep_old(folder, file.name, file.kept, file.kept_by_rename)) {
            replacement.failed = at;
            replacement.reason = system_reason();
            ok = false;
        }
    }
    for (std::size_t at = 0; ok && at < replacement.files.size(); ++at) {
        ReplacedFile& file = replacement.files[at];
        if (file.file.made.empty()) continue;
        const ReplacedFolder& folder = replacement.folders[static_cast<std::size_t>(file.folder)];
        if (!rename_in(folder, file.file.made, file.name)) {
            replacement.failed = at;
            replacement.reason = system_reason();
            ok = false;
            break;
        }
        file.in_place = true;
        forget_unfinished(folder.handle, folder.path, file.file.made);
    }
    if (!ok) {
        // The new files not renamed in go with the rest of what was not committed.
        for (ReplacedFile& file : replacement.files)
            if (!file.in_place && !file.file.made.empty()) {
                const ReplacedFolder& folder =
                    replacement.folders[static_cast<std::size_t>(file.folder)];
                remove_name(folder, file.file.made);
                forget_unfinished(folder.handle, folder.path, file.file.made);
            }
        undo_commit(replacement);
        flush_all(replacement);
        release_interrupts();
        return ReplaceStatus::write_failed;
    }
    for (ReplacedFile& file : replacement.files) {
        if (!file.kept.empty())
            remove_name(replacement.folders[static_cast<std::size_t>(file.folder)], file.kept);
        file.kept.clear();
        file.file.made.clear();
    }
    // The new files are in place and stay there: a folder that cannot be flushed only
    // means that a crash soon after may bring back the old ones, which is worth saying.
    for (const ReplacedFolder& folder : replacement.folders)
        if (!flush_names(folder) && replacement.unflushed.empty())
            replacement.unflushed = (folder.path.empty() ? std::string(".") : folder.path) +
                                    ": the new files are in place, but the folder could not be "
                                    "flushed (" +
                                    system_reason() + "); a crash may yet bring back the old ones";
    settle_interrupts();
    return ReplaceStatus::ok;
}

void abandon_replacement(Replacement& replacement) {
    for (ReplacedFile& file : replacement.files) {
        close_pending(file.file);
        if (!file.file.made.empty() && file.folder >= 0) {
            const ReplacedFolder& folder =
                replacement.folders[static_cast<std::size_t>(file.folder)];
            remove_name(folder, file.file.made);
            forget_unfinished(folder.handle, folder.path, file.file.made);
        }
        file.file.made.clear();
    }
    for (ReplacedFolder& folder : replacement.folders) release_folder(folder);
    replacement.folders.clear();
}

ReplaceStatus replace_file(const std::string& path, std::string_view head, std::string_view body) {
    Replacement replacement;
    if (!lock_replacement({path}, replacement)) return ReplaceStatus::write_failed;
    ReplaceStatus status = start_file(replacement, 0, {});
    if (status != ReplaceStatus::ok) return status;
    PendingFile& file = replacement.files[0].file;
    if (!write_pending(file, head) || !write_pending(file, body))
        return ReplaceStatus::write_failed;
    status = finish_file(replacement, 0);
    if (status == ReplaceStatus::ok) status = commit_replacement(replacement);
    return status;
}
