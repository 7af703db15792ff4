/*
 * Turns held input notes into generated notes, one time span at a time, either by stepping through
 * a recorded phrase (playPhrase) or through a standard order of the held notes (playPattern). Both
 * first carry out pending requests and send parked events that have become due, then read queued
 * input into a note list and make the steps that fall in the span. The distance from the span's
 * end to the next step is kept in carry, so spans must follow each other for the rhythm to hold.
 * The same code serves slice playback and live input; drivenBySlices selects the input queue, the
 * timing flag and the way out. Note lists and the parked array own one reference to each event
 * they hold, and every path has to release it or hand it on.
 */
#include "midi/effects/phrase/ipsengine.h"

#include "midi/channel/pmidichannel.h"
#include "midi/effects/phrase/pips.h"
#include "midi/pmidievent.h"

#include <algorithm>
#include <cmath>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

namespace
{

// Relaxed order is enough for single values, but two settings read one after the other may come
// from different moments.
int32 ipsLoad(const std::atomic<int32>& value)
{
    return value.load(std::memory_order_relaxed);
}

} // namespace

// ---------------------------------------------------------------------------
// Transposer

void TransposerEngine::reset() QUIVRA_NONBLOCKING
{
    // Modes 2 and 4 start downwards, 1 and 3 upwards; mode 0 leaves the direction alone and makes
    // apply() a no-op.
    offset = 0;
    const int32 mode = ipsLoad(owner->getSettings().transposeMode);
    if (mode == 2 || mode == 4) direction = -1;
    if (mode == 1 || mode == 3) direction = 1;
    active = mode != 0;
}

// Moves the offset by one stage. Mode 1 with range 2 and step 12 gives 0, 12, 24, 0: the range
// counts the moves, so there is one more stage than its value. Mode 2 mirrors this downwards.
void TransposerEngine::advance() QUIVRA_NONBLOCKING
{
    const IpsSettings& s = owner->getSettings();
    const int32 mode = ipsLoad(s.transposeMode);
    const int32 step = ipsLoad(s.transposeStep);
    const int32 range = ipsLoad(s.octaveRange);
    const int32 half = range / 2;
    active = mode != 0;
    switch (mode)
    {
    case 1:
        offset = offset >= range * step ? 0 : offset + step;
        break;
    case 2:
        offset = offset > -range * step ? offset - step : 0;
        break;
    // Modes 3 and 4 swing around 0 by half the range, rounded down. At a turning point only the
    // direction changes, so the outer offset lasts two stages: range 2 and step 12 give 0, 12, 12,
    // 0, -12, -12, 0. With range 1 the half is 0 and the offset stays 0.
    case 3:
    case 4:
        if (direction == 0) direction = mode == 3 ? 1 : -1;
        if (direction > 0)
        {
            if (offset >= half * step)
                direction = -1;
            else
                offset += step;
        }
        else
        {
            if (offset <= -half * step)
                direction = 1;
            else
                offset -= step;
        }
        break;
    default:
        break;
    }
}

// Changes the pitch only if the moved pitch lies within noteLow to noteHigh. Otherwise it returns
// false and the caller's pitch is untouched, so the note still plays, but untransposed.
bool TransposerEngine::apply(int32& pitch) const QUIVRA_NONBLOCKING
{
    if (!active) return false;
    const IpsSettings& s = owner->getSettings();
    const int32 moved = pitch + offset;
    if (moved < ipsLoad(s.noteLow) || moved > ipsLoad(s.noteHigh)) return false;
    pitch = moved;
    return true;
}

// ---------------------------------------------------------------------------
// Note lists

void IpsNoteList::insert(int32 at, PMidiEvent* note) QUIVRA_NONBLOCKING
{
    // The list takes over the caller's reference even when it is full, so the note is released
    // here and the caller must not use it afterwards.
    if (size >= kCapacity)
    {
        note->releaseRef();
        return;
    }
    at = std::clamp(at, 0, size);
    for (int32 i = size; i > at; --i)
        notes[size_t(i)] = notes[size_t(i - 1)];
    notes[size_t(at)] = note;
    ++size;
}

// Gives up the list's reference, so a pointer obtained from the list earlier may be dangling after
// this call. An index out of range does nothing.
void IpsNoteList::removeAt(int32 at) QUIVRA_NONBLOCKING
{
    if (at < 0 || at >= size) return;
    notes[size_t(at)]->releaseRef();
    for (int32 i = at; i + 1 < size; ++i)
        notes[size_t(i)] = notes[size_t(i + 1)];
    notes[size_t(--size)] = nullptr;
}

void IpsNoteList::clear() QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < size; ++i)
    {
        notes[size_t(i)]->releaseRef();
        notes[size_t(i)] = nullptr;
    }
    size = 0;
}

void IpsNoteList::copyFrom(const IpsNoteList& other)
{
    // Copying onto itself has to stop here, since clear() would empty the source first. The events
    // themselves are cloned, so the two lists never share one and each can release its own.
    if (&other == this) return;
    clear();
    for (int32 i = 0; i < other.size; ++i)
        insert(size, new PMidiEvent(*other.notes[size_t(i)]));
}

// Compares the event's identity, not its pitch: a clone of a note in the list is not found.
bool IpsNoteList::contains(const PMidiEvent* note) const QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < size; ++i)
        if (notes[size_t(i)] == note) return true;
    return false;
}

// ---------------------------------------------------------------------------

IPSEngine::IPSEngine(bool slices, PIps* effect)
    : owner(effect), transposer(new TransposerEngine(effect)), drivenBySlices(slices)
{
}

IPSEngine::~IPSEngine()
{
    // Parked events are dropped, not sent, so nothing goes out through the owner during
    // destruction.
    releaseParked(false, 0.0);
    latchedNotes.clear();
    heldNotes.clear();
    transposer->releaseRef();
}

void IPSEngine::releaseParked(bool send, double bound) QUIVRA_NONBLOCKING
{
    // What is due before the bound goes out; the rest keeps waiting.
    int32 kept = 0;
    for (int32 i = 0; i < parkedCount; ++i)
    {
        // Kept events are packed to the front in their old order. The write index never passes the
        // read index, so no unread slot is overwritten. With times 10, 50, 20 and bound 30, the
        // first and third go out and 50 moves to slot 0. Without send, everything is dropped
        // whatever the bound.
        PMidiEvent* event = parked[size_t(i)];
        parked[size_t(i)] = nullptr;
        if (send && event->getTime() >= bound)
        {
            parked[size_t(kept++)] = event;
            continue;
        }
        if (send) owner->queueOutput(event);
        event->releaseRef();
    }
    parkedCount = kept;
}

void IPSEngine::requestLocate(double at) QUIVRA_NONBLOCKING
{
    // The position is stored before the flag is released; the acquiring exchange in
    // carryOutRequests() then sees at least this position. Several requests before the next play
    // call merge into one, with the last position.
    locateAt.store(at, std::memory_order_relaxed);
    locateRequested.store(true, std::memory_order_release);
}

void IPSEngine::requestPosition(double at) QUIVRA_NONBLOCKING
{
    positionAt.store(at, std::memory_order_relaxed);
    positionRequested.store(true, std::memory_order_release);
}

void IPSEngine::carryOutRequests() QUIVRA_NONBLOCKING
{
    // The order matters: clearing comes first, and a locate comes after a plain position, so it
    // wins when both are pending. Each exchange takes its flag down, so a request is carried out
    // once.
    if (clearRequested.exchange(false, std::memory_order_acq_rel))
    {
        latchedNotes.clear();
        heldNotes.clear();
        releaseParked(false, 0.0);
    }
    if (positionRequested.exchange(false, std::memory_order_acq_rel))
        position = positionAt.load(std::memory_order_relaxed);
    if (locateRequested.exchange(false, std::memory_order_acq_rel))
    {
        position = locateAt.load(std::memory_order_relaxed);
        locate(position);
    }
}

// Inserts a copy of a note-on at the place the sort mode gives it. A note with the same pitch and
// channel is kept as it is, with its first velocity, so a key occurs once in the list.
void IPSEngine::addInputNote(PMidiEvent* event, IpsNoteList& list) QUIVRA_NONBLOCKING
{
    const uint8 pitch = event->getData1();
    const uint8 channel = event->getChannel();
    for (int32 i = 0; i < list.count(); ++i)
        if (list.at(i)->getData1() == pitch && list.at(i)->getChannel() == channel) return;
    const int32 mode = owner->getSortMode();
    const uint8 velocity = event->getData2();
    int32 at = list.count();
    // Mode 5 puts the newest note first and mode 4 appends it. The others insert before the first
    // note that meets the test: 0 sorts by falling pitch, 1 by rising pitch, 2 by rising velocity,
    // 3 by falling velocity. In mode 0, 64 added to 67, 60 gives 67, 64, 60.
    if (mode == 5)
        at = 0;
    else if (mode != 4)
        for (int32 i = 0; i < list.count(); ++i)
        {
            const uint8 p = list.at(i)->getData1();
            const uint8 v = list.at(i)->getData2();
            const bool before = (mode == 0 && p <= pitch) || (mode == 1 && p >= pitch) ||
                                (mode == 2 && v >= velocity) || (mode == 3 && v <= velocity);
            if (before)
            {
                at = i;
                break;
            }
        }
    // The list needs an event of its own, because readInput() may rewrite the incoming one into
    // its note-off.
    auto* copy = new PMidiEvent(*event);
    list.insert(at, copy);
}

void IPSEngine::removeInputNote(PMidiEvent* event, IpsNoteList& list) QUIVRA_NONBLOCKING
{
    // Stopping at the first match is enough, as addInputNote() admits a pitch and channel once. A
    // note-off without a held note changes nothing.
    for (int32 i = 0; i < list.count(); ++i)
        if (list.at(i)->getData1() == event->getData1() && list.at(i)->getChannel() == event->getChannel())
        {
            list.removeAt(i);
            return;
        }
}

// Chooses the held note for input index k; the result is borrowed from heldNotes. A positive
// polyphony limits the choice to the first n notes, 0 sets no limit. With five notes held,
// polyphony 3 and k = 4, mode 2 gives none, mode 3 the first note, mode 4 index 1 (4 % 3), and
// higher modes index 2, the last allowed.
PMidiEvent* IPSEngine::inputNoteAt(int32 k) const QUIVRA_NONBLOCKING
{
    if (heldNotes.empty() || k < 0) return nullptr;
    const IpsSettings& s = owner->getSettings();
    int32 n = heldNotes.count();
    const int32 polyphony = ipsLoad(s.polyphony);
    if (polyphony > 0 && polyphony < n) n = polyphony;
    switch (ipsLoad(s.playMode))
    {
    case 0:
    case 1:
        return heldNotes.at(0);
    case 2:
        return k < n ? heldNotes.at(k) : nullptr;
    case 3:
        return k < n ? heldNotes.at(k) : heldNotes.at(0);
    case 4:
        return heldNotes.at(k % n);
    default:
        return heldNotes.at(std::min(k, n - 1));
    }
}

// Stops stepping until a new note-on sets active again. The phrase is rewound in play mode 0 only;
// other modes go on from where they stopped. kPassDone is left standing, so a pending exchange of
// the note lists still happens.
void IPSEngine::resetEngine(bool keepCarry) QUIVRA_NONBLOCKING
{
    flags.fetch_and(~uint32(kQueued | kNoteOffWaits), std::memory_order_acq_rel);
    active = false;
    transposer->reset();
    if (ipsLoad(owner->getSettings().playMode) == 0)
    {
        stepCount = 0;
        phrasePosition = 0.0;
    }
    if (!keepCarry) carry = 0.0;
}

// Takes the due events out of the queue and applies them to the list. Each event taken is either
// released here or put back as its own note-off. The result says whether anything was read, which
// lets callers tell a queue just drained from one that was already empty.
bool IPSEngine::readInput(PEventQueue& queue, IpsNoteList& list, double readFrom, double until,
                          bool forPattern) QUIVRA_NONBLOCKING
{
    const int32 playMode = ipsLoad(owner->getSettings().playMode);
    bool read = false;
    while (PMidiEvent* event = owner->nextDueInput(readFrom, until, queue))
    {
        read = true;
        const uint8 status = event->getStatus();
        if (status == 0x90 && event->getData2() > 0)
        {
            active = true;
            const bool wasEmpty = list.empty();
            addInputNote(event, list);
            // In play mode 0 the first key after silence starts the phrase from its beginning;
            // keys added later join the running phrase.
            if (!forPattern && wasEmpty && list.count() == 1 && playMode == 0)
            {
                stepCount = 0;
                phrasePosition = 0.0;
            }
            if (event->getLength() <= 0.0)
                event->releaseRef();
            else
            {
                // Its own note-off, half a tick before its end.
                const double end = event->getTime() + event->getLength() - 0.5;
                // The half tick keeps repeated notes apart: a note at 960 with length 240 ends at
                // 1199.5, before the same key at 1200. Otherwise that second note would be refused
                // as a duplicate and then lost with the first one's end. The reference moves back
                // into the queue, so there is no release on this path.
                event->setStatusByte(uint8(0x80 | event->getChannel()));
                event->setData2(0);
                event->setTime(end);
                event->setLength(0.0);
                queue.insertSorted(event);
                flags.fetch_or(kNoteOffWaits, std::memory_order_acq_rel);
            }
            continue;
        }
        // A note-on with velocity 0 gets here too and counts as a note-off.
        if (status == 0x80 || status == 0x90)
        {
            removeInputNote(event, list);
            if (list.empty())
            {
                transposer->reset();
                if (forPattern)
                {
                    phrasePosition = 0.0;
                    stepCount = 0;
                }
            }
        }
        event->releaseRef();
    }
    return read;
}

// Sets the phrase position, step and oscillators for a song position. Without a playable phrase it
// returns before the note lists are touched. Whenever beginPhraseUse() gave a phrase,
// endPhraseUse() must be reached on every way out.
void IPSEngine::locate(double at) QUIVRA_NONBLOCKING
{
    if (drivenBySlices) active = false;
    MiniSequence* phrase = owner->beginPhraseUse();
    if (!phrase || phrase->countNotes() == 0)
    {
        if (phrase) owner->endPhraseUse();
        return;
    }
    latchedNotes.clear();
    heldNotes.clear();
    const double length = phrase->getLength();
    // The phrase repeats along the song: position 5000 in a phrase of 1920 ticks is 1160. With
    // notes at 0, 480, 960 and 1440 and scaler 1, the next step is then 3.
    phrasePosition = std::fmod(at, length);
    const float scaler = owner->getSettings().scaler.load(std::memory_order_relaxed);
    const int32 count = phrase->countNotes();
    stepCount = count;
    for (int32 i = 0; i < count; ++i)
        if (phrase->getEvents().get(i).ppqPosition * scaler >= phrasePosition)
        {
            stepCount = i;
            break;
        }
    carry = 0.0;
    // Outside play mode 0 the position jumps on to that next note, 1440 in the example, or to 0
    // when no note follows.
    if (ipsLoad(owner->getSettings().playMode) != 0)
        phrasePosition = stepCount < count ? scaler * phrase->getEvents().get(stepCount).ppqPosition : 0.0;
    velocityOscillator.setStart(0.0);
    noteOscillator.setStart(0.0);
    positionOscillator.setStart(0.0);
    transposer->reset();
    owner->endPhraseUse();
}

// Consumes the caller's reference on every path, so the event must not be used after the call.
void IPSEngine::handOut(PMidiEvent* event) QUIVRA_NONBLOCKING
{
    if (!drivenBySlices)
    {
        owner->scheduleOutput(event);
        event->releaseRef();
        return;
    }
    // An event past the slice waits in parked, which takes over the reference, until a later slice
    // covers its time. When the array is full the event goes out early instead of being lost.
    if (event->getTime() >= sliceEnd && parkedCount < kMostParked)
    {
        parked[size_t(parkedCount++)] = event;
        return;
    }
    owner->queueOutput(event);
    event->releaseRef();
}

// Makes one note of a step and the controllers recorded with it. In play modes 0 and 1 the phrase
// is moved onto the first held note: key 60, recorded pitch 67 and getLowestPitch() 64 give 63
// before transposition. From mode 2 on, the pitch is that of the given input note.
void IPSEngine::generate(MiniSequence& phrase, const NoteVector& record, PMidiEvent* in, double at,
                         double length) QUIVRA_NONBLOCKING
{
    const IpsSettings& s = owner->getSettings();
    const int32 playMode = ipsLoad(s.playMode);
    int32 pitch = 0;
    if (playMode >= 2)
        pitch = in ? in->getData1() + ipsLoad(s.transpose) : 0;
    else if (PMidiEvent* first = inputNoteAt(0))
        pitch = first->getData1() + record.pitch - owner->getLowestPitch() + ipsLoad(s.transpose);
    // The fixed velocity also remains in force for source 1 when there is no input note.
    int32 velocity = ipsLoad(s.velocityFixed);
    const int32 source = ipsLoad(s.velocitySource);
    if (in && source == 1)
        velocity = in->getData2() + ipsLoad(s.velocityShift);
    else if (source == 0)
        velocity = record.velocity + ipsLoad(s.velocityShift);
    // The note range is tested on the pitch before folding. A result of 130 then becomes 118, and
    // -3 becomes 9.
    transposer->apply(pitch);
    // Pitches fold by octaves into 1..127; velocities stay within 1..127.
    while (pitch < 1)
        pitch += 12;
    while (pitch > 127)
        pitch -= 12;
    velocity = std::clamp(velocity, 1, 127);
    int32 channel = std::clamp(owner->getMidiChannel(), 0, 15);
    const uint32 timing = drivenBySlices ? 0u : PMidiEvent::kImmediate;
    auto* note = new PMidiEvent(uint8(0x90 | channel), uint8(pitch), uint8(velocity));
    note->setFlags(PEvent::kMidiEvent | PEvent::kRunningTime | timing);
    note->setTime(at);
    note->setLength(length);
    // This has to come before the controllers are made, as they copy the note's channel.
    if (owner->getIsSend())
        if (PMidiChannel* channels = owner->getOwner()) channels->applySendChannel(owner->getIndex(), *note);
    const NoteVectorArray& controllers = phrase.getControllerEvents();
    for (int32 i = 0; i < controllers.count(); ++i)
    {
        const NoteVector& c = controllers.get(i);
        // Only controllers tied to this record go along. Their ppqPosition is added to the step's
        // time, so they may fall into a later slice and be parked.
        if (c.index != record.recordNumber) continue;
        auto* made = new PMidiEvent(uint8(uint8(c.controllerValue1) | note->getChannel()),
                                    uint8(c.pitch & 0x7F), uint8(c.velocity & 0x7F));
        made->setFlags(PEvent::kMidiEvent | PEvent::kRunningTime | timing);
        made->setTime(at + c.ppqPosition);
        handOut(made);
    }
    // Handed out last: the loop above still reads the note's channel, and handOut() gives up the
    // reference.
    handOut(note);
}

void IPSEngine::playPhrase(double from, double to) QUIVRA_NONBLOCKING
{
    // Requests come before the parked events, so a pending clear drops those events instead of
    // sending them. Both are done even for an empty span.
    carryOutRequests();
    releaseParked(true, to);
    sliceEnd = to;
    if (to <= from) return;
    const IpsSettings& s = owner->getSettings();
    MiniSequence* phrase = owner->beginPhraseUse();
    const bool playable = phrase && phrase->countNotes() > 0;
    PEventQueue& queue = drivenBySlices ? owner->sliceInput() : owner->liveInput();
    const bool latched = ipsLoad(s.hold) && ipsLoad(s.loop);
    // With hold and loop on, input changes latchedNotes while steps still draw on heldNotes, so
    // changed keys are heard from the next pass boundary on.
    IpsNoteList& list = latched ? latchedNotes : heldNotes;
    std::array<PMidiEvent*, 16> used{};
    int32 usedCount = 0;
    double next = from + carry;
    const double readFrom = drivenBySlices ? from - carry : 0.0;
    const int32 quantize = owner->getQuantizeTicks();
    double cycle =
        phrase ? (quantize > 0 ? double(quantize) * phrase->numberOfNotes : phrase->getLength()) : 1.0;
    // The loops that subtract cycle from the phrase position would not end with a cycle of 0.
    if (cycle < 1.0) cycle = 1.0;
    double cursor = from;
    bool extraStarted = false;

    // One pass of input, pass boundary and (maybe) a step; false ends the call.
    auto pass = [&](auto& self, bool extra) -> bool
    {
        const int32 playMode = ipsLoad(s.playMode);
        (void)playMode;
        if (flags.load(std::memory_order_acquire) & (kQueued | kNoteOffWaits))
        {
            // Reading one tick past the step lets notes that arrive together with it take part.
            const bool read = readInput(queue, list, readFrom, next + 1.0, false);
            const bool queueEmpty = queue.first() == nullptr;
            if (!drivenBySlices && (flags.load() & kQueued) && read && queueEmpty)
                flags.fetch_and(~uint32(kQueued | kNoteOffWaits), std::memory_order_acq_rel);
            // In slice playback a note with a length leaves its note-off in the queue while it
            // lasts, so an empty queue ends the run. Live input also needs an empty list and
            // something read in this pass, since held keys leave nothing in the queue.
            if ((drivenBySlices && queueEmpty) || (!drivenBySlices && list.empty() && queueEmpty && read))
                resetEngine();
        }
        if (flags.load() & kPassDone)
        {
            if (!ipsLoad(s.loop))
                latchedNotes.clear();
            else
            {
                // Exchanges the lists at the pass boundary. With keys C, E, G latched, releasing G
                // leaves C and E for the next pass; if all keys are released, heldNotes stays as
                // it was and is copied back to latchedNotes.
                if (!ipsLoad(s.hold) && !latchedNotes.empty()) heldNotes.clear();
                if (!latchedNotes.empty()) heldNotes.copyFrom(latchedNotes);
            }
            if (&list != &heldNotes) list.copyFrom(heldNotes);
            flags.fetch_and(~uint32(kPassDone), std::memory_order_acq_rel);
        }
        if (cursor < next)
        {
            cursor += 1.0;
            return true;
        }
        if (!active || list.empty() || !playable)
        {
            // While idle, the next step moves along tick by tick, so a new note starts the phrase
            // almost at once instead of waiting for an old step time. The repeated reset makes it
            // start untransposed.
            next += 1.0;
            cursor += 1.0;
            transposer->reset();
            return true;
        }
        // A step.
        if (ipsLoad(s.restart))
        {
            phrasePosition = 0.0;
            stepCount = 0;
            carry = 0.0;
        }
        int32 index = 0;
        // Oscillator types up to 7 turn the phrase position into another position, where a note is
        // then looked up; higher types turn the step count directly into a note index.
        if (positionOscillator.getType() <= 7)
            index = phrase->findIndexAt(positionOscillator.getValue(phrasePosition), 1);
        else
            index = positionOscillator.getValue(stepCount);
        if (index < 0) index = 0;
        const NoteVector& note = phrase->getNoteByIndex(index);
        double base = quantize;
        // Without a grid the step lasts as long as the recorded distance between notes, taken
        // towards the previous note when the oscillator runs backwards.
        if (quantize < 2)
            base = positionOscillator.getDirection() == -1 && note.offsetToPrevious != 0
                       ? note.offsetToPrevious
                       : note.ppqOffset;
        const float scaler = s.scaler.load(std::memory_order_relaxed);
        // Steps are whole ticks, matching the cursor's counting: 120 with scaler 0.33 gives 39.
        double len = std::trunc(float(base) * scaler);
        phrasePosition += len;
        ++stepCount;
        usedCount = 0;
        const int32 polyphony = ipsLoad(s.polyphony);
        int32 n = heldNotes.count();
        if (polyphony > 0 && polyphony < n) n = polyphony;
        const int32 fixedLength = ipsLoad(s.length);
        const NoteVector* record = &note;
        // Plays a chord record by record: isChord means that another note of the same step
        // follows, so the last record has it unset. The guard bounds the walk by the phrase's note
        // count should the chain not end.
        for (int32 guard = 0; record && guard <= phrase->countNotes(); ++guard)
        {
            const double noteLength = fixedLength != 0 ? fixedLength : record->lengthInInternalPpq;
            const int32 k = ipsLoad(s.sortByPitch) ? record->controllerValue2 : record->controllerValue1;
            PMidiEvent* in = inputNoteAt(k);
            bool play = true;
            if (!in && playMode >= 2) play = false;
            // A held note sounds once per chord. If it is taken, the first free one among the n
            // allowed is used, and when none is free the chord ends: three held notes give at most
            // three voices from play mode 2 on.
            if (in && playMode >= 2 &&
                std::find(used.begin(), used.begin() + usedCount, in) != used.begin() + usedCount)
            {
                PMidiEvent* other = nullptr;
                for (int32 i = 0; i < n && !other; ++i)
                    if (std::find(used.begin(), used.begin() + usedCount, heldNotes.at(i)) ==
                        used.begin() + usedCount)
                        other = heldNotes.at(i);
                if (!other) break;
                in = other;
            }
            if (play)
            {
                generate(*phrase, *record, in, next, noteLength);
                if (record->isChord && usedCount < int32(used.size())) used[size_t(usedCount++)] = in;
            }
            if (!record->isChord) break;
            record = phrase->getNextNote(record);
            if (record && record->ppqPosition >= MiniSequence::kEndMarker) break;
        }
        // The remainder is kept, so position 1000 in a cycle of 960 goes on at 40. The lists are
        // exchanged when the next pass sees the flag.
        while (phrasePosition >= cycle)
        {
            flags.fetch_or(kPassDone, std::memory_order_acq_rel);
            if (positionOscillator.nextCycle()) transposer->advance();
            phrasePosition -= cycle;
            stepCount = 0;
        }
        if (extra)
        {
            // The step beyond the span has been made already, so carry points past it. In a span
            // of 0 to 100, a step at 90 with length 120 leads to one made ahead at 210, and carry
            // becomes 230: the following span goes on at 330.
            carry = next + len - to;
            return false;
        }
        // A step of no length would keep the loop at the same tick for ever.
        if (len < 1.0) len = 1.0;
        next += len;
        cursor += len;
        carry = next - to;
        if (next >= to)
        {
            extraStarted = true;
            self(self, true);
            return false;
        }
        return true;
    };

    while (cursor < to)
        if (!pass(pass, false)) break;
    // The step made ahead has set carry itself; overwriting it here would play that step twice.
    if (!extraStarted) carry = next - to;
    while (phrasePosition >= cycle)
    {
        flags.fetch_or(kPassDone, std::memory_order_acq_rel);
        positionOscillator.nextCycle();
        phrasePosition -= cycle;
        stepCount = 0;
    }
    if (phrase) owner->endPhraseUse();
}

// ---------------------------------------------------------------------------
// Standard patterns

namespace
{

// Per number of held notes (1 to 11, then 12 for 0 and 12 and more) and
// source type 1 "Up", 2 "Down", 3 "Up/Down", 4 "Mostly Down", 5 "Mostly Up".
const char* const kIpsPatternTexts[12][5] = {
    {"0", "0", "0", "0", "0"},
    {"0 1", "1 0", "0 1", "0 1", "1 0"},
    {"0 1 2", "2 1 0", "0 1 2 1", "0 1 2 1 2", "2 1 0 1 0"},
    {"0 1 2 3", "3 2 1 0", "0 1 2 3 2 1", "0 1 2 1 2 3", "3 2 1 2 1 0"},
    {"0 1 2 3 4", "4 3 2 1 0", "0 1 2 3 4 3 1", "0 1 2 1 2 3 4 3 4", "4 3 2 3 2 1 2 1 0"},
    {"0 1 2 3 4 5", "5 4 3 2 1 0", "0 1 2 3 4 5 4 3 1", "0 1 2 1 2 3 4 5 3 4 5", "5 4 3 4 3 2 3 2 1 2 0"},
    {"0 1 2 3 4 5 6", "6 5 4 3 2 1 0", "0 1 2 3 4 5 6 5 4 3 1", "0 1 2 3 2 3 4 3 4 5 6",
     "6 5 4 3 5 4 2 3 2 1 0"},
    {"0 1 2 3 4 5 6 7", "7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7 6 5 4 3 1", "0 1 2 3 2 3 4 3 4 5 6 5 6 7",
     "7 6 5 6 5 4 5 4 3 4 3 2 1 0"},
    {"0 1 2 3 4 5 6 7 8", "8 7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7 8 7 6 5 4 3 1",
     "0 1 2 3 2 3 4 3 4 5 6 5 6 7 5 7 8", "8 7 6 7 6 5 6 5 4 5 4 3 4 3 2 1 0"},
    {"0 1 2 3 4 5 6 7 8 9", "9 8 7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7 8 9 8 7 6 5 4 3 1",
     "0 1 2 3 2 3 4 3 4 5 6 5 6 7 6 7 8 8 9", "9 8 7 8 7 6 7 6 5 6 5 4 5 4 3 4 3 2 1 0"},
    {"0 1 2 3 4 5 6 7 8 9 10", "10 9 8 7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7 8 9 10 9 8 7 6 5 4 3 1",
     "0 1 2 3 2 3 4 3 4 5 6 5 6 7 6 7 8 8 9 8 9 10", "10 9 8 9 8 7 8 7 6 7 6 5 6 5 4 5 4 3 4 3 2 1 0"},
    {"0 1 2 3 4 5 6 7 8 9 10 11", "11 10 9 8 7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7 8 9 10 11 10 9 8 7 6 5 4 3 1",
     "0 1 2 3 2 3 4 3 4 5 6 5 6 7 6 7 8 8 9 8 9 10 9 10 11",
     "11 10 9 10 9 8 9 8 7 8 7 6 7 6 5 6 5 4 5 4 3 4 3 2 1 0"},
};

// Parsed once at start-up: the playback thread only reads them.
struct IpsPatternTable
{
    std::array<std::array<std::array<int8, 32>, 5>, 12> entries{};
    std::array<std::array<int8, 5>, 12> sizes{};
    IpsPatternTable()
    {
        for (size_t n = 0; n < 12; ++n)
            for (size_t t = 0; t < 5; ++t)
            {
                int32 count = 0;
                int32 number = -1;
                for (const char* c = kIpsPatternTexts[n][t];; ++c)
                {
                    // A character that is no digit ends a number, and so does the terminating
                    // zero, which is why the last number is stored before the loop is left.
                    if (*c >= '0' && *c <= '9')
                        number = (number < 0 ? 0 : number * 10) + (*c - '0');
                    else
                    {
                        if (number >= 0 && count < 32) entries[n][t][size_t(count++)] = int8(number);
                        number = -1;
                        if (*c == 0) break;
                    }
                }
                sizes[n][t] = int8(count);
            }
    }
};

const IpsPatternTable gIpsPatterns;

} // namespace

// Copies the order for the current number of held notes into pattern and returns its length in
// ticks. Three notes with source type 3 and a grid of 120 take row 2, column 2, "0 1 2 1", and
// give 480. None, or twelve and more, take the last row.
double IPSEngine::buildPattern() QUIVRA_NONBLOCKING
{
    const IpsSettings& s = owner->getSettings();
    const int32 quantize = owner->getQuantizeTicks();
    const double q = quantize < 2 ? 120.0 : quantize;
    int32 n = heldNotes.count();
    const int32 polyphony = ipsLoad(s.polyphony);
    if (polyphony > 0 && polyphony < n) n = polyphony;
    const size_t row = n <= 0 || n >= 12 ? 11 : size_t(n - 1);
    const size_t column = size_t(std::clamp(ipsLoad(s.sourceType), 1, 5) - 1);
    patternSize = gIpsPatterns.sizes[row][column];
    for (int32 i = 0; i < patternSize; ++i)
        pattern[size_t(i)] = gIpsPatterns.entries[row][column][size_t(i)];
    return q * patternSize;
}

// Plays the standard order on the quantize grid. Unlike playPhrase() it makes no step ahead of the
// span, so carry leads straight to the next step not yet made.
void IPSEngine::playPattern(double from, double to) QUIVRA_NONBLOCKING
{
    carryOutRequests();
    releaseParked(true, to);
    sliceEnd = to;
    if (to <= from) return;
    const IpsSettings& s = owner->getSettings();
    PEventQueue& queue = drivenBySlices ? owner->sliceInput() : owner->liveInput();
    const bool latched = ipsLoad(s.hold) && ipsLoad(s.loop);
    IpsNoteList& list = latched ? latchedNotes : heldNotes;
    double next = from + carry;
    const double readFrom = drivenBySlices ? from - carry : 0.0;
    const double noteLength = ipsLoad(s.length);
    double cursor = from;
    double length = 0.0;
    auto input = [&](double until)
    {
        if (!(flags.load(std::memory_order_acquire) & (kQueued | kNoteOffWaits))) return;
        const bool read = readInput(queue, list, readFrom, until, true);
        const bool queueEmpty = queue.first() == nullptr;
        if (!drivenBySlices && (flags.load() & kQueued) && read && queueEmpty)
            flags.fetch_and(~uint32(kQueued | kNoteOffWaits), std::memory_order_acq_rel);
        if ((drivenBySlices && queueEmpty) || (!drivenBySlices && list.empty() && queueEmpty && read))
            resetEngine(true);
    };
    // The same exchange of the two lists as at playPhrase()'s pass boundary.
    auto boundary = [&]
    {
        if (!(flags.load() & kPassDone)) return;
        if (!ipsLoad(s.loop))
            latchedNotes.clear();
        else
        {
            if (!ipsLoad(s.hold) && !latchedNotes.empty()) heldNotes.clear();
            if (!latchedNotes.empty()) heldNotes.copyFrom(latchedNotes);
        }
        if (&list != &heldNotes) list.copyFrom(heldNotes);
        flags.fetch_and(~uint32(kPassDone), std::memory_order_acq_rel);
    };
    while (cursor < to)
    {
        input(next + 1.0);
        boundary();
        if (cursor < next)
        {
            cursor += 1.0;
            continue;
        }
        if (!active || list.empty())
        {
            next += 1.0;
            cursor += 1.0;
            continue;
        }
        if (ipsLoad(s.restart))
        {
            phrasePosition = 0.0;
            stepCount = 0;
            carry = 0.0;
        }
        length = buildPattern();
        const int32 quantize = owner->getQuantizeTicks();
        // Also keeps a grid of 0 away from the divisions below.
        if (quantize < 2) break;
        // The pattern is rebuilt at each step and may have become shorter. At position 360 of a
        // four-note order, going down to two notes on a grid of 120 leaves a length of 240, so it
        // starts over.
        if (phrasePosition >= length)
        {
            stepCount = 0;
            phrasePosition = 0.0;
        }
        auto i = static_cast<int32>(std::trunc(phrasePosition / quantize));
        if (i >= static_cast<int32>(length / quantize)) i = 0;
        const int32 k = pattern[size_t(std::clamp(i, 0, 127))];
        PMidiEvent* in = k >= 0 && k < heldNotes.count() ? heldNotes.at(k) : heldNotes.at(0);
        phrasePosition += quantize;
        int32 pitch = in ? in->getData1() + ipsLoad(s.transpose) : 0;
        transposer->apply(pitch);
        while (pitch < 1)
            pitch += 12;
        while (pitch > 127)
            pitch -= 12;
        // Sources other than 2 take the input velocity as played; the velocity shift used for
        // phrases does not apply here.
        const int32 velocity = ipsLoad(s.velocitySource) == 2 || !in ? ipsLoad(s.velocityFixed)
                                                                     : std::min<int32>(in->getData2(), 127);
        const int32 channel = std::clamp(owner->getMidiChannel(), 0, 15);
        auto* note = new PMidiEvent(uint8(0x90 | channel), uint8(pitch), uint8(std::clamp(velocity, 1, 127)));
        note->setFlags(PEvent::kMidiEvent | PEvent::kRunningTime |
                       (drivenBySlices ? 0u : PMidiEvent::kImmediate));
        note->setTime(next);
        note->setLength(noteLength);
        if (owner->getIsSend())
            if (PMidiChannel* channels = owner->getOwner())
                channels->applySendChannel(owner->getIndex(), *note);
        handOut(note);
        if (phrasePosition >= length)
        {
            phrasePosition = 0.0;
            stepCount = 0;
            flags.fetch_or(kPassDone, std::memory_order_acq_rel);
            transposer->advance();
        }
        next += quantize;
        // next has already moved on, so next - quantize is the time of this step. The cursor never
        // falls behind next: a step at 10.5 seen at cursor 11 on a grid of 120 gives 131 against
        // 130.5.
        cursor = std::max(cursor, next - quantize) + quantize;
        ++stepCount;
        if (next >= to)
        {
            // Takes in key changes due before the next step while this span is still being
            // handled.
            input(next + 1.0);
            break;
        }
    }
    // In a span of 0 to 100, a step at 90 on a grid of 120 leaves next at 210 and carry at 110,
    // which a span starting at 100 turns back into 210.
    carry = next - to;
    if (length > 0.0 && phrasePosition >= length)
    {
        flags.fetch_or(kPassDone, std::memory_order_acq_rel);
        phrasePosition = 0.0;
        stepCount = 0;
    }
}
