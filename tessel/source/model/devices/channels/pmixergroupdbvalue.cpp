#include "model/devices/channels/pmixergroupdbvalue.h"

#include "base/streams/fstreamer.h"

CM_IMPLEMENT_CLASS(PMixerGroupdBValue, UFloatDefValue, 1);

double PMixerGroupdBValue::limitGroupDelta(double delta) const
{
    if (groupReference + delta > kGroupLimitDb) return kGroupLimitDb - groupReference;
    return delta;
}

bool PMixerGroupdBValue::readLegacy(Veltraxon::FStreamer& stream)
{
    int32 position = 0;
    double dropped = 0.0;
    if (!stream.readInt32(position) || !stream.readDouble(dropped) || !stream.readDouble(dropped))
        return false;
    const bool wasOn = isNotifyEnabled();
    enableNotify(false);
    setFloat(static_cast<float>(position));
    enableNotify(wasOn);
    update();
    return true;
}
