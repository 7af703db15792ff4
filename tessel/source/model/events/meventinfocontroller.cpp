/*
 * Backs the info line: it shows the fields of one event or of a selection and turns changes of
 * those fields into undoable commands. getValue makes a field on first request, and updateValue
 * fills it from the event that getCurrent picks. A user's change comes back through update, which
 * calls applyValue; that collects the events, limits the end time and lets commitCommands gather
 * one command per event from makeCommand. The `editing` flag spans both directions, so that
 * filling a field is not mistaken for an edit. A refused edit puts the model's value back into the
 * field.
 */
#include "model/events/meventinfocontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommand.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ufont.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/geditmodifierpool.h"
#include "model/automation/mautomationmovedata.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcandidatelists.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meditunit.h"
#include "model/editing/meditvalues.h"
#include "model/events/mevent.h"
#include "model/events/prootkeyvalue.h"
#include "model/nodes/mdatanode.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tracks/mtrackevent.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{

// Parts show the common fields of the info line; MIDI parts have a
// controller of their own.
CmObject* createPartController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    // An object that is not an "MPartEvent" gets no controller. The new controller has no context
    // yet, and until setContext supplies one getValue answers only for "offset".
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MPartEvent"));
    if (!event) return nullptr;
    auto* controller = new MEventInfoController(event);
    controller->setViewName(MEventInfoController::kPartViewName);
    return controller;
}

CmObject* createPartSelectionController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    // The object serves only as a check of the kind. The controller starts without an event, and
    // the events it shows come later through setSelection.
    if (!CmObject::castFromUnknown(context, "MPartEvent")) return nullptr;
    auto* controller = new MEventInfoController;
    controller->setViewName(MEventInfoController::kPartViewName);
    return controller;
}

void registerPartControllers()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
    {
        registry->registerComponent("EventController", "MPartEvent", 1, createPartController);
        registry->registerComponent("MultiEventController", "MPartEvent", 1, createPartSelectionController);
    }
}

FInitializer gPartControllerRecord(registerPartControllers, "MPartController");

MEventInfoController::EditModeQuery gInfoLineEditMode = nullptr;

// The position of "Free" in the list that getValue builds for "quantize": 0 to 4 are the note
// values 1/4 to 1/64, and 5 is "Free".
constexpr int32 kInfoLineQuantizeFree = 5;

// Marks the controller busy for its own value changes, nesting.
struct InfoLineEditScope
{
    // Restoring the earlier state instead of clearing it matters when scopes nest: applyValue may
    // refresh a field through updateValue, and the flag must still be set when that inner scope
    // ends.
    explicit InfoLineEditScope(bool& flag) : flag(flag), before(flag) { flag = true; }
    ~InfoLineEditScope() { flag = before; }
    InfoLineEditScope(const InfoLineEditScope&) = delete;
    InfoLineEditScope& operator=(const InfoLineEditScope&) = delete;
    bool& flag;
    bool before;
};

} // namespace

// The event stays null here, so getCurrent takes the first selected event even when the selection
// holds just one. The listed events are plain pointers and are not retained.
MEventInfoController::MEventInfoController(const std::vector<MEvent*>& selection, MContext* context)
    : MEventController(nullptr, context), selection(selection),
      flags(selection.size() > 1 ? kSelectionModeFlag : 0)
{
}

MEventInfoController::MEventInfoController() : flags(kSelectionModeFlag) {}

MEventInfoController::MEventInfoController(MEvent* event) : MEventController(event, nullptr)
{
    if (event) selection.push_back(event);
}

MEventInfoController::MEventInfoController(MContext* context, CmObject* owner)
    : MEventController(nullptr, context)
{
    setOwner(owner);
}

// The fields are not copied: each reports to the controller that made it, so the copy makes its
// own when getValue is asked. The selection list is copied, while the external list and the edit
// unit are shared pointers.
MEventInfoController::MEventInfoController(const MEventInfoController& other)
    : MEventController(other), selection(other.selection), external(other.external), editUnit(other.editUnit),
      viewName(other.viewName), flags(other.flags)
{
}

MEventInfoController::~MEventInfoController()
{
    // Registration happens only when the transpose field is made, so the flag tells whether there
    // is anything to undo.
    if (observingTransposer) MTransposePlayer::global()->removeDependent(this);
    // Each value is forgotten before it goes, so that its last notice finds
    // no field of this controller.
    UValue* values[] = {offset,      nameValue,      startValue,   endValue,   lengthValue,  mutedValue,
                        lockedValue, transposeValue, rootKeyValue, swingValue, quantizeValue};
    offset = lengthValue = nullptr;
    nameValue = nullptr;
    startValue = endValue = nullptr;
    mutedValue = quantizeValue = nullptr;
    lockedValue = nullptr;
    transposeValue = swingValue = nullptr;
    rootKeyValue = nullptr;
    for (UValue* value : values)
        if (value)
        {
            // Length and offset fields were given the event and context at creation. They are
            // detached first because releaseRef drops only this controller's reference, and
            // another holder may keep the value longer.
            if (value->isA("MRelativeTimeValue")) static_cast<MRelativeTimeValue*>(value)->detach();
            value->releaseRef();
        }
}

// Only the pointers are stored, so the list and the unit must stay valid until they are replaced
// or this controller is gone.
void MEventInfoController::setSelection(const std::vector<MEvent*>* events, MEditUnit* unit)
{
    external = events;
    editUnit = unit;
}

// The edit unit is asked first because selected events may lie in different contexts. The
// controller's own context is the fallback, also for a null event.
MContext* MEventInfoController::contextOf(MEvent* selected) const
{
    if (editUnit && selected)
        if (MContext* found = editUnit->getEventContext(selected)) return found;
    return context;
}

// Chooses the event whose data the fields show, which also serves as the reference for edits of
// several events. Either result may be null, so callers check both before use.
void MEventInfoController::getCurrent(MEvent*& currentEvent, MContext*& currentContext) const
{
    if (isSelectionMode() || !event)
    {
        currentEvent = getFirstEvent();
        currentContext = contextOf(currentEvent);
        return;
    }
    currentEvent = event;
    currentContext = context;
}

TTimeValue* MEventInfoController::getOffsetValue() const
{
    return offset;
}

// Gives the field only if getValue has already made it, otherwise null. update relies on this to
// tell the controller's own fields from other values that carry the same tag.
UValue* MEventInfoController::getInfoValue(int32 tag) const
{
    switch (tag)
    {
    case kNameTag:
        return nameValue;
    case kStartTag:
        return startValue;
    case kEndTag:
        return endValue;
    case kLengthTag:
        return lengthValue;
    case kOffsetTag:
        return offset;
    case kMutedTag:
        return mutedValue;
    case kLockedTag:
        return lockedValue;
    case kTransposeTag:
        return transposeValue;
    case kRootKeyTag:
        return rootKeyValue;
    case kQuantizeTag:
        return quantizeValue;
    case kSwingTag:
        return swingValue;
    default:
        return nullptr;
    }
}

// Gives the title of the undo step. Muting is told by the value 1 alone, whereas locking accepts
// any nonzero value because the lock value is a set of bits. Without a translator the untranslated
// text is returned.
const char16* MEventInfoController::getActionText(int32 tag, int32 newValue) const
{
    const char16* text = nullptr;
    switch (tag)
    {
    case kNameTag:
        text = u"Rename Events";
        break;
    case kStartTag:
        text = u"Move Events";
        break;
    case kEndTag:
    case kLengthTag:
        text = u"Size Events";
        break;
    case kOffsetTag:
        text = u"Set Offset";
        break;
    case kMutedTag:
        text = newValue == 1 ? u"Mute Events" : u"Unmute Events";
        break;
    case kLockedTag:
        text = newValue != 0 ? u"Lock Event" : u"Unlock Event";
        break;
    case kTransposeTag:
        text = u"Transpose";
        break;
    case kRootKeyTag:
        text = u"Root Key";
        break;
    case kQuantizeTag:
        text = u"Quantize";
        break;
    case kSwingTag:
        text = u"Swing";
        break;
    default:
        return nullptr;
    }
    return UTranslator::global() ? UTranslator::global()->translate(text) : text;
}

void MEventInfoController::configureView(UView* view)
{
    if (!isHighlight() || !view || !view->isA("UTextDisplay")) return;
    auto* display = static_cast<UTextDisplay*>(view);
    // The font is copied, recoloured and set again, so the display keeps its typeface and size and
    // only the colour changes.
    UFont font(display->getTextFont());
    font.setColor(UColor(static_cast<uint32>(kHighlightColor)));
    display->setFont(font);
}

// A field is enabled when the track is not locked and the event has none of the bits of that
// field's lock. Start and offset follow the position lock, end and length the size lock, so an
// event locked only in size can still be moved from the info line.
void MEventInfoController::refreshEnabled(MEvent* shown, MContext* shownContext)
{
    if (!shown) return;
    const uint32 locks = shown->getFlags();
    MEvent* track = shownContext ? shownContext->getTrack() : nullptr;
    const bool trackLocked = track && track->isLocked();
    auto enable = [&](UValue* value, uint32 lock)
    {
        if (value) value->setEnabled(!trackLocked && (locks & lock) == 0);
    };
    enable(nameValue, MEvent::kLocked);
    enable(startValue, MEvent::kPositionLocked);
    enable(endValue, MEvent::kSizeLocked);
    enable(lengthValue, MEvent::kSizeLocked);
    enable(offset, MEvent::kPositionLocked);
    enable(mutedValue, MEvent::kLocked);
    // A mask of 0 never matches, so the lock field stays usable on a locked event and can unlock
    // it. Only a locked track disables it.
    enable(lockedValue, 0);
    enable(transposeValue, MEvent::kLocked);
    // The root key keeps its enabled state.
    enable(quantizeValue, MEvent::kLocked);
    enable(swingValue, MEvent::kLocked);
}

UView* MEventInfoController::createView()
{
    if (viewName.isEmpty()) return nullptr;
    // The current wizard takes precedence over the general instance. The controller passes itself
    // along so that the view's fields bind to its values.
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    return wizard ? wizard->createView(viewName.text8(), this) : nullptr;
}

void MEventInfoController::registerEditModifier()
{
    // The group is made only once, so further calls leave the registered one in place.
    if (GEditModifierPool::find(kModifierGroup)) return;
    auto* group = new GEditModifiers(kModifierGroup);
    group->addAction(kSameValueAction, kSameValueDefault);
    GEditModifierPool::add(group);
}

int32 MEventInfoController::sameValueModifiers()
{
    GEditModifiers* group = GEditModifierPool::find(kModifierGroup);
    // Before registration the default is used, so update can compare modifiers at any time.
    return group ? group->getModifiers(kSameValueAction) : kSameValueDefault;
}

QUIVRA_SEAM(mEventInfoControllerSetEditModeQuerySeam, "MEventInfoController::setEditModeQuery",
            "tessel_transportdevices");

// Passing null takes the query out again, after which isTransportInEditMode answers false and
// edits no longer locate the transport.
void MEventInfoController::setEditModeQuery(EditModeQuery query)
{
    mEventInfoControllerSetEditModeQuerySeam.setInstalled(query != nullptr);
    gInfoLineEditMode = query;
}

MGridQuantize* MEventInfoController::quantizeOf(MEvent* quantized)
{
    CmObject* setting = quantized ? quantized->getQuantizeSetting() : nullptr;
    return setting && setting->isA("MGridQuantize") ? static_cast<MGridQuantize*>(setting) : nullptr;
}

// The shift that the transpose player adds on top of the event's own transposition. updateValue
// adds it for display and makeCommand takes it off again, so both must use this function. With an
// own transposition of 2 and a shift of 3 the field shows 5; entering 7 stores 4.
int32 MEventInfoController::globalTransposition(MEvent* transposed)
{
    if (!transposed || transposed->isTransposeLocked()) return 0;
    return MTransposePlayer::global()->getRootKeyShift(static_cast<int16>(transposed->getRootKey()));
}

// Makes the named field on first request, attaches it under its tag and fills it; later requests
// return the same object. The tag given to setFormatter must match the case in getInfoValue, or
// update would not recognise the field and would ignore its edits. An unknown name gives null, and
// so does every name except "offset" while there is no context.
UValue* MEventInfoController::getValue(const char* name)
{
    if (!name) return nullptr;
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    if (std::strcmp(name, "offset") == 0)
    {
        // The offset is also asked for by the kinds of events before a view
        // binds: it is made whenever there is an event to measure.
        if (offset) return offset;
        offset = new MRelativeTimeValue(shown, shownContext, MRelativeTimeValue::kOffset, true);
        offset->setFormatter(this, kOffsetTag, false);
        updateValue(kOffsetTag, shown, shownContext);
        return offset;
    }
    if (!shownContext) return nullptr;
    UValue* made = nullptr;
    int32 tag = 0;
    if (std::strcmp(name, "name") == 0)
    {
        if (!nameValue) made = nameValue = new UStringValue;
        tag = kNameTag;
    }
    else if (std::strcmp(name, "start") == 0 || std::strcmp(name, "end") == 0)
    {
        const bool start = name[0] == 's';
        // A reference to the member lets start and end share one branch while each keeps a field
        // of its own.
        TTimeValue*& slot = start ? startValue : endValue;
        if (!slot) made = slot = new TTimeValue(TTime(TTimeDomain::secondsDomain, 0.0));
        tag = start ? kStartTag : kEndTag;
    }
    else if (std::strcmp(name, "length") == 0)
    {
        if (!lengthValue)
            made = lengthValue =
                new MRelativeTimeValue(shown, shownContext, MRelativeTimeValue::kLength, true);
        tag = kLengthTag;
    }
    else if (std::strcmp(name, "muted") == 0)
    {
        if (!mutedValue)
        {
            // The order matters: updateValue sets index 1 for a muted event and 0 otherwise, and
            // makeCommand reads any nonzero index as muted.
            const char16* texts[] = {u"-", UTranslator::global()->translate(u"Muted"), nullptr};
            made = mutedValue = new UStringListValue(texts);
        }
        tag = kMutedTag;
    }
    else if (std::strcmp(name, "locked") == 0)
    {
        if (!lockedValue) made = lockedValue = new MLockValue(true);
        tag = kLockedTag;
    }
    else if (std::strcmp(name, "transpose") == 0)
    {
        if (!transposeValue)
        {
            made = transposeValue = new UIntDefValue(-100, 100, 0);
            transposeValue->setDisplayOnly(true);
            // The shown number includes the player's shift, so it can change without any change to
            // the event. update refreshes this field when the player reports, and the destructor
            // removes the registration.
            MTransposePlayer::global()->addDependent(this);
            observingTransposer = true;
        }
        tag = kTransposeTag;
    }
    else if (std::strcmp(name, "rootkey") == 0)
    {
        if (!rootKeyValue) made = rootKeyValue = new PRootKeyValue;
        tag = kRootKeyTag;
    }
    else if (std::strcmp(name, "quantize") == 0)
    {
        if (!quantizeValue)
        {
            const char16* texts[] = {u"1/4",  u"1/8",  u"1/16",
                                     u"1/32", u"1/64", UTranslator::global()->translate(u"Free"),
                                     nullptr};
            made = quantizeValue = new UStringListValue(texts);
            quantizeValue->setDisplayOnly(true);
        }
        tag = kQuantizeTag;
    }
    else if (std::strcmp(name, "swing") == 0)
    {
        if (!swingValue)
        {
            made = swingValue = new UIntDefValue(0, 100, 50);
            swingValue->setDisplayOnly(true);
        }
        tag = kSwingTag;
    }
    else
        return nullptr;
    // Only a new field is attached and filled. One that exists already is kept current by update
    // and by the "invalid" message.
    if (made)
    {
        made->setFormatter(this, tag, false);
        updateValue(tag, shown, shownContext);
    }
    return getInfoValue(tag);
}

bool MEventInfoController::notify(FMessage& message)
{
    if (message.isMessage("invalid"))
    {
        MEvent* shown = nullptr;
        MContext* shownContext = nullptr;
        getCurrent(shown, shownContext);
        updateValue(kUpdateAllTag, shown, shownContext);
        return true;
    }
    return MEventController::notify(message);
}

// Copies the event's data into one field, or into all of them for kUpdateAllTag, and skips fields
// nobody has asked for. Start and end are global seconds and need the context; length and offset
// are passed on as the event stores them. Without an event the fields keep what they last showed.
void MEventInfoController::updateValue(int32 tag, MEvent* shown, MContext* shownContext)
{
    if (!shown) return;
    // Showing the model is no edit, even where a value tells its change.
    InfoLineEditScope scope(editing);
    const bool all = tag == kUpdateAllTag;
    if ((all || tag == kNameTag) && nameValue)
        nameValue->setString(shown->getName() ? shown->getName() : u"");
    if (shownContext)
    {
        if ((all || tag == kStartTag) && startValue)
            startValue->setSeconds(shownContext->getEventStart(shown), false);
        if ((all || tag == kEndTag) && endValue)
            endValue->setSeconds(shownContext->getEventEnd(shown), false);
    }
    if ((all || tag == kLengthTag) && lengthValue) lengthValue->setRelative(shown->getLength(), false);
    if ((all || tag == kOffsetTag) && offset) offset->setRelative(shown->getOffset(), false);
    if ((all || tag == kMutedTag) && mutedValue) mutedValue->setValue(shown->isMuted() ? 1 : 0);
    if ((all || tag == kLockedTag) && lockedValue) lockedValue->setFromEvent(shown);
    if ((all || tag == kRootKeyTag) && rootKeyValue) rootKeyValue->setValue(shown->getRootKey());
    // The field shows what is heard, the event's own transposition plus the global shift. Contexts
    // without edit methods leave it untouched, as makeCommand could not transpose there either.
    if ((all || tag == kTransposeTag) && transposeValue && shownContext && shownContext->getEditMethods())
        transposeValue->setValue(shown->getTranspose() + globalTransposition(shown));
    if (MGridQuantize* quantize = quantizeOf(shown))
    {
        // The list starts at 1/4 for grid 2, so grid 4 selects index 2, "1/16". An unquantized
        // setting shows "Free" whatever its grid.
        if ((all || tag == kQuantizeTag) && quantizeValue)
            quantizeValue->setValue(quantize->isUnquantized() ? kInfoLineQuantizeFree
                                                              : quantize->getGrid() - 2);
        if ((all || tag == kSwingTag) && swingValue)
            swingValue->setValue(static_cast<int32>(quantize->getSwing() * 100.0));
    }
    // Locks may have changed along with the data, so the enabled states are renewed even when only
    // one field is refreshed.
    refreshEnabled(shown, shownContext);
}

// Builds the command that gives one event the new value, without changing the event. A null result
// with `refused` unset means there is nothing to do for this event, because it is locked, unsuited
// or already has the value, and the others go on. With `refused` set the value breaks a limit, and
// commitCommands gives up the whole edit.
MCommand* MEventInfoController::makeCommand(int32 tag, MEvent* edited, MContext* editContext, UValue* value,
                                            bool& refused, bool& /*performed*/, MEvent* reference,
                                            MContext* referenceContext, bool relative)
{
    refused = false;
    if (!edited || !editContext || !value) return nullptr;
    MEvent* track = editContext->getTrack();
    if (track && track->isLocked()) return nullptr;
    MDataNode* node =
        editContext->getContentNode() ? editContext->getContentNode() : editContext->getTrackNode();
    if (!node) node = edited->getParentNode();
    if (!referenceContext) referenceContext = editContext;
    const uint32 locks = edited->getFlags();
    // In a relative edit the reference takes the entered value as it is, and the other events are
    // shifted by the same change.
    const bool shifted = relative && reference && reference != edited;
    switch (tag)
    {
    case kNameTag:
    {
        if ((locks & MEvent::kLocked) || !value->isA("UStringValue")) return nullptr;
        const Veltraxon::String& name = static_cast<UStringValue*>(value)->getString();
        const char16* current = edited->getName() ? edited->getName() : u"";
        // A missing name counts as empty on both sides, and an unchanged name leaves no undo step.
        if (std::u16string(name.text16() ? name.text16() : u"") == current) return nullptr;
        return new MRenameCommand(edited, name.text16(), node);
    }
    case kStartTag:
    {
        if ((locks & MEvent::kPositionLocked) || !value->isA("TTimeValue")) return nullptr;
        auto* time = static_cast<TTimeValue*>(value);
        const double globalStart = editContext->getEventStart(edited);
        // In size mode a new start moves only the left edge of the event, so the size lock applies
        // as well and point events are left out.
        if (getSizeMode())
        {
            if ((locks & MEvent::kSizeLocked) || edited->isPointEvent()) return nullptr;
            double seconds = time->getSeconds();
            // Keeps the distance to the reference. With the reference at 10 s, this event at 14 s
            // and 12 s entered, this event goes to 16 s.
            if (shifted) seconds += globalStart - referenceContext->getEventStart(reference);
            double lowestStart = 0.0, highestStart = 0.0, lowestEnd = 0.0, highestEnd = 0.0;
            if (edited->getSizeLimits(editContext, 0, lowestStart, highestStart, lowestEnd, highestEnd) &&
                (seconds < lowestStart || seconds > highestStart))
            {
                refused = true;
                return nullptr;
            }
            if (seconds == globalStart) return nullptr;
            return new MSizeStartCommand(edited, editContext, editContext->toLocalTime(seconds));
        }
        double local = 0.0;
        if (!editContext->getDomain().isMusical())
        {
            double seconds = time->getSeconds();
            if (shifted) seconds += globalStart - referenceContext->getEventStart(reference);
            if (seconds == globalStart) return nullptr;
            local = editContext->toLocalTime(seconds);
        }
        else
        {
            // In a musical context the distance is kept in ticks, not seconds, so events keep
            // their rhythmic spacing when the tempo differs between the places.
            double ticks = time->getTime().convertTo(editContext->getDomain());
            if (shifted)
                ticks += editContext->localToMusical(edited->getStart()) -
                         referenceContext->localToMusical(reference->getStart());
            if (ticks == editContext->localToMusical(edited->getStart())) return nullptr;
            local = editContext->musicalToLocal(ticks);
        }
        // The event's priority is passed along unchanged; only its start is new.
        return new MMoveInsideCommand(edited, node, local, edited->getPriority(), -1);
    }
    case kEndTag:
    {
        if ((locks & MEvent::kSizeLocked) || edited->isPointEvent() || !value->isA("TTimeValue"))
            return nullptr;
        double seconds = static_cast<TTimeValue*>(value)->getSeconds();
        // The ends keep their distance: with the reference ending at 8 s, this event at 9 s and 10
        // s entered, this one ends at 11 s.
        if (shifted) seconds += editContext->getEventEnd(edited) - referenceContext->getEventEnd(reference);
        if (seconds == editContext->getEventEnd(edited)) return nullptr;
        return new MSizeEndCommand(edited, editContext, editContext->toLocalTime(seconds), nullptr);
    }
    case kLengthTag:
    {
        if ((locks & MEvent::kSizeLocked) || edited->isPointEvent() || !value->isA("TTimeValue"))
            return nullptr;
        MEvent* base = reference ? reference : edited;
        MContext* baseContext = reference ? referenceContext : editContext;
        // The value counts in the reference's domain: keep it inside the
        // reference's allowed lengths.
        double length = static_cast<TTimeValue*>(value)->getTime().value;
        double lowestStart = 0.0, highestStart = 0.0, lowestEnd = 0.0, highestEnd = 0.0;
        const double baseStart = baseContext->getEventStart(base);
        // Limits come as global ends, so they are turned into lengths counted from the reference's
        // start. The reference's length is pulled into this range, whereas another event that
        // leaves its own range below makes the edit refused.
        if (base->getSizeLimits(baseContext, 0, lowestStart, highestStart, lowestEnd, highestEnd))
            length = std::clamp(length, baseContext->secondsToEventLength(base, lowestEnd - baseStart),
                                baseContext->secondsToEventLength(base, highestEnd - baseStart));
        if (base != edited)
        {
            // The reference's end moves by its change of length; the event's
            // own end moves as far, counted in its own domain.
            const TTimeDomain& baseDomain = baseContext->getEventDomain(base);
            const TTimeDomain& ownDomain = editContext->getEventDomain(edited);
            const double oldEnd =
                TTimeDomain::convert(baseDomain, ownDomain, base->getStart() + base->getLength());
            const double newEnd = TTimeDomain::convert(baseDomain, ownDomain, base->getStart() + length);
            // With both in one domain and the reference starting at 0, lengthening it from 4 to 6
            // moves its end by 2, so an event of length 3 becomes 5. Converting the two ends, not
            // the bare length, keeps this right where the domains differ or the tempo changes.
            length = edited->getLength() + (newEnd - oldEnd);
            const double ownStart = editContext->getEventStart(edited);
            if (edited->getSizeLimits(editContext, 0, lowestStart, highestStart, lowestEnd, highestEnd) &&
                (length < editContext->secondsToEventLength(edited, lowestEnd - ownStart) ||
                 length > editContext->secondsToEventLength(edited, highestEnd - ownStart)))
            {
                refused = true;
                return nullptr;
            }
        }
        // No command is made for an unchanged or practically empty length. The field may still
        // show the number entered before clamping, so for the reference it is set back to the
        // model's length.
        if (length == edited->getLength() || length <= 0.0001)
        {
            if (lengthValue && edited == base) updateValue(kLengthTag, edited, editContext);
            return nullptr;
        }
        return new MLengthCommand(edited, node, length);
    }
    case kOffsetTag:
    {
        if ((locks & MEvent::kPositionLocked) || !edited->hasChildContent() || !value->isA("TTimeValue"))
            return nullptr;
        double newOffset = static_cast<TTimeValue*>(value)->getTime().value;
        if (shifted)
        {
            // The reference's content start moves; the event's content moves
            // as far, so its offset changes by as much the other way.
            const TTimeDomain& baseDomain = referenceContext->getEventDomain(reference);
            const TTimeDomain& ownDomain = editContext->getEventDomain(edited);
            const double before =
                TTimeDomain::convert(baseDomain, ownDomain, reference->getStart() - reference->getOffset());
            const double after =
                TTimeDomain::convert(baseDomain, ownDomain, reference->getStart() - newOffset);
            // Example in one domain: the reference starts at 10 and its offset goes from 2 to 3,
            // so its content start goes from 8 to 7. The difference is -1, and an event with
            // offset 5 gets 6.
            newOffset = edited->getOffset() - (after - before);
        }
        if (newOffset == edited->getOffset())
        {
            if (!shifted && offset == value) offset->setRelative(edited->getOffset(), false);
            return nullptr;
        }
        return new MOffsetCommand(edited, node, newOffset);
    }
    case kMutedTag:
        if ((locks & MEvent::kLocked) || !edited->isMutable()) return nullptr;
        // An event already in the wanted state gets no command, so muting a mixed selection
        // touches only those still sounding.
        if ((value->getValue() != 0) == edited->isMuted()) return nullptr;
        return new MMuteCommand(edited, node, value->getValue() != 0);
    case kLockedTag:
    {
        // Tracks made locked by their kind (automation, tempo, signature,
        // transpose, play range) take no lock from the info line.
        if (track && track->isA("MTrackEvent") && (static_cast<MTrackEvent*>(track)->getTrackFlags() & 0x01))
            return nullptr;
        if (value->getValue() == MLockValue::lockBitsOf(edited)) return nullptr;
        return new MEditLockCommand(edited, node, static_cast<uint16>(value->getValue()));
    }
    case kTransposeTag:
    {
        MEditMethods* methods = editContext->getEditMethods();
        if (!methods) return nullptr;
        int32 transpose = value->getValue();
        // Raises each event by as much as the reference. With a shift of 3 for both, a reference
        // of 2 shows 5; entering 7 takes an event of 0 to 7 - 2 - 3 = 2, the same rise of 2.
        if (shifted) transpose += edited->getTranspose() - reference->getTranspose();
        transpose -= globalTransposition(edited);
        if (transpose == edited->getTranspose()) return nullptr;
        // The range applies to the event's own transposition after the shift is taken off, so an
        // entry inside the field's range can still be refused here.
        if (transpose < -100 || transpose > 100)
        {
            refused = true;
            return nullptr;
        }
        // The edit methods may report a range error and still return a command. It is released
        // here because the caller gets null.
        bool outOfRange = false;
        MCommand* command = methods->createTransposeCommand(edited, node, transpose, outOfRange);
        if (outOfRange)
        {
            refused = true;
            if (command) command->releaseRef();
            return nullptr;
        }
        return command;
    }
    default:
        return nullptr;
    }
}

// Brings the entered end into the range that all candidates allow, by intersecting their limits.
// Returns true only when the field was changed; if the limits have no common range, `refused` is
// set and the field is left alone. Point events, size-locked events and those without limits do
// not narrow the range.
bool MEventInfoController::clampEnd(int32 tag, MEditCandidateList& candidates, bool& refused,
                                    MEvent* reference, MContext* referenceContext)
{
    if (tag != kEndTag || !endValue) return false;
    double earliest = 0.0;
    double latest = std::numeric_limits<double>::max();
    for (int32 i = 0, n = candidates.count(); i < n; ++i)
    {
        MEvent* candidate = candidates.eventAt(i);
        MContext* candidateContext = candidates.contextAt(i);
        if (!candidate || !candidateContext || candidate->isPointEvent() ||
            (candidate->getFlags() & MEvent::kSizeLocked))
            continue;
        double lowestStart = 0.0, highestStart = 0.0, lowestEnd = 0.0, highestEnd = 0.0;
        if (!candidate->getSizeLimits(candidateContext, 0, lowestStart, highestStart, lowestEnd, highestEnd))
            continue;
        if (reference && referenceContext && candidate != reference)
        {
            // Speak of the reference's end: its end moves as this one does.
            const double shift =
                referenceContext->getEventEnd(reference) - candidateContext->getEventEnd(candidate);
            lowestEnd += shift;
            // A huge upper limit stands for no limit and is left unshifted, so that it stays
            // unbounded.
            if (highestEnd < std::numeric_limits<double>::max() / 2) highestEnd += shift;
        }
        earliest = std::max(earliest, lowestEnd);
        latest = std::min(latest, highestEnd);
    }
    if (earliest > latest)
    {
        refused = true;
        return false;
    }
    const double seconds = endValue->getSeconds();
    const double clamped = std::clamp(seconds, earliest, latest);
    if (clamped == seconds) return false;
    // The clamped time is written into the field itself, so when the edit came from this field
    // makeCommand reads the clamped time from it.
    endValue->setSeconds(clamped, false);
    return true;
}

// Shows the model's value again, for use after an edit that was refused, clamped or without
// effect.
void MEventInfoController::refreshFromReference(int32 tag)
{
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    updateValue(tag, shown, shownContext);
}

// Tells whether a notice from the model can change what the fields show. The context and its node
// count directly, and the tempo and signature tracks count because they can alter how musical
// positions map to time. The root counts only while this node, or a node holding one of its
// owners, is flagged as changed.
bool MEventInfoController::isRefreshSender(CmObject* sender, MContext* shownContext) const
{
    if (!sender || !shownContext) return false;
    MDataNode* node =
        shownContext->getContentNode() ? shownContext->getContentNode() : shownContext->getTrackNode();
    if (sender == shownContext || (node && sender == node)) return true;
    MRoot* root = shownContext->getRoot();
    if (!root) return false;
    if (sender == static_cast<CmObject*>(root->getTempoTrackEvent()) ||
        sender == static_cast<CmObject*>(root->getSignatureTrackEvent()))
        return sender != nullptr;
    if (sender != root || !node) return false;
    constexpr uint32 kChanged = MDataNode::kChangeStructure | MDataNode::kChangeContent;
    if (node->getFlags() & kChanged) return true;
    // A node can be owned by several events, so the parent node of each owner is looked at, and
    // owners without a parent are passed over.
    for (int32 i = 0, n = node->getOwners().count(); i < n; ++i)
    {
        auto* owner = static_cast<MEvent*>(node->getOwners().at(i));
        MDataNode* parent = owner ? owner->getParentNode() : nullptr;
        if (parent && (parent->getFlags() & kChanged)) return true;
    }
    return false;
}

// Pairs each event to be edited with its context. A single edit takes just the shown event. For a
// selection the edit unit does the pairing if there is one; otherwise all events share the
// controller's context, and without a context the list stays empty and applyValue stops.
void MEventInfoController::collectCandidates(MEditCandidateList& candidates, bool single) const
{
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    if (single)
    {
        if (shown && shownContext) candidates.add(shown, shownContext);
        return;
    }
    if (editUnit)
    {
        editUnit->fillCandidates(getSelection(), candidates);
        return;
    }
    for (MEvent* selected : getSelection())
        if (context) candidates.add(selected, context);
}

// Gathers the commands of all events first and commits them as one undo step under `title`. A
// refusal for any event returns before the commit, so a selection is not left half edited. The
// root comes from the first candidate, and without one nothing is done.
bool MEventInfoController::commitCommands(int32 tag, MEditCandidateList& candidates, UValue* value,
                                          bool relative, MEvent* reference, MContext* referenceContext,
                                          const char16* title)
{
    MContext* firstContext = candidates.count() > 0 ? candidates.contextAt(0) : nullptr;
    MRoot* root = firstContext ? firstContext->getRoot() : nullptr;
    if (!root) return false;
    MCommandPreparer preparer(root, nullptr, false);
    std::vector<std::pair<MContext*, MRemoveOverlapsPostCommand*>> overlapCommands;
    std::vector<MAutomationMoveData*> automationMoves;
    // The moves are held by plain pointers, so this must run on every way out once the loop has
    // begun.
    auto releaseMoves = [&]()
    {
        for (MAutomationMoveData* move : automationMoves)
            move->releaseRef();
    };
    const bool sizeTag = tag == kStartTag || tag == kEndTag || tag == kLengthTag;
    bool anyPerformed = false;
    for (int32 i = 0, n = candidates.count(); i < n; ++i)
    {
        MEvent* edited = candidates.eventAt(i);
        MContext* editContext = candidates.contextAt(i);
        bool refused = false;
        bool performed = false;
        MCommand* command = makeCommand(tag, edited, editContext, value, refused, performed, reference,
                                        referenceContext, relative);
        if (refused)
        {
            if (command) command->releaseRef();
            releaseMoves();
            return false;
        }
        anyPerformed = anyPerformed || performed;
        if (!command) continue;
        const bool moved = command->isA("MMoveInsideCommand");
        // The old range is read before the commit, while the event still stands where it was. A
        // move from 10 s to 12 s gives a distance of 2.
        const double oldStart = editContext->getEventStart(edited);
        const double oldEnd = editContext->getEventEnd(edited);
        double distance = 0.0;
        if (moved)
            distance =
                editContext->toGlobalTime(static_cast<MMoveInsideCommand*>(command)->getStart()) - oldStart;
        preparer.addCommand(command);
        MEditMethods* methods = editContext->getEditMethods();
        if (!edited->isPointEvent() && sizeTag && methods && methods->deleteOverlaps())
        {
            // Each context gets one overlap command to which its further events are added, so the
            // edited events of a context are handled together. It is made only for edits of start,
            // end or length, and only where the edit methods delete overlaps.
            auto found = std::find_if(overlapCommands.begin(), overlapCommands.end(),
                                      [&](const auto& entry) { return entry.first == editContext; });
            if (found == overlapCommands.end())
            {
                auto* post = new MRemoveOverlapsPostCommand(editContext, edited);
                overlapCommands.emplace_back(editContext, post);
                preparer.addPostCommand(post);
            }
            else
                found->second->addEvent(edited);
        }
        MEvent* owner = editContext->getOwner();
        if (moved && owner && owner->isTrack() && owner->isA("MTrackEvent") &&
            MEditMethods::isAutomationFollowingEvents())
            if (MAutomationNode* automation = static_cast<MTrackEvent*>(owner)->getAutomationNode())
            {
                // One record per context covers all its moved events: the first sets the range and
                // later ones widen it. This way the automation between them is moved once and not
                // again for each event.
                auto found = std::find_if(automationMoves.begin(), automationMoves.end(),
                                          [&](MAutomationMoveData* move)
                                          { return move->getContext() == editContext; });
                if (found == automationMoves.end())
                    automationMoves.push_back(
                        new MAutomationMoveData(editContext, automation, oldStart, oldEnd, distance));
                else
                    (*found)->widen(oldStart, oldEnd);
            }
    }
    bool done = false;
    if (!anyPerformed)
    {
        // The automation commands go into the same preparer before the commit, so one undo takes
        // back events and automation together.
        for (MAutomationMoveData* move : automationMoves)
        {
            MContext* moveContext = move->getContext();
            MEvent* owner = moveContext->getOwner();
            MDataNode* parentNode = owner ? owner->getParentNode() : nullptr;
            if (moveContext->isA("MEditContext") && static_cast<MEditContext*>(moveContext)->getParent())
                MAutomationTrackEditMethods::getInstance().moveAutomationWithEvents(
                    &preparer, static_cast<MEditContext*>(moveContext)->getParent(), move->getNode(),
                    move->getStart(), move->getEnd(), move->getDistance());
            else if (parentNode)
            {
                // Automation is moved in the context around the track. If the edit context knows
                // no parent, a temporary one is built on the node that holds the track; if there
                // is neither, the record is passed over.
                MContext parent(moveContext->getRoot(), parentNode);
                MAutomationTrackEditMethods::getInstance().moveAutomationWithEvents(
                    &preparer, &parent, move->getNode(), move->getStart(), move->getEnd(),
                    move->getDistance());
            }
        }
        done = preparer.commit(title);
    }
    else if (!preparer.isEmpty())
    {
        // Commands already carried out are recorded for undo and not run a second time. The extra
        // reference keeps the macro alive through the call.
        MMacroCommand* macro = preparer.getMacro();
        macro->retain();
        done = MCommand::pushPerformed(macro, title, root, true);
        macro->releaseRef();
    }
    releaseMoves();
    return done;
}

// Sorts notices into model changes, which refresh the fields, and changes of the controller's own
// fields, which become edits. Whatever fits neither goes to the base class, as does everything
// while there is no event or context to show.
void MEventInfoController::update(CmObject* sender, int32 code)
{
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    if (!sender || !shown || !shownContext)
    {
        MEventController::update(sender, code);
        return;
    }
    if (!sender->isA("UValue"))
    {
        if (isRefreshSender(sender, shownContext))
            updateValue(kUpdateAllTag, shown, shownContext);
        else if (transposeValue && sender == static_cast<CmObject*>(MTransposePlayer::global()))
            updateValue(kTransposeTag, shown, shownContext);
        else
            MEventController::update(sender, code);
        return;
    }
    // Only a change of one of the base's own values is an edit; a value
    // going away is not.
    auto* value = static_cast<UValue*>(sender);
    const int32 tag = value->getTag();
    // The `editing` test keeps changes made by updateValue or by a running edit from starting
    // another one. Root key, quantize and swing are not edited by this class and are passed on.
    if (editing || code != UValue::kChanged || getInfoValue(tag) != value || tag == kRootKeyTag ||
        tag == kQuantizeTag || tag == kSwingTag)
    {
        MEventController::update(sender, code);
        return;
    }
    const bool single = !isSelectionMode() || isSingleEditTag(tag);
    // With several events a change is relative by default; holding exactly the same-value
    // modifiers gives every event the entered value.
    const bool relative = !single && (UController::instance().getModifiers() != sameValueModifiers());
    // If nothing was committed, the field must not go on showing a value that the model did not
    // take.
    if (!applyValue(tag, value, relative, getActionText(tag, value->getValue()))) refreshFromReference(tag);
}

// Runs one edit from start to finish: collect the events, clamp the end, commit, then follow with
// the transport. The scope stays open throughout, so changes the commit causes in the fields do
// not come back as edits. Returns false when there was nothing to edit or the edit was refused.
bool MEventInfoController::applyValue(int32 tag, UValue* value, bool relative, const char16* title)
{
    if (editing) return false;
    InfoLineEditScope scope(editing);
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    const bool single = !isSelectionMode() || isSingleEditTag(tag);
    MEditCandidateList candidates;
    collectCandidates(candidates, single);
    if (candidates.count() == 0) return false;
    bool refused = false;
    // The limits speak of the reference's end only when every event moves
    // with it: a value that all take must fit each event's own limits, or
    // an event could be given an end before its start.
    const bool withReference = !single && relative;
    const bool clamped = clampEnd(tag, candidates, refused, withReference ? shown : nullptr,
                                  withReference ? shownContext : nullptr);
    if (refused)
    {
        refreshFromReference(tag);
        return false;
    }
    const bool done = commitCommands(tag, candidates, value, relative && !single, shown, shownContext, title);
    // The reference may end elsewhere than at the clamped time, for instance when no command was
    // made for it, so the field is read from the model again.
    if (clamped) refreshFromReference(tag);
    if (done) afterEdit(tag);
    return done;
}

bool MEventInfoController::isTransportInEditMode()
{
    return gInfoLineEditMode && gInfoLineEditMode();
}

// Moves the transport to the edited edge, and only after a successful edit: a new start locates
// the start of the selection, a new end or length its end. Other fields leave the transport where
// it is.
void MEventInfoController::afterEdit(int32 tag)
{
    if (!isTransportInEditMode()) return;
    if (tag == kStartTag)
        GCommand("Transport", "Locate Selection").execute();
    else if (tag == kEndTag || tag == kLengthTag)
        GCommand("Transport", "Locate Selection End").execute();
}

void MEventInfoController::nudgeTime(TTimeValue* value, int32 steps)
{
    // Without a unit that has a time view there is no grid to follow, so the value steps by its
    // own increment, once for each step asked for.
    MEditUnit* view = editUnit && editUnit->hasTimeView() ? editUnit : nullptr;
    if (!view)
    {
        for (int32 i = 0; i < std::abs(steps); ++i)
            steps > 0 ? value->increment() : value->decrement();
        return;
    }
    TTime step;
    if (!view->getGridStep(step))
    {
        const TTimeDomain& domain = view->getTimeDomain();
        // Without a grid step one quarter note is used in a musical view, and one unit of the
        // view's domain otherwise.
        step = domain.isMusical() ? TTime(domain, TTimeDomain::getTicksPerQuarter()) : TTime(domain, 1.0);
    }
    const TTime& current = value->getTime();
    // The step is converted into the value's own domain before it is added. The sign of `steps`
    // gives the direction: at 10 s, with a step of 1 s and -3 steps, the result is 7 s.
    value->setTime(TTime(current.domain, current.value + steps * step.convertTo(current.domain)), true);
}

void MEventInfoController::nudgeRelativeTime(MRelativeTimeValue* value, int32 steps)
{
    MEditUnit* view = editUnit && editUnit->hasTimeView() ? editUnit : nullptr;
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    if (!view || !shown || !shownContext)
    {
        for (int32 i = 0; i < std::abs(steps); ++i)
            steps > 0 ? value->increment() : value->decrement();
        return;
    }
    TTime step;
    if (!view->getGridStep(step))
    {
        const TTimeDomain& domain = view->getTimeDomain();
        step = domain.isMusical() ? TTime(domain, TTimeDomain::getTicksPerQuarter()) : TTime(domain, 1.0);
    }
    // Length and offset count in the event's own domain, which may differ from the view's, so the
    // grid step is converted before it is multiplied and added.
    const double inEventDomain = step.convertTo(shownContext->getEventDomain(shown));
    value->setRelative(value->getRelative() + steps * inEventDomain, true);
}

// Steps a field by name, making it first through getValue if no view has asked for it. The casts
// rely on the types getValue makes: a TTimeValue for start and end, an MRelativeTimeValue for
// length and offset. Names without a branch here, such as "name" or "swing", are left unchanged.
void MEventInfoController::nudgeValue(const char8* name, int32 steps)
{
    if (!name || steps == 0) return;
    UValue* value = getValue(name);
    if (!value) return;
    if (std::strcmp(name, "start") == 0 || std::strcmp(name, "end") == 0)
        nudgeTime(static_cast<TTimeValue*>(value), steps);
    else if (std::strcmp(name, "length") == 0 || std::strcmp(name, "offset") == 0)
        nudgeRelativeTime(static_cast<MRelativeTimeValue*>(value), steps);
    else if (std::strcmp(name, "muted") == 0 || std::strcmp(name, "locked") == 0)
        steps > 0 ? value->increment() : value->decrement();
    else if (std::strcmp(name, "transpose") == 0)
        value->setValueAndUpdate(value->getValue() + steps);
}
