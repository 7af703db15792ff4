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

} // namespace LogicalPresetFile
