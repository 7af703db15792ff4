/*
 * Implements the shared body of the global tracks and the tempo track built on it. The base owns a
 * child node, and the tempo track keeps a typed pointer to that node, which holds the tempo
 * events. Time queries answer from the node's published map, or from one constant tempo while
 * rehearsal mode is on. Edits become commands when an unlocked root owns the track and change the
 * node directly in setTempoAt otherwise. Persistence writes the events first, then the rehearsal
 * state and extra attributes.
 */
#include "model/tempo/mtempotrackevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "base/streams/fstream.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempocommands.h"
#include "transport/time/marchivemode.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Veltraxon;

CM_IMPLEMENT_ABSTRACT_CLASS(MGlobalTrackEvent, MTrackEvent, 1);
CM_IMPLEMENT_CLASS(MTempoTrackEvent, MGlobalTrackEvent, 2);

// ---------------------------------------------------------------------------

MGlobalTrackEvent::MGlobalTrackEvent(MDataNode* node)
{
    // setChildNode takes a reference of its own, so whoever made the node still has to drop
    // theirs.
    setChildNode(node);
}

MGlobalTrackEvent::MGlobalTrackEvent(const MGlobalTrackEvent& other)
    : MTrackEvent(other), start(other.start), length(other.length)
{
    if (other.child)
    {
        auto* node = static_cast<MDataNode*>(other.child->clone());
        setChildNode(node);
        // The clone arrives with one reference and setChildNode adds another; dropping the first
        // leaves this track as the holder.
        node->releaseRef();
    }
}

MGlobalTrackEvent::~MGlobalTrackEvent()
{
    // Setting null removes this track as owner and gives back its reference to the node.
    setChildNode(nullptr);
}

// Replaces the child and keeps ownership and reference count in step. The new node is retained
// before the old one is released, and setting the same node again changes nothing. Null just
// detaches the present child.
bool MGlobalTrackEvent::setChildNode(MDataNode* node)
{
    if (node == child) return true;
    if (node)
    {
        node->retain();
        node->addOwner(this);
    }
    if (child)
    {
        child->removeOwner(this);
        child->releaseRef();
    }
    child = node;
    return true;
}

MDataNode* MGlobalTrackEvent::getChildNode() const
{
    return child;
}

// ---------------------------------------------------------------------------
// The tempo track

namespace
{

// How far, in ticks, an event may lie from a position and still count as being there. Both the
// direct and the undoable path of setTempoAt use it, so they agree on when to change and when to
// insert.
constexpr double kAtPosition = 0.0001;

// Archives written under the class's older name load as a tempo track.
FClass gOldTempoTrackRecord(
    "TTempoTrack", nullptr, []() -> CmObject* { return new MTempoTrackEvent; }, sizeof(MTempoTrackEvent), 1);

FUnknown* makeProjectTempoTrack()
{
    // The cast selects the ITempoTrack part of the object as the FUnknown handed out.
    return static_cast<ITempoTrack*>(new MTempoTrackEvent(MTempoEvent::kDefaultBpm));
}

struct TempoTrackMaker
{
    TempoTrackMaker() { TDefaultTracks::setTempoTrackMaker(makeProjectTempoTrack); }
} gTempoTrackMaker;

// A readable tempo from a file: finite and above 0, else the default.
float readableSecondsPerQuarter(float stored)
{
    // The test on the stored value also keeps a zero, negative or NaN length out of the event,
    // where it would give no usable tempo. A stored 0.5 passes unchanged and means 120 BPM.
    return std::isfinite(stored) && stored > 0.0f ? stored : 60.0f / MTempoEvent::kDefaultBpm;
}

} // namespace

// The base's child pointer holds the reference; node is the same pointer with its real type and is
// not released separately.
MTempoTrackEvent::MTempoTrackEvent() : MGlobalTrackEvent(new MTempoTrackNode(u"Tempo Track"))
{
    node = static_cast<MTempoTrackNode*>(getChildNode());
    node->releaseRef(); // the track holds the one reference now
    setRecordable(false);
}

MTempoTrackEvent::MTempoTrackEvent(float bpm) : MTempoTrackEvent()
{
    auto* first = new MTempoEvent(0.0, bpm, MTempoEvent::kJump);
    first->setLockFlag(kPositionLocked, true);
    first->setRemovable(false);
    MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
    // The event is released here only when the insert fails, because a successful insert leaves it
    // with the node.
    if (!accessor->insert(first)) first->releaseRef();
    accessor->releaseRef();
}

MTempoTrackEvent::MTempoTrackEvent(const MTempoTrackEvent& other)
    : MGlobalTrackEvent(other), ITempoTrack(), rehearsalTempo(other.rehearsalTempo.load()),
      rehearsal(other.rehearsal.load()), recordMacro(other.recordMacro), lastRecorded(other.lastRecorded)
{
    // The base constructor has cloned the node, so the pointer has to be fetched from there;
    // copying other.node would tie this track to the other track's events.
    node = static_cast<MTempoTrackNode*>(getChildNode());
    if (recordMacro) recordMacro->retain();
}

MTempoTrackEvent::~MTempoTrackEvent()
{
    if (recordMacro) recordMacro->releaseRef();
}

tresult MTempoTrackEvent::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, ITempoTrack::iid))
    {
        // The caller receives a counted reference and must release it.
        addRef();
        *obj = static_cast<ITempoTrack*>(this);
        return kResultOk;
    }
    return MGlobalTrackEvent::queryInterface(iid, obj);
}

void MTempoTrackEvent::setRoot(MRoot* root)
{
    ISignatureTrack* signature = root ? root->getSignatureTrack() : nullptr;
    // Musical time needs both maps, this tempo track and the root's signature track. If either the
    // root or its signature track is absent, the node falls back to the seconds domain.
    if (root && signature)
        node->setDomain(TTimeDomain(this, signature));
    else
        node->setDomain(TTimeDomain::secondsDomain);
    MGlobalTrackEvent::setRoot(root);
}

// Answers null for an event of another class, so callers get either a real tempo event or nothing.
MTempoEvent* MTempoTrackEvent::eventAt(int32 index) const
{
    MEvent* event = node->getEvents().eventAt(index);
    return event && event->isA("MTempoEvent") ? static_cast<MTempoEvent*>(event) : nullptr;
}

int32 MTempoTrackEvent::countEvents() const
{
    return node->getEvents().count();
}

float MTempoTrackEvent::getTempo(double ppq) QUIVRA_NONBLOCKING
{
    // In rehearsal one tempo holds at every position, so the map is not consulted.
    if (rehearsal.load(std::memory_order_relaxed)) return rehearsalTempo.load(std::memory_order_relaxed);
    const MTempoTrackNode::Reader reader(*node);
    return reader.map().getTempo(ppq);
}

float MTempoTrackEvent::getTempoAtTime(double seconds) QUIVRA_NONBLOCKING
{
    if (rehearsal.load(std::memory_order_relaxed)) return rehearsalTempo.load(std::memory_order_relaxed);
    const MTempoTrackNode::Reader reader(*node);
    // The map is keyed by ticks, so the time is converted first. Both steps use the same reader
    // and therefore the same map.
    return reader.map().getTempo(reader.map().secondsToPpq(seconds));
}

double MTempoTrackEvent::secondsToPpq(double seconds) QUIVRA_NONBLOCKING
{
    if (rehearsal.load(std::memory_order_relaxed))
        return seconds / static_cast<double>(60.0f / rehearsalTempo.load(std::memory_order_relaxed)) * 480.0;
    const MTempoTrackNode::Reader reader(*node);
    return reader.map().secondsToPpq(seconds);
}

double MTempoTrackEvent::ppqToSeconds(double ppq) QUIVRA_NONBLOCKING
{
    // The inverse of secondsToPpq: at 120 BPM, 1920 ticks give 0.5 * 1920 / 480 = 2 seconds.
    if (rehearsal.load(std::memory_order_relaxed))
        return static_cast<double>(60.0f / rehearsalTempo.load(std::memory_order_relaxed)) * ppq / 480.0;
    const MTempoTrackNode::Reader reader(*node);
    return reader.map().ppqToSeconds(ppq);
}

void MTempoTrackEvent::setRehearsalTempo(float bpm)
{
    // An unchanged tempo returns early and causes no notification.
    if (rehearsalTempo.load() == bpm) return;
    rehearsalTempo.store(bpm);
    rehearsalChanged();
}

void MTempoTrackEvent::setRehearsalMode(bool on)
{
    if (rehearsal.load() == on) return;
    rehearsal.store(on);
    rehearsalChanged();
}

void MTempoTrackEvent::rehearsalChanged()
{
    // The flag makes isChangePending answer true while it stays set on the node. A node without a
    // root also gets an immediate notification from the track itself.
    node->setFlags(0x100);
    node->deferChanged(1);
    if (!node->getRoot()) changed(1);
}

bool MTempoTrackEvent::isChangePending()
{
    return node->getFlags() != 0;
}

bool MTempoTrackEvent::hasTempoChanges()
{
    return countEvents() > 1;
}

// Null means that there is no root or that it is locked. setTempoAt then edits without a command,
// so callers must not take the result for granted.
MRoot* MTempoTrackEvent::editOwner() const
{
    MRoot* root = node->getRoot();
    return root && !(root->getFlags() & kLocked) ? root : nullptr;
}

// ----- Persistence -----

bool MTempoTrackEvent::storeAttributes(FAttributes& list)
{
    const bool firstOnly = (MArchiveMode.load() & kArchiveSkipEvents) != 0;
    // With kArchiveSkipEvents set only the first event is stored, so the list still carries a
    // starting tempo.
    for (int32 i = 0, n = countEvents(); i < n && !(firstOnly && i > 0); ++i)
        if (MTempoEvent* event = eventAt(i)) list.addListObject("TempoEvent", event, false);
    list.setFloat("RehearsalTempo", rehearsalTempo.load());
    // Written only when on; restoreAttributes reads a missing entry as off.
    if (rehearsal.load()) list.setInt("RehearsalMode", 1);
    list.storeAdditionalAttributes(static_cast<IDList&>(*this));
    return true;
}

bool MTempoTrackEvent::restoreAttributes(FAttributes& list)
{
    MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
    accessor->removeAll();
    node->setFlags(MDataNode::kChangeStructure);
    while (CmObject* object = list.nextListObject("TempoEvent", "MTempoEvent"))
    {
        auto* event = static_cast<MTempoEvent*>(object);
        // A list kept in memory hands out the events of the track it was
        // stored from; those stay where they are.
        if (event->getParentNode())
        {
            // An event that already has a parent node is cloned, and the reference from the list
            // is dropped in favour of the copy's.
            auto* copy = static_cast<MTempoEvent*>(event->clone());
            event->releaseRef();
            event = copy;
        }
        if (!accessor->insert(event)) event->releaseRef();
    }
    accessor->releaseRef(); // recomputes the start times and the first event's flags
    double stored = 0.0;
    // Without a stored value the track keeps the rehearsal tempo it had.
    if (list.getFloat("RehearsalTempo", stored)) rehearsalTempo.store(static_cast<float>(stored));
    int32 mode = 0;
    rehearsal.store(list.getInt("RehearsalMode", mode) && mode != 0);
    list.restoreAdditionalAttributes(static_cast<IDList&>(*this), nullptr, false);
    return true;
}

bool MTempoTrackEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 count = countEvents();
    const bool firstOnly = (MArchiveMode.load() & kArchiveSkipEvents) != 0;
    if (!stream->writeInt32(count)) return false;
    int32 written = 0;
    for (int32 i = 0; i < count && !(firstOnly && i > 0); ++i, ++written)
    {
        MTempoEvent* event = eventAt(i);
        if (!event) break;
        // The field order is the file format: seconds per quarter, start time, position, function.
        // readBinary reads the same four in the same order and types, so a change here needs one
        // there.
        if (!stream->writeFloat(event->getSecondsPerQuarter()) ||
            !stream->writeDouble(event->getStartTime()) || !stream->writeDouble(event->getStart()) ||
            !stream->writeInt16(static_cast<int16>(event->getFunctionValue())))
            return false;
    }
    // The rehearsal state and the extra values follow only when every counted event was written.
    if (written == count)
    {
        if (!stream->writeFloat(rehearsalTempo.load()) || !stream->writeInt16(rehearsal.load() ? 1 : 0))
            return false;
        if (!IDList::writeBinary(archive)) return false;
    }
    return archive.getError() == 0;
}

bool MTempoTrackEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 count = 0;
    // This check comes before anything is removed, so a missing stream or a count below 1 leaves
    // the present events alone.
    if (!stream || !stream->readInt32(count) || count < 1) return false;
    const int32 version = archive.getVersion();
    const int32 classVersion = archive.getClassVersion("MTempoTrackEvent");
    MAccessor* accessor = node->createAccessor(MAccessor::kUnlocked);
    accessor->removeAll();
    node->setFlags(MDataNode::kChangeStructure);
    // A damaged count ends at the end of the data, never reserving from it.
    bool complete = true;
    for (int32 i = 0; i < count; ++i)
    {
        float spq = 0.0f;
        double startTime = 0.0;
        double position = 0.0;
        int16 function = 0;
        if (!stream->readFloat(spq) || !stream->readDouble(startTime) || !stream->readDouble(position) ||
            !stream->readInt16(function) || archive.getError() != 0)
        {
            complete = false;
            break;
        }
        auto* event = new MTempoEvent(position, MTempoEvent::kDefaultBpm, function);
        // Replaces the default tempo passed to the constructor, as the file holds seconds per
        // quarter and not BPM.
        event->setSecondsPerQuarter(readableSecondsPerQuarter(spq));
        event->setStartTime(startTime);
        if (!accessor->insert(event)) event->releaseRef();
    }
    // Released before the failure return too. After damaged data the function answers false, but
    // the events read up to that point remain in the node.
    accessor->releaseRef();
    if (!complete) return false;
    // Older archives end after the events, so the rehearsal fields are read only for a version
    // above 0. The extra values depend on the class version instead, and only above 1.
    if (version > 0)
    {
        float tempo = 120.0f;
        int16 mode = 0;
        if (!stream->readFloat(tempo) || !stream->readInt16(mode)) return false;
        rehearsalTempo.store(tempo);
        rehearsal.store(mode != 0);
    }
    // An extra value naming this event would make it hold itself.
    const FArchive::ClosedTo closed(archive, this);
    if (classVersion > 1 && !IDList::readBinary(archive)) return false;
    return archive.getError() == 0;
}

// ----- Edits -----

bool MTempoTrackEvent::setTempoAt(double ppq, float bpm, int32 function)
{
    MRoot* owner = editOwner();
    MEvent* nearest = nullptr;
    {
        // With an owner this is just a lookup, and a read accessor is enough because the change is
        // made later by a command. Without one the change is made through this accessor directly.
        MAccessor* accessor = node->createAccessor(owner ? MAccessor::kRead : MAccessor::kUnlocked);
        nearest = accessor->findNearest(ppq);
        if (owner)
        {
            // The read accessor must go before a command runs, since commands change the same
            // node.
            accessor->releaseRef();
        }
        else if (!nearest || std::fabs(nearest->getStart() - ppq) > kAtPosition)
        {
            auto* added = new MTempoEvent(ppq, bpm, function);
            if (!accessor->insert(added)) added->releaseRef();
            accessor->releaseRef();
            return true;
        }
        else
        {
            auto* event = static_cast<MTempoEvent*>(nearest);
            // This path does not compare with the present values: it stores both, notifies the
            // node and answers true even when nothing differs.
            event->setBpm(bpm);
            event->setFunctionValue(function);
            node->notifyEventChanged(event, false);
            accessor->releaseRef();
            return true;
        }
    }
    if (!nearest || std::fabs(nearest->getStart() - ppq) > kAtPosition)
    {
        MCommand* insert = new MInsertCommand(new MTempoEvent(ppq, bpm, function), node);
        MCommand::execute(insert, u"Set Tempo", owner);
        insert->releaseRef();
        return true;
    }
    auto* event = static_cast<MTempoEvent*>(nearest);
    // Tempi closer than 0.0001 BPM count as equal, so going from 120 to 120.00005 with the same
    // function makes no command and no undo step.
    const bool tempoDiffers = std::fabs(event->getBpm() - bpm) >= 0.0001f;
    const bool functionDiffers = event->getFunctionValue() != function;
    if (!tempoDiffers && !functionDiffers) return false;
    MCommand* command = nullptr;
    if (tempoDiffers && functionDiffers)
    {
        // Both changes go into one macro, so that a single undo takes back tempo and function
        // together.
        auto* macro = new MMacroCommand;
        macro->add(new MSetTempoCommand(event, node, bpm));
        macro->add(new MTempoTypeCommand(event, node, function));
        command = macro;
    }
    else if (tempoDiffers)
    {
        command = new MSetTempoCommand(event, node, bpm);
    }
    else
    {
        command = new MTempoTypeCommand(event, node, function);
    }
    MCommand::execute(command, u"Set Tempo", owner);
    command->releaseRef();
    return true;
}

// Each call inserts one event at once and collects its command in recordMacro. The call that finds
// the value no longer in an edit still records its tempo, then closes the recording.
void MTempoTrackEvent::recordTempo(double ppq, UValue* value)
{
    if (!value) return;
    MRoot* owner = editOwner();
    const bool editing = value->isEditing();
    bool starts = false;
    if (!recordMacro)
    {
        // Without a running recording, a value that is not in an edit starts nothing.
        if (!editing) return;
        recordMacro = new MMacroCommand;
        lastRecorded = nullptr;
        starts = true;
    }
    if (lastRecorded)
    {
        // Collect first, then perform: the removals take the write lock.
        std::vector<MEvent*> later;
        {
            MAccessor* accessor = node->createAccessor(MAccessor::kRead);
            accessor->seek(lastRecorded);
            // Steps over the last recorded event itself, so that only events after it are
            // collected.
            accessor->next();
            while (MEvent* event = accessor->next())
            {
                // Old events between the last recorded one and the new position give way. With the
                // last at 960 and ppq at 1440, an event at 1200 is removed and one at 1440 stays.
                if (event->getStart() < ppq) break;
                later.push_back(event);
            }
            accessor->releaseRef();
        }
        for (MEvent* event : later)
        {
            auto* remove = new MRemoveCommand(event, node);
            MCommand::perform(remove);
            recordMacro->add(remove);
        }
    }
    {
        const float bpm = value->isA("UFloatValue") ? static_cast<UFloatValue*>(value)->getFloat()
                                                    : static_cast<float>(value->getValue());
        // The first event jumps to the recorded tempo; later ones are ramps, so the tempo glides
        // from one recorded point to the next.
        auto* event = new MTempoEvent(ppq, bpm, starts ? MTempoEvent::kJump : MTempoEvent::kRamp);
        auto* insert = new MInsertCommand(event, node);
        MCommand::perform(insert);
        recordMacro->add(insert);
        lastRecorded = event;
    }
    if (!editing)
    {
        // The commands have already been performed one by one, so the macro enters the history as
        // done. Dropping the pointer afterwards lets the next edit start a new recording.
        MCommand::pushPerformed(recordMacro, u"Record Tempo", owner, true);
        recordMacro->releaseRef();
        recordMacro = nullptr;
        lastRecorded = nullptr;
    }
}

// ---------------------------------------------------------------------------

MEditMethods* MTempoTrackEvent::getEditMethods() const
{
    return &MTempoTrackEditMethods::getInstance();
}

// A scan from the front that stops at the first later event, so it relies on events in position
// order. With events at 0, 960 and 1920, position 1000 gives 1 and -5 gives -1.
int32 MTempoTrackEvent::indexAtOrBefore(double ppq) const
{
    int32 found = -1;
    for (int32 i = 0, n = countEvents(); i < n && eventAt(i)->getStart() <= ppq; ++i)
        found = i;
    return found;
}

void MTempoTrackEvent::processTempo(double start, double end, float factor)
{
    MRoot* root = node->getRoot();
    // The negated comparison turns away empty and reversed ranges, and a NaN at either end.
    if (!root || !(end > start)) return;
    constexpr double kNear = 0.1;
    // Events at both ends, so that only the range changes.
    {
        MCommandPreparer ends(root, nullptr, false);
        auto addEdge = [&](double ppq)
        {
            const int32 at = indexAtOrBefore(ppq);
            if (at >= 0 && std::fabs(eventAt(at)->getStart() - ppq) <= kNear) return;
            // The new edge event takes the function of the event that follows it, so a ramp
            // crossing the edge is split into two ramps. After the last event it is a jump.
            MTempoEvent* after = eventAt(at + 1);
            const int32 function = after ? after->getFunctionValue() : MTempoEvent::kJump;
            ends.addCommand(new MInsertCommand(new MTempoEvent(ppq, getTempo(ppq), function), node));
        };
        addEdge(end);
        addEdge(start);
        ends.commit(u"Insert Tempo Events");
    }
    // Collected only after the edge events are committed, so that the walk below finds them. This
    // makes the scaling a second undo step.
    MCommandPreparer scale(root, nullptr, false);
    bool walkingOn = false;
    // Starts at the event in force at the range start, or at the first event when none lies that
    // early. For 480 to 960 with factor 2 and events of 120 BPM at 0, 480 and 960, the walk begins
    // at 480 and sets it to 240; a jump at 960 keeps 120.
    for (int32 i = std::max(indexAtOrBefore(start), 0), n = countEvents(); i < n; ++i)
    {
        MTempoEvent* event = eventAt(i);
        const bool atEnd = std::fabs(event->getStart() - end) <= kNear;
        if (!atEnd && event->getStart() > end && !walkingOn) break;
        if (atEnd && !walkingOn)
        {
            // A ramp that ends at the range end is scaled with the range; a
            // jump there keeps the tempo after it. An end event of another
            // function does not end the walk: the later events are scaled too.
            const int32 function = event->getFunctionValue();
            if (function == MTempoEvent::kRamp)
                scale.addCommand(new MSetTempoCommand(event, node, event->getBpm() * factor));
            if (function == MTempoEvent::kJump || function == MTempoEvent::kRamp) break;
            walkingOn = true;
            continue;
        }
        scale.addCommand(new MSetTempoCommand(event, node, event->getBpm() * factor));
    }
    // Nothing is committed when the walk collected no command.
    if (!scale.isEmpty()) scale.commit(u"Process Tempo");
}
