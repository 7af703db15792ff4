#pragma once
// The file steps preset lists and the pool share. A preset file is written to
// a temporary name in its folder and takes its own name only once every byte
// is on the disk, so a failed write never leaves a partial file and never
// costs the previous one.

#include "base/object/ftypes.h"

#include <functional>

class FNPath;
class FStream;

namespace PresetFiles
{

// Writes through `write` (which answers whether its document was written) to
// a new file beside `target`, then renames it to the target: with `replace`
// over an existing file, otherwise failing when one exists. The temporary
// file is removed on every failure.
bool writeSafely(const FNPath& target, const std::function<bool(FStream&)>& write, bool replace);

// The stream of an existing file for reading, or null; closed with close().
FStream* openForReading(const FNPath& path);
void close(FStream* stream);

} // namespace PresetFiles
