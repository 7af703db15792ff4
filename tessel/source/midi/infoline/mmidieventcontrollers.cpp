/*
 * Fills the info fields of a MIDI event or note, or of a selection of them, and turns edits in
 * those fields into commands. Registry records made at start-up create the controllers by event
 * class. getValue builds a field's value when its name is first asked for, and updateValue loads
 * it under the loading flag, so that loading is not mistaken for an edit. A change by the user
 * reaches update, which chooses between an absolute and a relative edit; makeCommand then builds
 * the command for an event, or refuses a value out of range. After a refusal the field is loaded
 * again from the event shown.
 */
#include "midi/infoline/mmidieventcontrollers.h"

#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/commands/mmidicommands.h"
#include "midi/model/mmidievent.h"
#include "midi/trackservices/pmidiinputvaluebox.h"
#include "midi/values/pmidinotevalue.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/root/mroot.h"
#include "model/tempo/mtransposetrackevent.h"
#include "model/tracks/mtrack.h"

#include <cstdlib>
#include <cstring>

CM_IMPLEMENT_CLASS(UInfoValueDecorator, UValueProxy, 0);

namespace
{

// While this is null, feedback() posts its message to the front window; once set, the sink gets
// the note instead.
MMidiInfoController::FeedbackSink gMidiInfoFeedbackSink = nullptr;

MMidiEvent* midiInfoEvent(MEvent* event)
{
    return event && event->isA("MMidiEvent") ? static_cast<MMidiEvent*>(event) : nullptr;
}

// Narrower than midiInfoEvent: the note controller's commands need a note, not just any MIDI
// event.
MMidiEvent* midiInfoNote(MEvent* event)
{
    return event && event->isA("MMidiNote") ? static_cast<MMidiEvent*>(event) : nullptr;
}

bool midiInfoLocked(MEvent* event)
{
    return event && (event->getFlags() & MEvent::kLocked) != 0;
}

// The controller's view name decides which kind of event is asked for. A context that is not of
// that kind gives no controller.
template <typename Controller> CmObject* midiInfoCreateSingle(Veltraxon::FUnknown* context, FComponentDescription*)
{
    const char* kind = std::strcmp(Controller::kViewName, MMidiNoteController::kViewName) == 0 ? "MMidiNote"
                                                                                               : "MMidiEvent";
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, kind));
    return event ? new Controller(event) : nullptr;
}

// The context serves only to test the kind here. The controller is made without an event, in its
// form for a selection.
template <typename Controller> CmObject* midiInfoCreateMulti(Veltraxon::FUnknown* context, FComponentDescription*)
{
    const char* kind = std::strcmp(Controller::kViewName, MMidiNoteController::kViewName) == 0 ? "MMidiNote"
                                                                                               : "MMidiEvent";
    return CmObject::castFromUnknown(context, kind) ? new Controller : nullptr;
}

} // namespace

// Answers true even when there is no registry or the records already exist, so a repeated start-up
// does not count as a failure.
bool MMidiInfoController::registerControllers()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    // Once: a start-up that runs again keeps the first records.
    if (!registry || registry->findDescription("EventController", "MChordEvent")) return true;
    struct Row
    {
        const char8* className;
        ComponentCreateFunction single;
        ComponentCreateFunction multi;
    };
    // Chords share the note controller, whose create functions ask for an "MMidiNote"; a chord has
    // to answer to that kind to get a controller.
    const Row rows[] = {
        {"MChordEvent", &midiInfoCreateSingle<MMidiNoteController>, &midiInfoCreateMulti<MMidiNoteController>},
        {"MMidiNote", &midiInfoCreateSingle<MMidiNoteController>, &midiInfoCreateMulti<MMidiNoteController>},
        {"MMidiEvent", &midiInfoCreateSingle<MMidiEventController>, &midiInfoCreateMulti<MMidiEventController>},
    };
    for (const Row& row : rows)
    {
        registry->registerComponent("EventController", row.className, 1, row.single);
        registry->registerComponent("MultiEventController", row.className, 2147483647, row.multi);
    }
    return true;
}

namespace
{

FInitializer gMidiInfoControllers(&MMidiInfoController::registerControllers, "MMidiEventController");

// Indexed by tag minus kPitchTag, so the order must follow the tags from kPitchTag to
// kOffVelocityTag. A tag added between them needs its text at the same place.
const char16* const kMidiInfoActionKeys[] = {u"Set Note Pitch", u"Set Note Velocity", u"Set Event Channel",
                                             u"Set Off Velocity"};

} // namespace

// ---------------------------------------------------------------------------

void UInfoValueDecorator::increment()
{
    // The flag stands only while the base class takes the step. feedback() looks for it, so a
    // change that arrives during the step can be played, while a typed value stays silent.
    decoratorFlags |= kStepping;
    UValueProxy::increment();
    decoratorFlags &= ~kStepping;
}

void UInfoValueDecorator::decrement()
{
    decoratorFlags |= kStepping;
    UValueProxy::decrement();
    decoratorFlags &= ~kStepping;
}

// ---------------------------------------------------------------------------

const char16* MMidiInfoController::getActionName(int32 tag)
{
    if (tag >= kPitchTag && tag <= kOffVelocityTag)
        return UTranslator::global()->translate(kMidiInfoActionKeys[tag - kPitchTag]);
    if (tag == kValueTag) return UTranslator::global()->translate(u"Edit Controller Data");
    // Null tells getActionText that the tag is not one of these, and the base class then names the
    // action.
    return nullptr;
}

const char16* MMidiInfoController::getActionText(int32 tag, int32 newValue) const
{
    if (const char16* name = getActionName(tag)) return name;
    return MEventInfoController::getActionText(tag, newValue);
}

QUIVRA_OPTIONAL_SEAM(mMidiInfoControllerSetFeedbackSinkSeam, "MMidiInfoController::setFeedbackSink",
                     "tessel_midi");

// Hands back the sink set before, so that a caller can restore it afterwards. Null returns to the
// posted message.
MMidiInfoController::FeedbackSink MMidiInfoController::setFeedbackSink(FeedbackSink sink)
{
    mMidiInfoControllerSetFeedbackSinkSeam.setInstalled(sink != nullptr);
    FeedbackSink previous = gMidiInfoFeedbackSink;
    gMidiInfoFeedbackSink = sink;
    return previous;
}

void MMidiInfoController::update(CmObject* sender, int32 code)
{
    auto* value = sender && sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    const int32 tag = value ? value->getTag() : 0;
    // Only a real change of one of the controller's own values counts as an edit. Other senders,
    // other codes and changes made while loading go to the base class.
    if (!value || code != UValue::kChanged || loading || ownValue(tag) != value)
    {
        MEventInfoController::update(sender, code);
        return;
    }
    // Several events move by as much as the shown one, unless the keys of
    // "All Events Same Value" are held; a channel is always set as typed.
    const bool relative = isSelectionMode() && tag != kChannelTag &&
                          UController::instance().getModifiers() != sameValueModifiers();
    const bool applied = applyValue(tag, value, relative, getActionName(tag));
    // An absolute edit that was applied needs nothing more. A relative one goes on to the reload
    // even when it was applied, so the field shows what the event now holds.
    if (applied && !relative) return;
    // Refused: the field shows the shown event's value again.
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    updateValue(tag, shown, shownContext);
}

// Names known to midiInputKind get the input box, provided the value exists; the rest go to the
// base class. The name is tested for null first because midiInputKind compares it unchecked.
UView* MMidiInfoController::createView(const char8* name, FViewNode* node)
{
    const int32 kind = name ? midiInputKind(name) : -1;
    UValue* value = kind >= 0 ? getValue(name) : nullptr;
    if (!value) return MEventInfoController::createView(name, node);
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    MTrack* data = shownContext ? shownContext->getTrackData() : nullptr;
    // The box is given a track only when the shown event lies in a MIDI track, and null otherwise.
    CmObject* track = data && data->isA("MMidiTrack") ? data : nullptr;
    return new PMidiInputValueBox(node ? node->getRect() : URect(), kMidiInputStyle, value, track, kind);
}

// The offset is looked up at the start of the event itself, so two notes of one selection can have
// different offsets. It is 0 when the edit unit does not show transposed pitches.
int32 MMidiInfoController::displayOffset(MEvent* event, MContext* context) const
{
    MEditUnit* unit = getEditUnit();
    if (!unit || !unit->showsTransposedPitches() || !event || !context) return 0;
    return unit->getDisplayTransposition(context->getEventStart(event));
}

bool MMidiInfoController::isReadOnly(MEvent* event, MContext* context)
{
    // A context outside any project takes no edit.
    return !context || !context->getRoot() || midiInfoLocked(event);
}

void MMidiInfoController::enableFor(UValue* value, MEvent* event, MContext* context)
{
    if (value) value->setEnabled(!isReadOnly(event, context));
}

// The node the commands are made for: the content node if the context has one, else the track
// node. Null for a null context.
MDataNode* MMidiInfoController::nodeOf(MContext* context)
{
    if (!context) return nullptr;
    return context->getContentNode() ? context->getContentNode() : context->getTrackNode();
}

void MMidiInfoController::feedback(MMidiEvent* note, UValue* value) const
{
    const auto* decorator = value && value->isA("UInfoValueDecorator") ? static_cast<UInfoValueDecorator*>(value)
                                                                        : nullptr;
    // Nothing sounds unless the value is a decorator in the middle of a step.
    if (!note || !decorator || !(decorator->getDecoratorFlags() & UInfoValueDecorator::kStepping)) return;
    // In a selection only the first event is played, so one step over ten notes gives one sound
    // and not ten.
    if (isSelectionMode() && note != getFirstEvent()) return;
    if (gMidiInfoFeedbackSink)
    {
        gMidiInfoFeedbackSink(note);
        return;
    }
    UWindow* window = UDesktop::getFrontWindow(4);
    FMessenger* messenger = FMessenger::instance();
    if (!window || !messenger) return;
    auto* message = new FMessage("Play Feedback");
    message->setObject("Event", note, 2);
    messenger->postMessage(window, message, false);
}

// ---------------------------------------------------------------------------

MMidiEventController::MMidiEventController(MEvent* event) : MMidiInfoController(event)
{
    setViewName(kViewName);
}

MMidiEventController::MMidiEventController() : MMidiInfoController()
{
    setViewName(kViewName);
}

// Values are made on demand, so those that were never asked for are still null here.
MMidiEventController::~MMidiEventController()
{
    for (UValue* value : {static_cast<UValue*>(typeValue), static_cast<UValue*>(valueValue),
                          static_cast<UValue*>(pitchValue), static_cast<UValue*>(channelValue)})
        if (value) value->releaseRef();
}

// Names the values whose changes count as edits. Type and pitch are missing, so a change of theirs
// goes to the base class in update.
UValue* MMidiEventController::ownValue(int32 tag) const
{
    if (tag == kValueTag) return valueValue;
    if (tag == kChannelTag) return channelValue;
    return nullptr;
}

// Each value is built once and kept, and later calls return the same object. Without a name or a
// MIDI event shown, the base class answers.
UValue* MMidiEventController::getValue(const char* name)
{
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    MMidiEvent* event = midiInfoEvent(shown);
    if (!name || !event) return MMidiInfoController::getValue(name);
    if (std::strcmp(name, "type") == 0)
    {
        if (!typeValue)
        {
            Veltraxon::String text;
            // 0xB0 is the control change status, where data byte 1 is the controller number. The
            // type is then that controller's text; other events show their type name.
            if (event->getStatus() == 0xB0)
            {
                PControllerValue number;
                number.setValue(event->getData1());
                number.toString(text);
            }
            typeValue = new UStringValue(event->getStatus() == 0xB0 ? text.text16() : event->getTypeName());
        }
        return typeValue;
    }
    if (std::strcmp(name, "value") == 0)
    {
        if (!valueValue)
        {
            const int32 maximum = event->getMaxValue();
            const int32 centre = event->getCenterValue();
            // A centred value is shown as signed. With a maximum of 127 and a centre of 64 the
            // range is -64 to 63, the lower side reaching one further than the upper.
            if (event->isCentered())
                valueValue = new UIntDefValue(-(maximum - centre) - 1, maximum - centre, 0);
            else
                valueValue = new UIntDefValue(0, maximum, 0);
            valueValue->setFormatter(this, kValueTag, false);
            // The member has to be set before this call, since updateValue loads only values that
            // exist.
            updateValue(kValueTag, shown, shownContext);
        }
        return valueValue;
    }
    if (std::strcmp(name, "pitch") == 0)
    {
        if (!pitchValue)
        {
            pitchValue = new PMidiNoteValue(0, 127);
            pitchValue->setValue(event->getData1());
        }
        return pitchValue;
    }
    if (std::strcmp(name, "channel") == 0)
    {
        if (!channelValue)
        {
            // Channels are shown as 1-16 and kept as 0-15; updateValue adds the 1 and makeCommand
            // takes it off.
            channelValue = new UIntValue(1, 16);
            channelValue->setDisplayOnly(true);
            channelValue->setFormatter(this, kChannelTag, false);
            updateValue(kChannelTag, shown, shownContext);
        }
        return channelValue;
    }
    return MMidiInfoController::getValue(name);
}

void MMidiEventController::updateValue(int32 tag, MEvent* event, MContext* context)
{
    MMidiEvent* midi = midiInfoEvent(event);
    const bool all = tag == kUpdateAllTag;
    if (midi)
    {
        // Setting a value reports a change just as an edit does. The flag makes update pass it
        // over, so loading a field creates no command.
        loading = true;
        if ((all || tag == kChannelTag) && channelValue)
        {
            channelValue->setValue(midi->getChannel() + 1);
            enableFor(channelValue, event, context);
        }
        if ((all || tag == kValueTag) && valueValue)
        {
            valueValue->setValue(midi->isCentered() ? midi->getSignedValue() : midi->getValue());
            enableFor(valueValue, event, context);
        }
        loading = false;
    }
    // An update of all fields goes on to the base class as well, as does any tag that is not
    // handled here.
    if (all || (tag != kChannelTag && tag != kValueTag)) MMidiInfoController::updateValue(tag, event, context);
}

// A null result has two meanings. With refused set, the value was out of range; without it there
// was nothing to do, because the event is locked, of another kind, or already holds the value.
MCommand* MMidiEventController::makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value,
                                            bool& refused, bool& performed, MEvent* reference,
                                            MContext* referenceContext, bool relative)
{
    if (tag != kChannelTag && tag != kValueTag)
        return MMidiInfoController::makeCommand(tag, event, context, value, refused, performed, reference,
                                                referenceContext, relative);
    MMidiEvent* midi = midiInfoEvent(event);
    if (!midi || !value || isReadOnly(event, context)) return nullptr;
    // An unchanged value makes no command (a field reloaded is no edit).
    if (tag == kChannelTag)
    {
        if (value->getValue() - 1 == midi->getChannel()) return nullptr;
        return new MMidiChannelCommand(midi, nodeOf(context), value->getValue() - 1);
    }
    int32 v = value->getValue();
    // Turns the signed number shown back into the raw one: with a centre of 64, -64 becomes 0.
    if (midi->isCentered()) v += midi->getCenterValue();
    MMidiEvent* shown = relative ? midiInfoEvent(reference) : nullptr;
    // Other events of the selection move by the same distance as the shown one. If that stands at
    // 60 and 65 is typed, an event at 80 goes to 85. The distance comes from the value the shown
    // event holds now, so it must not have been changed yet.
    if (shown && shown != midi) v = midi->getValue() + (v - shown->getValue());
    // A result out of range is refused, not clamped, so a relative edit does not squeeze events
    // together at the limit.
    if (v < 0 || v > midi->getMaxValue())
    {
        refused = true;
        return nullptr;
    }
    if (v == midi->getValue()) return nullptr;
    return new MMidiCVerticalCommand(midi, nodeOf(context), v);
}

// The name must not be null; createView makes sure of that before it asks.
int32 MMidiEventController::midiInputKind(const char8* name) const
{
    return std::strcmp(name, "value") == 0 ? PMidiInputValueBox::kValueInput : -1;
}

bool MMidiEventController::hasProperty(const char8* name)
{
    // For a selection the first event decides which properties hold.
    MMidiEvent* shown = midiInfoEvent(getFirstEvent());
    if (!name) return false;
    // 160 is the status of polyphonic key pressure and 240 that of system exclusive.
    if (std::strcmp(name, "polypressure") == 0) return shown && shown->getStatus() == 160;
    if (std::strcmp(name, "sysex") == 0) return shown && shown->getStatus() == 240;
    return std::strcmp(name, "midiinput") == 0;
}

// ---------------------------------------------------------------------------

MMidiNoteController::MMidiNoteController(MEvent* event) : MMidiInfoController(event)
{
    setViewName(kViewName);
}

MMidiNoteController::MMidiNoteController() : MMidiInfoController()
{
    setViewName(kViewName);
}

// The decorators are references of their own beside the values they wrap, so both are released.
MMidiNoteController::~MMidiNoteController()
{
    for (UValue* value : {static_cast<UValue*>(pitchDecorator), static_cast<UValue*>(velocityDecorator),
                          static_cast<UValue*>(pitchValue), static_cast<UValue*>(velocityValue),
                          static_cast<UValue*>(channelValue), static_cast<UValue*>(offVelocityValue)})
        if (value) value->releaseRef();
}

// Gives the plain values, not the decorators that getValue hands out for pitch and velocity.
// update compares the sender with these. A value not built yet gives null, and its tag is then
// treated as foreign.
UValue* MMidiNoteController::ownValue(int32 tag) const
{
    switch (tag)
    {
    case kPitchTag:
        return pitchValue;
    case kVelocityTag:
        return velocityValue;
    case kChannelTag:
        return channelValue;
    case kOffVelocityTag:
        return offVelocityValue;
    default:
        return nullptr;
    }
}

// Pitch and velocity are handed out wrapped in a decorator, which marks steps so that they can be
// played. Channel and off velocity are returned bare and give no feedback.
UValue* MMidiNoteController::getValue(const char* name)
{
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    if (!name || !midiInfoEvent(shown)) return MMidiInfoController::getValue(name);
    if (std::strcmp(name, "pitch") == 0)
    {
        if (!pitchValue)
        {
            pitchValue = new PMidiNoteValue(0, 127);
            pitchValue->setDisplayOnly(true);
            pitchValue->setFormatter(this, kPitchTag, false);
            pitchDecorator = new UInfoValueDecorator(pitchValue);
            // Loads through the plain value, so value and decorator must both exist by now for the
            // field to come up filled.
            updateValue(kPitchTag, shown, shownContext);
        }
        return pitchDecorator;
    }
    if (std::strcmp(name, "velocity") == 0)
    {
        if (!velocityValue)
        {
            velocityValue = new UIntDefValue(0, 127, 64);
            velocityValue->setDisplayOnly(true);
            velocityValue->setFormatter(this, kVelocityTag, false);
            velocityDecorator = new UInfoValueDecorator(velocityValue);
            updateValue(kVelocityTag, shown, shownContext);
        }
        return velocityDecorator;
    }
    if (std::strcmp(name, "channel") == 0)
    {
        if (!channelValue)
        {
            channelValue = new UIntValue(1, 16);
            channelValue->setDisplayOnly(true);
            channelValue->setFormatter(this, kChannelTag, false);
            updateValue(kChannelTag, shown, shownContext);
        }
        return channelValue;
    }
    if (std::strcmp(name, "noteOffVelocity") == 0)
    {
        if (!offVelocityValue)
        {
            offVelocityValue = new UIntDefValue(0, 127, 64);
            offVelocityValue->setFormatter(this, kOffVelocityTag, false);
            updateValue(kOffVelocityTag, shown, shownContext);
        }
        return offVelocityValue;
    }
    return MMidiInfoController::getValue(name);
}

void MMidiNoteController::updateValue(int32 tag, MEvent* event, MContext* context)
{
    MMidiEvent* midi = midiInfoEvent(event);
    const bool all = tag == kUpdateAllTag;
    if (midi)
    {
        loading = true;
        auto load = [&](UValue* value, int32 own, int32 number)
        {
            // Skips values that nobody has asked for yet, and tags other than the one to be
            // updated.
            if (!value || !(all || tag == own)) return;
            value->setValue(number);
            enableFor(value, event, context);
        };
        load(channelValue, kChannelTag, midi->getChannel() + 1);
        // The field shows the pitch as displayed: a stored 60 with an offset of 2 appears as 62.
        // makeCommand takes the offset off again, so the two must stay in step.
        load(pitchValue, kPitchTag, midi->getData1() + displayOffset(event, context));
        load(velocityValue, kVelocityTag, midi->getData2());
        load(offVelocityValue, kOffVelocityTag, midi->getData3());
        loading = false;
    }
    // Tags without a value of their own go to the base class, among them those of fields not built
    // yet.
    if (all || !ownValue(tag)) MMidiInfoController::updateValue(tag, event, context);
}

MCommand* MMidiNoteController::makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value,
                                           bool& refused, bool& performed, MEvent* reference,
                                           MContext* referenceContext, bool relative)
{
    if (!ownValue(tag))
        return MMidiInfoController::makeCommand(tag, event, context, value, refused, performed, reference,
                                                referenceContext, relative);
    MMidiEvent* note = midiInfoNote(event);
    if (!note || !value || isReadOnly(event, context)) return nullptr;
    MMidiEvent* shown = relative ? midiInfoNote(reference) : nullptr;
    // The shown event takes the number as typed; the others are moved by the difference.
    if (shown == note) shown = nullptr;
    const int32 typed = value->getValue();
    switch (tag)
    {
    case kChannelTag:
        // An unchanged value makes no command (a field reloaded is no edit).
        if (typed - 1 == note->getChannel()) return nullptr;
        return new MMidiChannelCommand(note, nodeOf(context), typed - 1);
    case kOffVelocityTag:
    case kVelocityTag:
    {
        const bool on = tag == kVelocityTag;
        const int32 current = on ? note->getData2() : note->getData3();
        // The distance is measured on the same data byte for both notes. With the shown velocity
        // at 64 and 70 typed, a note at 100 goes to 106, while one at 125 would reach 131 and is
        // refused.
        const int32 v = shown ? current + (typed - (on ? shown->getData2() : shown->getData3())) : typed;
        if (v < 0 || v > 127)
        {
            refused = true;
            return nullptr;
        }
        if (v == current) return nullptr;
        if (!on) return new MMidiData3Command(note, nodeOf(context), v);
        // Only a change by a single unit is played, and feedback() also asks for the stepping
        // flag, so typing a neighbouring number makes no sound.
        if (std::abs(current - v) == 1) feedback(note, velocityDecorator);
        return new MMidiCVerticalCommand(note, nodeOf(context), v);
    }
    default:
    {
        // Pitches are typed as shown, moved by the display transposition.
        const int32 offset = displayOffset(note, context);
        int32 p = typed;
        // Works in displayed pitches, each note with its own offset. If the shown note is stored
        // as 60 with offset 2 and 64 is typed, the move is 2, and a note at 67 with offset 0 goes
        // to 69.
        if (shown)
            p = note->getData1() + offset + (typed - (shown->getData1() + displayOffset(shown, referenceContext)));
        const int32 n = p - offset;
        // The range is tested on the stored pitch, after the offset has been taken off. A
        // displayed pitch within 0-127 can therefore still be refused.
        if (n < 0 || n > 127)
        {
            refused = true;
            return nullptr;
        }
        if (n == note->getData1()) return nullptr;
        if (std::abs(note->getData1() - n) == 1) feedback(note, pitchDecorator);
        return new MMidiPitchCommand(note, nodeOf(context), n);
    }
    }
}

// The channel is not listed, so its view comes from the base class.
int32 MMidiNoteController::midiInputKind(const char8* name) const
{
    if (std::strcmp(name, "pitch") == 0) return PMidiInputValueBox::kPitchInput;
    if (std::strcmp(name, "velocity") == 0) return PMidiInputValueBox::kVelocityInput;
    if (std::strcmp(name, "noteOffVelocity") == 0) return PMidiInputValueBox::kOffVelocityInput;
    return -1;
}

bool MMidiNoteController::hasProperty(const char8* name)
{
    return name && std::strcmp(name, "midiinput") == 0;
}

void MMidiNoteController::update(CmObject* sender, int32 code)
{
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    MRoot* root = shownContext ? shownContext->getRoot() : nullptr;
    // A notice from the project root can mean that the displayed pitch no longer fits. The field
    // is loaded again only when it exists and transposed pitches are shown, since the stored pitch
    // does not depend on it.
    if (sender && root && sender == static_cast<CmObject*>(root) && pitchValue)
    {
        MEditUnit* unit = getEditUnit();
        if (unit && unit->showsTransposedPitches()) updateValue(kPitchTag, shown, shownContext);
    }
    // The base class gets every notice, including those from the root that were handled above.
    MMidiInfoController::update(sender, code);
}
