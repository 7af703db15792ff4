/*
 * Checks the view tree on a headless display: who owns children, which callbacks a change sets
 * off, what gets invalidated, how layout, drawing and coordinates work out, and how child walks
 * behave while the list changes. The tests build small trees of recording views under a plain view
 * or a recording window, act on them, then compare the logs and rectangles with exact values. A
 * test that looks at callbacks or invalidation shows its window first and clears the logs after
 * the set-up, so that only the step under test is recorded. Parents own their children, so a test
 * releases just the roots it made with new and the views it took out.
 */
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"

#include "base/containers/cmarray.h"
#include "gui/controller/ucontroller.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A view that records what happens to it.
class Probe : public UView
{
public:
    // The log is borrowed, not copied, and several probes may share one to record the order of
    // events between them. It must outlive them, so the tests declare it before the window that
    // owns the probes.
    explicit Probe(const Rect& frame, std::vector<std::string>* log = nullptr, const char* name = "")
        : UView(frame), log(log), name(name)
    {
    }
    // This and the overrides below note the event before they call the base class, so a parent's
    // entry comes before those its children add when the base passes the event on to them.
    bool attached(UView* parent) override
    {
        note("attached");
        return UView::attached(parent);
    }
    bool removed(UView* parent) override
    {
        note("removed");
        return UView::removed(parent);
    }
    // The rectangle kept in sizes is the argument, the state before the change, not the new size.
    bool onSize(const Rect& old) override
    {
        note("onSize");
        sizes.push_back(old);
        return UView::onSize(old);
    }
    bool parentMoved() override
    {
        note("parentMoved");
        return UView::parentMoved();
    }
    // Answers true without calling the base class, so the log shows the rectangle the view was
    // asked to paint, but nothing is painted.
    bool drawBackground(const Rect& r) override
    {
        note("background " + text(r));
        return true;
    }
    bool draw(const Rect& r) override
    {
        note("draw " + text(r));
        return UView::draw(r);
    }
    void drawFocus(bool focused) override { note(focused ? "focus on" : "focus off"); }
    // Lets a probe serve as a listener too: it keeps the codes in order of arrival and ignores who
    // sent them.
    void update(CmObject*, int32 code) override { messages.push_back(code); }

    static std::string text(const Rect& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    // Without a log this does nothing, so a probe can be used just for its sizes or messages. A
    // nameless probe writes "onSize", one named "box" writes "box onSize", with no leading space
    // in the first case.
    void note(const std::string& what)
    {
        if (log) log->push_back(name + (name.empty() ? "" : " ") + what);
    }

    std::vector<std::string>* log;
    std::string name;
    std::vector<Rect> sizes;
    std::vector<int32> messages;
};

// A window on a headless display that records every invalidation.
class RecordingWindow : public UWindow
{
public:
    explicit RecordingWindow(const Rect& frame = Rect(0, 0, 400, 300)) : UWindow(frame, u"test") {}
    // Records the rectangle as it arrives, before the window does anything with it, and still
    // passes it on so that the window behaves as usual.
    bool invalidRect(const Rect& r) override
    {
        invalidated.push_back(r);
        return UWindow::invalidRect(r);
    }
    std::vector<Rect> invalidated;
};

// Installs the display before each test body and takes it out afterwards. The pointer is cleared
// in TearDown because the display is a member and dies with the fixture; windows local to a test
// body are gone by then.
class ViewTest : public testing::Test
{
protected:
    void SetUp() override { UPlatformDisplay::set(&display); }
    void TearDown() override { UPlatformDisplay::set(nullptr); }
    Platform::HeadlessDisplay display;
};

TEST_F(ViewTest, InsertionTakesTheCallersReferenceAndRemovalHandsItBack)
{
    UView parent(Rect(0, 0, 100, 100));
    auto* child = new UView(Rect(10, 10, 20, 20));
    EXPECT_TRUE(parent.addView(child));
    // Still 1 after the insertion: addView did not retain, it took over the reference that new
    // gave. A caller that wants to keep its own must retain first.
    EXPECT_EQ(child->getRefCount(), 1);
    EXPECT_EQ(child->getParent(), &parent);
    EXPECT_EQ(parent.getFirstSubView(), child);
    EXPECT_FALSE(parent.addView(nullptr));
    EXPECT_TRUE(parent.removeView(child));
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getRefCount(), 1); // the caller's again
    UView empty;
    // A view with no children answers false in debug builds as well; no assertion is expected
    // here.
    EXPECT_FALSE(empty.removeView(child));
    child->release();
}

#ifdef NDEBUG
// EXPECT_DEBUG_DEATH runs its statement in this process when NDEBUG is defined, and otherwise in a
// child process that has to die. The flag tells the checks which of the two happened.
constexpr bool kAsserts = false;
#else
constexpr bool kAsserts = true;
#endif

// Debug builds stop at the assertion (in a child process); release builds
// refuse with false. Either way both child lists stay as they were.
TEST_F(ViewTest, LimitsOfInsertAndRemoveAreRefusedNotCorrupted)
{
    UView parent(Rect(0, 0, 100, 100)), other(Rect(0, 0, 10, 10));
    auto* child = new UView(Rect(0, 0, 5, 5));
    auto* stranger = new UView(Rect(0, 0, 5, 5));
    other.addView(stranger);
    bool result = true;
    EXPECT_DEBUG_DEATH(result = parent.insertView(5, child), "index");
    // In a debug build the assignment happened in the child process only, so result is still true
    // here and differs from !kAsserts, which is false. In a release build the refusal made it
    // false, and !kAsserts is true.
    EXPECT_NE(result, !kAsserts);
    EXPECT_DEBUG_DEATH(result = parent.insertView(-1, child), "index");
    EXPECT_NE(result, !kAsserts);
    ASSERT_TRUE(parent.addView(child));
    EXPECT_DEBUG_DEATH(result = parent.removeView(stranger), "parent");
    EXPECT_NE(result, !kAsserts);
    EXPECT_EQ(stranger->getParent(), &other);
    EXPECT_DEBUG_DEATH(result = parent.addView(stranger), "parent");
    EXPECT_NE(result, !kAsserts);
    EXPECT_EQ(parent.countSubViews(), 1);
    EXPECT_EQ(other.countSubViews(), 1);
}

TEST_F(ViewTest, DestructionReleasesChildrenAndSignalsDestroyed)
{
    auto* parent = new UView(Rect(0, 0, 100, 100));
    auto* child = new Probe(Rect(0, 0, 10, 10));
    // Raises the count to 2: one reference goes to the parent with addView, the other keeps the
    // child alive so it can be examined after the parent is gone.
    child->retain();
    parent->addView(child);
    // The braces matter: with parentheses, Probe listener(Rect()) would declare a function.
    Probe listener{Rect()};
    parent->addDependent(&listener);
    UController::instance().setFocusView(parent);
    parent->release();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getRefCount(), 1);
    // Code 2 is what dependents receive when a view is destroyed, and it arrives once.
    EXPECT_EQ(listener.messages, std::vector<int32>{2});
    EXPECT_EQ(UController::instance().getFocusView(), nullptr); // the controller forgot it
    child->release();
}

// Dependents that hear a view go often just forget it without leaving. The
// registry must drop them with the view: a view made later at the same address
// would otherwise tell them, long after they are gone themselves.
TEST_F(ViewTest, ADestroyedViewsDependentsAreNotToldByAViewMadeLaterAtItsAddress)
{
    struct Listener : CmObject
    {
        explicit Listener(bool leaves) : leaves(leaves) {}
        void update(CmObject* sender, int32 code) override
        {
            heard.push_back(code);
            // Leaving from inside the notification changes the sender's dependents while they are
            // being told; the view has to cope with that.
            if (leaves && code == 2) sender->removeDependent(this);
        }
        using CmObject::update;
        // Chooses between the two behaviours compared here: leaving on code 2, or just hearing it
        // and staying registered.
        bool leaves;
        std::vector<int32> heard;
    };
    Listener forgets(false), leaves(true);
    // Both views in one place, so the second surely takes the first's address.
    alignas(UView) unsigned char storage[sizeof(UView)];
    // Placement new takes no memory of its own, so the views are ended by explicit destructor
    // calls, never by release, which would try to free the array on the stack.
    auto* first = new (storage) UView(Rect(0, 0, 10, 10));
    first->addDependent(&forgets);
    first->addDependent(&leaves);
    first->changed(5);
    first->~UView();
    auto* second = new (storage) UView(Rect(0, 0, 20, 20));
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->changed(5);
    second->~UView();
    // One 5 and one 2, both from the first view. A registration that survived it would add the
    // second view's 5 and 2, giving 5, 2, 5, 2.
    EXPECT_EQ(forgets.heard, (std::vector<int32>{5, 2}));
    EXPECT_EQ(leaves.heard, (std::vector<int32>{5, 2}));
}

TEST_F(ViewTest, OnlyVisibleSubtreesHearAttachedAndRemoved)
{
    std::vector<std::string> log;
    RecordingWindow window;
    // Views hear attached only under a visible window, so without this call the log would stay
    // empty.
    window.show();
    auto* box = new Probe(Rect(0, 0, 50, 50), &log, "box");
    window.addView(box);
    EXPECT_EQ(log, (std::vector<std::string>{"box attached"}));
    box->hide();
    EXPECT_EQ(log.back(), "box removed");
    log.clear();
    window.invalidated.clear();
    // Inserted into a hidden view: neither attached nor any invalidation.
    auto* child = new Probe(Rect(0, 0, 5, 5), &log, "child");
    box->addView(child);
    auto* hiddenChild = new Probe(Rect(10, 0, 15, 5), &log, "hiddenChild");
    hiddenChild->hide();
    box->addView(hiddenChild);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(window.invalidated.empty());

    // Showing the box reaches its visible children only.
    box->show();
    EXPECT_EQ(log, (std::vector<std::string>{"box attached", "child attached"}));
    log.clear();
    box->hide();
    EXPECT_EQ(log, (std::vector<std::string>{"box removed", "child removed"}));
    log.clear();
    // The box is hidden at this point and has already heard removed. Removal hands its reference
    // back, and the release then destroys it with both children.
    window.removeView(box);
    box->release();
    log.clear();

    auto* visible = new Probe(Rect(60, 0, 70, 10), &log, "visible");
    window.addView(visible);
    EXPECT_EQ(log, (std::vector<std::string>{"visible attached"}));
    window.invalidated.clear();
    window.removeView(visible);
    EXPECT_EQ(log.back(), "visible removed");
    // Taking out a visible view invalidates the area it leaves, here its whole frame, as nothing
    // clips it.
    EXPECT_EQ(window.invalidated, (std::vector<Rect>{Rect(60, 0, 70, 10)}));
    visible->release();
}

TEST_F(ViewTest, SetFrameRectMovesResizesAndInvalidatesOnlyWhatChanged)
{
    std::vector<std::string> log;
    RecordingWindow window;
    window.show();
    auto* view = new Probe(Rect(10, 10, 110, 60), &log);
    window.addView(view);
    Probe listener{Rect()};
    view->addDependent(&listener);
    window.invalidated.clear();
    log.clear();

    // An unchanged frame ends the call early even with redraw asked for: no callback, no message
    // and no invalidation.
    view->setFrameRect(Rect(10, 10, 110, 60), true); // the same frame: nothing
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_TRUE(window.invalidated.empty());

    view->setFrameRect(Rect(20, 10, 120, 60), true); // a pure move
    EXPECT_EQ(log, (std::vector<std::string>{"onSize", "parentMoved"}));
    EXPECT_EQ(listener.messages, std::vector<int32>{11}); // although the size is the same
    // A move invalidates the old frame and then the new one, whole, although they overlap from 20
    // to 110.
    EXPECT_EQ(window.invalidated, (std::vector<Rect>{Rect(10, 10, 110, 60), Rect(20, 10, 120, 60)}));

    window.invalidated.clear();
    view->setFrameRect(Rect(30, 10, 130, 60), false); // no redraw: nothing invalidated
    EXPECT_TRUE(window.invalidated.empty());

    // Resized in place: two strips, each widened by the old border pixel.
    view->setFrameRect(Rect(30, 10, 150, 80), true);
    // The old right edge was 130 and the old bottom 60, so the strips start at 129 and 59. The
    // right one runs the full new height, 10 to 80; the lower one covers just the old width, 30 to
    // 130.
    EXPECT_EQ(window.invalidated, (std::vector<Rect>{Rect(129, 10, 150, 80), Rect(30, 59, 130, 80)}));
    window.invalidated.clear();
    view->setFrameRect(Rect(30, 10, 140, 70), true); // shrinking
    // The same rule in reverse: the strips start one pixel inside the new edges 140 and 70. The
    // right one takes the larger, old height and the lower one the smaller, new width.
    EXPECT_EQ(window.invalidated, (std::vector<Rect>{Rect(139, 10, 150, 80), Rect(30, 69, 140, 80)}));
    EXPECT_EQ(view->getSizeRect(), URect(0, 0, 110, 60));
    // The listener is declared after the window and so is destroyed before it. Left registered, it
    // would be told of the view's end when it no longer exists.
    view->removeDependent(&listener);
}

TEST_F(ViewTest, ChildrenFollowTheirAttachmentsWhenTheParentGrows)
{
    UView parent(Rect(0, 0, 100, 100));
    auto* right = new Probe(Rect(80, 0, 90, 10));
    right->setAttachment(UView::kAttachRight);
    auto* stretch = new Probe(Rect(10, 20, 90, 30));
    stretch->setAttachment(UView::kAttachLeft | UView::kAttachRight);
    auto* left = new Probe(Rect(10, 40, 20, 50));
    left->setAttachment(UView::kAttachLeft);
    auto* bottom = new Probe(Rect(10, 80, 20, 90));
    bottom->setAttachment(UView::kAttachBottom);
    auto* follows = new Probe(Rect(0, 0, 5, 5));
    follows->setSizeFollows(true);
    for (UView* v : {static_cast<UView*>(right), static_cast<UView*>(stretch), static_cast<UView*>(left),
                     static_cast<UView*>(bottom), static_cast<UView*>(follows)})
        parent.addView(v);

    // The width grows by 10. The right-attached child keeps its size and moves from 80 to 90, the
    // stretched one keeps its left edge and ends at 100 instead of 90, the left-attached one
    // stays.
    parent.setFrameRect(Rect(0, 0, 110, 100), false);
    EXPECT_EQ(right->getFrameRect(), URect(90, 0, 100, 10));
    EXPECT_EQ(stretch->getFrameRect(), URect(10, 20, 100, 30));
    EXPECT_EQ(left->getFrameRect(), URect(10, 40, 20, 50));
    EXPECT_TRUE(left->sizes.empty());
    // A negative change works the same way: 5 less in height lifts the bottom-attached child from
    // 80 to 75.
    parent.setFrameRect(Rect(0, 0, 110, 95), false);
    // Two resizes of the parent lead to two onSize calls for the follower, though its own frame
    // stays 5 x 5.
    EXPECT_EQ(bottom->getFrameRect(), URect(10, 75, 20, 85));
    // The size follower hears onSize with its own content rectangle each time.
    ASSERT_EQ(follows->sizes.size(), 2u);
    EXPECT_EQ(follows->sizes[0], Rect(0, 0, 5, 5));

    Probe listener{Rect()};
    parent.addDependent(&listener);
    parent.setNoChildLayout(true);
    parent.setFrameRect(Rect(0, 0, 200, 200), false);
    EXPECT_EQ(right->getFrameRect(), URect(90, 0, 100, 10)); // nobody moved
    EXPECT_EQ(listener.messages, std::vector<int32>{11});    // but 11 was sent
    parent.removeDependent(&listener);
}

TEST_F(ViewTest, SizeToFitEndsAtTheChildrensEdges)
{
    UView root(Rect(0, 0, 500, 500));
    auto* box = new UView(Rect(10, 10, 60, 60));
    root.addView(box);
    box->addView(new UView(Rect(5, 5, 20, 30)));
    box->addView(new UView(Rect(15, 2, 35, 12)));
    // A negative margin leaves that direction as it is, so with -1 for both nothing changes.
    box->sizeToFit(-1, -1);
    EXPECT_EQ(box->getFrameRect(), URect(10, 10, 60, 60));
    // The children reach furthest to 35 across and 30 down, taken from different children. Added
    // to the box's corner at (10, 10), that gives 45 and 40; the corner itself does not move.
    box->sizeToFit(0, 0);
    EXPECT_EQ(box->getFrameRect(), URect(10, 10, 45, 40));
    // The margin goes on top of the children's edge: 10 + 35 + 4 = 49. The height keeps its 40
    // because of the -1.
    box->sizeToFit(4, -1);
    EXPECT_EQ(box->getFrameRect(), URect(10, 10, 49, 40));
    UView lone(Rect(0, 0, 9, 9));
    // With no children there is nothing to fit, so the frame stays instead of shrinking to zero.
    lone.sizeToFit(0, 0);
    EXPECT_EQ(lone.getFrameRect(), URect(0, 0, 9, 9));

    // A view a skin placed at "*" (the largest coordinate), or whose child
    // reaches there: its far edges stay at the edge.
    auto* far = new UView(Rect(-20, INT32_MAX, 60, INT32_MAX));
    root.addView(far);
    far->addView(new UView(Rect(0, 0, INT32_MAX, 30)));
    far->sizeToFit(5, 5);
    // Across, -20 + INT32_MAX + 5 is INT32_MAX - 15, which fits although INT32_MAX + 5 alone would
    // not. Down, INT32_MAX + 30 + 5 is too large and is held at INT32_MAX instead of wrapping to a
    // negative edge.
    EXPECT_EQ(far->getFrameRect(), URect(-20, INT32_MAX, INT32_MAX - 15, INT32_MAX));
}

TEST_F(ViewTest, FindViewAtTakesTheFrontMostVisibleChild)
{
    RecordingWindow window;
    window.show();
    auto* back = new UView(Rect(0, 0, 50, 50));
    auto* front = new UView(Rect(20, 20, 70, 70));
    window.addView(back);
    window.addView(front);
    // Both views contain (30, 30); the one added last lies in front and wins. Where no child is
    // hit, the window itself is the answer, not null.
    EXPECT_EQ(window.findViewAt(Point(30, 30), false), front);
    EXPECT_EQ(window.findViewAt(Point(10, 10), false), back);
    EXPECT_EQ(window.findViewAt(Point(200, 200), false), &window);
    EXPECT_EQ(window.findViewAt(Point(70, 70), false), &window); // right and bottom edges are outside
    front->hide();
    EXPECT_EQ(window.findViewAt(Point(30, 30), false), back);
    auto* inner = new UView(Rect(5, 5, 10, 10));
    back->addView(inner);
    // With true the search goes on into the children of the view it hits, so the innermost one is
    // returned.
    EXPECT_EQ(window.findViewAt(Point(7, 7), true), inner);
    EXPECT_TRUE(window.isAncestorOf(inner));
    EXPECT_TRUE(inner->isDescendantOf(&window));
    EXPECT_EQ(inner->getDepth(), 2);
    CmArray found;
    window.collectViewsAt(Point(7, 7), found, true);
    // The window, back and inner, each of which contains the point; front is hidden and does not
    // reach (7, 7) anyway.
    EXPECT_EQ(found.count(), 3);
    CmArray windows;
    window.findViewsOfClass("UView", windows, true);
    EXPECT_EQ(windows.count(), 3);
    window.moveViewToBack(front);
    // The back is the start of the child list, so the moved view becomes the first child and the
    // other one shifts to index 1.
    EXPECT_EQ(window.getFirstSubView(), front);
    EXPECT_EQ(window.getNextSubView(front), back);
    EXPECT_EQ(window.indexOfSubView(back), 1);
}

TEST_F(ViewTest, DrawingWalksVisibleChildrenBackToFrontInTheirOwnCoordinates)
{
    std::vector<std::string> log;
    RecordingWindow window;
    window.show();
    auto* a = new Probe(Rect(10, 10, 60, 60), &log, "a");
    auto* b = new Probe(Rect(40, 40, 90, 90), &log, "b");
    auto* hidden = new Probe(Rect(0, 0, 100, 100), &log, "hidden");
    hidden->hide();
    b->setWantsFocus(true);
    window.addView(a);
    window.addView(b);
    window.addView(hidden);
    UController::instance().setFocusView(b);
    // Cleared here so that anything noted while the focus was being set does not mix with the
    // drawing below.
    log.clear();
    EXPECT_TRUE(window.draw(Rect(0, 0, 50, 50)));
    // The area 0 to 50 meets a's frame from 10 to 50, which is 0 to 40 in its own coordinates, and
    // b's from 40 to 50, which is 0 to 10. The focus mark comes after b's own drawing, so it ends
    // up on top.
    EXPECT_EQ(log, (std::vector<std::string>{"a background 0,0,40,40", "a draw 0,0,40,40",
                                             "b background 0,0,10,10", "b draw 0,0,10,10", "b focus on"}));
    UController::instance().setFocusView(nullptr);

    log.clear();
    Probe lone(Rect(0, 0, 10, 10), &log);
    // The qualified call goes past the probe's override to the base class, which reports false
    // when there is nothing to draw.
    EXPECT_FALSE(lone.UView::draw(Rect(0, 0, 10, 10))); // no children: no port either
}

// A child whose content lies inside a border: the content rectangle is not
// the frame.
class Bordered : public Probe
{
public:
    // Calls updateSizeRect itself, because while the base constructor runs, a virtual call does
    // not reach this class and border has no value yet.
    Bordered(const Rect& frame, std::vector<std::string>* log, const char* name, int32 border)
        : Probe(frame, log, name), border(border)
    {
        URect content;
        updateSizeRect(content);
    }
    // The content rectangle is given in coordinates of the frame's corner: a 50 x 50 frame with a
    // border of 5 yields (5, 5, 45, 45), so the content is 40 x 40.
    URect& updateSizeRect(URect& out) override
    {
        contentRect = URect(border, border, frame.getWidth() - border, frame.getHeight() - border);
        out = contentRect;
        return out;
    }
    int32 border;
};

TEST_F(ViewTest, DrawChildClipsToTheContentAndStillDrawsWhenNothingIsLeft)
{
    std::vector<std::string> log;
    RecordingWindow window;
    window.show();
    auto* framed = new Bordered(Rect(10, 10, 60, 60), &log, "framed", 5);
    window.addView(framed);
    log.clear();
    window.draw(Rect(10, 10, 13, 60)); // only the left border needs drawing
    // The background is clipped in frame coordinates, 3 wide and 50 high. The content begins at 5,
    // beyond those 3 pixels, so draw gets a rectangle of zero width but still the content's height
    // of 40, and is called all the same.
    EXPECT_EQ(log, (std::vector<std::string>{"framed background 0,0,3,50", "framed draw 0,0,0,40"}));
}

TEST_F(ViewTest, ConversionsAndVisibleRectsOnAThreeLevelTreeWithBorders)
{
    RecordingWindow window(Rect(100, 200, 500, 500));
    window.show();
    auto* outer = new Bordered(Rect(10, 20, 210, 220), nullptr, "", 4);
    window.addView(outer);
    auto* middle = new Bordered(Rect(30, 30, 130, 130), nullptr, "", 2);
    outer->addView(middle);
    // The content of middle is 100 - 2 * 2 = 96 wide and high, so of inner's 70 x 70, placed at
    // 80, only 16 x 16 can show.
    auto* inner = new UView(Rect(80, 80, 150, 150)); // sticks out of middle's content
    middle->addView(inner);

    Point origin;
    inner->getWindowOrigin(origin);
    // Each level adds its frame's position and its border; inner has no border and adds just its
    // 80.
    EXPECT_EQ(origin, Point(10 + 4 + 30 + 2 + 80, 20 + 4 + 30 + 2 + 80));
    // The conversions change the point they are given and return it, so every check starts from
    // the result of the one before, and each pair must lead back to (1, 1).
    Point p(1, 1);
    EXPECT_EQ(inner->toWindowCoords(p), Point(127, 137));
    EXPECT_EQ(inner->fromWindowCoords(p), Point(1, 1));
    // From content to parent adds the frame's 30 and the border's 2: 1 becomes 33.
    EXPECT_EQ(middle->localToParent(p), Point(33, 33));
    EXPECT_EQ(middle->parentToLocal(p), Point(1, 1));
    Point f(0, 0);
    // Frame coordinates start at the outer corner, so middle's own border of 2 is left out, while
    // the border of outer, 4, still counts.
    EXPECT_EQ(middle->frameToWindow(f), Point(10 + 4 + 30, 20 + 4 + 30));
    EXPECT_EQ(middle->windowToFrame(f), Point(0, 0));
    Point g(0, 0);
    // Global coordinates add the window's position, (100, 200), to the window coordinates (126,
    // 136).
    EXPECT_EQ(inner->localToGlobal(g), Point(100 + 126, 200 + 136));
    EXPECT_EQ(inner->globalToLocal(g), Point(0, 0));

    URect visible;
    ASSERT_TRUE(inner->getVisibleRect(visible));
    // middle's content is 96 wide from its border: inner shows 96 - 2 - 80 = 14.
    EXPECT_EQ(visible, URect(0, 0, 16, 16));
    URect visibleFrame;
    inner->getVisibleFrame(visibleFrame);
    // Without a border, frame and content are the same, and so are their visible parts.
    EXPECT_EQ(visibleFrame, URect(0, 0, 16, 16));
    URect middleVisible;
    middle->getVisibleRect(middleVisible);
    EXPECT_EQ(middleVisible, URect(0, 0, 96, 96));
    middle->setFrameRect(Rect(-10, 30, 90, 130), false);
    middle->getVisibleRect(middleVisible);
    // At -10 with a border of 2, middle's content starts 8 to the left of outer's content, so its
    // first 8 columns are hidden. The result is in middle's own coordinates.
    EXPECT_EQ(middleVisible, URect(8, 0, 96, 96)); // cut by outer's content on the left

    // Invalidation reaches the window clipped and in window coordinates.
    window.invalidated.clear();
    inner->invalidRect(Rect(-5, -5, 100, 100));
    ASSERT_EQ(window.invalidated.size(), 1u);
}

TEST_F(ViewTest, QueriesOfAViewWithoutParent)
{
    UView lone(Rect(0, 0, 10, 10));
    EXPECT_FALSE(lone.isVisible());
    EXPECT_FALSE(lone.isAttached());
    EXPECT_EQ(lone.getWindow(), nullptr);
    EXPECT_TRUE(lone.isDeferredDrawing());
    // The default scheme's window background ("windowback").
    EXPECT_EQ(lone.getBackgroundBrush()->color, UScheme::getDefault()->getColor(UScheme::kWindowBack));
    EXPECT_FALSE(lone.invalidRect(Rect(0, 0, 5, 5)));
    EXPECT_FALSE(lone.invalidateFrame());
    Point origin;
    EXPECT_EQ(lone.getDrawDevice(origin), nullptr);
}

TEST_F(ViewTest, ScrollViewsAreFoundUpToThreeLevelsUp)
{
    UScrollView scroller(Rect(0, 0, 100, 100));
    auto* a = new UView(Rect(0, 0, 10, 10));
    scroller.addView(a);
    auto* b = new UView(Rect(0, 0, 10, 10));
    a->addView(b);
    auto* c = new UView(Rect(0, 0, 10, 10));
    b->addView(c);
    auto* d = new UView(Rect(0, 0, 10, 10));
    c->addView(d);
    // c sits three levels below the scroller and finds it; d, one deeper, does not. The search by
    // type name has no such limit and still reaches it from d.
    EXPECT_EQ(c->findScrollView(), &scroller);
    EXPECT_EQ(d->findScrollView(), nullptr);
    EXPECT_EQ(d->findAncestorOfType("UScrollView"), &scroller);
    EXPECT_TRUE(scroller.isA("UView"));
}

TEST_F(ViewTest, PackedRowsOpenAndCloseAroundAView)
{
    UView row(Rect(0, 0, 300, 20));
    auto* first = new UView(Rect(0, 0, 50, 20));
    auto* second = new UView(Rect(50, 0, 100, 20));
    auto* third = new UView(Rect(100, 0, 150, 20));
    row.addView(first);
    row.addView(second);
    row.addView(third);
    auto* inserted = new UView(Rect(50, 0, 80, 20));
    EXPECT_TRUE(row.insertViewShifting(inserted, 2, 2)); // horizontal, forward
    // The new view is 30 wide and the gap is 2, so the views from its place onwards move by 32: 50
    // becomes 82 and 100 becomes 132. The first view, ending at 50, is not touched.
    EXPECT_EQ(second->getFrameRect(), URect(82, 0, 132, 20));
    EXPECT_EQ(third->getFrameRect(), URect(132, 0, 182, 20));
    // Closing moves the later views back by the same 32, so the row is as it was before the
    // insertion.
    EXPECT_TRUE(row.removeViewClosing(inserted, 0, 2));
    EXPECT_EQ(second->getFrameRect(), URect(50, 0, 100, 20));
    inserted->release();

    auto* apart = new UView(Rect(250, 0, 260, 20)); // overlaps nothing: just added
    EXPECT_TRUE(row.insertViewShifting(apart, 2, 2));
    EXPECT_EQ(third->getFrameRect(), URect(100, 0, 150, 20));
}

} // namespace

namespace
{

// A child that knows its number.
class Numbered : public UView
{
public:
    // The number also sets the frame's position, so the children lie side by side without
    // overlapping.
    explicit Numbered(int number) : UView(Rect(number, 0, number + 1, 1)), number(number) {}
    int number;
};

// The caller gets the parent with its one reference and must release it, which frees the numbered
// children too.
UView* numberedChildren(int count)
{
    auto* parent = new UView(Rect(0, 0, 100, 100));
    for (int i = 0; i < count; ++i)
        parent->addView(new Numbered(i));
    return parent;
}

// The cast is unchecked, so the parent may hold nothing but Numbered views as direct children.
std::vector<int> numbersOf(UView* parent)
{
    std::vector<int> numbers;
    for (UView* child : parent->subViews())
        numbers.push_back(static_cast<Numbered*>(child)->number);
    return numbers;
}

// What a loop body does to the children once, at its third child.
struct Change
{
    const char* what;
    // A plain function pointer, which works because the lambdas in the table capture nothing. It
    // gets the child the loop is at, which may be freed when it returns.
    void (*apply)(UView* parent, UView* current);
};

// removeView hands the reference back and releaseRef drops it, which frees the child, so a walk
// that went on from the old pointer would read freed memory. Null is accepted because a neighbour
// lookup at either end gives null.
void removeAndRelease(UView* parent, UView* child)
{
    if (!child) return;
    parent->removeView(child);
    child->releaseRef();
}

UView* childAt(UView* parent, int number)
{
    for (UView* child : parent->subViews())
        if (static_cast<Numbered*>(child)->number == number) return child;
    return nullptr;
}

// Each row runs once forwards, where the current child is number 2, and once backwards, where it
// is 4. New children get 10 to 12, apart from the original 0 to 6. "At the front" in the insert
// row means index 0, the place moveViewToBack uses as well.
const Change kChanges[] = {
    {"nothing", [](UView*, UView*) {}},
    {"removes the current child", [](UView* p, UView* c) { removeAndRelease(p, c); }},
    {"removes the next child", [](UView* p, UView* c) { removeAndRelease(p, p->getNextSubView(c)); }},
    {"removes the child before", [](UView* p, UView* c) { removeAndRelease(p, p->getPreviousSubView(c)); }},
    {"removes the first and the last",
     [](UView* p, UView*)
     {
         removeAndRelease(p, p->getFirstSubView());
         removeAndRelease(p, p->getLastSubView());
     }},
    {"removes every child", [](UView* p, UView*) { p->removeAllViews(); }},
    {"inserts at the front", [](UView* p, UView*) { p->insertView(0, new Numbered(10)); }},
    {"appends two",
     [](UView* p, UView*)
     {
         p->addView(new Numbered(11));
         p->addView(new Numbered(12));
     }},
    {"moves the current child to the front", [](UView* p, UView* c) { p->moveViewToFront(c); }},
    {"moves the current child to the back", [](UView* p, UView* c) { p->moveViewToBack(c); }},
    {"moves child 5 to the back", [](UView* p, UView*) { p->moveViewToBack(childAt(p, 5)); }},
};

} // namespace

// The walks over the children go on where an index loop that reads the list
// again at every step would: over a body that removes (and frees), adds and
// moves children, forwards and backwards.
TEST_F(ViewTest, ChildWalksGoOnWhereAnIndexLoopWouldWhenTheBodyChangesTheChildren)
{
    for (const Change& change : kChanges)
    {
        // The expected order comes from a real index loop on a tree of its own. Removing child 2
        // at index 2 makes index 3 hold 4, so 3 is skipped: 0, 1, 2, 4, 5, 6. Inserting at 0
        // brings 2 up again: 0, 1, 2, 2, 3, 4, 5, 6.
        std::vector<int> expected, walked;
        UView* reference = numberedChildren(7);
        int step = 0;
        for (int32 i = 0; i < reference->countSubViews(); ++i)
        {
            UView* child = reference->getSubView(i);
            // The number is read before the change, which may free the child.
            expected.push_back(static_cast<Numbered*>(child)->number);
            // Counts steps, not indices, so the change happens once. Repeated at every step,
            // appending two children would keep the loop from ever ending.
            if (step++ == 2) change.apply(reference, child);
        }
        UView* parent = numberedChildren(7);
        step = 0;
        for (UView* child : parent->subViews())
        {
            walked.push_back(static_cast<Numbered*>(child)->number);
            if (step++ == 2) change.apply(parent, child);
        }
        EXPECT_EQ(walked, expected) << "forwards: " << change.what;
        // Both trees must also end up with the same children in the same order, or equal walks
        // would prove little.
        EXPECT_EQ(numbersOf(parent), numbersOf(reference)) << change.what;
        reference->release();
        parent->release();

        expected.clear();
        walked.clear();
        reference = numberedChildren(7);
        step = 0;
        for (int32 i = reference->countSubViews() - 1; i >= 0; --i)
        {
            // Past the end after removals: the walk goes on with the last.
            if (i >= reference->countSubViews()) i = reference->countSubViews() - 1;
            // When the body removed every child, the line above sets i to -1, and the loop has to
            // stop before it asks for that index.
            if (i < 0) break;
            UView* child = reference->getSubView(i);
            expected.push_back(static_cast<Numbered*>(child)->number);
            if (step++ == 2) change.apply(reference, child);
        }
        parent = numberedChildren(7);
        step = 0;
        // The condition declares the child and ends the loop at null, which next returns when no
        // child is left.
        for (UView::ReversedWalk walk(parent); UView* child = walk.next();)
        {
            walked.push_back(static_cast<Numbered*>(child)->number);
            if (step++ == 2) change.apply(parent, child);
        }
        EXPECT_EQ(walked, expected) << "backwards: " << change.what;
        reference->release();
        parent->release();
    }
}

// The neighbours, positions and searches that walk the list, at both ends,
// in the middle and for views that are not children.
TEST_F(ViewTest, NeighboursPositionsAndSearchesOverTheChildren)
{
    UView* parent = numberedChildren(5);
    UView* first = parent->getFirstSubView();
    UView* middle = childAt(parent, 2);
    UView* last = parent->getLastSubView();
    auto* stranger = new Numbered(9);
    // Maps null to -1, so a missing view shows up as a failed comparison and not as a crash.
    auto number = [](UView* v) { return v ? static_cast<Numbered*>(v)->number : -1; };
    EXPECT_EQ(number(last), 4);
    EXPECT_EQ(number(parent->getNextSubView(middle)), 3);
    EXPECT_EQ(number(parent->getPreviousSubView(middle)), 1);
    EXPECT_EQ(parent->getNextSubView(last), nullptr);
    EXPECT_EQ(parent->getPreviousSubView(first), nullptr);
    EXPECT_EQ(parent->getNextSubView(stranger), nullptr);
    EXPECT_EQ(parent->getPreviousSubView(stranger), nullptr);
    EXPECT_EQ(parent->getNextSubView(nullptr), nullptr);
    EXPECT_EQ(parent->indexOfSubView(last), 4);
    EXPECT_EQ(parent->indexOfSubView(stranger), -1);
    EXPECT_FALSE(parent->isAncestorOf(stranger));
    // Makes the stranger a grandchild, owned by middle from here on. It counts as a descendant of
    // parent, but the searches among direct children below still treat it as unknown.
    middle->addView(stranger);
    EXPECT_TRUE(parent->isAncestorOf(stranger));

    // The second parameter is the context pointer handed to the search; these searches pass null
    // and do not use it.
    auto even = [](UView* v, const void*) { return static_cast<Numbered*>(v)->number % 2 == 0; };
    EXPECT_EQ(number(parent->findChild(even, nullptr)), 0);
    EXPECT_EQ(number(parent->findChildBackward(even, nullptr)), 4);
    // The starting child is left out of the search: from 0 the next even number is 2, and from the
    // last child nothing remains.
    EXPECT_EQ(number(parent->findChildAfter(even, nullptr, first)), 2);
    EXPECT_EQ(number(parent->findChildAfter(even, nullptr, middle)), 4);
    EXPECT_EQ(parent->findChildAfter(even, nullptr, last), nullptr);
    EXPECT_EQ(number(parent->findChildBefore(even, nullptr, last)), 2);
    EXPECT_EQ(parent->findChildBefore(even, nullptr, first), nullptr);
    EXPECT_EQ(parent->findChildAfter(even, nullptr, stranger), nullptr);
    EXPECT_EQ(parent->findChildBefore(even, nullptr, stranger), nullptr);
    // Depth first: the middle child's own child comes before the middle child.
    EXPECT_EQ(number(parent->findDeepAfter(even, nullptr, first)), 2);
    EXPECT_EQ(number(parent->findDeepBefore(even, nullptr, last)), 2);

    UView empty(Rect(0, 0, 1, 1));
    EXPECT_EQ(empty.getLastSubView(), nullptr);
    // The same comparison a range-for makes before its first step, so a loop over an empty view
    // never enters its body.
    EXPECT_EQ(empty.subViews().begin() != UView::SubViewWalk::End(), false);
    EXPECT_EQ(UView::ReversedWalk(&empty).next(), nullptr);
    parent->release();
}
