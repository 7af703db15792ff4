#pragma once
// The draggable bar between two views of one parent. A horizontal separator
// lies between a view above and one below and moves up and down; a vertical
// one between a left and a right view. Dragging grows one side and shrinks
// the other, never below a minimum per side; further views may resize with
// either side or move along, and a chained separator pushes the horizontal
// separators above it. The position is kept in view layouts as "Position".
//
// Without live dragging an outline follows the mouse and the views move
// once on release; the outline is an `Outline` the separator makes through
// an installable maker, inverted pixels on the window by default.

#include "gui/views/uview.h"

#include <functional>
#include <memory>
#include <vector>

class UBitmap;

class USeparatorView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(USeparatorView, UView)

    static constexpr int32 kHorizontal = 0x1;
    static constexpr int32 kMinAfterFromBefore = 0x2;
    static constexpr int32 kMinBeforeFromAfter = 0x4;
    static constexpr int32 kAfterGivesRoom = 0x8;
    static constexpr int32 kBeforeGivesRoom = 0x10;
    static constexpr int32 kStickToFarEdge = 0x20;
    static constexpr int32 kLive = 0x40;
    static constexpr int32 kThin = 0x100;
    static constexpr int32 kTiled = 0x200;
    static constexpr int32 kLocked = 0x400;
    static constexpr int32 kDoubleClickResets = 0x800;
    static constexpr int32 kDragging = 0x1000;
    static constexpr int32 kChained = int32(0x80000000u);

    // The drag outline of a separator that is not live.
    class Outline
    {
    public:
        virtual ~Outline() = default;
        virtual void moveBy(int32 dx, int32 dy) = 0;
        virtual void hide() = 0;
    };
    // Makes the outline over `rect` (window coordinates) of the window.
    using OutlineMaker = std::function<std::unique_ptr<Outline>(UWindow* window, const URect& rect)>;
    // Null: the default outline again. Answers nothing.
    static void setOutlineMaker(OutlineMaker maker);

    // Between `before` and `after`, both children of one parent; the caller
    // adds the separator to that parent.
    USeparatorView(UView* before, UView* after, int32 style, UBitmap* bitmap = nullptr);
    USeparatorView();
    USeparatorView(const USeparatorView& other);
    ~USeparatorView() override;
    CmObject* clone() const override { return new USeparatorView(*this); }

    static int32 getDefaultThickness() { return 5; }

    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;
    bool onSize(const Veltraxon::Rect& oldContent) override;
    bool attached(UView* parent) override;

    // Positive moves down or right.
    void moveBy(int32 delta, bool redraw);
    void addBeforeView(UView* view, bool align);
    void addAfterView(UView* view, bool align);
    void addMovingView(UView* view) { moving.push_back(view); }
    void removeLinkedView(UView* view);
    bool containsView(UView* view) const;
    UView* getBeforeView(int32 index) const { return at(before, index); }
    UView* getAfterView(int32 index) const { return at(after, index); }
    UView* getMovingView(int32 index) const { return at(moving, index); }
    void setMinBefore(int32 size);
    void setMinAfter(int32 size);
    int32 getMinBefore() const { return minBefore; }
    int32 getMinAfter() const { return minAfter; }
    int32 getStyle() const { return style; }
    bool isHorizontal() const { return (style & kHorizontal) != 0; }
    // Top (horizontal) or left.
    int32 getPosition() const { return isHorizontal() ? frame.top : frame.left; }
    int32 getDefaultPosition() const { return defaultPosition; }

private:
    static UView* at(const std::vector<UView*>& list, int32 index)
    {
        return index >= 0 && index < int32(list.size()) ? list[size_t(index)] : nullptr;
    }
    int32 sizeOf(const UView* view) const;
    // The horizontal sibling separators above this one, topmost first.
    std::vector<USeparatorView*> separatorsAbove() const;
    void moveSeparatorsAbove(int32 delta, bool redraw);
    void applyFrame(UView* view, const URect& r, bool redraw);

    std::vector<UView*> before;
    std::vector<UView*> after;
    std::vector<UView*> moving;
    int32 style = 0;
    int32 minBefore = 35;
    int32 minAfter = 35;
    int32 defaultPosition = -1;
    UBitmap* bitmap = nullptr;
    // Set while moveBy applies frames, so that the separator's own size
    // handling does not undo a move (a stored position is applied as stored).
    bool applying = false;
};
