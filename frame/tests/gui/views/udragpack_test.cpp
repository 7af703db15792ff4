/*
 * Plays drags against recording views and checks targets, drops, feedback and references. A pack
 * comes either from another program's platform drag, when UDragEvents::enter makes it and drop or
 * leave gives it back, or from the test, which creates it and releases it after the drag. Both
 * kinds go through the same enter, within, drop and leave calls, made directly, by a runner, or by
 * the headless display from scripted steps. The current pack, the controller and the clock are
 * global state, so a test must end its drag and restore what it changed.
 */
#include "gui/views/udragpack.h"

#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/dropdata.h"

#include <gtest/gtest.h>

#include <string>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A view that records what the drag asks of it and answers as told.
class DropView : public UView
{
public:
    using UView::UView;
    bool onDragEnter(const Point&, UDragPack* pack) override
    {
        ++enters;
        // Ownership of the feedback passes to the pack, which deletes it. Clearing the member
        // makes this a single handover: a second entry must not give the pack a pointer it may
        // already have deleted.
        if (feedback) pack->setFeedback(feedback), feedback = nullptr;
        return acceptEnter;
    }
    bool onDragLeave(const Point&, UDragPack*) override
    {
        ++leaves;
        return true;
    }
    bool onDragOver(const Point& p, UDragPack*) override
    {
        lastOver = p;
        return acceptOver;
    }
    int32 onDrop(const Point& p, UDragPack* pack) override
    {
        ++drops;
        dropAt = p;
        items = pack->count();
        // The modifiers are read during the drop itself, because the controller's state may have
        // changed again by the time the test looks.
        keysAtDrop = UController::instance().getModifiers();
        return dropResult;
    }

    bool acceptEnter = true;
    bool acceptOver = true;
    int32 dropResult = 1;
    int enters = 0, leaves = 0, drops = 0, items = 0;
    // Starts at -1 so that a drop without keys, which stores 0, differs from no drop at all.
    int32 keysAtDrop = -1;
    Point lastOver, dropAt;
    IDragFeedback* feedback = nullptr;
};

// Counts what the pack asks of a feedback.
class CountingFeedback : public IDragFeedback
{
public:
    // The counter belongs to the test and not to the feedback, so it can still be read after the
    // pack has deleted the object. With null nothing is counted.
    explicit CountingFeedback(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~CountingFeedback() override
    {
        if (destroyed) ++*destroyed;
    }
    void show(UDragPack*, UView*) override { ++shows; }
    void hide(UDragPack*, UView*) override { ++hides; }
    void move(UDragPack*, UView*, const UPoint&) override { ++moves; }
    int shows = 0, hides = 0, moves = 0;
    int* destroyed;
};

// Shows one window with two views side by side: left covers x from 0 to 150, right from 150 to
// 300. A window point of (200, 50) is therefore (50, 50) inside right, while for left window and
// view coordinates are the same.
class DragTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"drags");
        window->show();
        left = new DropView(Rect(0, 0, 150, 200));
        right = new DropView(Rect(150, 0, 300, 200));
        window->addView(left);
        window->addView(right);
        UController::instance().setModifiers(0);
        UController::instance().setMouseButtons(0);
    }
    void TearDown() override
    {
        // The views go with the window, so a test that takes one out with removeView has to
        // release that view itself. The window is released while the display is still installed.
        window->release();
        UPlatformDisplay::set(nullptr);
        UController::instance().setModifiers(0);
    }
    static UDragFlavor flavor(const char* type, const std::string& data)
    {
        return UDragFlavor{type, std::vector<uint8>(data.begin(), data.end()), false, false};
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    DropView* left = nullptr;
    DropView* right = nullptr;
};

TEST_F(DragTest, OptionsBecomeFlags)
{
    struct Case
    {
        int32 options;
        uint32 flags;
    };
    // Each option bit maps to a flag of another value, and the last case shows that they combine:
    // 0x2 | 0x8 | 0x100 | 0x80 is 0x18A. The pack is released within the loop because the current
    // pack is global, and the next round expects its own there.
    for (const Case& c :
         {Case{0x1, 0x2}, Case{0x2, 0x8}, Case{0x4, 0x100}, Case{0x8, 0x80}, Case{0xF, 0x18A}})
    {
        auto* pack = new UDragPack(nullptr, left, c.options);
        EXPECT_EQ(pack->getFlags(), c.flags) << c.options;
        EXPECT_EQ(UDragPack::getCurrent(), pack);
        pack->release();
        EXPECT_EQ(UDragPack::getCurrent(), nullptr);
    }
}

TEST_F(DragTest, AForeignDragOfFilesAndTextGivesPathsAndAString)
{
    UPlatformDrag drag;
    drag.mouse = UPoint(200, 50);
    const std::string list = Platform::DropData::writeUriList({"/tmp/one.wav", "/tmp/two words.mid"});
    drag.items.push_back({flavor("text/uri-list", list)});
    // The literal is split before the "e" because a hex escape takes every hex digit that follows:
    // "\x9Fe" would be read as one escape that is too large for a char.
    drag.items.push_back({flavor("UTF8_STRING", "Gr\xC3\xBC\xC3\x9F"
                                                "e")});
    drag.items.push_back({flavor("application/x-unknown", "zz")}); // yields nothing
    UDragPack* pack = UDragEvents::enter(window, &drag);
    // Three platform items do not map one to one: the file list gives two paths, the text gives
    // one string and the unknown type gives nothing, so 2 + 1 + 0 = 3.
    ASSERT_EQ(pack->count(), 3);
    auto* first = static_cast<FNPath*>(pack->at(0, "FNPath"));
    auto* second = static_cast<FNPath*>(pack->at(1, "FNPath"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::string native;
    ASSERT_TRUE(second->toNative(native));
    EXPECT_EQ(native, "/tmp/two words.mid");
    auto* text = static_cast<CmString*>(pack->at(2, "CmString"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text->text16()), u"Grüße");
    EXPECT_TRUE(pack->getFlags() & UDragPack::kForeign);
    EXPECT_EQ(pack->getTarget(), right);

    // The target gets the point in its own coordinates: right begins at x 150, so (210, 60) in the
    // window arrives as (60, 60). The pack pointer must not be used after this call.
    EXPECT_EQ(UDragEvents::drop(window, UPoint(210, 60)), 1);
    EXPECT_EQ(right->drops, 1);
    EXPECT_EQ(right->items, 3);
    EXPECT_EQ(right->dropAt, Point(60, 60));
    // The drop gave back the pack's only reference.
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

TEST_F(DragTest, ADragHeldNearAScrollViewsEdgeScrollsItAtThePacedRate)
{
    // The time is static so that a lambda without captures can read it. The test moves it by hand,
    // which makes the pacing independent of how fast the test runs.
    static int64 now = 50000;
    UController::Clock before = UController::setClock([] { return now; });
    window->removeView(left);
    left->releaseRef();
    // The content is 2000 high in a scroll view of 200, so there is room to scroll down. At (50,
    // 100) the drag starts in the vertical middle, where nothing scrolls yet.
    auto* content = new DropView(Rect(0, 0, 150, 2000));
    auto* scroller = new UScrollView(Rect(0, 0, 150, 200), content, 0, 0);
    window->addView(scroller);
    UValue* vertical = scroller->getScrollValue(true);
    vertical->setImmediateNotify(true);
    UController::instance().setMouseButtons(1);
    UPlatformDrag drag;
    drag.mouse = UPoint(50, 100);
    UDragPack* pack = UDragEvents::enter(window, &drag);
    ASSERT_EQ(pack->getTarget(), content);
    EXPECT_EQ(vertical->getValue(), 0);
    // 10 pixels from the bottom: a step, then the gate holds.
    UDragEvents::within(window, UPoint(50, 190));
    const int32 first = vertical->getValue();
    EXPECT_GT(first, 0);
    // After 10 the gate is still closed, so the value must not move even though the mouse did. A
    // further 1000 is more than the longest interval of 500 that the pacing test below shows, so
    // the next call steps again.
    now += 10;
    UDragEvents::within(window, UPoint(50, 191));
    EXPECT_EQ(vertical->getValue(), first);
    now += 1000;
    UDragEvents::within(window, UPoint(50, 191));
    EXPECT_GT(vertical->getValue(), first);
    UDragEvents::drop(window, UPoint(50, 100));
    UController::instance().setMouseButtons(0);
    // SetUp and TearDown do not touch the clock, so the test puts the earlier one back itself.
    UController::setClock(before);
    left = nullptr;
}

TEST_F(DragTest, WithTheButtonHeldTheFeedbackIsHiddenOnlyAroundAScroll)
{
    window->removeView(left);
    left->releaseRef();
    left = nullptr;
    auto* content = new DropView(Rect(0, 0, 150, 2000));
    auto* scroller = new UScrollView(Rect(0, 0, 150, 200), content, 0, 0);
    window->addView(scroller);
    auto* feedback = new CountingFeedback;
    content->feedback = feedback;
    UController::instance().setMouseButtons(1);
    UPlatformDrag drag;
    drag.mouse = UPoint(50, 100);
    UDragEvents::enter(window, &drag);
    ASSERT_EQ(feedback->shows, 1);
    // Moves in the middle: the feedback moves, it is never hidden.
    UDragEvents::within(window, UPoint(60, 100));
    UDragEvents::within(window, UPoint(70, 110));
    EXPECT_EQ(feedback->moves, 2);
    EXPECT_EQ(feedback->hides, 0);
    EXPECT_EQ(feedback->shows, 1);
    // At the bottom edge: hidden for the scroll and shown again.
    UDragEvents::within(window, UPoint(70, 195));
    // The number of hides during one scroll is left open. What must hold is the balance: the entry
    // showed the feedback once and each hide is followed by a show, so one hide means two shows
    // and the feedback ends up visible.
    EXPECT_GE(feedback->hides, 1);
    EXPECT_EQ(feedback->shows, feedback->hides + 1);
    UDragEvents::leave(window, UPoint(-1, 0));
    UController::instance().setMouseButtons(0);
}

TEST_F(DragTest, AViewThatRefusesTheDropIsTargetWithoutFeedbackOrDrop)
{
    // Only onDragOver refuses while onDragEnter still accepts. The view therefore becomes the
    // target and may hand over its feedback, but canDrop stays false, the feedback is never shown
    // and onDrop is not called.
    right->acceptOver = false;
    auto* feedback = new CountingFeedback;
    right->feedback = feedback;
    UPlatformDrag drag;
    drag.mouse = UPoint(200, 50);
    UDragPack* pack = UDragEvents::enter(window, &drag);
    EXPECT_EQ(pack->getTarget(), right);
    EXPECT_FALSE(pack->canDrop());
    EXPECT_EQ(feedback->shows, 0);
    UDragEvents::within(window, UPoint(210, 50));
    EXPECT_EQ(feedback->shows, 0);
    EXPECT_EQ(UDragEvents::drop(window, UPoint(210, 50)), 0);
    EXPECT_EQ(right->drops, 0);
}

TEST_F(DragTest, FeedbackFollowsTheTargetAndGoesWhenTheDragLeavesIt)
{
    int destroyed = 0;
    auto* feedback = new CountingFeedback(&destroyed);
    right->feedback = feedback;
    UPlatformDrag drag;
    drag.mouse = UPoint(200, 50);
    UDragPack* pack = UDragEvents::enter(window, &drag);
    EXPECT_EQ(feedback->shows, 1);
    EXPECT_TRUE(pack->getFlags() & UDragPack::kFeedbackVisible);
    UDragEvents::within(window, UPoint(220, 60));
    EXPECT_EQ(feedback->moves, 1);

    // The option key asks for the alternate action: the feedback moves to show it.
    EXPECT_FALSE(pack->getFlags() & UDragPack::kAlternateRequested); // not allowed without option 0x8
    UController::instance().setModifiers(UController::kShift);
    UDragEvents::within(window, UPoint(220, 60));
    EXPECT_EQ(feedback->moves, 2); // the modifiers changed, the point did not

    // A replacement of a visible feedback is shown at once.
    auto* second = new CountingFeedback(&destroyed);
    // Setting a new feedback deletes the old one. Both objects share one counter, so it reads 1
    // here and 2 once the second has gone as well.
    pack->setFeedback(second);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(second->shows, 1);

    // Over to the left view: the right one loses its feedback.
    UDragEvents::within(window, UPoint(20, 60));
    EXPECT_EQ(right->leaves, 1);
    EXPECT_EQ(destroyed, 2);
    // The left view has no feedback to hand over, so the pack is left with none instead of keeping
    // the one of the former target.
    EXPECT_EQ(pack->getFeedback(), nullptr);
    EXPECT_EQ(pack->getTarget(), left);
    // This pack was made by enter for a foreign drag, so leave gives it back and no current pack
    // remains.
    UDragEvents::leave(window, UPoint(-5, 60));
    EXPECT_EQ(left->leaves, 1);
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

TEST_F(DragTest, ADestroyedTargetLeavesNoTarget)
{
    // The extra view lies over the left one and is added after it, so it is the one found at (110,
    // 110).
    auto* extra = new DropView(Rect(100, 100, 140, 140));
    window->addView(extra);
    int destroyed = 0;
    extra->feedback = new CountingFeedback(&destroyed);
    UPlatformDrag drag;
    drag.mouse = UPoint(110, 110);
    UDragPack* pack = UDragEvents::enter(window, &drag);
    ASSERT_EQ(pack->getTarget(), extra);
    window->removeView(extra);
    // The pack must notice the destruction by itself, as no drag event comes between this release
    // and the checks. The feedback goes with the view that supplied it.
    extra->release();
    EXPECT_EQ(pack->getTarget(), nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(pack->canDrop());
    // The drop does not look for a new target. The left view lies under the same point and would
    // have answered 1, yet the result is 0. The pack is still given back.
    EXPECT_EQ(UDragEvents::drop(window, UPoint(110, 110)), 0);
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

// The runner takes the place of the platform's drag loop and plays its events inside doDrag. Since
// the test created this pack, neither drop nor leave may give back the test's reference: the pack
// is still read after doDrag and goes only with the release at the end of the round.
TEST_F(DragTest, OurOwnDragBalancesItsReferencesOnEveryEnd)
{
    enum End
    {
        kDrop,
        kDropElsewhere,
        kLeave,
        kCancel
    };
    for (End end : {kDrop, kDropElsewhere, kLeave, kCancel})
    {
        SCOPED_TRACE(int(end));
        UController::instance().setMousePosition(20, 20);
        auto* object = new CmString(u"dragged");
        auto* pack = new UDragPack(object, left, 0);
        // The pack holds its own reference to the object, so the test can let go of its one before
        // the drag starts.
        object->release();
        UDragPack::setRunner(
            [&](UDragPack& p) -> int32
            {
                UPlatformDrag* drag = const_cast<UPlatformDrag*>(p.getPlatformDrag());
                // Entering reads the point from the drag, so it has to be set first. The later
                // calls get their point as an argument.
                drag->mouse = UPoint(40, 40);
                UDragEvents::enter(window, drag);
                UDragEvents::within(window, UPoint(200, 50));
                // The last three ends differ only in where the leave happens: (400, 50) is beyond
                // the right edge of the 300 wide window, (-1, 50) beyond the left one, and (200,
                // 50) still inside, as when the drag is cancelled. All three must return 0 and
                // drop nothing.
                switch (end)
                {
                case kDrop:
                    return UDragEvents::drop(window, UPoint(200, 50));
                case kDropElsewhere:
                    UDragEvents::leave(window, UPoint(400, 50));
                    return 0;
                case kLeave:
                    UDragEvents::leave(window, UPoint(-1, 50));
                    return 0;
                case kCancel:
                    UDragEvents::leave(window, UPoint(200, 50));
                    return 0; // Escape
                }
                return 0;
            });
        const int32 result = pack->doDrag();
        EXPECT_EQ(result, end == kDrop ? 1 : 0);
        EXPECT_EQ(right->drops, end == kDrop ? 1 : 0);
        // The sender-only object travels as an object type.
        ASSERT_EQ(pack->countItems(), 1);
        EXPECT_EQ(pack->getPlatformDrag()->items[0][0].type, "application/x-quivra-object");
        EXPECT_TRUE(pack->getPlatformDrag()->items[0][0].senderOnly);
        pack->release();
        EXPECT_EQ(UDragPack::getCurrent(), nullptr);
        // The counter would otherwise run on: the first round drops once, and the three rounds
        // after it expect 0.
        right->drops = 0;
    }
    // The runner refers to locals of this test by reference, so it must not stay set after they
    // are gone.
    UDragPack::setRunner(nullptr);
}

TEST_F(DragTest, TheAlternateActionFollowsTheOptionKey)
{
    UController::instance().setMousePosition(200, 50);
    auto* pack = new UDragPack(nullptr, left, 0x8);
    auto* feedback = new CountingFeedback;
    right->feedback = feedback;
    UPlatformDrag* drag = const_cast<UPlatformDrag*>(pack->getPlatformDrag());
    drag->mouse = UPoint(200, 50);
    UDragEvents::enter(window, drag);
    UController::instance().setModifiers(UController::kOption);
    // The point is the one the drag entered at, so the single move counted here comes from the key
    // alone. Letting the key go brings the second, because the feedback has to show the normal
    // action again.
    UDragEvents::within(window, UPoint(200, 50));
    EXPECT_TRUE(pack->getFlags() & UDragPack::kAlternateRequested);
    EXPECT_EQ(feedback->moves, 1);
    UDragEvents::within(window, UPoint(200, 50)); // nothing changed
    EXPECT_EQ(feedback->moves, 1);
    UController::instance().setModifiers(0);
    UDragEvents::within(window, UPoint(200, 50));
    EXPECT_FALSE(pack->getFlags() & UDragPack::kAlternateRequested);
    EXPECT_EQ(feedback->moves, 2);
    UDragEvents::leave(window, UPoint(-1, 0));
    pack->release();
}

TEST_F(DragTest, APathIsOfferedAsAFileList)
{
    auto* path = new FNPath(FNPath::fromNative("/tmp/a b.wav", FPath::kFile));
    auto* pack = new UDragPack(path, left, 0);
    path->release();
    ASSERT_EQ(pack->countItems(), 1);
    const UDragFlavor& offered = pack->getPlatformDrag()->items[0][0];
    EXPECT_EQ(offered.type, "text/uri-list");
    // The path becomes a file URI: the space is escaped as %20 and the line ends with a carriage
    // return and a line feed, as the list format demands.
    EXPECT_EQ(std::string(offered.data.begin(), offered.data.end()), "file:///tmp/a%20b.wav\r\n");
    UDIBitmap picture(UPoint(8, 8), 32);
    pack->setDragImage(&picture, nullptr);
    EXPECT_TRUE(pack->hasDragImage());
    pack->release();
    // A foreign pack has no platform drag of its own to show a picture.
    UPlatformDrag drag;
    UDragPack foreign(&drag);
    foreign.setDragImage(&picture, nullptr);
    EXPECT_FALSE(foreign.hasDragImage());
}

// An object that stands for a file stays the object for our own windows and
// is that file for other programs; one without a native path, or nothing
// added yet, offers no file.
TEST_F(DragTest, AnObjectStandingForAFileAlsoOffersTheFileAsAFileList)
{
    auto* pack = new UDragPack(nullptr, left, 0);
    FNPath file = FNPath::fromNative("/tmp/kick take.wav", FPath::kFile);
    // Without an added object there is no last item the file could be attached to.
    EXPECT_FALSE(pack->offerPathOfLast(&file)) << "nothing added yet";
    auto* text = new CmString(u"kick take");
    pack->add(text);
    // The pointer is still compared further down. That is valid because the pack's reference keeps
    // the text alive.
    text->release();
    EXPECT_FALSE(pack->offerPathOfLast(nullptr));
    EXPECT_TRUE(pack->offerPathOfLast(&file));
    EXPECT_TRUE(pack->offerPathOfLast(&file)) << "offered once however often asked";
    // The file is a further flavor of the same item and not an item of its own, so both counts
    // stay at 1 after the file was offered.
    ASSERT_EQ(pack->countItems(), 1);
    ASSERT_EQ(pack->count(), 1);
    EXPECT_EQ(pack->at(0), static_cast<CmObject*>(text)) << "our windows still get the object";
    std::vector<std::string> files;
    // Collecting every file list of the item and comparing with a vector of one shows two things
    // at once: the file is offered, and the second call did not add it again.
    for (const UDragFlavor& flavor : pack->getPlatformDrag()->items[0])
        if (flavor.type == "text/uri-list") files.emplace_back(flavor.data.begin(), flavor.data.end());
    EXPECT_EQ(files, std::vector<std::string>{"file:///tmp/kick%20take.wav\r\n"});
    pack->release();
}

TEST_F(DragTest, TheCommandKeyLocksTheAxisInsideTheSource)
{
    // The drag starts at (50, 100), and the locked coordinate goes back to this start, not to the
    // last point before the key was pressed.
    UController::instance().setMousePosition(50, 100);
    auto* pack = new UDragPack(nullptr, left, 0x1);
    UPlatformDrag* drag = const_cast<UPlatformDrag*>(pack->getPlatformDrag());
    drag->mouse = UPoint(50, 100);
    UDragEvents::enter(window, drag);
    ASSERT_EQ(pack->getTarget(), left);

    // Without the key the movement is free.
    UDragEvents::within(window, UPoint(70, 110));
    EXPECT_EQ(left->lastOver, Point(70, 110));
    // With it, more horizontal than vertical: the start's vertical position holds.
    UController::instance().setModifiers(UController::kCommand);
    // From the start the mouse went 40 across and 5 down, so across wins and y is put back to 100.
    // The point before was at y 110, which shows that the lock measures from the start.
    UDragEvents::within(window, UPoint(90, 105));
    EXPECT_EQ(left->lastOver, Point(90, 100));
    UDragEvents::within(window, UPoint(95, 140)); // the lock stays while the key is held
    EXPECT_EQ(left->lastOver, Point(95, 100));
    // Letting go of the key frees both axes at once, and the view gets the mouse's real point
    // again.
    UController::instance().setModifiers(0);
    UDragEvents::within(window, UPoint(96, 141));
    EXPECT_EQ(left->lastOver, Point(96, 141));
    UDragEvents::leave(window, UPoint(-1, 0));
    pack->release();

    // Option 0x4: no key, the axis follows the dominant direction each time.
    auto* always = new UDragPack(nullptr, left, 0x1 | 0x4);
    drag = const_cast<UPlatformDrag*>(always->getPlatformDrag());
    drag->mouse = UPoint(50, 100);
    UDragEvents::enter(window, drag);
    // 30 across against 5 down keeps y at 100.
    UDragEvents::within(window, UPoint(80, 105));
    EXPECT_EQ(left->lastOver, Point(80, 100));
    // Now 2 across against 30 down keeps x at 50. The axis changed in the middle of the drag,
    // unlike the lock by key, which holds the axis it began with.
    UDragEvents::within(window, UPoint(52, 130));
    EXPECT_EQ(left->lastOver, Point(50, 130));
    UDragEvents::leave(window, UPoint(-1, 0));
    always->release();
}

TEST_F(DragTest, TheStandardFeedbackStacksItsLinesAboveTheMouse)
{
    UStandardDragFeedback feedback;
    // Of the three lines the middle one has only spaces and gets no box, so the label is two boxes
    // high.
    feedback.setText(Veltraxon::String(u"Two\n  \nLines "));
    feedback.drawLabel(UPoint(100, 100), right);
    const URect area = feedback.getDrawnArea();
    // Two boxes, the lower one ending 2 pixels above the mouse.
    EXPECT_EQ(area.left, 102);
    EXPECT_EQ(area.bottom, 98);
    // The expected height is measured with the scheme's own label font instead of being written as
    // a number, so the test holds whatever size that font has.
    UFont font(UScheme::getDefault()->getFont(UScheme::kSmallLabelFont));
    TextMetrics metrics;
    font.getFontMetrics(metrics);
    EXPECT_EQ(area.top, 98 - 2 * metrics.height);

    // Near the top left the boxes start at 0.
    UStandardDragFeedback corner;
    corner.setText(Veltraxon::String(u"One\nTwo"));
    // Two to the right of -10 is still -8, and two lines above a bottom of 3 would begin above the
    // window, so both left and top are moved to 0.
    corner.drawLabel(UPoint(-10, 5), right);
    EXPECT_EQ(corner.getDrawnArea().left, 0);
    EXPECT_EQ(corner.getDrawnArea().top, 0);

    UStandardDragFeedback empty;
    // Without text nothing is drawn and the area stays empty.
    empty.drawLabel(UPoint(50, 50), right);
    EXPECT_TRUE(empty.getDrawnArea().isEmpty());
}

TEST_F(DragTest, OverlayPortsDrawAboveTheirView)
{
    // The plain feedback ports of an overlay drawing; the editing layer's
    // feedback draws on the overlay window (its own tests).
    UOverlayDrawing overlay;
    UDrawPort* port = overlay.createPort(right);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->getView(), right);
    port->release();
    port = overlay.createPort(left);
    EXPECT_EQ(port->getView(), left);
    port->release();
    // Without a view there is nothing to draw on, and the result is null instead of a port.
    EXPECT_EQ(UOverlayDrawing().createPort(nullptr), nullptr);
}

// A call that is let through sets the interval until the next one, and its argument decides how
// long that is: 50 at 1.0 and 500 at 0.
TEST(ScrollPacing, TheIntervalShortensTowardsTheEdge)
{
    static int64 now = 1000;
    UController::Clock before = UController::setClock([] { return now; });
    UScrollView scroll(Rect(0, 0, 100, 100));
    EXPECT_TRUE(scroll.paceAutoScroll(1.0)); // interval 50
    // One unit short of the interval is refused and exactly 50 is let through. The refused call
    // must not restart the wait, or the next one would fail too.
    now += 49;
    EXPECT_FALSE(scroll.paceAutoScroll(1.0));
    now += 1;
    EXPECT_TRUE(scroll.paceAutoScroll(-3.0)); // clamped to 0: interval 500
    now += 499;
    // The argument 1.0 does not help here: the wait of 500 was fixed by the last call that passed,
    // not by the one now asking.
    EXPECT_FALSE(scroll.paceAutoScroll(1.0));
    now += 1;
    EXPECT_TRUE(scroll.paceAutoScroll(0.5));
    UController::setClock(before);
}

} // namespace

namespace
{

TEST_F(DragTest, ADragOfAnotherProgramIsAnsweredAndFinished)
{
    const std::string list = Platform::DropData::writeUriList({"/tmp/a.wav", "/tmp/b.wav"});
    // The events name only types, so the data has to be with the display before the first event is
    // sent.
    display.setDropData("text/uri-list", std::vector<uint8_t>(list.begin(), list.end()));
    Platform::DisplayEvent event;
    event.window = window->getPlatformWindow();
    event.kind = Platform::DisplayEventKind::kDragEnter;
    event.x = 200;
    event.y = 40;
    event.dragTypes = {"text/uri-list", "application/x-other"};
    UWindow::dispatchEvent(event);
    event.kind = Platform::DisplayEventKind::kDragMove;
    event.x = 20;
    // Both views accept by default, so the entry over right was answered with true before this
    // change.
    right->acceptOver = false;
    left->acceptOver = false;
    UWindow::dispatchEvent(event); // over a view that refuses
    left->acceptOver = true;
    event.x = 25;
    UWindow::dispatchEvent(event);
    event.kind = Platform::DisplayEventKind::kDrop;
    UWindow::dispatchEvent(event);
    // Entry, refused move and accepted move give one answer each. The drop adds none to this list
    // but is reported as finished, with success.
    EXPECT_EQ(display.getDragAnswers(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(display.getFinishedDrops(), (std::vector<bool>{true}));
    EXPECT_EQ(left->drops, 1);
    EXPECT_EQ(left->items, 2);
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

} // namespace

namespace
{

// An object only this program knows: no file filter exports its class,
// whatever the start-up has registered (a text is written by the text filter
// once the initialisers ran).
class PrivateObject : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PrivateObject, CmObject)
    CmObject* clone() const override { return new PrivateObject; }
};

TEST_F(DragTest, TheDisplayRunsOurDragBetweenOurWindows)
{
    using Step = Platform::HeadlessDisplay::DragStep;
    // The second window has its own coordinates and its view starts at 0, so a scripted (30, 40)
    // there is also the point the view sees. The fixture does not know this window, so the test
    // releases it at the end.
    auto* other = new UWindow(Rect(400, 0, 600, 100), u"other");
    other->show();
    auto* far = new DropView(Rect(0, 0, 200, 100));
    other->addView(far);
    const Platform::WindowId first = window->getPlatformWindow(), second = other->getPlatformWindow();

    // Over the left view, into the other window, dropped there.
    auto* path = new FNPath(FNPath::fromNative("/tmp/x.wav", FPath::kFile));
    auto* pack = new UDragPack(path, left, 0);
    path->release();
    // The script has to be set before doDrag, which plays it to the end and returns the result of
    // the drop.
    display.scriptDrag(
        {{Step::kMove, first, 20, 20}, {Step::kMove, second, 30, 40}, {Step::kRelease, second, 30, 40}});
    EXPECT_EQ(pack->doDrag(), 1);
    EXPECT_EQ(display.getOfferedTypes(), (std::vector<std::string>{"text/uri-list"}));
    EXPECT_EQ(left->enters, 1);
    EXPECT_EQ(left->leaves, 1);
    EXPECT_EQ(far->drops, 1);
    EXPECT_EQ(far->dropAt, Point(30, 40));
    // The drag left the target it dropped on: what the entry began ended.
    EXPECT_EQ(far->leaves, 1);
    pack->release();
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);

    // Escape cancels: a leave, no drop.
    auto* object = new PrivateObject;
    pack = new UDragPack(object, left, 0);
    object->release();
    display.scriptDrag({{Step::kMove, second, 30, 40}, {Step::kEscape}});
    EXPECT_EQ(pack->doDrag(), 0);
    // The counters run on from the first drag: the one drop is still that one, and the second
    // leave comes from Escape.
    EXPECT_EQ(far->drops, 1);
    EXPECT_EQ(far->leaves, 2);
    EXPECT_TRUE(display.getOfferedTypes().empty()); // the object is ours alone
    pack->release();
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
    other->release();
}

TEST_F(DragTest, TheKeysOfTheDisplaysDragReachTheTargetsAndAnEmptiedPackOffersNothing)
{
    using Step = Platform::HeadlessDisplay::DragStep;
    using Platform::DisplayEvent;
    const Platform::WindowId id = window->getPlatformWindow();
    // Control is the command key, Alt the option key.
    struct Case
    {
        uint32_t held;
        int32 keys;
    };
    for (const Case& c :
         {Case{0, 0}, Case{DisplayEvent::kControl, UController::kCommand},
          Case{DisplayEvent::kAlt | DisplayEvent::kShift, UController::kOption | UController::kShift}})
    {
        SCOPED_TRACE(c.keys);
        auto* object = new CmString(u"keys");
        auto* pack = new UDragPack(object, left, 0);
        object->release();
        // The keys are pressed only after the first step, so the change has to arrive in the
        // middle of the drag. They go through the controller, where the view reads them when it is
        // dropped on.
        display.scriptDrag({{Step::kMove, id, 20, 20, 0},
                            {Step::kMove, id, 200, 40, c.held},
                            {Step::kRelease, id, 200, 40, c.held}});
        EXPECT_EQ(pack->doDrag(), 1);
        EXPECT_EQ(right->keysAtDrop, c.keys);
        pack->release();
    }
    // The last case was dragged with Option and Shift held, so the modifiers are cleared before
    // another pack is made.
    UController::instance().setModifiers(0);

    auto* path = new FNPath(FNPath::fromNative("/tmp/a.wav", FPath::kFile));
    auto* pack = new UDragPack(path, left, 0);
    path->release();
    ASSERT_EQ(pack->countItems(), 1);
    // The objects held and the items offered are counted apart, so emptying the pack has to clear
    // both. The check before this call makes sure there was an item to remove.
    pack->removeAll();
    EXPECT_EQ(pack->count(), 0);
    EXPECT_EQ(pack->countItems(), 0) << "what the pack no longer holds is not offered";
    pack->release();
}

} // namespace
