#pragma once
// The plug-in record of the mixer's older binary form (effect returns,
// master inserts and instruments): slot index, identifier, "on" state and
// the plug-in's state bytes. Reading the header and bringing the plug-in
// back into a slot are shared by the three sections of the older reader.

#include "base/object/ftypes.h"
#include "base/strings/vstring.h"

#include <string>
#include <vector>

namespace Veltraxon
{
class FStreamer;
}
class ASlot;

struct QebPluginRecord
{
    static constexpr int32 kMaxSlotIndex = 32;
    static constexpr int32 kMaxStateSize = 0x0FFFFFFF;

    int32 slotIndex = 0;
    std::string identifier;
    int16 on = 0;
    int32 stateSize = 0;
};

// Reads everything before the state bytes. False on a short stream, a slot
// index below 0 or above 32, an identifier that reads as "Error" (a byte
// count below 1), or a state size below 0 or above 0x0FFFFFFF; the section
// then ends. A reader of our own form, whose folder has more slots than the
// older one, passes its own highest slot index.
bool readPluginRecordHeader(Veltraxon::FStreamer& stream, QebPluginRecord& record,
                            int32 maxSlotIndex = QebPluginRecord::kMaxSlotIndex);

enum class QebPluginSection
{
    kEffectReturn,
    kMasterInsert,
    kInstrument,
};

enum class QebRestoreOutcome
{
    kRestored,    // the plug-in is back with its state
    kPlaceholder, // a placeholder stands in and keeps the state
    kFailed,      // nothing could be made, or the state did not restore
};

// Brings the record's plug-in back into `slot` (an `APluginSlot`) and reads
// the record's state bytes from the stream, but only when the stream holds
// that many. `displayName` gets the plug-in's display name. On kRestored and
// kPlaceholder the stream stands after the state bytes; on kFailed it stands
// where they begin, and the caller skips them (a stream too short for them
// is broken).
QebRestoreOutcome restorePluginRecord(Veltraxon::FStreamer& stream, const QebPluginRecord& record,
                                      ASlot* slot, QebPluginSection section, Veltraxon::String& displayName);

// Steps over the record's state bytes by reading them, so that it never
// passes the stream's end: false when the stream holds fewer.
bool skipPluginState(Veltraxon::FStreamer& stream, const QebPluginRecord& record);

// Exactly `count` bytes onto the end of `bytes`, read in steps so that a
// hostile count costs no more memory than the stream really holds; false
// when the stream ends first. The binary readers of plug-in state share it.
bool readPluginBytes(Veltraxon::FStreamer& stream, int64 count, std::vector<uint8>& bytes);
