/*
 * Shows the semitones of the selected transpose events and turns an edit into commands. getValue
 * creates the one shared value object and attaches this controller to it, so a change by the user
 * arrives in update, which passes it to the inherited applyValue. makeCommand works out the new
 * semitones for a single event, and updateValue carries data the other way, from the shown event
 * into the value object. Tags and events that are not about transposing go to the base class.
 */
#include "model/tempo/mtransposeeventcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "model/contexts/mcontext.h"
#include "model/tempo/mtransposetrackevent.h"

#include <cstring>

namespace
{

// Checks the class before the cast, so a null or foreign event gives null and callers test just
// one pointer.
MTransposeEvent* transposeInfoEvent(MEvent* event)
{
    return event && event->isA("MTransposeEvent") ? static_cast<MTransposeEvent*>(event) : nullptr;
}

// Without a context or a track the answer is unlocked.
bool transposeInfoTrackLocked(MContext* context)
{
    MEvent* track = context ? context->getTrack() : nullptr;
    return track && track->isLocked();
}

// Prefers the content node and falls back to the track node; null without a context.
MDataNode* transposeInfoNode(MContext* context)
{
    if (!context) return nullptr;
    return context->getContentNode() ? context->getContentNode() : context->getTrackNode();
}

// The component context is the event itself, and the new controller is bound to it. Any other
// object gives null and no controller.
CmObject* transposeInfoCreateSingle(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MTransposeEvent"));
    return event ? new MTransposeEventController(event) : nullptr;
}

// Uses the context only as a type test; the controller starts without an event.
CmObject* transposeInfoCreateMulti(Veltraxon::FUnknown* context, FComponentDescription*)
{
    return CmObject::castFromUnknown(context, "MTransposeEvent") ? new MTransposeEventController : nullptr;
}

FInitializer transposeInfoInitializer(&MTransposeEventController::registerComponents,
                                      "MTransposeEventController");

} // namespace

MTransposeEventController::MTransposeEventController()
{
    setViewName(kViewName);
}

MTransposeEventController::MTransposeEventController(MEvent* event) : MEventInfoController(event)
{
    setViewName(kViewName);
}

MTransposeEventController::MTransposeEventController(const std::vector<MEvent*>& selection, MContext* context)
    : MEventInfoController(selection, context)
{
    setViewName(kViewName);
}

// The value object is not taken over: `transpose` starts null and the copy makes its own on first
// use. A shared pointer would be released by both destructors.
MTransposeEventController::MTransposeEventController(const MTransposeEventController& other)
    : MEventInfoController(other)
{
}

MTransposeEventController::~MTransposeEventController()
{
    if (transpose)
    {
        // Detaches before releasing, because another holder may keep the value alive and its
        // changes must not reach a destroyed controller.
        transpose->setController(nullptr, 0, false);
        transpose->releaseRef();
    }
}

void MTransposeEventController::registerComponents()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    // The single-event component is registered last, so finding it means that both are in place
    // and a repeated call does nothing.
    if (!registry || registry->findDescription("EventController", "MTransposeEvent")) return;
    registry->registerComponent("MultiEventController", "MTransposeEvent", 1, transposeInfoCreateMulti);
    registry->registerComponent("EventController", "MTransposeEvent", 1, transposeInfoCreateSingle);
}

UValue* MTransposeEventController::getValue(const char* name)
{
    if (!name || std::strcmp(name, "value") != 0) return MEventInfoController::getValue(name);
    // The pointer is handed out without an extra reference; the controller keeps its own until
    // destruction.
    if (!transpose)
    {
        transpose = new UIntDefValue(kMinimum, kMaximum, 0);
        // Set before the controller is attached, so this initial 0 does not arrive in update as an
        // edit.
        transpose->setValue(0);
        transpose->setController(this, kValueTag, false);
        MEvent* shown = nullptr;
        MContext* shownContext = nullptr;
        // `transpose` is already assigned here, which updateValue requires. With no transpose
        // event shown the value stays 0.
        getCurrent(shown, shownContext);
        updateValue(kValueTag, shown, shownContext);
    }
    return transpose;
}

void MTransposeEventController::updateValue(int32 tag, MEvent* event, MContext* context)
{
    MTransposeEvent* shown = transposeInfoEvent(event);
    if (shown && transpose && (tag == kValueTag || tag == kUpdateAllTag))
    {
        transpose->setValue(shown->getTransposeValue());
        // On a locked track the number is still shown but cannot be edited.
        transpose->setEnabled(!transposeInfoTrackLocked(context));
    }
    // The update-all tag goes on to the base class after the value is refreshed, so that inherited
    // values follow too; the value's own tag ends here once an event is shown.
    if (tag != kValueTag || !shown) MEventInfoController::updateValue(tag, event, context);
}

const char16* MTransposeEventController::getActionText(int32 tag, int32 newValue) const
{
    if (tag != kValueTag) return MEventInfoController::getActionText(tag, newValue);
    // Without a translator the untranslated text serves as the name.
    return UTranslator::global() ? UTranslator::global()->translate(u"Set Transpose") : u"Set Transpose";
}

MCommand* MTransposeEventController::makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value,
                                                 bool& refused, bool& performed, MEvent* reference,
                                                 MContext* referenceContext, bool relative)
{
    MTransposeEvent* edited = transposeInfoEvent(event);
    if (tag != kValueTag || !edited || !value)
        return MEventInfoController::makeCommand(tag, event, context, value, refused, performed, reference,
                                                 referenceContext, relative);
    // A locked track yields no command but leaves `refused` alone, unlike a value out of range.
    if (transposeInfoTrackLocked(context)) return nullptr;
    const int32 entered = value->getValue();
    MTransposeEvent* shown = transposeInfoEvent(reference);
    // The reference must still hold its old value here, since the step is measured from it. With
    // the shown event at 3 and 5 entered, an event at 10 goes to 10 + (5 - 3) = 12, while one at
    // 23 would reach 25 and is refused. The shown event itself takes the entered number.
    const int32 wanted = !shown || shown == edited
                             ? entered
                             : edited->getTransposeValue() + (entered - shown->getTransposeValue());
    if (wanted < kMinimum || wanted > kMaximum)
    {
        refused = true;
        return nullptr;
    }
    // The range check above guarantees that the value fits into int16.
    return new MSetTransposeCommand(edited, transposeInfoNode(context), static_cast<int16>(wanted));
}

void MTransposeEventController::update(CmObject* sender, int32 code)
{
    if (!sender || sender != transpose || code != UValue::kChanged)
    {
        MEventInfoController::update(sender, code);
        return;
    }
    // In a selection, holding exactly the same-value modifiers gives every event the entered
    // number instead of moving each by the step.
    const bool relative = isSelectionMode() && UController::instance().getModifiers() != sameValueModifiers();
    if (applyValue(kValueTag, transpose, relative, getActionText(kValueTag))) return;
    // The edit did not go through, yet the value object still holds the entered number; reloading
    // it from the shown event brings display and model together again.
    MEvent* shown = nullptr;
    MContext* shownContext = nullptr;
    getCurrent(shown, shownContext);
    updateValue(kValueTag, shown, shownContext);
}
