#include "gui/controls/uhoverpad.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/graphics/udrawport.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/utimer.h"
#include "platform/display/eventloop.h"

#include "testsupport/referenceimage.h"

#include "controlwindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace HoverPadTesting
{

using Veltraxon::Point;
using Veltraxon::Rect;

// A value that logs "<name>=<value>" on every change, in the order they come.
class LoggedValue : public UIntValue
{
public:
    LoggedValue(const char* name, std::vector<std::string>& log) : UIntValue(0, 1), name(name), log(log) {}
    void changed(int32 code) override
    {
        log.push_back(name + "=" + std::to_string(getValue()));
        UIntValue::changed(code);
    }
    std::string name;
    std::vector<std::string>& log;
};

class HoverPadTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        valueA = new LoggedValue("A", log);
        valueB = new LoggedValue("B", log);
    }
    void TearDown() override
    {
        UHoverPad::setActivePad(nullptr);
        controller().setEditView(nullptr);
        valueA->releaseRef();
        valueB->releaseRef();
        ControlWindowTest::TearDown();
    }
    UHoverPad* addPad(UValue* value, int32 style, Rect frame)
    {
        auto* pad = new UHoverPad(frame, value, style);
        window->addView(pad);
        return pad;
    }
    // The "Timer" message the event loop sends, carrying the pad's timer.
    bool fire(UHoverPad* pad)
    {
        FMessage message("Timer");
        message.setObject("Timer", pad->getHoverTimer(), 0);
        return pad->notify(message);
    }
    std::vector<std::string> log;
    LoggedValue* valueA = nullptr;
    LoggedValue* valueB = nullptr;
};

TEST_F(HoverPadTest, OnePadIsActiveAndTheOldOneGoesToZeroFirst)
{
    UHoverPad* a = addPad(valueA, 0, Rect(0, 0, 50, 50));
    UHoverPad* b = addPad(valueB, 0, Rect(60, 0, 110, 50));
    EXPECT_TRUE(a->onMouseEnter(Point(5, 5)));
    EXPECT_EQ(UHoverPad::getActivePad(), a);
    EXPECT_EQ(valueA->getValue(), 1);
    EXPECT_TRUE(b->onMouseEnter(Point(5, 5)));
    EXPECT_EQ(log, (std::vector<std::string>{"A=1", "A=0", "B=1"}));
    EXPECT_EQ(UHoverPad::getActivePad(), b);
    EXPECT_TRUE(b->onMouseLeave(Point(-5, 5)));
    EXPECT_EQ(valueB->getValue(), 0);
    EXPECT_EQ(UHoverPad::getActivePad(), nullptr);
    // Entering again the pad already active changes nothing.
    log.clear();
    a->onMouseEnter(Point(5, 5));
    a->onMouseEnter(Point(6, 6));
    EXPECT_EQ(log, (std::vector<std::string>{"A=1"}));
    // The active pad is held: taken out of its window it lives on while active.
    const int32 held = a->getRefCount();
    UHoverPad::setActivePad(nullptr);
    EXPECT_EQ(a->getRefCount(), held - 1);
}

TEST_F(HoverPadTest, HesitatingPadActivatesOnlyWhenTheMouseStayed)
{
    UHoverPad* pad = addPad(valueA, UHoverPad::kHesitate, Rect(0, 0, 50, 50));
    // Crossed in 50 ms: the leave stops the timer before it is due.
    pointerAt(pad, Point(5, 5));
    pad->onMouseEnter(Point(5, 5));
    ASSERT_NE(pad->getHoverTimer(), nullptr);
    EXPECT_EQ(pad->getHoverTimer()->getInterval(), 75u);
    EXPECT_EQ(valueA->getValue(), 0) << "nothing before the delay";
    ControlTesting::fakeNow += 50;
    pointerAt(pad, Point(-5, 5));
    pad->onMouseLeave(Point(-5, 5));
    EXPECT_EQ(pad->getHoverTimer(), nullptr);
    EXPECT_TRUE(log.empty());

    // Due while the mouse already left: the timer goes, the pad stays off.
    pointerAt(pad, Point(5, 5));
    pad->onMouseEnter(Point(5, 5));
    pointerAt(pad, Point(70, 70));
    EXPECT_TRUE(fire(pad));
    EXPECT_EQ(pad->getHoverTimer(), nullptr);
    EXPECT_TRUE(log.empty());

    // Due with the mouse inside: active.
    pointerAt(pad, Point(5, 5));
    pad->onMouseEnter(Point(5, 5));
    EXPECT_TRUE(fire(pad));
    EXPECT_EQ(pad->getHoverTimer(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"A=1"}));

    // A wheel is not the pad's to handle.
    FMessage wheel("Wheel");
    EXPECT_FALSE(pad->notify(wheel));
}

TEST_F(HoverPadTest, ModifiedPadFollowsTheModifierKeys)
{
    UHoverPad* pad = addPad(valueA, UHoverPad::kModified, Rect(0, 0, 50, 50));
    pad->onMouseEnter(Point(5, 5));
    pad->onMouseMove(Point(6, 6));
    EXPECT_EQ(valueA->getValue(), 0) << "no modifier, nothing";
    controller().setModifiers(UController::kShift);
    pad->onMouseMove(Point(7, 7));
    EXPECT_EQ(valueA->getValue(), 1);
    controller().setModifiers(0);
    pad->onMouseMove(Point(8, 8));
    EXPECT_EQ(valueA->getValue(), 0);
    // A click re-evaluates first.
    controller().setModifiers(UController::kCommand);
    pad->onMouseDown(Point(8, 8));
    EXPECT_EQ(valueA->getValue(), 1);

    // Hesitating and modified: the timer only starts with a modifier held.
    UHoverPad* both = addPad(valueB, UHoverPad::kModified | UHoverPad::kHesitate, Rect(60, 0, 110, 50));
    controller().setModifiers(0);
    both->onMouseEnter(Point(5, 5));
    EXPECT_EQ(both->getHoverTimer(), nullptr);
    controller().setModifiers(UController::kOption);
    both->onMouseEnter(Point(5, 5));
    EXPECT_NE(both->getHoverTimer(), nullptr);
    EXPECT_EQ(valueB->getValue(), 0);
}

TEST_F(HoverPadTest, AnOpenInPlaceEditKeepsThePadUntilItReports)
{
    UHoverPad* pad = addPad(valueA, 0, Rect(0, 0, 50, 50));
    auto* edit = new UTextEdit(Rect(0, 0, 40, 20), 0, nullptr, u"", -1);
    pad->onMouseEnter(Point(5, 5));
    controller().setEditView(edit);
    pad->onMouseLeave(Point(-5, 5));
    EXPECT_EQ(UHoverPad::getActivePad(), pad) << "kept while the edit is open";
    EXPECT_EQ(UHoverPad::getPendingEditView(), edit);
    edit->changed(1);
    EXPECT_EQ(UHoverPad::getActivePad(), nullptr);
    EXPECT_EQ(valueA->getValue(), 0);
    EXPECT_EQ(UHoverPad::getPendingEditView(), nullptr);
    controller().setEditView(nullptr);
    edit->releaseRef();
}

TEST_F(HoverPadTest, ReplacedOrDestroyedPadsLeaveTheEditViewTheyWatched)
{
    auto* first = new UTextEdit(Rect(0, 0, 40, 20), 0, nullptr, u"", -1);
    auto* second = new UTextEdit(Rect(0, 0, 40, 20), 0, nullptr, u"", -1);
    UHoverPad* a = addPad(valueA, 0, Rect(0, 0, 50, 50));
    auto* b = new UHoverPad(Rect(60, 0, 110, 50), valueB, 0);
    const int32 firstRefs = first->getRefCount();

    a->onMouseEnter(Point(5, 5));
    controller().setEditView(first);
    a->onMouseLeave(Point(-5, 5));
    EXPECT_EQ(first->getRefCount(), firstRefs + 1);
    // Another pad left while a second edit is open: the first one is let go.
    b->onMouseEnter(Point(5, 5));
    controller().setEditView(second);
    b->onMouseLeave(Point(-5, 5));
    EXPECT_EQ(first->getRefCount(), firstRefs);
    EXPECT_EQ(UHoverPad::getPendingEditView(), second);
    log.clear();
    first->changed(1);
    EXPECT_EQ(UHoverPad::getActivePad(), b) << "the first edit no longer reaches a pad";

    // The pad goes while its edit is pending: the edit is let go, and the
    // pad's destructor leaves no pad active.
    controller().setEditView(nullptr);
    UHoverPad::setActivePad(a);
    b->releaseRef();
    EXPECT_EQ(UHoverPad::getPendingEditView(), nullptr);
    EXPECT_EQ(UHoverPad::getActivePad(), nullptr) << "any pad's destructor makes none active";
    EXPECT_EQ(valueA->getValue(), 0);
    second->changed(1); // reaches no freed pad
    first->releaseRef();
    second->releaseRef();
}

TEST_F(HoverPadTest, ADestroyedPadsPendingTimerNeverFires)
{
    // The delay runs on a real event loop here.
    Platform::EventLoop loop(&display);
    UCarbonEventHandler::instance().setEventLoop(&loop);
    const auto runPastTheDelay = [&]
    {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(2 * UHoverPad::kHesitateMilliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop.runOnce(5, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    };
    // A pad that stays: its timer fires on the loop and activates it.
    UHoverPad* staying = addPad(valueA, UHoverPad::kHesitate, Rect(0, 0, 50, 50));
    pointerAt(staying, Point(5, 5));
    staying->onMouseEnter(Point(5, 5));
    runPastTheDelay();
    EXPECT_EQ(log, (std::vector<std::string>{"A=1"}));
    UHoverPad::setActivePad(nullptr);
    window->removeView(staying);
    staying->releaseRef();
    log.clear();

    // A pad destroyed while its timer is pending: nothing fires at a freed pad.
    UHoverPad* going = addPad(valueB, UHoverPad::kHesitate, Rect(0, 0, 50, 50));
    pointerAt(going, Point(5, 5));
    going->onMouseEnter(Point(5, 5));
    ASSERT_NE(going->getHoverTimer(), nullptr);
    window->removeView(going);
    going->releaseRef();
    runPastTheDelay();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(UHoverPad::getActivePad(), nullptr);
    UCarbonEventHandler::instance().setEventLoop(nullptr);
}

TEST_F(HoverPadTest, CopyTakesTheStyleButNoTimer)
{
    UHoverPad* pad = addPad(valueA, UHoverPad::kHesitate, Rect(0, 0, 50, 50));
    pad->onMouseEnter(Point(5, 5));
    ASSERT_NE(pad->getHoverTimer(), nullptr);
    auto* copy = static_cast<UHoverPad*>(pad->clone());
    EXPECT_EQ(copy->getStyle(), UHoverPad::kHesitate);
    EXPECT_EQ(copy->getHoverTimer(), nullptr);
    EXPECT_EQ(copy->getValue(), valueA);
    EXPECT_STREQ(copy->className(), "UHoverPad");
    EXPECT_TRUE(copy->isA("UControl"));
    copy->releaseRef();
}

// A child of a pad: a filled box that counts its clicks.
class PadChild : public UView
{
public:
    explicit PadChild(const Rect& frame) : UView(frame) {}
    bool draw(const Rect&) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor::fromRgb(0x3060C0)));
        port.fillRect(Rect(0, 0, getWidth(), getHeight()));
        return true;
    }
    bool onMouseDown(const Point&) override
    {
        ++clicks;
        return true;
    }
    int clicks = 0;
};

TEST_F(HoverPadTest, DrawsNothingOfItsOwnAndRedrawsOnlyWhenVisible)
{
    UHoverPad* pad = addPad(valueA, UHoverPad::kModified, Rect(10, 10, 110, 60));
    auto* child = new PadChild(Rect(20, 10, 60, 30));
    pad->addView(child);
    window->getBackBuffer()->fill(ControlTesting::kPaper);
    window->invalidate();
    window->updateNow(false);
    EXPECT_EQ(inkIn(pad, Rect(0, 0, 100, 50), pixelOf(pad, Point(1, 1))), Rect(20, 10, 60, 30))
        << "only the child shows";
    Platform::Image image;
    ASSERT_TRUE(window->getBackBuffer()->toImage(image));
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_GUI_TEST_DATA, "hoverpad"), "");
    // Clicks reach the child under the point, after the modifier test.
    controller().setModifiers(UController::kShift);
    EXPECT_TRUE(pad->onMouseDown(Point(25, 15)));
    EXPECT_EQ(child->clicks, 1);
    EXPECT_EQ(valueA->getValue(), 1);
    controller().setModifiers(0);
    // A hidden pad draws nothing; a shown one draws its children at once.
    pad->hide();
    EXPECT_FALSE(pad->redrawRect(Rect(0, 0, 5, 5)));
    pad->show();
    EXPECT_TRUE(pad->redrawRect(Rect(0, 0, 5, 5)));
    window->removeView(pad);
    pad->releaseRef();
    UHoverPad* empty = addPad(valueA, 0, Rect(10, 10, 60, 60));
    drawOnPaper(empty);
    EXPECT_EQ(ink(empty), Rect());
}

} // namespace HoverPadTesting
