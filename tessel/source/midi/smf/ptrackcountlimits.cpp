#include "midi/smf/ptrackcountlimits.h"

#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mroot.h"
#include "model/tracks/mdevicetrackcounter.h"
#include "model/tracks/mdevicetrackevent.h"

#include <cstring>

namespace
{

// The audio device's channel kind of audio-track channels.
constexpr int32 kTrackLimitsAudioChannelKind = 1;

bool trackLimitsNameIs(const char8* name, const char8* a, const char8* b = nullptr)
{
    return name && (std::strcmp(name, a) == 0 || (b && std::strcmp(name, b) == 0));
}

bool trackLimitsIsAudio(const char8* name)
{
    return trackLimitsNameIs(name, "Audio", "MAudioTrackEvent");
}

bool trackLimitsIsFx(const char8* name)
{
    return trackLimitsNameIs(name, "FX Channel");
}

} // namespace

bool PTrackCountLimits::getFreeCount(const char8* typeName, int32& free) const
{
    if (trackLimitsIsAudio(typeName))
    {
        PStudio* studio = PStudio::instance();
        auto* device =
            studio ? static_cast<PAudioDevice*>(studio->findDeviceOfClass("PAudioDevice")) : nullptr;
        if (!device) return false;
        free = device->remainingChannels(kTrackLimitsAudioChannelKind) - pendingAudio;
        return true;
    }
    if (trackLimitsIsFx(typeName) && root)
    {
        MDeviceTrackCounter counter(MDeviceTrackEvent::kEffectChannel);
        root->forEachTrack(counter, false, false);
        free = kMaxFxChannelTracks - counter.getCount() - pendingFx;
        return true;
    }
    return false;
}

bool PTrackCountLimits::canAdd(const char8* typeName, int32 count) const
{
    int32 free = 0;
    return !getFreeCount(typeName, free) || free >= count;
}

bool PTrackCountLimits::canAddOne(const CmObject* object) const
{
    int32 free = 0;
    return !object || !getFreeCount(object->className(), free) || free > 0;
}

bool PTrackCountLimits::addPending(const char8* typeName, int32 count)
{
    int32* pending = nullptr;
    if (trackLimitsIsAudio(typeName))
        pending = &pendingAudio;
    else if (trackLimitsNameIs(typeName, "Instrument", "MInstrumentTrackEvent"))
        pending = &pendingInstrument;
    else if (trackLimitsNameIs(typeName, "MIDI", "MMidiTrackEvent"))
        pending = &pendingMidi;
    else if (trackLimitsIsFx(typeName))
        pending = &pendingFx;
    else if (trackLimitsNameIs(typeName, "Group Channel"))
        pending = &pendingGroup;
    else
        return trackLimitsNameIs(typeName, kVideoTrackClass);
    *pending += count;
    return true;
}

bool PTrackCountLimits::addPendingFor(const CmObject* object)
{
    return object && addPending(object->className(), 1);
}

const char16* PTrackCountLimits::getLimitMessage(const char8* typeName)
{
    static const UTranslatedString audio("Can not add more tracks. The audio track count is at the limit.");
    static const UTranslatedString group("Can not add more tracks. The group channel count is at the limit.");
    static const UTranslatedString fx("Can not add more tracks. The fx channel count is at the limit.");
    static const UTranslatedString midi("Can not add more tracks. The MIDI track count is at the limit.");
    static const UTranslatedString instrument(
        "Can not add more tracks. The instrument track count is at the limit.");
    static const UTranslatedString other(
        "Can not add more tracks. The track count for this track type is at the limit.");
    if (trackLimitsIsAudio(typeName)) return audio.getText();
    if (trackLimitsNameIs(typeName, "Group Channel")) return group.getText();
    if (trackLimitsIsFx(typeName)) return fx.getText();
    if (trackLimitsNameIs(typeName, "MIDI", "MMidiTrackEvent")) return midi.getText();
    if (trackLimitsNameIs(typeName, "Instrument", "MInstrumentTrackEvent")) return instrument.getText();
    return other.getText();
}

void PTrackCountLimits::showLimitMessage(const char8* typeName)
{
    UAlert::showMessage(getLimitMessage(typeName));
}
