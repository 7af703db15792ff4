/*
 * Turns held keys into a stepped run of notes, one tick at a time. advance carries out the
 * requests left in atomics, sends parked notes that have come due, then for each tick lets intake
 * update the table of held pitches and generate play the steps that fall due. A change of keys
 * sets recollect, and the next generate rebuilds the sorted working notes through collectNormal or
 * collectChord before a walk picks from them. The tables and the walk state are plain members, so
 * only what drives advance may touch them.
 */
#include "midi/effects/arpeggiator/pmidiarpeggiator.h"

#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectrandom.h"
#include "midi/pmidievent.h"

#include <algorithm>
#include <cmath>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

namespace
{

// Octave moves are made in int and stored as the record's signed byte.
inline int8 arpNoteByte(int32 value)
{
    return static_cast<int8>(value);
}

} // namespace

// The slices flag decides which owner queue is read and how notes leave: through the slice output
// with parking, or scheduled as immediate events.
ArpeggiatorEngine::ArpeggiatorEngine(PMidiArpeggiator& arpeggiator, bool slices)
    : owner(arpeggiator), sliceDriven(slices)
{
    reset();
}

ArpeggiatorEngine::~ArpeggiatorEngine()
{
    releaseParked(false, 0.0);
}

// Compacts the parked array in place; kept never runs ahead of i, so no event is overwritten
// before it is looked at. With send false the bound is ignored and all are released. For a bound
// of 480, an event at 470 goes out and one at 480 stays.
void ArpeggiatorEngine::releaseParked(bool send, double bound) QUIVRA_NONBLOCKING
{
    // What is due before the bound goes out; the rest keeps waiting.
    int32 kept = 0;
    for (int32 i = 0; i < parkedCount; ++i)
    {
        PMidiEvent* event = parked[size_t(i)];
        parked[size_t(i)] = nullptr;
        if (send && event->getTime() >= bound)
        {
            parked[size_t(kept++)] = event;
            continue;
        }
        if (send) owner.queueOutput(event);
        event->releaseRef();
    }
    parkedCount = kept;
}

// Forgets the held keys and asks for a new collection, so that the walk notices they are gone.
// Position, direction, range and the running state are set on the first call only; a later reset
// keeps the place in time.
void ArpeggiatorEngine::reset() QUIVRA_NONBLOCKING
{
    releaseParked(false, 0.0);
    for (auto& note : held)
        note = NoteVector();
    heldEnd.fill(0.0);
    for (auto& note : sorted)
        note = NoteVector();
    heldCount = 0;
    recollect.store(true, std::memory_order_relaxed);
    owner.setLastVelocity(64);
    if (initialised) return;
    initialised = true;
    currentTick = 0.0;
    nextStep = 0.0;
    direction = 0;
    noteCount = 0;
    running = false;
    lowIndex = 0;
    highIndex = 127;
    lowNote.store(0, std::memory_order_relaxed);
    highNote.store(127, std::memory_order_relaxed);
}

// The tick is written before the flag, whose release pairs with the acquiring exchange in
// carryOutRequests, so whoever sees the flag also sees this tick.
void ArpeggiatorEngine::requestPlace(double tick) QUIVRA_NONBLOCKING
{
    placeTick.store(tick, std::memory_order_relaxed);
    placeRequested.store(true, std::memory_order_release);
}

void ArpeggiatorEngine::setRange(int32 low, int32 high) QUIVRA_NONBLOCKING
{
    lowNote.store(low, std::memory_order_relaxed);
    highNote.store(high, std::memory_order_relaxed);
}

// Each exchange takes its request once. Placing comes last, so when a stop leaves all three
// requests the reset can't undo the new position.
void ArpeggiatorEngine::carryOutRequests() QUIVRA_NONBLOCKING
{
    if (resetRequested.exchange(false, std::memory_order_acq_rel)) reset();
    if (deactivateRequested.exchange(false, std::memory_order_acq_rel)) running = false;
    if (placeRequested.exchange(false, std::memory_order_acq_rel))
        place(placeTick.load(std::memory_order_relaxed));
}

// A slice from 0 to 2.5 handles ticks 0, 1 and 2 and leaves currentTick at 3. sliceEnd must be set
// before the loop, because handOut compares each note with it.
void ArpeggiatorEngine::advance(double from, double to) QUIVRA_NONBLOCKING
{
    carryOutRequests();
    releaseParked(true, to);
    sliceEnd = to;
    currentTick = from;
    while (to > currentTick)
    {
        intake();
        generate();
        currentTick += 1.0;
    }
}

// Reuses the timed note-on as its own release: with data2 at 0, intake reads velocity 0 and clears
// the key. intake doesn't release the event after this call.
void ArpeggiatorEngine::putBack(PMidiEvent* event, double end) QUIVRA_NONBLOCKING
{
    // The note's end comes back as its own note-off.
    event->setTime(end);
    event->setLength(0.0);
    event->setData2(0);
    PEventQueue& queue = sliceDriven ? owner.sliceInput() : owner.liveInput();
    queue.insertSorted(event);
}

void ArpeggiatorEngine::intake() QUIVRA_NONBLOCKING
{
    PEventQueue& queue = sliceDriven ? owner.sliceInput() : owner.liveInput();
    const bool chordMode = (owner.getFlags() & PMidiArpeggiator::kChordMode) != 0;
    while (PMidiEvent* event = owner.nextDueInput(currentTick, currentTick + 1.0, queue))
    {
        const uint8 status = event->getStatus();
        if (status != 0x90 && status != 0x80)
        {
            event->releaseRef();
            continue;
        }
        const int32 pitch = event->getData1() & 0x7F;
        // A note-on with velocity 0 is a release in MIDI, so both forms meet in one branch.
        const int32 velocity = status == 0x80 ? 0 : event->getData2();
        bool handled = false;
        double end = 0.0;
        if (velocity != 0)
        {
            // A pitch of 0 marks an empty slot, so pressing a held key again renews its velocity
            // without counting it twice.
            if (held[size_t(pitch)].pitch == 0) ++heldCount;
            held[size_t(pitch)].pitch = arpNoteByte(pitch);
            held[size_t(pitch)].velocity = arpNoteByte(velocity);
            owner.setLastVelocity(velocity);
            end = event->getTime() + event->getLength();
            heldEnd[size_t(pitch)] = end;
            // A length of 0 means that the release arrives as an event of its own; a note with a
            // length is put back below to end itself.
            if (event->getLength() <= 0.0) handled = true;
        }
        else
        {
            // Only a note that is held lowers the count: a note-off of a key
            // pressed before the effect came would otherwise cost a held one.
            if (held[size_t(pitch)].pitch != 0 && heldCount > 0) --heldCount;
            held[size_t(pitch)] = NoteVector();
            handled = true;
        }
        recollect.store(true, std::memory_order_relaxed);
        if (handled)
        {
            event->releaseRef();
            continue;
        }
        // Outside the chord mode a timed note's start counts like a key press.
        if (!chordMode) owner.setLastVelocity(velocity);
        putBack(event, end);
    }
}

// Moves a note by octaves into the range: with 48 to 72, pitch 79 becomes 67. In a range narrower
// than an octave the lower bound wins: with 60 to 65, pitch 67 drops to 55 and returns to 67.
void ArpeggiatorEngine::fold(NoteVector& note) const QUIVRA_NONBLOCKING
{
    const int32 low = lowNote.load(std::memory_order_relaxed);
    const int32 high = highNote.load(std::memory_order_relaxed);
    int32 value = note.pitch & 127;
    while (value > high)
        value -= 12;
    while (value < low)
        value += 12;
    note.pitch = arpNoteByte(value);
}

// Sorts in place without allocating; whole notes are swapped, so each velocity stays with its
// pitch.
void ArpeggiatorEngine::sortNotes() QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < noteCount; ++i)
        for (int32 j = i + 1; j < noteCount; ++j)
            if (sorted[size_t(j)].pitch < sorted[size_t(i)].pitch)
                std::swap(sorted[size_t(i)], sorted[size_t(j)]);
}

void ArpeggiatorEngine::start() QUIVRA_NONBLOCKING
{
    if (running) return;
    running = true;
    nextStep = currentTick;
    if ((owner.getFlags() & PMidiArpeggiator::kSnapStart) && !owner.isFreeRunning())
    {
        // Snapping goes back to the last grid line: tick 1000 with a grid of 120 gives 960. That
        // step is already due, so a note can sound at once, and the next falls on 1080.
        const int32 grid = std::max(1, owner.getQuantizeTicks());
        const double t = nextStep;
        nextStep = t - static_cast<double>(static_cast<int64>(t) % grid);
    }
}

// Rebuilds the working notes from the held table, lowest first since the table is indexed by
// pitch. The walk begins again at its starting end, but start leaves the step times of a running
// walk alone, so a new key doesn't shift the rhythm.
void ArpeggiatorEngine::collectNormal() QUIVRA_NONBLOCKING
{
    const uint32 flags = owner.getFlags();
    const int32 mode = PMidiArpeggiator::modeOfFlags(flags);
    if (heldCount < owner.getLiveThreshold())
    {
        running = false;
        return;
    }
    noteCount = 0;
    int32 lowest = -1;
    for (int32 pitch = 0; pitch < 128 && noteCount < kMostSorted; ++pitch)
    {
        if (held[size_t(pitch)].pitch == 0) continue;
        if (lowest < 0) lowest = pitch;
        sorted[size_t(noteCount++)] = held[size_t(pitch)];
    }
    const int32 range = owner.getLiveRange();
    // A live range follows the lowest key and replaces the set one: key 60 with a range of 12
    // gives 60 to 72. This has to happen before low is read and the notes are folded.
    if (range != 0 && lowest >= 0) setRange(lowest, std::min(127, lowest + range));
    if (noteCount == 0)
    {
        running = false;
        return;
    }
    lowIndex = 0;
    highIndex = noteCount - 1;
    stepPointer = 0;
    const int32 low = lowNote.load(std::memory_order_relaxed);
    // Random needs only a base octave, since nextRandom adds octaves itself: with low at 48, pitch
    // 67 comes down to 55.
    if (mode == 4)
    {
        for (int32 i = 0; i < noteCount; ++i)
        {
            int32 value = sorted[size_t(i)].pitch;
            while (value >= low + 12)
                value -= 12;
            sorted[size_t(i)].pitch = arpNoteByte(value);
        }
        sortNotes();
    }
    else if (!(flags & (PMidiArpeggiator::kClassicWalk | PMidiArpeggiator::kImmediateRangeBit)))
    {
        // The ordered walk starts inside the range; the classic walk and the immediate range keep
        // the keys where they were played.
        for (int32 i = 0; i < noteCount; ++i)
            fold(sorted[size_t(i)]);
        sortNotes();
    }
    if (mode == 1) owner.reverseOrder();
    if (mode == 3)
    {
        stepIndex = noteCount - 1;
        direction = 0;
    }
    else
    {
        stepIndex = 0;
        direction = 1;
    }
    start();
}

// Takes the notes from the owner's stored chord; the held keys only say where it lies. One key is
// enough, as the threshold isn't consulted here.
void ArpeggiatorEngine::collectChord() QUIVRA_NONBLOCKING
{
    const int32 mode = PMidiArpeggiator::modeOfFlags(owner.getFlags());
    if (heldCount == 0)
    {
        noteCount = 0;
        running = false;
        return;
    }
    int32 lowest = 0;
    while (lowest < 128 && held[size_t(lowest)].pitch == 0)
        ++lowest;
    // The first chord entry lands on the lowest held key: 64, 69, 74, 79 with key 60 gives d = -4
    // and so 60, 65, 70, 75.
    const int32 d = lowest - owner.getChordNote(0);
    int32 count = 0;
    for (int32 i = 0; i < 13 && count < kMostSorted; ++i)
    {
        const int32 entry = owner.getChordNote(i);
        if (entry < 0) break;
        sorted[size_t(count)] = NoteVector();
        sorted[size_t(count)].pitch = arpNoteByte((entry + d) & 127);
        sorted[size_t(count)].velocity = arpNoteByte(owner.getLastVelocity() & 127);
        ++count;
    }
    const int32 range = owner.getLiveRange();
    if (range != 0 && count > 0) setRange(sorted[0].pitch, std::min(127, sorted[0].pitch + range));
    if (count == 0)
    {
        noteCount = 0;
        running = false;
        return;
    }
    noteCount = count;
    lowIndex = 0;
    highIndex = noteCount - 1;
    if (mode == 3)
    {
        stepIndex = noteCount - 1;
        direction = 0;
    }
    else
    {
        stepIndex = 0;
        direction = 1;
    }
    for (int32 i = 0; i < noteCount; ++i)
        fold(sorted[size_t(i)]);
    sortNotes();
    stepPointer = 0;
    if (!running)
    {
        start();
        if (mode == 1) owner.reverseOrder();
    }
}

int32 ArpeggiatorEngine::randomBelow(int32 n) QUIVRA_NONBLOCKING
{
    if (n <= 0) return 0;
    const auto draw = static_cast<int16>(PMidiEffectRandom::next15());
    return std::abs(draw % n);
}

// Draws a note and an octave separately, then folds the result. A range of 48 to 72 offers three
// octaves; pitch 55 with r1 = 2 gives 79, which comes down to 67.
bool ArpeggiatorEngine::nextRandom(int32& pitch, int32& velocity) QUIVRA_NONBLOCKING
{
    const int32 low = lowNote.load(std::memory_order_relaxed);
    const int32 high = highNote.load(std::memory_order_relaxed);
    const int32 octaves = std::max(1, (high - low) / 12 + 1);
    const int32 r1 = randomBelow(octaves);
    const int32 r2 = randomBelow(noteCount);
    int32 value = sorted[size_t(r2)].pitch + 12 * r1;
    while (value > high)
        value -= 12;
    while (value < low)
        value += 12;
    pitch = value;
    velocity = sorted[size_t(r2)].velocity;
    return true;
}

// Walks the sorted notes by index and shifts them all by an octave at the end of each pass, so 60,
// 64, 67 goes on as 72, 76, 79. When the note due lies outside the range, the notes move back by
// octaves and the two-way modes turn round. A one-way mode acts only at the bound it walks
// towards.
bool ArpeggiatorEngine::nextClassic(int32& pitch, int32& velocity) QUIVRA_NONBLOCKING
{
    const int32 mode = PMidiArpeggiator::modeOfFlags(owner.getFlags());
    const int32 n = noteCount;
    const int32 low = lowNote.load(std::memory_order_relaxed);
    const int32 high = highNote.load(std::memory_order_relaxed);
    stepIndex = std::clamp(stepIndex, 0, n - 1);
    const int32 c = sorted[size_t(stepIndex)].pitch;
    auto raiseBelow = [&](int32 x)
    {
        for (int32 i = 0; i < n; ++i)
        {
            int32 value = sorted[size_t(i)].pitch & 127;
            while (value < x)
                value += 12;
            sorted[size_t(i)].pitch = arpNoteByte(value);
        }
        sortNotes();
    };
    auto lowerAbove = [&](int32 x)
    {
        for (int32 i = 0; i < n; ++i)
        {
            int32 value = sorted[size_t(i)].pitch & 127;
            while (value > x && value > 12)
                value -= 12;
            sorted[size_t(i)].pitch = arpNoteByte(value);
        }
        sortNotes();
    };
    if (c < low)
    {
        if (mode == 3)
        {
            const int32 x = high - 11;
            // A raised note ends at most 11 above x, so x up to 115 keeps it at 126 or below,
            // within the signed byte.
            if (x <= 115) raiseBelow(x);
            stepIndex = n - 1;
        }
        else if (mode != 2)
        {
            const int32 x =
                stepIndex + 1 < n ? sorted[size_t(stepIndex + 1)].pitch + 1 : sorted[0].pitch + 13;
            if (x <= 115) raiseBelow(x);
            direction = 1;
            stepIndex = 0;
        }
    }
    else if (c > high)
    {
        if (mode == 2)
        {
            lowerAbove(low + 11);
            stepIndex = 0;
        }
        else if (mode != 3)
        {
            // With 72, 76, 79, a high of 72 and index 1 due, x is 79 - 13 = 66. The notes become
            // 55, 60, 64 and the walk goes down from 64.
            const int32 x =
                stepIndex >= 2 ? sorted[size_t(stepIndex - 1)].pitch - 1 : sorted[size_t(n - 1)].pitch - 13;
            if (x >= 0) lowerAbove(x);
            direction = 0;
            stepIndex = n - 1;
        }
    }
    pitch = sorted[size_t(stepIndex)].pitch;
    velocity = sorted[size_t(stepIndex)].velocity;
    stepIndex += direction ? 1 : -1;
    if (stepIndex < 0 || stepIndex >= n)
    {
        stepIndex = direction ? 0 : n - 1;
        for (int32 i = 0; i < n; ++i)
            sorted[size_t(i)].pitch = arpNoteByte(sorted[size_t(i)].pitch + (direction ? 12 : -12));
    }
    return true;
}

void ArpeggiatorEngine::moveUp() QUIVRA_NONBLOCKING
{
    // The lowest note goes above the highest, then becomes the last.
    int32 value = sorted[size_t(lowIndex)].pitch;
    const int32 top = sorted[size_t(highIndex)].pitch;
    // The note lands strictly above the top, so the rotated array stays in ascending order: 60,
    // 64, 67 becomes 64, 67, 72.
    while (value <= top)
        value += 12;
    sorted[size_t(lowIndex)].pitch = arpNoteByte(value);
    std::rotate(sorted.begin() + lowIndex, sorted.begin() + lowIndex + 1, sorted.begin() + highIndex + 1);
}

void ArpeggiatorEngine::moveDown() QUIVRA_NONBLOCKING
{
    int32 value = sorted[size_t(highIndex)].pitch;
    const int32 bottom = sorted[size_t(lowIndex)].pitch;
    while (value >= bottom)
        value -= 12;
    sorted[size_t(highIndex)].pitch = arpNoteByte(value);
    std::rotate(sorted.begin() + lowIndex, sorted.begin() + highIndex, sorted.begin() + highIndex + 1);
}

// Runs when the pattern is used up on the way up. copy is where the lowest note lands at or above
// the highest; if that is in range, the chord moves up one inversion. With 60, 64, 67 and a high
// of 72, copy is 72 and fits; from 64, 67, 72 it is 76, so the walk turns.
void ArpeggiatorEngine::turnUp(int32 mode) QUIVRA_NONBLOCKING
{
    const int32 a = sorted[size_t(lowIndex)].pitch & 127;
    const int32 b = sorted[size_t(highIndex)].pitch & 127;
    const int32 low = lowNote.load(std::memory_order_relaxed);
    const int32 high = highNote.load(std::memory_order_relaxed);
    int32 copy = a;
    while (b > copy)
        copy += 12;
    if (copy <= high)
    {
        moveUp();
        return;
    }
    if (mode == 2)
    {
        for (int32 i = 0; i < noteCount; ++i)
        {
            int32 value = sorted[size_t(i)].pitch & 127;
            while (value >= low + 12)
                value -= 12;
            sorted[size_t(i)].pitch = arpNoteByte(value);
        }
        sortNotes();
        return;
    }
    direction = 0;
    moveDown();
}

// The mirror of turnUp, tested against the lower bound. Down Only lifts its notes by octaves and
// goes on down instead of turning.
void ArpeggiatorEngine::turnDown(int32 mode) QUIVRA_NONBLOCKING
{
    const int32 a = sorted[size_t(lowIndex)].pitch & 127;
    const int32 b = sorted[size_t(highIndex)].pitch & 127;
    const int32 low = lowNote.load(std::memory_order_relaxed);
    const int32 high = highNote.load(std::memory_order_relaxed);
    int32 copy = b;
    while (a < copy)
        copy -= 12;
    if (low <= copy)
    {
        moveDown();
        return;
    }
    if (mode == 3)
    {
        for (int32 i = 0; i < noteCount; ++i)
        {
            int32 value = sorted[size_t(i)].pitch & 127;
            while (value <= high - 12 && value + 12 >= 0)
                value += 12;
            sorted[size_t(i)].pitch = arpNoteByte(value);
        }
        sortNotes();
        return;
    }
    direction = 1;
    moveUp();
}

// The low four bits of an entry number a note from 1, with 0 as the end; the upper bits move it a
// semitone, 1 down and 2 up. A number beyond the chord wraps an octave higher: with 60, 64, 67 the
// pattern 4, 2, 3, 1 gives 72, 64, 67, 60.
bool ArpeggiatorEngine::nextOrdered(int32& pitch, int32& velocity) QUIVRA_NONBLOCKING
{
    const int32 mode = PMidiArpeggiator::modeOfFlags(owner.getFlags());
    const uint16 entry = owner.getOrderEntry(stepPointer);
    int32 i = (entry & 15) - 1;
    int32 shift = 0;
    if (noteCount != 0)
        while (i >= noteCount)
        {
            shift += 12;
            i -= noteCount;
        }
    if (i < 0 || sorted[size_t(i)].pitch <= 0) return false;
    const auto high = static_cast<int16>(entry) >> 4;
    int32 value = sorted[size_t(i)].pitch + shift;
    if (high == 2) value += 1;
    if (high == 1) value -= 1;
    pitch = value & 127;
    velocity = sorted[size_t(i)].velocity & 127;
    ++stepPointer;
    if (stepPointer >= 12 || (owner.getOrderEntry(stepPointer) & 15) == 0)
    {
        const int32 before = direction;
        if (direction)
            turnUp(mode);
        else
            turnDown(mode);
        // Invert plays the pattern backwards after a turn, so the order is reversed whenever the
        // direction flips.
        if (mode == 1 && direction != before) owner.reverseOrder();
        stepPointer = 0;
    }
    return true;
}

void ArpeggiatorEngine::handOut(int32 pitch, int32 velocity) QUIVRA_NONBLOCKING
{
    const int32 channel = std::clamp(owner.getMidiChannel(), 0, 15);
    auto* note = new PMidiEvent(uint8(0x90 | channel), uint8(pitch & 127), uint8(velocity & 127));
    note->setTime(nextStep);
    note->setLength(owner.getLengthTicks());
    if (owner.getIsSend())
        if (PMidiChannel* channelOwner = owner.getOwner())
            channelOwner->applySendChannel(owner.getIndex(), *note);
    if (!sliceDriven)
    {
        note->setFlags(PEvent::kMidiEvent | PMidiEvent::kImmediate);
        owner.scheduleOutput(note);
    }
    else
    {
        note->setFlags(PEvent::kMidiEvent | PEvent::kRunningTime);
        // generate looks one tick ahead, so tick 99 can make the note for 100 in a slice that ends
        // at 100. Such a note waits in the parked array, which takes over the reference. With the
        // array full it goes out at once.
        if (nextStep >= sliceEnd && parkedCount < kMostParked)
        {
            parked[size_t(parkedCount++)] = note;
            return;
        }
        owner.queueOutput(note);
    }
    note->releaseRef();
}

void ArpeggiatorEngine::generate() QUIVRA_NONBLOCKING
{
    if (recollect.exchange(false, std::memory_order_acq_rel))
    {
        if (owner.getFlags() & PMidiArpeggiator::kChordMode)
            collectChord();
        else
            collectNormal();
    }
    if (!running || noteCount <= 0) return;
    const int32 mode = PMidiArpeggiator::modeOfFlags(owner.getFlags());
    const bool classic = (owner.getFlags() & PMidiArpeggiator::kClassicWalk) != 0;
    const double grid = std::max(1, owner.getQuantizeTicks());
    // The cap on steps bounds the work when nextStep lies far behind; the rest is caught up on
    // later ticks.
    for (int32 steps = 0; currentTick + 1.0 >= nextStep && steps < kMostSteps; ++steps)
    {
        // A muted step still moves nextStep on, so the rhythm holds, while the walk stands still.
        if (!owner.isMuteOn())
        {
            int32 pitch = 0;
            int32 velocity = 0;
            bool made = false;
            if (mode == 4)
                made = nextRandom(pitch, velocity);
            else if (classic)
                made = nextClassic(pitch, velocity);
            else
                made = nextOrdered(pitch, velocity);
            // The mask turns a negative pitch into a large number, -5 into 251, so an upper limit
            // of 127 rejects it.
            const int32 number = pitch & 0xFF;
            if (made && number >= owner.getLiveLowerLim() && number <= owner.getLiveUpperLim())
                handOut(pitch, velocity);
        }
        nextStep += grid;
    }
}
