// The operations behind an event's project-object part. Reads express times
// globally through the caller's context. Edits given a project edit that is
// not in perform-only mode become commands of that transaction; otherwise
// they change the event at once, without a change notice, as a plug-in's
// direct edit of a new or private event expects.

#include "base/strings/variant.h"
#include "gui/graphics/ucolor.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/project/pprojectedit.h"
#include "model/root/mroot.h"

#include <cstring>
#include <strings.h>

using namespace Veltraxon;

// ---------------------------------------------------------------------------
// MEvent: the surface plug-ins see

bool MEvent::isKindOf(const char8* kind) const
{
    if (!kind) return false;
    if (strcasecmp(kind, "track") == 0) return isTrack();
    if (strcasecmp(kind, "part") == 0) return isPart();
    return false;
}

uint32 MEvent::attributeKeyToId(const char8* key)
{
    if (!key) return 0;
    const auto* bytes = reinterpret_cast<const uint8*>(key);
    const size_t length = std::strlen(key);
    if (length == 4)
    {
        const uint32 packed = static_cast<uint32>(bytes[0]) | static_cast<uint32>(bytes[1]) << 8 |
                              static_cast<uint32>(bytes[2]) << 16 | static_cast<uint32>(bytes[3]) << 24;
        return packed + fourCharId("ZZZZ");
    }
    uint32 id = 0;
    for (size_t i = 0; i < length; ++i)
        id = id * 4u + bytes[i] + 5000u;
    return id;
}

// ---------------------------------------------------------------------------
// MEventObjectPart

namespace
{

// The transaction behind the edit argument while it collects commands; null
// when the edit goes straight to the event.
PProjectEdit* collectingEdit(FUnknown* edit)
{
    PProjectEdit* projectEdit = PProjectEdit::fromUnknown(edit);
    return projectEdit && projectEdit->getMode() != PProjectEdit::kPerformOnly ? projectEdit : nullptr;
}

MEditContext* editContextOf(IProjectContext* context)
{
    return static_cast<MEditContext*>(CmObject::castFromUnknown(context, "MEditContext"));
}

MContext* contextOf(IProjectContext* context)
{
    return static_cast<MContext*>(CmObject::castFromUnknown(context, "MContext"));
}

// Tells the context's node that one of its events changed in place.
void announceInContext(MEditContext* context, MEvent* event, bool notifyEvent)
{
    MDataNode* node = context ? context->getContentNode() : nullptr;
    if (!node) return;
    node->setFlags(MDataNode::kChangeContent);
    if (notifyEvent) node->notifyEventChanged(event, false);
    node->changed(1);
}

} // namespace

tresult MEventObjectPart::queryInterface(const TUID iid, void** obj)
{
    return event.queryInterface(iid, obj);
}

uint32 MEventObjectPart::addRef()
{
    return event.addRef();
}

uint32 MEventObjectPart::release()
{
    return event.release();
}

bool MEventObjectPart::isKindOf(const char8* kind)
{
    return event.isKindOf(kind);
}

int32 MEventObjectPart::getChangeFlags()
{
    MDataNode* node = event.getChildNode();
    if (!node) return 0;
    const uint32 pending = node->getFlags();
    // Node bit -> plug-in bit.
    static constexpr uint32 kMap[][2] = {{0x1, 16}, {0x2, 8}, {0x4, 1}, {0x8, 2}, {0x10, 4}};
    int32 answer = 0;
    for (const auto& pair : kMap)
        if (pending & pair[0]) answer |= static_cast<int32>(pair[1]);
    return answer;
}

IProjectObject* MEventObjectPart::duplicate(int32 level)
{
    MEvent* copy = event.duplicate(level);
    // The copy's own reference goes to the caller.
    return copy ? copy->getObjectPart() : nullptr;
}

tresult MEventObjectPart::setAttribute(const char8* key, ::Variant& value, bool persistent)
{
    if (event.isFolderData()) return kResultFalse;
    if (!key) return kInvalidArgument;
    const int32 entryArgument = persistent ? 0 : 3;
    const uint32 id = MEvent::attributeKeyToId(key);
    switch (value.getKind())
    {
    case ::Variant::kInteger:
        event.setInt(id, value.intValue, entryArgument);
        break;
    case ::Variant::kFloat:
        event.setFloat(id, value.floatValue, entryArgument);
        break;
    case ::Variant::kString8:
        event.setString8(id, value.string8, false, entryArgument);
        break;
    case ::Variant::kString16:
        event.setString16(id, value.string16, false, entryArgument);
        break;
    case ::Variant::kObject:
        // Framework objects are shared as objects, anything else as an
        // interface; either way the list holds its own reference.
        if (CmObject* object = CmObject::castFromUnknown(value.object, "CmObject"))
            event.setObject(id, object, 2, entryArgument);
        else
            event.setInterface(id, value.object, 2, entryArgument);
        break;
    default:
        return IProjectObject::kNotImplemented;
    }
    return kResultOk;
}

tresult MEventObjectPart::getAttribute(const char8* key, ::Variant& value)
{
    if (!key) return kInvalidArgument;
    FIntIDAttribute* entry = event.find(MEvent::attributeKeyToId(key));
    if (!entry) return kResultFalse;
    value.clear();
    switch (entry->getKind())
    {
    case FAttributeValue::kInteger:
        value.type = ::Variant::kInteger;
        value.intValue = entry->getInt();
        return kResultOk;
    case FAttributeValue::kFloat:
        value.type = ::Variant::kFloat;
        value.floatValue = entry->getFloat();
        return kResultOk;
    case FAttributeValue::kText:
        // Borrowed from the entry, in the width it was stored in.
        if (entry->isWideText())
        {
            value.type = ::Variant::kString16;
            value.string16 = entry->getString();
        }
        else
        {
            value.type = ::Variant::kString8;
            value.string8 = entry->getString8();
        }
        return kResultOk;
    case FAttributeValue::kObject:
    case FAttributeValue::kInterface:
    {
        FUnknown* object = entry->getKind() == FAttributeValue::kObject
                               ? static_cast<FUnknown*>(entry->getObject())
                               : entry->getUnknown();
        if (!object) return kResultFalse;
        value.type = ::Variant::kObject;
        value.object = object;
        return kResultOk;
    }
    default:
        return IProjectObject::kNotImplemented;
    }
}

tresult MEventObjectPart::hasAttribute(const char8* key)
{
    if (!key) return kInvalidArgument;
    return event.find(MEvent::attributeKeyToId(key)) ? kResultOk : kResultFalse;
}

tresult MEventObjectPart::removeAttribute(const char8* key)
{
    if (event.isFolderData()) return kResultFalse;
    if (!key) return kInvalidArgument;
    return event.IDList::removeAttribute(MEvent::attributeKeyToId(key)) ? kResultOk : kResultFalse;
}

const char16* MEventObjectPart::getName()
{
    return event.getName();
}

// The edit pattern of the simple values: a command in a collecting
// transaction, else the event's own setter.
template <class MakeCommand, class Apply>
static tresult editValue(MEvent& event, IProjectContext* context, FUnknown* edit, MakeCommand makeCommand,
                         Apply apply)
{
    if (event.isFolderData()) return kResultFalse;
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        MEditContext* editContext = editContextOf(context);
        if (!editContext) return kInvalidArgument;
        projectEdit->addCommand(makeCommand(editContext->getContentNode()));
        return kResultOk;
    }
    apply();
    return kResultOk;
}

tresult MEventObjectPart::setName(IProjectContext* context, const char16* name, FUnknown* edit)
{
    return editValue(
        event, context, edit, [&](MDataNode* node) { return new MRenameCommand(&event, name, node); },
        [&] { event.setName(name); });
}

bool MEventObjectPart::isSelected()
{
    return event.isSelected();
}

tresult MEventObjectPart::setSelected(IProjectContext* context, bool selected)
{
    if (event.isSelected() == selected) return kResultOk;
    event.setSelected(selected);
    announceInContext(editContextOf(context), &event, true);
    return kResultOk;
}

bool MEventObjectPart::isMuted()
{
    return event.isMuted();
}

tresult MEventObjectPart::setMuted(IProjectContext* context, bool muted, FUnknown* edit)
{
    // The mute command inverts on every run: given the state the event is
    // already in, its undo would flip the event the other way.
    if (event.isMuted() == muted && !event.isFolderData() && collectingEdit(edit))
        return editContextOf(context) ? kResultOk : kInvalidArgument;
    return editValue(
        event, context, edit, [&](MDataNode* node) { return new MMuteCommand(&event, node, muted); },
        [&] { event.setMuted(muted); });
}

int32 MEventObjectPart::getPriority()
{
    return event.getPriority();
}

tresult MEventObjectPart::setPriority(IProjectContext* context, int32 priority, FUnknown* edit)
{
    return editValue(
        event, context, edit, [&](MDataNode* node) { return new MPriorityCommand(&event, node, priority); },
        [&] { event.setPriority(priority); });
}

int32 MEventObjectPart::getVertical()
{
    return event.getVertical();
}

tresult MEventObjectPart::setVertical(IProjectContext* context, int32 vertical, FUnknown* edit)
{
    return editValue(
        event, context, edit, [&](MDataNode* node) { return new MVerticalCommand(&event, node, vertical); },
        [&] { event.setVertical(vertical); });
}

double MEventObjectPart::getStart(IProjectContext* context)
{
    MContext* place = contextOf(context);
    return place ? place->getEventStart(&event) : -1.0;
}

namespace
{

enum class TimedValue
{
    kStart,
    kLength,
    kEnd,
    kOffset,
};

// The edit pattern of the times: the global value becomes the event's local
// one through the context, then a command or the event's own setter.
tresult editTime(MEvent& event, IProjectContext* context, FUnknown* edit, TimedValue which, double global)
{
    if (event.isFolderData()) return kResultFalse;
    MEditContext* editContext = editContextOf(context);
    if (!editContext) return kInvalidArgument;
    double local = 0.0;
    switch (which)
    {
    case TimedValue::kStart:
        local = editContext->toLocalTime(global);
        break;
    case TimedValue::kLength:
        local = editContext->secondsToEventLength(&event, global);
        break;
    case TimedValue::kEnd:
        local = editContext->secondsToEventLength(&event, global - editContext->getEventStart(&event));
        break;
    case TimedValue::kOffset:
        local = editContext->secondsToEventOffset(&event, global);
        break;
    }
    PProjectEdit* projectEdit = collectingEdit(edit);
    if (!projectEdit)
    {
        if (which == TimedValue::kStart)
            event.setStart(local);
        else if (which == TimedValue::kOffset)
            event.setOffset(local);
        else
            event.setLength(local);
        return kResultOk;
    }
    MDataNode* node = editContext->getContentNode();
    MCommand* command = nullptr;
    if (which == TimedValue::kStart)
        command = new MMoveInsideCommand(&event, node, local, event.getPriority(), event.getVertical());
    else if (which == TimedValue::kOffset)
        command = new MOffsetCommand(&event, node, local);
    else
        command = new MLengthCommand(&event, node, local);
    projectEdit->addCommand(command);
    return kResultOk;
}

} // namespace

tresult MEventObjectPart::setStart(IProjectContext* context, double start, FUnknown* edit)
{
    return editTime(event, context, edit, TimedValue::kStart, start);
}

double MEventObjectPart::getLength(IProjectContext* context)
{
    MContext* place = contextOf(context);
    return place ? place->getEventLength(&event) : -1.0;
}

tresult MEventObjectPart::setLength(IProjectContext* context, double length, FUnknown* edit)
{
    return editTime(event, context, edit, TimedValue::kLength, length);
}

double MEventObjectPart::getEnd(IProjectContext* context)
{
    MContext* place = contextOf(context);
    return place ? place->getEventEnd(&event) : -1.0;
}

tresult MEventObjectPart::setEnd(IProjectContext* context, double end, FUnknown* edit)
{
    return editTime(event, context, edit, TimedValue::kEnd, end);
}

double MEventObjectPart::getOffset(IProjectContext* context)
{
    MContext* place = contextOf(context);
    return place ? place->getEventOffset(&event) : -1.0;
}

tresult MEventObjectPart::setOffset(IProjectContext* context, double offset, FUnknown* edit)
{
    return editTime(event, context, edit, TimedValue::kOffset, offset);
}

IProjectIterator* MEventObjectPart::createIterator()
{
    MAccessor* accessor = event.createChildAccessor(MAccessor::kRead);
    // The accessor's own reference goes to the caller.
    return accessor ? accessor->getIteratorPart() : nullptr;
}

IProjectObject* MEventObjectPart::getParent()
{
    MDataNode* node = event.getParentNode();
    MEvent* owner = node ? node->getFirstOwner() : nullptr;
    return owner ? owner->getObjectPart() : nullptr;
}

tresult MEventObjectPart::getColor(int32* color)
{
    FIntIDAttribute* entry = event.find(MEvent::kColorId);
    if (!entry) return kResultFalse;
    if (!color) return kInvalidArgument;
    *color = static_cast<int32>(static_cast<uint32>(entry->getInt()));
    return kResultOk;
}

tresult MEventObjectPart::setColor(IProjectContext* context, int32 color, FUnknown* edit)
{
    if (event.isFolderData()) return kResultFalse;
    if (PProjectEdit* projectEdit = collectingEdit(edit))
    {
        MEditContext* editContext = editContextOf(context);
        if (!editContext) return kInvalidArgument;
        const UColor value = UColor::fromRgb(static_cast<uint32>(color));
        projectEdit->addCommand(new MColorCommand(&event, &value, editContext->getContentNode()));
        return kResultOk;
    }
    event.IDList::removeAttribute(MEvent::kColorIndexId);
    event.setInt(MEvent::kColorId, static_cast<uint32>(color), 0);
    announceInContext(editContextOf(context), &event, false);
    return kResultOk;
}

bool MEventObjectPart::getProperty(int32 property)
{
    const uint32 flags = event.getFlags();
    switch (property)
    {
    case 0:
        return event.isLocked();
    case 1:
        return (flags & MEvent::kPositionLocked) != 0;
    case 2:
        return (flags & MEvent::kSizeLocked) != 0;
    case 3:
    {
        MRoot* root = event.getChildRoot();
        return root && (root->getRootState() & MRoot::kRootBulkEdit) != 0;
    }
    case 4:
        return event.isSizable();
    case 5:
        return event.isRemovable();
    case 6:
        return event.isMutable();
    case 7:
        return event.isRecordable();
    case 8:
        return (flags & MEvent::kRecording) != 0;
    default:
        return false;
    }
}
