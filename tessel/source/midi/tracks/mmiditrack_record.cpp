// Recording on a MIDI track: punch in makes a part in the track event, the
// input drained on "Idle" turns into document events inside it, punch out
// finishes it and hands the pass's changes to the project's shared record
// macro, so that every track of one pass lands in one undo step.
//
// Locks: the input queue is drained under `stateLock`; the project model's
// write lock is taken inside it whenever the document changes (a part is
// inserted, an event added, a held note lengthened, an empty part dropped).

#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utranslator.h"
#include "base/threads/frwlock.h"
#include "base/utilities/fapprox.h"
#include "gui/controller/ucontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipart.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "model/quantize/mgridquantize.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tmetronome.h"
#include "midi/tracks/mcyclerecordmanager.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/itempotrack.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>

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

// Where a part's content begins, in its parent's time: its events count
// from there (a part trimmed at its start has an offset).
double midiRecordContentStart(const MEvent* part)
{
    return part->getStart() - part->getOffset();
}

// The cycle record mode; lap modes fold 4 into 3.
int32 midiRecordCycleMode()
{
    TransportDevice* device = TransportDevice::getInstance();
    const int32 mode = device ? device->getCycleRecordMode() : 0;
    return mode == 4 ? 3 : mode;
}

int32 midiRecordMode()
{
    TransportDevice* device = TransportDevice::getInstance();
    return device ? device->getRecordMode() : 0;
}

int32 midiRecordReplaceMode()
{
    PMidiSetup* setup = PMidiSetup::instance();
    return setup ? setup->getReplaceMode() : PMidiSetup::kReplaceNone;
}

double midiRecordCatchRange()
{
    PMidiSetup* setup = PMidiSetup::instance();
    return setup ? setup->getRecordCatchRange() / 1000.0 : 0.0;
}

// A context over the track's part node, with a reference for the caller:
// through the tree, else (a track event not placed yet) straight below the
// project root; null without either.
MContext* midiRecordTrackContext(MDataNode* node, MRoot* root, MEvent* owner)
{
    if (MContext* context = node ? MContext::createContext(node) : nullptr) return context;
    if (!root || !owner) return nullptr;
    MContext rootContext(root);
    return new MContext(rootContext, owner);
}

} // namespace

double MMidiTrack::recordSecondsToDomain(double seconds) const
{
    MDataNode* node = recordNode();
    return node ? TTimeDomain::convert(TTimeDomain::secondsDomain, node->getDomain(), seconds) : seconds;
}

double MMidiTrack::recordDomainToSeconds(double value) const
{
    MDataNode* node = recordNode();
    return node ? TTimeDomain::convert(node->getDomain(), TTimeDomain::secondsDomain, value) : value;
}

MDataNode* MMidiTrack::recordNode() const
{
    MTrackEvent* event = getTrackEvent();
    return event ? event->getChildNode() : nullptr;
}

double MMidiTrack::toRecordTime(double time) const
{
    // Mapped in seconds and only then counted in the node's domain: over a
    // tempo ramp a musical position is not running time in ticks.
    return recordSecondsToDomain(
        TEternalToProjectTransformer::instance().toProjectTime(time, TTimeDomain::secondsDomain));
}

double MMidiTrack::nextGridTime(double at) const
{
    PMidiSetup* setup = PMidiSetup::instance();
    auto* grid = setup ? dynamic_cast<MGridQuantize*>(setup->getGridQuantize()) : nullptr;
    Veltraxon::ITempoTrack* tempo = root ? root->getTempoTrack() : nullptr;
    if (!grid || !tempo) return at;
    const double ppq = tempo->secondsToPpq(recordDomainToSeconds(at));
    // Mode 2: the next grid position after the note's start.
    return recordSecondsToDomain(tempo->ppqToSeconds(grid->quantize(ppq, root->getSignatureTrack(), 2)));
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
    hasRecordStartPart.store(part != nullptr);
}

bool MMidiTrack::isSuppressedByRecording(double time)
{
    if (!isRecordEnabled() || midiRecordMode() != 2) return false;
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return false;
    if (!transport->isRecording())
    {
        // Ahead of a punch in: what the recording will overwrite is not heard.
        const bool cycle = transport->isCycleActive() &&
                           transport->getLeftLocator().seconds() < transport->getRightLocator().seconds();
        if (cycle || !transport->isPunchInEnabled()) return false;
        const double punchIn = transport->getPunchInTime().seconds();
        return transport->getPositionSeconds() < punchIn && time >= punchIn;
    }
    return recordingIntoStartPart.load() && midiRecordReplaceMode() >= PMidiSetup::kReplaceAll;
}

void MMidiTrack::onMetronome()
{
    if (!channel || !isRecordEnabled() || midiRecordMode() != 2) return;
    TGTransport* transport = TGTransport::getGlobal();
    if (transport && transport->isRecording()) return;
    if (hasRecordStartPart.load() && midiRecordReplaceMode() < PMidiSetup::kReplaceAll) return;
    flushNow();
    FGuard guard(getTrackLock());
    getQueue().removeAll();
}

bool MMidiTrack::startRecord(double time)
{
    FGuard guard(stateLock);
    if (recordPart || recordCommands || !hasRecordContext()) return false;
    // A track locked against edits is not recorded into.
    MTrackEvent* trackEvent = getTrackEvent();
    if (trackEvent && trackEvent->isLocked()) return false;
    if (trackEvent) trackEvent->setRecording(true);
    // The channel's record indicators light up; the punch out puts them out.
    if (channel) channel->deferChanged(1019);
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
        recordingIntoStartPart.store(true);
        replaceFrom = position - midiRecordContentStart(part);
        // Edits of the part from elsewhere now tell the track.
        part->setRecording(true);
    }
    else
    {
        MDataNode* node = recordNode();
        if (!node)
        {
            if (trackEvent) trackEvent->setRecording(false);
            return false;
        }
        auto* owner = dynamic_cast<MMidiTrackEvent*>(getTrackEvent());
        if (owner && midiRecordMode() == 2 && !owner->isMuted())
        {
            // Replace: the other parts are silent, and their sounding notes
            // stop, while the recording overwrites them.
            {
                MidiRecordWriteGuard write(root);
                owner->setRecordReplace(true);
            }
            flags.fetch_or(uint16(kReplaceLocked));
            stop();
            flags.fetch_or(uint16(kTransportRunning));
        }
        const char16* name = getTrackEvent()->getName();
        auto* part = new MMidiPartEvent(name && *name ? name : u"Record", node->getDomain());
        part->setStart(position);
        part->setLength(0.0);
        snapRecordPartStart(part);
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
    recordPhase = 0;
    lapSeenByWrap = lapSeenByOffset = false;
    // The offset the position updates compare with: taken at every punch
    // in, so that the first update of a pass begun at the left locator does
    // not take the running clock's lead for a wrap.
    lastRecordOffset = time - recordDomainToSeconds(position);
    recordChannelStates.reset();
    cycleStartNotes.clear();
    takeThruHeldNotes(position);
    return true;
}

void MMidiTrack::snapRecordPartStart(MMidiPartEvent* part)
{
    MTrackEvent* owner = getTrackEvent();
    MContext* context = midiRecordTrackContext(recordNode(), root, getTrackEvent());
    if (!owner || !context)
    {
        if (context) context->releaseRef();
        return;
    }
    // An empty part: it moves as a whole.
    owner->extendToCycleStart(part, context);
    context->releaseRef();
}

void MMidiTrack::takeThruHeldNotes(double position)
{
    const double catchRange = midiRecordCatchRange();
    std::vector<PMidiEvent*> held = std::exchange(thruHeldNotes, {});
    for (PMidiEvent* each : held)
    {
        const double start = toRecordTime(each->getTime());
        // A note held at the punch in counts from there when it began within
        // the catch range before it; an earlier one is not recorded.
        if (start > position || recordDomainToSeconds(position) - recordDomainToSeconds(start) <= catchRange)
        {
            auto* copy = new PMidiEvent(*each);
            copy->setTime(std::max(each->getTime(), each->getTime() + recordDomainToSeconds(position) -
                                                        recordDomainToSeconds(start)));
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
        // Material moved to the record start counts as recorded; later
        // count-in events (its note-offs) do not make the part count-in only.
        if (!snappedToRecordStart) preRecorded = true;
        if (recordPart)
        {
            event->setTime(position);
            // Played just before the record start: it goes there, and so do
            // the early events after it while the part is still empty.
            MDataNode* content = recordPart->getChildNode();
            if (position < recordStart && recordStart - position < midiRecordCatchRange() &&
                ((content && content->count() == 0) || snappedToRecordStart))
            {
                snappedToRecordStart = true;
                preRecorded = false;
                event->setTime(recordStart);
            }
        }
    }
    else
    {
        // Material after the count-in keeps the part.
        preRecorded = false;
        snappedToRecordStart = false;
    }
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
    const double position = toRecordTime(event->getTime()) - midiRecordContentStart(recordPart);
    MDataNode* node = recordPart->getChildNode();
    if (!node) return;
    MCycleRecordManager::Transport& transport = MCycleRecordManager::getTransport();
    const int32 cycleMode = midiRecordCycleMode();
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
        const double partStart = midiRecordContentStart(recordPart);
        const double noteOrigin = note->getStart() + note->getInitialStartOffset();
        double length = position - noteOrigin;
        bool toCycleStart = false;
        if (length <= 0.0 && transport.isCycleActive() && position != noteOrigin)
        {
            // The note-off came after a wrap: the note sounds over it.
            const double left = transport.getLeftLocator();
            const double right = transport.getRightLocator();
            const double originSeconds = recordDomainToSeconds(partStart + noteOrigin);
            const double offSeconds = recordDomainToSeconds(partStart + position);
            double before = right - originSeconds;
            // Begun just before the cycle end: it belongs to the new lap.
            if (before < midiRecordCatchRange() && recordPart != recordStartPart && cycleMode != 2)
            {
                toCycleStart = true;
                before = 0.0;
            }
            // Its length: what it sounded before the wrap and after it.
            const double startSeconds = toCycleStart ? left : originSeconds;
            const double start = toCycleStart ? recordSecondsToDomain(left) : partStart + noteOrigin;
            length = recordSecondsToDomain(startSeconds + before + (offSeconds - left)) - start;
        }
        else if (length <= 0.0)
        {
            // A note-off at the time of its note-on: the note ends on the
            // next grid position of the setup's quantizer.
            const double start = partStart + noteOrigin;
            length = std::max(0.0, nextGridTime(start) - start);
        }
        {
            MidiRecordWriteGuard write(root);
            if (toCycleStart)
            {
                note->retain();
                if (node->removeEvent(note))
                {
                    note->setStart(recordSecondsToDomain(transport.getLeftLocator()) - partStart);
                    note->setInitialStartOffset(0.0);
                    if (node->insertEvent(note))
                        cycleStartNotes.push_back(note);
                    else
                        note->releaseRef();
                }
                else
                    note->releaseRef();
            }
            note->setLength(std::max(0.0, length));
            note->setData3(uint8(event->getData2()));
        }
        recordHeldNotes.erase(held);
        note->releaseRef();
        extendRecordPart(note->getStart() + note->getLength());
        return;
    }
    MMidiEvent* made = MMidiEvent::createFromEngineEvent(*event);
    if (!made) return;
    // Overwrite: the first event of a new lap clears the older material
    // from its place on.
    bool overwrite = false;
    if (cycleMode == 1 && (recordPhase == 1 || recordPhase == 2))
    {
        if (recordPart != recordStartPart)
        {
            {
                MidiRecordWriteGuard write(root);
                recordPart->setMuted(true);
            }
            restartOutput();
            MidiRecordWriteGuard write(root);
            recordPart->setMuted(false);
        }
        recordPhase = 0;
        overwrite = true;
    }
    double start = position;
    if (start < recordPart->getOffset())
    {
        // Played before the part's start: a new note more than the catch
        // range before an editor's part widens the part back to it (the
        // punch in's size step restores the extent on undo); anything else
        // starts with the part.
        const double at = midiRecordContentStart(recordPart) + position;
        if (noteOn && recordPart == recordStartPart &&
            recordDomainToSeconds(recordPart->getStart()) - recordDomainToSeconds(at) >
                midiRecordCatchRange())
            if (MContext* context = midiRecordTrackContext(recordNode(), root, getTrackEvent()))
            {
                auto* size = new MSizeStartCommand(recordPart, context, at);
                {
                    MidiRecordWriteGuard write(root);
                    MCommand::perform(size);
                    if (MDataNode* parts = recordNode()) parts->notifyEventChanged(recordPart, false);
                }
                size->releaseRef();
                context->releaseRef();
            }
        start = std::max(start, recordPart->getOffset());
    }
    made->setStart(start);
    auto* note = noteOn ? dynamic_cast<MMidiNote*>(made) : nullptr;
    if (note) autoQuantizeRecordedNote(note);
    if (overwrite) overwriteRecordedAfter(made->getStart());
    if (note)
    {
        // Held until its note-off: a value no data byte takes.
        note->setData3(0xFF);
        note->setLength(0.0);
        note->retain();
        recordHeldNotes.push_back(note);
        if (event->getData2() > 0)
            compensateTranspose(note, midiRecordContentStart(recordPart) + note->getStart(),
                                dynamic_cast<MMidiTrackEvent*>(getTrackEvent()));
    }
    else if (cycleMode == 1 && transport.isCycleActive())
    {
        MidiRecordWriteGuard write(root);
        node->setFlags(2);
    }
    if (!insertRecordedEvent(node, made))
    {
        if (note)
        {
            recordHeldNotes.pop_back();
            note->releaseRef();
        }
        made->releaseRef();
    }
    extendRecordPart(position);
}

void MMidiTrack::autoQuantizeRecordedNote(MMidiNote* note)
{
    PMidiSetup* setup = PMidiSetup::instance();
    Veltraxon::ITempoTrack* tempo = root ? root->getTempoTrack() : nullptr;
    if (!setup || !setup->isAutoQuantize() || !tempo || !recordPart) return;
    // The part's own quantize at its finest grid, else the setup's.
    MMidiQuantize* quantize = recordPart->getQuantize();
    if (auto* grid = dynamic_cast<MGridQuantize*>(quantize)) grid->setGrid(4);
    if (!quantize) quantize = dynamic_cast<MMidiQuantize*>(setup->getQuantize());
    if (!quantize) return;
    const double partStart = midiRecordContentStart(recordPart);
    const double ticks = tempo->secondsToPpq(recordDomainToSeconds(partStart + note->getStart()));
    const double snapped = quantize->quantize(ticks, root->getSignatureTrack(), 0);
    // The note keeps where it was played as its origin.
    note->setStartKeepingOrigin(recordSecondsToDomain(tempo->ppqToSeconds(snapped)) - partStart);
}

bool MMidiTrack::insertRecordedEvent(MDataNode* node, MMidiEvent* made)
{
    if (!node || !made) return false;
    MidiRecordWriteGuard write(root);
    flags.fetch_or(uint16(kRecordEditing));
    const double start = made->getStart();
    const int32 replaceMode = midiRecordReplaceMode();
    if (midiRecordMode() == 2)
    {
        const int32 status = made->getStatus();
        if (recordStartPart && recordPart == recordStartPart && replaceMode == PMidiSetup::kReplaceAll)
        {
            // Into an editor's part: what lay between the recorded events goes.
            removeUnlockedEventsInRange(node, replaceFrom, start);
            replaceFrom = start;
        }
        else if (replaceMode == PMidiSetup::kReplaceController &&
                 (status == 0xB0 || status == 0xD0 || status == 0xE0))
        {
            PMidiEvent probe(uint8(status), uint8(made->getData1()), uint8(made->getData2()));
            const int32 number = getMidiChannel();
            probe.setChannel(number < 0 ? 0 : number);
            probe.setTime(start);
            const bool before = recordChannelStates.isTimed(probe);
            const double at = recordChannelStates.getTime(status, made->getData1(), probe.getChannel());
            recordChannelStates.record(probe, true);
            // The older values of this controller between two recorded ones go.
            if (before) replaceControllerValues(node, at + 0.001, start, made);
        }
    }
    bool inserted = false;
    if (recordPart == recordStartPart)
    {
        // Locked until punch out: the events of this pass.
        made->setLockFlag(MEvent::kLocked, true);
        auto* insert = new MInsertCommand(made, node);
        MCommand::perform(insert);
        if (recordCommands)
            recordCommands->add(insert);
        else
            insert->releaseRef();
        inserted = true;
    }
    else
        // The node takes over the reference of the new event.
        inserted = node->insertEvent(made);
    flags.fetch_and(uint16(~kRecordEditing));
    node->clearFlags(1);
    return inserted;
}

void MMidiTrack::replaceControllerValues(MDataNode* node, double from, double to, MMidiEvent* event)
{
    if (!recordCommands || !node || !event) return;
    const int32 status = event->getStatus();
    if (status != 0xB0 && status != 0xD0 && status != 0xE0) return;
    for (int32 index = node->count() - 1; index >= 0; --index)
    {
        auto* each = dynamic_cast<MMidiEvent*>(node->eventAt(index));
        if (!each || each == event || each->isLocked()) continue;
        if (each->getStatus() != status || each->getChannel() != event->getChannel()) continue;
        if (status == 0xB0 && each->getData1() != event->getData1()) continue;
        if (each->getStart() < from || each->getStart() >= to) continue;
        auto* remove = new MRemoveCommand(each, node);
        MCommand::perform(remove);
        recordCommands->add(remove);
    }
}

void MMidiTrack::removeUnlockedEventsInRange(MDataNode* node, double from, double to)
{
    if (!recordCommands || !node) return;
    for (int32 index = node->count() - 1; index >= 0; --index)
    {
        MEvent* each = node->eventAt(index);
        if (!each || each->isLocked() || each->getStart() < from || each->getStart() >= to) continue;
        auto* remove = new MRemoveCommand(each, node);
        MCommand::perform(remove);
        recordCommands->add(remove);
    }
}

void MMidiTrack::overwriteRecordedAfter(double at)
{
    MDataNode* node = recordPart ? recordPart->getChildNode() : nullptr;
    if (!node) return;
    const bool editorPart = recordPart == recordStartPart;
    MidiRecordWriteGuard write(root);
    flags.fetch_or(uint16(kRecordEditing));
    bool removed = false;
    for (int32 index = node->count() - 1; index >= 0; --index)
    {
        MEvent* each = node->eventAt(index);
        if (!each) continue;
        if (std::find(recordHeldNotes.begin(), recordHeldNotes.end(), each) != recordHeldNotes.end())
            continue;
        // In an editor's part only this pass's own events.
        if (editorPart && !each->isLocked()) continue;
        const double start = each->getStart();
        const double length = each->isPointEvent() ? 0.0 : each->getLength();
        const bool later = start > at;
        const bool sounding = start + length > at && start + length / 2.0 > at;
        if (!later && !sounding) continue;
        std::erase(cycleStartNotes, each);
        if (editorPart)
        {
            auto* remove = new MRemoveCommand(each, node);
            MCommand::perform(remove);
            if (recordCommands)
                recordCommands->add(remove);
            else
                remove->releaseRef();
        }
        else if (node->removeEvent(each))
            removed = true;
    }
    flags.fetch_and(uint16(~kRecordEditing));
    if (removed) node->notifyEventChanged(nullptr, false);
}

void MMidiTrack::clearRecordedExceptHeld()
{
    // Every event before any held note's start counts as later than -inf.
    overwriteRecordedAfter(-1.0e300);
}

void MMidiTrack::extendRecordPart(double localEnd)
{
    // Lengths count from the part's start, local times from its content's.
    const double length = recordPart ? localEnd - recordPart->getOffset() : 0.0;
    if (!recordPart || length <= recordPart->getLength()) return;
    MidiRecordWriteGuard write(root);
    recordPart->setLength(length);
}

void MMidiTrack::processRecordedNotes(double time)
{
    FGuard guard(stateLock);
    if (!recordPart) return;
    MCycleRecordManager::Transport& transport = MCycleRecordManager::getTransport();
    const double position = toRecordTime(time);
    const double seconds = recordDomainToSeconds(position);
    const bool cycle = transport.isCycleActive();
    // The running time moves on while the project time jumps back: a new
    // offset means the cycle wrapped.
    const double offset = time - seconds;
    if (cycle && seconds > transport.getLeftLocator() && std::fabs(offset - lastRecordOffset) > 1.0e-9)
    {
        lastRecordOffset = offset;
        if (lapSeenByWrap)
            // The cycle manager began this lap already.
            lapSeenByWrap = false;
        else
        {
            lapSeenByOffset = true;
            startRecordLap(position);
        }
    }
    else if (recordHeldNotes.empty() && recordPhase == 2)
        recordPhase = 1;
    const double local = position - midiRecordContentStart(recordPart);
    bool changed = false;
    {
        MidiRecordWriteGuard write(root);
        // Held notes grow with the recording.
        for (MMidiNote* note : recordHeldNotes)
            if (local > note->getStart())
            {
                note->setLength(local - note->getStart());
                changed = true;
            }
    }
    // Wrapped since the last update: the part reaches the cycle end.
    double target = position;
    if (cycle && position < recordStartTime) target = recordSecondsToDomain(transport.getRightLocator());
    const double before = recordPart->getLength();
    extendRecordPart(target - midiRecordContentStart(recordPart));
    if (changed || recordPart->getLength() != before)
        if (MDataNode* node = recordNode())
        {
            MidiRecordWriteGuard write(root);
            node->notifyEventChanged(recordPart, false);
        }
    recordStartTime = position;
}

void MMidiTrack::beginCycleLap()
{
    if (!recordPart) return;
    MCycleRecordManager::Transport& transport = MCycleRecordManager::getTransport();
    const double left = transport.getLeftLocator();
    const bool seen = std::exchange(lapSeenByOffset, false);
    // A position update saw this lap begin when it was last near the cycle
    // start; one near the end saw something else (a locate) before this wrap.
    if (seen && recordDomainToSeconds(recordStartTime) < (left + transport.getRightLocator()) / 2.0) return;
    lapSeenByWrap = true;
    startRecordLap(recordSecondsToDomain(left));
}

void MMidiTrack::startRecordLap(double position)
{
    MCycleRecordManager::Transport& transport = MCycleRecordManager::getTransport();
    const int32 cycleMode = midiRecordCycleMode();
    bool wrap = false;
    if (recordHeldNotes.empty())
        recordPhase = 1;
    else if (cycleMode == 1)
        recordPhase = 2;
    else if (cycleMode == 0 || (cycleMode == 2 && !cycleRecordManager))
        // Keep Last with a manager: its lap making places the held notes.
        wrap = true;
    if (recordHeldNotes.empty() || !(recordPhase == 2 || wrap)) return;
    MDataNode* node = recordPart->getChildNode();
    if (!node) return;
    const double partStart = midiRecordContentStart(recordPart);
    const double right = transport.getRightLocator();
    const double left = recordSecondsToDomain(transport.getLeftLocator());
    const double catchRange = midiRecordCatchRange();
    bool toCycleStart = false;
    {
        MidiRecordWriteGuard write(root);
        flags.fetch_or(uint16(kRecordEditing));
        for (MMidiNote* note : recordHeldNotes)
        {
            const double start = partStart + note->getStart();
            if (start <= position) continue;
            const double startSeconds = recordDomainToSeconds(start);
            // Begun just before the cycle end: it belongs to the new lap;
            // an earlier one waits for its note-off.
            if (!(right - startSeconds < catchRange || std::fabs(right - startSeconds) <= 0.001)) continue;
            note->retain();
            if (!node->removeEvent(note))
            {
                note->releaseRef();
                continue;
            }
            note->setStart(left - partStart);
            note->setInitialStartOffset(0.0);
            note->setLength(std::max(0.0, position - left));
            if (!node->insertEvent(note)) note->releaseRef();
            if (cycleMode == 1) toCycleStart = true;
        }
        flags.fetch_and(uint16(~kRecordEditing));
    }
    if (toCycleStart)
    {
        // The held note opens the new lap: the older material goes now.
        recordPhase = 0;
        clearRecordedExceptHeld();
    }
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
            snappedToRecordStart = false;
            return true;
        }
    }
    processRecordedNotes(time);
    // The application controller's lock, then the state lock.
    FGuard idle(UController::instance().getIdleLock());
    FGuard guard(stateLock);
    if (!recordPart) return true;
    if (MTrackEvent* trackEvent = getTrackEvent()) trackEvent->setRecording(false);
    clearRecordActivity();
    if (channel) channel->deferChanged(1020);
    cycleStartNotes.clear();
    if (flags.load() & kReplaceLocked)
    {
        flags.fetch_and(uint16(~kReplaceLocked));
        if (auto* owner = dynamic_cast<MMidiTrackEvent*>(getTrackEvent()))
        {
            MidiRecordWriteGuard write(root);
            owner->setRecordReplace(false);
        }
        restartOutput();
    }
    if (recordPart == recordStartPart && midiRecordMode() == 2 &&
        midiRecordReplaceMode() == PMidiSetup::kReplaceAll)
        if (MDataNode* content = recordPart->getChildNode())
        {
            // Replace in an editor's part goes on up to the punch out.
            MidiRecordWriteGuard write(root);
            flags.fetch_or(uint16(kRecordEditing));
            if (hasLockedEvent())
                removeUnlockedEventsInRange(content, replaceFrom,
                                            toRecordTime(time) - midiRecordContentStart(recordPart));
            flags.fetch_and(uint16(~kRecordEditing));
        }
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
    if (part != recordStartPart)
    {
        MCycleRecordManager::Transport& transport = MCycleRecordManager::getTransport();
        if (transport.isCycleActive())
        {
            // A cycle recording ends at the cycle end.
            const double right = recordSecondsToDomain(transport.getRightLocator());
            if (right > part->getStart())
            {
                MidiRecordWriteGuard write(root);
                part->setLength(right - part->getStart());
            }
        }
        else if (MTrackEvent* owner = getTrackEvent())
            if (MContext* context = midiRecordTrackContext(recordNode(), root, getTrackEvent()))
            {
                // With "MIDI-SnapRecordToPart" the end goes up to a bar line.
                {
                    MidiRecordWriteGuard write(root);
                    owner->fitToCycleEnd(part, context);
                }
                context->releaseRef();
            }
    }
    for (PMidiEvent* each : std::exchange(thruHeldNotes, {}))
        each->releaseRef();
    compensateTranspose(nullptr, 0.0, nullptr);
    part->setLockFlag(MEvent::kLocked, false);
    MDataNode* partNode = part->getChildNode();
    if (part == recordStartPart)
    {
        recordingIntoStartPart.store(false);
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
        snappedToRecordStart = false;
        return true;
    }
    bool empty = !partNode || partNode->count() == 0 || preRecorded;
    bool emptied = false;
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
        // Merge: what lies between the parts forms parts of its own.
        if (mode == 1) mergeIntoGapParts(dynamic_cast<MMidiTrackEvent*>(getTrackEvent()), part, macro);
        if (partNode->count() == 0)
        {
            // Emptied by the moves, which refer to its node: it leaves by a
            // command of the pass, so that undo finds the node again.
            auto* remove = new MRemoveCommand(part, recordNode());
            MCommand::perform(remove);
            macro->add(remove);
            emptied = true;
        }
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
    else if (!emptied)
    {
        // A kept part ends with its controllers at rest and is set up as
        // recorded parts are.
        part->insertResetEvents(nullptr);
        MidiRecordWriteGuard write(root);
        part->initRecordedPart();
        part->setSelected(true);
    }
    part->releaseRef();
    if (root)
        root->releaseRecordMacro(macro);
    else if (macro)
        macro->releaseRef();
    preRecorded = false;
    snappedToRecordStart = false;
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
            if (replaceRange(inner, base + midiRecordContentStart(each), macro, from, to, recorded))
                changed = true;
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
    std::vector<MEvent*> receiving;
    for (int32 index = source->count() - 1; index >= 0; --index)
    {
        MEvent* each = source->eventAt(index);
        if (!each) continue;
        const double at = midiRecordContentStart(recorded) + each->getStart();
        MEvent* into = nullptr;
        for (MEvent* part : sorted)
            if ((part->getStart() < at || isApproxEqual(part->getStart(), at, 0.00001)) &&
                part->getStart() + part->getLength() > at && !part->isLocked() && !part->isMuted())
                into = part;
        if (!into) continue;
        auto* move = new MMoveCommand(each, source, into->getChildNode(), at - midiRecordContentStart(into),
                                      each->getPriority());
        MCommand::perform(move);
        macro->add(move);
        moved = true;
        if (std::find(receiving.begin(), receiving.end(), into) == receiving.end()) receiving.push_back(into);
    }
    for (MEvent* each : receiving)
        if (auto* part = dynamic_cast<MMidiPartEvent*>(each)) part->insertResetEvents(macro);
    if (moved) parts->notifyEventChanged(nullptr, false);
}

void MMidiTrack::mergeIntoGapParts(MMidiTrackEvent* trackEvent, MMidiPartEvent* part, MMacroCommand* macro)
{
    MDataNode* parts = trackEvent ? trackEvent->getChildNode() : nullptr;
    MDataNode* source = part ? part->getChildNode() : nullptr;
    if (!macro || !parts || !source || source->count() == 0) return;
    constexpr double tolerance = 1.0e-05;
    const double s0 = part->getStart();
    const double e0 = s0 + part->getLength();
    const double content = midiRecordContentStart(part);
    const std::vector<MEvent*> others = midiRecordPartsByStart(parts, part);
    const bool overlapped = std::any_of(others.begin(), others.end(),
                                        [&](MEvent* other)
                                        {
                                            const double start = other->getStart();
                                            const double end = start + other->getLength();
                                            return (start <= s0 && s0 < end - tolerance) ||
                                                   (start + tolerance < e0 && e0 <= end) ||
                                                   (s0 <= start && end <= e0) || (start <= s0 && e0 <= end);
                                        });
    // Nothing to fit in between: the recording stays one part.
    if (!overlapped) return;
    std::vector<MMidiPartEvent*> made;
    double cursor = s0;
    for (std::size_t index = 0; index <= others.size() && source->count() > 0; ++index)
    {
        const double windowEnd = index < others.size() ? others[index]->getStart() : e0;
        if (windowEnd > cursor)
        {
            std::vector<MEvent*> inWindow;
            for (int32 each = 0; each < source->count(); ++each)
                if (MEvent* event = source->eventAt(each))
                {
                    const double at = content + event->getStart();
                    if (at >= cursor && at < windowEnd) inWindow.push_back(event);
                }
            if (!inWindow.empty())
            {
                const char16* name = part->getName();
                auto* gap = new MMidiPartEvent(name, source->getDomain());
                gap->setStart(cursor);
                gap->setLength(std::min(e0, windowEnd) - cursor);
                for (MEvent* event : inWindow)
                {
                    const double at = content + event->getStart();
                    // Ours, handed to the insert command.
                    event->retain();
                    if (!source->removeEvent(event))
                    {
                        event->releaseRef();
                        continue;
                    }
                    event->setStart(at - cursor);
                    auto* insert = new MInsertCommand(event, gap->getChildNode());
                    MCommand::perform(insert);
                    macro->add(insert);
                }
                gap->initRecordedPart();
                gap->retain();
                auto* insert = new MInsertCommand(gap, parts);
                MCommand::perform(insert);
                macro->add(insert);
                made.push_back(gap);
            }
        }
        // Past the first new part the windows begin where a part ends.
        if (index < others.size() && !made.empty())
            cursor = std::max(cursor, others[index]->getStart() + others[index]->getLength());
    }
    for (MMidiPartEvent* gap : made)
    {
        gap->insertResetEvents(macro);
        gap->releaseRef();
    }
    if (!made.empty()) parts->notifyEventChanged(nullptr, false);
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
    MMidiTrack* track = getMidiTrack();
    if (!node || !track) return;
    MEvent* recording = track->getRecordPart();
    std::vector<std::pair<MEvent*, bool>>& changed = track->replaceLockedParts;
    if (!on)
    {
        // Only what the punch in changed goes back; a part the user locked
        // stays locked.
        for (auto& [part, wasLocked] : std::exchange(changed, {}))
        {
            if (part != recording)
            {
                part->setLockFlag(MEvent::kLocked, wasLocked);
                part->setMuted(false);
                node->notifyEventChanged(part, false);
            }
            part->releaseRef();
        }
        return;
    }
    for (int32 index = 0; index < node->count(); ++index)
    {
        MEvent* part = node->eventAt(index);
        // A part muted before stays out of it: neither locked now nor
        // unmuted afterwards.
        if (!part || part->isMuted()) continue;
        part->retain();
        changed.emplace_back(part, (part->getFlags() & MEvent::kLocked) != 0);
        part->setLockFlag(MEvent::kLocked, true);
        if (part != recording) part->setMuted(true);
        node->notifyEventChanged(part, false);
    }
}
