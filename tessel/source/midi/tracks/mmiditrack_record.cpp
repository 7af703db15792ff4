// Recording on a MIDI track: punch in makes a part in the track event, the
// input drained on "Idle" turns into document events inside it, punch out
// finishes it and hands the pass's changes to the project's shared record
// macro, so that every track of one pass lands in one undo step.
//
// Locks: the input queue is drained under `stateLock`; the project model's
// write lock is taken inside it whenever the document changes (a part is
// inserted, an event added, a held note lengthened, an empty part dropped).

#include "base/containers/cmlinkedlist.h"
#include "base/guistubs/ucontroller.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/utilities/fapprox.h"
#include "base/strings/utranslator.h"
#include "base/threads/frwlock.h"
#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/quantize/mgridquantize.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tmetronome.h"
#include "midi/tracks/mcyclerecordmanager.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/itempotrack.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>

namespace
{

UTranslatedString gMidiRecordInEditorText(u"Record in Editor");

// Holds the model lock for writing while the document changes.
class MidiRecordWriteGuard
{
public:
    explicit MidiRecordWriteGuard(MRoot* root) : lock(root ? &root->getModelLock() : nullptr)
    {
        if (lock) lock->lockWrite();
    }
    ~MidiRecordWriteGuard()
    {
        if (lock) lock->unlockWrite();
    }
    MidiRecordWriteGuard(const MidiRecordWriteGuard&) = delete;
    MidiRecordWriteGuard& operator=(const MidiRecordWriteGuard&) = delete;

private:
    FRwLock* lock;
};

} // namespace

MDataNode* MMidiTrack::recordNode() const
{
    MTrackEvent* event = getTrackEvent();
    return event ? event->getChildNode() : nullptr;
}

double MMidiTrack::toRecordTime(double time) const
{
    MDataNode* node = recordNode();
    const TTimeDomain domain = node ? node->getDomain() : TTimeDomain();
    return TEternalToProjectTransformer::instance().toProjectTime(time, domain);
}

double MMidiTrack::nextGridTime(double at) const
{
    PMidiSetup* setup = PMidiSetup::instance();
    auto* grid = setup ? dynamic_cast<MGridQuantize*>(setup->getGridQuantize()) : nullptr;
    Veltraxon::ITempoTrack* tempo = root ? root->getTempoTrack() : nullptr;
    if (!grid || !tempo) return at;
    const double ppq = tempo->secondsToPpq(at);
    // Mode 2: the next grid position after the note's start.
    return tempo->ppqToSeconds(grid->quantize(ppq, root->getSignatureTrack(), 2));
}

void MMidiTrack::punchIn(double time)
{
    startRecord(time);
    // Outside `stateLock`: the transport calls its listeners under its
    // listener lock, and the wrap takes `stateLock` inside it.
    serveCycleRecordManagers();
}

void MMidiTrack::retireCycleRecordManager(MCycleRecordManager* manager)
{
    FGuard guard(stateLock);
    if (cycleRecordManager == manager) cycleRecordManager = nullptr;
    retiredCycleRecordManagers.push_back(manager);
}

void MMidiTrack::serveCycleRecordManagers()
{
    MCycleRecordManager* fresh = nullptr;
    std::vector<MCycleRecordManager*> retired;
    {
        FGuard guard(stateLock);
        retired = std::exchange(retiredCycleRecordManagers, {});
        if (cycleRecordManager && !cycleRecordManager->getRegistration())
        {
            fresh = cycleRecordManager;
            fresh->retain();
        }
    }
    if (fresh)
    {
        fresh->registerWith(MCycleRecordManager::getTransport().getBroadcaster());
        fresh->releaseRef();
    }
    for (MCycleRecordManager* each : retired)
    {
        if (TTransport* broadcaster = each->getRegistration()) broadcaster->removeListener(each);
        each->releaseRef();
    }
}

void MMidiTrack::punchOut(double time)
{
    stopRecord(time);
}

void MMidiTrack::setRecordStartPart(MMidiPartEvent* part)
{
    FGuard guard(stateLock);
    if (part) part->retain();
    if (recordStartPart) recordStartPart->releaseRef();
    recordStartPart = part;
}

bool MMidiTrack::startRecord(double time)
{
    FGuard guard(stateLock);
    if (recordPart || recordCommands || !hasRecordContext()) return false;
    const double position = toRecordTime(time);
    if (recordStartPart)
    {
        // Into the part an editor shows: its extent is restorable, and the
        // pass becomes an undo step of its own.
        MMidiPartEvent* part = recordStartPart;
        recordCommands = new MMacroCommand;
        auto* size = new MSizeCommand(part, part->getParentNode(), part->getStart(), part->getLength(),
                                      part->getOffset(), false);
        {
            MidiRecordWriteGuard write(root);
            MCommand::perform(size);
        }
        recordCommands->add(size);
        part->retain();
        recordPart = part;
        replaceFrom = position - part->getStart();
        // Edits of the part from elsewhere now tell the track.
        part->setRecording(true);
    }
    else
    {
        MDataNode* node = recordNode();
        if (!node) return false;
        const char16* name = getTrackEvent()->getName();
        auto* part = new MMidiPartEvent(name && *name ? name : u"Record", node->getDomain());
        part->setStart(position);
        part->setLength(0.0);
        recordCommands = root ? root->getRecordMacro(true) : new MMacroCommand;
        part->retain();
        auto* insert = new MInsertCommand(part, node);
        {
            MidiRecordWriteGuard write(root);
            MCommand::perform(insert);
        }
        recordCommands->add(insert);
        recordPart = part;
        replaceFrom = 0.0;
    }
    // Locked from punch in to punch out.
    recordPart->setLockFlag(MEvent::kLocked, true);
    if (!cycleRecordManager && MCycleRecordManager::getTransport().isCycleActive())
        if (auto* owner = dynamic_cast<MMidiTrackEvent*>(getTrackEvent()))
        {
            // Registered once `stateLock` is free (punch in, "Idle").
            cycleRecordManager = new MCycleRecordManager(owner);
            cycleRecordManager->recordStarted();
        }
    recordStartTime = position;
    takeThruHeldNotes(position);
    return true;
}

void MMidiTrack::takeThruHeldNotes(double position)
{
    PMidiSetup* setup = PMidiSetup::instance();
    const double catchRange = setup ? setup->getRecordCatchRange() / 1000.0 : 0.0;
    std::vector<PMidiEvent*> held = std::exchange(thruHeldNotes, {});
    for (PMidiEvent* each : held)
    {
        const double start = toRecordTime(each->getTime());
        // A note held at the punch in counts from there when it began within
        // the catch range before it; an earlier one is not recorded.
        if (start > position || position - start <= catchRange)
        {
            auto* copy = new PMidiEvent(*each);
            copy->setTime(std::max(each->getTime(), each->getTime() + position - start));
            recordInputEvent(copy);
            copy->releaseRef();
        }
        each->releaseRef();
    }
}

void MMidiTrack::recordInputEvent(PMidiEvent* event)
{
    double barStart = 0.0;
    double origin = 0.0;
    double recordStart = 0.0;
    TMetronome* metronome = TMetronome::getInstance();
    const bool precount = event->getStatus() < 0xF1 && metronome && hasRecordContext() &&
                          metronome->isCountingIn(barStart, origin, recordStart);
    if (precount)
    {
        // Played during the count-in: its time counts from the count-in's
        // first bar. The first such event punches in by itself.
        if (event->getFlags() & PEvent::kRunningTime) origin = barStart;
        const double position = event->getTime() - origin + barStart;
        if (!recordPart)
        {
            startRecord(position);
            if (TGTransport* global = TGTransport::getGlobal())
            {
                FMessage message("PreRecording");
                global->notify(message);
            }
        }
        preRecorded = true;
        if (recordPart) event->setTime(position);
    }
    else
        // Material after the count-in keeps the part.
        preRecorded = false;
    if (flags.load() & kWriteAccessInRecord)
    {
        // The first event after an edit stopped the pass begins the next.
        flags.fetch_and(uint16(~kWriteAccessInRecord));
        if (!recordPart && recordStartPart && hasRecordContext())
            startRecord(TGTransport::getGlobal() ? TGTransport::getGlobal()->getPlayPosition()
                                                 : event->getTime());
    }
    const uint8 status = event->getStatus();
    const bool noteOn = event->isNoteOn();
    const bool noteOff = event->isNoteOff() || (status == 0x90 && event->getData2() == 0);
    if (!recordPart)
    {
        // Notes that began before the punch in wait here: a punch in soon
        // after them takes them into the part.
        if (noteOn)
        {
            event->retain();
            thruHeldNotes.push_back(event);
        }
        else if (noteOff)
            std::erase_if(thruHeldNotes,
                          [&](PMidiEvent* held)
                          {
                              const bool same = held->getData1() == event->getData1() &&
                                                held->getChannel() == event->getChannel();
                              if (same) held->releaseRef();
                              return same;
                          });
        return;
    }
    const double position = toRecordTime(event->getTime()) - recordPart->getStart();
    MDataNode* node = recordPart->getChildNode();
    if (!node) return;
    if (noteOff)
    {
        const uint8 pitch = takeTransposedPitch(int32(event->getChannel()), uint8(event->getData1()));
        auto held = std::find_if(recordHeldNotes.begin(), recordHeldNotes.end(),
                                 [&](MMidiNote* note) {
                                     return note->getData1() == pitch &&
                                            note->getChannel() == int32(event->getChannel());
                                 });
        // A note-off without a held note of its own is dropped.
        if (held == recordHeldNotes.end()) return;
        MMidiNote* note = *held;
        double length = position - note->getStart();
        // A note-off at the time of its note-on: the note ends on the next
        // grid position of the setup's quantizer.
        if (length <= 0.0)
        {
            const double start = recordPart->getStart() + note->getStart();
            length = std::max(0.0, nextGridTime(start) - start);
        }
        {
            MidiRecordWriteGuard write(root);
            note->setLength(length);
            note->setData3(uint8(event->getData2()));
        }
        recordHeldNotes.erase(held);
        note->releaseRef();
        extendRecordPart(position);
        return;
    }
    MMidiEvent* made = MMidiEvent::createFromEngineEvent(*event);
    if (!made) return;
    made->setStart(position < 0.0 ? 0.0 : position);
    auto* note = noteOn ? dynamic_cast<MMidiNote*>(made) : nullptr;
    if (note)
    {
        // Held until its note-off: a value no data byte takes.
        note->setData3(0xFF);
        note->setLength(0.0);
        note->retain();
        recordHeldNotes.push_back(note);
        if (event->getData2() > 0)
            compensateTranspose(note, recordPart->getStart() + note->getStart(),
                                dynamic_cast<MMidiTrackEvent*>(getTrackEvent()));
    }
    {
        MidiRecordWriteGuard write(root);
        flags.fetch_or(uint16(kRecordEditing));
        bool inserted = false;
        if (recordPart == recordStartPart)
        {
            // Locked until punch out: the events of this pass.
            made->setLockFlag(MEvent::kLocked, true);
            auto* insert = new MInsertCommand(made, node);
            MCommand::perform(insert);
            recordCommands->add(insert);
            inserted = true;
        }
        else
            // The node takes over the reference of the new event.
            inserted = node->insertEvent(made);
        if (!inserted)
        {
            if (note)
            {
                recordHeldNotes.pop_back();
                note->releaseRef();
            }
            made->releaseRef();
        }
        flags.fetch_and(uint16(~kRecordEditing));
    }
    extendRecordPart(position);
}

void MMidiTrack::extendRecordPart(double localEnd)
{
    if (!recordPart || localEnd <= recordPart->getLength()) return;
    MidiRecordWriteGuard write(root);
    recordPart->setLength(localEnd);
}

void MMidiTrack::processRecordedNotes(double time)
{
    FGuard guard(stateLock);
    if (!recordPart) return;
    const double position = toRecordTime(time);
    const double local = position - recordPart->getStart();
    {
        MidiRecordWriteGuard write(root);
        // Held notes grow with the recording.
        for (MMidiNote* note : recordHeldNotes)
            if (local > note->getStart()) note->setLength(local - note->getStart());
    }
    extendRecordPart(local);
    recordStartTime = position;
}

bool MMidiTrack::stopRecord(double time)
{
    {
        FGuard guard(stateLock);
        if (!recordPart)
        {
            for (PMidiEvent* each : std::exchange(thruHeldNotes, {}))
                each->releaseRef();
            preRecorded = false;
            return true;
        }
    }
    processRecordedNotes(time);
    // The application controller's lock, then the state lock.
    FGuard idle(UController::instance().getIdleLock());
    FGuard guard(stateLock);
    if (!recordPart) return true;
    clearRecordActivity();
    // The laps decide which part the pass keeps.
    if (cycleRecordManager && recordPart != recordStartPart) cycleRecordManager->recordStopped();
    MMidiPartEvent* part = std::exchange(recordPart, nullptr);
    // Notes still held end here; their data3 takes the note-on velocity's
    // place as a release velocity of 0.
    {
        MidiRecordWriteGuard write(root);
        for (MMidiNote* note : recordHeldNotes)
        {
            note->setData3(0);
            note->releaseRef();
        }
        recordHeldNotes.clear();
        part->setLength(std::max(part->getLength(), toRecordTime(time) - part->getStart()));
    }
    for (PMidiEvent* each : std::exchange(thruHeldNotes, {}))
        each->releaseRef();
    compensateTranspose(nullptr, 0.0, nullptr);
    part->setLockFlag(MEvent::kLocked, false);
    MDataNode* partNode = part->getChildNode();
    if (part == recordStartPart)
    {
        part->setRecording(false);
        if (partNode)
            for (int32 index = 0; index < partNode->count(); ++index)
                if (MEvent* each = partNode->eventAt(index)) each->setLockFlag(MEvent::kLocked, false);
        MMacroCommand* commands = std::exchange(recordCommands, nullptr);
        // Only the size step: nothing was recorded.
        if (commands->countCommands() > 1 && !(flags.load() & kDeactivating))
            MCommand::pushPerformed(commands, gMidiRecordInEditorText.getText(), root, true);
        commands->releaseRef();
        part->releaseRef();
        preRecorded = false;
        return true;
    }
    bool empty = !partNode || partNode->count() == 0 || preRecorded;
    MMacroCommand* macro = std::exchange(recordCommands, nullptr);
    TransportDevice* device = TransportDevice::getInstance();
    const int32 mode = device ? device->getRecordMode() : 0;
    if (!empty && macro && (mode == 1 || mode == 2))
    {
        const double from = part->getStart();
        const double to = from + part->getLength();
        MidiRecordWriteGuard write(root);
        // Replace: the track's earlier material in the recorded range goes.
        if (mode == 2) replaceRange(recordNode(), 0.0, macro, from, to, part);
        moveRecordedIntoParts(recordNode(), from, to, part, macro);
        empty = partNode->count() == 0;
    }
    if (empty)
    {
        // Nothing recorded: the part goes and no undo step is left of it.
        CmLinkedList touching;
        // The extracted commands come with a reference each.
        touching.ownership = 1;
        if (macro) macro->extractCommandsTouching(nullptr, part, &touching);
        MidiRecordWriteGuard write(root);
        for (int32 index = touching.count() - 1; index >= 0; --index)
        {
            auto* command = static_cast<MCommand*>(touching.at(index));
            MCommand::performUndo(command);
        }
    }
    part->releaseRef();
    if (root)
        root->releaseRecordMacro(macro);
    else if (macro)
        macro->releaseRef();
    preRecorded = false;
    return true;
}

void MMidiTrack::compensateTranspose(MMidiEvent* event, double time, MMidiTrackEvent* trackEvent)
{
    ITransposeContext* context = nullptr;
    if (event && trackEvent)
        if (Veltraxon::FUnknown* unknown = FHostClasses::getInstance(ITransposeContext::iid))
        {
            void* found = nullptr;
            if (unknown->queryInterface(ITransposeContext::iid, &found) == Veltraxon::kResultOk)
                context = static_cast<ITransposeContext*>(found);
        }
    compensateTranspose(event, time, trackEvent, context);
    if (context) context->release();
}

void MMidiTrack::compensateTranspose(MMidiEvent* event, double time, MMidiTrackEvent* trackEvent,
                                     ITransposeContext* context)
{
    if (!event)
    {
        transposedNotes.clear();
        return;
    }
    auto* note = dynamic_cast<MMidiNote*>(event);
    if (!trackEvent || !note) return;
    if (note->getData2() == 0)
    {
        note->setData1(takeTransposedPitch(note->getChannel(), uint8(note->getData1())));
        return;
    }
    // The part that plays the note back: the one being recorded into an
    // editor's part, else the first audible part holding its time.
    MMidiPartEvent* part = recordPart && recordPart == recordStartPart ? recordPart : nullptr;
    MDataNode* parts = trackEvent->getChildNode();
    for (int32 index = 0; !part && parts && index < parts->count(); ++index)
    {
        auto* each = dynamic_cast<MMidiPartEvent*>(parts->eventAt(index));
        if (!each || each->isLocked() || each->isMuted()) continue;
        const double start = each->getStart();
        if ((start < time || isApproxEqual(start, time, 0.00001)) && start + each->getLength() > time)
            part = each;
    }
    const int16 transpose = part ? int16(part->getTranspose()) : 0;
    const int16 rootKey = part ? int16(part->getRootKey()) : -1;
    int32 shift = 0;
    if (context && context->hasTransposition(true))
    {
        CmTArray<TransposePoint> points(0, 4);
        if (context->getTranspositions(TTimeDomain::secondsDomain, time, time + 0.01, transpose, rootKey,
                                       points) &&
            points.count() > 0)
            shift = points.at(0)->value;
    }
    const uint8 played = uint8(note->getData1());
    if (!(part && part->isTransposeLocked()))
        // Playback wraps transposed pitches modulo 128; so does this.
        note->setData1(uint8(((int32(played) - shift) % 128 + 128) % 128));
    transposedNotes.push_back({note->getChannel(), played, uint8(note->getData1())});
}

uint8 MMidiTrack::takeTransposedPitch(int32 channel, uint8 played)
{
    auto found = std::find_if(transposedNotes.begin(), transposedNotes.end(),
                              [&](const TransposedNote& each)
                              { return each.played == played && each.channel == channel; });
    if (found == transposedNotes.end()) return played;
    const uint8 stored = found->stored;
    transposedNotes.erase(found);
    return stored;
}

bool MMidiTrack::replaceRange(MDataNode* node, double base, MMacroCommand* macro, double from, double to,
                              MEvent* recorded)
{
    if (!node || !macro) return false;
    bool changed = false;
    // From the back: a removal leaves the earlier indices as they are.
    for (int32 index = node->count() - 1; index >= 0; --index)
    {
        MEvent* each = node->eventAt(index);
        if (!each || each == recorded) continue;
        const double start = base + each->getStart();
        const double end = start + each->getLength();
        MCommand* command = nullptr;
        if (MDataNode* inner = each->getChildNode())
        {
            // Locked and muted parts are not the recording's to change.
            if (each->isLocked() || each->isMuted()) continue;
            if (!((from <= start && start < to) || (start <= from && from < end))) continue;
            if (replaceRange(inner, start, macro, from, to, recorded)) changed = true;
            if (inner->count() == 0) command = new MRemoveCommand(each, node);
        }
        else if (each->getLength() > 0.0 && start < from && end > from)
            command = new MLengthCommand(each, node, from - start);
        else if (from <= start && start < to)
            command = new MRemoveCommand(each, node);
        if (!command) continue;
        MCommand::perform(command);
        macro->add(command);
        changed = true;
    }
    if (changed) node->notifyEventChanged(nullptr, false);
    return changed;
}

namespace
{
// The track's other parts by start.
std::vector<MEvent*> midiRecordPartsByStart(MDataNode* parts, MEvent* recorded)
{
    std::vector<MEvent*> found;
    for (int32 index = 0; parts && index < parts->count(); ++index)
        if (MEvent* each = parts->eventAt(index); each && each != recorded && each->getChildNode())
            found.push_back(each);
    std::stable_sort(found.begin(), found.end(),
                     [](MEvent* a, MEvent* b) { return a->getStart() < b->getStart(); });
    return found;
}
} // namespace

void MMidiTrack::extendPartsIntoRecording(MDataNode* parts, double from, double to, MMacroCommand* macro,
                                          MEvent* recorded)
{
    if (!macro) return;
    const std::vector<MEvent*> sorted = midiRecordPartsByStart(parts, recorded);
    std::vector<MCommand*> commands;
    bool first = true;
    for (std::size_t index = 0; index < sorted.size(); ++index)
    {
        MEvent* each = sorted[index];
        const double start = each->getStart();
        const double end = start + each->getLength();
        double next = index + 1 < sorted.size() ? sorted[index + 1]->getStart() : 0.0;
        if (next > to) next = 0.0;
        const bool reaches = (from <= end && end < next && from <= next && next < to) || (next == 0.0 && end < to);
        // A locked or muted part is not the recording's to change.
        if (!reaches || each->isLocked() || each->isMuted()) continue;
        // Only a run that begins with the part holding the recording's start.
        if (first && !(start <= from && from < end)) break;
        first = false;
        const double newEnd = next > 0.0 && next <= to ? next : to;
        commands.push_back(
            new MSizeCommand(each, parts, start, newEnd - start, each->getOffset(), false));
    }
    for (MCommand* command : commands)
    {
        MCommand::perform(command);
        macro->add(command);
    }
}

void MMidiTrack::moveRecordedIntoParts(MDataNode* parts, double from, double to, MMidiPartEvent* recorded,
                                       MMacroCommand* macro)
{
    extendPartsIntoRecording(parts, from, to, macro, recorded);
    MDataNode* source = recorded ? recorded->getChildNode() : nullptr;
    if (!macro || !source) return;
    const std::vector<MEvent*> sorted = midiRecordPartsByStart(parts, recorded);
    bool moved = false;
    for (int32 index = source->count() - 1; index >= 0; --index)
    {
        MEvent* each = source->eventAt(index);
        if (!each) continue;
        const double at = recorded->getStart() + each->getStart();
        MEvent* into = nullptr;
        for (MEvent* part : sorted)
            if ((part->getStart() < at || isApproxEqual(part->getStart(), at, 0.00001)) &&
                part->getStart() + part->getLength() > at && !part->isLocked() && !part->isMuted())
                into = part;
        if (!into) continue;
        auto* move = new MMoveCommand(each, source, into->getChildNode(), at - into->getStart(),
                                      each->getPriority());
        MCommand::perform(move);
        macro->add(move);
        moved = true;
    }
    if (moved) parts->notifyEventChanged(nullptr, false);
}

bool MMidiTrack::hasLockedEvent() const
{
    MDataNode* node = recordPart ? recordPart->getChildNode() : nullptr;
    if (!node) return false;
    for (int32 index = 0; index < node->count(); ++index)
        if (MEvent* each = node->eventAt(index); each && each->isLocked()) return true;
    return false;
}

void MMidiTrack::clearRecordActivity()
{
    if (channel) channel->clearRecordActivity();
}

void MMidiTrackEvent::setRecordReplace(bool on)
{
    MDataNode* node = getChildNode();
    if (!node) return;
    MMidiTrack* track = getMidiTrack();
    MEvent* recording = track ? static_cast<MEvent*>(track->getRecordPart()) : nullptr;
    for (int32 index = 0; index < node->count(); ++index)
    {
        MEvent* part = node->eventAt(index);
        if (!part) continue;
        if (on)
        {
            // A part muted before stays out of it: neither locked now nor
            // unmuted afterwards.
            if (part->isMuted()) continue;
            part->setLockFlag(MEvent::kLocked, true);
            if (part != recording) part->setMuted(true);
        }
        else if (part != recording && part->isLocked())
        {
            part->setLockFlag(MEvent::kLocked, false);
            part->setMuted(false);
        }
        node->notifyEventChanged(part, false);
    }
}
