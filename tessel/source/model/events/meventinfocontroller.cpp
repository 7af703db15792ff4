#include "model/events/meventinfocontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/graphics/ufont.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/geditmodifierpool.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/tracks/mtrackevent.h"
#include "transport/values/ttimevalue.h"

#include <cstring>
#include <string>

namespace
{

// Parts show the common fields of the info line; MIDI parts have a
// controller of their own.
CmObject* createPartController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MPartEvent"));
    if (!event) return nullptr;
    auto* controller = new MEventInfoController(event);
    controller->setViewName(MEventInfoController::kPartViewName);
    return controller;
}

CmObject* createPartSelectionController(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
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

} // namespace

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

MEventInfoController::MEventInfoController(const MEventInfoController& other)
    : MEventController(other), selection(other.selection), viewName(other.viewName), flags(other.flags)
{
}

MEventInfoController::~MEventInfoController()
{
    // Each value is forgotten before it goes, so that its last notice finds
    // no field of this controller.
    UValue* values[] = {offset,      nameValue,  startValue,  endValue,
                        lengthValue, mutedValue, lockedValue, transposeValue};
    offset = nullptr;
    nameValue = nullptr;
    startValue = endValue = lengthValue = nullptr;
    mutedValue = nullptr;
    lockedValue = nullptr;
    transposeValue = nullptr;
    for (UValue* value : values)
        if (value) value->releaseRef();
}

void MEventInfoController::getCurrent(MEvent*& currentEvent, MContext*& currentContext) const
{
    currentEvent = event ? event : getFirstEvent();
    currentContext = context;
}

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
    default:
        return nullptr;
    }
}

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
    UFont font(display->getTextFont());
    font.setColor(UColor(static_cast<uint32>(kHighlightColor)));
    display->setFont(font);
}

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
    enable(mutedValue, MEvent::kLocked);
    enable(lockedValue, 0);
    enable(transposeValue, MEvent::kLocked);
}

UView* MEventInfoController::createView()
{
    if (viewName.isEmpty()) return nullptr;
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    return wizard ? wizard->createView(viewName.text8(), this) : nullptr;
}

void MEventInfoController::registerEditModifier()
{
    if (GEditModifierPool::find(kModifierGroup)) return;
    auto* group = new GEditModifiers(kModifierGroup);
    group->addAction(kSameValueAction, kSameValueDefault);
    GEditModifierPool::add(group);
}

int32 MEventInfoController::sameValueModifiers()
{
    GEditModifiers* group = GEditModifierPool::find(kModifierGroup);
    return group ? group->getModifiers(kSameValueAction) : kSameValueDefault;
}

UValue* MEventInfoController::getValue(const char* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "offset") != 0)
    {
        MEvent* shown = nullptr;
        MContext* shownContext = nullptr;
        getCurrent(shown, shownContext);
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
            TTimeValue*& slot = start ? startValue : endValue;
            if (!slot) made = slot = new TTimeValue(TTime(TTimeDomain::secondsDomain, 0.0));
            tag = start ? kStartTag : kEndTag;
        }
        else if (std::strcmp(name, "length") == 0)
        {
            if (!lengthValue)
            {
                made = lengthValue = new TTimeValue(TTime(
                    shown ? TTimeDomain(shownContext->getEventDomain(shown)) : TTimeDomain::secondsDomain,
                    0.0));
                lengthValue->setLength(true);
            }
            tag = kLengthTag;
        }
        else if (std::strcmp(name, "muted") == 0)
        {
            if (!mutedValue)
            {
                const char16* texts[] = {u"-", UTranslator::global()->translate(u"Muted"), nullptr};
                made = mutedValue = new UStringListValue(texts);
            }
            tag = kMutedTag;
        }
        else if (std::strcmp(name, "locked") == 0)
        {
            // The lock bits: 1 position, 2 size, 4 other edits.
            if (!lockedValue) made = lockedValue = new UIntValue(0, 7);
            tag = kLockedTag;
        }
        else if (std::strcmp(name, "transpose") == 0)
        {
            if (!transposeValue)
            {
                made = transposeValue = new UIntDefValue(-100, 100, 0);
                transposeValue->setDisplayOnly(true);
            }
            tag = kTransposeTag;
        }
        else
            return nullptr;
        if (made)
        {
            made->setFormatter(this, tag, false);
            updateValue(tag, shown, shownContext);
        }
        return getInfoValue(tag);
    }
    if (offset) return offset;
    MEvent* first = getFirstEvent();
    offset = new TTimeValue(context && first ? TTimeDomain(context->getEventDomain(first))
                                             : TTimeDomain::secondsDomain);
    offset->setLength(true);
    offset->setRaw(true);
    offset->setFormatter(this, kOffsetTag, false);
    updateValue(kOffsetTag, first, context);
    return offset;
}

void MEventInfoController::updateValue(int32 tag, MEvent* shown, MContext* shownContext)
{
    if (!shown) return;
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
    if ((all || tag == kLengthTag) && lengthValue)
        lengthValue->setTime(TTime(lengthValue->getTime().domain, shown->getLength()));
    if ((all || tag == kOffsetTag) && offset)
        offset->setTime(TTime(offset->getTime().domain, shown->getOffset()));
    if ((all || tag == kMutedTag) && mutedValue) mutedValue->setValue(shown->isMuted() ? 1 : 0);
    if ((all || tag == kLockedTag) && lockedValue)
    {
        const uint32 locks = shown->getFlags();
        lockedValue->setValue(((locks & MEvent::kPositionLocked) ? 1 : 0) |
                              ((locks & MEvent::kSizeLocked) ? 2 : 0) | ((locks & MEvent::kLocked) ? 4 : 0));
    }
    if ((all || tag == kTransposeTag) && transposeValue) transposeValue->setValue(shown->getTranspose());
    refreshEnabled(shown, shownContext);
}

MCommand* MEventInfoController::makeCommand(int32 tag, MEvent* edited, MContext* editContext, UValue* value,
                                            bool& refused, MEvent* reference, bool relative)
{
    refused = false;
    if (!edited || !editContext || !value) return nullptr;
    MEvent* track = editContext->getTrack();
    if (track && track->isLocked()) return nullptr;
    MDataNode* node =
        editContext->getContentNode() ? editContext->getContentNode() : editContext->getTrackNode();
    if (!node) node = edited->getParentNode();
    const uint32 locks = edited->getFlags();
    const bool shifted = relative && reference && reference != edited;
    switch (tag)
    {
    case kNameTag:
    {
        if ((locks & MEvent::kLocked) || !value->isA("UStringValue")) return nullptr;
        const Veltraxon::String& name = static_cast<UStringValue*>(value)->getString();
        const char16* current = edited->getName() ? edited->getName() : u"";
        if (std::u16string(name.text16() ? name.text16() : u"") == current) return nullptr;
        return new MRenameCommand(edited, name.text16(), node);
    }
    case kStartTag:
    {
        if ((locks & MEvent::kPositionLocked) || !value->isA("TTimeValue")) return nullptr;
        double seconds = static_cast<TTimeValue*>(value)->getSeconds();
        if (shifted) seconds += editContext->getEventStart(edited) - editContext->getEventStart(reference);
        if (seconds == editContext->getEventStart(edited)) return nullptr;
        return new MMoveInsideCommand(edited, node, editContext->toLocalTime(seconds), edited->getPriority(),
                                      -1);
    }
    case kEndTag:
    {
        if ((locks & MEvent::kSizeLocked) || edited->isPointEvent() || !value->isA("TTimeValue"))
            return nullptr;
        double seconds = static_cast<TTimeValue*>(value)->getSeconds();
        if (shifted) seconds += editContext->getEventEnd(edited) - editContext->getEventEnd(reference);
        if (seconds == editContext->getEventEnd(edited)) return nullptr;
        return new MSizeEndCommand(edited, editContext, editContext->toLocalTime(seconds), nullptr);
    }
    case kMutedTag:
        if (!edited->isMutable()) return nullptr;
        if ((value->getValue() != 0) == edited->isMuted()) return nullptr;
        return new MMuteCommand(edited, node, value->getValue() != 0);
    case kLockedTag:
    {
        // Tracks made locked by their kind (automation, tempo, signature,
        // transpose, play range) take no lock from the info line.
        if (track && track->isA("MTrackEvent") && (static_cast<MTrackEvent*>(track)->getTrackFlags() & 0x01))
            return nullptr;
        const uint32 current = ((locks & MEvent::kPositionLocked) ? 1 : 0) |
                               ((locks & MEvent::kSizeLocked) ? 2 : 0) | ((locks & MEvent::kLocked) ? 4 : 0);
        if (static_cast<uint32>(value->getValue()) == current) return nullptr;
        return new MEditLockCommand(edited, node, static_cast<uint16>(value->getValue()));
    }
    default:
        return nullptr;
    }
}

void MEventInfoController::update(CmObject* sender, int32 code)
{
    static constexpr int32 kEditableTags[] = {kNameTag, kStartTag, kEndTag, kMutedTag, kLockedTag};
    // Only a change is an edit; a value going away is not.
    if (sender && code == UValue::kChanged && sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        for (int32 tag : kEditableTags)
        {
            if (getInfoValue(tag) != value) continue;
            MEvent* shown = nullptr;
            MContext* shownContext = nullptr;
            getCurrent(shown, shownContext);
            if (!applyValue(tag, value, selection.size() > 1, getActionText(tag, value->getValue())))
                updateValue(tag, shown, shownContext);
            return;
        }
    }
    MEventController::update(sender, code);
}

bool MEventInfoController::applyValue(int32 tag, UValue* value, bool relative, const char16* title)
{
    auto* macro = new MMacroCommand;
    MEvent* reference = getFirstEvent();
    bool refused = false;
    for (MEvent* event : selection)
    {
        MCommand* command = makeCommand(tag, event, context, value, refused, reference, relative);
        if (refused)
        {
            if (command) command->releaseRef();
            break;
        }
        if (command) macro->add(command);
    }
    const bool apply = !refused && !macro->isEmpty();
    if (apply) MCommand::execute(macro, title, context ? context->getRoot() : nullptr);
    macro->releaseRef();
    return apply;
}
