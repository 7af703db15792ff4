#pragma once
// A pop-up selector shows an existing list-like view (a matrix view, a string
// list, a tree) in a small borderless pop-up window at a screen point, lets
// the user pick one entry with the mouse or the keys, and reports the pick.
// The caller blocks in a nested event loop until the window closes.
//
// Two pieces cooperate: the adapter (UPopupSelector and its kinds), which
// knows how to hit-test, highlight and read the selection of one kind of
// view and is owned by the caller, usually on its stack; and the window
// (UPopupSelectorWindow), which hosts the view, grabs pointer and keyboard
// for the nested loop and runs the interaction through the adapter. At most
// one selector is open at a time.
//
// Entries are named by two indices (a matrix: column and row; a tree: the
// item and 0); (-1, -1) is no entry. The caller's two indices and result
// flag must outlive the call: the window writes them while it is open.

#include "gui/windows/upopupwindow.h"

#include <functional>

class UMatrixView;
class UScrollView;
class UPopupSelectorWindow;

namespace Veltraxon
{
class IWindowShape;
}

class UPopupSelector
{
public:
    // Neither the view nor anything in it is taken over.
    explicit UPopupSelector(UView* view) : view(view) {}
    UPopupSelector(const UPopupSelector&) = delete;
    UPopupSelector& operator=(const UPopupSelector&) = delete;
    virtual ~UPopupSelector() = default;

    // Adapter operations, in slot order. `where` is in the view's coordinates.
    virtual bool hitTest(const Veltraxon::Point& where, int32& first, int32& second) = 0;
    virtual void setHighlight(int32 first, int32 second, bool on) = 0;
    virtual bool getSelection(int32& first, int32& second) = 0;
    // Lets the view consume a click itself (a tree's expanders).
    virtual bool handleClick(const Veltraxon::Point& /*where*/) { return false; }
    // A shape for the pop-up window; none by default.
    virtual Veltraxon::IWindowShape* getWindowShape() { return nullptr; }

    // Shows the view in a selector window at the screen point and answers
    // the result flag once the window has closed: true when an entry was
    // picked, which `first` and `second` then name. False at once while
    // another selector is open or when no window could be made.
    bool popup(const Veltraxon::Point& where, int32& first, int32& second, int32 style = 0);

    UView* getView() const { return view; }

    // The open selector's window; null when none.
    static UPopupSelectorWindow* getOpenWindow();

    // Tests and headless callers: the runner plays the user in place of the
    // nested loop, with the window open (it may call finish or send input);
    // its answer is taken as the result when the window is still open
    // afterwards. Empty removes it; answers the one installed before.
    using Runner = std::function<bool(UPopupSelector& selector, UPopupSelectorWindow& window)>;
    static Runner setRunner(Runner runner);

protected:
    UView* view;
};

class UPopupSelectorWindow : public UPopupWindow
{
    CM_DECLARE_CLASS_IDENTITY(UPopupSelectorWindow, UPopupWindow)

    // The view is added as the only child (a reference is taken); the
    // indices and the flag are the caller's.
    UPopupSelectorWindow(const URect& frame, int32 style, UView* view, UPopupSelector* selector, int32* first,
                         int32* second, bool* result);
    UPopupSelectorWindow(const UPopupSelectorWindow&) = delete;
    UPopupSelectorWindow& operator=(const UPopupSelectorWindow&) = delete;
    ~UPopupSelectorWindow() override;

    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point&) override { return true; }
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override { return onMouseMove(where); }
    bool onMouseLeave(const Veltraxon::Point&) override { return true; }
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode&) override { return true; }
    // The selector closes through its deactivation; refused while the
    // window is being shown.
    void deactivate() override;
    void dispose() override;

    // Sets the result flag (false when both indices are negative) and
    // closes the window.
    void finish(bool accept);
    bool isOpen() const;

    UView* getHostedView() const { return hosted; }
    UScrollView* getScrollView() const { return scroller; }

    // How long the edge scroll waits between steps, `distance` pixels
    // beyond the view's edge: max(15 x (7 - distance / 10), 5) ms.
    static int32 getScrollDelay(int32 distance);

    // One pass of the nested loop (a record, then the idle step); false when
    // no record can ever come again.
    bool runPass() { return runEventPass(); }

private:
    // Point in window coordinates into the hosted view's.
    Veltraxon::Point toView(const Veltraxon::Point& where) const;
    bool insideView(const Veltraxon::Point& inView) const;
    void track(const Veltraxon::Point& inView);
    void trackingLoop();
    void edgeScroll(const Veltraxon::Point& inView);
    bool offerKey(UView* view, const UKeyCode& key);

    UView* hosted;
    UScrollView* scroller = nullptr;
    UPopupSelector* selector;
    int32* first;
    int32* second;
    bool* result;
    int64 lastScroll = 0;
};

// The adapter of a matrix view (the port choosers derive from it): the
// cell under the point, and the row selected for the highlight.
class UMatrixPopupSelector : public UPopupSelector
{
public:
    explicit UMatrixPopupSelector(UMatrixView* view);
    // Keeps the frame (screen coordinates) where run opens the view.
    UMatrixPopupSelector(UMatrixView* view, const URect& frame);

    bool hitTest(const Veltraxon::Point& where, int32& first, int32& second) override;
    // Selects the row when on (through select), deselects it when off.
    void setHighlight(int32 first, int32 second, bool on) override;
    bool getSelection(int32& first, int32& second) override;

    // The selection step of the highlight: selects the row.
    virtual void select(int32 row);

    UMatrixView* getMatrixView() const;
    // Kept for the callers that name the view this way.
    UMatrixView* getView() const { return getMatrixView(); }
    const URect& getFrame() const { return frame; }

    // Pops the view up at the frame's top left: the picked row, -1 when
    // nothing was picked.
    int32 run();

    // A runner that sees the matrix adapter (see UPopupSelector::setRunner);
    // it answers whether the user confirmed.
    using Runner = std::function<bool(UMatrixPopupSelector& selector)>;
    static Runner setRunner(Runner runner);

private:
    URect frame;
};

// What a tree view offers the tree adapter (the tree subsystem's view
// implements it). Items are numbered from 0; -1 is none.
class ITreePopupView
{
public:
    virtual ~ITreePopupView() = default;
    virtual int32 getItemAt(const Veltraxon::Point& where) = 0;
    virtual void setItemHighlight(int32 item, bool on) = 0;
    virtual int32 getCurrentItem() = 0;
    // The tree's own click handling (expanders); true when it took the click.
    virtual bool handleTreeClick(const Veltraxon::Point& where) = 0;
};

// The adapter of a scroll view whose client shows a tree: points are given
// in the scroll view's coordinates and handed to the tree in its own.
class GTreeViewPopupSelector : public UPopupSelector
{
public:
    GTreeViewPopupSelector(UScrollView* view, UView* treeView, ITreePopupView* tree);

    bool hitTest(const Veltraxon::Point& where, int32& first, int32& second) override;
    void setHighlight(int32 first, int32 second, bool on) override;
    bool getSelection(int32& first, int32& second) override;
    bool handleClick(const Veltraxon::Point& where) override;

private:
    Veltraxon::Point toTree(const Veltraxon::Point& where) const;

    UView* treeView;
    ITreePopupView* tree;
};
