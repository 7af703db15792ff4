#include "gui/tools/gtool.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/editing/gviewer.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucursor.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"

namespace
{

const UTranslatedString toolTitleSelect(u"Object Selection");
const UTranslatedString toolTitleSize(u"Size Objects");
const UTranslatedString toolTitleDraw(u"Draw");
const UTranslatedString toolTitleLine(u"Line");

constexpr const char* kToolDragGroup = "Drag & Drop";

GSelectTool::DragQuery toolDragQuery = nullptr;

// Copies are dragged with the command key unless the user assigns others.
void toolRegisterDragDefaults()
{
    if (!GEditModifierPool::find(kToolDragGroup)) GTool::registerDragModifiers(4, 0, 0);
}
const FInitializer toolDragModifiersRecord(&toolRegisterDragDefaults, "GTool");

// A skin bitmap of the current skin, includes searched; null without one.
UBitmap* toolSkinIcon(const char* name)
{
    UIWizard* wizard = UIWizard::getCurrent() ? UIWizard::getCurrent() : UIWizard::instance();
    UIDescription* description = wizard->peekDescription();
    return description ? description->getBitmap(name, true) : nullptr;
}

int32 toolHeldKeys()
{
    return UController::instance().getModifiers() &
           (UController::kShift | UController::kOption | UController::kCommand);
}

bool toolIsDoubleClick()
{
    return UController::instance().getDoubleClickState() == 2;
}

} // namespace

GTool::GTool(const GTool& other)
    : CmObject(other), flags(other.flags), modifierState(0), viewer(other.viewer),
      currentTag(other.currentTag), cursorMode(other.cursorMode)
{
    for (GToolOption* option : other.options)
        options.push_back(new GToolOption(*option));
}

GTool::~GTool()
{
    for (GToolOption* option : options)
        option->releaseRef();
}

GManipulator* GTool::createManipulator(GViewer*, const Veltraxon::Point&)
{
    return nullptr;
}

bool GTool::finishManipulation(GManipulator* manipulator)
{
    return manipulator && manipulator->finish();
}

void GTool::sendConfigure(int32 tag)
{
    if (!viewer) return;
    FMessage message("ToolConfigure");
    message.setInt("OptionTag", tag);
    message.setObject("Tool", this, 0);
    viewer->notify(message);
}

void GTool::setViewer(GViewer* newViewer)
{
    viewer = newViewer;
    if (viewer && currentTag != -1) sendConfigure(currentTag);
}

void GTool::mouseMoved(const Veltraxon::Point&, bool) {}

UCursor* GTool::getCursor(const Veltraxon::Point&)
{
    switch (cursorMode)
    {
    case 1:
        return UCursor::getCursor(UCursor::kSizeHorizontal);
    case 2:
        return UCursor::getCursor(UCursor::kSizeVertical);
    case 3:
        return UCursor::createThemeCursor(8);
    case 4:
        return UCursor::createThemeCursor(7);
    case 5:
        return UCursor::getCursor(11);
    default:
        break;
    }
    if (currentTag >= 0)
        for (GToolOption* option : options)
            if (option->getTag() == currentTag)
            {
                if (UCursor* cursor = option->getCursor())
                {
                    cursor->retain();
                    return cursor;
                }
                break;
            }
    return UCursor::getCursor(UCursor::kArrow);
}

UBitmap* GTool::getIcon()
{
    if (currentTag < 0) return nullptr;
    for (GToolOption* option : options)
        if (option->getTag() == currentTag) return option->getIcon();
    return nullptr;
}

const char16* GTool::getTitle()
{
    return nullptr;
}

void GTool::setOption(int32 tag)
{
    currentTag = tag;
    changed(1);
    sendConfigure(tag);
}

void GTool::addOption(const char16* title, int32 tag, UBitmap* icon, UCursor* cursor)
{
    if (options.empty()) currentTag = tag;
    options.push_back(new GToolOption(title, tag, icon, cursor));
}

GToolOption* GTool::getOptionAt(int32 index) const
{
    if (index < 0 || index >= countOptions()) return nullptr;
    return options[static_cast<size_t>(index)];
}

int32 GTool::getOptionIndex() const
{
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i]->getTag() == currentTag) return static_cast<int32>(i);
    return -1;
}

void GTool::setOptionIndex(int32 index)
{
    if (GToolOption* option = getOptionAt(index)) setOption(option->getTag());
}

bool GTool::setCursorMode(int32 mode)
{
    const bool differs = mode != cursorMode;
    cursorMode = mode;
    return differs;
}

Veltraxon::Rect GTool::getButtonRect(UBitmap* bitmap)
{
    if (!bitmap) return Veltraxon::Rect(0, 0, 30, 30);
    return Veltraxon::Rect(0, 0, bitmap->getWidth(), bitmap->getHeight() / 4);
}

void GTool::registerDragModifiers(uint32 copyKeys, uint32 sharedCopyKeys, uint32 constraintKeys)
{
    GEditModifiers* group = GEditModifierPool::find(kToolDragGroup);
    if (!group)
    {
        group = new GEditModifiers(kToolDragGroup);
        GEditModifierPool::add(group);
    }
    group->addAction("Copy", copyKeys);
    group->addAction("Shared Copy", sharedCopyKeys);
    group->addAction("Constraint Direction", constraintKeys);
}

void GTool::setSelectToolModifier(const char* action, uint32 keys)
{
    GEditModifiers* group = GEditModifierPool::find(getSelectToolGroupName());
    if (!group)
    {
        group = new GEditModifiers(getSelectToolGroupName());
        GEditModifierPool::add(group);
    }
    group->addAction(action, keys);
}

bool GTool::isSelectToolModifierDown(const char* action)
{
    return action && GEditModifierPool::isHeld(getSelectToolGroupName(), action);
}

uint32 GTool::getCopyModifiers()
{
    GEditModifiers* group = GEditModifierPool::find(kToolDragGroup);
    return group ? static_cast<uint32>(group->getModifiers("Copy")) : 2;
}

uint32 GTool::getSharedCopyModifiers()
{
    GEditModifiers* group = GEditModifierPool::find(kToolDragGroup);
    return group ? static_cast<uint32>(group->getModifiers("Shared Copy")) : 3;
}

uint32 GTool::getConstraintModifiers()
{
    GEditModifiers* group = GEditModifierPool::find(kToolDragGroup);
    return group ? static_cast<uint32>(group->getModifiers("Constraint Direction")) : 4;
}

// ---------------------------------------------------------------------------

bool GDragModifierCallback::isCopy(uint32 keys) const
{
    return (copyKeys != 0 && copyKeys == keys) || (sharedCopyKeys != 0 && sharedCopyKeys == keys);
}

bool GDragModifierCallback::isConstrained(uint32 keys) const
{
    return constraintKeys != 0 && (keys & constraintKeys) == constraintKeys;
}

// ---------------------------------------------------------------------------

GSelectTool::GSelectTool(GViewer* viewer, bool hover) : GTool(viewer)
{
    flags = kSelecting | (hover ? kHover : 0);
}

QUIVRA_OPTIONAL_SEAM(gSelectToolSetDragQuerySeam, "GSelectTool::setDragQuery", "frame_gui");

GSelectTool::DragQuery GSelectTool::setDragQuery(DragQuery query)
{
    gSelectToolSetDragQuerySeam.setInstalled(query != nullptr);
    DragQuery before = toolDragQuery;
    toolDragQuery = query;
    return before;
}

bool GSelectTool::isMouseStillDown()
{
    if (toolDragQuery) return toolDragQuery();
    // A click's button is still down while its press is handled: only the
    // platform can tell a press that moves on from one released in place.
    return UPlatformController::isDragGesture();
}

bool GSelectTool::isDragged()
{
    return isMouseStillDown();
}

const char16* GSelectTool::getTitle()
{
    return toolTitleSelect.getText();
}

UBitmap* GSelectTool::getIcon()
{
    return toolSkinIcon("bmArrowIcon");
}

void GSelectTool::selectObject(CmObject* object, bool exclusive)
{
    GViewer* viewer = getViewer();
    GSelection* selection = viewer ? viewer->getSelection() : nullptr;
    if (!selection || !object) return;
    const bool selected = selection->contains(object);
    if (selected && !exclusive) return;
    if (selected && selection->count() < 2) return;
    selection->setNotify(false);
    if (selected) selection->remove(object);
    viewer->beginSelectionChange();
    selection->removeAll();
    selection->add(object);
    selection->setNotify(true);
    viewer->endSelectionChange();
}

void GSelectTool::toggleObject(CmObject* object)
{
    GViewer* viewer = getViewer();
    GSelection* selection = viewer ? viewer->getSelection() : nullptr;
    if (!selection || !object) return;
    if (selection->contains(object))
    {
        selection->setNotify(false);
        viewer->beginSelectionChange();
        selection->remove(object);
        selection->setNotify(true);
    }
    else
        selection->add(object);
    viewer->endSelectionChange();
}

GManipulator* GSelectTool::clickObject(CmObject* object, bool toggle)
{
    if (isMouseStillDown())
    {
        selectObject(object, false);
        dragSelection(object);
    }
    else if (toggle)
        toggleObject(object);
    else
        selectObject(object, true);
    return new GNullManipulator(true);
}

void GSelectTool::dragSelection(CmObject* object)
{
    GViewer* viewer = getViewer();
    GSelection* selection = viewer ? viewer->getSelection() : nullptr;
    if (!selection) return;
    GEditModifiers* group = GEditModifierPool::find(kToolDragGroup);
    const int32 keys = UController::instance().getModifiers();
    const int32 options =
        group && keys != 0 && (keys & group->getModifiers("Constraint Direction")) != 0 ? 15 : 11;
    auto* pack = new UDragPack(nullptr, viewer, options);
    for (int32 i = 0, n = selection->count(); i < n; ++i)
        if (CmObject* selected = selection->at(i)) pack->add(selected);
    if (URect rect; viewer->getDragImageRect(rect)) pack->setDragRect(rect);
    // The drag pack has no modifier callback yet: the group's keys are asked
    // by the drop targets through getCopyModifiers and its neighbours.
    (void)object;
    pack->doDrag();
    pack->release();
}

GManipulator* GSelectTool::createManipulator(GViewer* viewer, const Veltraxon::Point& where)
{
    if (!viewer) return nullptr;
    GSelection* selection = viewer->getSelection();
    if (!selection) return nullptr;
    if (getViewer() != viewer) setViewer(viewer);
    const int32 keys = toolHeldKeys();
    CmObject* object = viewer->findObjectAt(where);
    viewer->objectHit(object);
    if (!object)
    {
        if (!(keys & (UController::kShift | UController::kCommand)))
        {
            viewer->beginSelectionChange();
            selection->removeAll();
        }
        return new GSelectManipulator(viewer, where);
    }
    switch (keys)
    {
    case 0:
    {
        const bool wasSelected = selection->contains(object);
        if (!wasSelected) selectObject(object, true);
        if (toolIsDoubleClick())
        {
            auto* action = new GAction("Edit", "Open");
            if (selection->count() == 1) action->setObject("Object", object, false);
            FMessage message("Interpret");
            message.setObject("Action", action, 0);
            UWindow* window = viewer->getWindow();
            const int32 answer = (window ? window->notify(message) : viewer->notify(message)) ? 1 : 0;
            action->release();
            return new GNullManipulator(answer >= 1);
        }
        if (isMouseStillDown())
            dragSelection(object);
        else if (wasSelected)
            selectObject(object, true);
        return new GNullManipulator(true);
    }
    case UController::kShift:
        if (isDragged()) return new GSelectManipulator(viewer, where);
        toggleObject(object);
        if (toolIsDoubleClick()) selectObject(object, true);
        return new GNullManipulator(true);
    case UController::kCommand:
        return clickObject(object, true);
    default:
        return clickObject(object, false);
    }
}

void GSelectTool::mouseMoved(const Veltraxon::Point&, bool flag)
{
    UCursor* arrow = UCursor::getCursor(UCursor::kArrow);
    // The cursor cache keeps the arrow; the controller holds no reference.
    if (!flag && getViewer() && UController::instance().getCursor() != arrow)
        UController::instance().setCursor(arrow, getViewer());
    if (arrow) arrow->release();
}

// ---------------------------------------------------------------------------

GSizeTool::GSizeTool(GViewer* viewer, uint32 edgeMask) : GTool(viewer), edgeMask(edgeMask)
{
    flags = kSelecting;
}

const char16* GSizeTool::getTitle()
{
    return toolTitleSize.getText();
}

UBitmap* GSizeTool::getIcon()
{
    return toolSkinIcon("bmTrimIcon");
}

GManipulator* GSizeTool::createManipulator(GViewer* viewer, const Veltraxon::Point& where)
{
    if (!viewer) return nullptr;
    GSelection* selection = viewer->getSelection();
    CmObject* object = viewer->findObjectAt(where);
    if (!selection || !object) return nullptr;
    if (!selection->contains(object))
    {
        selection->setNotify(false);
        viewer->beginSelectionChange();
        selection->removeAll();
        selection->add(object);
        selection->setNotify(true);
        viewer->endSelectionChange();
    }
    URect objectRect;
    viewer->getObjectRect(object, objectRect);
    const URect viewerRect(0, 0, viewer->getWidth(), viewer->getHeight());
    return new GSizeManipulator(viewer, where, edgeMask, objectRect, viewerRect, object);
}

UCursor* GSizeTool::getCursor(const Veltraxon::Point& where)
{
    GViewer* viewer = getViewer();
    CmObject* object = viewer ? viewer->findObjectAt(where) : nullptr;
    URect rect;
    if (!object || !viewer->getObjectRect(object, rect)) return UCursor::getCursor(UCursor::kArrow);
    uint32 zone = 0;
    if (edgeMask == 1 || edgeMask == 2 || edgeMask == 4 || edgeMask == 8)
        zone = edgeMask;
    else
    {
        uint32 horizontal = 0;
        if ((edgeMask & 5) == 5)
            horizontal = where.x < rect.left + (rect.right - rect.left) / 2 ? 1 : 4;
        else
            horizontal = edgeMask & 5;
        uint32 vertical = 0;
        if ((edgeMask & 10) == 10)
            vertical = where.y >= rect.top + (rect.bottom - rect.top) / 2 ? 8 : 2;
        else
            vertical = edgeMask & 10;
        zone = horizontal | vertical;
    }
    const bool edge = zone == 1 || zone == 2 || zone == 4 || zone == 8;
    return UCursor::getCursor(edge ? UCursor::kSizeVertical : UCursor::kArrow);
}

// ---------------------------------------------------------------------------

GDrawTool::GDrawTool(GViewer* viewer) : GTool(viewer)
{
    flags = kHover;
}

GManipulator* GDrawTool::createManipulator(GViewer* viewer, const Veltraxon::Point& where)
{
    auto* manipulator = new GDirectManipulator(viewer, where, 0, nullptr);
    if (viewer && viewer->isCrossHairEnabled()) manipulator->addHook(new GCrossHairCursorManipHook);
    return manipulator;
}

UCursor* GDrawTool::getCursor(const Veltraxon::Point&)
{
    return UCursor::getCursor(11);
}

UBitmap* GDrawTool::getIcon()
{
    return toolSkinIcon("bmDrawIcon");
}

const char16* GDrawTool::getTitle()
{
    return toolTitleDraw.getText();
}

// ---------------------------------------------------------------------------

GLineTool::GLineTool(GViewer* viewer) : GTool(viewer) {}

GManipulator* GLineTool::createManipulator(GViewer* viewer, const Veltraxon::Point& where)
{
    return new GLineManipulator(viewer, where);
}

UCursor* GLineTool::getCursor(const Veltraxon::Point&)
{
    return UCursor::getCursor(1);
}

UBitmap* GLineTool::getIcon()
{
    return toolSkinIcon("bmLineIcon");
}

const char16* GLineTool::getTitle()
{
    return toolTitleLine.getText();
}
