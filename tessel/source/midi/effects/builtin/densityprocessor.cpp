/*
 * Thins out or thickens a stream of note-ons by chance, as the density says. Every event goes
 * through sendEvent, which decides from liveDensity alone, while the value `density` belongs to
 * the user interface and the saved settings. Edits and loading copy the value to liveDensity,
 * automation writes liveDensity directly, and syncOnGui brings that back to the value. Ring and
 * slots are atomics, so the sending path takes no lock of its own.
 */
#include "midi/effects/builtin/densityprocessor.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "midi/effects/base/pmidieffectrandom.h"
#include "midi/pmidievent.h"

#include <algorithm>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass DensityProcessor::classRecord(
    "DensityProcessor", &PMidiEffectBase::classRecord, []() -> CmObject* { return new DensityProcessor; },
    sizeof(DensityProcessor), 1);

namespace
{

const UTranslatedString gDensityName("Density");
constexpr uint8 kNoNote = 0xFF;

} // namespace

DensityProcessor::DensityProcessor()
    : PMidiEffectBase(ParaEffects::kDensityId, gDensityName.getText(), nullptr, 0, true, false)
{
    // At 100 each note passes and none is added.
    density.setValue(100);
    density.setDisplayOnly(true);
    channel.setValue(0);
    // Zero is a valid note number, so the free slots need a mark of their own.
    for (auto& slots : added)
        for (auto& each : slots)
            each.store(kNoNote, std::memory_order_relaxed);
    fetchAllParameters();
}

const std::vector<PParamInfo>& DensityProcessor::table()
{
    static const std::vector<PParamInfo> rows = {
        {kDensity, PPARAM_MEMBER(DensityProcessor, density), "density", nullptr, nullptr, 0, 0},
        {kChannel, PPARAM_MEMBER(DensityProcessor, channel), "channel", nullptr, nullptr, 0, 0},
    };
    return rows;
}

std::intptr_t DensityProcessor::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

void DensityProcessor::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffectBase::attach(channelOwner, slot, insert, send);
    // The effect can be attached more than once, but the parameter is registered only the first
    // time.
    if (automationRegistered) return;
    automationRegistered = true;
    registerParameter(kDensity);
}

bool DensityProcessor::acceptValueChange(UValue* /*value*/, double /*time*/)
{
    setModified();
    // While the value follows live changes, liveDensity is its source; writing it back could put
    // an older number over a newer one.
    if (!isFollowingLive()) liveDensity.store(density.getValue(), std::memory_order_relaxed);
    return true;
}

bool DensityProcessor::getParameterName(int32 tag, Veltraxon::String& out)
{
    // The literal name, as the lanes have always shown it.
    return tag == kDensity && ParaEffects::laneName(*this, u"Density", false, out);
}

bool DensityProcessor::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

void DensityProcessor::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || event->paramID != kDensity) return;
    liveDensity.store(paraNormalizedToRange(density, event->startValue), std::memory_order_relaxed);
    requestGuiSync();
}

// Goes straight to the base, so that added notes and their note-offs don't run through the density
// again.
void DensityProcessor::sendOn(PEvent* event) QUIVRA_NONBLOCKING
{
    PMidiEffectBase::sendEvent(event);
}

void DensityProcessor::endAdded(PMidiEvent& noteOff) QUIVRA_NONBLOCKING
{
    // One group of slots per channel and key: channel 2, key 60 is group 2 * 128 + 60 = 316.
    auto& slots = added[noteOff.getChannel() * 128 + (noteOff.getData1() & 0x7F)];
    for (auto& slot : slots)
    {
        // Reading and freeing the slot in one step lets only one caller end each added note.
        const uint8 pitch = slot.exchange(kNoNote, std::memory_order_relaxed);
        if (pitch == kNoNote) continue;
        // The copy keeps the channel and time of the key's own note-off; only the pitch differs.
        auto* off = new PMidiEvent(noteOff);
        off->setData1(pitch);
        sendOn(off);
        off->releaseRef();
    }
}

bool DensityProcessor::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || countOutputConnections() == 0) return false;
    if (!(event->getFlags() & PEvent::kMidiEvent))
    {
        sendOn(event);
        return true;
    }
    auto& note = *static_cast<PMidiEvent*>(event);
    if (!note.isNoteOn())
    {
        sendOn(event);
        if (note.isNoteOff()) endAdded(note);
        return true;
    }
    // Counts notes that are dropped below as well. The counter wraps at 65536, a multiple of 64,
    // so the ring position runs on without a jump.
    const uint16 before = recorded.fetch_add(1, std::memory_order_relaxed);
    ring[before % kRingSize].store(note.getData1(), std::memory_order_relaxed);
    const int32 d = liveDensity.load(std::memory_order_relaxed);
    if (d < 100)
    {
        // q lies between 0 and 100. At density 50 a draw of 16383 gives 49 and the note passes,
        // while 20000 gives 61 and it is dropped.
        const int32 q = PMidiEffectRandom::next15() * 100 / 32767;
        if (q <= d) sendOn(event);
        return true;
    }
    // e lies between 0 and d, and each full step above 100 tries one more note. At density 400 a
    // draw of 32767 gives 400, then 300 and 200, so three tries; a draw of 16383 gives 199 and one
    // try.
    int32 e = PMidiEffectRandom::next15() * d / 32767;
    uint8 used[kMostAdded + 1] = {note.getData1(), kNoNote, kNoNote, kNoNote};
    int32 usedCount = 1;
    const bool remember = note.getLength() <= 0.0;
    auto& slots = added[note.getChannel() * 128 + (note.getData1() & 0x7F)];
    const int32 seen = uint16(before + 1);
    // The highest ring index to draw from, which keeps unwritten entries out: after five notes it
    // is 4, from the 64th on 63. At the first note, or when the counter has just wrapped, it isn't
    // above zero and index 0 is taken.
    const int32 m = std::min(seen - 1, kRingSize - 1);
    while (e > 100)
    {
        const int32 i = m > 0 ? PMidiEffectRandom::next15() * m / 32767 : 0;
        const auto pitch = static_cast<uint8>(ring[i].load(std::memory_order_relaxed));
        // The incoming pitch is in the list from the start, so it isn't doubled. A pitch already
        // used spends the try without adding a note.
        if (std::find(used, used + usedCount, pitch) == used + usedCount && usedCount <= kMostAdded)
        {
            auto* made = new PMidiEvent(uint8(0x90 | note.getChannel()), pitch, note.getData2());
            made->setTime(note.getTime());
            made->setLength(note.getLength());
            made->setSource(note.getSource());
            made->setFlags(PEvent::kRunningTime | (note.getFlags() & PMidiEvent::kImmediate));
            sendOn(made);
            made->releaseRef();
            if (remember)
                for (auto& slot : slots)
                {
                    uint8 empty = kNoNote;
                    // Claims the first free slot; the exchange fails on one that is taken, and the
                    // search goes on.
                    if (slot.compare_exchange_strong(empty, pitch, std::memory_order_relaxed)) break;
                }
            used[usedCount++] = pitch;
        }
        e -= 100;
    }
    sendOn(event);
    return true;
}

CmObject* DensityProcessor::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "MidiDensityWindow", "MidiDensityView");
}

bool DensityProcessor::writeBinary(FArchive& archive)
{
    if (!PMidiEffectBase::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    // readBinary expects the same order, channel before density.
    return stream->writeInt32(channel.getValue()) && stream->writeInt32(density.getValue()) &&
           archive.getError() == 0;
}

bool DensityProcessor::readBinary(FArchive& archive)
{
    if (!PMidiEffectBase::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    int32 number = 0;
    if (stream->readInt32(number)) channel.setValue(number);
    if (stream->readInt32(number)) density.setValue(number);
    setEffectName(gDensityName.getText());
    // sendEvent looks only at liveDensity, so a loaded value has to be copied there.
    liveDensity.store(density.getValue(), std::memory_order_relaxed);
    return archive.getError() == 0;
}

bool DensityProcessor::storeAttributes(FAttributes& attributes)
{
    PMidiEffectBase::storeAttributes(attributes);
    attributes.setInt("Channel", channel.getValue());
    attributes.setInt("Density", density.getValue());
    return true;
}

bool DensityProcessor::restoreAttributes(FAttributes& attributes)
{
    PMidiEffectBase::restoreAttributes(attributes);
    int32 number = 0;
    // A missing entry leaves the present value as it is.
    if (attributes.getInt("Channel", number)) channel.setValue(number);
    if (attributes.getInt("Density", number)) density.setValue(number);
    liveDensity.store(density.getValue(), std::memory_order_relaxed);
    return true;
}
