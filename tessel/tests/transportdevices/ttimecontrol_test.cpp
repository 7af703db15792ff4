/*
 * Drives time controls in a window on a headless display and checks the value, the format's
 * fields, the edited field and the drawn pixels. Most input is posted to the display's queue and
 * dispatched by pump(); some tests call the control directly. Drags and held buttons are followed
 * inside the dispatch of the press, where idle passes advance a fake clock and run a scripted step
 * that moves or releases the pointer. The display, clock, mouse mode, focus and edited field are
 * shared by the whole process, so the fixture or the test puts them back.
 */
#include "transportdevices/ttimecontrol.h"

#include "base/messages/fmessage.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uvaluebox.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/values/fcontroller.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "gui/text/utextedit.h"
#include "gui/windows/uclipboard.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"
#include "gui/skin/uiwizard.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"
#include "transport/values/ttimevalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Platform::DisplayEvent;
using Platform::DisplayEventKind;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// A global because the clock hook takes a plain function, which can carry no state. SetUp starts
// it at 1000 and each idle pass adds 10.
int64 gTimeControlTestNow = 0;
int64 timeControlTestClock()
{
    return gTimeControlTestNow;
}

// Advances the fake clock on each idle pass and runs the scripted step.
class TimeControlTimeline : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // Time and count move before the step runs, so step n sees the clock 10 * n ms after the
        // count was last zeroed. Pass 45 is 450 ms.
        gTimeControlTestNow += 10;
        ++passes;
        if (step) step(passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

TTime secondsTime(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

class TimeControlTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display must be installed before the window is made, since the window gets its
        // platform window from it.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 120), u"times");
        window->show();
        // Handles the events of showing the window now, so that they don't mix with a test's own.
        pump();
        gTimeControlTestNow = 1000;
        oldClock = UController::setClock(timeControlTestClock);
        UController::instance().addIdleClient(&timeline);
        oldMode = UValueBox::getMouseMode();
        // Mode 2 is the dragging mode and the default for these tests. Those for modes 0 and 1 set
        // their own, and TearDown restores the old one.
        UValueBox::setMouseMode(2);
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        // Clearing the focus ends a running edit while the control, its window and its value are
        // still alive.
        controller.setFocusView(nullptr);
        // The timeline is a member of the fixture, so it has to leave the controller's idle list
        // before the fixture is destroyed.
        controller.removeIdleClient(&timeline);
        controller.setMouseButtons(0);
        controller.setClickButtons(0);
        controller.setModifiers(0);
        UController::setClock(oldClock);
        UValueBox::setMouseMode(oldMode);
        UClipboard::getInstance()->dropItems();
        if (!window->isDisposed()) window->hide();
        window->releaseRef();
        // The values go after the window, as its controls still refer to them until then.
        for (TTimeValue* v : values) v->releaseRef();
        // Comes last: the window needs the display up to its release, and the global pointer must
        // not outlive the member it points to.
        UPlatformDisplay::set(nullptr);
    }

    // A bipolar value may go below zero; the others stop at 0. The fixture holds the reference and
    // releases it in TearDown, so tests must not release the value.
    TTimeValue* makeValue(const TTime& time, bool bipolar = false)
    {
        auto* v = new TTimeValue(time, bipolar);
        v->setRaw(true);
        // Changes reach the control during the set call. The redraw test depends on this, as it
        // reads the presented areas directly after setTime().
        v->setImmediateNotify(true);
        values.push_back(v);
        return v;
    }
    TTimeControl* add(TTimeValue* v, int32 style = 0, Rect frame = Rect(10, 10, 210, 30))
    {
        auto* control = new TTimeControl(frame, style, v, nullptr, -1);
        // A test that takes the control out again with removeView() also releases it; the others
        // leave it to the window.
        window->addView(control);
        return control;
    }
    void pump()
    {
        DisplayEvent event;
        // Asks the queue anew after each dispatch, so events posted by a handler are handled in
        // the same call, and those a handler took itself are not seen twice.
        while (display.nextEvent(event))
            UCarbonEventHandler::dispatch(event);
    }
    // Coordinates are relative to the window, unlike display.setPointer(), which takes screen
    // positions. Tests that use both convert with globalToLocal() first.
    DisplayEvent record(DisplayEventKind kind, int32_t x = 0, int32_t y = 0)
    {
        DisplayEvent event;
        event.kind = kind;
        event.window = window->getPlatformWindow();
        event.x = x;
        event.y = y;
        return event;
    }
    // The server's keycode of the keys the tests press (a US layout).
    static uint32_t keycodeOf(uint32_t keysym)
    {
        // The digits 1 to 9 have consecutive codes from 10, so '5' gives 14. The 0 follows the 9
        // on the keyboard and gets 19 below.
        if (keysym >= '1' && keysym <= '9') return 10 + (keysym - '1');
        switch (keysym)
        {
        case '0': return 19;
        case '-': return 20;
        case ':': return 47;
        case '.': return 60;
        case 'c': return 54;
        case 'v': return 55;
        case 0xFF0D: return 36; // Return
        case 0xFF1B: return 9;  // Esc
        case 0xFF51: return 113;
        case 0xFF52: return 111;
        case 0xFF53: return 114;
        case 0xFF54: return 116;
        case 0xFFAB: return 86; // keypad plus
        // Other keys get code 0, so a test that presses a new key needs an entry here.
        default: return 0;
        }
    }
    // A key through the display's queue.
    void key(uint32_t keysym, uint32_t modifiers = 0)
    {
        DisplayEvent press = record(DisplayEventKind::kKeyPress);
        press.keysym = keysym;
        press.keycode = keycodeOf(keysym);
        // The colon is a shifted key on this layout, so Shift is added for it. The parameter is a
        // copy, so the next key starts without it.
        if (keysym == ':') modifiers |= DisplayEvent::kShift;
        press.modifiers = modifiers;
        display.postEvent(press);
        DisplayEvent release = press;
        release.kind = DisplayEventKind::kKeyRelease;
        display.postEvent(release);
        pump();
    }
    void typeKeys(const std::string& keys)
    {
        // For these characters the keysym equals the character code. Going through unsigned char
        // keeps a negative char from turning into a huge keysym.
        for (char c : keys) key(static_cast<uint32_t>(static_cast<unsigned char>(c)));
    }
    void wheel(int32_t x, int32_t y, int32_t dy)
    {
        DisplayEvent event = record(DisplayEventKind::kWheel, x, y);
        event.wheelY = dy;
        display.postEvent(event);
        pump();
    }
    void focus(TTimeControl* control) { UController::instance().setFocusView(control); }
    // Draws the control afresh and cuts its area out of the window's back buffer.
    Platform::Image picture(TTimeControl* control)
    {
        control->invalidate();
        window->updateNow(false);
        Platform::Image whole;
        EXPECT_TRUE(window->getBackBuffer()->toImage(whole));
        Point corner(0, 0);
        control->localToGlobal(corner);
        // The buffer starts at the window's corner, while the control's corner is in screen
        // coordinates. Subtracting the origin gives buffer positions: a control at (10, 10) is
        // copied from pixel (10, 10) on.
        Point origin(0, 0);
        window->localToGlobal(origin);
        Platform::Image part;
        EXPECT_TRUE(part.allocate(control->getWidth(), control->getHeight()));
        for (int32 y = 0; y < part.getHeight(); ++y)
            for (int32 x = 0; x < part.getWidth(); ++x)
                part.setPixel(x, y, whole.getPixel(corner.x - origin.x + x, corner.y - origin.y + y));
        return part;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    std::vector<TTimeValue*> values;
    TimeControlTimeline timeline;
    UController::Clock oldClock = nullptr;
    int32 oldMode = 0;
};

// ----- Display -----

TEST_F(TimeControlTest, FieldSlotsAreCellsOfTheDigitWidth)
{
    TTimeControl* control = add(makeValue(secondsTime(75.5)));
    UFont font(control->getTextFont());
    // The mean over thirty digits, with a 3 where each 1 would be. The comparison is between
    // doubles, so the text has to match the one the control measures.
    const double cell = font.getStringWidth(u"032345678903234567890323456789") / 30.0;
    const TDigitMetrics& metrics = control->getDigitMetrics();
    EXPECT_DOUBLE_EQ(metrics.cellWidth, cell);
    const double colon = font.getStringWidth(u"::::::::::::::::::::::::::::::") / 30.0;
    EXPECT_DOUBLE_EQ(metrics.separatorWidth(u':'), colon);
    // Format 1 without days shows hours first: (2 + 1) cells.
    ASSERT_EQ(control->getFormat().getFormat(), 1);
    // Widths are cut to whole pixels after the sum, not per cell: three cells of 7.5 would give
    // 22, not 21.
    EXPECT_EQ(control->fieldWidth(1), static_cast<int32>(3 * cell));
    EXPECT_EQ(control->fieldWidth(2), static_cast<int32>(2 * cell + colon));
    const double stop = font.getStringWidth(u"..............................") / 30.0;
    EXPECT_EQ(control->fieldWidth(4), static_cast<int32>(3 * cell + stop));
    // The slots lie side by side from the right edge.
    EXPECT_EQ(control->fieldRect(4).right, control->getWidth());
    EXPECT_EQ(control->fieldRect(3).right, control->fieldRect(4).left);
    // Field 0 has no slot in this format, so its rectangle is empty rather than merely narrow.
    EXPECT_TRUE(control->fieldRect(0).isEmpty());
    // One cache entry serves every control of a font.
    const int32 entries = TFontSizeCache::countEntries();
    add(makeValue(secondsTime(1.0)));
    EXPECT_EQ(TFontSizeCache::countEntries(), entries);
}

TEST_F(TimeControlTest, RowsMatchTheirReferencePictures)
{
    struct Case
    {
        const char* name;
        TTime time;
        int32 style;
        bool edited;
    };
    const Case cases[] = {
        {"timecontrol-seconds", secondsTime(3725.25), 0, false},
        {"timecontrol-samples", TTime(TTimeDomain::kSamples, 44100.0, 7.0), 0, false},
        {"timecontrol-auto", secondsTime(0.0), TTimeControl::kShowAuto, false},
        {"timecontrol-edited", secondsTime(3725.25), 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TTimeControl* control = add(makeValue(c.time), c.style);
        // The focus alone starts the edit, which gives the picture its highlighted field.
        if (c.edited) focus(control);
        // An empty string means the pictures match. Otherwise the text returned appears in the
        // failure message.
        EXPECT_EQ(QuivraTesting::compareWithReference(picture(control), QUIVRA_TRANSPORTDEVICES_TEST_DATA, c.name),
                  "");
        // Each control uses the same frame, so it has to go before the next one is drawn. The
        // focus leaves it first, so that the controller keeps no pointer to a released view.
        UController::instance().setFocusView(nullptr);
        window->removeView(control);
        control->releaseRef();
    }
}

TEST_F(TimeControlTest, SamplesShowFourDigitsAtLeast)
{
    TTimeControl* control = add(makeValue(TTime(TTimeDomain::kSamples, 44100.0, 7.0)));
    EXPECT_EQ(control->getFormat().getFormat(), 10);
    EXPECT_EQ(control->getFormat().getTotal(), 7);
}

TEST_F(TimeControlTest, AChangeOfOneFieldRedrawsOnlyThatField)
{
    TTimeValue* v = makeValue(secondsTime(75.5));
    TTimeControl* control = add(v);
    pump();
    // Draws everything still pending, so that the list cleared next records just the change under
    // test.
    window->updateNow(false);
    display.clearPresented();
    // 1:15.5 becomes 1:16.5, so the seconds are the one field that differs.
    v->setTime(secondsTime(76.5));
    ASSERT_EQ(display.getPresented().size(), 1u);
    const URect slot = control->fieldRect(3);
    const Platform::PixelRect shown = display.getPresented()[0].second;
    // Presented areas are in window coordinates and the slot is in the control's, so the slot's
    // corner goes by way of the screen to be compared.
    Point at(slot.left, slot.top);
    control->localToGlobal(at);
    Point origin(0, 0);
    window->localToGlobal(origin);
    EXPECT_EQ(shown.x, at.x - origin.x);
    EXPECT_EQ(shown.width, slot.getWidth());
    // Two fields: two areas, nothing between them.
    display.clearPresented();
    // 0:01:16.5 becomes 1:01:17.5. Hours and seconds change while the minutes between them stay at
    // 1, so the two areas can't be joined without drawing an unchanged field.
    v->setTime(secondsTime(3677.5));
    EXPECT_EQ(display.getPresented().size(), 2u);
    // No field changed: nothing is drawn.
    display.clearPresented();
    v->setTime(secondsTime(3677.5), true);
    EXPECT_TRUE(display.getPresented().empty());
    EXPECT_EQ(control->getFormat().getField(1), 1);
}

// ----- Creation -----

TEST_F(TimeControlTest, DisplayOnlyIgnoresEveryInput)
{
    TTimeValue* v = makeValue(secondsTime(75.5));
    TTimeControl* control = add(v, TTimeControl::kDisplayOnly);
    EXPECT_FALSE(control->wantsFocus());
    DisplayEvent press = record(DisplayEventKind::kButtonPress, 100, 20);
    press.button = 1;
    display.postEvent(press);
    DisplayEvent release = press;
    release.kind = DisplayEventKind::kButtonRelease;
    display.postEvent(release);
    pump();
    EXPECT_NE(UController::instance().getFocusView(), control);
    UKeyCode up(0, 12, 0);
    EXPECT_FALSE(control->onKeyDown(up));
    FMessage message("Wheel");
    message.setInt("Distance", 1);
    // The message counts as handled although the value stays put; the last check shows that.
    EXPECT_TRUE(control->notify(message));
    auto* dropped = new TTime(secondsTime(9.0));
    auto* pack = new UDragPack(dropped, nullptr, 0);
    // The pack keeps its own reference to the time, so the one from new can go here.
    dropped->releaseRef();
    EXPECT_FALSE(control->onDragEnter(Point(1, 1), pack));
    EXPECT_EQ(control->onDrop(Point(1, 1), pack), 0);
    pack->releaseRef();
    EXPECT_DOUBLE_EQ(v->getSeconds(), 75.5);
}

// ----- Editing -----

TEST_F(TimeControlTest, FocusInChoosesTheFirstFieldToEdit)
{
    struct Case
    {
        TTime time;
        int32 field;
    };
    // 75 s read 1:15 and have minutes, 15 s have none, and 30 frames at 25 are one second and 5
    // frames. A sample time is a single number, edited as field 0.
    const Case cases[] = {
        {secondsTime(75.0), 2},                        // minutes at least 1
        {secondsTime(15.0), 3},                        // else seconds
        {TTime(TTimeDomain::kFrames25, 1.0, 30.0), 3}, // time code likewise
        {TTime(TTimeDomain::kSamples, 44100.0, 3.0), 0},
    };
    for (const Case& c : cases)
    {
        TTimeControl* control = add(makeValue(c.time));
        focus(control);
        EXPECT_TRUE(control->isEditingTime());
        EXPECT_EQ(TTimeControl::getEditedField(), c.field) << c.time.value;
        // The edited field is static and shared by the controls, so one edit has to end before the
        // next control is tried.
        UController::instance().setFocusView(nullptr);
        EXPECT_FALSE(control->isEditingTime());
        window->removeView(control);
        control->releaseRef();
    }
}

TEST_F(TimeControlTest, TypedDigitsFillAFieldAndMoveOn)
{
    TTimeValue* v = makeValue(secondsTime(15.0));
    TTimeControl* control = add(v);
    focus(control);
    ASSERT_EQ(TTimeControl::getEditedField(), 3);
    // 45 is replaced by the first digit, not extended.
    v->setTime(secondsTime(45.0));
    // Leaving the field and coming back starts a new entry, so the 7 replaces the 45 instead of
    // being added to it.
    control->selectField(2);
    control->selectField(3);
    typeKeys("7");
    EXPECT_EQ(control->getFormat().getField(3), 7);
    EXPECT_EQ(TTimeControl::getEditedField(), 3);
    // Two digits fill the field; the third goes into the next one.
    control->selectField(2);
    // 1 and 2 make 12 minutes and move the edit to the seconds, where 3 starts a new entry. Return
    // then commits 12:03, which is 723 s.
    typeKeys("123");
    EXPECT_EQ(control->getFormat().getField(2), 12);
    EXPECT_EQ(TTimeControl::getEditedField(), 3);
    EXPECT_EQ(control->getFormat().getField(3), 3);
    // Return commits what was typed.
    key(0xFF0D);
    EXPECT_FALSE(control->isEditingTime());
    EXPECT_DOUBLE_EQ(v->getSeconds(), 12 * 60 + 3);
}

TEST_F(TimeControlTest, KeysStepMoveCancelAndCarryTimes)
{
    TTimeValue* v = makeValue(secondsTime(75.0), true);
    TTimeControl* control = add(v);
    focus(control);
    ASSERT_EQ(TTimeControl::getEditedField(), 2);
    // The edit starts on the minutes, so one step is 60 s: 75 to 135 and back.
    key(0xFF52); // Up
    EXPECT_DOUBLE_EQ(v->getSeconds(), 135.0);
    key(0xFF54); // Down
    EXPECT_DOUBLE_EQ(v->getSeconds(), 75.0);
    key(0xFF53); // Right
    EXPECT_EQ(TTimeControl::getEditedField(), 3);
    key(0xFF51); // Left
    EXPECT_EQ(TTimeControl::getEditedField(), 2);
    // The separator moves to the next field just as Right does, here from minutes to seconds.
    key(':');
    EXPECT_EQ(TTimeControl::getEditedField(), 3);
    // Esc drops what was typed.
    typeKeys("9");
    key(0xFF1B);
    EXPECT_FALSE(control->isEditingTime());
    EXPECT_DOUBLE_EQ(v->getSeconds(), 75.0);
    // 75 s are 1:15, so the seconds show 15 again and the typed 9 is gone.
    EXPECT_EQ(control->getFormat().getField(3), 15);
    // Command+C and Command+V carry the time.
    focus(control);
    // The display reports the key as Control, and the control takes it as the command modifier.
    key('c', DisplayEvent::kControl);
    TTimeValue* other = makeValue(secondsTime(1.0));
    TTimeControl* target = add(other, 0, Rect(10, 40, 210, 60));
    focus(target);
    key('v', DisplayEvent::kControl);
    EXPECT_DOUBLE_EQ(other->getSeconds(), 75.0);
    // A time of another domain arrives converted.
    UClipboard::getInstance()->clear();
    auto* frames = new TTime(TTimeDomain::kFrames25, 1.0, 50.0);
    UClipboard::getInstance()->add(frames);
    frames->releaseRef();
    key('v', DisplayEvent::kControl);
    // The 50 frames at 25 a second become 2 s; the number itself is not taken over.
    EXPECT_DOUBLE_EQ(other->getSeconds(), 2.0);
}

TEST_F(TimeControlTest, TheSignToggleFollowsTheRange)
{
    // A bipolar value takes the sign; a value from 0 up keeps it.
    for (bool bipolar : {true, false})
    {
        TTimeValue* v = makeValue(TTime(TTimeDomain::kSamples, 44100.0, 75.0), bipolar);
        TTimeControl* control = add(v);
        focus(control);
        key('-');
        // The sign shows in the format at once, but the value gets it when Return commits the
        // edit.
        EXPECT_EQ(control->getFormat().isNegative(), bipolar);
        key(0xFF0D);
        EXPECT_DOUBLE_EQ(v->getTime().value, bipolar ? -75.0 : 75.0);
        window->removeView(control);
        control->releaseRef();
    }
}

TEST_F(TimeControlTest, ReturnAndEscCloseTheWindowWithTheStyle)
{
    for (uint32_t keysym : {0xFF0Du, 0xFF1Bu})
    {
        auto* own = new UWindow(Rect(0, 0, 200, 60), u"own");
        own->show();
        auto* control = new TTimeControl(Rect(0, 0, 200, 20), TTimeControl::kCloseWindow,
                                         makeValue(secondsTime(5.0)), nullptr, -1);
        own->addView(control);
        // The extra reference keeps the object valid after the window closes, so that isDisposed()
        // can still be asked below.
        own->retain();
        focus(control);
        // Called directly because key() addresses its events to the fixture's window, not to this
        // one.
        EXPECT_TRUE(control->onKeyDown(keysym == 0xFF0D ? UKeyCode(0, UKeyCode::kReturn, 0)
                                                        : UKeyCode(0, UKeyCode::kEscape, 0)));
        // The key requests the closing; it is carried out in this idle pass.
        UController::instance().idle();
        EXPECT_TRUE(own->isDisposed()) << keysym;
        own->releaseRef();
    }
}

TEST_F(TimeControlTest, DraggingUpStepsOnceThenEveryThreePixels)
{
    TTimeValue* v = makeValue(secondsTime(75.0));
    TTimeControl* control = add(v);
    const URect minutes = control->fieldRect(2);
    const Point inside((minutes.left + minutes.right) / 2, 10);
    Point screen(inside);
    control->localToGlobal(screen);
    std::vector<double> seen;
    timeline.passes = 0;
    // Odd passes move the pointer and even ones read the value, which gives the control a pass to
    // react. Steps of one minute take 75 to 135, two more to 255 and one more to 315.
    timeline.step = [&](int pass)
    {
        if (pass == 1) display.setPointer(screen.x, screen.y - 1, 1);
        if (pass == 2) seen.push_back(v->getSeconds());
        if (pass == 3) display.setPointer(screen.x, screen.y - 7, 1);
        if (pass == 4) seen.push_back(v->getSeconds());
        if (pass == 5) display.setPointer(screen.x, screen.y - 9, 1);
        if (pass == 6)
        {
            seen.push_back(v->getSeconds());
            // Reports the button as up. The drag follows the pointer's state, so without this it
            // would not end and pump() would not return.
            display.setPointer(screen.x, screen.y - 9, 0);
        }
    };
    // The button must be down on the pointer before the press is dispatched, or the drag would
    // find it already released.
    display.setPointer(screen.x, screen.y, 1);
    Point inWindow(screen);
    window->globalToLocal(inWindow);
    DisplayEvent press = record(DisplayEventKind::kButtonPress, inWindow.x, inWindow.y);
    press.button = 1;
    display.postEvent(press);
    pump();
    // The step refers to local variables, and the timeline stays registered until TearDown, so it
    // must be cleared before they go out of scope.
    timeline.step = nullptr;
    // +1 at the first pixel, +2 for 6 more (1 kept), +1 once the kept pixel and 2 more make 3.
    EXPECT_EQ(seen, (std::vector<double>{135.0, 255.0, 315.0}));
}

TEST_F(TimeControlTest, TheWheelStepsTheFieldUnderTheMouse)
{
    TTimeValue* v = makeValue(secondsTime(75.0));
    TTimeControl* control = add(v);
    const URect seconds = control->fieldRect(3);
    Point at((seconds.left + seconds.right) / 2, 10);
    control->localToGlobal(at);
    Point inWindow(at);
    window->globalToLocal(inWindow);
    // The field is chosen by where the mouse is, so both the display's pointer and the
    // controller's position are put over the seconds.
    display.setPointer(at.x, at.y, 0);
    UController::instance().setMousePosition(at.x, at.y);
    wheel(inWindow.x, inWindow.y, 1);
    EXPECT_DOUBLE_EQ(v->getSeconds(), 76.0);
    wheel(inWindow.x, inWindow.y, -1);
    EXPECT_DOUBLE_EQ(v->getSeconds(), 75.0);
    // Disabled: handled all the same, nothing moves.
    v->setEnabled(false);
    FMessage message("Wheel");
    message.setInt("Distance", 1);
    EXPECT_TRUE(control->notify(message));
    EXPECT_DOUBLE_EQ(v->getSeconds(), 75.0);
}

TEST_F(TimeControlTest, ADroppedTimeIsConvertedIntoTheValuesDomain)
{
    TTimeValue* v = makeValue(secondsTime(1.0));
    TTimeControl* control = add(v);
    auto* frames = new TTime(TTimeDomain::kFrames25, 1.0, 50.0);
    auto* pack = new UDragPack(frames, nullptr, 0);
    frames->releaseRef();
    EXPECT_TRUE(control->onDragEnter(Point(1, 1), pack));
    // 2 is the answer for a drop that was taken; a refused one gives 0, as the display-only test
    // shows.
    EXPECT_EQ(control->onDrop(Point(1, 1), pack), 2);
    pack->releaseRef();
    // 50 frames at 25 fps are 2 s, not 50 s.
    EXPECT_DOUBLE_EQ(v->getSeconds(), 2.0);
}

TEST_F(TimeControlTest, ADoubleClickOpensTheTimeAsTextInPlace)
{
    TTimeValue* v = makeValue(secondsTime(75.0));
    TTimeControl* control = add(v);
    const Point at((control->fieldRect(3).left + control->fieldRect(3).right) / 2, 10);
    Point inWindow(at);
    control->localToGlobal(inWindow);
    window->globalToLocal(inWindow);
    for (int i = 0; i < 2; ++i)
    {
        DisplayEvent press = record(DisplayEventKind::kButtonPress, inWindow.x, inWindow.y);
        press.button = 1;
        display.postEvent(press);
        DisplayEvent release = press;
        release.kind = DisplayEventKind::kButtonRelease;
        display.postEvent(release);
    }
    // The first press finds the second one queued: a double click.
    pump();
    ASSERT_TRUE(control->hasTextEditor());
    EXPECT_FALSE(control->isEditingTime()) << "the field edit ended first";
    EXPECT_EQ(UController::instance().getFocusView(), control);
    // Selects the whole text, so that the typed time replaces it instead of being inserted.
    control->getTextEditor()->setSelection(0, -1);
    typeKeys("1:30.000");
    key(0xFF0D);
    EXPECT_FALSE(control->hasTextEditor());
    // The text is read as minutes and seconds: 1:30.000 is 90 s.
    EXPECT_DOUBLE_EQ(v->getSeconds(), 90.0);
    EXPECT_EQ(control->getFormat().getField(2), 1);
    EXPECT_EQ(control->getFormat().getField(3), 30);
}

TEST_F(TimeControlTest, KeypadPlusEditsACopyInAPopUpThatReportsBack)
{
    TTimeValue* v = makeValue(TTime(TTimeDomain::kFrames25, 1.0, 250.0));
    TTimeControl* control = add(v, 0, Rect(100, 60, 300, 80));
    focus(control);
    Point corner(0, 0);
    control->localToGlobal(corner);
    int32 runs = 0;
    // The runner takes the place of the modal loop, so the test can work on the open pop-up and
    // then return. It is called in the middle of the key press below.
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            ++runs;
            EXPECT_EQ(TTimeControl::getOpenPopup(), &shown);
            Point at(0, 0);
            shown.getFirstSubView()->localToGlobal(at);
            // The editor is placed from the control's corner, 3 pixels to the left and 25 above.
            EXPECT_EQ(at.x, corner.x - 3);
            EXPECT_EQ(at.y, corner.y - 25);
            auto* editor = static_cast<TTimeControl*>(shown.getFirstSubView());
            EXPECT_TRUE(editor->isA("TTimeControl"));
            EXPECT_NE(editor->getValue(), v) << "a copy";
            // The copy takes over the range too, so the pop-up accepts the same times as the
            // original.
            EXPECT_EQ(editor->getValue()->getMax(), v->getMax());
            // Five steps of the seconds field. This one change commits and closes, with no Return
            // needed.
            editor->stepField(3, 5, true);
            EXPECT_TRUE(shown.isDisposed()) << "the change closes the pop-up";
            return 0;
        });
    key(0xFFAB);
    // The runner is global and refers to locals of this test, so it must not stay installed.
    UModalDialog::setRunner(nullptr);
    // Without this count the test would pass if no pop-up opened, since the checks inside the
    // runner would not run.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(TTimeControl::getOpenPopup(), nullptr);
    // 250 frames are 10 s; five seconds more are 375 frames, in the value's own domain.
    EXPECT_DOUBLE_EQ(v->getTime().value, 375.0);
    EXPECT_EQ(v->getTime().domain.getType(), TTimeDomain::kFrames25);
}

} // namespace

namespace
{

// Answers the values the template's controls name.
class TimeControlValues : public FController
{
public:
    // Hands out pointers to its own members, so the controller must outlive the controls that use
    // them. Unknown paths give null.
    UValue* findValue(const char8* path) override
    {
        if (std::strcmp(path, "time") == 0) return &time;
        if (std::strcmp(path, "text") == 0) return &text;
        return nullptr;
    }
    TTimeValue time{TTime(TTimeDomain::secondsDomain, 5.0)};
    UStringValue text{u"words"};
};

TEST_F(TimeControlTest, TheDescriptionMakesTimeControlsOnlyOfTimeValues)
{
    TTimeControl::registerCreator();
    // Four controls cover the cases: a time value with styles, one without, a value of another
    // type and a path with no value. Just the first two can become time controls.
    QuivraTesting::SkinTemplate controls(
        "TimeControls", "size='0,0,200,80'",
        "<control name='a' class='TimeControl' value='time' style='display-only close-window' "
        "size='0,0,100,20'/>"
        "<control name='b' class='TimeControl' value='time' size='0,20,100,20'/>"
        "<control name='c' class='TimeControl' value='text' size='0,40,100,20'/>"
        "<control name='d' class='TimeControl' value='missing' size='0,60,100,20'/>");
    auto* values = new TimeControlValues;
    UView* view = UIWizard::instance()->createView("TimeControls", values);
    ASSERT_NE(view, nullptr);
    std::vector<TTimeControl*> made;
    for (UView* child : view->subViews())
        if (child->isA("TTimeControl")) made.push_back(static_cast<TTimeControl*>(child));
    ASSERT_EQ(made.size(), 2u) << "no control for a text value or a missing one";
    // Masks the two flags under test, so other style bits don't matter.
    EXPECT_EQ(made[0]->getStyle() & (TTimeControl::kDisplayOnly | TTimeControl::kCloseWindow),
              TTimeControl::kDisplayOnly | TTimeControl::kCloseWindow);
    EXPECT_FALSE(made[0]->wantsFocus());
    EXPECT_EQ(made[1]->getStyle() & (TTimeControl::kDisplayOnly | TTimeControl::kCloseWindow), 0);
    EXPECT_TRUE(made[1]->wantsFocus());
    EXPECT_EQ(made[1]->getValue(), &values->time);
    // The view goes first, because its controls point at values inside the controller.
    view->releaseRef();
    values->releaseRef();
}

} // namespace

namespace
{

TEST_F(TimeControlTest, ModeOneRepeatsWhileTheButtonIsHeld)
{
    UValueBox::setMouseMode(1);
    TTimeValue* v = makeValue(secondsTime(75.0));
    TTimeControl* control = add(v);
    const URect seconds = control->fieldRect(3);
    Point screen((seconds.left + seconds.right) / 2, 10);
    control->localToGlobal(screen);
    Point inWindow(screen);
    window->globalToLocal(inWindow);
    timeline.passes = 0;
    // Held for 450 ms: steps at once, after 300 ms, 100 ms more, then every 30 ms.
    timeline.step = [&](int pass)
    {
        // Releases the button after 450 ms. Steps fall at 0, 300, 400 and 430 ms, and the next
        // would be at 460, so there are four. A press at y 10 of the 20 pixel height counts down
        // here: 75 - 4 = 71.
        if (pass == 45) display.setPointer(screen.x, screen.y, 0);
    };
    display.setPointer(screen.x, screen.y, 1);
    DisplayEvent press = record(DisplayEventKind::kButtonPress, inWindow.x, inWindow.y);
    press.button = 1;
    display.postEvent(press);
    pump();
    timeline.step = nullptr;
    EXPECT_DOUBLE_EQ(v->getSeconds(), 71.0);
}

TEST_F(TimeControlTest, ModeZeroShowsTheStepZonesAsCursors)
{
    UValueBox::setMouseMode(0);
    TTimeControl* control = add(makeValue(secondsTime(75.0)));
    struct Case
    {
        int32 y;
        int32 cursor;
    };
    // With a height of 20 the zones are 5 pixels deep, so y 1 lies in the upper one and y 18 in
    // the lower.
    for (const Case& c : {Case{1, 1020}, Case{18, 1019}})
    {
        // Without this the comparison below could pass with null on both sides.
        ASSERT_NE(UCursor::getCursor(c.cursor), nullptr);
        EXPECT_TRUE(control->onMouseMove(Point(5, c.y)));
        EXPECT_EQ(UController::instance().getCursor(), UCursor::getCursor(c.cursor)) << c.y;
    }
    control->setNoZones(true);
    EXPECT_FALSE(control->onMouseMove(Point(5, 1))) << "no zones, no cursors";
}

} // namespace

namespace
{

TEST_F(TimeControlTest, ModeZeroStepsInTheZonesAndLeavesTheMiddle)
{
    UValueBox::setMouseMode(0);
    TTimeValue* v = makeValue(secondsTime(75.0));
    TTimeControl* control = add(v);
    const URect seconds = control->fieldRect(3);
    struct Case
    {
        int32 y;
        double expected;
    };
    // Top quarter +1, bottom quarter -1, each at once and again after 300 ms
    // and every 100 ms; held for 450 ms: three steps.
    for (const Case& c : {Case{1, 78.0}, Case{18, 75.0}})
    {
        Point screen((seconds.left + seconds.right) / 2, c.y);
        control->localToGlobal(screen);
        Point inWindow(screen);
        window->globalToLocal(inWindow);
        timeline.passes = 0;
        timeline.step = [&](int pass)
        {
            if (pass == 45) display.setPointer(screen.x, screen.y, 0);
        };
        display.setPointer(screen.x, screen.y, 1);
        DisplayEvent press = record(DisplayEventKind::kButtonPress, inWindow.x, inWindow.y);
        press.button = 1;
        display.postEvent(press);
        pump();
        timeline.step = nullptr;
        EXPECT_DOUBLE_EQ(v->getSeconds(), c.expected) << c.y;
        // Ends the field edit that the press began, so that the second case starts without focus
        // like the first.
        UController::instance().setFocusView(nullptr);
    }
}

} // namespace
