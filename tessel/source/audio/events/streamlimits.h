#pragma once
// Counts stored in the event records are outside input: they are bounded by
// the bytes the stream (or the object being read) still holds and read in
// pieces, never used to size a buffer up front.

#include "base/object/ftypes.h"

#include <string>

class FArchive;

// The bytes left to read: of the object being read in a binary object
// archive, else of the stream; 0 when nothing is known to remain.
int64 bytesLeftToRead(FArchive& archive);
// Reads and drops count bytes; false when fewer remain or a read is short.
bool skipBytes(FArchive& archive, int64 count);
// Reads count bytes into text; the same failures.
bool readBoundedBytes(FArchive& archive, int64 count, std::string& text);
