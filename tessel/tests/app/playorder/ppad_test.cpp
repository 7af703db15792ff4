// A pad on its own: what it takes of the keyboard and what its receiver
// hears.

#include "app/playorder/ppad.h"
#include "base/archive/fattributes.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenu.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using PlayOrder::PPad;

namespace
{

class RecordingReceiver : public PlayOrder::IPadReceiver
{
public:
    bool padPressed(PPad*) override
    {
        heard.push_back("pressed");
        return answer;
    }
    bool padReleased(PPad*) override
    {
        heard.push_back("released");
        return answer;
    }
    void padAssignmentChanged(PPad* pad) override
    {
        heard.push_back("assigned " + std::to_string(pad->getAssignment()));
    }

    std::vector<std::string> heard;
    bool answer = true;
};

UMenu* padMenu()
{
    auto* menu = new UMenu;
    for (int32 i = 0; i < 28; ++i)
        menu->addCommandItem(u"x", 0, nullptr);
    return menu;
}

UKeyCode letter(char c, uint8 modifiers = 0)
{
    return UKeyCode(0, static_cast<uint8>(c + UKeyCode::kLetterOffset), modifiers);
}

} // namespace

TEST(PlayOrderPad, TakesOnlyItsOwnKey)
{
    RecordingReceiver receiver;
    UMenu* menu = padMenu();
    auto* pad = new PPad(&receiver, menu);
    menu->releaseRef();
    EXPECT_EQ(pad->getAssignment(), PPad::kNone);
    EXPECT_EQ(pad->findValue("padAssigned")->getValue(), 0);
    pad->setAssignment('C' - 'A');
    EXPECT_EQ(pad->findValue("padAssigned")->getValue(), 1);
    ASSERT_EQ(receiver.heard, std::vector<std::string>{"assigned 2"});
    receiver.heard.clear();

    struct Case
    {
        UKeyCode key;
        bool taken;
    };
    const Case cases[] = {
        {letter('C'), true},
        {UKeyCode(u'c', 0, 0), true}, // typed as a character
        {letter('C', UKeyCode::kShift), true},
        {letter('D'), false},
        {letter('C', UKeyCode::kCommand), false},
        {letter('C', UKeyCode::kControl), false},
        {letter('C', UKeyCode::kOption), false},
        {UKeyCode(0, UKeyCode::kSpace, 0), false}, // not the Stop pad
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key.toInt());
        receiver.heard.clear();
        EXPECT_EQ(pad->onKeyDown(c.key), c.taken);
        EXPECT_EQ(pad->onKeyUp(c.key), c.taken);
        EXPECT_EQ(receiver.heard,
                  (c.taken ? std::vector<std::string>{"pressed", "released"} : std::vector<std::string>{}));
    }

    // Space belongs to the Stop pad; a receiver that does nothing leaves the key.
    pad->setAssignment(PPad::kStop);
    EXPECT_TRUE(pad->onKeyDown(UKeyCode(0, UKeyCode::kSpace, 0)));
    EXPECT_FALSE(pad->onKeyDown(letter('C')));
    receiver.answer = false;
    EXPECT_FALSE(pad->onKeyDown(UKeyCode(0, UKeyCode::kSpace, 0)));
    pad->releaseRef();
}

// The pad button and the assignment menu reach the receiver through their values.
TEST(PlayOrderPad, ItsValuesReachTheReceiver)
{
    RecordingReceiver receiver;
    UMenu* menu = padMenu();
    auto* pad = new PPad(&receiver, menu);
    menu->releaseRef();
    pad->findValue("pad")->editValue(1);
    pad->findValue("pad")->editValue(0);
    pad->findValue("padMenu")->editValue(4);
    EXPECT_EQ(receiver.heard, (std::vector<std::string>{"pressed", "released", "assigned 4"}));
    EXPECT_EQ(pad->findValue("padAssigned")->getValue(), 1);

    // A playing pad is never put back to queued.
    pad->setActivity(PPad::kPlaying);
    pad->setActivity(PPad::kQueued);
    EXPECT_EQ(pad->getActivity(), PPad::kPlaying);
    pad->setActivity(PPad::kIdle);
    pad->setActivity(PPad::kQueued);
    EXPECT_EQ(pad->getActivity(), PPad::kQueued);
    pad->releaseRef();
}

namespace
{

int64 gPadNow = 0;
int64 padClock()
{
    return gPadNow;
}

// A pad whose timers run on a loop this test steps.
class PadTimerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gPadNow = 1000;
        previousClock = UController::setClock(padClock);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        UMenu* menu = padMenu();
        pad = new PPad(&receiver, menu);
        menu->releaseRef();
    }
    void TearDown() override
    {
        if (pad) pad->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        UController::setClock(previousClock);
    }
    void advance(int64 milliseconds)
    {
        gPadNow += milliseconds;
        clock.advance(milliseconds * 1'000'000);
        loop.runOnce(0, [](const Platform::DisplayEvent&) {});
    }
    int32 blinker() const { return pad->findValue("padBlinker")->getValue(); }

    Platform::ManualClock clock;
    Platform::EventLoop loop{nullptr, &clock};
    UController::Clock previousClock = nullptr;
    RecordingReceiver receiver;
    PPad* pad = nullptr;
};

} // namespace

// Queued, the pad blinks every 400 ms on one timer however often it is
// queued; playing ends the blinking in the dark phase, and a pad that goes
// while it blinks takes its timer with it.
TEST_F(PadTimerTest, AQueuedPadBlinksOnOneTimerUntilItPlays)
{
    pad->setActivity(PPad::kQueued);
    pad->setActivity(PPad::kQueued);
    EXPECT_TRUE(pad->isBlinking());
    advance(399);
    EXPECT_EQ(blinker(), 0);
    advance(1);
    EXPECT_EQ(blinker(), 1);
    advance(400);
    EXPECT_EQ(blinker(), 0) << "one timer: a second one would have turned it back on";
    advance(400);
    EXPECT_EQ(blinker(), 1);

    pad->setActivity(PPad::kPlaying);
    EXPECT_FALSE(pad->isBlinking());
    EXPECT_EQ(blinker(), 0);
    advance(800);
    EXPECT_EQ(blinker(), 0);

    pad->setActivity(PPad::kIdle);
    pad->setActivity(PPad::kQueued);
    pad->releaseRef();
    pad = nullptr;
    advance(800); // a timer left behind would call the pad that went
}

// Stepping the assignment: down the menu on decrement, up on increment,
// past disabled letters; nothing beyond either end.
TEST(PlayOrderPadMenu, StepsTheOtherWayAndPassesOverDisabledLetters)
{
    RecordingReceiver receiver;
    auto* menu = new UMenu;
    for (char16 letter = u'A'; letter <= u'Z'; ++letter)
    {
        const char16 title[2] = {letter, 0};
        UCommandMenuItem* item = menu->addCommandItem(title, 0, nullptr);
        // Only A and C have ranges.
        item->setEnabled(letter == u'A' || letter == u'C');
    }
    menu->addCommandItem(u"Stop", 0, nullptr);
    menu->addCommandItem(u"-", 0, nullptr);
    auto* pad = new PPad(&receiver, menu);
    menu->releaseRef();
    UValue* assignment = pad->findValue("padMenu");
    ASSERT_EQ(assignment->getValue(), PPad::kNone);

    struct Case
    {
        bool up;
        int32 expected;
    };
    const Case steps[] = {
        {false, PPad::kNone}, // nothing below "-"
        {true, PPad::kStop},
        {true, 'C' - 'A'}, // the last enabled letter
        {true, 0},
        {true, 0}, // nothing above A
        {false, 'C' - 'A'},
        {false, PPad::kStop},
    };
    for (const Case& c : steps)
    {
        if (c.up)
            assignment->increment();
        else
            assignment->decrement();
        EXPECT_EQ(assignment->getValue(), c.expected) << (c.up ? "up" : "down");
        EXPECT_EQ(pad->getAssignment(), c.expected) << "the pad follows its value";
    }
    pad->releaseRef();
}

// Pads stored in turn leave one entry each under both keys and take them
// back in the same order; a pad with nothing left to read keeps its label.
TEST(PlayOrderPadStorage, PadsStoredInTurnComeBackInTurn)
{
    RecordingReceiver receiver;
    UMenu* menu = padMenu();
    PPad* pads[3];
    for (PPad*& pad : pads)
        pad = new PPad(&receiver, menu);
    menu->releaseRef();
    const char16* labels[3] = {u"one", u"-", u"three"};
    const int32 assignments[3] = {2, PPad::kNone, PPad::kStop};
    for (int32 i = 0; i < 3; ++i)
    {
        pads[i]->setLabel(labels[i]);
        pads[i]->setAssignment(assignments[i]);
    }
    auto* stored = new FAttributes;
    for (PPad* pad : pads)
        EXPECT_TRUE(pad->storeAttributes(*stored));
    EXPECT_EQ(stored->getListCount("PadLabel"), 3);
    EXPECT_EQ(stored->getListCount("PadAssignment"), 3);

    for (PPad* pad : pads)
    {
        pad->setLabel(u"x");
        pad->setAssignment(0);
    }
    for (PPad* pad : pads)
        EXPECT_TRUE(pad->restoreAttributes(*stored));
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(std::u16string(pads[i]->getLabel()), std::u16string(labels[i]));
        EXPECT_EQ(pads[i]->getAssignment(), assignments[i]);
        EXPECT_EQ(pads[i]->findValue("padAssigned")->getValue(), assignments[i] != PPad::kNone ? 1 : 0);
    }

    // All entries read: a fourth restore fails and leaves the label.
    pads[0]->setLabel(u"kept");
    EXPECT_FALSE(pads[0]->restoreAttributes(*stored));
    EXPECT_EQ(std::u16string(pads[0]->getLabel()), u"kept");
    stored->releaseRef();
    for (PPad* pad : pads)
        pad->releaseRef();
}

namespace
{

class KeyRecorder : public PlayOrder::IKeyboardReceiver
{
public:
    KeyRecorder(std::vector<std::string>& log, std::string name, bool takes)
        : log(log), name(std::move(name)), takes(takes)
    {
    }
    bool onKeyDown(UKeyCode) override
    {
        log.push_back(name + " down");
        return takes;
    }
    bool onKeyUp(UKeyCode) override
    {
        log.push_back(name + " up");
        return takes;
    }

    std::vector<std::string>& log;
    std::string name;
    bool takes;
};

} // namespace

// Receivers are asked in order until one takes the key; none, or an empty
// row, leaves it. A copy asks the same receivers.
TEST(PlayOrderKeyboardView, AsksItsReceiversInOrderUntilOneTakesTheKey)
{
    std::vector<std::string> log;
    KeyRecorder first(log, "first", false), second(log, "second", true), third(log, "third", true);
    auto* view = new PlayOrder::KeyboardReceiverView(URect(0, 0, 1, 1));
    const UKeyCode key = letter('C');
    EXPECT_FALSE(view->onKeyDown(key)) << "no receivers, no key";
    view->addReceiver(&first);
    view->addReceiver(nullptr);
    view->addReceiver(&second);
    view->addReceiver(&third);
    EXPECT_EQ(view->countReceivers(), 3);
    EXPECT_TRUE(view->onKeyDown(key));
    EXPECT_TRUE(view->onKeyUp(key));
    EXPECT_EQ(log, (std::vector<std::string>{"first down", "second down", "first up", "second up"}));

    auto* copy = static_cast<PlayOrder::KeyboardReceiverView*>(view->clone());
    EXPECT_EQ(copy->countReceivers(), 3);
    EXPECT_FALSE(copy->isHooked()) << "hooked only while in a shown window";
    copy->releaseRef();
    view->releaseRef();
}
