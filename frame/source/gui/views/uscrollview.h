#pragma once
// A scroll view shows part of a larger content view through a clipping
// client view, with optional scroll bars and a header strip above the
// client. Each axis's position is an integer value (a `UScrollValue` made by
// the constructor) in units of `step` pixels (pixels when the step is 0 or
// less); the scroll view is a dependent of both values, and every change
// moves the content view and brings the screen up to date, moving the
// pixels already shown and drawing only the uncovered strip where it can.
//
// The content view is the client's first child. Bars come and go with the
// style bits, or by themselves with the automatic-bar bits: a bar appears
// when the content is more than 16 pixels longer than the client and goes
// when it fits, which keeps a bar from flickering at the threshold. A bar is
// whatever control the current scheme makes for the scroll-bar kind (a
// platform `UScrollBar`, or a skin's bitmap bar), bound to the axis's value.
//
// `UScroller` scrolls the nearest enclosing scroll view while a drag holds
// the mouse near or beyond its edge, paced by the value's rate gate.

#include "gui/views/uview.h"

class UValue;
class UControl;
class UScrollClient;

class UScrollView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UScrollView, UView)

    // Style bits (low word).
    static constexpr uint64 kHorizontalBar = 0x1;
    static constexpr uint64 kVerticalBar = 0x2;
    static constexpr uint64 kHeader = 0x8;
    static constexpr uint64 kFrame = 0x10;
    static constexpr uint64 kBorder = 0x20;
    static constexpr uint64 kHeaderScrolls = 0x40;
    static constexpr uint64 kTransparentClient = 0x80;
    static constexpr uint64 kFillAroundContent = 0x100;
    static constexpr uint64 kOwnVerticalRange = 0x200;
    static constexpr uint64 kOwnHorizontalRange = 0x400;
    static constexpr uint64 kNeverMovePixels = 0x800;
    static constexpr uint64 kWheelHorizontal = 0x1000;
    // The views in the bars' insets hide while their bar is 59 pixels long
    // or shorter.
    static constexpr uint64 kHideAccessories = 0x2000;
    static constexpr uint64 kKeepTextEdit = 0x4000;
    static constexpr uint64 kAutoHorizontalBar = 0x8000;
    static constexpr uint64 kAutoVerticalBar = 0x10000;
    static constexpr uint64 kContentFollowsWidth = 0x20000;
    static constexpr uint64 kContentFollowsHeight = 0x40000;
    static constexpr uint64 kNoRedrawFill = 0x80000000;

    // `headerHeight` -1 takes the scheme's header height.
    explicit UScrollView(const Veltraxon::Rect& frame, UView* content = nullptr, uint64 style = 0,
                         int32 headerHeight = -1);
    UScrollView();
    // A copy scrolls nothing until it gets a content view and values.
    UScrollView(const UScrollView& other);
    ~UScrollView() override;
    CmObject* clone() const override { return new UScrollView(*this); }

    // Either value's notice.
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    // Inside the frame or border, as at construction.
    URect& updateSizeRect(URect& out) override;
    bool drawBackground(const Veltraxon::Rect& area) override;
    bool redrawRect(const Veltraxon::Rect& r) override;

    // The content: a child of the client (the caller's reference is taken
    // over); the old one is removed and released.
    virtual void setContentView(UView* view);
    UView* getContentView() const { return content; }
    UScrollClient* getClient() const { return client; }
    // Accepted only with the header bit; the old one is released.
    void setHeaderView(UView* view);
    UView* getHeaderView() const { return header; }

    uint64 getStyle() const { return style; }
    void setStyle(uint64 bits) { style = bits; }
    // Holds a reference to each (null: that direction does not scroll).
    void setScrollValues(UValue* horizontal, UValue* vertical);
    UValue* getScrollValue(bool vertical) const { return vertical ? vValue : hValue; }
    UControl* getScrollBar(bool vertical) const { return vertical ? vBar : hBar; }
    void setSteps(int32 horizontal, int32 vertical);
    int32 getStep(bool vertical) const { return vertical ? vStep : hStep; }
    void setWheelSteps(int32 horizontal, int32 vertical)
    {
        hWheelStep = horizontal;
        vWheelStep = vertical;
    }
    // Space kept free at the ends of the bars (-1: none).
    void setBarInsets(const Veltraxon::Rect& insets);

    // Bars by style mask; true when a bar was created (removed).
    bool addScrollBars(uint32 low, uint32 high);
    bool removeScrollBars(uint32 low, uint32 high);
    // The automatic bars, then the ranges.
    void updateScrollBars();
    void adjustScrollRanges();
    // The client takes the frame's (or border's) room too and shows only
    // inside the frame's lines: the content lies where it would lie without
    // the frame, lined up with an unframed neighbour that scrolls with it (a
    // key column beside its note grid), and the lines hide its outer pixels.
    // Sides with a bar keep the room, and so does a view with a header,
    // which stays lined up with the client.
    void setContentUnderFrame(bool under);
    bool isContentUnderFrame() const { return contentUnderFrame; }
    // The rectangles of the client and the bars in the view's local space.
    URect getClientRect();
    URect getBarRect(bool vertical);

    // Direction -1/1 a line, -2/2 a page back or forward (vertical); true
    // when the value moved.
    bool scrollByStep(int32 direction, bool vertical = true);
    bool scrollByPage(int32 direction, bool vertical = true);
    // The position in content pixels.
    void scrollTo(int32 x, int32 y);

    // The pacing of the drag pack's auto-scroll, kept for its callers: refuses
    // while the last step is more recent than the interval.
    bool paceAutoScroll(double fraction);
    // The brush behind the content in place of the scheme's list background
    // (a copy is kept); null goes back to the scheme's.
    void setContentBrush(const UBrush* brush);
    const UBrush* getContentBrush() const { return contentBrush; }

private:
    void construct(UView* content, int32 headerHeight);
    UControl* createBar(bool vertical);
    // The accessory step (style kHideAccessories, on a size change): the
    // views in a short bar's insets hide and the bar grows over the insets.
    void placeBar(bool vertical, bool accessoryStep);
    void layoutAccessories(bool vertical, URect& bar);
    void moveContent();

    uint64 style = 0;
    bool cornerFlag = false;
    bool contentUnderFrame = false;
    UView* content = nullptr;
    UScrollClient* client = nullptr;
    UView* header = nullptr;
    int32 headerHeight = 0;
    URect barInsets{-1, -1, -1, -1};
    UControl* hBar = nullptr;
    UControl* vBar = nullptr;
    UValue* hValue = nullptr;
    UValue* vValue = nullptr;
    int32 lastH = 0;
    int32 lastV = 0;
    int32 hStep = -1;
    int32 vStep = -1;
    int32 hWheelStep = -1;
    int32 vWheelStep = -1;
    int64 lastAutoScroll = -1;
    int64 autoScrollInterval = 0;
    UBrush* contentBrush = nullptr;

    friend class UScrollClient;
};

class UScrollClient : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UScrollClient, UView)

    UScrollClient(const Veltraxon::Rect& frame, UScrollView* owner);
    UScrollClient(const UScrollClient& other) : UView(other) {}
    CmObject* clone() const override { return new UScrollClient(*this); }

    bool draw(const Veltraxon::Rect& update) override;
    bool redrawRect(const Veltraxon::Rect& r) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw) override;
    bool notify(FMessage& message) override;
    UBrush* getBackgroundBrush() override;

    UScrollView* getScrollView() const { return owner; }

private:
    UScrollView* owner = nullptr;
};

class UScroller : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UScroller, CmObject)

    explicit UScroller(UView* view, int32 margin = 20) : view(view), margin(margin) {}
    CmObject* clone() const override { return new UScroller(*this); }

    // Forgets the start values and the deltas (before a drag).
    void reset();
    void setView(UView* newView) { view = newView; }
    // The deltas for the mouse now (or at `mouse`, in the view's
    // coordinates); true when one is not 0.
    bool computeScroll(const Veltraxon::Point* mouse = nullptr);
    // Applies the deltas computed last.
    void scroll();
    int32 getDeltaX() const { return deltaX; }
    int32 getDeltaY() const { return deltaY; }
    int32 getStartX() const { return startX; }
    int32 getStartY() const { return startY; }

private:
    UView* view = nullptr;
    UScrollView* scrollView = nullptr;
    int32 margin = 20;
    int32 deltaX = 0;
    int32 deltaY = 0;
    int32 startX = -1;
    int32 startY = -1;
};
