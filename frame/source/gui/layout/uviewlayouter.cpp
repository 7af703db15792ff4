#include "gui/layout/uviewlayouter.h"

#include "gui/views/uview.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Veltraxon::Rect;

namespace
{

std::vector<UView*> childrenOf(UView* container)
{
    std::vector<UView*> out;
    out.reserve(size_t(container->countSubViews()));
    for (UView* child : container->subViews())
        out.push_back(child);
    return out;
}

std::vector<UView*> visibleChildrenOf(UView* container)
{
    std::vector<UView*> out;
    for (UView* child : childrenOf(container))
        if (child->isShown()) out.push_back(child);
    return out;
}

int32 extentOf(const URect& r, bool horizontal)
{
    return horizontal ? r.getWidth() : r.getHeight();
}

// Shares of the spare space `d` of one axis among `children` sizes, `gaps`
// gaps and the two margins (as the style asks). The margins count as two
// gaps of their own: the children's grow is taken first, then the gaps' share
// of what is left (over all gaps, outer ones included), and the rest is
// split before and after.
struct Shares
{
    int32 child = 0;
    int32 gap = 0;
    int32 margin = 0;
};

Shares shareOut(int32 d, int32 children, int32 gaps, uint32 style)
{
    Shares s;
    const bool views = (style & UViewLayouter::kStretchViews) != 0;
    if (d < 0)
    {
        if (views && children > 0) s.child = -((-d) / children);
        return s;
    }
    if (d == 0) return s;
    int32 parts = 0;
    if (style & UViewLayouter::kStretchMargin) parts += 2;
    const int32 gapParts = (style & UViewLayouter::kStretchSpacing) && gaps >= 1 ? gaps : 0;
    parts += gapParts;
    int32 rest = d;
    if (views && children > 0)
    {
        s.child = d / (parts + children);
        rest = d - s.child * children;
    }
    if (gapParts > 0)
    {
        s.gap = rest / parts;
        rest -= s.gap * gapParts;
    }
    if (style & UViewLayouter::kStretchMargin) s.margin = rest / 2;
    return s;
}

} // namespace

void UViewLayouter::resizeContainer(UView* container, const URect& newFrame, bool redraw,
                                    bool suspendChildren)
{
    const bool wasSuspended = (container->getFlags() & UView::kNoChildLayout) != 0;
    if (suspendChildren) container->setNoChildLayout(true);
    if (UView* parent = container->getParent())
        parent->setChildFrame(container, newFrame, redraw);
    else
        container->setFrameRect(newFrame, redraw);
    if (suspendChildren) container->setNoChildLayout(wasSuspended);
}

void UViewLayouter::arrange(UView* container)
{
    if (!container || container->countSubViews() == 0 || suspended) return;
    if (style & kWordWrap)
        arrangeWrapped(container);
    else if (style & kEqualCells)
        arrangeEqualCells(container);
    else if (style & kTable)
        arrangeTable(container);
    else
        arrangePlain(container);
}

void UViewLayouter::arrangePlain(UView* container)
{
    const bool horizontal = (style & kHorizontal) != 0;
    int32 position = horizontal ? marginH : marginV;
    const int32 cross = horizontal ? marginV : marginH;
    const int32 spacing = horizontal ? spacingH : spacingV;
    // Sizes and edges in 64 bits, saturated: a child of size "*" (the largest
    // width) reaches to the edge, and what follows it starts there.
    using Veltraxon::saturatedCoordinate;
    std::vector<UView*> children = childrenOf(container);
    for (UView* child : children)
    {
        URect r = child->getFrameRect();
        if (r.isEmpty()) continue;
        const int64 w = r.getWidth64(), h = r.getHeight64();
        if (horizontal)
            r = URect(position, cross, saturatedCoordinate(position + w), saturatedCoordinate(cross + h));
        else
            r = URect(cross, position, saturatedCoordinate(cross + w), saturatedCoordinate(position + h));
        const int32 nearEdge = position;
        const int32 farEdge = horizontal ? r.right : r.bottom;
        r.left = saturatedCoordinate(int64(r.left) + offset.x);
        r.right = saturatedCoordinate(int64(r.right) + offset.x);
        r.top = saturatedCoordinate(int64(r.top) + offset.y);
        r.bottom = saturatedCoordinate(int64(r.bottom) + offset.y);
        child->setFrameRect(r, true);
        position = saturatedCoordinate(fixedStep == -1 ? int64(farEdge) + spacing
                                                       : int64(nearEdge) + fixedStep + spacing);
    }
    if (style & kEqualSize)
    {
        int64 largest = 0;
        for (UView* child : children)
            largest = std::max(largest, horizontal ? child->getFrameRect().getHeight64()
                                                   : child->getFrameRect().getWidth64());
        for (UView* child : children)
        {
            URect r = child->getFrameRect();
            if (horizontal)
                r.bottom = saturatedCoordinate(int64(r.top) + largest);
            else
                r.right = saturatedCoordinate(int64(r.left) + largest);
            child->setFrameRect(r, true);
        }
    }
    if (style & kClip)
    {
        clip(container);
        stretch(container);
        return;
    }
    int32 right = 0, bottom = 0;
    for (UView* child : children)
    {
        right = std::max(right, child->getFrameRect().right);
        bottom = std::max(bottom, child->getFrameRect().bottom);
    }
    const URect& f = container->getFrameRect();
    const URect wanted(f.left, f.top, saturatedCoordinate(int64(f.left) + right + marginH),
                       saturatedCoordinate(int64(f.top) + bottom + marginV));
    if (Rect(wanted) != Rect(f)) resizeContainer(container, wanted, true, (style & kNoAutoSize) != 0);
}

void UViewLayouter::arrangeWrapped(UView* container)
{
    // Bit 1 clear: lines run left to right and stack downwards.
    const bool flowDown = (style & kHorizontal) != 0;
    const int32 alongMargin = flowDown ? marginV : marginH;
    const int32 acrossMargin = flowDown ? marginH : marginV;
    const int32 alongSpacing = flowDown ? spacingV : spacingH;
    const int32 lineSpacing = flowDown ? spacingH : spacingV;
    const int32 inner = std::max(0, extentOf(container->getSizeRect(), !flowDown) - 2 * alongMargin);
    const int32 innerLines = std::max(0, extentOf(container->getSizeRect(), flowDown) - 2 * acrossMargin);
    std::vector<UView*> children = childrenOf(container);
    if (children.empty()) return;
    const bool views = (style & kStretchViews) != 0;
    if (views)
        for (UView* child : children)
        {
            const URect& r = child->getFrameRect();
            child->setFrameRect(Rect(r.left, r.top, r.left + 10, r.top + 10), false);
        }
    const int32 firstAlong = extentOf(children.front()->getFrameRect(), !flowDown);
    const int32 firstAcross = extentOf(children.front()->getFrameRect(), flowDown);
    // Children per line: as many as fit, or with the aspect kept the same
    // number on every line.
    int32 perLine = 0;
    if ((style & kWrapKeepsAspect) && firstAlong > 0 && firstAcross > 0)
    {
        const int32 count = int32(children.size());
        const int32 cellsAcross =
            std::max(1, inner / (firstAlong + alongSpacing > 0 ? firstAlong + alongSpacing : 1));
        const int32 cellsDown =
            std::max(1, innerLines / (firstAcross + lineSpacing > 0 ? firstAcross + lineSpacing : 1));
        int32 a = std::min(cellsAcross, int32(std::ceil(std::sqrt(double(cellsAcross) * count / cellsDown))));
        a = std::max(a, 1);
        auto lines = [count](int32 n) { return (count + n - 1) / n; };
        while (a > 1 && lines(a - 1) == lines(a))
            --a;
        perLine = a;
    }
    const int32 pitch = (fixedStep >= 0 ? fixedStep : firstAcross) + lineSpacing;
    // Each line as the index of its first child and the sum of its sizes.
    struct Line
    {
        size_t first;
        int32 content;
    };
    std::vector<Line> lines{{0, 0}};
    int32 used = 0;
    for (size_t i = 0; i < children.size(); ++i)
    {
        const int32 size = extentOf(children[i]->getFrameRect(), !flowDown);
        const int32 inLine = int32(i - lines.back().first);
        const bool full = perLine > 0 ? inLine >= perLine : used + size > inner;
        if (inLine > 0 && full)
        {
            lines.push_back({i, 0});
            used = 0;
        }
        lines.back().content += size;
        used += size + alongSpacing;
    }
    // The spare room across the lines is shared as along a line: the lines
    // grow with stretched views, get gaps and are centred.
    int32 linePitch = pitch;
    int32 lineGap = 0;
    int32 lineStart = acrossMargin;
    if ((style & kAnyStretch) && !lines.empty())
    {
        const int32 count = int32(lines.size());
        const int32 spare = innerLines - count * pitch + lineSpacing;
        const Shares across = shareOut(spare, count, count - 1, style);
        if (spare > 0) linePitch += across.child;
        lineGap = across.gap;
        lineStart += across.margin;
    }
    for (size_t n = 0; n < lines.size(); ++n)
    {
        const size_t end = n + 1 < lines.size() ? lines[n + 1].first : children.size();
        const int32 count = int32(end - lines[n].first);
        const int32 gaps = count - 1;
        const Shares share = shareOut(inner - lines[n].content - gaps * alongSpacing, count, gaps, style);
        int32 position = alongMargin + share.margin;
        for (size_t i = lines[n].first; i < end; ++i)
        {
            UView* child = children[i];
            const URect& r = child->getFrameRect();
            int32 along = extentOf(r, !flowDown) + share.child;
            int32 across = views ? linePitch - lineSpacing : extentOf(r, flowDown);
            URect placed = flowDown ? URect(lineStart, position, lineStart + across, position + along)
                                    : URect(position, lineStart, position + along, lineStart + across);
            placed.offset(offset.x, offset.y);
            child->setFrameRect(placed, true);
            position += along + alongSpacing + share.gap;
        }
        lineStart += linePitch + lineGap;
    }
    if (style & kClip) clip(container);
}

void UViewLayouter::arrangeEqualCells(UView* container)
{
    const bool horizontal = (style & kHorizontal) != 0;
    URect inner;
    container->getLocalRect(inner);
    inner = URect(inner.left + marginH, inner.top + marginV, inner.right - marginH, inner.bottom - marginV);
    std::vector<UView*> children = childrenOf(container);
    const int32 count = int32(children.size());
    const double extent = horizontal ? inner.getWidth() : inner.getHeight();
    const int32 margin = horizontal ? inner.left : inner.top;
    // Each edge goes to the nearest whole pixel.
    for (int32 i = 0; i < count; ++i)
    {
        const int32 from = margin + int32(std::lround(i * extent / count));
        const int32 to = margin + int32(std::lround((i + 1) * extent / count));
        URect cell =
            horizontal ? URect(from, inner.top, to, inner.bottom) : URect(inner.left, from, inner.right, to);
        cell.offset(offset.x, offset.y);
        children[size_t(i)]->setFrameRect(cell, true);
    }
}

void UViewLayouter::arrangeTable(UView* container)
{
    std::vector<UView*> lines;
    for (UView* child : childrenOf(container))
        if (child->isA("URowColumn")) lines.push_back(child);
    if (lines.empty()) return;
    int32 longest = 0;
    // Column j's cell of each line, the lines walked side by side.
    std::vector<UView::SubViewWalk> cells;
    for (UView* line : lines)
    {
        longest = std::max(longest, line->countSubViews());
        cells.push_back(line->subViews().begin());
    }
    for (int32 j = 0; j < longest; ++j)
    {
        int32 largest = 0;
        for (size_t k = 0; k < lines.size(); ++k)
        {
            UView* line = lines[k];
            UView* cell = *cells[k];
            if (!cell) continue;
            const bool rowLine = (dynamic_cast<UViewLayouter*>(line)->getStyle() & kHorizontal) != 0;
            largest = std::max(largest,
                               rowLine ? cell->getFrameRect().getWidth() : cell->getFrameRect().getHeight());
        }
        for (size_t k = 0; k < lines.size(); ++k)
        {
            UView* line = lines[k];
            UView* cell = *cells[k];
            if (!cell) continue;
            const bool rowLine = (dynamic_cast<UViewLayouter*>(line)->getStyle() & kHorizontal) != 0;
            URect r = cell->getFrameRect();
            if (rowLine)
                r.right = r.left + largest;
            else
                r.bottom = r.top + largest;
            // Through the line, which arranges its cells again.
            line->setChildFrame(cell, r, true);
        }
        for (UView::SubViewWalk& walk : cells)
            ++walk;
    }
}

void UViewLayouter::clip(UView* container)
{
    const bool horizontal = (style & kHorizontal) != 0;
    std::vector<UView*> children = childrenOf(container);
    if (children.empty()) return;
    const int32 limit = extentOf(container->getSizeRect(), horizontal) - (horizontal ? marginH : marginV);
    const int32 firstNear =
        horizontal ? children.front()->getFrameRect().left : children.front()->getFrameRect().top;
    URect local;
    container->getLocalRect(local);
    for (UView* child : children)
    {
        const URect& r = child->getFrameRect();
        const int32 nearEdge = horizontal ? r.left : r.top;
        const int32 farEdge = fixedStep >= 0 ? nearEdge + fixedStep : (horizontal ? r.right : r.bottom);
        bool hide = farEdge > limit && (nearEdge > firstNear || (style & kClipFirst));
        if (!hide && (style & kAnyStretch))
        {
            const URect shrunk(r.left, r.top, r.right - 1, r.bottom - 1);
            hide = !(shrunk.left >= local.left && shrunk.top >= local.top && shrunk.right <= local.right &&
                     shrunk.bottom <= local.bottom);
        }
        if ((style & kClip) && hide)
        {
            if (child->isShown()) child->hide();
        }
        else if (!child->isShown())
            child->show();
    }
}

void UViewLayouter::stretch(UView* container)
{
    if (!(style & kAnyStretch)) return;
    std::vector<UView*> visible = visibleChildrenOf(container);
    if (visible.empty()) return;
    const bool horizontal = (style & kHorizontal) != 0;
    const bool views = (style & kStretchViews) != 0;
    URect inner;
    container->getLocalRect(inner);
    inner = URect(inner.left + marginH, inner.top + marginV, inner.right - marginH, inner.bottom - marginV);
    const int32 count = int32(visible.size());
    const int32 spacing = horizontal ? spacingH : spacingV;
    // Stretched views start from 10 x 10, so that they fill the space.
    auto along = [&](UView* v) { return views ? 10 : extentOf(v->getFrameRect(), horizontal); };
    auto across = [&](UView* v) { return views ? 10 : extentOf(v->getFrameRect(), !horizontal); };
    int32 contentAlong = spacing * (count - 1), contentAcross = 0;
    for (UView* v : visible)
    {
        contentAlong += along(v);
        contentAcross = std::max(contentAcross, across(v));
    }
    const int32 innerAlong = extentOf(inner, horizontal), innerAcross = extentOf(inner, !horizontal);
    if (!views && contentAlong == innerAlong && contentAcross == innerAcross) return;
    const Shares main = shareOut(innerAlong - contentAlong, count, count - 1, style);
    const Shares crossShare = shareOut(innerAcross - contentAcross, 1, 0, style);
    int32 position = (horizontal ? inner.left : inner.top) + main.margin;
    const int32 crossStart = (horizontal ? inner.top : inner.left) + crossShare.margin;
    for (UView* v : visible)
    {
        const int32 a = along(v) + main.child;
        const int32 c = across(v) + crossShare.child;
        URect r = horizontal ? URect(position, crossStart, position + a, crossStart + c)
                             : URect(crossStart, position, crossStart + c, position + a);
        r.offset(offset.x, offset.y);
        v->setFrameRect(r, true);
        position += a + spacing + main.gap;
    }
}

void UViewLayouter::onSize(UView* container, const Rect& oldFrame)
{
    if (style & (kWordWrap | kEqualCells | kAnyStretch))
    {
        arrange(container);
        return;
    }
    if (!(style & kClip)) return;
    const bool horizontal = (style & kHorizontal) != 0;
    const int32 before = horizontal ? oldFrame.getWidth() : oldFrame.getHeight();
    if (before != extentOf(container->getSizeRect(), horizontal)) clip(container);
}

void UViewLayouter::sizeToFit(UView* container, int32 horizontalMargin, int32 verticalMargin)
{
    if (!container) return;
    std::vector<UView*> children = childrenOf(container);
    const URect& f = container->getFrameRect();
    if (style & kWordWrap)
    {
        int32 farEdge = 0;
        const bool flowDown = (style & kHorizontal) != 0;
        for (UView* child : children)
        {
            if (!child->isShown()) child->show();
            farEdge =
                std::max(farEdge, flowDown ? child->getFrameRect().right : child->getFrameRect().bottom);
        }
        URect wanted = f;
        if (flowDown)
            wanted.right = Veltraxon::saturatedCoordinate(int64(wanted.left) + farEdge + marginH);
        else
            wanted.bottom = Veltraxon::saturatedCoordinate(int64(wanted.top) + farEdge + marginV);
        resizeContainer(container, wanted, true, true);
        return;
    }
    if (children.empty()) return;
    URect box = children.front()->getFrameRect();
    for (UView* child : children)
        box.join(child->getFrameRect());
    const int64 totalH = int64(marginH) + horizontalMargin, totalV = int64(marginV) + verticalMargin;
    URect wanted = f;
    if (totalH >= 0) wanted.right = Veltraxon::saturatedCoordinate(int64(wanted.left) + box.right + totalH);
    if (totalV >= 0) wanted.bottom = Veltraxon::saturatedCoordinate(int64(wanted.top) + box.bottom + totalV);
    if (Rect(wanted) == Rect(f)) return;
    if (UView* parent = container->getParent())
        parent->setChildFrame(container, wanted, false);
    else
        container->setFrameRect(wanted, false);
}
