#include "gui/controls/ubitmapscrollbar.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "bitmapcontrols.h"
#include "controltracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace bitmap_scroll_bar_test
{

using namespace BitmapControlTesting;
using ControlTesting::fakeClock;
using ControlTesting::fakeNow;
using ControlTesting::Timeline;

// A window that notes the scrolling messages it hears.
class NotingWindow : public UWindow
{
public:
    using UWindow::UWindow;
    bool notify(FMessage& message) override
    {
        const std::string name = message.getName();
        if (name == "VerticalScroll" || name == "HorizontalScroll" || name == "ScrollDone")
            heard.push_back(name);
        return UWindow::notify(message);
    }
    std::vector<std::string> heard;
};

// A scroll value that logs the values it takes with the fake time.
class LoggingScrollValue : public UScrollValue
{
public:
    void setValue(int32 number) override
    {
        if (number != getValue()) taken.push_back({number, fakeNow});
        UScrollValue::setValue(number);
    }
    struct Step
    {
        int32 value;
        int64 at;
    };
    std::vector<Step> taken;
};

// The pieces of a skin's collection: vertical arrows 16 x 32 (cap 16), track
// 16 x 10, middle 16 x 4, caps 16 x 3; the horizontal ones turned; ends 2
// long.
UBitmapCollection* collection(int32 count)
{
    const UPoint sizes[16] = {{16, 32}, {16, 32}, {16, 10}, {16, 4}, {16, 3}, {16, 3}, {32, 16}, {32, 16},
                              {10, 16}, {4, 16},  {3, 16},  {3, 16}, {16, 2}, {16, 2}, {2, 16},  {2, 16}};
    auto* c = new UBitmapCollection;
    for (int32 i = 0; i < count; ++i)
    {
        UBitmap* b = solidBitmap(sizes[i].x, sizes[i].y, 0x101010u * uint32(i + 1));
        c->add(b);
        b->releaseRef();
    }
    return c;
}

class BitmapScrollBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new NotingWindow(Rect(0, 0, 400, 400), u"scroll bars");
        window->show();
        window->updateNow(true);
        fakeNow = 1000;
        oldClock = UController::setClock(fakeClock);
        controller().addIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
    }
    void TearDown() override
    {
        controller().removeIdleClient(&timeline);
        controller().setMouseButtons(0);
        controller().setModifiers(0);
        UController::setClock(oldClock);
        window->hide();
        window->releaseRef();
        for (CmObject* o : objects)
            o->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    static UController& controller() { return UController::instance(); }
    template <typename T>
    T* keep(T* o)
    {
        objects.push_back(o);
        return o;
    }
    LoggingScrollValue* scrollValue(int32 max, int32 visible, int32 start = 0)
    {
        auto* v = keep(new LoggingScrollValue);
        v->setImmediateNotify(true);
        v->setMax(max);
        v->setVisible(visible);
        v->setValue(start);
        v->taken.clear();
        return v;
    }
    // A bar at (20, 20) of `length` along its direction.
    UBitmapScrollBar* add(int32 style, int32 length, UValue* value, int32 count = 12, int32 minMiddle = 2)
    {
        UBitmapCollection* bitmaps = keep(collection(count));
        const Rect frame = (style & UBitmapScrollBar::kVertical) ? Rect(20, 20, 60, 20 + length)
                                                                 : Rect(20, 20, 20 + length, 60);
        auto* bar = new UBitmapScrollBar(frame, bitmaps, style, value, true, minMiddle, 4);
        window->addView(bar);
        return bar;
    }
    void pointerAt(UView* view, Point p)
    {
        Point g = view->localToGlobal(p);
        controller().setMousePosition(g.x, g.y);
    }
    void press(UView* view, Point at, int passes, const std::function<void(int)>& script = nullptr)
    {
        timeline.passes = 0;
        pointerAt(view, at);
        controller().setMouseButtons(1);
        timeline.step = [=](int pass)
        {
            if (script) script(pass);
            if (pass >= passes) controller().setMouseButtons(0);
        };
        view->onMouseDown(at);
        controller().setMouseButtons(0);
        timeline.step = nullptr;
    }

    Platform::HeadlessDisplay display;
    NotingWindow* window = nullptr;
    std::vector<CmObject*> objects;
    Timeline timeline;
    UController::Clock oldClock = nullptr;
};

TEST_F(BitmapScrollBarTest, ConstructionTakesItsSizesFromTheArrows)
{
    UBitmapScrollBar* bar = add(UBitmapScrollBar::kVertical, 232, scrollValue(1000, 100));
    EXPECT_EQ(bar->getThickness(), 16);
    EXPECT_EQ(bar->getCapLength(), 16);
    EXPECT_EQ(bar->getFrameRect().getWidth(), 16);
    EXPECT_EQ(bar->getTrackLength(), 200);
    EXPECT_EQ(bar->getLineStep(), 5);
    EXPECT_EQ(bar->getPageStep(), 25);
    EXPECT_EQ(bar->getStyle() & UBitmapScrollBar::kEndPieces, 0);

    UBitmapScrollBar* noArrows = add(UBitmapScrollBar::kNoArrows, 232, scrollValue(1000, 100), 13);
    EXPECT_EQ(noArrows->getCapLength(), 0);
    EXPECT_EQ(noArrows->getFrameRect().getHeight(), 16);
    EXPECT_NE(noArrows->getStyle() & UBitmapScrollBar::kEndPieces, 0);
}

TEST_F(BitmapScrollBarTest, ThumbGeometry)
{
    struct Case
    {
        const char* name;
        int32 max, visible, value, minMiddle;
        Rect thumb;
        bool noRoom;
    };
    // Vertical, track 200 from y 16.
    const std::vector<Case> cases = {
        {"visible 10 of range 30: 50 long", 30, 10, 0, 2, {0, 16, 16, 66}, false},
        {"at the end", 30, 10, 30, 2, {0, 166, 16, 216}, false},
        {"half way, rounded", 30, 10, 15, 2, {0, 91, 16, 141}, false},
        {"caps and middle ask for more", 1000, 1, 0, 2, {0, 16, 16, 24}, false},
        {"a larger middle", 1000, 1, 0, 20, {0, 16, 16, 42}, false},
        {"range 0: no room", 0, 10, 0, 2, {0, 0, 16, 232}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UBitmapScrollBar* bar =
            add(UBitmapScrollBar::kVertical, 232, scrollValue(c.max, c.visible, c.value), 12, c.minMiddle);
        const Rect thumb = bar->getThumbRect();
        EXPECT_EQ(thumb, c.thumb) << rectText(thumb);
        EXPECT_EQ(bar->hasNoRoom(), c.noRoom);
        if (c.noRoom)
        {
            EXPECT_EQ(bar->getThumbLength(), 200);
        }
    }
}

TEST_F(BitmapScrollBarTest, DrawingPiecesByCollectionSize)
{
    // The bitmaps drawn, by their index in the collection.
    auto drawnIndices = [](UBitmapScrollBar* bar, UBitmapCollection* bitmaps)
    {
        RecordingPort port(bar);
        bar->drawInto(port, Rect(0, 0, 1000, 1000));
        std::vector<int32> out;
        for (UBitmap* b : port.bitmaps)
            for (int32 i = 0; i < bitmaps->count(); ++i)
                if (bitmaps->at(i) == b && std::find(out.begin(), out.end(), i) == out.end())
                    out.push_back(i);
        std::sort(out.begin(), out.end());
        return out;
    };
    struct Case
    {
        int32 style, count;
        std::vector<int32> expected;
    };
    constexpr int32 V = UBitmapScrollBar::kVertical;
    const std::vector<Case> cases = {
        {V, 12, {0, 1, 2, 3, 4, 5}},           {V, 13, {0, 1, 2, 3, 4, 5, 12}},
        {V, 16, {0, 1, 2, 3, 4, 5, 12, 13}},   {0, 12, {6, 7, 8, 9, 10, 11}},
        {0, 16, {6, 7, 8, 9, 10, 11, 14, 15}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.style) + " " + std::to_string(c.count));
        UBitmapCollection* bitmaps = keep(collection(c.count));
        const Rect frame = (c.style & V) ? Rect(20, 20, 60, 252) : Rect(20, 20, 252, 60);
        auto* bar = new UBitmapScrollBar(frame, bitmaps, c.style, scrollValue(30, 10, 10), true, 2, 4);
        window->addView(bar);
        EXPECT_EQ(drawnIndices(bar, bitmaps), c.expected);
    }
}

TEST_F(BitmapScrollBarTest, TheTrackLiesBesideTheThumbAndTheArrowsAtTheEnds)
{
    UBitmapCollection* bitmaps = keep(collection(12));
    auto* bar = new UBitmapScrollBar(Rect(20, 20, 60, 252), bitmaps, UBitmapScrollBar::kVertical,
                                     scrollValue(30, 10, 15), true, 2, 4);
    window->addView(bar);
    RecordingPort port(bar);
    bar->drawInto(port, Rect(0, 0, 16, 232));
    std::vector<Piece> tracks, arrows;
    for (size_t i = 0; i < port.bitmaps.size(); ++i)
    {
        if (port.bitmaps[i] == bitmaps->at(2)) tracks.push_back(port.pieces[i]);
        if (port.bitmaps[i] == bitmaps->at(0) || port.bitmaps[i] == bitmaps->at(1))
            arrows.push_back(port.pieces[i]);
    }
    // Thumb (0, 91, 16, 141); track 16..217 stretched from the whole bitmap.
    EXPECT_EQ(tracks,
              (std::vector<Piece>{{{0, 0, 16, 10}, {0, 16, 16, 91}}, {{0, 0, 16, 10}, {0, 141, 16, 217}}}));
    EXPECT_EQ(arrows,
              (std::vector<Piece>{{{0, 0, 16, 16}, {0, 0, 16, 16}}, {{0, 0, 16, 16}, {0, 216, 16, 232}}}));
}

TEST_F(BitmapScrollBarTest, AShortBarIsTwoHalfArrowsThatBothAct)
{
    LoggingScrollValue* v = scrollValue(100, 10, 50);
    UBitmapScrollBar* bar = add(UBitmapScrollBar::kVertical, 30, v);
    RecordingPort port(bar);
    bar->drawInto(port, Rect(0, 0, 16, 30));
    EXPECT_TRUE(bar->isCompressed());
    EXPECT_EQ(port.pieces,
              (std::vector<Piece>{{{0, 0, 16, 16}, {0, 0, 16, 15}}, {{0, 0, 16, 16}, {0, 15, 16, 30}}}));
    const int32 step = bar->getLineStep();
    press(bar, Point(5, 20), 1);
    EXPECT_EQ(v->getValue(), 50 + step);
    press(bar, Point(5, 3), 1);
    EXPECT_EQ(v->getValue(), 50);
}

TEST_F(BitmapScrollBarTest, NoRoomMeansTrackClicksDoNothing)
{
    LoggingScrollValue* v = scrollValue(0, 10, 0);
    UBitmapScrollBar* bar = add(UBitmapScrollBar::kVertical, 232, v);
    press(bar, Point(5, 120), 60);
    EXPECT_TRUE(v->taken.empty());
    EXPECT_TRUE(bar->hasNoRoom());
}

TEST_F(BitmapScrollBarTest, PagingRepeatsAfter500msThenEvery20msUntilTheThumbReachesTheMouse)
{
    LoggingScrollValue* v = scrollValue(1000, 100, 0);
    v->setPageStep(50);
    UBitmapScrollBar* bar = add(UBitmapScrollBar::kVertical, 232, v);
    v->changed(UValue::kChanged);
    ASSERT_EQ(bar->getPageStep(), 50);
    // Thumb 18 long (200 x 100 / 1100); the mouse at y 120 is reached when
    // the value passes about 560.
    std::vector<int32> seenAfter;
    press(bar, Point(5, 120), 200,
          [&](int pass)
          {
              if (pass == 150) pointerAt(bar, Point(5, 60));
          });
    ASSERT_GE(v->taken.size(), 4u);
    EXPECT_EQ(v->taken[0].value, 50);
    EXPECT_EQ(v->taken[0].at, 1000);
    EXPECT_EQ(v->taken[1].value, 100);
    EXPECT_EQ(v->taken[1].at, 1500);
    EXPECT_EQ(v->taken[2].value, 150);
    EXPECT_EQ(v->taken[2].at, 1520);
    EXPECT_EQ(v->taken[3].at, 1540);
    // Paging stopped under the mouse; moved back up, the thumb followed.
    int32 highest = 0;
    for (const auto& step : v->taken)
        highest = std::max(highest, step.value);
    const Rect thumb = bar->getThumbRect();
    EXPECT_LT(highest, 700);
    EXPECT_LE(thumb.top, 60);
    EXPECT_GT(thumb.bottom, 60);
    EXPECT_EQ(bar->getPressedPart(), UBitmapScrollBar::kNone);
}

TEST_F(BitmapScrollBarTest, AnArrowStepsAtOnceAgainAfter500msThenEvery20ms)
{
    LoggingScrollValue* v = scrollValue(1000, 100, 0);
    UBitmapScrollBar* bar = add(UBitmapScrollBar::kVertical, 232, v);
    std::vector<int32> parts;
    press(bar, Point(5, 225), 56, [&](int) { parts.push_back(bar->getPressedPart()); });
    ASSERT_EQ(v->taken.size(), 4u);
    EXPECT_EQ(v->taken[0].at, 1000);
    EXPECT_EQ(v->taken[1].at, 1500);
    EXPECT_EQ(v->taken[2].at, 1520);
    EXPECT_EQ(v->taken[3].at, 1540);
    EXPECT_EQ(v->taken[3].value, 4 * bar->getLineStep());
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.front(), UBitmapScrollBar::kIncrementArrow);
}

TEST_F(BitmapScrollBarTest, TheThumbDragsWithoutAJump)
{
    LoggingScrollValue* v = scrollValue(30, 10, 15);
    UBitmapScrollBar* bar = add(UBitmapScrollBar::kVertical, 232, v);
    // Thumb (0, 91, 16, 141), taken at y 100 and moved 30 pixels down: 150
    // pixels of travel for 30 steps, so 6.
    press(bar, Point(5, 100), 5,
          [&](int pass)
          {
              if (pass == 1) pointerAt(bar, Point(5, 130));
          });
    EXPECT_EQ(v->getValue(), 21);
    EXPECT_EQ(v->taken.front().value, 21);
}

TEST_F(BitmapScrollBarTest, TheWindowHearsTheStartAndTheEnd)
{
    UBitmapScrollBar* vertical = add(UBitmapScrollBar::kVertical, 232, scrollValue(1000, 100, 0));
    UBitmapScrollBar* horizontal = add(0, 232, scrollValue(1000, 100, 0));
    std::vector<std::string> during;
    press(vertical, Point(5, 225), 3, [&](int) { during = window->heard; });
    EXPECT_EQ(during, (std::vector<std::string>{"VerticalScroll"}));
    EXPECT_EQ(window->heard, (std::vector<std::string>{"VerticalScroll", "ScrollDone"}));
    window->heard.clear();
    press(horizontal, Point(225, 5), 3);
    EXPECT_EQ(window->heard, (std::vector<std::string>{"HorizontalScroll", "ScrollDone"}));
}

TEST_F(BitmapScrollBarTest, AVerticalBarTurnsTheWheelsDirection)
{
    struct Case
    {
        const char* name;
        int32 style, kind, max;
        int64 distance;
        int32 expected;
    };
    constexpr int32 V = UBitmapScrollBar::kVertical;
    const std::vector<Case> cases = {
        {"horizontal, large range: 0.01 a step", 0, 0, 1000, 3, 530},
        {"vertical: the other way", V, 0, 1000, 3, 470},
        {"vertical, reversed kind: turned twice", V, 4, 1000, 3, 530},
        {"small range steps by one", 0, 0, 100, 3, 51},
        {"small range, vertical", V, 0, 100, 3, 49},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoggingScrollValue* v = scrollValue(c.max, 10, c.max / 2);
        if (c.kind) v->setKind(c.kind);
        UBitmapScrollBar* bar = add(c.style, 232, v);
        FMessage wheel("Wheel");
        wheel.setInt("Axis", 1);
        wheel.setInt("Distance", c.distance);
        EXPECT_TRUE(bar->notify(wheel));
        EXPECT_NEAR(v->getValue(), c.expected, 1);
    }
    // An on/off value is left alone.
    LoggingScrollValue* plain = scrollValue(1000, 10, 500);
    plain->setKind(1);
    UBitmapScrollBar* bar = add(0, 232, plain);
    FMessage wheel("Wheel");
    wheel.setInt("Distance", 3);
    EXPECT_TRUE(bar->notify(wheel));
    EXPECT_EQ(plain->getValue(), 500);
}

TEST_F(BitmapScrollBarTest, AShortCollectionDrawsWhatItHasAndStillScrolls)
{
    // Six bitmaps: a horizontal bar has none of its own pieces.
    LoggingScrollValue* v = scrollValue(1000, 100, 0);
    UBitmapScrollBar* bar = add(0, 232, v, 6);
    EXPECT_EQ(bar->getCapLength(), 0);
    RecordingPort port(bar);
    bar->drawInto(port, Rect(0, 0, 232, 40));
    EXPECT_TRUE(port.pieces.empty());
    window->updateNow(true);
    press(bar, Point(200, 5), 1);
    EXPECT_FALSE(v->taken.empty());
}

} // namespace bitmap_scroll_bar_test
