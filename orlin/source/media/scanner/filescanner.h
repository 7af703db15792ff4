#pragma once
// What the scanner asks of the file system about one path: the medium it
// hands to the folder scan, the file attributes of that medium, and whether a
// file changed since its medium (or its stored record) was made.
//
// Dates are whole seconds taken as an unsigned 32-bit number, the form the
// database stores; a value with upper bits set never equals a file's date.

#include "base/object/ftypes.h"

class FNPath;

namespace WzMedia
{

class IAttributes;
class IMedium;
class MediaBaseFileInfo;

// A folder whose dates cannot be read counts as changed once its stored date
// is older than this.
constexpr int64 kFolderRecheckSeconds = 172800;

// The medium of a path with its file attributes, one reference for the
// caller; null while the program quits. A file no medium factory takes is
// null with `existingOnly`, else a plain medium. A folder is the registry's
// folder medium, or a plain medium with "MediaType" "Folder" while no
// factory makes one.
IMedium* createMedium(FNPath& path, bool existingOnly);

// "FilePath", "FileName", "FileSize", "FileType" (only when the set has
// none) and the two dates the file system reports.
void fillFileAttributes(FNPath& path, IAttributes& attributes);

// Whether the file differs from the medium made of it before; `now` in
// seconds since 1970.
bool isModified(FNPath& path, IMedium* medium, int64 now);
bool isModified(FNPath& path, IMedium* medium);

// Whether the stored record of a path must be written again: a renamed file,
// or another modification date.
bool needsUpdate(FNPath& path, const MediaBaseFileInfo& stored, int64 now);
bool needsUpdate(FNPath& path, const MediaBaseFileInfo& stored);

// A folder, or a file the file system opens for reading.
bool canOpen(FNPath& path);

// The wait before the next try at an unreadable folder, by the tries left;
// the fewer are left, the longer the wait.
int32 rescanDelay(int32 retriesLeft);

} // namespace WzMedia
