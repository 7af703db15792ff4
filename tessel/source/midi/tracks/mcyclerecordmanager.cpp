/*
 * Splits a MIDI recording in cycle mode at each jump back to the left locator. recordStarted may
 * mute the part being recorded; onCycleWrap then drains the input and either replaces the lap
 * inside an editor's part or moves the recorded events into a lap part; recordStopped settles
 * which part remains the track's record part. The recording state lives in MMidiTrack, and these
 * methods change it directly, while the manager keeps the last lap, the lap count and the finished
 * flag. At a wrap the track's state lock is taken first and the model's write lock second. Once
 * finished is set, further wraps do nothing.
 */
#include "midi/tracks/mcyclerecordmanager.h"

#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/threads/flock.h"
#include "base/threads/frwlock.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
UTranslatedString gCycleRecordLapText(u"Lap");

// Asks for the global transport anew on each call and keeps no pointer to it. Without one, the
// flags read false and both locators read 0.
class CycleRecordGlobalTransport : public MCycleRecordManager::Transport
{
public:
    TTransport* getBroadcaster() override { return TGTransport::getGlobal(); }
    bool isCycleActive() override
    {
        TGTransport* global = TGTransport::getGlobal();
        return global && global->isCycleActive();
    }
    bool isRecording() override
    {
        TGTransport* global = TGTransport::getGlobal();
        return global && global->isRecording();
    }
    double getLeftLocator() override
    {
        TGTransport* global = TGTransport::getGlobal();
        return global ? global->getLeftLocator().seconds() : 0.0;
    }
    double getRightLocator() override
    {
        TGTransport* global = TGTransport::getGlobal();
        return global ? global->getRightLocator().seconds() : 0.0;
    }
};

CycleRecordGlobalTransport gCycleRecordGlobalTransport;
// Null stands for the global transport; getTransport makes that choice on each call.
MCycleRecordManager::Transport* gCycleRecordTransport = nullptr;

// Holds the model lock for writing while the laps change the document.
class CycleRecordWriteGuard
{
public:
    // A null root gives a null lock, and the guard then does nothing at either end.
    explicit CycleRecordWriteGuard(MRoot* root) : lock(root ? &root->getModelLock() : nullptr)
    {
        if (lock) lock->lockWrite();
    }
    ~CycleRecordWriteGuard()
    {
        if (lock) lock->unlockWrite();
    }
    CycleRecordWriteGuard(const CycleRecordWriteGuard&) = delete;
    CycleRecordWriteGuard& operator=(const CycleRecordWriteGuard&) = delete;

private:
    FRwLock* lock;
};

// With the text "Lap", number 3 and owner "Piano" the result is "Lap3 Piano". A null owner leaves
// the trailing space.
std::u16string cycleRecordLapName(int32 number, const char16* owner)
{
    std::u16string name = gCycleRecordLapText.getText();
    for (char c : std::to_string(number))
        name.push_back(char16(c));
    name.push_back(u' ');
    if (owner) name += owner;
    return name;
}

// Where a part's content begins: its events count from there.
double cycleRecordContentStart(const MEvent* part)
{
    // A part at 10 with offset 2 has its content start at 8, so an event at local time 3 lies at
    // 11.
    return part->getStart() - part->getOffset();
}

// Lap modes fold 4 into 3.
int32 cycleRecordFoldedMode(int32 mode)
{
    return mode == 4 ? 3 : mode;
}

// Without a transport device the mode is 0, for which no laps are made.
int32 cycleRecordRawMode()
{
    TransportDevice* device = TransportDevice::getInstance();
    return device ? device->getCycleRecordMode() : 0;
}
} // namespace

QUIVRA_OPTIONAL_SEAM(mCycleRecordManagerSetTransportSeam, "MCycleRecordManager::setTransport", "tessel_midi");

// The pointer is shared by all managers, so a change reaches those already recording at their next
// wrap. Null brings back the global transport and marks the seam as not installed.
void MCycleRecordManager::setTransport(Transport* transport)
{
    mCycleRecordManagerSetTransportSeam.setInstalled(transport != nullptr);
    gCycleRecordTransport = transport;
}

MCycleRecordManager::Transport& MCycleRecordManager::getTransport()
{
    return gCycleRecordTransport ? *gCycleRecordTransport : gCycleRecordGlobalTransport;
}

MCycleRecordManager::MCycleRecordManager(MMidiTrackEvent* owner) : owner(owner) {}

// The copy shares the last lap and takes its own reference, which its destructor gives back. The
// registration is not copied, since the copy has not been added as a listener.
MCycleRecordManager::MCycleRecordManager(const MCycleRecordManager& other)
    : CmObject(), ITransport(other), owner(other.owner), lastLapPart(other.lastLapPart),
      lapCount(other.lapCount), finished(other.finished)
{
    if (lastLapPart) lastLapPart->retain();
}

MCycleRecordManager::~MCycleRecordManager()
{
    if (lastLapPart) lastLapPart->releaseRef();
}

// Only the first broadcaster counts: a second call, or a null one, changes nothing, so the manager
// is not added twice.
void MCycleRecordManager::registerWith(TTransport* broadcaster)
{
    if (registration || !broadcaster) return;
    registration = broadcaster;
    broadcaster->addListener(this);
}

// Finishing under the state lock makes stop wait for a wrap that is still moving events. The
// answer is true even when nothing was left to do.
bool MCycleRecordManager::stop()
{
    MMidiTrack* track = owner && !finished ? owner->getMidiTrack() : nullptr;
    if (!track) return true;
    FGuard guard(track->getStateLock());
    finish();
    return true;
}

// A jump in position does not end the pass; laps are closed in onCycleWrap.
bool MCycleRecordManager::locate(const TTime& /*position*/)
{
    return true;
}

void MCycleRecordManager::finish()
{
    if (finished) return;
    // Set before the track is told, so that a nested call returns at once and the manager is
    // retired once.
    finished = true;
    if (MMidiTrack* track = owner ? owner->getMidiTrack() : nullptr) track->retireCycleRecordManager(this);
}

void MCycleRecordManager::recordStarted()
{
    MMidiTrack* track = owner ? owner->getMidiTrack() : nullptr;
    // When both pointers are equal the recording goes into an existing part, which must stay
    // audible. Only a separate record part is muted, and recordStopped lifts that again.
    if (!track || !track->recordPart || track->recordPart == track->recordStartPart) return;
    const int32 mode = cycleRecordFoldedMode(cycleRecordRawMode());
    // The lap being recorded is not heard when the cycle starts again.
    if (mode == 2 || mode == 3) track->recordPart->setMuted(true);
}

void MCycleRecordManager::onCycleWrap()
{
    if (finished || !owner) return;
    MMidiTrack* track = owner->getMidiTrack();
    if (!track) return;
    Transport& transport = getTransport();
    // The transport is read before the state lock is taken, so none of these calls runs while the
    // lock is held.
    const double leftSeconds = transport.getLeftLocator();
    const double rightSeconds = transport.getRightLocator();
    const bool recording = transport.isRecording();
    FGuard guard(track->getStateLock());
    // Checked again because stop may have finished the manager while this call waited for the
    // lock.
    if (finished) return;
    // The locators in the track's own domain: a musical track counts ticks.
    const double left = track->recordSecondsToDomain(leftSeconds);
    const double right = track->recordSecondsToDomain(rightSeconds);
    if (MMidiPartEvent* target = track->recordStartPart ? track->recordStartPart : track->recordPart)
        // The next lap's controllers replace from the cycle start on.
        track->recordChannelStates.stampTimes(left - cycleRecordContentStart(target));
    // Everything played before the wrap belongs to the finished lap.
    track->drainInputQueue();
    TransportDevice* device = TransportDevice::getInstance();
    if (device && device->getRecordMode() == 2 && recording && track->recordStartPart &&
        track->recordPart == track->recordStartPart)
    {
        // Replace in an editor's part: each lap replaces the one before.
        replaceLapInPart(left, right);
        // This path does not finish the manager, so the next wrap replaces again.
        track->beginCycleLap();
        return;
    }
    // Without a running recording into a part of its own there is nothing to cut into laps, and
    // the manager retires.
    if (!recording || !track->recordPart || track->recordPart == track->recordStartPart)
    {
        if (recording) track->beginCycleLap();
        finish();
        return;
    }
    // The raw mode goes along because makeLap mutes finished laps in mode 3 but not in mode 4.
    const int32 raw = cycleRecordRawMode();
    const int32 mode = cycleRecordFoldedMode(raw);
    if (mode == 2 || mode == 3) makeLap(mode, raw, left, right);
    // The phase of the new lap ("Overwrite (MIDI)") and the held notes that
    // belong to it.
    track->beginCycleLap();
}

void MCycleRecordManager::replaceLapInPart(double left, double right)
{
    MMidiTrack* track = owner->getMidiTrack();
    MMidiPartEvent* part = track->recordStartPart;
    MDataNode* node = part->getChildNode();
    if (!node) return;
    // Both limits in the part's own time: with the content starting at 8, a cycle from 10 to 20
    // becomes 2 to 12.
    const double localLeft = left - cycleRecordContentStart(part);
    const double localRight = right - cycleRecordContentStart(part);
    CycleRecordWriteGuard write(track->root);
    PMidiSetup* setup = PMidiSetup::instance();
    if (setup && setup->getReplaceMode() == PMidiSetup::kReplaceAll && track->recordCommands)
    {
        // The recording's own edits: they do not end the pass.
        track->flags.fetch_or(uint16(MMidiTrack::kRecordEditing));
        // The lock flag marks what this lap recorded. If no event carries it, nothing new was
        // played and the old events stay. The loop runs backwards, so a removal does not shift the
        // indexes still to come.
        if (track->hasLockedEvent())
            for (int32 index = node->count() - 1; index >= 0; --index)
            {
                MEvent* each = node->eventAt(index);
                if (!each || each->isLocked()) continue;
                // The start is included and the end is not: with limits 2 and 12, an event at 2
                // goes and one at 12 stays.
                if (each->getStart() < track->replaceFrom || each->getStart() >= localRight) continue;
                auto* remove = new MRemoveCommand(each, node);
                MCommand::perform(remove);
                track->recordCommands->add(remove);
            }
        // Clears this one bit atomically and leaves the other flags as they are.
        track->flags.fetch_and(uint16(~MMidiTrack::kRecordEditing));
    }
    // The first lap may have begun elsewhere; from now on replacing starts at the left locator.
    track->replaceFrom = localLeft;
    // The next lap may replace what this one recorded.
    for (int32 index = 0; index < node->count(); ++index)
        if (MEvent* each = node->eventAt(index)) each->setLockFlag(MEvent::kLocked, false);
    node->notifyEventChanged(nullptr, false);
}

// Mode 3 makes a new part for each lap, while mode 2 makes one and refills it. The events are
// moved, not copied, and the record part goes on to take the next lap. The caller holds the state
// lock.
void MCycleRecordManager::makeLap(int32 mode, int32 rawMode, double left, double right)
{
    MMidiTrack* track = owner->getMidiTrack();
    MMidiPartEvent* record = track->recordPart;
    MDataNode* source = record->getChildNode();
    MDataNode* parts = owner->getChildNode();
    if (!source || !parts) return;
    MRoot* root = track->root;
    CycleRecordWriteGuard write(root);

    MMidiPartEvent* lap = nullptr;
    // Tells whether the reference to the lap is still ours to release on an early return; a reused
    // lap belongs to lastLapPart.
    bool made = false;
    bool resetRecord = false;
    if (mode == 3 || !lastLapPart)
    {
        lap = new MMidiPartEvent(cycleRecordLapName(lapCount + 1, owner->getName()).c_str(), parts->getDomain());
        made = true;
        if (lastLapPart || record->getStart() >= left)
        {
            lap->setStart(left);
            lap->setLength(right - left);
        }
        else
        {
            // The first lap began before the left locator.
            lap->setStart(record->getStart());
            // With the record part at 6 and a cycle from 10 to 20, the lap runs from 6 for a
            // length of 14, and the record part is moved to 10 further down.
            lap->setOffset(record->getOffset());
            lap->setLength(right - record->getStart());
            resetRecord = true;
        }
    }
    else
        lap = lastLapPart;
    MDataNode* target = lap->getChildNode();
    if (!target)
    {
        if (made) lap->releaseRef();
        return;
    }

    // Keep Last: a lap with events replaces the older one.
    if (mode == 2 && lastLapPart && source->count() > 0)
        while (target->count() > 0)
        {
            // Leaving the loop on a failed removal matters, as the count would otherwise never
            // reach 0.
            MEvent* each = target->eventAt(target->count() - 1);
            // The node drops its reference.
            if (!each || !target->removeEvent(each)) break;
        }

    PMidiSetup* setup = PMidiSetup::instance();
    // The setting is in milliseconds. Without a setup the range is 0, and only notes at or after
    // the cycle end count as early.
    const double catchRange = setup ? setup->getRecordCatchRange() / 1000.0 : 0.0;
    const double rightSeconds = track->recordDomainToSeconds(right);
    bool moved = false;
    std::vector<MEvent*> kept;
    // A separate list, because removing events from the source while walking it would shift its
    // indexes.
    std::vector<MEvent*> events;
    for (int32 index = 0; index < source->count(); ++index)
        if (MEvent* each = source->eventAt(index)) events.push_back(each);
    for (MEvent* each : events)
    {
        each->setLockFlag(MEvent::kLocked, false);
        const double at = cycleRecordContentStart(record) + each->getStart();
        auto* note = dynamic_cast<MMidiNote*>(each);
        // Played just before the cycle end, or moved to the cycle start at
        // its note-off: it belongs to the next lap.
        const bool cycleStart = std::find(track->cycleStartNotes.begin(), track->cycleStartNotes.end(),
                                          each) != track->cycleStartNotes.end();
        if (note && (cycleStart || track->recordDomainToSeconds(at) >= rightSeconds - catchRange))
        {
            // Only notes can be carried over; a controller played in the catch range stays with
            // the finished lap.
            kept.push_back(each);
            continue;
        }
        // Ours, handed to the lap's node below.
        each->retain();
        if (!source->removeEvent(each))
        {
            each->releaseRef();
            continue;
        }
        if (note && note->getData3() == 0xFF)
        {
            // Held through the wrap: it ends at the cycle end.
            std::erase_if(track->recordHeldNotes,
                          [&](MMidiNote* held)
                          {
                              // Matched by data1 rather than by pointer, so each held entry with
                              // the same value leaves the list along with its reference.
                              const bool same = held->getData1() == note->getData1();
                              if (same) held->releaseRef();
                              return same;
                          });
            note->setData3(0);
            note->setLength(left - at >= 0.0 ? left - at : right - at);
        }
        // Both parts may count from different origins: an event at 1 in a record part whose
        // content starts at 12 lies at 13, which is 3 in a lap starting at 10.
        each->setStart(at - cycleRecordContentStart(lap));
        if (target->insertEvent(each))
            moved = true;
        else
            each->releaseRef();
    }
    // The marks are valid for this wrap only.
    track->cycleStartNotes.clear();
    // Where the record part's content begins once the lap is made: a part
    // that began before the left locator starts there afterwards.
    const double keptOrigin =
        resetRecord && (moved || lap == lastLapPart) ? left : cycleRecordContentStart(record);
    // The kept notes start the next lap.
    for (MEvent* each : kept)
    {
        each->retain();
        if (!source->removeEvent(each))
        {
            each->releaseRef();
            continue;
        }
        const double at = cycleRecordContentStart(record) + each->getStart();
        if (auto* note = dynamic_cast<MMidiNote*>(each))
        {
            // One cycle earlier, in the record part's time: with a cycle from 10 to 20, origin 10
            // and a note at 19.96, this gives -0.04. The next call then puts the start on the
            // cycle start, here 0.
            note->setStart(at - (right - left) - keptOrigin);
            note->setStartKeepingOrigin(left - keptOrigin);
        }
        else
            each->setStart(left - keptOrigin);
        if (!source->insertEvent(each)) each->releaseRef();
    }

    if (!moved && !(lap == lastLapPart))
    {
        // A lap without input leaves no part.
        lap->releaseRef();
        // The lap count and the record part's position stay unchanged, so the next lap with input
        // takes this number.
        return;
    }
    ++lapCount;
    lap->setVertical(lapCount);
    if (resetRecord)
    {
        // From here the record part covers exactly the cycle, matching the origin already used for
        // the kept notes.
        record->setStart(left);
        record->setLength(right - left);
        record->setOffset(0.0);
    }
    if (!made)
    {
        lap->insertResetEvents(nullptr);
        lap->initRecordedPart();
    }
    else
    {
        // The record part now stands for the lap to come: after the first lap it carries number 2.
        record->setName(cycleRecordLapName(lapCount + 1, owner->getName()).c_str());
        if (track->recordCommands)
        {
            // The first reference goes to lastLapPart below, so the insertion needs one of its
            // own.
            lap->retain();
            auto* insert = new MInsertCommand(lap, parts);
            MCommand::perform(insert);
            if (rawMode != 4) lap->setMuted(true);
            track->recordCommands->add(insert);
        }
        lap->initRecordedPart();
        if (mode == 3) MTrackEvent::setViewOrderType(owner, 1);
        if (lastLapPart) lastLapPart->releaseRef();
        lastLapPart = lap;
    }
    parts->notifyEventChanged(nullptr, false);
}

// In mode 2 the last finished lap wins even if the unfinished one has events. In mode 3 an
// unfinished lap with events stays as a lap of its own, and an empty one gives way. After two
// finished laps, a third with events gets vertical position 3. If no lap was finished, the record
// part stays.
void MCycleRecordManager::recordStopped()
{
    MMidiTrack* track = owner ? owner->getMidiTrack() : nullptr;
    MMidiPartEvent* record = track ? track->recordPart : nullptr;
    if (!record)
    {
        finish();
        return;
    }
    const int32 mode = cycleRecordFoldedMode(cycleRecordRawMode());
    MDataNode* parts = owner->getChildNode();
    MDataNode* source = record->getChildNode();
    const bool empty = !source || source->count() == 0;
    CycleRecordWriteGuard write(track->root);
    auto takeLastLap = [&]
    {
        // The unfinished lap goes; the last finished one is the record part.
        auto* remove = new MRemoveCommand(record, parts);
        MCommand::perform(remove);
        // The macro takes the command if there is one; otherwise it is released here.
        if (track->recordCommands)
            track->recordCommands->add(remove);
        else
            remove->releaseRef();
        // The track gets its own reference, as the manager keeps lastLapPart until it is
        // destroyed.
        lastLapPart->retain();
        track->recordPart = lastLapPart;
        record->releaseRef();
        lastLapPart->setLockFlag(MEvent::kLocked, true);
    };
    if (mode == 2 && lastLapPart && parts)
        takeLastLap();
    else if (mode == 3 && lastLapPart && empty && parts)
        takeLastLap();
    else if (mode == 3 && !empty)
    {
        ++lapCount;
        record->setVertical(lapCount);
    }
    // Goes through the track because takeLastLap may have replaced and released the part in
    // record. The part that remains was muted either at the start or when its lap was made.
    if (mode == 2 || mode == 3) track->recordPart->setMuted(false);
    finish();
}
