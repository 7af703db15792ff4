#pragma once
// Scroll positions and the bar that shows them.
//
// A `UScrollValue` is an integer position that also knows how much of the
// content is visible (the thumb's proportion) and how far an arrow click and
// a page click move; an optional snapper rounds positions to content
// boundaries such as rows. It also paces drag auto-scrolling: the further
// the mouse is beyond the edge, the shorter the wait before the next step.
//
// A `UScrollBar` is a control that shows any bound value as a scroll bar
// with the usual parts (two arrows, two page areas and the thumb). The bar
// has its "native" state only while it is attached to a window; the theme
// paints its parts. Clicks track live: a held arrow or page area repeats
// with the theme's delays, the thumb follows the mouse, and the window hears
// "VerticalScroll"/"HorizontalScroll" before and "ScrollDone" after.

#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"

class UWindow;

// Rounds a scroll position to a content boundary.
class IScrollSnapper
{
public:
    static constexpr int32 kNearest = 0;
    static constexpr int32 kBackward = 1;
    static constexpr int32 kForward = 2;

    virtual int32 snap(int32 value, int32 direction) = 0;

protected:
    ~IScrollSnapper() = default;
};

class UScrollValue : public UIntValue
{
    CM_DECLARE_CLASS(UScrollValue, UIntValue)

    // 0..0, value 0, no visible extent (-1), steps 0 until set.
    UScrollValue();
    // Every field, the snapper included.
    UScrollValue(const UScrollValue& other) = default;

    int32 getVisible() const { return visible; }
    // A different extent is stored and told (message 1); the same one is not.
    void setVisible(int32 extent);
    // With a snapper the size of the cell the value lies in.
    int32 getLineStep();
    int32 getPageStep() const { return pageStep; }
    // Kept at least 1.
    void setLineStep(int32 step) { lineStep = step > 0 ? step : 1; }
    void setPageStep(int32 step) { pageStep = step > 0 ? step : 1; }
    // Not owned.
    void setSnapper(IScrollSnapper* newSnapper) { snapper = newSnapper; }
    IScrollSnapper* getSnapper() const { return snapper; }

    // A new position is snapped to the nearest boundary first.
    void setValue(int32 number) override;

    // The rate gate of auto-scrolling: `ratio` is how far beyond the edge the
    // mouse is, in margins. True when a step may be taken now; the next one
    // then waits (1 - ratio) x 450 + 50 ms (ratio limited to 0..1).
    bool allowAutoScrollStep(double ratio);

private:
    int32 visible = -1;
    int32 lineStep = 0;
    int32 pageStep = 0;
    IScrollSnapper* snapper = nullptr;
    int64 nextStepTime = 0;
    int64 stepInterval = 0;
};

class UScrollBar : public UControl
{
    CM_DECLARE_CLASS_IDENTITY(UScrollBar, UControl)

    static constexpr int16 kHorizontal = 0;
    static constexpr int16 kVertical = 1;

    // The parts of the bar.
    static constexpr int32 kPartNone = 0;
    static constexpr int32 kPartUp = 20;
    static constexpr int32 kPartDown = 21;
    static constexpr int32 kPartPageUp = 22;
    static constexpr int32 kPartPageDown = 23;
    static constexpr int32 kPartThumb = 129;

    // Without a value the bar makes a scroll value of its own. The thickness
    // is forced to the scheme's scroll-bar width.
    UScrollBar(const Veltraxon::Rect& frame, int16 orientation, UValue* value);
    UScrollBar();
    // The same orientation and value; the copy gets its own native state
    // when it is attached.
    UScrollBar(const UScrollBar& other);
    ~UScrollBar() override;
    CmObject* clone() const override { return new UScrollBar(*this); }

    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    // "Wheel"; other messages go to the control.
    bool notify(FMessage& message) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool windowActivated(bool) override { return true; }
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onKeyDown(const UKeyCode&) override { return true; }
    bool onKeyUp(const UKeyCode&) override { return true; }
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool removed(UView* parent) override;
    bool attached(UView* parent) override;

    int16 getOrientation() const { return orientation; }
    bool isVertical() const { return orientation == kVertical; }
    // Steps and proportion of the bound value (a plain value: 1, 5 and 1).
    int32 getLineStep();
    int32 getPageStep();
    int32 getThumbProportion();
    // Whether the native state exists (the bar is in a window), and whether
    // it uses the small size (thinner than the theme's scroll-bar width).
    bool hasNativeControl() const { return native.exists; }
    bool isSmall() const { return native.small; }
    // The native state's view of the value.
    int32 getNativeValue() const { return native.value; }
    // The part under a local point, and the rectangle of a part (empty when
    // the bar has no room for it).
    int32 partAt(const Veltraxon::Point& where);
    URect getPartRect(int32 part);
    // The action of one click (or one repeat) on a part.
    void applyPart(int32 part);
    // The part being pressed while tracking, else kPartNone.
    int32 getPressedPart() const { return pressedPart; }
    // The theme's scroll-bar width, read once per process.
    static int32 getSmallThreshold();

private:
    struct Native
    {
        bool exists = false;
        bool small = false;
        int32 minimum = 0;
        int32 maximum = 0;
        int32 value = 0;
        int32 viewSize = 0;
    };
    int32 thickness() const;
    void forceThickness();
    bool chooseSize();
    // Tracks a press on `part` until the buttons are released.
    void track(int32 part, const Veltraxon::Point& where);
    // The thumb's length and the room it moves in.
    void thumbGeometry(int32& trackStart, int32& trackLength, int32& thumbLength);

    Native native;
    int16 orientation = kHorizontal;
    int32 pressedPart = kPartNone;
};
