/*
 * Checks two things an input loop rests on: the translation of X11 key data, and the event queue
 * with its selective wait. The translation tests are plain tables, from keycode to key code, from
 * keysym to character and from one set of modifier bits to another. The wait tests drive a
 * headless display, where events come from postEvent or from the part of a window that still needs
 * drawing. No real input can arrive there, so every wait returns at once and its result can be
 * checked exactly.
 */
#include "platform/display/display.h"
#include "platform/display/keytranslation.h"

#include <gtest/gtest.h>

namespace
{

using Platform::DisplayEvent;
using Platform::DisplayEventKind;
using Platform::eventKindBit;
using Platform::WaitResult;

TEST(KeyTranslation, X11KeycodesGiveTheKeyboardsKeyCodes)
{
    struct Case
    {
        uint32_t keycode;
        // Code 0 is a real key, the letter a, so a keycode without a key has to give -1 and not 0.
        // The last row holds such keycodes, with 1000 standing for values past the 255 that X11
        // allows, which must not index beyond a table.
        int32_t code;
    } cases[] = {
        {9, 53},    // Escape
        {22, 51},   // BackSpace is delete
        {23, 48},   // Tab
        {36, 36},   // Return
        {38, 0},    // a
        {19, 29},   // 0
        {65, 49},   // space
        {67, 122},  // F1
        {96, 111},  // F12
        {104, 76},  // keypad Enter
        {90, 82},   // keypad 0
        {117, 121}, // Next (page down)
        {112, 116}, // Prior (page up)
        {119, 117}, // Delete is forward delete
        {118, 114}, // Insert is Help
        {127, 113}, // Pause is F15
        {77, 71},   // Num Lock is Clear
        {37, 55},   // Control is the command key
        {133, 59},  // Super is the control key
        {0, -1},    {135, -1}, {255, -1}, {1000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::keyCodeForX11Keycode(c.keycode), c.code) << "keycode " << c.keycode;
}

TEST(KeyTranslation, KeysymsGiveTheirCharacters)
{
    // Latin-1 keysyms equal their character, and others carry the code point above 0x1000000, so
    // 0x1000430 gives 0x430. Keypad digits and a few control keys have values of their own. A
    // result of 0 means no character: page up and F1 have none, and 0x1F and 0x7F lie outside the
    // printable ranges although they look like characters.
    struct Case
    {
        uint32_t keysym;
        uint32_t ucs;
    } cases[] = {
        {'a', 'a'},     {'Z', 'Z'},    {'~', '~'},    {0xE9, 0xE9},   {0x1000430, 0x430}, // Cyrillic a
        {0xFFB0, '0'},  {0xFFB9, '9'}, {0xFFAB, '+'}, {0xFF0D, 0x0D}, {0xFF1B, 0x1B},
        {0xFFFF, 0x7F}, {0xFF55, 0},   {0xFFBE, 0},   {0x1F, 0},      {0x7F, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::keysymToUcs(c.keysym), c.ucs) << std::hex << "keysym " << c.keysym;
}

TEST(KeyTranslation, RecordModifiersBecomeTheKeyLayersBits)
{
    EXPECT_EQ(Platform::toPlatformModifiers(0), 0u);
    EXPECT_EQ(Platform::toPlatformModifiers(DisplayEvent::kShift), Platform::kShiftKeyBit);
    // Control and Meta change places with respect to their names, which agrees with the key table
    // above: keycode 37 gives the command key and 133 the control key.
    EXPECT_EQ(Platform::toPlatformModifiers(DisplayEvent::kControl), Platform::kCommandKeyBit);
    EXPECT_EQ(Platform::toPlatformModifiers(DisplayEvent::kAlt), Platform::kOptionKeyBit);
    EXPECT_EQ(Platform::toPlatformModifiers(DisplayEvent::kMeta), Platform::kControlKeyBit);
    // All four modifiers at once show that the bits are combined: four bits go in and the four of
    // 0x1B00 come out.
    EXPECT_EQ(Platform::toPlatformModifiers(0xF), 0x1B00u);
}

// Builds an event whose x serves as a tag, so a test can tell two events of the same kind apart.
DisplayEvent record(DisplayEventKind kind, int32_t x = 0)
{
    DisplayEvent event;
    event.kind = kind;
    event.window = 1;
    event.x = x;
    return event;
}

TEST(DisplayWait, FindsTheAskedKindAndLeavesTheRestInOrder)
{
    Platform::HeadlessDisplay display;
    display.postEvent(record(DisplayEventKind::kKeyPress, 1));
    display.postEvent(record(DisplayEventKind::kMotion, 2));
    display.postEvent(record(DisplayEventKind::kMotion, 3));
    const uint32_t motion = eventKindBit(DisplayEventKind::kMotion);

    DisplayEvent found;
    // With false as the last argument the event is only looked at and stays queued, so the next
    // wait finds the same x of 2. With true it is taken, and the wait after that moves on to 3.
    ASSERT_EQ(display.waitForEvent(motion, 0, found, false), WaitResult::kEvent);
    EXPECT_EQ(found.x, 2);
    ASSERT_EQ(display.waitForEvent(motion, 0, found, true), WaitResult::kEvent);
    EXPECT_EQ(found.x, 2);
    ASSERT_EQ(display.waitForEvent(motion, 0, found, true), WaitResult::kEvent);
    EXPECT_EQ(found.x, 3);
    // Nothing of that kind is left; headless, nothing can come.
    EXPECT_EQ(display.waitForEvent(motion, 0, found, false), WaitResult::kTimeout);
    EXPECT_EQ(display.waitForEvent(motion, 5000, found, false), WaitResult::kTimeout);
    // A negative timeout would wait without end. Nothing can wake a headless display, so it
    // answers kNoInput instead of hanging, while a finite timeout gives kTimeout.
    EXPECT_EQ(display.waitForEvent(motion, -1, found, false), WaitResult::kNoInput);

    // The key stayed queued.
    ASSERT_TRUE(display.nextEvent(found));
    EXPECT_EQ(found.kind, DisplayEventKind::kKeyPress);
    EXPECT_EQ(found.x, 1);
}

TEST(DisplayWait, PendingEventsAndExposureFromTheUpdateRegion)
{
    Platform::HeadlessDisplay display;
    EXPECT_FALSE(display.hasPendingEvents());
    Platform::WindowId window = display.createWindow({0, 0, 50, 40}, "w");
    display.showWindow(window);
    // No event was posted here; the undrawn area of the shown window alone counts as pending.
    EXPECT_TRUE(display.hasPendingEvents());

    // A waiting key does not hide the exposure from a wait for drawing.
    display.postEvent(record(DisplayEventKind::kKeyPress));
    DisplayEvent found;
    ASSERT_EQ(display.waitForEvent(eventKindBit(DisplayEventKind::kExpose), 0, found, true),
              WaitResult::kEvent);
    EXPECT_EQ(found.kind, DisplayEventKind::kExpose);
    EXPECT_EQ(found.window, window);
    EXPECT_EQ(found.area, (Platform::PixelRect{0, 0, 50, 40}));

    // Validating the whole window empties its update region, and with it goes the exposure. The
    // key posted before is untouched and keeps the display pending until it is taken.
    display.validate(window, {0, 0, 50, 40});
    EXPECT_EQ(display.waitForEvent(eventKindBit(DisplayEventKind::kExpose), 0, found, true),
              WaitResult::kTimeout);
    EXPECT_TRUE(display.hasPendingEvents()); // the key
    ASSERT_TRUE(display.nextEvent(found));
    EXPECT_FALSE(display.hasPendingEvents());
}

} // namespace
