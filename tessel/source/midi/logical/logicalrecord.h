#pragma once
// The fixed 222-byte record of a ".log" logical preset, whose numbers are
// stored most significant byte first. The preset reader turns the record into
// the machine's order in place before it reads any field; these functions fix
// which bytes are numbers of which width (the fields' meaning is the
// reader's). The reader reads 224 bytes; the two beyond the record are never
// touched.

#include "base/object/ftypes.h"

namespace LogicalRecord
{

constexpr int32 kRecordSize = 222;
constexpr int32 kReadSize = 224;

// Reverses the 16- and 32-bit fields of offsets 0 to 219 in place.
void swapRecord(uint8* record);
// swapRecord, then the 16-bit field at offset 220; answers true.
bool swapPresetRecord(uint8* record);

} // namespace LogicalRecord
