#pragma once
// The layout engine that container views inherit beside `UView`: it places
// a container's children one after another along a main axis (a row when
// style bit 1 is set, else a column), with margins, spacing, an optional
// fixed step and an offset, and by its style flows them in wrapped lines,
// cuts the inner area into equal cells, aligns table columns, gives every
// child the largest size, hides what sticks out, and shares spare space
// among margins, gaps and the children themselves.
//
// All sizes are whole pixels; shares of spare space use integer division,
// so the remainder of a division stays in the margins. Equal cells put each
// edge on the nearest whole pixel.

#include "gui/graphics/urect.h"

class UView;

class UViewLayouter
{
public:
    static constexpr uint32 kHorizontal = 1;
    static constexpr uint32 kVertical = 2;
    static constexpr uint32 kNoAutoSize = 8;
    static constexpr uint32 kWordWrap = 16;
    static constexpr uint32 kClip = 32;
    static constexpr uint32 kClipFirst = 64;
    static constexpr uint32 kEqualSize = 256;
    static constexpr uint32 kEqualCells = 512;
    static constexpr uint32 kTable = 1024;
    static constexpr uint32 kWrapKeepsAspect = 2048;
    static constexpr uint32 kStretchMargin = 4096;
    static constexpr uint32 kStretchSpacing = 8192;
    static constexpr uint32 kStretchViews = 16384;
    static constexpr uint32 kAnyStretch = kStretchMargin | kStretchSpacing | kStretchViews;

    explicit UViewLayouter(uint32 style = 0) : style(style) {}
    UViewLayouter(const UViewLayouter& other) = default;
    virtual ~UViewLayouter() = default;

    void arrange(UView* container);
    void clip(UView* container);
    void stretch(UView* container);
    void onSize(UView* container, const Veltraxon::Rect& oldFrame);
    void sizeToFit(UView* container, int32 horizontalMargin, int32 verticalMargin);

    // Margins and spacings of both axes; neither arranges.
    void setMargin(int32 x, int32 y)
    {
        marginH = spacingH = x;
        marginV = spacingV = y;
    }
    void setMargins(int32 horizontalMargin, int32 verticalMargin, int32 horizontalSpacing,
                    int32 verticalSpacing)
    {
        marginH = horizontalMargin;
        marginV = verticalMargin;
        spacingH = horizontalSpacing;
        spacingV = verticalSpacing;
    }
    // The largest container the engine lays out.
    static constexpr int32 kMaxExtent = 32767;
    bool getMaxSize(int32& width, int32& height) const
    {
        width = height = kMaxExtent;
        return true;
    }
    void setStyle(uint32 bits) { style = bits; }
    uint32 getStyle() const { return style; }
    void setFixedStep(int32 step) { fixedStep = step; }
    int32 getFixedStep() const { return fixedStep; }
    void setOffset(const Veltraxon::Point& point) { offset = point; }
    void setSuspended(bool state) { suspended = state ? 1 : 0; }
    bool isSuspended() const { return suspended != 0; }
    int32 getMarginH() const { return marginH; }
    int32 getMarginV() const { return marginV; }
    int32 getSpacingH() const { return spacingH; }
    int32 getSpacingV() const { return spacingV; }

private:
    void arrangePlain(UView* container);
    void arrangeWrapped(UView* container);
    void arrangeEqualCells(UView* container);
    void arrangeTable(UView* container);
    // The container takes `frame` through its parent (or by itself).
    void resizeContainer(UView* container, const URect& frame, bool redraw, bool suspendChildren);

    int32 marginH = 0;
    int32 marginV = 0;
    int32 spacingH = 0;
    int32 spacingV = 0;
    int32 fixedStep = -1;
    Veltraxon::Point offset;
    uint32 style = 0;
    uint8 suspended = 0;
};
