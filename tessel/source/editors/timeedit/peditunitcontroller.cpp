/*
 * Connects one lane's views with the time edit controller above it. Time views that join through
 * addViewer get the controller's scale, cursor and mouse time, and later scale changes reach them
 * through update(). A ruler described by a view node is built by the controller but joins this
 * unit as a viewer too. Most of the remaining methods are neutral answers for lanes to override.
 * The controller's class is checked before each cast, so a unit without a time edit controller
 * skips that work.
 */
#include "editors/timeedit/peditunitcontroller.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "editors/timeedit/pnudgecontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescaleview.h"
#include "editors/timeview/ptimeview.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/views/uscrollview.h"
#include "transport/time/ttime.h"

#include <cstring>

PEditUnitController::PEditUnitController()
{
    editingModeValue = new UIntValue(0, 1);
    editingModeValue->setValue(0);
    editingModeValue->setController(this, PTimeEditController::kEditingModeTag, false);
}

PEditUnitController::PEditUnitController(const PEditUnitController& other)
    : GEditUnitController(other), unitFlags(other.unitFlags), editingMode(other.editingMode),
      editingModeValue(other.editingModeValue)
{
    // The copy shares the value object with the original, so it needs a reference of its own to
    // match the release in the destructor.
    if (editingModeValue) editingModeValue->retain();
}

PEditUnitController::~PEditUnitController()
{
    if (editingModeValue) editingModeValue->releaseRef();
}

void PEditUnitController::collectTimeViews(std::vector<PTimeView*>& out) const
{
    for (int32 i = 0; i < countViewers(); ++i)
        if (GViewer* viewer = const_cast<PEditUnitController*>(this)->viewerAt(i))
            if (viewer->isA("PTimeView")) out.push_back(static_cast<PTimeView*>(viewer));
}

void PEditUnitController::update(CmObject* sender, int32 code)
{
    if (sender && sender->isA("PTimeScale"))
    {
        // The views are gathered into a separate list first, so the loop does not walk the unit's
        // viewers while the views react to the change.
        std::vector<PTimeView*> views;
        collectTimeViews(views);
        for (PTimeView* view : views)
        {
            view->update(sender, code);
            view->invalidate();
        }
        // A scale change ends here and is not passed to the base class.
        return;
    }
    if (sender == editingModeValue)
    {
        // Goes through the virtual setEditingMode, so a lane that overrides it also sees changes
        // made through the value.
        setEditingMode(editingModeValue->getValue());
        return;
    }
    GEditUnitController::update(sender, code);
}

bool PEditUnitController::notify(FMessage& message)
{
    if (message.isMessage("Editor Broadcast")) return GCommandManager::answer(message, 2);
    return GEditUnitController::notify(message);
}

UValue* PEditUnitController::findValue(const char8* name)
{
    if (name && std::strcmp(name, "editingMode") == 0) return editingModeValue;
    return nullptr;
}

UView* PEditUnitController::createView(const char8* name, FViewNode* node)
{
    // The node alone decides what is built; without one there is no view, whatever the name.
    if (node) return createViewFromNode(node);
    (void)name;
    return nullptr;
}

void PEditUnitController::setActive(bool state)
{
    // The base switches the state first; the focused time view then follows up, on deactivation as
    // well as on activation.
    GEditUnitController::setActive(state);
    if (GViewer* focus = focusViewer())
        if (focus->isA("PTimeView")) static_cast<PTimeView*>(focus)->onSelectionFollowUp();
}

bool PEditUnitController::makeActive()
{
    // A ruler unit refuses to become the active one, so activating it leaves the controller's
    // active unit as it was.
    if (unitFlags & kRulerUnit) return false;
    GEditController* controller = getController();
    return controller && controller->setActiveUnit(this);
}

void PEditUnitController::addViewer(GViewer* viewer)
{
    GEditUnitController::addViewer(viewer);
    if (!viewer || !viewer->isA("PTimeView")) return;
    auto* view = static_cast<PTimeView*>(viewer);
    // Set even when no time edit controller is present; only the steps below depend on one.
    view->setUnitController(this);
    GEditController* controller = getController();
    if (!controller || !controller->isA("PTimeEditController")) return;
    auto* timeController = static_cast<PTimeEditController*>(controller);
    // The width is fitted to the time scale before the cursor and mouse line are placed at their
    // pixel positions.
    view->fitWidthToTimeScale();
    view->setCursorPosition(timeController->getCursorPixel(), false);
    view->setPositionLine(timeController->getMouseTimePixel(), false);
    view->showCursor(true);
}

UView* PEditUnitController::createWorkView(const Veltraxon::Rect&, int32, int32)
{
    return nullptr;
}

bool PEditUnitController::getContentStart(TTime& time)
{
    // The time is filled in although the answer is false. Together with getContentEnd this gives
    // callers a default range of 0 to 10 seconds.
    time.setTime(TTime(TTimeDomain::secondsDomain, 0.0));
    return false;
}

bool PEditUnitController::getContentEnd(TTime& time)
{
    time.setTime(TTime(TTimeDomain::secondsDomain, 10.0));
    return false;
}

UView* PEditUnitController::createViewFromNode(FViewNode* node)
{
    if (!node || node->getName() != "TimeScale") return nullptr;
    // Each attribute adds one bit. With no attributes given, frame, menu and grid are on: 1 + 2 +
    // 4 = 7. A node with grid off and transparent on gives 1 + 2 + 8 = 11.
    int32 rulerFlags = 0;
    if (node->getBoolAttribute("frame", true)) rulerFlags |= 1;
    if (node->getBoolAttribute("menu", true)) rulerFlags |= 2;
    if (node->getBoolAttribute("grid", true)) rulerFlags |= 4;
    if (node->getBoolAttribute("transparent", false)) rulerFlags |= 8;
    if (node->getBoolAttribute("bitmapfonts", false)) rulerFlags |= 16;
    GEditController* controller = getController();
    if (!controller || !controller->isA("PTimeEditController")) return nullptr;
    auto* timeController = static_cast<PTimeEditController*>(controller);
    UView* container = timeController->createRuler(node->getRect(), rulerFlags);
    // The ruler is fetched separately because createRuler returns the view to place in the frame,
    // while the unit needs the PTimeScaleView itself as a viewer.
    if (PTimeScaleView* made = timeController->getRuler())
    {
        addViewer(made);
        if (node->getBoolAttribute("noRightMouse", false))
            made->setViewerFlag(PTimeScaleView::kNoRightClickMenu, true);
    }
    return container;
}

CmObject* PEditUnitController::findSubController(const char8* name)
{
    if (name && std::strcmp(name, "nudge") == 0) return PNudgeController::getInstance();
    return nullptr;
}

void PEditUnitController::mapTransportTime(const TTime& in, TTime& out)
{
    // The lane's time equals transport time by default. A lane that overrides this must override
    // unmapTime as its inverse.
    out.setTime(in);
}

void PEditUnitController::unmapTime(const TTime& in, TTime& out)
{
    out.setTime(in);
}

PEditUnitController* PEditUnitController::setEditingMode(int32 mode)
{
    // The value object is not written here, so a call from update() does not set off another
    // change.
    editingMode = mode;
    return this;
}

void PEditUnitController::applyInsets(int32 dLeft, int32 dRight)
{
    UView* frame = getFrame();
    if (!frame) return;
    // The edges of the first scroll view that shows a time view are noted before anything moves,
    // so the second loop sorts the children by the old layout.
    int32 workLeft = 0;
    int32 workRight = 0;
    for (UView* child : frame->subViews())
        if (child->isA("UScrollView"))
        {
            UView* content = static_cast<UScrollView*>(child)->getContentView();
            if (content && content->isA("PTimeView"))
            {
                workLeft = child->getFrameRect().left;
                workRight = child->getFrameRect().right;
                break;
            }
        }
    for (UView* child : frame->subViews())
    {
        URect place(child->getFrameRect());
        const uint32 attach = child->getAttachment();
        if (place.right <= workLeft)
        {
            // With a work area of 100 to 500 and dLeft 20, a left neighbour at 0 to 100 grows to 0
            // to 120 if attached left; otherwise it shifts to 20 to 120 and keeps its width.
            place.right += dLeft;
            if (!(attach & UView::kAttachLeft)) place.left += dLeft;
        }
        else if (place.left >= workRight)
        {
            // Mirrors the left side: with dRight 10, a neighbour at 500 to 600 becomes 490 to 600
            // if attached right, else 490 to 590.
            place.left -= dRight;
            if (!(attach & UView::kAttachRight)) place.right -= dRight;
        }
        else if (place.left == workLeft)
        {
            // The work area gives up what its neighbours gain, so 100 to 500 becomes 120 to 490.
            // Other children starting at the same left edge are narrowed alike and stay aligned
            // with it.
            place.left += dLeft;
            place.right -= dRight;
        }
        else
            continue;
        child->setFrameRect(place, true);
    }
}
