#pragma once
// The user's home trash as the freedesktop.org trash convention lays it out:
// $XDG_DATA_HOME/Trash (else ~/.local/share/Trash) with "files/" holding the
// trashed entries and "info/<name>.trashinfo" telling where each came from and
// when it was trashed. File managers show and restore what lands there.
//
// An entry keeps its own name in the trash. When that name is taken (in
// "files/" or by an info file), nothing is moved and the caller is told, so it
// can rename the entry and try again. The info file is made first and
// exclusively, which reserves the name; the entry then moves in without
// replacing anything.

#include <string>

namespace Platform
{

// The home trash folder, without a trailing separator; with `create`, the
// folder and its "files" and "info" folders are made when missing (mode 0700).
bool homeTrashFolder(std::string& path, bool create);

enum TrashResult
{
    kTrashDone = 0,
    kTrashNameTaken = 1, // an entry of that name is already in the trash
    kTrashFailed = 2     // no trash, the entry is missing, or the move failed
};

// Moves the file, folder or link at the absolute `path` into the home trash.
// The system's error number goes to `error` on failure (EXDEV: the entry lies
// on another device than the trash, which this layer does not move across).
TrashResult moveToTrash(const char* path, int* error);

} // namespace Platform
