#pragma once
// PMediaFileSystem: the file operations performed on media files that the
// media database follows: replacing a file by a new one, deleting one, and
// telling whether one can be written. Each replacement and deletion is
// counted and told to the media database (through IMediaSearch, when it is
// open), which reads the file's row anew or drops it.
//
// A replacement never leaves a half-written original: the new file is synced
// to the disk, then renamed over the original (one step on one volume), and
// the folder synced after.

#include "base/object/ftypes.h"

class FPath;

class PMediaFileSystem
{
public:
    // Whether this process may write the file and its mode allows it.
    static bool isWritable(FPath* path);
    // A write-protected file this process may make writable.
    static bool canMakeWritable(FPath* path);
    static bool makeWritable(FPath* path);
    // The replacement takes the original's path; false, both files as they
    // were, when that fails.
    static bool replaceFile(FPath* original, FPath* replacement);
    static bool deleteFile(FPath* path);
    // The database is to refresh the file's entry (a path outside the native
    // file system is only counted).
    static void updateFile(FPath* path);
    // How many refreshes were asked for since the start.
    static int32 countUpdates();
};
