/*
 * Converts fader positions to dB and back so that a group can move levels relative to a stored
 * anchor. storeGroupReference sets the anchor, getGroupDelta measures the edited level's move from
 * it, limitGroupDelta caps that move and applyGroupDelta places a member from its own anchor. The
 * anchor is saved with the level.
 */
#include "model/devices/channels/pmixergroupdbvalue.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/streams/fstreamer.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(PMixerGroupdBValue, UFloatDefValue, 1);

double PMixerGroupdBValue::positionToDb(double normalized)
{
    // The negated test sends NaN to silence too, before log10 sees it. Position 0.25 gives about
    // -6.02 dB.
    if (!(normalized >= kSilentLevel)) return kSilentDb;
    return 20.0 * std::log10(2.0 * normalized);
}

void PMixerGroupdBValue::storeGroupReference()
{
    groupReference = getFloat() < kSilentLevel ? kSilentDb : positionToDb(getNormalized());
}

void PMixerGroupdBValue::applyGroupDelta(double delta)
{
    // The anchor stays put, so repeated deltas don't add up: anchor -6.02 and delta +6.02 give
    // 0.5. The cap matters when the delta was not limited.
    const double position = std::min(1.0, std::pow(10.0, (delta + groupReference) * 0.05) * 0.5);
    setNormalized(static_cast<float>(position));
}

double PMixerGroupdBValue::getGroupDelta() const
{
    const double now = getFloat() < kSilentLevel ? kSilentDb : positionToDb(getNormalized());
    return now - groupReference;
}

bool PMixerGroupdBValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeFloat(getFloat()) && stream->writeDouble(groupReference) &&
           stream->writeDouble(0.0);
}

bool PMixerGroupdBValue::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    float value = 0.0f;
    double anchor = 0.0;
    double reserved = 0.0;
    // Nothing is stored until all three reads succeed, so a short stream leaves level and anchor
    // unchanged.
    if (!stream || !stream->readFloat(value) || !stream->readDouble(anchor) || !stream->readDouble(reserved))
        return false;
    groupReference = anchor;
    setFloat(value);
    if (reserved != 0.0) storeGroupReference();
    return true;
}

double PMixerGroupdBValue::limitGroupDelta(double delta) const
{
    // Anchor -3 with delta 12 would reach +9, so about 9.02 is returned.
    if (groupReference + delta > kGroupLimitDb) return kGroupLimitDb - groupReference;
    return delta;
}

bool PMixerGroupdBValue::storeAttributes(FAttributes& attributes)
{
    attributes.setFloat("Value", getFloat());
    attributes.setFloat("AnchorValue", groupReference);
    return true;
}

bool PMixerGroupdBValue::restoreAttributes(FAttributes& attributes)
{
    double number = 0.0;
    if (attributes.getFloat("AnchorValue", number)) groupReference = number;
    if (attributes.getFloat("Value", number)) setFloat(static_cast<float>(number));
    return true;
}

bool PMixerGroupdBValue::readLegacy(Veltraxon::FStreamer& stream)
{
    int32 position = 0;
    double dropped = 0.0;
    if (!stream.readInt32(position) || !stream.readDouble(dropped) || !stream.readDouble(dropped))
        return false;
    const bool wasOn = isNotifyEnabled();
    // Notices stay off until the anchor matches the new level.
    enableNotify(false);
    setFloat(static_cast<float>(position));
    enableNotify(wasOn);
    storeGroupReference();
    update();
    return true;
}
