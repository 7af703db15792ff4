#pragma once
// A scroll view, standing in until the window layer builds it: a view class
// that answers "is a" "UScrollView", for the views that look for the scroll
// view around them, with the scroll values that the views inside it move
// (scrolling a rectangle into sight, page keys). A value counts steps of
// `step` pixels, or pixels when the step is 0.

#include "gui/views/uview.h"

class UValue;

class UScrollView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UScrollView, UView)

    using UView::UView;
    // A copy scrolls nothing until it gets values of its own.
    UScrollView(const UScrollView& other) : UView(other) {}
    ~UScrollView() override;
    CmObject* clone() const override { return new UScrollView(*this); }

    // Holds a reference to each (null: that direction does not scroll).
    void setScrollValues(UValue* horizontal, UValue* vertical);
    UValue* getScrollValue(bool vertical) const { return vertical ? vValue : hValue; }
    void setSteps(int32 horizontal, int32 vertical)
    {
        hStep = horizontal;
        vStep = vertical;
    }
    int32 getStep(bool vertical) const { return vertical ? vStep : hStep; }
    // Moves the vertical value by one page (the height, in the value's
    // units); true when it moved.
    virtual bool scrollPage(bool forward);
    // The pacing of drag auto-scroll: refuses while the last step is more
    // recent than the interval; otherwise the interval becomes 50 + 450 x
    // (1 - fraction) milliseconds (fraction clamped to 0..1), the time is
    // remembered and the step agreed.
    bool paceAutoScroll(double fraction);

private:
    UValue* hValue = nullptr;
    UValue* vValue = nullptr;
    int32 hStep = 0;
    int32 vStep = 0;
    int64 lastAutoScroll = -1;
    int64 autoScrollInterval = 0;
};
