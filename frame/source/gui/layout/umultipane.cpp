/*
 * Keeps a list of panes and, outside a resize, holds only the one on show as a child view, so
 * switching means detaching one pane and attaching another. Tab clicks, the key shortcut and the
 * bound value all end in setActivePane, which records the index and passes it on to the value. The
 * list holds one reference per pane, and being a child takes a second one, which is released by
 * whatever code detaches the pane. updateTabs computes the tab row that drawing and hit testing
 * both read, so the two agree on where a tab lies.
 */
#include "gui/layout/umultipane.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"

#include <algorithm>

using Veltraxon::Point;
using Veltraxon::Rect;

// ---------------------------------------------------------------- tab titles

int32 UTabTitles::measure(const char16* title, bool bold)
{
    // A null or empty title has no width; updateTabs then adds no padding if no pane has a title.
    if (!title || !*title) return 0;
    UFont font(UScheme::getDefault()->getFont(UScheme::kTabFont));
    font.setStyle(bold ? 1 : 0);
    return font.getStringWidth(title);
}

// Drops one character at a time from the end and measures again with the ellipsis attached:
// "Mixer" is tried as "Mixe…", then "Mix…", and so on. The last attempt is the ellipsis alone; if
// even that is too wide, the result is empty. A null title counts as empty. `bold` must match the
// style the title is drawn in, or the measured width is not the drawn one.
Veltraxon::String UTabTitles::fit(const char16* title, int32 width, bool bold)
{
    std::u16string text(title ? title : u"");
    if (measure(text.c_str(), bold) <= width) return Veltraxon::String(text.c_str());
    while (!text.empty())
    {
        text.pop_back();
        const std::u16string candidate = text + u"\u2026";
        if (measure(candidate.c_str(), bold) <= width) return Veltraxon::String(candidate.c_str());
    }
    return Veltraxon::String(u"");
}

// ---------------------------------------------------------------- multi pane

namespace
{

int32 optionsOf(int32 style)
{
    return ((style & UMultiPane::kSkipResize) ? 1 : 0) | ((style & UMultiPane::kHideTabs) ? 2 : 0) |
           ((style & UMultiPane::kHideFrame) ? 4 : 0) | ((style & UMultiPane::kRespectValue) ? 8 : 0);
}

} // namespace

UMultiPane::UMultiPane() = default;

UMultiPane::UMultiPane(const Rect& frameRect, int32 styleBits)
    : UView(frameRect), style(styleBits), options(optionsOf(styleBits))
{
    // The content rectangle has to be set here because it depends on the tab style; the returned
    // copy is not needed. Focus is requested so that onKeyDown can receive the switching shortcut.
    URect content;
    updateSizeRect(content);
    setWantsFocus(true);
}

UMultiPane::UMultiPane(const UMultiPane& other)
    : UView(other), panes(other.panes), style(other.style), options(other.options), tabWidth(other.tabWidth),
      fixedTabWidth(other.fixedTabWidth), tabArea(other.tabArea), activePane(other.activePane),
      value(other.value), windowActive(other.windowActive)
{
    // The copy shares the panes and the value with the original, so it takes its own references
    // and registers itself as a dependent. The destructor gives back exactly these.
    for (UView* pane : panes)
        pane->retain();
    if (value)
    {
        value->retain();
        value->addDependent(this);
    }
}

UMultiPane::~UMultiPane()
{
    // The pane on show is in the list and a child: each holds a reference.
    while (UView* child = getFirstSubView())
    {
        // A shown pane is erased from the list before its two references go, so the loop over the
        // remaining panes below releases only those that were not on show.
        auto found = std::find(panes.begin(), panes.end(), child);
        if (found != panes.end())
        {
            panes.erase(found);
            child->releaseRef(); // the list's reference
        }
        UView::removeView(child);
        child->releaseRef(); // the child's
    }
    for (UView* pane : panes)
        pane->releaseRef();
    panes.clear();
    if (value)
    {
        // Deregistering comes before the release, since the release may drop the last reference to
        // the value.
        value->removeDependent(this);
        value->releaseRef();
    }
}

// An index out of range, such as the initial -1, gives null; setActivePane relies on this to
// attach nothing.
UView* UMultiPane::getPane(int32 index) const
{
    return index >= 0 && index < countPanes() ? panes[size_t(index)] : nullptr;
}

int32 UMultiPane::tabHeight() const
{
    return UScheme::getDefault()->getMetric(UScheme::kTabHeight);
}

// Stores the content rectangle, in frame-relative coordinates, and also returns it through `out`.
// With a frame of 400 by 300 and a tab height of 20, top tabs give 8, 34, 392, 292: the top is 4
// plus one and a half rows, because the tab row itself is shifted down by half a row. Bottom tabs
// give 8, 4, 392, 272.
URect& UMultiPane::updateSizeRect(URect& out)
{
    const int32 tab = tabHeight();
    URect r(8, 4, frame.getWidth() - 8, frame.getHeight() - 8);
    if (style & kTabsTop) r.top += tab + tab / 2;
    if (style & kTabsBottom) r.bottom -= tab;
    contentRect = r;
    out = r;
    return out;
}

void UMultiPane::updateTabs()
{
    if (!isAttached() || (style & kHideTabs)) return;
    const int32 count = countPanes();
    if (fixedTabWidth > 0)
        tabWidth = fixedTabWidth;
    else
    {
        // All tabs share one width, that of the widest title plus 18. Titles are measured bold
        // because the active tab is drawn bold, so switching tabs does not change the width. If
        // the row would be wider than the frame, the frame is divided evenly: three tabs of 100 in
        // a frame of 240 become 80 each. The product is taken in 64 bits so that it cannot
        // overflow.
        int32 widest = 0;
        for (UView* pane : panes)
            widest = std::max(widest, UTabTitles::measure(pane->getTitle().text16(), true));
        tabWidth = widest ? widest + 18 : 0;
        if (count > 0 && int64(tabWidth) * count > frame.getWidth()) tabWidth = frame.getWidth() / count;
    }
    const int32 tab = tabHeight();
    URect area(8, 0, frame.getWidth() - 16, frame.getHeight());
    if (style & kTabsTop)
        area.bottom = tab;
    else
        area.top = frame.getHeight() - tab;
    // The tab row is as wide as its tabs, centred, and half a row lower.
    area.right = area.left + tabWidth * count;
    // With a frame 400 wide and two tabs of 100, the row runs from 100 to 300. A top row 20 high
    // then moves from 0..20 to 10..30.
    const int32 width = area.getWidth();
    area.left = (frame.getWidth() - width) / 2;
    area.right = area.left + width;
    area.offset(0, area.getHeight() / 2);
    tabArea = area;
}

void UMultiPane::setActivePane(int32 index)
{
    UWindow* window = getWindow();
    if (window) window->setUpdateLocked(true);
    // The base class's removeView is named outright; this class's own override would also take the
    // pane out of the list.
    while (UView* child = getFirstSubView())
    {
        UView::removeView(child);
        child->releaseRef(); // the child's reference; the pane list keeps its own
    }
    if (UView* pane = getPane(index))
    {
        UView::addView(pane);
        pane->retain(); // the list's reference stays the list's
        FMessage message("SetActivePane");
        message.setObject("View", pane, 0);
        message.setInt("Index", index);
        pane->notify(message);
    }
    // The index is stored before the value is edited. When the value reports the change back,
    // update finds it equal to activePane and returns, so the switch does not run a second time.
    activePane = index;
    if (value) value->editValue(index);
    if (window && window->isDeferredDrawing())
    {
        window->setUpdateLocked(false);
        window->drawNow(true);
    }
}

// The first pane is shown at once, unless kRespectValue leaves the choice to the value when the
// view is attached. The value's maximum is raised to the last index, so a third pane makes it at
// least 2; a larger maximum is kept. A null pane is refused.
bool UMultiPane::addView(UView* pane)
{
    if (!pane) return false;
    panes.push_back(pane);
    if (countSubViews() == 0 && !(style & kRespectValue)) setActivePane(0);
    updateTabs();
    if (value && value->getMax() < countPanes() - 1) value->setMax(countPanes() - 1);
    return true;
}

bool UMultiPane::removeView(UView* pane)
{
    auto found = std::find(panes.begin(), panes.end(), pane);
    if (found == panes.end()) return false;
    panes.erase(found);
    // Only the pane on show is a child and has the second reference. When it goes, the first pane
    // left in the list takes its place; removing a hidden pane leaves the display alone.
    if (pane->getParent() == this)
    {
        UView::removeView(pane);
        pane->releaseRef(); // the child's reference; the list's goes to the caller
        setActivePane(0);
    }
    return false;
}

void UMultiPane::setValue(UValue* given)
{
    if (value)
    {
        value->removeDependent(this);
        value->releaseRef();
    }
    value = given;
    if (!value) return;
    // The range is widened before the index is written, so that the index lies within it. This
    // view becomes a dependent only afterwards, so its own write does not come back through
    // update.
    if (value->getMax() < countPanes() - 1) value->setMax(countPanes() - 1);
    if (activePane >= 0) value->setValue(activePane);
    value->retain();
    value->addDependent(this);
}

void UMultiPane::update(CmObject* sender, int32)
{
    // Notices from other senders are ignored, and so is a value that already matches the pane on
    // show, which is the usual echo of setActivePane.
    if (!value || sender != value || value->getValue() == activePane) return;
    setActivePane(value->getValue());
    invalidate();
}

bool UMultiPane::windowActivated(bool active)
{
    // The tabs are drawn differently in an active window, so a repaint is needed, but only when
    // the state really changes.
    if (active != windowActive)
    {
        windowActive = active;
        invalidate();
    }
    return UView::windowActivated(active);
}

UBrush* UMultiPane::getBackgroundBrush()
{
    return const_cast<UBrush*>(&UScheme::getDefault()->getBrush(17));
}

bool UMultiPane::onKeyDown(const UKeyCode& key)
{
    const int32 count = countPanes();
    // Without panes there is nothing to switch to.
    if (key.virtualKey == 2 && (key.modifiers & UKeyCode::kCommand) && count > 0)
    {
        // Before any pane was chosen activePane is -1 and counts as 0. Adding count - 1 instead of
        // subtracting 1 keeps the remainder from going negative: with three panes, backwards from
        // 0 gives (0 + 3 - 1) % 3 = 2.
        const int32 current = std::max(activePane, 0);
        const int32 next =
            (key.modifiers & UKeyCode::kShift) ? (current + count - 1) % count : (current + 1) % count;
        setActivePane(next);
        invalidate();
        return true;
    }
    return UView::onKeyDown(key);
}

bool UMultiPane::onSize(const Rect& oldContent)
{
    const int32 before = tabWidth;
    updateTabs();
    URect content;
    updateSizeRect(content);
    if (tabWidth != before) invalidate();
    // Every pane follows its attachments, not only the one on show.
    for (UView* pane : panes)
        if (pane->getParent() != this)
        {
            // Hidden panes become children just for the base class's onSize below. The extra
            // reference pays for that, and the loop afterwards detaches them and releases it
            // again. The override of addView would append the pane to the list a second time while
            // the list is being walked.
            UView::addView(pane);
            pane->retain();
        }
    UView::onSize(oldContent);
    for (UView* pane : panes)
        if (pane != getPane(activePane) && pane->getParent() == this)
        {
            UView::removeView(pane);
            pane->releaseRef();
        }
    return true;
}

void UMultiPane::sizeToFit(int32 horizontalMargin, int32 verticalMargin)
{
    if (style & kSkipResize)
    {
        UView::sizeToFit(horizontalMargin, verticalMargin);
        return;
    }
    // The right edge starts at the full width of the tab row, so narrow panes cannot make the view
    // narrower than its tabs. Top and bottom start at opposite extremes so that the first pane
    // replaces both.
    URect box(0, 30000, tabWidth * countPanes(), -30000);
    for (UView* pane : panes)
    {
        const URect& r = pane->getFrameRect();
        box = URect(std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                    std::max(box.bottom, r.bottom));
    }
    URect wanted = frame;
    // A negative margin leaves that direction as it is. Otherwise the size is the farthest pane
    // edge, the margin, the difference between the frame and getWidth, and 8: an edge at 300, a
    // margin of 10 and a difference of 16 give 334. The top-left corner stays in place.
    if (horizontalMargin >= 0)
        wanted.right = wanted.left + box.right + horizontalMargin + (frame.getWidth() - getWidth()) + 8;
    if (verticalMargin >= 0)
        wanted.bottom = wanted.top + box.bottom + verticalMargin + (frame.getHeight() - getHeight()) + 8;
    if (Rect(wanted) == Rect(frame)) return;
    if (parent)
        parent->setChildFrame(this, wanted, isVisible());
    else
        setFrameRect(wanted, false);
}

bool UMultiPane::onMouseDown(const Point& where)
{
    if (UView::onMouseDown(where)) return true;
    // A disabled value blocks switching, but the click still counts as handled.
    if (value && !value->isEnabled()) return true;
    if (panes.empty()) return false;
    // The tabs lie in frame-relative coordinates.
    const Point p(where.x + contentRect.left, where.y + contentRect.top);
    for (int32 i = 0; i < countPanes(); ++i)
    {
        const URect tab(tabArea.left + i * tabWidth, tabArea.top, tabArea.left + (i + 1) * tabWidth,
                        tabArea.bottom);
        if (!tab.pointInside(p)) continue;
        setActivePane(i);
        invalidate();
        if (UWindow* window = getWindow()) window->drawNow(true);
        return true;
    }
    return false;
}

bool UMultiPane::attached(UView* parentView)
{
    // With kRespectValue addView selects no pane, so the value's current index decides here which
    // one appears.
    if ((style & kRespectValue) && value) setActivePane(value->getValue());
    updateTabs();
    if (UWindow* window = getWindow()) windowActive = window->isActive();
    if (UView* shown = getFirstSubView())
    {
        // The pane on show is told its index again; the onAttach entry lets it tell this notice
        // from that of a real switch.
        FMessage message("SetActivePane");
        message.setInt("Index", activePane);
        message.setInt("onAttach", 1);
        shown->notify(message);
    }
    return UView::attached(parentView);
}

bool UMultiPane::drawBackground(const Rect&)
{
    UDrawPort port(this);
    port.prepare();
    const int32 tab = tabHeight();
    URect pane(0, 0, frame.getWidth(), frame.getHeight());
    if (style & kTabsTop) pane.top += tab;
    if (style & kTabsBottom) pane.bottom -= tab;
    pane.left += 8;
    pane.right -= 8;
    if (style & kTabsTop)
        pane.bottom -= 8;
    else if (style & kTabsBottom)
        pane.top += 8;
    UScheme* scheme = UScheme::getDefault();
    if (!(style & kHideFrame)) scheme->drawTabPane(&port, pane, (style & kTabsTop) != 0);
    if ((style & kHideTabs) || tabWidth <= 0) return true;
    const int32 reach = scheme->getMetric(14);
    for (int32 i = 0; i < countPanes(); ++i)
    {
        // Each tab is extended towards the pane frame by a scheme metric and clipped to that
        // larger rectangle. Hit testing uses the tab without the extension.
        URect r(tabArea.left + i * tabWidth, tabArea.top, tabArea.left + (i + 1) * tabWidth, tabArea.bottom);
        if (style & kTabsTop)
            r.bottom += reach;
        else
            r.top -= reach;
        const bool active = i == activePane;
        UDrawPort tabPort(this);
        tabPort.prepare();
        tabPort.setClipRect(r);
        if (style & kTabsTop)
            scheme->drawTab(&tabPort, r, active, windowActive);
        else
            scheme->drawBottomTab(&tabPort, r, active, windowActive);
        UFont font(scheme->getFont(UScheme::kTabFont));
        font.setStyle(active ? 1 : 0);
        font.setColor(scheme->getColor(20));
        tabPort.setFont(font);
        const char16* title = panes[size_t(i)]->getTitle().text16();
        URect textRect(r.left, r.top, r.right, r.bottom - 2);
        // The same allowance of 4 and the same boldness go into the test and into fit, so a title
        // is cut exactly when it is too wide.
        if (UTabTitles::measure(title, active) > r.getWidth() - 4)
        {
            const Veltraxon::String cut = UTabTitles::fit(title, r.getWidth() - 4, active);
            tabPort.drawString(cut.text16(), textRect, 1, 2);
        }
        else
            tabPort.drawString(title, textRect, 0, 0);
    }
    return true;
}

// ---------------------------------------------------------------- separator

bool USeparator::setFrameRect(const Rect& frameRect, bool redraw)
{
    const bool changed = UView::setFrameRect(frameRect, redraw);
    // The line is drawn across the whole rectangle, so a new size needs a full repaint, not just
    // of the newly exposed part.
    if (changed && redraw) invalidate();
    return changed;
}

bool USeparator::drawBackground(const Rect& area)
{
    UView::drawBackground(area);
    UDrawPort port(this);
    URect local;
    getLocalRect(local);
    UScheme::getDefault()->drawSeparator(&port, local);
    return true;
}
