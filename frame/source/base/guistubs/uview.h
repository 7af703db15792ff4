#pragma once
// The part of views that the framework base uses before the view layer exists:
// a rectangle (in the parent's coordinates; a window's is its frame on the
// screen), a title, the cursor shown over the view, the attachment to the
// sides of its parent, child views, the enabled and shown states, whether the
// view takes the keyboard focus, fitting the view around its children and a
// count of the redraws asked for. Nothing is drawn. The view layer's classes
// take these names over.

#include "base/guistubs/udrawport.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class UCursor
{
public:
    static constexpr int32 kArrow = 0;
    static constexpr int32 kWait = 1;
    static constexpr int32 kPointingHand = 4;

    // The shared cursor of an id; it lives until exit.
    static UCursor* getCursor(int32 id);
    int32 getId() const { return id; }

private:
    explicit UCursor(int32 id) : id(id) {}
    int32 id;
};

// Shows the wait cursor while it lives (nested ones count).
class UWaitCursor
{
public:
    explicit UWaitCursor(bool on = true);
    ~UWaitCursor();
    UWaitCursor(const UWaitCursor&) = delete;
    UWaitCursor& operator=(const UWaitCursor&) = delete;

    // How many wait cursors are shown now.
    static int32 getDepth();

private:
    bool on;
};

class UWindow;

class UView : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UView, CmObject)

    // Attachment bits: the view follows these sides of its parent.
    static constexpr uint32 kAttachLeft = 0x100;
    static constexpr uint32 kAttachTop = 0x200;
    static constexpr uint32 kAttachRight = 0x400;
    static constexpr uint32 kAttachBottom = 0x800;
    static constexpr uint32 kAttachAll = 0xF00;

    explicit UView(const URect& rect = URect()) : rect(rect) {}
    // A copy has the rectangle, title, cursor, attachment and states, but neither
    // children nor a parent: a view belongs to one tree.
    UView(const UView& other);
    UView& operator=(const UView&) = delete;
    // Releases the children; a view that had the keyboard focus gives it up.
    ~UView() override;

    const URect& getRect() const { return rect; }
    void setRect(const URect& newRect) { rect = newRect; }
    int32 getWidth() const { return rect.getWidth(); }
    int32 getHeight() const { return rect.getHeight(); }
    // Null is the empty title.
    void setTitle(const char16* text) { title.assign(text ? text : u""); }
    const Veltraxon::String& getTitle() const { return title; }
    // Takes over `child` (null is ignored) and becomes its parent.
    void addView(UView* child);
    int32 countViews() const { return static_cast<int32>(children.size()); }
    // Null outside 0..count - 1.
    UView* getView(int32 index) const;
    UView* getFirstSubView() const { return getView(0); }
    // Takes `child` out; with `release` its reference goes, else it passes to
    // the caller. False when it is not a child of this view.
    bool removeView(UView* child, bool release = true);
    UView* getParent() const { return parent; }
    // The window the view lives in (the view itself when it is one); null
    // when it is in none.
    UWindow* getWindow() const;
    // A point of the view (0, 0 its top left) in screen coordinates.
    void localToGlobal(UPoint& point) const;
    // Null shows the arrow. The cursor is shared, not owned.
    void setCursor(UCursor* newCursor) { cursor = newCursor; }
    UCursor* getCursor() const { return cursor; }
    void setAttachment(uint32 bits) { attachment = bits; }
    uint32 getAttachment() const { return attachment; }

    // The extent of the children measured from the view's own top left:
    // width and height up to the farthest right and bottom edge (0 without
    // children).
    int32 getContentWidth() const;
    int32 getContentHeight() const;
    // Resizes the view (its top left stays) to its content plus the margins
    // on the right and at the bottom.
    void sizeToFit(int32 horizontalMargin, int32 verticalMargin);

    void setEnabled(bool state) { enabled = state; }
    bool isEnabled() const { return enabled; }
    // Whether the view takes the keyboard focus when it is clicked.
    void setWantsFocus(bool state) { wantsFocus = state; }
    bool getWantsFocus() const { return wantsFocus; }
    // Whether the controller's focus view is this one.
    bool hasFocus() const;
    // Asks for a redraw; counted, since nothing is drawn.
    void invalidate() { redraws++; }
    int32 getRedrawCount() const { return redraws; }
    // Views start hidden until shown.
    virtual void show() { shown = true; }
    bool isShown() const { return shown; }

private:
    URect rect;
    Veltraxon::String title;
    UCursor* cursor = nullptr;
    uint32 attachment = 0;
    bool enabled = true;
    bool shown = false;
    bool wantsFocus = true;
    int32 redraws = 0;
    UView* parent = nullptr;
    std::vector<UView*> children;
};
