// The views of a time editor: the frame with the ruler in its scroll view and
// the corner menu, the lanes' work area and corner views, and the scroll-bar
// row with the horizontal scroll bar and the zoom slider; and keeping them
// lined up when a lane's left column changes width.

#include "base/settings/fdefaultpool.h"
#include "editors/timeedit/peditunitcontroller.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timeedit/pzoommemory.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescalevalues.h"
#include "editors/timescale/ptimescaleview.h"
#include "editors/timeview/ptimeview.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/uframe.h"

#include <algorithm>

namespace
{

// Ruler height when the skin gives no usable "rulerHeight". The preset width below is the same
// kind of fallback, for "zoomLocWidth"; the other sizes are used as they stand.
constexpr int32 kTimeFrameRulerHeight = 20;
constexpr int32 kTimeFrameZoomPresetWidth = 16;
constexpr int32 kTimeFrameInfoHeight = 28;
constexpr int32 kTimeFrameOverviewHeight = 38;
constexpr int32 kTimeFrameZoomSliderWidth = 80;
constexpr int32 kTimeFrameStyle = 14847;

// An integer setting of the skin's description, else the fallback.
int32 timeFrameSkinInteger(const char* name, int32 fallback)
{
    // A value counts only when it parses and lies in 1 to 10000. A skin that says 0 gets the
    // fallback, so it cannot collapse a view this way.
    UIDescription* description = UGuiDescription::getDescription();
    Veltraxon::String text;
    if (!description || !description->getInfo(name, text)) return fallback;
    int64 value = 0;
    if (!text.scanInt64(0, value) || value <= 0 || value > 10000) return fallback;
    return static_cast<int32>(value);
}

UBitmapFont* timeFrameSkinFont(const char* name)
{
    UIDescription* description = UGuiDescription::getDescription();
    return description ? description->getBitmapFont(name) : nullptr;
}

int32 timeFrameScrollBarSize()
{
    const UScheme* scheme = UScheme::getDefault();
    const int32 size = scheme ? scheme->getMetric(UScheme::kScrollBarWidth) : 0;
    // Without a scheme, or with a metric of zero or less, 15 pixels are used, so the layout sums
    // never work with an empty scroll-bar strip.
    return size > 0 ? size : 15;
}

} // namespace

// Lays the frame out from top to bottom: y is the first free row and moves down past each panel
// that is really shown. There are three outcomes: a single foreign unit fills the rest by itself,
// a single unit with kOwnView does so with its own work view, and all other cases get the ruler
// and the scroll-bar row.
UView* PTimeEditController::createMainView(const Veltraxon::Rect& rect)
{
    FDefaults* defaults = getDefaults();
    const int32 rulerHeight = timeFrameSkinInteger("rulerHeight", kTimeFrameRulerHeight);
    const int32 s = timeFrameScrollBarSize();
    const URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    const int32 width = local.getWidth();
    const int32 bottom = local.getHeight();
    auto* frame = new UBaseView(rect, kTimeFrameStyle, nullptr);
    frameView = frame;
    // Noted before the ruler's own unit is added further down. The work view is therefore chosen
    // by this bit and not by a new count of the units.
    setFlagBit(kSingleUnit, countUnits() == 1);

    GEditUnitController* first = countUnits() > 0 ? getUnitAt(0) : nullptr;
    insetLeft = 0;
    insetRight = 0;
    bool noLinearModes = false;
    // The widest column wins on each side, so the lanes share one left and one right edge: left
    // insets of 80 and 120 give 120. One unit with kNoLinearModes is enough to withdraw the linear
    // modes for the whole editor.
    forEachTimeUnit(
        [&](PEditUnitController& unit)
        {
            insetLeft = std::max(insetLeft, unit.getInsetLeft());
            insetRight = std::max(insetRight, unit.getInsetRight());
            if (unit.getUnitFlags() & PEditUnitController::kNoLinearModes) noLinearModes = true;
        });
    updateScaleRange();

    // The single unit's tool bar heads the frame; the rest goes below it.
    UView* toolbar = countUnits() == 1 ? first->createToolbar(this) : nullptr;
    int32 y = toolbar ? toolbar->getFrameRect().getHeight() : 0;
    toolbarBottom = y;
    int32 number = 1;
    if (!(flags & kNoInfoView))
    {
        // The line is created even when the settings hide it, so that it can be shown later. Only
        // a shown line moves y, and by its real bottom edge, which may differ from the height
        // asked for.
        infoView = createInfoView(URect(0, y, width, y + kTimeFrameInfoHeight));
        if (infoView)
        {
            // The controller keeps a reference of its own: the line may be hidden.
            infoView->retain();
            infoView->setAttachment(UView::kAttachLeft | UView::kAttachRight);
            // Hidden takes a stored 0. With no defaults or no such key the line is shown.
            const bool hidden = defaults && defaults->getInt("Show Info", number) && number == 0;
            if (!hidden)
            {
                frame->addView(infoView);
                y = infoView->getFrameRect().bottom;
            }
        }
    }
    // Null for a unit of another class; the type test must come before the cast.
    auto* unit =
        first && first->isA("PEditUnitController") ? static_cast<PEditUnitController*>(first) : nullptr;
    if (countUnits() == 1)
    {
        if (!unit)
        {
            // A unit that is not a time unit gets all the remaining space. No ruler, corner views
            // or scroll-bar row are built for it, so those members are not set on this path.
            if (UView* own = first->createMainView(URect(0, y, width, bottom)))
            {
                own->setAttachment(UView::kAttachAll);
                frame->addView(own);
            }
            installToolbar(toolbar, frame);
            return frame;
        }
        bool alwaysShown = false;
        overviewView = unit->createOverview(URect(0, y, width, y + kTimeFrameOverviewHeight), alwaysShown);
        if (overviewView)
        {
            overviewView->retain();
            overviewView->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
            // The number left over from "Show Info" does no harm, because it counts only after
            // this key was read too. alwaysShown overrides a stored 0.
            const bool hidden = defaults && defaults->getInt("Show Overview", number) && number == 0;
            if (!hidden || alwaysShown)
            {
                frame->addView(overviewView);
                y = overviewView->getFrameRect().bottom;
            }
        }
        // Such a unit draws down to the bottom of the frame and is told the left and right edges
        // of the time area, since no ruler or scroll-bar row marks them.
        if (unit->getUnitFlags() & PEditUnitController::kOwnView)
        {
            if (UView* own = unit->createWorkView(URect(0, y, width, bottom), insetLeft, width - insetRight))
            {
                own->setAttachment(UView::kAttachAll);
                frame->addView(own);
            }
            installToolbar(toolbar, frame);
            timeScale->setFlag(PTimeScale::kOffersLinearModes, !noLinearModes);
            timeScale->setLinearZoom();
            return frame;
        }
    }

    // 6 is 2 + 4: the scale menu at the right end, and ticks left on.
    if (UView* container = createRuler(URect(insetLeft, y, width - insetRight, y + rulerHeight), 6))
    {
        frame->addView(container);
        if (ruler)
        {
            // The ruler becomes the viewer of a unit of its own. That unit joins after the insets
            // were collected, so it has no part in them.
            auto* rulerUnit = new PEditUnitController;
            rulerUnit->setUnitFlags(PEditUnitController::kRulerUnit);
            addUnit(rulerUnit);
            rulerUnit->addViewer(ruler);
        }
    }

    // The lanes take what is left between the ruler and the scroll-bar row: with y = 28, a ruler
    // of 20, a height of 600 and s = 15 they run from 48 to 585.
    const URect work(0, y + rulerHeight, width, bottom - s);
    if ((flags & kSingleUnit) && unit)
    {
        if (UView* view = unit->createWorkView(work, insetLeft, width - insetRight))
        {
            view->setAttachment(UView::kAttachAll);
            frame->addView(view);
        }
        // Left corners are asked for only when there is a left column to fill. The right ones are
        // requested even at zero width, and the unit may return null for any of them.
        if (insetLeft > 0)
        {
            topLeftView = unit->createTopLeftView(URect(0, y, insetLeft, y + rulerHeight));
            bottomLeftView = unit->createBottomLeftView(URect(0, bottom - s, insetLeft, bottom));
        }
        topRightView = unit->createTopRightView(URect(width - insetRight, y, width, y + rulerHeight));
        bottomRightView = unit->createBottomRightView(URect(width - insetRight, bottom - s, width, bottom));
        for (UView* corner : {topLeftView, bottomLeftView, topRightView, bottomRightView})
            if (corner) frame->addView(corner);
    }
    if (toolbar)
        installToolbar(toolbar, frame);
    else if (UView* old = GEditController::findToolbar(frame))
    {
        // With no tool bar for this layout, one still found in the frame is taken out first and
        // its reference dropped after that.
        frame->removeView(old);
        old->releaseRef();
    }

    // The row lines up with the ruler on the left and stops s + 1 pixels before the right inset.
    // With a width of 1000, insets of 120 and 0 and s = 15 it spans 120 to 984.
    scrollBarArea = buildScrollBarArea(URect(insetLeft, bottom - s, width - insetRight - s - 1, bottom));
    frame->addView(scrollBarArea);
    timeScale->setFlag(PTimeScale::kOffersLinearModes, !noLinearModes);
    timeScale->setLinearZoom();
    return frame;
}

// Divides the row from the right: the zoom slider, the optional preset button, then the scroll bar
// with the rest. A width of 864 with a 16 pixel button gives the bar 0 to 768, the button 768 to
// 784 and the slider 784 to 864. Without a scheme the area comes back empty, but never null.
UView* PTimeEditController::buildScrollBarArea(const Veltraxon::Rect& rect)
{
    auto* area = new UView(rect);
    area->setAttachment(UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
    const int32 width = rect.right - rect.left;
    const int32 height = rect.bottom - rect.top;
    const int32 zoomLocWidth = timeFrameSkinInteger("zoomLocWidth", kTimeFrameZoomPresetWidth);
    const int32 reserved = kTimeFrameZoomSliderWidth + ((flags & kZoomPresetButton) ? zoomLocWidth : 0);
    const UScheme* scheme = UScheme::getDefault();
    if (!scheme) return area;
    // The bar is attached on all sides and takes up any change of width, while the button and the
    // slider keep their size at the right edge. The clamp avoids a negative width in a very narrow
    // frame.
    if (UView* bar = scheme->createControl(
            UScheme::kScrollBar, URect(0, 0, std::max(0, width - reserved), height), nullptr, 0, scrollValue))
    {
        bar->setAttachment(UView::kAttachAll);
        area->addView(bar);
    }
    if (flags & kZoomPresetButton)
    {
        const int32 right = width - kTimeFrameZoomSliderWidth;
        auto* presets = new PZoomMemory(URect(std::max(0, right - zoomLocWidth), 0, right, height), this);
        presets->setAttachment(UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
        area->addView(presets);
    }
    if (UView* slider = scheme->createControl(UScheme::kSlider,
                                              URect(width - kTimeFrameZoomSliderWidth, 0, width, height),
                                              nullptr, 528, timeScale->getZoomValue()))
    {
        slider->setAttachment(UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
        area->addView(slider);
        // A plain pointer without a reference of its own; the slider belongs to the area.
        zoomSlider = slider;
    }
    return area;
}

// Builds a container holding a scroll view that holds the ruler. The bits of rulerFlags: 1 a
// UFrame as container, 2 the scale menu at the right, 4 keep the ticks, 8 transparent, 16 bitmap
// fonts from the skin.
UView* PTimeEditController::createRuler(const Veltraxon::Rect& rect, int32 rulerFlags)
{
    const int32 s = timeFrameScrollBarSize();
    UView* container = nullptr;
    if (rulerFlags & 1)
        container = new UFrame(URect(rect), 0, nullptr);
    else
        container = new UView(rect);
    URect r;
    container->getLocalRect(r);
    if (rulerFlags & 2) r.right -= s;
    // Gives back the reference taken by retain() below in an earlier call, before the pointer is
    // overwritten.
    if (ruler) ruler->releaseRef();
    UBitmapFont* small = (rulerFlags & 16) ? timeFrameSkinFont("bfRulerFont0") : nullptr;
    UBitmapFont* large = (rulerFlags & 16) ? timeFrameSkinFont("bfRulerFont1") : nullptr;
    // Both fonts are needed; if either is absent, the ordinary ruler is used.
    if (small && large)
        ruler = new PTimeScaleBitmapFontView(r, small, large);
    else
        ruler = new PTimeScaleView(r);
    ruler->setTimeScale(timeScale);
    if (!(rulerFlags & 4)) ruler->setViewerFlag(PTimeScaleView::kDrawsTicks, false);
    if (rulerFlags & 8) ruler->setViewerFlag(PTimeScaleView::kTransparent, true);
    if (const UScheme* scheme = UScheme::getDefault())
    {
        UColor colour;
        if (scheme->findColor("rulerback", colour)) ruler->setBackgroundBrush(UBrush(colour));
        if (scheme->findColor("rulerfore", colour)) ruler->setForegroundColour(colour);
    }
    // The controller's own reference, beside the scroll view's use of the ruler as its client. It
    // keeps the member valid if the views go first.
    ruler->retain();
    auto* scrollView = new UScrollView(r, ruler, UScrollView::kTransparentClient);
    scrollView->setAttachment(UView::kAttachLeft | UView::kAttachRight);
    // Sharing the controller's horizontal value is what moves the ruler together with the scroll
    // bar and the lanes. The null means that it has no vertical scrolling.
    scrollView->setScrollValues(scrollValue, nullptr);
    container->addView(scrollView);
    if (rulerFlags & 2)
    {
        auto* menu = new PTimeScaleMenu(URect(r.right, r.top - 1, r.right + s, r.bottom + 1), ruler);
        menu->setAttachment(UView::kAttachRight);
        container->addView(menu);
    }
    container->setAttachment(UView::kAttachLeft | UView::kAttachRight);
    // Called by hand, with the time scale as sender, once the ruler sits in its container.
    ruler->update(timeScale, 1);
    return container;
}

// Puts a lane's view into a scroll view inside parent. The bits of embedFlags: 2 adds a vertical
// zoom slider unless 1 is also set, 4 makes that slider 40 instead of 80 pixels high, 8 attaches
// left and right only. Returns null, with nothing changed, when parent or view is missing.
UScrollView* PTimeEditController::embedTimeView(GEditUnitController* unit, UView* parent, PTimeView* view,
                                                const Veltraxon::Rect& rect, int32 embedFlags)
{
    if (!parent || !view) return nullptr;
    URect place(rect);
    URect parentRect;
    parent->getLocalRect(parentRect);
    place.bound(parentRect);
    const int32 s = timeFrameScrollBarSize();
    const int32 sliderHeight = (embedFlags & 4) ? 40 : 80;
    const UScheme* scheme = UScheme::getDefault();
    if ((embedFlags & 2) && !(embedFlags & 1) && scheme)
    {
        if (UView* slider = scheme->createControl(
                UScheme::kSlider,
                URect(place.right - s, place.bottom - sliderHeight, place.right, place.bottom), nullptr, 514,
                view->getValueScale() ? view->getValueScale()->getZoomValue() : nullptr))
        {
            slider->setAttachment(UView::kAttachRight | UView::kAttachBottom);
            parent->addView(slider);
        }
        // The strip is set aside before the scroll view is made, so that the two do not overlap.
        place.right -= s;
    }
    auto* scrollView = new UScrollView(place, view, (embedFlags & 1) ? 130 : 128);
    scrollView->setAttachment((embedFlags & 8) ? (UView::kAttachLeft | UView::kAttachRight)
                                               : UView::kAttachAll);
    URect viewFrame(view->getFrameRect());
    // The view is only ever enlarged to fill its place: 400 by 300 in a place of 600 by 200
    // becomes 600 by 300. A larger side stays and is scrolled.
    if (viewFrame.getWidth() < place.getWidth()) viewFrame.right = viewFrame.left + place.getWidth();
    if (viewFrame.getHeight() < place.getHeight()) viewFrame.bottom = viewFrame.top + place.getHeight();
    view->setFrameRect(viewFrame, false);
    parent->addView(scrollView);
    // Only units of this controller join its time axis. The horizontal value is shared once a
    // ruler exists, while the vertical one stays the scroll view's own, so each lane scrolls up
    // and down by itself.
    if (unit && unit->getController() == this)
    {
        view->setTimeScale(timeScale);
        if (ruler) scrollView->setScrollValues(scrollValue, scrollView->getScrollValue(true));
        unit->addViewer(view);
    }
    return scrollView;
}

// Moves the edges of the time area after a side column changed width. A negative argument keeps
// that side as it is. Returns false without touching a view when nothing differs.
bool PTimeEditController::applyWorkAreaInsets(int32 left, int32 right, CmObject* sender)
{
    if (left < 0) left = insetLeft;
    if (right < 0) right = insetRight;
    if (left == insetLeft && right == insetRight) return false;
    const int32 dL = left - insetLeft;
    const int32 dR = right - insetRight;
    // Positive differences narrow a view from both sides: a left inset going from 100 to 120 moves
    // its left edge 20 pixels to the right.
    const auto widen = [](UView* view, int32 dl, int32 dr)
    {
        if (!view) return;
        URect place(view->getFrameRect());
        place.left += dl;
        place.right -= dr;
        view->setFrameRect(place, true);
    };
    // createRuler's container is not kept in a member, so it is reached as the third parent above
    // the ruler; the result is null when the chain is shorter.
    UView* rulerContainer = ruler && ruler->getParent() && ruler->getParent()->getParent()
                                ? ruler->getParent()->getParent()->getParent()
                                : nullptr;
    widen(rulerContainer, dL, dR);
    widen(scrollBarArea, dL, dR);
    // Corner views change the opposite way: as the time area gives up room, they grow by the same
    // amount at their inner edge.
    for (UView* view : {topRightView, bottomRightView})
        if (view)
        {
            URect place(view->getFrameRect());
            place.left -= dR;
            view->setFrameRect(place, true);
        }
    for (UView* view : {topLeftView, bottomLeftView})
        if (view)
        {
            URect place(view->getFrameRect());
            place.right += dL;
            view->setFrameRect(place, true);
        }
    forEachTimeUnit(
        [&](PEditUnitController& unit)
        {
            // The unit that reported the change is passed over. The others receive differences,
            // not absolute widths, so applying a change twice would shift them twice.
            if (static_cast<CmObject*>(&unit) != sender) unit.applyInsets(dL, dR);
        });
    // Stored only now, because the differences above are measured against the old insets. The
    // refresh and the refit must follow, so that they work with the new ones.
    insetLeft = left;
    insetRight = right;
    refreshViews(true);
    fitToView();
    return true;
}
