#include "model/devices/channels/pmixergroupdbvalue.h"

#include "base/archive/fattributes.h"
#include "base/streams/fstreamer.h"

CM_IMPLEMENT_CLASS(PMixerGroupdBValue, UFloatDefValue, 1);

double PMixerGroupdBValue::limitGroupDelta(double delta) const
{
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
    enableNotify(false);
    setFloat(static_cast<float>(position));
    enableNotify(wasOn);
    update();
    return true;
}
