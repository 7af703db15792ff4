/*
 * Loops eight lanes of notes over the events that come in. Attaching builds the lanes, locate and
 * cycleJump place them against the bar, and processSlice queues the notes that fall in each time
 * window. Each lane's loopOffset and playCursor carry its place from one call to the next, so
 * slices are expected in playing order between two locates. ThruFilter adds only a class id and a
 * name to the effect base.
 */
#include "midi/effects/base/ptesteffect.h"

#include "base/object/fclass.h"
#include "base/strings/utranslator.h"
#include "midi/effects/sequences/minisequence.h"
#include "midi/pmidievent.h"
#include "transport/time/isignaturetrack.h"

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

FClass PTestEffect::classRecord(
    "PTestEffect", &PMidiEffect::classRecord, []() -> CmObject* { return new PTestEffect; },
    sizeof(PTestEffect), 1);
FClass ThruFilter::classRecord(
    "ThruFilter", &PMidiEffectBase::classRecord, []() -> CmObject* { return new ThruFilter; },
    sizeof(ThruFilter), 1);

namespace
{

struct LaneShape
{
    int32 step;
    int8 pitches[3];
};
// The first number is the step handed to the lane's MiniSequence beside its length of 1920, so 480
// divides the lane into four and 120 into sixteen.
constexpr LaneShape kTestLanes[PTestEffect::kLanes] = {
    {480, {36, 0, 0}}, {960, {38, 0, 0}}, {240, {42, 44, 45}}, {120, {43, 0, 0}},
    {120, {45, 0, 0}}, {120, {46, 0, 0}}, {120, {47, 0, 0}},   {120, {49, 0, 0}},
};

const UTranslatedString gThruFilterName("Thru Filter");

} // namespace

const Veltraxon::FUID ThruFilter::kClassId(0x119, 0x2232, 0x7713, 0x113);

ThruFilter::ThruFilter() : PMidiEffectBase(kClassId, gThruFilterName.getText(), nullptr, 0, true, false) {}

// The lanes stay null until attach builds them, which is why the loops over them test each one.
PTestEffect::PTestEffect() = default;

PTestEffect::PTestEffect(const PTestEffect& other) : PTestEffect()
{
    copyEffectSettings(other);
    const bool unplayed = other.isUnplayed();
    bool hasLanes = false;
    for (int32 i = 0; i < kLanes; ++i)
        if (const MiniSequence* lane = other.lanes[size_t(i)])
        {
            hasLanes = true;
            if (unplayed) lanes[size_t(i)] = new MiniSequence(*lane);
        }
    if (hasLanes && !unplayed) buildLanes();
    // Copied after buildLanes, which sets both back to 4.
    first = other.first;
    second = other.second;
    if (unplayed) locatePosition = other.locatePosition;
}

// The effect owns one reference to each lane.
PTestEffect::~PTestEffect()
{
    for (MiniSequence*& lane : lanes)
        if (lane)
        {
            lane->releaseRef();
            lane = nullptr;
        }
}

bool PTestEffect::isThruEvent(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    return !event || event->getStatus() != 0x90;
}

// Bypass only keeps the event out of the input queue; it is sent through either way.
bool PTestEffect::processEvent(PEvent* event) QUIVRA_NONBLOCKING
{
    if (!event) return false;
    if (!isBypassed() && (event->getFlags() & PEvent::kMidiEvent)) queueInput(event);
    sendThroughOutput(event);
    return true;
}

void PTestEffect::attach(PMidiChannel* channel, int32 slot, bool insert, bool send)
{
    PMidiEffect::attach(channel, slot, insert, send);
    wakeupPeriod = 1920.0;
    buildLanes();
    activatePorts();
}

void PTestEffect::buildLanes()
{
    first = second = 4;
    for (int32 i = 0; i < kLanes; ++i)
    {
        if (lanes[size_t(i)]) lanes[size_t(i)]->releaseRef();
        const LaneShape& shape = kTestLanes[i];
        auto* lane = new MiniSequence(1920, shape.step, false, true, shape.pitches[0], shape.pitches[1],
                                      shape.pitches[2], -1, -1, -1);
        lane->initDefaultPattern();
        lanes[size_t(i)] = lane;
    }
}

bool PTestEffect::enterFreeRunning()
{
    const bool done = PMidiEffect::enterFreeRunning();
    // Ties the start of each pattern to the position as it stands after the base call.
    for (MiniSequence* lane : lanes)
        if (lane) lane->loopOffset = position;
    return done;
}

void PTestEffect::locate(const Veltraxon::BarBeatPosition& record)
{
    const auto barStart = static_cast<double>(record.barStart);
    for (MiniSequence* lane : lanes)
    {
        if (!lane) continue;
        lane->loopOffset = barStart;
        lane->playCursor = 0;
        // Skips the notes already passed within the bar. With the bar at 3840 and the position at
        // 4320, the cursor stops at the first note at 480 or later.
        while (lane->playCursor < lane->countNotes() &&
               lane->getEvents().get(lane->playCursor).ppqPosition < position - lane->loopOffset)
            ++lane->playCursor;
    }
    locatePosition = barStart;
}

void PTestEffect::cycleJump(double /*cycleEnd*/, double /*cycleStart*/,
                            const Veltraxon::BarBeatPosition& record) QUIVRA_NONBLOCKING
{
    locate(record);
}

// Sends the notes with from <= time < to, so a note on the border of two slices sounds once, in
// the later one.
bool PTestEffect::processSlice(double from, double to, bool /*immediate*/) QUIVRA_NONBLOCKING
{
    for (MiniSequence* lane : lanes)
    {
        if (!lane || lane->countNotes() == 0) continue;
        const NoteVectorArray& notes = lane->getEvents();
        const double firstPosition = notes.get(0).ppqPosition;
        // A cursor that locate left behind the last note starts over under the same loopOffset.
        // The test against `from` drops the notes already gone by, and the loop then wraps into
        // the next round.
        if (lane->playCursor >= lane->countNotes()) lane->playCursor = 0;
        while (notes.get(lane->playCursor).ppqPosition + lane->loopOffset < to)
        {
            const NoteVector& note = notes.get(lane->playCursor);
            const double time = note.ppqPosition + lane->loopOffset;
            if (!note.muted && time >= from)
            {
                auto* made = new PMidiEvent(uint8(0x90 | (getMidiChannel() & 0x0F)),
                                            uint8(lane->getPitchAt(lane->playCursor) & 0x7F),
                                            uint8(note.velocity & 0x7F));
                made->setFlags(PEvent::kRunningTime);
                made->setTime(time);
                made->setLength(note.lengthInInternalPpq);
                queueOutput(made);
                // Gives up the reference from new now that the event is queued.
                made->releaseRef();
            }
            ++lane->playCursor;
            const bool atEnd = lane->playCursor >= lane->countNotes();
            if (atEnd || notes.get(lane->playCursor).ppqPosition - firstPosition >= lane->getLength())
            {
                // Moves the pattern on by one length: with a length of 1920, a first note at 0
                // that sounded at 0 comes next at 1920. The length must be above zero for the loop
                // to end.
                lane->loopOffset += lane->getLength();
                lane->playCursor = 0;
            }
        }
    }
    drainInput();
    inputQueue.removeAll();
    return true;
}
