/*
 * Moves notes onto a rhythmic grid as they pass through sendEvent(), on separate paths for notes
 * of the time line and notes played live. Parameters exist twice, as value objects for the
 * interface and storage and as atomics for the processing, which copyLive() and
 * handleParameterEvent() fill. A note's place is measured from the start of its bar, rounded by
 * quantizeOffset() and turned into seconds to add the delay. A live note-on leaves its shift in
 * the pending table, where the matching note-off picks it up.
 */
#include "midi/effects/builtin/regroover.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "midi/pmidievent.h"
#include "transport/time/isignaturetrack.h"

#include <cmath>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass ReGroover::classRecord(
    "ReGroover", &PMidiEffectBase::classRecord, []() -> CmObject* { return new ReGroover; },
    sizeof(ReGroover), 1);

namespace
{

const UTranslatedString gQuantizerName("Quantizer");
const UTranslatedString gQuantizeLane("Quantize");
const UTranslatedString gSwingLane("Swing");
const UTranslatedString gStrengthLane("Strength");
const UTranslatedString gDelayLane("Delay in ms");

const char16* const kGridTexts[] = {u"32T", u"32", u"32.", u"16T", u"16", u"16.", u"8T",
                                    u"8",   u"8.", u"4T",  u"4",   u"4.", u"Off", nullptr};
// Ticks at 480 to the quarter note, in the order of kGridTexts; the index is what gets stored.
// Index 4 is the sixteenth with 120, its triplet is two thirds of that (80), its dotted form one
// and a half times (180). "Off" is 1 and not 0 because quantizeOffset() takes a remainder by the
// grid.
constexpr int32 kGrids[ReGroover::kGridCount] = {40, 60, 90, 80, 120, 180, 160, 240, 360, 320, 480, 720, 1};
constexpr uint32 kDeferredEnd = 0x200;

double ppqToSecondsOf(TGTransport* transport, double ticks)
{
    // Without a transport both conversions assume 120 beats per minute, where 480 ticks last half
    // a second.
    return transport ? transport->ppqToSeconds(ticks) : ticks * 0.5 / 480.0;
}

double secondsToPpqOf(TGTransport* transport, double seconds)
{
    return transport ? transport->secondsToPpq(seconds) : seconds * 480.0 / 0.5;
}

} // namespace

ReGroover::ReGroover()
    : PMidiEffectBase(ParaEffects::kQuantizerId, gQuantizerName.getText(), nullptr, 0, true, false),
      quantize(new UStringListValue(kGridTexts))
{
    quantize->setValue(4);
    quantize->setDefault(4);
    swing.setValue(1);
    strength.setValue(100);
    delay.setValue(0);
    channel.setValue(0);
    realTime.setValue(0);
    copyLive();
    fetchAllParameters();
}

ReGroover::~ReGroover()
{
    quantize->releaseRef();
}

int32 ReGroover::gridOf(int32 index)
{
    return index >= 0 && index < kGridCount ? kGrids[index] : 120;
}

const std::vector<PParamInfo>& ReGroover::table()
{
    static const std::vector<PParamInfo> rows = {
        {kQuantize, [](PDeviceNode* n) -> UValue* { return static_cast<ReGroover*>(n)->quantize; },
         "quantize", nullptr, nullptr, 0, 0},
        {kSwing, PPARAM_MEMBER(ReGroover, swing), "swing", nullptr, nullptr, 0, 0},
        {kStrength, PPARAM_MEMBER(ReGroover, strength), "strength", nullptr, nullptr, 0, 0},
        {kDelay, PPARAM_MEMBER(ReGroover, delay), "delay", nullptr, nullptr, 0, 0},
        {kChannel, PPARAM_MEMBER(ReGroover, channel), "channel", nullptr, nullptr, 0, 0},
        {kRealTime, PPARAM_MEMBER(ReGroover, realTime), "realTime", nullptr, nullptr, 0, 0},
    };
    return rows;
}

std::intptr_t ReGroover::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    return ParaEffects::tableInfo(this, table(), selector, indexOrTag, name);
}

// Each atomic is stored and read by itself, so relaxed order is enough. The channel has no copy
// because the processing here does not use it.
void ReGroover::copyLive()
{
    liveGrid.store(quantize->getValue(), std::memory_order_relaxed);
    liveSwing.store(swing.getValue(), std::memory_order_relaxed);
    liveStrength.store(strength.getValue(), std::memory_order_relaxed);
    liveDelay.store(delay.getValue(), std::memory_order_relaxed);
    liveRealTime.store(realTime.getValue() != 0, std::memory_order_relaxed);
}

void ReGroover::attach(PMidiChannel* channelOwner, int32 slot, bool insert, bool send)
{
    PMidiEffectBase::attach(channelOwner, slot, insert, send);
    if (automationRegistered) return;
    automationRegistered = true;
    for (int32 tag : {kQuantize, kSwing, kStrength, kDelay})
        registerParameter(tag);
}

bool ReGroover::acceptValueChange(UValue* /*value*/, double /*time*/)
{
    setModified();
    copyLive();
    return true;
}

bool ReGroover::getParameterName(int32 tag, Veltraxon::String& out)
{
    switch (tag)
    {
    case kQuantize:
        return ParaEffects::laneName(*this, gQuantizeLane.getText(), false, out);
    case kSwing:
        return ParaEffects::laneName(*this, gSwingLane.getText(), false, out);
    case kStrength:
        return ParaEffects::laneName(*this, gStrengthLane.getText(), false, out);
    case kDelay:
        return ParaEffects::laneName(*this, gDelayLane.getText(), false, out);
    default:
        return false;
    }
}

bool ReGroover::applyParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    event->setTime(-1.0);
    handleParameterEvent(event);
    return true;
}

// Automation writes the atomics only. The value objects keep their numbers, which the next
// copyLive() puts back in force. Tags without a case are ignored.
void ReGroover::handleParameterEvent(PParamEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return;
    switch (event->paramID)
    {
    case kQuantize:
        liveGrid.store(paraNormalizedToRange(*quantize, event->startValue));
        break;
    case kSwing:
        liveSwing.store(paraNormalizedToRange(swing, event->startValue));
        break;
    case kStrength:
        liveStrength.store(paraNormalizedToRange(strength, event->startValue));
        break;
    case kDelay:
        liveDelay.store(paraNormalizedToRange(delay, event->startValue));
        break;
    default:
        break;
    }
}

// Keeps a tempo for the time the transport is not running. A tempo of 0 or a missing transport
// leaves the earlier number, at first 120, so quantizeLive() can divide by it.
void ReGroover::keepTempo()
{
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        const float at = transport->getTempoAtPpq(transport->getPositionPpq());
        if (at > 0.0f) keptTempo.store(static_cast<double>(at), std::memory_order_relaxed);
    }
}

bool ReGroover::activate()
{
    keepTempo();
    return PMidiEffectBase::activate();
}

bool ReGroover::enterFreeRunning()
{
    // Only asks for the table to be emptied. quantizeLive() does it at its next call, so no slot
    // is cleared from here while a live note is being entered.
    clearPending.store(true, std::memory_order_release);
    keepTempo();
    return true;
}

int32 ReGroover::countPending() const
{
    int32 count = 0;
    for (const Pending& each : pending)
        count += each.key.load(std::memory_order_relaxed) >= 0 ? 1 : 0;
    return count;
}

// Counting from the bar puts a grid line on each downbeat, whatever the meter. Without a signature
// track positions count from 0.
double ReGroover::barStartOf(double position)
{
    TGTransport* transport = TGTransport::getGlobal();
    Veltraxon::ISignatureTrack* signature = transport ? transport->getSignatureTrack() : nullptr;
    if (!signature) return 0.0;
    Veltraxon::BarBeatPosition info;
    signature->getBarInfo(position, info);
    signature->release();
    return static_cast<double>(info.barStart);
}

int32 ReGroover::quantizeOffset(int64 x, bool next) const
{
    const int64 g = gridOf(liveGrid.load(std::memory_order_relaxed));
    // Adding the grid less 1 before the remainder is cut rounds up, adding half the grid rounds to
    // the nearest line. With a grid of 120, rounding up turns 1 into 120 and leaves 120 alone,
    // while the nearest line for 59 is 0 and for 60 is 120.
    int64 y = next ? static_cast<int64>(std::trunc(static_cast<double>(x) + (static_cast<double>(g) - 1.0)))
                   : x + g / 2;
    int64 q = y - (y % g);
    const int64 s = liveStrength.load(std::memory_order_relaxed);
    if (s != 100) q = q + (x - q) - s * (x - q) / 100;
    const int64 w = liveSwing.load(std::memory_order_relaxed);
    // A remainder of at least one grid within two marks the off-beat line. Swing 100 delays it by
    // a third of the grid, from 120 to 160, which is triplet timing. Swing 1, the lowest setting,
    // counts as none.
    if (q % (2 * g) >= g && w > 1) q = q + w * g / 300;
    return static_cast<int32>(q);
}

// Start and end move by the same amount, so the length stays: with a grid of 120 and no delay, a
// note from 70 to 190 goes to 120 and 240. The delay is added in seconds because it is given in
// milliseconds.
void ReGroover::quantizePlayback(PMidiEvent& event) QUIVRA_NONBLOCKING
{
    TGTransport* transport = TGTransport::getGlobal();
    const double t = event.getTime();
    const double end = event.getEnd();
    const double b = barStartOf(t);
    const int32 q = quantizeOffset(static_cast<int64>(t - b), false);
    const double moved = secondsToPpqOf(transport, ppqToSecondsOf(transport, b + q) +
                                                       liveDelay.load(std::memory_order_relaxed) / 1000.0);
    event.setTime(moved);
    event.setEnd(end + (moved - t));
}

void ReGroover::quantizeLive(PMidiEvent& event) QUIVRA_NONBLOCKING
{
    if (clearPending.exchange(false, std::memory_order_acq_rel))
        for (Pending& each : pending)
            each.key.store(-1, std::memory_order_release);
    TGTransport* transport = TGTransport::getGlobal();
    const bool playing = transport && transport->getRunPhase() == TGTransport::kRunning;
    const double t = event.getTime();
    const double tempoNow = getKeptTempo();
    double s = 0.0;
    double k = 0.0;
    // A negative time means now, so the transport supplies the position: s in seconds, k in ticks.
    // While it is not running the kept tempo gives the ticks: at 90 beats per minute 1.0 s is 720
    // ticks.
    if (t < 0.0)
    {
        if (playing)
        {
            k = transport->getPositionPpq();
            s = transport->getCursorTime();
        }
        else
        {
            s = transport ? transport->getPlayPosition() : 0.0;
            k = 480.0 * s / (60.0 / tempoNow);
        }
    }
    else
    {
        s = t;
        k = playing ? transport->secondsToPpq(transport->clockToRunningTime(t))
                    : 480.0 * t / (60.0 / tempoNow);
    }
    const int32 key = event.getChannel() * 128 + (event.getData1() & 0x7F);
    if (event.isNoteOff())
    {
        // The shift is read before the slot is freed, as a new note-on may fill it right after. If
        // another thread frees the slot first, the search goes on. Without a match the note-off
        // keeps its time.
        for (Pending& each : pending)
        {
            int32 expected = key;
            if (each.key.load(std::memory_order_acquire) != key) continue;
            const double shift = each.shift.load(std::memory_order_relaxed);
            if (!each.key.compare_exchange_strong(expected, -1, std::memory_order_acq_rel)) continue;
            if (playing) event.setFlags(PEvent::kRunningTime);
            event.setTime(s - shift);
            break;
        }
        return;
    }
    if (t < 0.0)
        event.setFlags(kDeferredEnd);
    else
        event.clearFlags(kDeferredEnd);
    double o = 0.0;
    double e = 0.0;
    if (playing)
    {
        event.setFlags(PEvent::kRunningTime);
        const double sk = transport->ppqToSeconds(k);
        const double d = transport->clockToRunningTime(sk);
        o = transport->secondsToPpq(sk - d);
        k = transport->secondsToPpq(d);
        e = event.getLength() > 0.0 ? transport->secondsToPpq(event.getEnd()) : 0.0;
    }
    const double b = barStartOf(k);
    // A line already past can no longer be played, so live notes take the one at or after them.
    const int32 q = quantizeOffset(static_cast<int64>(k - b), true);
    const double n =
        ppqToSecondsOf(transport, b + q) + liveDelay.load(std::memory_order_relaxed) / 1000.0 + o;
    // Negative when the note is held back: played at 1.00 s and moved to 1.05 s it gives -0.05,
    // and a note-off at 1.30 s subtracts that and lands at 1.35 s.
    const double h = s - n;
    if (event.getLength() > 0.0)
    {
        event.setTime(n);
        event.setEnd(ppqToSecondsOf(transport, e) + (o - h));
        return;
    }
    event.setTime(n);
    for (Pending& each : pending)
    {
        // Set anew for each slot, because a failed exchange overwrites it with the key it found.
        // The claimed slot gets its shift first and its key last, so a note-off that sees the key
        // also sees the shift.
        int32 free = -1;
        if (!each.key.compare_exchange_strong(free, -2, std::memory_order_acq_rel)) continue;
        each.shift.store(h, std::memory_order_relaxed);
        each.key.store(key, std::memory_order_release);
        return;
    }
    // A full table: the first waiting note gives way.
    pending[0].shift.store(h, std::memory_order_relaxed);
    pending[0].key.store(key, std::memory_order_release);
}

// Changes events in place. On the time line only note-ons are moved, as they carry their end
// along; live notes need realTime and have both note-on and note-off handled. Other events pass
// unchanged.
bool ReGroover::sendEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event || countOutputConnections() == 0) return false;
    if (event->getFlags() & PEvent::kMidiEvent)
    {
        auto& note = *static_cast<PMidiEvent*>(event);
        const bool immediate = (note.getFlags() & PMidiEvent::kImmediate) != 0;
        const uint8 status = note.getStatus();
        if (status == 0x90 && !immediate)
            quantizePlayback(note);
        else if ((status == 0x90 || status == 0x80) && immediate &&
                 liveRealTime.load(std::memory_order_relaxed))
            quantizeLive(note);
        return PMidiEffectBase::sendEvent(event);
    }
    sendThroughOutput(event);
    return true;
}

CmObject* ReGroover::openView(int32 kind, const char16* title)
{
    return openStandardView(kind, title, "MidiQuantizeWindow", "MidiQuantizeView");
}

// Eight words in a fixed order, the last two zero. readBinary() goes by position alone, so order
// and count have to agree in both.
bool ReGroover::writeBinary(FArchive& archive)
{
    if (!PMidiEffectBase::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    return stream->writeInt32(channel.getValue()) && stream->writeInt32(quantize->getValue()) &&
           stream->writeInt32(swing.getValue()) && stream->writeInt32(strength.getValue()) &&
           stream->writeInt32(delay.getValue()) && stream->writeInt32(realTime.getValue() != 0 ? 1 : 0) &&
           stream->writeInt32(0) && stream->writeInt32(0) && archive.getError() == 0;
}

bool ReGroover::readBinary(FArchive& archive)
{
    if (!PMidiEffectBase::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    // A stream that ends early leaves the remaining numbers 0, and these are then set like the
    // ones that were read.
    int32 numbers[8] = {};
    for (int32& each : numbers)
        if (!stream->readInt32(each)) break;
    channel.setValue(numbers[0]);
    quantize->setValue(numbers[1]);
    swing.setValue(numbers[2]);
    strength.setValue(numbers[3]);
    delay.setValue(numbers[4]);
    realTime.setValue(numbers[5] != 0 ? 1 : 0);
    setEffectName(gQuantizerName.getText());
    copyLive();
    return archive.getError() == 0;
}

bool ReGroover::storeAttributes(FAttributes& attributes)
{
    PMidiEffectBase::storeAttributes(attributes);
    attributes.setInt("Channel", channel.getValue());
    attributes.setInt("QIndex", quantize->getValue());
    attributes.setInt("SwingFactor", swing.getValue());
    attributes.setInt("StrengthFactor", strength.getValue());
    attributes.setInt("DelayInMs", delay.getValue());
    attributes.setInt("Realtime", realTime.getValue() != 0 ? 1 : 0);
    return true;
}

// A missing key leaves its parameter as it is, unlike a missing word in readBinary().
bool ReGroover::restoreAttributes(FAttributes& attributes)
{
    PMidiEffectBase::restoreAttributes(attributes);
    int32 number = 0;
    if (attributes.getInt("Channel", number)) channel.setValue(number);
    if (attributes.getInt("QIndex", number)) quantize->setValue(number);
    if (attributes.getInt("SwingFactor", number)) swing.setValue(number);
    if (attributes.getInt("StrengthFactor", number)) strength.setValue(number);
    if (attributes.getInt("DelayInMs", number)) delay.setValue(number);
    if (attributes.getInt("Realtime", number)) realTime.setValue(number != 0 ? 1 : 0);
    copyLive();
    return true;
}
