#include "app/projectwindow/parrangeeditarea.h"

#include "app/projectwindow/parrangecontroller.h"
#include "app/projectwindow/parrangeviewsupport.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/tracklist/ptrackcontrollist.h"
#include "editors/tracklist/ptrackcontrolmemory.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/description/fviewnode.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollview.h"
#include "model/project/ptracklist.h"

namespace
{

// The event area the skin asks for. A window lets its views go before its
// controllers, so the area leaves its controller's edit views when it goes:
// the controller never reaches an area its window has let go.
class PArrangeEventArea : public PTrackViewList
{
public:
    PArrangeEventArea(const URect& frame, PTrackList* list, PArrangeController& owner)
        : PTrackViewList(frame, list), owner(&owner)
    {
        owner.addEditView(this);
    }
    PArrangeEventArea(const PArrangeEventArea&) = delete;
    PArrangeEventArea& operator=(const PArrangeEventArea&) = delete;
    ~PArrangeEventArea() override
    {
        if (owner) owner->removeEditView(this);
    }
    CmObject* clone() const override { return nullptr; }

private:
    PArrangeController* owner;
};

// The area's container: a frame of the project window controller's unit, so
// that a click makes the unit active and the area joins the unit again each
// time the window shows it. The unit holds its viewers; a container that goes
// takes its area out of the unit first, so the area goes with the window's
// views and never waits for its controller's end.
class PArrangeEditAreaFrame : public GEditFrame
{
public:
    PArrangeEditAreaFrame(const URect& frame, PArrangeController& owner) : GEditFrame(frame, &owner) {}
    PArrangeEditAreaFrame(const PArrangeEditAreaFrame&) = delete;
    PArrangeEditAreaFrame& operator=(const PArrangeEditAreaFrame&) = delete;
    ~PArrangeEditAreaFrame() override
    {
        if (!area) return;
        if (GEditUnitController* unit = area->getUnitController()) unit->removeViewer(area);
        area->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }

    // Held until the container goes.
    void setArea(PArrangeEventArea* shown)
    {
        shown->retain();
        if (area) area->releaseRef();
        area = shown;
    }

private:
    PArrangeEventArea* area = nullptr;
};

} // namespace

namespace PArrangeEditArea
{

URect listRect(FViewNode* node, PTrackList* list)
{
    URect rect = node->getRect();
    if (rect.getHeight() <= 0)
        rect.bottom = rect.top + list->getTotalHeight() + (node->getAttribute("separated") ? 5 : 0);
    return rect;
}

UView* create(PArrangeController& controller, PTrackList* list, FViewNode* node)
{
    const URect rect = listRect(node, list);
    const bool scrollBar = node->getBoolAttribute("vScrollbar", true);
    const bool zoomSlider = scrollBar && node->getBoolAttribute("zoomSlider", true);
    const int32 width = rect.getWidth(), height = rect.getHeight();
    const URect local(0, 0, width, height);
    auto* container = new PArrangeEditAreaFrame(rect, controller);
    auto* area = new PArrangeEventArea(local, list, controller);
    // Its top stays where the scroll value puts it; the bottom follows the
    // visible height, which the area keeps as its least height.
    area->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
    // The red bar at the punch-in while Record leads in: without it the
    // transport seems to record from where the lead-in began.
    area->ensureDropInCursor();
    container->setArea(area);
    // The time editor places the area below its ruler: same scale, same
    // horizontal scroll value, and the area becomes a viewer of the unit.
    UScrollView* scroll = nullptr;
    if (PTimeEditController* timeEdit = controller.getTimeEditController())
    {
        scroll = timeEdit->embedTimeView(&controller, container, area, local, scrollBar ? 1 : 0);
        // An editor the controller is no unit of still lends its scale.
        if (!area->getTimeScale()) area->setTimeScale(timeEdit->getTimeScale());
    }
    if (!scroll)
    {
        scroll = new UScrollView(
            local, area, UScrollView::kTransparentClient | (scrollBar ? UScrollView::kVerticalBar : 0));
        scroll->setAttachment(UView::kAttachAll);
        container->addView(scroll);
    }
    // Rows and headers scroll together; this view's bar sets the range.
    scroll->setScrollValues(scroll->getScrollValue(false), list->getScrollValue());
    const UScheme* scheme = UScheme::getDefault();
    if (zoomSlider && scheme)
    {
        const int32 barWidth = scheme->getMetric(UScheme::kScrollBarWidth);
        const int32 memory = PArrangeViewSupport::skinSize("trackMemSize", kDefaultMemoryHeight);
        const int32 sliderTop = height - kZoomSliderHeight;
        auto* buttons =
            new PTrackControlMemory(URect(width - barWidth, sliderTop - memory, width, sliderTop), list);
        buttons->setAttachment(UView::kAttachRight | UView::kAttachBottom);
        container->addView(buttons);
        if (UView* slider =
                scheme->createControl(UScheme::kSlider, URect(width - barWidth, sliderTop, width, height),
                                      nullptr, 1, list->getHeightValue()))
        {
            slider->setAttachment(UView::kAttachRight | UView::kAttachBottom);
            container->addView(slider);
        }
        scroll->setBarInsets(URect(-1, -1, -1, memory + kZoomSliderHeight));
    }
    // The rows come with the list's first notice, as the header column's do.
    area->update(list, 0);
    return container;
}

UView* createTrackControls(PTrackList* list, FViewNode* node)
{
    const URect rect = listRect(node, list);
    auto* headers = new PTrackControlList(URect(0, 0, rect.getWidth(), rect.getHeight()), list);
    if (node->getAttribute("adjustHeight")) headers->setAdjustHeight(true);
    headers->setHeightScale(list->getHeightScale());
    headers->setAttachment(UView::kAttachLeft | UView::kAttachRight);
    // The column refits when the visible height changes.
    headers->setSizeFollows(true);
    // The event area's scroll view sets the shared value's range.
    auto* scroll =
        new UScrollView(rect, headers, UScrollView::kTransparentClient | UScrollView::kOwnVerticalRange);
    scroll->setScrollValues(nullptr, list->getScrollValue());
    scroll->setAttachment(UView::kAttachLeft | UView::kAttachRight);
    headers->update(list, 0);
    return scroll;
}

} // namespace PArrangeEditArea
