#pragma once
// The base of everything shown inside a window. A view keeps the view tree
// (one parent, not counted, and an ordered child list: back to front, the
// last drawn last and hit first; the view owns one reference per child), its
// frame in the parent's local coordinates and a content rectangle inside the
// frame, the conversions between views, windows and the screen, the layout
// rules that move and stretch children when the parent changes size, and the
// drawing walk by which a window's update reaches every visible view.
//
// Coordinate spaces: a view's local origin is the top left of its content
// rectangle; a local point p lies at p + content.topLeft in frame-relative
// coordinates and at p + content.topLeft + frame.topLeft in the parent's.
//
// A view never draws on the platform: it draws through a UDrawPort on the
// device found up its parent chain. Invalidation goes up the chain to the
// window, which collects the area needing a redraw; the update is then
// walked down from the window.

#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/urect.h"

class CmContainer;
class CmIterator;

class UDIBitmap;
class UDrawDevice;
class UWindow;
class UDragPack;
class UKeyCode;
class UCursor;
class UValue;

class UView : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UView, CmObject)

    // Flags.
    static constexpr uint32 kVisible = 0x1;
    static constexpr uint32 kWantsFocus = 0x4;
    static constexpr uint32 kHilited = 0x10;
    static constexpr uint32 kNoChildLayout = 0x20;
    static constexpr uint32 kSizeFollows = 0x40;
    static constexpr uint32 kDisabled = 0x80;
    static constexpr uint32 kAttachLeft = 0x100;
    static constexpr uint32 kAttachTop = 0x200;
    static constexpr uint32 kAttachRight = 0x400;
    static constexpr uint32 kAttachBottom = 0x800;
    static constexpr uint32 kAttachAll = 0xF00;
    static constexpr uint32 kKeepsState = 0x1000;
    static constexpr uint32 kNoDragAutoscroll = 0x2000;
    static constexpr uint32 kHighlight = 0x4000;
    // Draws only marks over what lies under it (a full-window layer of
    // marks): its frame hides nothing of the views behind, only its children
    // do, as with a plain view (see UUncoveredArea).
    static constexpr uint32 kSeeThrough = 0x8000;
    // Change message after every size change.
    static constexpr int32 kSizeChanged = 11;

    UView();
    UView(const Veltraxon::Rect& frame, const char16* title = nullptr);
    // Flags, frame, content rectangle, title and tool tip; no parent, no
    // children, no device of its own.
    UView(const UView& other);
    UView& operator=(const UView&) = delete;
    ~UView() override;
    CmObject* clone() const override { return new UView(*this); }

    // Virtual operations, in slot order.
    virtual bool draw(const Veltraxon::Rect& update);
    // `area` in frame-relative coordinates.
    virtual bool drawBackground(const Veltraxon::Rect& area);
    virtual bool setHilite(bool state);
    virtual bool setHighlight(bool state);
    virtual bool windowActivated(bool active);
    virtual bool invalidRect(const Veltraxon::Rect& r);
    virtual bool validRect(const Veltraxon::Rect& r);
    virtual bool redrawRect(const Veltraxon::Rect& r);
    // Brings an area this view drew at once (outside the window's update;
    // local coordinates) from the window's back buffer to the screen, which
    // nothing else would do until the next exposure.
    void presentDrawnArea(const Veltraxon::Rect& r);
    virtual bool isDeferredDrawing();
    virtual bool isVisible();
    virtual bool show();
    virtual bool hide();
    virtual UBrush* getBackgroundBrush();
    // The view (with its frame when `withFrame`) drawn into a new bitmap the
    // caller owns.
    virtual UDIBitmap* createSnapshot(bool withFrame, int scaleX, int scaleY);
    virtual bool onMouseDown(const Veltraxon::Point& where);
    virtual bool onMouseUp(const Veltraxon::Point& where);
    virtual bool onMouseMove(const Veltraxon::Point&) { return false; }
    virtual bool onMouseEnter(const Veltraxon::Point&) { return false; }
    virtual bool onMouseLeave(const Veltraxon::Point&) { return true; }
    virtual bool setEnabled(bool enable);
    virtual bool onKeyDown(const UKeyCode& key);
    virtual bool onKeyUp(const UKeyCode&) { return false; }
    virtual bool wantsFocus() { return (flags & kWantsFocus) != 0; }
    virtual void onFocusIn() {}
    virtual void onFocusOut() {}
    virtual void drawFocus(bool focused);
    virtual void onIdle(int64) {}
    virtual bool onDragEnter(const Veltraxon::Point&, UDragPack*) { return false; }
    virtual bool onDragLeave(const Veltraxon::Point&, UDragPack*) { return false; }
    virtual bool onDragOver(const Veltraxon::Point&, UDragPack*) { return true; }
    virtual int32 onDrop(const Veltraxon::Point&, UDragPack*) { return 0; }
    virtual bool addView(UView* view);
    // Takes over the caller's reference. `index` must lie in 0..count.
    virtual bool insertView(int32 index, UView* view);
    // Hands the reference back to the caller; `view` must be a child.
    virtual bool removeView(UView* view);
    virtual void removeAllViews();
    virtual bool isAncestorOf(UView* view);
    virtual bool moveViewToFront(UView* view);
    virtual bool moveViewToBack(UView* view);
    virtual void setTitle(const char16* text);
    virtual void getToolTip(Veltraxon::String& out, const Veltraxon::Point& where);
    // The value a view shows at the point (local coordinates) and its text,
    // for whoever asks what lies under the mouse; plain views show none.
    virtual bool getValueDescription(const Veltraxon::Point& where, bool onlyIfShown, UValue*& value,
                                     Veltraxon::String& text);
    virtual bool hasToolTip() { return !toolTip.isEmpty(); }
    // `frame` in the parent's coordinates.
    virtual bool setFrameRect(const Veltraxon::Rect& frame, bool redraw);
    virtual bool parentMoved();
    virtual bool onSize(const Veltraxon::Rect& oldContent);
    virtual bool setChildFrame(UView* child, const Veltraxon::Rect& frame, bool redraw);
    virtual void sizeToFit(int32 horizontalMargin, int32 verticalMargin);
    virtual void updateLayout() {}
    virtual URect& updateSizeRect(URect& out);
    virtual UView* findViewAt(const Veltraxon::Point& where, bool deep);
    virtual void findViewsOfClass(const char* className, CmContainer& out, bool deep);
    virtual bool hitTest(const Veltraxon::Point& where);
    virtual UWindow* getWindow();
    virtual bool isAttached();
    virtual bool enableSubViews(bool enable);
    virtual bool onFrameMouseDown(const Veltraxon::Point&) { return false; }
    // Releases the old own device, keeps a reference to the new (null allowed).
    virtual void setDrawDevice(UDrawDevice* device);
    // The view's own device (with a reference for the caller), else the
    // parent's with `origin` moved by this view's offset; null without.
    virtual UDrawDevice* getDrawDevice(Veltraxon::Point& origin);
    virtual bool getWindowOrigin(Veltraxon::Point& out);
    // The view leaves, or becomes part of, a shown window.
    virtual bool removed(UView* parent);
    virtual bool attached(UView* parent);

    // The children in list order (back to front, as they are drawn) for a
    // range-for loop, one step per child: an index into the linked list
    // walks it from the head each time, which makes a loop over n children
    // cost n squared. The loop's body may add, remove and move children; the
    // walk then goes on at the position an index loop would have reached.
    class SubViewWalk
    {
    public:
        struct End
        {
        };
        explicit SubViewWalk(const UView* owner);
        UView* operator*() const { return current; }
        SubViewWalk& operator++()
        {
            ++index;
            if (owner->childChanges != changes) findAgain();
            current = static_cast<UView*>(walk.next());
            return *this;
        }
        bool operator!=(End) const { return current != nullptr; }

    private:
        void findAgain();
        const UView* owner;
        CmLinkedListIterator walk;
        UView* current = nullptr;
        int32 index = 0;
        uint32 changes;
    };
    struct SubViews
    {
        const UView* owner;
        SubViewWalk begin() const { return SubViewWalk(owner); }
        SubViewWalk::End end() const { return {}; }
    };
    SubViews subViews() const { return {this}; }
    // The same from the last child to the first, as hit tests go:
    //     for (UView::ReversedWalk walk(view); UView* child = walk.next();)
    // The list links one way only, so this walks a copy of it, taken again
    // when the loop's body changed the children.
    class ReversedWalk
    {
    public:
        explicit ReversedWalk(const UView* owner);
        ~ReversedWalk() { delete[] copy; }
        ReversedWalk(const ReversedWalk&) = delete;
        ReversedWalk& operator=(const ReversedWalk&) = delete;
        // The next child; null after the first.
        UView* next();

    private:
        void take();
        const UView* owner;
        UView** copy = nullptr;
        int32 size = 0;
        int32 capacity = 0;
        int32 index = -1;
        uint32 changes = 0;
    };

    // Tree.
    UView* getParent() const { return parent; }
    UView* getFirstSubView() const;
    UView* getLastSubView() const;
    // A new iterator over the children (the caller releases it); null without.
    CmIterator* newSubViewIterator() const;
    UView* getNextSubView(UView* child) const;
    UView* getPreviousSubView(UView* child) const;
    int32 indexOfSubView(UView* view) const;
    int32 countSubViews() const;
    UView* getSubView(int32 index) const;
    bool isDescendantOf(UView* view) const;
    int32 getDepth() const;
    UView* findAncestorOfType(const char* className) const;
    UView* findScrollView() const;
    using Predicate = bool (*)(UView* view, const void* argument);
    static UView* findViews(UView* view, Predicate predicate, const void* argument, CmContainer* out,
                            bool deep);
    UView* findFirstView(Predicate predicate, const void* argument, bool deep);
    // This view, then the front-most visible child under the point and (deep)
    // its own, outermost first: the chain findViewAt walks down.
    void collectViewsAt(const Veltraxon::Point& where, CmContainer& out, bool deep);
    static bool isKindOf(UView* view, const void* className);
    static bool isSameView(UView* view, const void* other);

    // Geometry.
    const URect& getFrameRect() const { return frame; }
    const URect& getSizeRect() const { return contentRect; }
    int32 getWidth() const { return contentRect.getWidth(); }
    int32 getHeight() const { return contentRect.getHeight(); }
    URect& getLocalRect(URect& out) const;
    URect& getFrameSize(URect& out) const;
    bool invalidateFrame();
    bool getVisibleRect(URect& out);
    bool getVisibleFrame(URect& out);
    bool invalidate();
    bool redraw();

    // Flags.
    uint32 getFlags() const { return flags; }
    void setWantsFocus(bool state) { setFlag(kWantsFocus, state); }
    void setNoChildLayout(bool state) { setFlag(kNoChildLayout, state); }
    void setSizeFollows(bool state) { setFlag(kSizeFollows, state); }
    void setKeepsState(bool state) { setFlag(kKeepsState, state); }
    void setSeeThrough(bool state) { setFlag(kSeeThrough, state); }
    bool isSeeThrough() const { return (flags & kSeeThrough) != 0; }
    bool isEnabled() const { return (flags & kDisabled) == 0; }
    bool isHilited() const { return (flags & kHilited) != 0; }
    bool isShown() const { return (flags & kVisible) != 0; }
    uint32 getAttachment() const { return flags & kAttachAll; }
    void setAttachment(uint16 bits) { flags = (flags & ~kAttachAll) | (bits & kAttachAll); }

    // Conversions: the point is changed in place and returned.
    Veltraxon::Point& localToParent(Veltraxon::Point& p) const;
    Veltraxon::Point& parentToLocal(Veltraxon::Point& p) const;
    Veltraxon::Point& parentToFrame(Veltraxon::Point& p) const;
    Veltraxon::Point& frameToParent(Veltraxon::Point& p) const;
    Veltraxon::Point& toWindowCoords(Veltraxon::Point& p);
    Veltraxon::Point& fromWindowCoords(Veltraxon::Point& p);
    Veltraxon::Point& frameToWindow(Veltraxon::Point& p);
    Veltraxon::Point& windowToFrame(Veltraxon::Point& p);
    Veltraxon::Point& localToGlobal(Veltraxon::Point& p);
    Veltraxon::Point& globalToLocal(Veltraxon::Point& p);
    Veltraxon::Point& frameToGlobal(Veltraxon::Point& p);
    Veltraxon::Point& globalToFrame(Veltraxon::Point& p);
    void getMousePosition(Veltraxon::Point& out);

    // Controller services.
    static int32 getButtonState();
    bool isFocusView();
    void registerWithController(bool add);
    // Shows the cursor (null: the arrow; an id, -1 the arrow) for this view.
    bool setCursor(UCursor* cursor);
    bool setCursor(int32 id);

    // Keeping rows and columns packed. Mode bit 0: 1 vertical, 0 horizontal;
    // bit 1: 1 forward (below or right), 0 backward.
    bool insertViewShifting(UView* view, int32 gap, int32 mode);
    bool removeViewClosing(UView* view, int32 gap, int32 mode);
    // The same with the room taken from the window (uviewgrowing.cpp): the
    // views beyond the view move by its size and the gap, and so do those
    // beyond each ancestor, which grows (or shrinks) with the window.
    // Mode bit 0 as above; the add takes over the caller's reference, the
    // remove hands it back.
    static bool addViewGrowing(UView* parent, UView* view, int32 gap, int32 mode);
    static bool removeViewShrinking(UView* parent, UView* view, int32 gap, int32 mode);

    // Input: focus tests, the searches the focus movement uses (a view's own
    // subtree is visited before the view itself), scrolling a rectangle (in
    // local coordinates) into sight in the enclosing scroll view, and the
    // state of the subtree's keepsState views.
    bool isFocusable() { return wantsFocus() && isEnabled(); }
    bool canTakeFocus();
    static bool canTakeFocus(UView* view, const void*) { return view->canTakeFocus(); }
    UView* findChild(Predicate predicate, const void* argument);
    UView* findChildBackward(Predicate predicate, const void* argument);
    UView* findChildAfter(Predicate predicate, const void* argument, UView* child);
    UView* findChildBefore(Predicate predicate, const void* argument, UView* child);
    UView* findDeep(Predicate predicate, const void* argument);
    UView* findDeepBackward(Predicate predicate, const void* argument);
    UView* findDeepAfter(Predicate predicate, const void* argument, UView* view);
    UView* findDeepBefore(Predicate predicate, const void* argument, UView* view);
    // Adds matching descendants (no references); a child is tested only when
    // none of its own children was added. True when a child of this view was.
    bool collectDeep(Predicate predicate, const void* argument, CmContainer& out);
    UView* findFirstFocusable() { return findDeep(canTakeFocus, nullptr); }
    UView* findLastFocusable() { return findDeepBackward(canTakeFocus, nullptr); }
    bool scrollRectIntoView(const Veltraxon::Rect& r, bool topFirst);
    bool scrollPointIntoView(const Veltraxon::Point& p)
    {
        return scrollRectIntoView(Veltraxon::Rect(p.x, p.y, p.x, p.y), false);
    }
    bool storeViewState(FAttributes& attributes);
    bool restoreViewState(FAttributes& attributes);

    const Veltraxon::String& getTitle() const { return title; }
    void setToolTip(const char16* text) { toolTip.assign(text ? text : u""); }

protected:
    // Draws one child: background, content (clipped to the content
    // rectangle, also when that leaves nothing), focus. `r` is in the child's
    // frame-relative coordinates.
    void drawChild(UView* child, Veltraxon::Rect r);
    void setFlag(uint32 bit, bool state) { flags = state ? flags | bit : flags & ~bit; }
    // Sets the own device without taking a reference: a window's screen
    // device belongs to whoever asked for it.
    void attachScreen(UDrawDevice* device);
    void detachScreen(UDrawDevice* device);
    // An attached screen forgets the view, which is going (a window lets its
    // idle screen go before its back buffer goes).
    void letAttachedScreenGo();

    UView* parent = nullptr;
    CmLinkedList* children = nullptr;
    // Counts the changes of `children`, so that walks notice them.
    uint32 childChanges = 0;
    uint32 flags = kVisible;
    UDrawDevice* drawDevice = nullptr;
    bool drawDeviceCounted = true;
    URect contentRect;
    URect frame;
    Veltraxon::String title;
    Veltraxon::String toolTip;

    friend class UScreen;
    friend class UOffscreen;
};

// A rectangle record that nothing else reads.
class USubView : public CmObject
{
    CM_DECLARE_CLASS(USubView, CmObject)

    USubView() = default;
    USubView(const USubView& other) : CmObject(other), rect(other.rect), word(other.word) {}
    void setRect(const Veltraxon::Rect& r) { rect = r; }
    const URect& getRect() const { return rect; }

private:
    URect rect;
    int32 word = 0;
};
