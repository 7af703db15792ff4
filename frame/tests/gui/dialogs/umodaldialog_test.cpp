// The modal dialog base: its window flags, the keys it answers, the button
// row, the scheme it makes current for its life, and the modal loop over the
// display's records and the event loop's timers.

#include "../windows/windowtesting.h"

#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/utextbutton.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/utimer.h"
#include "platform/display/eventloop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

// A control with a key shortcut that records every value its value takes.
class ShortcutControl : public UControl
{
public:
    ShortcutControl(const URect& frame, UKeyCode key) : UControl(frame, u"shortcut", 0, 0, 1), key(key)
    {
        getValue()->setImmediateNotify(true);
        getValue()->setFormatter(&listener, 7, false);
    }
    ~ShortcutControl() override { getValue()->setFormatter(nullptr, 0, false); }
    bool getShortcut(UKeyCode& out) override
    {
        out = key;
        return true;
    }
    struct Listener : CmObject
    {
        void update(CmObject* sender, int32) override
        {
            seen.push_back(static_cast<UValue*>(sender)->getValue());
        }
        using CmObject::update;
        std::vector<int32> seen;
    } listener;
    UKeyCode key;
};

class ModalDialogTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
    }
    void TearDown() override
    {
        UModalDialog::setRunner(nullptr);
        UScheme::setCurrent(nullptr);
        WindowFixture::TearDown();
    }
};

} // namespace

TEST_F(ModalDialogTest, TheStyleBecomesTheWindowFlags)
{
    struct Case
    {
        int32 style;
        uint32 flags;
    };
    const Case cases[] = {
        {0, 0x400F2},
        {0x1000, 0x410F2},
        {-2, 0x40040},                   // the bare dialog: exactly these
        {1 << 28, (1u << 28) | 0x40002}, // no title bar: bits 4 to 7 go
        {1 << 20, (1u << 20) | 0xF2},    // bit 18 goes
        {(1 << 28) | (1 << 20), (1u << 28) | (1u << 20) | 0x2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UModalDialog::dialogFlags(c.style), c.flags) << "style " << std::hex << c.style;
        auto* dialog = new UModalDialog(Rect(0, 0, 200, 100), c.style, u"flags");
        EXPECT_EQ(static_cast<uint32>(dialog->getStyle()), c.flags);
        dialog->release();
    }
}

TEST_F(ModalDialogTest, KeysPressTheDefaultButtonOrAskToClose)
{
    struct Case
    {
        const char* name;
        UKeyCode key;
        bool closes;
        bool pressesDefault;
    };
    const Case cases[] = {
        {"Return", UKeyCode(0, UKeyCode::kReturn, 0), false, true},
        {"Enter", UKeyCode(0, UKeyCode::kEnter, 0), false, true},
        {"Escape", UKeyCode(0, UKeyCode::kEscape, 0), true, false},
        {"Escape as character", UKeyCode(0x1B, 0, 0), true, false},
        {"Return as character", UKeyCode(u'\r', 0, 0), false, true},
        {"Ctrl+W as control character", UKeyCode(0x17, 0, UKeyCode::kCommand), true, false},
        {"Ctrl+W", UKeyCode(u'w', 0, UKeyCode::kCommand), true, false},
        {"Ctrl+W as virtual key", UKeyCode(u'w', 0, UKeyCode::kCommand).normalized(), true, false},
        {"Ctrl+.", UKeyCode(u'.', 0, UKeyCode::kCommand), true, false},
        {"Alt+W", UKeyCode(u'w', 0, UKeyCode::kOption), false, false},
        {"Ctrl+Shift+W", UKeyCode(u'w', 0, UKeyCode::kCommand | UKeyCode::kShift), false, false},
        {"plain w", UKeyCode(u'w', 0, 0), false, false},
    };
    for (const Case& c : cases)
    {
        auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"keys");
        UDesktop::addWindow(dialog, UDesktop::kModalPlane);
        dialog->addButtons();
        UControl* ok = dialog->getDefaultButton();
        ASSERT_NE(ok, nullptr);
        dialog->retain();
        dialog->onKeyDown(c.key);
        EXPECT_EQ(dialog->isDisposed(), c.closes) << c.name;
        EXPECT_EQ(ok->getValue()->getValue() == ok->getValue()->getMax(), c.pressesDefault) << c.name;
        dialog->dispose();
        dialog->release();
    }
}

TEST_F(ModalDialogTest, ReturnWithoutAValueIsConsumedAndARefusingControllerKeepsTheDialog)
{
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"refusing");
    UDesktop::addWindow(dialog, UDesktop::kModalPlane);
    auto* bare = new UControl();
    bare->setValue(nullptr);
    dialog->addView(bare);
    dialog->setDefaultButton(bare);
    EXPECT_TRUE(dialog->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0)));

    RecordingController controller;
    controller.answers["MsgCloseRequest"] = -1;
    dialog->setController(static_cast<IController*>(&controller));
    EXPECT_TRUE(dialog->onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0))) << "consumed even when refused";
    EXPECT_FALSE(dialog->isDisposed());
    EXPECT_EQ(controller.count("MsgCloseRequest"), 1);
    dialog->setController(static_cast<IController*>(nullptr));
    dialog->dispose();
}

TEST_F(ModalDialogTest, AShortcutControlIsPressedAndReturnsToItsMinimum)
{
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"shortcut");
    auto* inner = new UView(Rect(0, 0, 200, 100));
    auto* control = new ShortcutControl(URect(10, 10, 50, 30), UKeyCode(u'S', 0, UKeyCode::kCommand));
    inner->addView(control);
    dialog->addView(inner);
    EXPECT_TRUE(dialog->onKeyDown(UKeyCode(u's', 0, UKeyCode::kCommand))) << "letter case ignored";
    EXPECT_EQ(control->listener.seen, (std::vector<int32>{1, 0}))
        << "pressed with its maximum, then released";
    EXPECT_EQ(control->getValue()->getValue(), 0) << "and back to its minimum";
    EXPECT_FALSE(dialog->onKeyDown(UKeyCode(u's', 0, UKeyCode::kOption)));
    EXPECT_EQ(dialog->findControlByTag(7), control) << "found in a nested view";
    EXPECT_EQ(dialog->findControlByTag(8), nullptr);
    dialog->release();
}

TEST_F(ModalDialogTest, TheButtonRowHasOkAsDefaultAndCancelUnlessTagMinusTwo)
{
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"row");
    UPoint where;
    dialog->addButtons(1, -1, &where);
    UView* row = dialog->getButtonRow();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->countSubViews(), 2);
    EXPECT_EQ(row->getSubView(1), dialog->getDefaultButton()) << "OK after Cancel";
    EXPECT_TRUE(row->getSubView(1)->getTitle() == strOK.getText());
    EXPECT_TRUE(row->getSubView(0)->getTitle() == strCancel.getText());
    EXPECT_EQ(dialog->findControlByTag(-1), row->getSubView(0));
    Veltraxon::Point origin(0, 0);
    row->frameToWindow(origin);
    EXPECT_EQ(where.x, origin.x);
    EXPECT_EQ(where.y, origin.y);
    EXPECT_EQ(row->getFrameRect().right + row->getParent()->getFrameRect().left,
              dialog->getWidth() - UScheme::getDialogScheme()->getMetric(0))
        << "kept at the right of the strip";
    dialog->release();

    auto* okOnly = new UModalDialog(Rect(0, 0, 300, 200), 0, u"ok only");
    okOnly->addButtons(1, UModalDialog::kNoCancel);
    ASSERT_NE(okOnly->getButtonRow(), nullptr);
    EXPECT_EQ(okOnly->getButtonRow()->countSubViews(), 1);
    okOnly->release();

    struct OwnButtons : RecordingController
    {
        bool hasProperty(const char8* name) override { return std::string(name) == "hasOwnButtons"; }
    } own;
    auto* withOwn = new UModalDialog(Rect(0, 0, 300, 200), 0, u"own buttons");
    withOwn->setController(static_cast<IController*>(&own));
    withOwn->addButtons();
    EXPECT_FALSE(withOwn->hasButtons());
    EXPECT_EQ(withOwn->countSubViews(), 0);
    withOwn->setController(static_cast<IController*>(nullptr));
    withOwn->release();
}

TEST_F(ModalDialogTest, OnlyTheDefaultButtonIsMarkedAsTheDefault)
{
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"default");
    dialog->addButtons();
    auto* ok = dynamic_cast<UTextButton*>(dialog->getDefaultButton());
    ASSERT_NE(ok, nullptr) << "the scheme's text button";
    EXPECT_TRUE(ok->isDefaultButton()) << "OK pulses as the default";
    UControl* cancel = dialog->findControlByTag(UModalDialog::kCancelTag);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isDefaultButton());

    ok->retain();
    dialog->setDefaultButton(cancel);
    EXPECT_FALSE(ok->isDefaultButton()) << "the old default is unmarked";
    EXPECT_TRUE(cancel->isDefaultButton());
    dialog->setDefaultButton(cancel);
    EXPECT_TRUE(cancel->isDefaultButton()) << "setting it again keeps it";

    cancel->retain();
    dialog->setDefaultButton(nullptr);
    EXPECT_FALSE(cancel->isDefaultButton());
    EXPECT_EQ(dialog->getDefaultButton(), nullptr);
    dialog->setDefaultButton(ok);
    dialog->release();
    EXPECT_FALSE(ok->isDefaultButton()) << "the dialog unmarks its default when it goes";
    ok->release();
    cancel->release();
}

TEST_F(ModalDialogTest, NestedDialogsRestoreTheSchemeCurrentBeforeEach)
{
    auto* outerScheme = new UScheme;
    auto* dialogScheme = new UScheme;
    UScheme::setDialogScheme(dialogScheme);
    UScheme::setCurrent(outerScheme);
    auto* outer = new UModalDialog(Rect(0, 0, 200, 100), 0, u"outer");
    EXPECT_EQ(UScheme::getDefault(), dialogScheme);
    auto* otherDialogScheme = new UScheme;
    UScheme::setDialogScheme(otherDialogScheme);
    auto* inner = new UModalDialog(Rect(0, 0, 200, 100), 0, u"inner");
    EXPECT_EQ(UScheme::getDefault(), otherDialogScheme);
    inner->release();
    EXPECT_EQ(UScheme::getDefault(), dialogScheme) << "the outer dialog's scheme is back";
    outer->release();
    EXPECT_EQ(UScheme::getDefault(), outerScheme);
    UScheme::setCurrent(nullptr);
    UScheme::createDefaultSchemes();
    outerScheme->release();
    dialogScheme->release();
    otherDialogScheme->release();
}

TEST_F(ModalDialogTest, TheModalLoopRunsTheDisplaysRecordsUntilTheDialogCloses)
{
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"loop");
    Platform::DisplayEvent escape = record(Platform::DisplayEventKind::kKeyPress, dialog);
    escape.keysym = 0xff1b; // Escape
    display.postEvent(escape);
    dialog->retain();
    EXPECT_EQ(dialog->runModal(), UModalDialog::kCancelTag);
    EXPECT_TRUE(dialog->isDisposed());
    EXPECT_EQ(UController::instance().getModalWindow(), nullptr);
    EXPECT_EQ(UController::instance().getModalDepth(), 0);
    dialog->release();

    auto* idle = new UModalDialog(Rect(0, 0, 300, 200), 0, u"nothing comes");
    EXPECT_EQ(idle->runModal(), 0) << "headless with nothing queued: the loop gives up";
    EXPECT_FALSE(idle->isDisposed());
    EXPECT_EQ(UDesktop::getPlane(idle), -1) << "off the desktop again";
    idle->release();
}

TEST_F(ModalDialogTest, TheRunnerPlaysTheUserInsideTheModalLevel)
{
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"runner");
    bool modalInside = false;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            modalInside = UController::instance().isInModalLoop() &&
                          UController::instance().getModalWindow() == &shown && shown.isVisible();
            return 5;
        });
    EXPECT_EQ(dialog->runModal(), 5);
    EXPECT_TRUE(modalInside);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->getRunCount(), 1);
    dialog->release();
}

TEST_F(ModalDialogTest, ADialogOpenedFromAClickTakesClicksAndTheClickGoesOnAfter)
{
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"from a click");
    UController& controller = UController::instance();
    bool clickableInside = false;
    UModalDialog::setRunner(
        [&](UModalDialog&)
        {
            clickableInside = !UController::instance().isInactive();
            return 1;
        });
    // The window's mouse handling marks the click as running.
    const bool before = controller.setInactive(true);
    EXPECT_EQ(dialog->runModal(), 1);
    EXPECT_TRUE(clickableInside);
    EXPECT_TRUE(controller.isInactive()) << "the click that opened it is still being handled";
    controller.setInactive(before);
    dialog->release();
}

namespace
{

// The event loop's timers inside the modal loop. The loop runs on a clock of
// the test's that each idle pass moves on by 10 ms.
class ModalDialogTimersTest : public ModalDialogTest
{
protected:
    static constexpr int64 kStep = 10'000'000;

    // Hears every timer and hands it to the test.
    struct Ticks : CmObject
    {
        std::function<void(UTimer*)> onTick;
        bool notify(FMessage& message) override
        {
            if (!message.isMessage("Timer")) return false;
            onTick(static_cast<UTimer*>(message.getObject("Timer")));
            return true;
        }
    };
    // Each idle pass moves the clock on; a loop that runs too long closes its
    // dialog, so that a fault ends the test rather than hanging it.
    struct ClockMover : CmObject
    {
        Platform::ManualClock* clock = nullptr;
        int passes = 0;
        bool notify(FMessage& message) override
        {
            if (!message.isMessage("Idle")) return false;
            ++passes;
            if (clock) clock->advance(kStep);
            if (passes > 500)
                if (auto* dialog = static_cast<UModalDialog*>(UController::instance().getModalWindow()))
                    dialog->close();
            return true;
        }
    };

    void SetUp() override
    {
        ModalDialogTest::SetUp();
        // Every idle pass reaches the clients: none is skipped by the pace.
        wasPaced = UController::instance().isIdlePaced();
        UController::instance().setIdlePacing(false);
        previousLoop = UCarbonEventHandler::instance().getEventLoop();
        UCarbonEventHandler::instance().setEventLoop(&loop);
        mover.clock = &clock;
        UController::instance().addIdleClient(&mover);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&mover);
        UCarbonEventHandler::instance().setEventLoop(previousLoop);
        UController::instance().setIdlePacing(wasPaced);
        ModalDialogTest::TearDown();
    }
    // Records for the dialog that keep a headless loop going.
    void postMotions(UWindow* window, int count)
    {
        for (int i = 0; i < count; ++i)
            display.postEvent(record(Platform::DisplayEventKind::kMotion, window, 10 + i, 10));
    }

    Platform::ManualClock clock;
    Platform::EventLoop loop{&display, &clock};
    Platform::EventLoop* previousLoop = nullptr;
    bool wasPaced = false;
    ClockMover mover;
};

} // namespace

TEST_F(ModalDialogTimersTest, TimersMadeBeforeTheDialogAndInsideItFireInItsLoop)
{
    // The idle timer runs on the loop too, as in the program.
    UCarbonEventHandler::instance().acquireTimerUse();
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"timers");
    Ticks ticks;
    UTimer* before = new UTimer(&ticks, 1, 10);
    UTimer* inside = nullptr;
    int beforeTicks = 0, insideTicks = 0, outsideTheDialog = 0;
    ticks.onTick = [&](UTimer* timer)
    {
        if (UController::instance().getModalWindow() != dialog) ++outsideTheDialog;
        if (timer == before && ++beforeTicks == 1) inside = new UTimer(&ticks, 2, 10);
        // The dialog ends from a timer: only a loop that fires them ends so.
        if (timer == inside && ++insideTicks == 12) dialog->close();
    };
    constexpr int kMotions = 50;
    postMotions(dialog, kMotions);
    dialog->retain();
    EXPECT_EQ(dialog->runModal(), UModalDialog::kCancelTag) << "the loop ran out of records first";
    EXPECT_TRUE(dialog->isDisposed());
    EXPECT_GE(beforeTicks, 12);
    EXPECT_EQ(insideTicks, 12);
    EXPECT_EQ(outsideTheDialog, 0);
    // Each pass of the loop moved the clock once, by its one idle pass (the
    // idle timer's, where it fired, stands in for the loop's own), and the
    // 10 ms timer fired in every pass but the first.
    EXPECT_EQ(clock.now(), (beforeTicks + 1) * kStep);
    UCarbonEventHandler::instance().releaseTimerUse();
    dialog->release();
    before->release();
    if (inside) inside->release();
}

// As in the main loop, a repeating timer goes back on the heap when its
// action returns: a dialog run from its action does not fire it again, while
// the other timers go on there; afterwards it fires once, not once for each
// period the dialog took.
TEST_F(ModalDialogTimersTest, ADialogRunFromATimersActionDoesNotFireThatTimerAgain)
{
    Ticks ticks;
    UTimer* opener = new UTimer(&ticks, 1, 10);
    UTimer* other = new UTimer(&ticks, 2, 10);
    UModalDialog* dialog = nullptr;
    int openerTicks = 0, otherTicksInDialog = 0, reentered = 0;
    bool inOpener = false;
    int32 answer = -1;
    ticks.onTick = [&](UTimer* timer)
    {
        if (timer == other)
        {
            if (dialog && UController::instance().getModalWindow() == dialog && ++otherTicksInDialog == 4)
                dialog->close();
            return;
        }
        if (inOpener) ++reentered;
        if (++openerTicks > 1) return;
        inOpener = true;
        dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"from a timer");
        dialog->retain();
        postMotions(dialog, 50);
        answer = dialog->runModal();
        inOpener = false;
    };
    clock.advance(kStep);
    loop.runOnce(0, {});
    ASSERT_NE(dialog, nullptr) << "the timer never fired in the main loop";
    EXPECT_EQ(answer, UModalDialog::kCancelTag);
    EXPECT_EQ(otherTicksInDialog, 4);
    EXPECT_EQ(reentered, 0);
    EXPECT_EQ(openerTicks, 1);
    // The dialog took several periods: one tick follows, then one a period.
    loop.runOnce(0, {});
    EXPECT_EQ(openerTicks, 2);
    loop.runOnce(0, {});
    EXPECT_EQ(openerTicks, 2);
    clock.advance(kStep);
    loop.runOnce(0, {});
    EXPECT_EQ(openerTicks, 3);
    dialog->release();
    opener->release();
    other->release();
}

namespace
{

// A display with a window on a server: the modal loop waits on it. Each wait
// records how long it was asked to wait and how long the loop's next timer
// was away, then lets 10 ms pass on the loop's clock.
class WaitingDisplay : public Platform::HeadlessDisplay
{
public:
    uint64_t getNativeWindow(Platform::WindowId) const override { return 1; }
    bool waitForInput(int64_t timeoutMicros) override
    {
        if (loop) waits.push_back({timeoutMicros, loop->getTimeToNextTimer()});
        if (clock) clock->advance(10'000'000);
        return false;
    }
    struct Wait
    {
        int64_t micros;
        int64_t timerNanos;
    };
    std::vector<Wait> waits;
    Platform::EventLoop* loop = nullptr;
    Platform::ManualClock* clock = nullptr;
};

} // namespace

// On a server the loop waits at most 50 ms, and never past the next timer:
// it neither oversleeps a timer nor spins until it is due.
TEST_F(ModalDialogTimersTest, OnAServerTheWaitEndsWhenTheNextTimerIsDue)
{
    WaitingDisplay waiting;
    waiting.loop = &loop;
    waiting.clock = &clock;
    UPlatformDisplay::set(&waiting);
    // The idle passes move no time here: the waits do.
    mover.clock = nullptr;
    auto* dialog = new UModalDialog(Rect(0, 0, 300, 200), 0, u"waits");
    Ticks ticks;
    UTimer* timer = new UTimer(&ticks, 1, 30);
    int fired = 0;
    ticks.onTick = [&](UTimer*)
    {
        if (++fired == 4) dialog->close();
    };
    dialog->retain();
    EXPECT_EQ(dialog->runModal(), UModalDialog::kCancelTag);
    EXPECT_EQ(fired, 4);
    ASSERT_FALSE(waiting.waits.empty()) << "the loop never waited";
    for (const WaitingDisplay::Wait& wait : waiting.waits)
    {
        EXPECT_LE(wait.micros, 50'000);
        if (wait.timerNanos >= 0) EXPECT_LE(wait.micros, (wait.timerNanos + 999) / 1000);
    }
    // Three 10 ms waits a 30 ms tick, and no wait that found nothing due
    // without time passing.
    EXPECT_LE(waiting.waits.size(), size_t(4 * 3 + 2));
    timer->release();
    dialog->release();
    UDesktop::closeAll();
    UPlatformDisplay::set(&display);
}
