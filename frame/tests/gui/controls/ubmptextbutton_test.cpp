/*
 * Drives a bitmap text button through shortcuts, mouse tracking, value changes, fitting, drawing
 * and creation from a view description, with a font and frames whose pixels are known in advance.
 * The fixture puts one parent view in the control window and addButton places buttons in it, since
 * shortcut letters are shared out among the buttons of one parent. Clicks run inside onMouseDown,
 * which stays in its tracking loop while timeline.step moves the mouse pass by pass; a
 * RecordedValue then shows what was written. English is forced before the buttons are made,
 * because the language decides whether there are shortcuts.
 */
#include "gui/controls/ubmptextbutton.h"

#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "frame/tests/gui/text/glyphsheet.h"
#include "gui/commands/ukeycode.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/ubitmap.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/ubitmapfont.h"
#include "gui/translation/ulanguage.h"

#include "bitmapcontrols.h"
#include "controlwindow.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Ten pixels a glyph, twelve high.
UBitmapFont* buttonFont()
{
    // Two rows of 26 cells, in the order of the 52 characters listed below. With a fixed width a
    // test can work out a title's size by counting letters: "Send" is 4 * 10 = 40.
    UBitmap* sheet = GlyphSheet::make(26, 2, 10, 12);
    auto* font = new UBitmapFont(sheet, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 26, 10);
    sheet->release();
    return font;
}

uint32 standardRGB(int index)
{
    return UColor(index).getRGB() & 0xFFFFFF;
}

// Only the red byte changes with the index: frame 0 is 0x102030 and frame 8 is 0x902030. One
// sampled pixel therefore tells which frame was drawn.
uint32 frameColour(int32 index)
{
    return 0x102030u + uint32(index) * 0x100000u;
}

// Nine frames: backgrounds 0-5 solid in their colour, overlays 6-8 clear
// but for their top row.
UBitmapCollection* nineFrames()
{
    auto* frames = new UBitmapCollection;
    for (int32 i = 0; i < 9; ++i)
    {
        UDIBitmap* b = i < 6 ? BitmapControlTesting::solidBitmap(40, 20, frameColour(i))
                             : new UDIBitmap(UPoint(40, 20), 32);
        if (i >= 6)
        {
            for (int32 x = 0; x < 40; ++x)
            {
                uint8* p = b->getPixel(x, 0);
                // The bytes run alpha, red, green, blue. Alpha 255 makes this row cover the
                // background, which shows through the clear rows below it.
                p[0] = 255;
                p[1] = uint8(frameColour(i) >> 16);
                p[2] = uint8(frameColour(i) >> 8);
                p[3] = uint8(frameColour(i));
            }
            b->pixelsModified();
        }
        frames->add(b);
        b->release();
    }
    return frames;
}

// Every value it is given, in order.
class RecordedValue : public UIntValue
{
public:
    RecordedValue() : UIntValue(0, 1) {}
    void setValue(int32 number) override
    {
        // Noted before the base class acts, so a number is listed even when it changes nothing.
        // Tests that only want a starting state call UIntValue::setValue by its qualified name,
        // which skips this override and leaves the list alone.
        set.push_back(number);
        UIntValue::setValue(number);
    }
    std::vector<int32> set;
};

// Plays the controller that supplies values by name. Reference counting and interface queries go
// to CmObject, so there is one count whichever base the object is reached through. Apart from
// getValue, the controller methods only give neutral answers.
class ButtonOwner : public CmObject, public IController
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult handleMessage(FMessage*) override { return 0; }
    UValue* getValue(const char8* path) override
    {
        // A null path is looked up as the empty string, because a std::string must not be built
        // from null. The map takes no references, so its values stay the test's to release.
        auto found = values.find(path ? path : "");
        return found == values.end() ? nullptr : found->second;
    }
    bool hasProperty(const char8*) override { return false; }
    CmObject* queryValue(const char8*) override { return nullptr; }
    UView* createSubView(FViewNode*) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode*) override { return view; }
    void reservedControllerSlot() override {}
    std::map<std::string, UValue*> values;
};

// The expected shortcut text comes from UKeyCode itself, so the tooltip checks don't depend on how
// the command key is worded.
std::u16string keyText(char16 c)
{
    Veltraxon::String text;
    UKeyCode(c, 0, UKeyCode::kCommand).toString(text, true);
    return std::u16string(text.text16(), size_t(text.length()));
}

std::u16string tipOf(UView* view)
{
    Veltraxon::String tip;
    view->getToolTip(tip, Point(0, 0));
    return std::u16string(tip.text16(), size_t(tip.length()));
}

class BmpTextButtonTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // Saved before the override and put back in TearDown; otherwise English would carry over
        // into later tests of the same process.
        language = ULanguage::instance().getLanguage();
        ULanguage::instance().setOverride(ULanguage::kEnglish);
        font = buttonFont();
        frames = nineFrames();
        parent = new UView(Rect(0, 0, 320, 240));
        window->addView(parent);
    }
    void TearDown() override
    {
        window->removeView(parent);
        parent->release();
        frames->release();
        font->release();
        ULanguage::instance().setOverride(language);
        ControlWindowTest::TearDown();
    }
    // Adds the button at once, so the order of the calls decides who gets which letter. Tests
    // don't release the result: the parent looks after it, and parent->removeAllViews() lets it
    // go, after which the pointer must not be used.
    UBmpTextButton* addButton(const char16* title, Rect frame = Rect(0, 0, 120, 20),
                              UBitmapCollection* with = nullptr, UValue* value = nullptr)
    {
        auto* button = new UBmpTextButton(frame, title, value, with, font, nullptr, nullptr);
        parent->addView(button);
        return button;
    }

    int language = 0;
    UBitmapFont* font = nullptr;
    UBitmapCollection* frames = nullptr;
    UView* parent = nullptr;
};

// Letters go out in the order the buttons were added, each button taking the first letter of its
// title that is still free. "Save" takes S; "Send" finds S gone and takes e; "Stop" takes t. The
// first button gets its S only once another joins, and as leader it keeps the list of used
// letters, here "Set".
TEST_F(BmpTextButtonTest, ButtonsOfOneParentShareOutTheLettersOfTheirTitles)
{
    UBmpTextButton* save = addButton(u"Save");
    // Alone in its parent the first button has no shortcut yet.
    UKeyCode key;
    EXPECT_FALSE(save->getShortcut(key));
    UBmpTextButton* send = addButton(u"Send", Rect(0, 30, 120, 50));
    UBmpTextButton* stop = addButton(u"Stop", Rect(0, 60, 120, 80));
    struct Expected
    {
        UBmpTextButton* button;
        char16 key;
        std::u16string title;
    } expected[] = {{save, u'S', u"Save"}, {send, u'e', u"Send"}, {stop, u't', u"Stop"}};
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(ControlTesting::utf8(Veltraxon::String(e.title.c_str())));
        ASSERT_TRUE(e.button->getShortcut(key));
        EXPECT_EQ(key.character, e.key);
        EXPECT_EQ(key.virtualKey, 0);
        EXPECT_EQ(key.modifiers, UKeyCode::kCommand);
        EXPECT_EQ(tipOf(e.button), e.title + u" (" + keyText(e.key) + u")");
    }
    EXPECT_EQ(save->getKeyLeader(), nullptr);
    EXPECT_EQ(send->getKeyLeader(), save);
    EXPECT_EQ(save->getUsedKeys(), u"Set");
    // The underline sits under the letter: "Send" is 40 wide, centred in 120.
    EXPECT_EQ(send->getUnderlineRect(), Rect(50, 15, 60, 17));
    EXPECT_EQ(save->getUnderlineRect(), Rect(40, 15, 50, 17));
}

// Showing the window must not share out letters on top of the old list: "Send" would find its own
// e in use and move on to n. Used keys still at "Se" show that no letter was entered twice.
TEST_F(BmpTextButtonTest, ShowingTheWindowAgainKeepsEveryLetter)
{
    UBmpTextButton* save = addButton(u"Save");
    UBmpTextButton* send = addButton(u"Send", Rect(0, 30, 120, 50));
    const std::u16string tip = tipOf(send);
    for (int round = 0; round < 2; ++round)
    {
        window->hide();
        window->show();
    }
    EXPECT_EQ(send->getShortcutKey().character, u'e');
    EXPECT_EQ(save->getShortcutKey().character, u'S');
    EXPECT_EQ(tipOf(send), tip);
    EXPECT_EQ(save->getUsedKeys(), u"Se");
}

// Case counts when letters are handed out, so s is free beside S. A key press ignores case, so one
// stroke triggers both buttons.
TEST_F(BmpTextButtonTest, ALowerCaseLetterIsFreeBesideItsCapitalAndBothAnswerTheKey)
{
    auto* first = new RecordedValue;
    auto* second = new RecordedValue;
    UBmpTextButton* save = addButton(u"Save", Rect(0, 0, 120, 20), nullptr, first);
    UBmpTextButton* small = addButton(u"stop", Rect(0, 30, 120, 50), nullptr, second);
    UKeyCode key;
    ASSERT_TRUE(small->getShortcut(key));
    EXPECT_EQ(key.character, u's');
    ASSERT_TRUE(save->getShortcut(key));
    EXPECT_EQ(key.character, u'S');
    for (char16 typed : {u's', u'S'})
    {
        first->set.clear();
        second->set.clear();
        const UKeyCode stroke(typed, 0, UKeyCode::kCommand);
        EXPECT_TRUE(save->onKeyDown(stroke));
        EXPECT_TRUE(small->onKeyDown(stroke));
        EXPECT_EQ(first->set, (std::vector<int32>{1, 0}));
        EXPECT_EQ(second->set, (std::vector<int32>{1, 0}));
    }
    // Without the command key, or another letter: not the shortcut.
    EXPECT_FALSE(save->onKeyDown(UKeyCode(u's', 0, 0)));
    EXPECT_FALSE(save->onKeyDown(UKeyCode(u'a', 0, UKeyCode::kCommand)));
    first->release();
    second->release();
}

TEST_F(BmpTextButtonTest, JapaneseChineseAndKoreanGiveNoShortcuts)
{
    // The loop variable hides the fixture's member of the same name, which still holds the
    // language that TearDown restores.
    for (int language : {ULanguage::kJapanese, ULanguage::kChinese, ULanguage::kKorean})
    {
        ULanguage::instance().setOverride(language);
        UBmpTextButton* save = addButton(u"Save");
        // The second button matters: one button alone has no shortcut in English either, so it
        // would prove nothing.
        UBmpTextButton* send = addButton(u"Send");
        UKeyCode key;
        EXPECT_FALSE(save->getShortcut(key)) << language;
        EXPECT_FALSE(send->getShortcut(key)) << language;
        EXPECT_TRUE(tipOf(send).empty()) << language;
        parent->removeAllViews();
    }
}

TEST_F(BmpTextButtonTest, AClickTriggersOnlyWhenReleasedInsideAndThePressedLookFollowsTheMouse)
{
    struct Case
    {
        const char* name;
        // The passes at which the mouse leaves the button and comes back; 0 means that it doesn't.
        int leaveAt;
        int backAt;
        std::vector<int32> set;
    } cases[] = {
        {"inside", 0, 0, {1, 0}},
        {"released outside", 3, 0, {}},
        {"out and back in", 3, 6, {1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* value = new RecordedValue;
        UBmpTextButton* button = addButton(u"Go", Rect(20, 20, 140, 40), nullptr, value);
        std::vector<bool> pressed;
        press(button, 9, c.leaveAt, c.backAt);
        auto step = timeline.step;
        // Samples the flag first and then calls the scripted step, so a move shows up one entry
        // later: leaving at pass 3 is checked in pressed[4], coming back at pass 6 in pressed[7].
        // That last index is why at least 8 entries are required.
        timeline.step = [&](int pass)
        {
            pressed.push_back((button->getStateFlags() & UBmpTextButton::kPressed) != 0);
            step(pass);
        };
        EXPECT_TRUE(button->onMouseDown(Point(2, 2)));
        // The lambda refers to locals of this round, so it is taken out before they go.
        timeline.step = nullptr;
        EXPECT_EQ(value->set, c.set);
        EXPECT_EQ(button->getStateFlags() & UBmpTextButton::kPressed, 0);
        // Pressed from the second pass; out from the pass after leaving, and
        // in again after coming back.
        ASSERT_GE(pressed.size(), 8u);
        EXPECT_TRUE(pressed[2]);
        if (c.leaveAt)
        {
            EXPECT_FALSE(pressed[size_t(c.leaveAt) + 1]);
        }
        if (c.backAt)
        {
            EXPECT_TRUE(pressed[size_t(c.backAt) + 1]);
        }
        parent->removeAllViews();
        value->release();
    }
}

// triggerValue writes the opposite of the current value and then 0. From 0 that gives 1, 0; from 1
// it gives 0, 0, where the second write happens although it changes nothing.
TEST_F(BmpTextButtonTest, TheValueIsNegatedWithItsNoticeThenSetToZero)
{
    for (int32 start : {1, 0})
    {
        auto* value = new RecordedValue;
        value->UIntValue::setValue(start);
        UBmpTextButton* button = addButton(u"Go", Rect(0, 0, 120, 20), nullptr, value);
        button->triggerValue();
        EXPECT_EQ(value->set, (std::vector<int32>{start ? 0 : 1, 0})) << start;
        EXPECT_EQ(value->getValue(), 0);
        parent->removeAllViews();
        value->release();
    }
}

// The 60-pixel title needs a width of 100, so 40 pixels go around it. The 90-pixel frame is 10
// short: with no side or both sides attached, each edge moves by 5 (100 to 95, 190 to 195). With
// one side attached, that edge stays and the other moves by the full 10. A frame of 120 is not
// shrunk.
TEST_F(BmpTextButtonTest, TheButtonOnlyGrowsToItsTitleByItsAttachment)
{
    struct Case
    {
        const char* name;
        Rect frame;
        uint16 attachment;
        Rect fitted;
    } cases[] = {
        {"centred", Rect(100, 0, 190, 20), 0, Rect(95, 0, 195, 20)},
        {"centred both sides", Rect(100, 0, 190, 20), UView::kAttachLeft | UView::kAttachRight,
         Rect(95, 0, 195, 20)},
        {"wide enough", Rect(100, 0, 220, 20), 0, Rect(100, 0, 220, 20)},
        {"left", Rect(100, 0, 190, 20), UView::kAttachLeft, Rect(100, 0, 200, 20)},
        {"right", Rect(100, 0, 190, 20), UView::kAttachRight, Rect(90, 0, 190, 20)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* button = new UBmpTextButton(c.frame, nullptr, nullptr, nullptr, font, nullptr, nullptr);
        button->setAttachment(c.attachment);
        parent->addView(button);
        button->setTitle(u"ABCDEF"); // 60 pixels
        EXPECT_EQ(button->getFrameRect(), c.fitted);
        parent->removeAllViews();
    }
    // An empty title changes nothing.
    auto* untitled =
        new UBmpTextButton(Rect(0, 0, 10, 20), nullptr, nullptr, nullptr, font, nullptr, nullptr);
    // The frame is only 10 wide, less than the 40 pixels kept around a title, so a fit would be
    // noticed.
    untitled->sizeToFit(0, 0);
    EXPECT_EQ(untitled->getFrameRect(), Rect(0, 0, 10, 20));
    untitled->release();
}

TEST_F(BmpTextButtonTest, FramesFollowTheStateAndTheDisabledLookShowsNoUnderline)
{
    auto* value = new RecordedValue;
    // Takes the letter A and leaves B for the second button, which alone in the parent would have
    // no shortcut to underline.
    UBmpTextButton* first = addButton(u"Aa", Rect(0, 0, 100, 20), frames, value);
    UBmpTextButton* button = addButton(u"AB", Rect(0, 40, 100, 60), frames, value);
    ASSERT_NE(button->getShortcutKey().character, 0); // 'B', index 1
    (void)first;
    // Row 10 lies below the overlay's single opaque row, and x = 5 lies left of the 20-pixel
    // title, which starts at (100 - 20) / 2 = 40. Only the background is seen there.
    auto background = [&] { return pixelOf(button, Point(5, 10)) & 0xFFFFFF; };
    auto overlay = [&] { return pixelOf(button, Point(5, 0)) & 0xFFFFFF; };

    drawOnPaper(button);
    EXPECT_EQ(background(), frameColour(0));
    EXPECT_EQ(overlay(), frameColour(6));
    const Rect underline = button->getUnderlineRect();
    EXPECT_EQ(pixelOf(button, Point(underline.left, underline.top)) & 0xFFFFFF, standardRGB(6));

    button->onMouseEnter(Point(1, 1));
    drawOnPaper(button);
    EXPECT_EQ(background(), frameColour(2)); // hover

    value->UIntValue::setValue(1);
    drawOnPaper(button);
    EXPECT_EQ(background(), frameColour(5)); // hover while on
    button->onMouseLeave(Point(1, 1));
    drawOnPaper(button);
    EXPECT_EQ(background(), frameColour(3));
    value->UIntValue::setValue(0);

    button->setDefaultButton(true);
    drawOnPaper(button);
    EXPECT_EQ(overlay(), frameColour(8));
    button->setDefaultButton(false);

    value->setEnabled(false);
    button->setEnabled(false);
    drawOnPaper(button);
    EXPECT_EQ(overlay(), frameColour(7));
    EXPECT_NE(pixelOf(button, Point(underline.left, underline.top)) & 0xFFFFFF, standardRGB(6));
    parent->removeAllViews();
    value->release();
}

TEST_F(BmpTextButtonTest, WithoutFramesTheStatesFillInStandardColours)
{
    // The empty title keeps glyphs away from the centre, so the pixel sampled there is the fill.
    UBmpTextButton* button = addButton(u"", Rect(0, 0, 100, 20));
    auto inside = [&] { return pixelOf(button, Point(50, 10)); };
    drawOnPaper(button);
    EXPECT_EQ(inside() & 0xFFFFFF, standardRGB(7));
    EXPECT_EQ(pixelOf(button, Point(0, 0)) & 0xFFFFFF, standardRGB(0)); // the black stroke
    button->onMouseEnter(Point(1, 1));
    drawOnPaper(button);
    EXPECT_EQ(inside() & 0xFFFFFF, standardRGB(15));
    // The mouse has not left the button, so the next colour also shows that disabled goes before
    // hover.
    button->setEnabled(false);
    drawOnPaper(button);
    EXPECT_EQ(inside() & 0xFFFFFF, standardRGB(5));
}

// The three fonts look alike and are told apart by pointer. In the last row the value is on and
// disabled, and the disabled font wins.
TEST_F(BmpTextButtonTest, TheTitleFontFollowsOnAndDisabled)
{
    UBitmapFont* onFont = buttonFont();
    UBitmapFont* offFont = buttonFont();
    auto* value = new UIntValue(0, 1);
    auto* button = new UBmpTextButton(Rect(0, 0, 100, 20), u"Go", value, nullptr, font, onFont, offFont);
    parent->addView(button);
    struct Case
    {
        int32 state;
        bool enabled;
        UBitmapFont* font;
    } cases[] = {{0, true, font}, {1, true, onFont}, {0, false, offFont}, {1, false, offFont}};
    for (const Case& c : cases)
    {
        value->setValue(c.state);
        value->setEnabled(c.enabled);
        drawOnPaper(button);
        EXPECT_EQ(button->currentTitleFont(), c.font) << c.state << c.enabled;
    }
    // Defaults: the on font falls back to the text font, the disabled font
    // to the on font given.
    UBmpTextButton plain(Rect(0, 0, 10, 10), u"x", nullptr, nullptr, font, nullptr, nullptr);
    EXPECT_EQ(plain.getOnTextFont(), font);
    // The on font passed in was null, so this stays null, although getOnTextFont falls back to the
    // text font.
    EXPECT_EQ(plain.getDisabledTextFont(), nullptr);
    parent->removeAllViews();
    value->release();
    onFont->release();
    offFont->release();
}

TEST_F(BmpTextButtonTest, TheWheelIsNotHandled)
{
    auto* value = new UIntValue(0, 1);
    UBmpTextButton* button = addButton(u"Go", Rect(0, 0, 100, 20), nullptr, value);
    FMessage wheel("Wheel");
    wheel.setInt("Axis", 1);
    wheel.setInt("Distance", 5);
    EXPECT_FALSE(button->notify(wheel));
    EXPECT_EQ(value->getValue(), 0);
    parent->removeAllViews();
    value->release();
}

// Removing the views on pass 2 drops the parent's hold on the button in the middle of onMouseDown,
// so the tracking loop must hold a reference until it ends. The click still writes 1, 0.
// Afterwards the test reads only the value, to which it has its own reference, and not the button.
TEST_F(BmpTextButtonTest, TheTrackingLoopKeepsAButtonThatItsWindowLetGo)
{
    auto* value = new RecordedValue;
    UBmpTextButton* button = addButton(u"Close", Rect(0, 0, 100, 20), nullptr, value);
    press(button, 6);
    auto step = timeline.step;
    timeline.step = [&](int pass)
    {
        // The window's content goes while the mouse is held.
        if (pass == 2) parent->removeAllViews();
        step(pass);
    };
    EXPECT_TRUE(button->onMouseDown(Point(2, 2)));
    timeline.step = nullptr;
    EXPECT_EQ(value->set, (std::vector<int32>{1, 0}));
    value->release();
}

// The copy takes over the letter e and the leader instead of being given a free letter. Its hold
// on the leader is counted: one more reference while the copy lives, one fewer after its release.
// Without the count, that release would drop a reference belonging to another button.
TEST_F(BmpTextButtonTest, ACopyHoldsItsOwnReferencesOnTheLeaderAndItsKeys)
{
    UBmpTextButton* save = addButton(u"Save");
    UBmpTextButton* send = addButton(u"Send");
    const int32 leaderRefs = save->getRefCount();
    auto* copy = static_cast<UBmpTextButton*>(send->clone());
    EXPECT_EQ(copy->getKeyLeader(), save);
    EXPECT_EQ(save->getRefCount(), leaderRefs + 1);
    EXPECT_EQ(copy->getShortcutKey().character, u'e');
    copy->release();
    EXPECT_EQ(save->getRefCount(), leaderRefs);
}

// Title and frame come from the node, the value from the controller under the node's name. An
// unknown collection name leaves the button without frames instead of failing. The last part runs
// in a child process, so what runAll registers doesn't reach other tests; exit code 0 requires
// both that the creator is found and that it makes a button.
TEST_F(BmpTextButtonTest, TheCreatorBuildsTheButtonFromItsNode)
{
    ButtonOwner owner;
    auto* value = new UIntValue(0, 1);
    owner.values["save"] = value;
    FViewNode node(FViewNode::kControl, "save", "bitmaptextbutton", URect(10, 10, 130, 32));
    node.setTitle(Veltraxon::String(u"Save"));
    node.setAttribute("bitmaps", "no such collection");
    UView* made = UBmpTextButton::createFromDescription(&node, &owner);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("UBmpTextButton"));
    auto* button = static_cast<UBmpTextButton*>(made);
    EXPECT_EQ(button->getValue(), value);
    EXPECT_EQ(button->getFrameRect(), Rect(10, 10, 130, 32));
    EXPECT_EQ(ControlTesting::utf8(button->getTitle()), "Save");
    EXPECT_EQ(button->getFrameBitmaps(), nullptr);
    EXPECT_EQ(button->getTextFont(), nullptr);
    made->release();
    value->release();

    // In a child process: the program's start-up registers the name.
    EXPECT_EXIT(
        {
            FInitializer::runAll();
            FViewNode named(FViewNode::kControl, "x", "bitmaptextbutton", URect(0, 0, 80, 20));
            UIWizard::Creator create = UIWizard::findControlClass("bitmaptextbutton");
            UView* view = create ? create(&named, nullptr) : nullptr;
            _exit(view && view->isA("UBmpTextButton") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
