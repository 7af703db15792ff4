#pragma once
// Logical presets as files: an ".lpr" file holds the preset's stored form
// (`logicalPreset::savePreset`, little-endian) byte for byte, with no header
// of its own. Paths are native UTF-8 paths.

#include "base/object/ftypes.h"

class logicalPreset;

namespace LogicalPresetFile
{

// Files larger than this are no presets; the reader refuses them before it
// allocates anything.
constexpr int64 kMaxFileSize = 16 * 1024 * 1024;

// Writes beside the target, syncs and renames over it: a failed write keeps
// the file that was there.
bool write(logicalPreset& preset, const char* path);
// False (the preset unchanged) for a missing, oversized or unreadable file.
bool read(const char* path, logicalPreset& preset);

// The older ".log" file: one record of 222 bytes, numbers most significant
// byte first. Builds the preset's condition list (bracketed, the record's
// conditions joined by AND), its action list and its function from the
// file's bytes; false, the preset unchanged, for fewer than 222 bytes (the
// two bytes after the record are not used).
bool fromOldRecord(const uint8* bytes, int64 size, logicalPreset& preset);
// Every ".log" file of the folder gets an ".lpr" of the same name beside it;
// the older file stays, and an ".lpr" that exists already is never
// replaced. Answers how many files were written.
int32 convertOldPresets(const char* folder);

} // namespace LogicalPresetFile
