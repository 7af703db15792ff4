/*
 * Changes the velocity of note-ons above a threshold and hands the events on. The parameters exist
 * twice: as values that are edited, shown and saved, and as atomics that sendEvent reads. An edit
 * runs through acceptValueChange and copyLive into the atomics; automation runs the other way,
 * through handleParameterEvent into the atomics and later through syncOnGui into the values.
 * Loading a stored state ends with copyLive, so that events use the loaded numbers.
 */
#include "midi/effects/builtin/midicompressor.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "base/values/ustringlistvalue.h"
#include "midi/pmidievent.h"

#include <algorithm>
#include <cmath>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass MidiCompressor::classRecord(
    "MidiCompressor", &PMidiEffectBase::classRecord, []() -> CmObject* { return new MidiCompressor; },
    sizeof(MidiCompressor), 1);

namespace
{

// The index into this list is also the index into kRatioFactors and the number that gets saved, so
// an entry added in the middle would change what stored ratios mean. The null pointer ends the
// list.
const char16* const kRatioTexts[] = {u"1:4", u"1:2", u"2:3", u"1:1", u"3:2", u"2:1",
                                     u"3:1", u"4:1", u"6:1", u"8:1", nullptr};
// "2:3" divides by 0.75, as the effect always has.
constexpr double kRatioFactors[MidiCompressor::kRatioCount] = {0.25, 0.5, 0.75, 1.0, 1.5,
                                                               2.0,  3.0, 4.0,  6.0, 8.0};

} // namespace

MidiCompressor::MidiCompressor()
    : PMidiEffectBase(ParaEffects::kCompressorId, u"Compress", nullptr, 0, true, false),
      ratio(new UStringListValue(kRatioTexts))
{
    channel.setValue(0);
    threshold.setValue(80);
    // Index 3 is "1:1" with factor 1.0, so together with gain 0 a new effect leaves velocities as
    // they are.
    ratio->setValue(3);
    gain.setValue(0);
    gain.setDisplayOnly(true);
    copyLive();
    fetchAllParameters();
}

MidiCompressor::~MidiCompressor()
{
    // Gives back the reference that came with the constructor's new; ratio is the one parameter
    // held by pointer.
    ratio->releaseRef();
}

// An index outside the table gives the neutral 1.0, so sendEvent never divides by zero.
double MidiCompressor::factorOf(int32 ratioIndex)
{
    return ratioIndex >= 0 && ratioIndex < kRatioCount ? kRatioFactors[ratioIndex] : 1.0;
}

const std::vector<PParamInfo>& MidiCompressor::table()
{
    static const std::vector<PParamInfo> rows = {
        {kChannel, PPARAM_MEMBER(MidiCompressor, channel), "channel", nullptr, nullptr, 0, 0},
        {kThreshold, PPARAM_MEMBER(MidiCompressor, threshold), "threshold", nullptr, nullptr, 0, 0},
        {kRatio, [](PDeviceNode* n) -> UValue* { return static_cast<MidiCompressor*>(n)->ratio; }, "ratio",
         nullptr, nullptr, 0, 0},
        {kGain, PPARAM_MEMBER(MidiCompressor, gain), "gain", nullptr, nullptr, 0, 0},
    };
    return rows;
}

std::intptr_t MidiCompressor::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

void MidiCompressor::copyLive()
{
    // The ratio is copied as index and as factor: syncOnGui needs the index, while sendEvent
    // divides by the factor without a table lookup.
    liveRatio.store(ratio->getValue(), std::memory_order_relaxed);
    liveFactor.store(factorOf(ratio->getValue()), std::memory_order_relaxed);
    liveThreshold.store(threshold.getValue(), std::memory_order_relaxed);
    liveGain.store(gain.getValue(), std::memory_order_relaxed);
}

void MidiCompressor::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffectBase::attach(channelOwner, slot, insert, send);
    // A further attach keeps the lanes registered by the first one. The channel gets no lane, in
    // line with getParameterName answering false for it.
    if (automationRegistered) return;
    automationRegistered = true;
    for (int32 tag : {kThreshold, kRatio, kGain})
        registerParameter(tag);
}

bool MidiCompressor::acceptValueChange(UValue* /*value*/, double /*time*/)
{
    setModified();
    // Nothing is copied back while the values follow the live copies. syncOnGui sets the threshold
    // first, and a copyLive at that point would put the old ratio and gain over the ones
    // automation had just stored.
    if (!isFollowingLive()) copyLive();
    return true;
}

bool MidiCompressor::getParameterName(int32 tag, Veltraxon::String& out)
{
    switch (tag)
    {
    case kThreshold:
        return ParaEffects::laneName(*this, u"Threshold", false, out);
    case kRatio:
        return ParaEffects::laneName(*this, u"Ratio", false, out);
    case kGain:
        return ParaEffects::laneName(*this, u"Gain", false, out);
    default:
        return false;
    }
}

bool MidiCompressor::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

// Touches the atomics only, so the new setting counts from the next event, and leaves the value
// objects to syncOnGui. A threshold event of 0.5 stores 64 (1 + 126 x 0.5 + 0.5, truncated).
void MidiCompressor::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    switch (event->paramID)
    {
    case kThreshold:
        liveThreshold.store(paraNormalizedToRange(threshold, event->startValue), std::memory_order_relaxed);
        break;
    case kRatio:
    {
        const int32 index = paraNormalizedToRange(*ratio, event->startValue);
        liveRatio.store(index, std::memory_order_relaxed);
        liveFactor.store(factorOf(index), std::memory_order_relaxed);
        break;
    }
    case kGain:
        liveGain.store(paraNormalizedToRange(gain, event->startValue), std::memory_order_relaxed);
        break;
    default:
        // An unknown tag has stored nothing, so no GUI pass is requested for it.
        return;
    }
    requestGuiSync();
}

void MidiCompressor::syncOnGui()
{
    threshold.setValue(liveThreshold.load(std::memory_order_relaxed));
    ratio->setValue(liveRatio.load(std::memory_order_relaxed));
    gain.setValue(liveGain.load(std::memory_order_relaxed));
}

bool MidiCompressor::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || countOutputConnections() == 0) return false;
    if (event->getFlags() & PEvent::kMidiEvent)
    {
        auto& note = *static_cast<PMidiEvent*>(event);
        if (note.isNoteOn())
        {
            const int32 v = note.getData2();
            const int32 h = liveThreshold.load(std::memory_order_relaxed);
            int32 out = v;
            // Only the part above the threshold is divided. With threshold 80 and "2:1", velocity
            // 100 becomes 80 + 20 / 2 = 90. Factors below 1 widen that part instead: "1:4" gives
            // 80 + 20 / 0.25 = 160 before the limit below.
            if (v > h)
                out =
                    h + static_cast<int32>(std::trunc((v - h) / liveFactor.load(std::memory_order_relaxed)));
            // The gain applies to notes below the threshold too. The lower limit is 1 because a
            // MIDI note-on with velocity 0 counts as a note-off. The velocity is changed in the
            // event itself, not in a copy.
            note.setData2(std::clamp(out + liveGain.load(std::memory_order_relaxed), 1, 127));
        }
        return PMidiEffectBase::sendEvent(event);
    }
    sendThroughOutput(event);
    return true;
}

CmObject* MidiCompressor::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "MidiCompressorWindow", "MidiCompressorView");
}

bool MidiCompressor::writeBinary(FArchive& archive)
{
    if (!PMidiEffectBase::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    // Four numbers without keys follow the base part, so readBinary must take them in this same
    // order.
    return stream->writeInt32(channel.getValue()) && stream->writeInt32(threshold.getValue()) &&
           stream->writeInt32(ratio->getValue()) && stream->writeInt32(gain.getValue()) &&
           archive.getError() == 0;
}

bool MidiCompressor::readBinary(FArchive& archive)
{
    if (!PMidiEffectBase::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    int32 number = 0;
    // A number that can't be read leaves its parameter at the current value.
    if (stream->readInt32(number)) channel.setValue(number);
    if (stream->readInt32(number)) threshold.setValue(number);
    if (stream->readInt32(number)) ratio->setValue(number);
    if (stream->readInt32(number)) gain.setValue(number);
    setEffectName(u"Compress");
    copyLive();
    return archive.getError() == 0;
}

bool MidiCompressor::storeAttributes(FAttributes& attributes)
{
    PMidiEffectBase::storeAttributes(attributes);
    attributes.setInt("Channel", channel.getValue());
    attributes.setInt("Threshold", threshold.getValue());
    attributes.setInt("RatioIndex", ratio->getValue());
    attributes.setInt("Gain", gain.getValue());
    return true;
}

bool MidiCompressor::restoreAttributes(FAttributes& attributes)
{
    PMidiEffectBase::restoreAttributes(attributes);
    int32 number = 0;
    if (attributes.getInt("Channel", number)) channel.setValue(number);
    if (attributes.getInt("Threshold", number)) threshold.setValue(number);
    // The keys make the order free, and a missing key keeps the current value.
    if (attributes.getInt("RatioIndex", number)) ratio->setValue(number);
    if (attributes.getInt("Gain", number)) gain.setValue(number);
    copyLive();
    return true;
}
