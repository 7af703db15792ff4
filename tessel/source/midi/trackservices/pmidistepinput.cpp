/*
 * Turns MIDI played on the edited track into a note selection or into inserted notes. A link holds
 * the track and receives its input; the receivers copy key events into posted messages, so the
 * editing runs later, outside the MIDI callback. In step input, note-ons gather in a pending list,
 * a note-off moves that list to the released one, and when no key counts as held the notes go in
 * as one undo step and the cursor moves on. Chords and navigation commands share computeStep,
 * which reads the informer's cursor afresh on each call, so a cursor move must come before the
 * computation that relies on it.
 */
#include "midi/trackservices/pmidistepinput.h"

#include "base/actions/gaction.h"
#include "base/containers/cmcontainer.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gviewer.h"
#include "gui/windows/udesktop.h"
#include "midi/channel/imidichannelparts.h"
#include "midi/model/mmidievent.h"
#include "midi/pmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "transport/tempo/tdefaulttracks.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(MDummyCommand, MCommand, 0);

namespace
{

FInitializer gStepInputStartUp(&PMidiStepInput::startUp, "PMidiStepInput");

// These serve both as translation keys and, when no translation is found, as the undo step titles
// themselves.
constexpr const char16* kStepInputAction = u"Step Input";
constexpr const char16* kInsertStepAction = u"Insert Step Forward";
constexpr const char16* kDeleteStepAction = u"Delete Step Backward";

const char16* stepInputText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    const char16* text = translator ? translator->translate(key) : nullptr;
    return text ? text : key;
}

// A named option of the MIDI setup; `absent` when the setup has no such value.
int32 stepInputOption(const char8* name, int32 absent)
{
    // A missing setup counts like a missing value, so each caller's second argument is the
    // behaviour without any configuration.
    PMidiSetup* setup = PMidiSetup::instance();
    const UValue* value = setup ? setup->findValue(name) : nullptr;
    return value ? value->getValue() : absent;
}

// Project ticks of a global time, and back, through the context's domains.
double stepInputTicks(MContext* context, double seconds)
{
    return context->localToMusical(context->toLocalTime(seconds));
}

// The inverse of stepInputTicks. Lengths can't be passed through either function: convert both
// ends and subtract, because the result depends on where in the tempo map the time lies.
double stepInputSeconds(MContext* context, double ticks)
{
    return context->toGlobalTime(context->musicalToLocal(ticks));
}

// Takes a snapshot, so that callers can prepare moves and removals while they loop without an
// accessor open on the node. The pointers carry no added reference. A null context, or one without
// a content node or accessor, gives an empty list.
std::vector<MEvent*> stepInputEventsOf(MContext* context)
{
    std::vector<MEvent*> events;
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!node) return events;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return events;
    while (MEvent* event = accessor->next())
        events.push_back(event);
    accessor->release();
    return events;
}

// A project without a signature track still has bars to step in: 4/4.
Veltraxon::ISignatureTrack* stepInputSignature(MContext* context)
{
    MRoot* root = context->getRoot();
    if (Veltraxon::ISignatureTrack* signature = root ? root->getSignatureTrack() : nullptr) return signature;
    // Made on first need and kept for the life of the program, so the returned pointer stays valid
    // and callers don't release it.
    static TDefaultSignatureTrack* fallback = new TDefaultSignatureTrack;
    return fallback;
}

} // namespace

// The object is reported among the events, whatever its kind; without an object the command names
// nothing.
void MDummyCommand::collectObjects(CmContainer*, CmContainer* events)
{
    if (object && events) events->add(object);
}

PMidiTrackInputLink::~PMidiTrackInputLink()
{
    release();
}

// Unregisters while the reference still keeps the track alive, since heldFace is a second view of
// the same object. The members are cleared before releaseRef, so anything that calls back in
// during the release finds no track held. A second call does nothing.
void PMidiTrackInputLink::release()
{
    if (!held) return;
    if (heldFace) heldFace->removeMidiReceiver(this);
    CmObject* old = held;
    held = nullptr;
    heldFace = nullptr;
    old->releaseRef();
}

bool PMidiTrackInputLink::link(bool on, IMidiTrackContext* context)
{
    if (!on)
    {
        if (!held) return false;
        release();
        return true;
    }
    if (!context) return false;
    return linkTrack(context->getContextTrack());
}

// True means that some track is held, not that this one was taken: passing null or an audio track
// while a MIDI track is held leaves that one in place and still answers true. Passing the held
// track again does nothing, which keeps the receiver from being registered twice.
bool PMidiTrackInputLink::linkTrack(CmObject* track)
{
    auto* face = track ? dynamic_cast<IMidiChannelTrack*>(track) : nullptr;
    if (face && track != held)
    {
        release();
        track->retain();
        held = track;
        heldFace = face;
        face->addMidiReceiver(this);
    }
    return held != nullptr;
}

int32 PMidiTrackInputLink::onMidiEvent(std::intptr_t, PMidiEvent*)
{
    // The counter is atomic because it is raised on the MIDI input thread while countReceived may
    // be called from another.
    ++received;
    return 0;
}

bool PMidiSelectionChanger::setActive(bool on, IMidiTrackContext* context)
{
    if (on == active) return false;
    // Both branches yield the state that results, not success. Off with a track held: connectTrack
    // answers true, so the new state is false. Off with none held: it answers false, the state
    // stays true, and the next line reports that nothing changed.
    const bool now = on ? connectTrack(true, context) : !connectTrack(false, nullptr);
    if (now == active) return false;
    active = now;
    activeValue.setValue(now ? 1 : 0);
    return true;
}

UValue* PMidiSelectionChanger::getValue(const char8* name)
{
    return name && std::strcmp(name, "active") == 0 ? &activeValue : nullptr;
}

int32 PMidiSelectionChanger::onMidiEvent(std::intptr_t context, PMidiEvent* event)
{
    PMidiTrackInputLink::onMidiEvent(context, event);
    // A note-on with velocity 0 is a note-off by MIDI convention, so it must not select anything.
    if (!active || !event || event->getStatus() != 0x90 || event->getData2() == 0) return 0;
    FMessenger* messenger = FMessenger::instance();
    UDesktop* desktop = UDesktop::getDesktop();
    if (!messenger || !desktop) return 0;
    auto* message = new FMessage("MidiSelChanger NoteOn");
    // The message is handled after this call has returned, when the caller's event may be gone, so
    // it carries its own copy.
    message->setObject("PMidiEvent", new PMidiEvent(*event), 1);
    // Not unique: every key counts.
    messenger->postMessage(static_cast<CmObject*>(desktop), message, false);
    return 0;
}

// Replaces the selection rather than adding to it: if no note has the played pitch, the selection
// ends up empty and the answer is still true. The matches are gathered and the accessor released
// before the viewer hears of the change.
bool PMidiSelectionChanger::selectNotes(GViewer* viewer, PMidiEvent* event, MContext* context)
{
    if (!viewer || !event || !context || event->getStatus() != 0x90 || event->getData2() == 0) return false;
    GSelection* selection = viewer->getSelection();
    MDataNode* node = context->getContentNode();
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!selection || !accessor) return false;
    std::vector<MEvent*> notes;
    accessor->first();
    while (MEvent* each = accessor->next())
        if (each->isTypeOf("MMidiNote") && static_cast<MMidiNote*>(each)->getData1() == event->getData1())
            notes.push_back(each);
    accessor->release();
    viewer->selectionWillChange(selection);
    // The selection is silent while it is emptied and refilled, so listeners don't see the states
    // in between. The earlier setting is put back instead of a plain true, in case a caller had
    // already silenced it.
    const bool wasNotifying = selection->isNotifying();
    selection->setNotify(false);
    selection->removeAll();
    for (MEvent* note : notes)
        selection->add(note);
    selection->setNotify(wasNotifying);
    viewer->selectionChanged(selection);
    selection->deferChanged(1);
    return true;
}

PMidiStepInput::PMidiStepInput(IMidiStepInputInformer* informer)
    : informer(informer), heldKeys(new UIntValue(0, kMaximumHeldKeys))
{
}

// The order matters. Switching off comes first because it still writes to activeValue; the value
// is then detached, as others may hold it longer than this object lives. The track is disconnected
// before the messages are cancelled, so that no new ones are posted afterwards, and dropNotes
// comes before the release of heldKeys, which it resets.
PMidiStepInput::~PMidiStepInput()
{
    if (active) setActive(false);
    if (activeValue)
    {
        activeValue->setFormatter(nullptr, 0, false);
        activeValue->releaseRef();
    }
    connectTrack(false);
    // Notes the MIDI input posted and nobody handled yet.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    dropNotes();
    heldKeys->releaseRef();
}

void PMidiStepInput::setInformer(IMidiStepInputInformer* newInformer)
{
    // Set before switching off, which works without an informer. Exchanging one informer for
    // another keeps the active state and the held track; connectTrack(true) is what takes the
    // track of the new context.
    informer = newInformer;
    if (!informer) setActive(false);
}

// Without an informer or context, null goes to linkTrack, which keeps a track that is already held
// and answers true for it.
bool PMidiStepInput::connectTrack(bool on)
{
    if (!on) return link(false, nullptr);
    MEditContext* context = informer ? informer->getEditContext() : nullptr;
    return linkTrack(context ? static_cast<CmObject*>(context->getTrackData()) : nullptr);
}

bool PMidiStepInput::setActive(bool on)
{
    if (on == active) return false;
    if (on)
    {
        if (!informer) return false;
        active = connectTrack(true);
        if (!active) return false;
        MEditContext* context = informer->getEditContext();
        MEditContext* parent = context ? context->getParent() : nullptr;
        // Only a context that lies in a parent has a part start to go to; otherwise the cursor
        // stays where it is.
        if (parent && context->getOwner()) moveCursor(parent->getEventStart(context->getOwner()));
    }
    else
    {
        // Switching off succeeds only if a track was held; otherwise the state and the collected
        // notes stay as they are.
        if (!connectTrack(false)) return false;
        active = false;
        // What was held is not in the document: the next chord starts afresh.
        dropNotes();
    }
    // The active flag must be set by now: writing the value can lead back into update, which
    // recognises our own change by the two being equal.
    if (activeValue && (activeValue->getValue() > 0) != active) activeValue->setValue(active ? 1 : 0);
    return true;
}

UValue* PMidiStepInput::findValue(const char8* name)
{
    if (!name || std::strcmp(name, "active") != 0) return nullptr;
    // The value gets its state before this object is attached to it, so the first setting isn't
    // taken for an edit. This object keeps one reference until its destructor.
    if (!activeValue)
    {
        activeValue = new UValue;
        activeValue->setValue(active ? 1 : 0);
        activeValue->setFormatter(this, 0, false);
    }
    return activeValue;
}

void PMidiStepInput::update(CmObject* sender, int32 code)
{
    if (!activeValue || sender != static_cast<CmObject*>(activeValue) || code != UValue::kChanged) return;
    const bool on = activeValue->getValue() > 0;
    // Our own setting of the value after a switch.
    if (on == active) return;
    // A refused switch puts the value back. If on is asked for without a MIDI track, the value is
    // 1, setActive answers false and the value returns to 0, which now equals the inactive state,
    // so a nested call ends at the check above. The informer hears only of switches made through
    // the value, not of direct setActive calls.
    if (!setActive(on))
    {
        activeValue->setValue(on ? 0 : 1);
        return;
    }
    if (informer) informer->stepInputChanged(on);
}

int32 PMidiStepInput::onMidiEvent(std::intptr_t context, PMidiEvent* event)
{
    PMidiTrackInputLink::onMidiEvent(context, event);
    if (!event) return 0;
    const uint8 status = event->getStatus();
    if (status != 0x90 && status != 0x80) return 0;
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return 0;
    auto* message = new FMessage("Receive Midi");
    message->setObject("PMidiEvent", new PMidiEvent(*event), 1);
    // The status is normalised here: 0x90 with velocity 64 gives 1, while 0x80 and 0x90 with
    // velocity 0 both give 0, so handleNote needs no velocity check.
    message->setInt("Status", status == 0x90 && event->getData2() != 0 ? 1 : 0);
    // Not unique: every key counts.
    messenger->postMessage(static_cast<CmObject*>(this), message, false);
    return 0;
}

bool PMidiStepInput::notify(FMessage& message)
{
    if (message.isMessage("Interpret"))
    {
        CmObject* action = message.getObject("Action");
        // Results 0 and -1 both count as not handled, so the sender may offer the action
        // elsewhere. A "Receive Midi" message, in contrast, counts as handled even without a
        // usable event.
        return action && action->isA("GAction") && interpret(static_cast<GAction*>(action)) == 1;
    }
    if (message.isMessage("Receive Midi"))
    {
        CmObject* event = message.getObject("PMidiEvent");
        if (event && event->isA("PMidiEvent")) handleNote(*static_cast<PMidiEvent*>(event), message.getInt("Status") > 0);
        return true;
    }
    return FController::notify(message);
}

// "Left" and "Right" only move the cursor. With "Add", the step is cleared, or in insert mode
// removed or opened up: "Add Left" in insert mode deletes the step before the cursor and pulls
// later events back.
int32 PMidiStepInput::interpret(GAction* action)
{
    if (!action || !active || !(action->getCategory() == "Navigate")) return 0;
    const FString& name = action->getName();
    const bool modifier = name == "Add Left" || name == "Add Right";
    const bool back = name == "Left" || name == "Add Left";
    const bool forward = name == "Right" || name == "Add Right";
    if (!back && !forward)
    {
        for (const char8* other : {"Up", "Add Up", "Down", "Add Down", "Top", "Bottom"})
            if (name == other) return 0;
        return -1;
    }
    // Insert mode counts only with the modifier.
    const bool insertMode = modifier && insertModeOn();
    if (back)
        stepBackward(modifier, insertMode);
    else
        stepForward(modifier, insertMode);
    return 1;
}

bool PMidiStepInput::insertModeOn()
{
    return stepInputOption("moveInsertMode", 0) > 0;
}

int32 PMidiStepInput::countHeldKeys() const
{
    return heldKeys->getValue();
}

// Fills the step in global seconds from one of two sources: the informer's own range in local
// time, or the grid. False means there is no context, no grid or no positive grid step; the copies
// in the members then keep their last values. After true, step.context is not null.
bool PMidiStepInput::computeStep(int8 pitch, Step& step)
{
    step = Step();
    MEditContext* context = informer ? informer->getEditContext() : nullptr;
    if (!context) return false;
    step.context = context;
    const double seconds = informer->getCursorTime().seconds();
    const double local = context->toLocalTime(seconds);
    double stepLength = 0.0;
    double localNext = 0.0;
    double localPrevious = 0.0;
    if (informer->getStepRange(local, stepLength, localNext, localPrevious, pitch))
    {
        // A local length has no fixed global size, so the end is converted and the start
        // subtracted.
        step.length = context->toGlobalTime(local + stepLength) - seconds;
    }
    else
    {
        MMidiQuantize* grid = informer->getStepGrid();
        if (!grid)
        {
            CmObject* current = PMidiSetup::instance() ? PMidiSetup::instance()->getQuantize() : nullptr;
            grid = current && current->isA("MMidiQuantize") ? static_cast<MMidiQuantize*>(current) : nullptr;
        }
        if (!grid) return false;
        // The grid restarts at each bar line of the project, so it is asked in
        // project ticks rather than in the part's own time.
        Veltraxon::ISignatureTrack* signature = stepInputSignature(context);
        const double ticks = stepInputTicks(context, seconds);
        // The difference of the two grid results is the step, and it is applied to the cursor
        // itself, so a cursor off the grid keeps its offset. With results 480 and 240 and the
        // cursor at 300, the step is 240, the next position 540 and the previous one 60.
        const double ticksStep = grid->quantize(ticks, signature, 2) - grid->quantize(ticks, signature, 1);
        // Written as a negation so that NaN is refused along with zero and negative steps.
        if (!(ticksStep > 0.0)) return false;
        localNext = context->musicalToLocal(ticks + ticksStep);
        localPrevious = context->musicalToLocal(ticks - ticksStep);
        step.length = stepInputSeconds(context, ticks + ticksStep) - seconds;
    }
    step.position = seconds;
    step.next = context->toGlobalTime(localNext);
    step.previous = context->toGlobalTime(localPrevious);
    step.cursorAfterStep = step.next;
    MEditContext* parent = context->getParent();
    if (parent && context->getOwner())
    {
        step.inPart = true;
        step.partStart = parent->getEventStart(context->getOwner());
        step.partEnd = parent->getEventEnd(context->getOwner());
        // Reaching the part's end wraps the cursor to its start. In a part from 4.0 to 6.0 s with
        // steps of 0.5 s, a cursor at 5.0 goes to 5.5, and one at 5.5 goes to 4.0. The field next
        // stays 6.0, because step lengths are measured from it.
        if (step.partEnd <= step.next + kTimeTolerance) step.cursorAfterStep = step.partStart;
    }
    position = step.position;
    length = step.length;
    next = step.next;
    previous = step.previous;
    cursorAfterStep = step.cursorAfterStep;
    return true;
}

void PMidiStepInput::handleNote(PMidiEvent& event, bool on)
{
    if (on)
        noteOn(event);
    else
        noteOff(event);
}

// Owns the new note until it is pushed to pending, so each early return has to release it. The key
// is counted first, up to the maximum, even if no note comes of it.
void PMidiStepInput::noteOn(PMidiEvent& event)
{
    if (heldKeys->getValue() < kMaximumHeldKeys) heldKeys->setValue(heldKeys->getValue() + 1);
    MMidiEvent* made = MMidiEvent::createFromEngineEvent(event);
    if (!made || !made->isA("MMidiNote"))
    {
        if (made) made->releaseRef();
        return;
    }
    auto* note = static_cast<MMidiNote*>(made);
    note->setData3(event.getFourthByte());
    // The first key of a chord fixes start and length, and later keys copy them, so the chord
    // stays together even if the cursor moves meanwhile. The check for an empty list covers
    // earlier keys whose notes were not kept; without it, front() would be read from an empty
    // list.
    if (heldKeys->getValue() == 1 || pending.empty())
    {
        Step step;
        if (!computeStep(static_cast<int8>(event.getData1()), step))
        {
            // Nowhere to put it: the key is held, the note is not kept.
            note->releaseRef();
            return;
        }
        const double local = step.context->toLocalTime(step.position);
        note->setStart(local);
        note->setLength(step.context->toLocalTime(step.position + step.length) - local);
    }
    else
    {
        note->setStart(pending.front()->getStart());
        note->setLength(pending.front()->getLength());
    }
    // Both filters default to 1, which keeps what was played. At 0, every note gets pitch 60, or
    // the setup's insert velocity.
    if (stepInputOption("pitchFilter", 1) == 0) note->setData1(60);
    if (stepInputOption("onVeloFilter", 1) == 0)
    {
        PMidiSetup* setup = PMidiSetup::instance();
        note->setData2(static_cast<uint8>(setup ? setup->getInsertVelocity() : PMidiSetup::kDefaultInsertVelocity));
    }
    pending.push_back(note);
}

// The first note-off ends the whole chord. With three keys held, three notes are pending and the
// count is 3; one release moves all three to released, brings the count to 0 and inserts them. The
// other two note-offs then find both lists empty and return.
void PMidiStepInput::noteOff(PMidiEvent& event)
{
    if (!pending.empty())
    {
        MMidiNote* first = pending.front();
        // Only the chord's first note can take the release velocity, and only from a note-off of
        // its own pitch; the others keep the value set in noteOn.
        if (first->getData1() == event.getData1())
            first->setData3(stepInputOption("offVeloFilter", 0) > 0 ? static_cast<uint8>(event.getData2()) : 0);
    }
    for (MMidiNote* note : pending)
    {
        released.push_back(note);
        if (heldKeys->getValue() > 0) heldKeys->setValue(heldKeys->getValue() - 1);
    }
    pending.clear();
    if (heldKeys->getValue() != 0 || released.empty()) return;

    Step step;
    // Computed afresh from the cursor as it is now. This gives the range to shift and the cursor's
    // target, while the notes keep the start and length they got in noteOn.
    if (!computeStep(static_cast<int8>(event.getData1()), step) || !step.context->getRoot())
    {
        dropNotes();
        return;
    }
    MEditContext* context = step.context;
    {
        // Shifting and inserting share one preparer and one commit, so a single undo takes back
        // both. The block ends the preparer's life before dependents are flushed and the cursor
        // moves.
        MCommandPreparer preparer(context->getRoot(), nullptr, false);
        if (insertModeOn()) shiftForward(preparer, context, step.position, step.length);
        for (MMidiNote* note : released)
            preparer.prepareInsert(note, context, true);
        // Cleared without releaseRef: once handed to prepareInsert, the notes are no longer this
        // object's to release, and a later dropNotes must not find them.
        released.clear();
        if (!preparer.isEmpty()) preparer.commit(stepInputText(kStepInputAction));
    }
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    moveCursor(step.cursorAfterStep);
}

void PMidiStepInput::stepForward(bool modifier, bool insertMode)
{
    Step step;
    if (!computeStep(-1, step) || !step.context->getRoot()) return;
    // Measured to next rather than taken from step.length, since a custom range may give a note
    // length that differs from the distance the cursor travels.
    const double stepLength = step.next - step.position;
    {
        MCommandPreparer preparer(step.context->getRoot(), nullptr, false);
        if (modifier)
        {
            if (insertMode)
                shiftForward(preparer, step.context, step.position, stepLength);
            else
                clearRange(preparer, step.context, step.position, stepLength);
        }
        // Without the modifier nothing was prepared, so a plain cursor move leaves no entry in the
        // undo history.
        if (!preparer.isEmpty()) preparer.commit(stepInputText(kInsertStepAction));
    }
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    moveCursor(step.cursorAfterStep);
}

void PMidiStepInput::stepBackward(bool modifier, bool insertMode)
{
    Step step;
    if (!computeStep(-1, step) || !step.context->getRoot()) return;
    // In a part from 4.0 to 6.0 s with steps of 0.5 s, a cursor at 4.0 has its previous step at
    // 3.5, outside the part. The cursor goes to 6.0 and the step is computed again, giving 5.5 as
    // the place to end up and 5.5 to 6.0 as the range to edit.
    if (step.inPart && step.previous < step.partStart - kTimeTolerance)
    {
        // Back from the part's start: round to its end.
        moveCursor(step.partEnd);
        if (!computeStep(-1, step)) return;
    }
    const double stepLength = step.position - step.previous;
    {
        MCommandPreparer preparer(step.context->getRoot(), nullptr, false);
        if (modifier)
        {
            if (insertMode)
                deleteStep(preparer, step.context, step.previous, stepLength);
            else
                clearRange(preparer, step.context, step.previous, stepLength);
        }
        if (!preparer.isEmpty()) preparer.commit(stepInputText(kDeleteStepAction));
    }
    moveCursor(step.previous);
}

void PMidiStepInput::shiftForward(MCommandPreparer& preparer, MEditContext* context, double at, double by)
{
    if (!(by > 0.0)) return;
    // In quarter notes, so that a step keeps its musical size across tempo changes.
    const double from = stepInputTicks(context, at);
    const double shift = stepInputTicks(context, at + by) - from;
    for (MEvent* event : stepInputEventsOf(context))
    {
        const double start = context->getEventStart(event);
        // An event that starts at the position itself moves, with the tolerance absorbing
        // rounding; one that starts earlier and sounds across it stays whole.
        if (start < at - kTimeTolerance) continue;
        // A locked event ends the loop instead of being passed over, so it and whatever is listed
        // after it keep their places.
        if (event->isLocked()) break;
        // The same tick distance is added to each start: with a shift of 240, an event at tick 960
        // goes to 1200, whatever the tempo there.
        const double target = context->musicalToLocal(stepInputTicks(context, start) + shift);
        preparer.prepareMoveInside(event, context, target, false, -1);
    }
}

// Cuts a step out and closes the gap. For a step from 2.0 to 2.5 with local equal to global time:
// 1.0-2.0 stays, 1.0-2.2 ends at 2.0, 1.0-3.0 ends at 2.5, 2.1-2.4 is removed, 2.2-3.0 becomes
// 2.0-2.5, and 2.5-3.0 moves to 2.0. Comparisons use global time, the new places local time.
void PMidiStepInput::deleteStep(MCommandPreparer& preparer, MEditContext* context, double at, double by)
{
    if (!(by > 0.0)) return;
    const double end = at + by;
    const double localStart = context->toLocalTime(at);
    const double localShift = context->toLocalTime(end) - localStart;
    // Events that merely touch the edge of the step must not count as overlapping it, so a
    // difference within the tolerance is treated as equal.
    const auto before = [](double a, double b) { return a < b - kTimeTolerance; };
    for (MEvent* event : stepInputEventsOf(context))
    {
        const double s = context->getEventStart(event);
        const double t = context->getEventEnd(event);
        const double localEnd = context->toLocalTime(t);
        if (!before(at, t)) continue; // ends at or before the step
        if (before(s, at))
        {
            if (before(end, t))
                preparer.prepareSizeEnd(event, context, localEnd - localShift, nullptr);
            else
                preparer.prepareSizeEnd(event, context, localStart, nullptr);
        }
        else if (before(s, end))
        {
            if (before(end, t))
            {
                preparer.prepareMoveInside(event, context, localStart, false, -1);
                // The new start is given in global time.
                preparer.prepareSizeEnd(event, context, localEnd - localShift, &at);
            }
            else
            {
                preparer.prepareRemove(event, context, false, false);
            }
        }
        else
        {
            preparer.prepareMoveInside(event, context, context->toLocalTime(s) - localShift, false, -1);
        }
    }
}

// The edit methods put their changes into the caller's preparer, so they belong to its undo step.
// Without methods or with an empty range nothing is added here. Unlike in deleteStep, the range is
// passed on unconverted.
void PMidiStepInput::clearRange(MCommandPreparer& preparer, MEditContext* context, double at, double by)
{
    MEditMethods* methods = context->getEditMethods();
    // The range in global time.
    if (methods && by > 0.0) methods->deleteRange(&preparer, context, at, by, false, nullptr, false);
}

void PMidiStepInput::moveCursor(double seconds)
{
    if (informer) informer->setCursorTime(TTime(TTimeDomain::secondsDomain, seconds));
}

// Gives up the references of both lists and forgets the held keys. Note-offs that arrive later for
// those keys then find nothing to insert.
void PMidiStepInput::dropNotes()
{
    for (MMidiNote* note : pending)
        note->releaseRef();
    for (MMidiNote* note : released)
        note->releaseRef();
    pending.clear();
    released.clear();
    if (heldKeys->getValue() != 0) heldKeys->setValue(0);
}

void PMidiStepInput::startUp()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    int32 value = 0;
    // The number read is not used; the result of getInt only tells whether the key exists, so a
    // stored setting is left alone.
    for (const char8* key : {kStepInputStatus, kSelChangerStatus})
        if (!pool->getInt(kSettingsGroup, key, value)) pool->setInt(kSettingsGroup, key, 0);
}
