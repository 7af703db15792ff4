/*
 * Drives text entry at three levels: UEditField alone, UTextEdit with its cell inside a window,
 * and UPasswordDisplay, the masked form. Keys are made by small helpers and passed straight to
 * handleKey or onKeyDown, so no event loop runs. In the window tests setFocus usually starts an
 * edit, the keys change the cell's field, and Return or removal from the window writes the text to
 * the value. UController and UTextEditCell keep state shared between tests, such as modifiers and
 * the open cell, so it has to be put back.
 */
#include "gui/text/utextedit.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Veltraxon::Point;
using Veltraxon::Rect;
using Veltraxon::String;

namespace
{

constexpr uint8 kBackspace = 1;
constexpr uint8 kEnd = 9;
constexpr uint8 kHome = 10;
constexpr uint8 kLeft = 11;
constexpr uint8 kUp = 12;
constexpr uint8 kRight = 13;
constexpr uint8 kDown = 14;
constexpr uint8 kDel = 22;

// A key with text and no key number, as opposed to named(), which gives a number and no text.
UKeyCode character(char16 c, uint8 modifiers = 0)
{
    return UKeyCode(c, 0, modifiers);
}
UKeyCode named(uint8 key, uint8 modifiers = 0)
{
    return UKeyCode(0, key, modifiers);
}
// Takes a capital letter. 'Z' gives the character 'z' and the key number 'Z' + kLetterOffset, so a
// command carries a printable character as well, and the character alone does not tell it from
// typing.
UKeyCode command(char letter, uint8 modifiers = UKeyCode::kCommand)
{
    return UKeyCode(char16(letter - 'A' + 'a'), uint8(letter + UKeyCode::kLetterOffset), modifiers);
}

std::string utf8(const String& text)
{
    return utf8Of(text);
}
std::string utf8(const std::u16string& text)
{
    String s;
    s.assign(text.c_str());
    return utf8Of(s);
}

// Sends key presses without releases and ignores the answers. It goes by UTF-16 units, so a
// character outside the BMP would arrive as two keys.
void type(UView* view, const std::u16string& text)
{
    for (char16 c : text)
        view->onKeyDown(character(c));
}

struct Listener : CmObject
{
    // Takes itself off the dependency list, or a later notice could reach a destroyed object.
    // instance() may give null, hence the check.
    ~Listener() override
    {
        if (FDependencies* dependencies = FDependencies::instance())
            dependencies->removeDependent(nullptr, this);
    }
    void update(CmObject*, int32 code) override { notices.push_back(code); }
    std::vector<int32> notices;
};

class TextEditTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 400, 200), u"edits");
        window->show();
        // One controller serves the whole process. A modifier left over from another test would,
        // for example, make an unchanged Return send its update again.
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
    }
    void TearDown() override
    {
        window->hide();
        window->releaseRef();
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
        UPlatformDisplay::set(nullptr);
    }
    // An edit over `value` in the window (the window holds it).
    UTextEdit* addEdit(UValue* value, int32 style = 0, int32 top = 10)
    {
        // The edit is 100 by 20 pixels. The default top of 10 and the 40 passed for a second edit
        // keep the two apart, at 10 to 30 and 40 to 60.
        auto* edit = new UTextEdit(Rect(10, top, 110, top + 20), style, value, nullptr, -1);
        window->addView(edit);
        return edit;
    }
    // Reads the value and not the edit: while an edit runs without the live style, the two differ.
    static std::string valueText(UValue* value)
    {
        String s;
        value->toString(s);
        return utf8(s);
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
};

} // namespace

// ------------------------------------------------------------ the field

TEST(EditField, KeysEditTheTextAtTheCaret)
{
    struct Case
    {
        const char* what;
        std::vector<UKeyCode> keys;
        std::u16string text;
        int32 selectionStart, selectionEnd;
    };
    // setText leaves the caret behind the y, so Backspace removes the y and shift-Left selects it.
    // The number pad keys 25 and 35 carry no character; the field finds the 1 and the + from the
    // key number. Each case starts with a new field, so no selection or undo step carries over.
    const std::vector<Case> cases = {
        {"typing", {character(u'a'), character(u'b')}, u"xyab", 4, 4},
        {"space and the number pad",
         {named(UKeyCode::kSpace), UKeyCode(0, 25, 0), UKeyCode(0, 35, 0)},
         u"xy 1+",
         5,
         5},
        {"backspace", {named(kBackspace)}, u"x", 1, 1},
        {"home, del", {named(kHome), named(kDel)}, u"y", 0, 0},
        {"left, type", {named(kLeft), character(u'q')}, u"xqy", 2, 2},
        {"shift-left selects, typing replaces",
         {named(kLeft, UKeyCode::kShift), character(u'z')},
         u"xz",
         2,
         2},
        {"home, shift-end selects all", {named(kHome), named(kEnd, UKeyCode::kShift)}, u"xy", 0, 2},
        {"select all, right collapses to the end", {command('A'), named(kRight)}, u"xy", 2, 2},
        {"control characters type nothing", {character(u'a', UKeyCode::kControl), named(2)}, u"xy", 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UEditField field;
        field.setText(u"xy");
        for (const UKeyCode& key : c.keys)
            field.handleKey(key);
        EXPECT_EQ(utf8(field.getText()), utf8(c.text));
        EXPECT_EQ(field.getSelectionStart(), c.selectionStart);
        EXPECT_EQ(field.getSelectionEnd(), c.selectionEnd);
    }
}

TEST(EditField, CaretAndDeletionNeverSplitASurrogatePair)
{
    UEditField field;
    field.setText(u"a\U0001F3B5b"); // a, a character outside the BMP, b
    field.handleKey(named(kLeft));
    field.handleKey(named(kLeft));
    // The units are a at 0, the pair at 1 and 2, b at 3. From 4 the caret goes to 3 and then to 1,
    // skipping 2 inside the pair.
    EXPECT_EQ(field.getCaret(), 1);
    field.handleKey(named(kDel));
    EXPECT_EQ(utf8(field.getText()), "ab");
    field.setText(u"a\U0001F3B5");
    field.handleKey(named(kBackspace));
    EXPECT_EQ(utf8(field.getText()), "a");
    field.setText(u"a\U0001F3B5");
    field.setSelection(2, -1);
    // Position 2 lies between the halves of the pair, so the start is moved back to 1.
    EXPECT_EQ(field.getSelectionStart(), 1);
}

TEST(EditField, UndoTakesBackATypingRunAndRedoReplaysIt)
{
    UEditField field;
    field.setText(u"ab");
    field.handleKey(character(u'c'));
    field.handleKey(character(u'd'));
    field.handleKey(named(kLeft));
    field.handleKey(named(kBackspace));
    // There are now two undo steps: the run "cd" and the Backspace that took the c. Left stands
    // between them, and a caret move is no step of its own.
    EXPECT_EQ(utf8(field.getText()), "abd");
    field.handleKey(command('Z'));
    EXPECT_EQ(utf8(field.getText()), "abcd");
    field.handleKey(command('Z'));
    EXPECT_EQ(utf8(field.getText()), "ab");
    // setText is no undo step, so "ab" is as far back as it goes.
    EXPECT_FALSE(field.canUndo());
    field.handleKey(command('Z', UKeyCode::kCommand | UKeyCode::kShift));
    EXPECT_EQ(utf8(field.getText()), "abcd");
    field.handleKey(command('Y'));
    EXPECT_EQ(utf8(field.getText()), "abd");
    // A new edit drops what could be redone.
    field.handleKey(command('Z'));
    field.handleKey(character(u'x'));
    EXPECT_FALSE(field.canRedo());
}

TEST(EditField, CutCopyAndPasteGoThroughTheClipboardAsUtf8)
{
    // The registered pointer is cleared at the end of the test because the display is a local
    // object; left in place, it would point to a destroyed one.
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    UEditField field;
    field.setText(u"Grüße!");
    // Positions count UTF-16 units, so 5 covers the whole word, though it is 7 bytes on the
    // clipboard.
    field.setSelection(0, 5);
    EXPECT_TRUE(field.doCommand("Copy"));
    std::string bytes;
    ASSERT_TRUE(display.getClipboardText(bytes));
    EXPECT_EQ(bytes, "Grüße");
    field.handleKey(command('X'));
    EXPECT_EQ(utf8(field.getText()), "!");
    field.setSelection(0, 0);
    display.setClipboardText("Ça va\n");
    field.handleKey(command('V'));
    EXPECT_EQ(utf8(field.getText()), "Ça va !") << "a single line: the break becomes a space";
    field.handleKey(command('Z'));
    EXPECT_EQ(utf8(field.getText()), "!");
    UPlatformDisplay::set(nullptr);
}

TEST(EditField, AMaskedFieldShowsStarsAndPutsNothingOnTheClipboard)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    display.setClipboardText("before");
    UEditField field;
    field.setMasked(true);
    field.setText(u"se\U0001F3B5t");
    // One star for each character and not for each unit: the text has five units but shows four
    // stars.
    EXPECT_EQ(utf8(field.getShownText()), "****");
    field.selectAll();
    EXPECT_FALSE(field.doCommand("Copy"));
    EXPECT_FALSE(field.doCommand("Cut"));
    field.handleKey(command('C'));
    field.handleKey(command('X'));
    std::string bytes;
    display.getClipboardText(bytes);
    EXPECT_EQ(bytes, "before");
    EXPECT_EQ(utf8(field.getText()), utf8(std::u16string(u"se\U0001F3B5t")));
    // Pasting into it still works.
    field.handleKey(command('V'));
    // The text was still fully selected, as the refused cut left it, so the paste replaced it
    // instead of adding to it.
    EXPECT_EQ(utf8(field.getText()), "before");
    UPlatformDisplay::set(nullptr);
}

TEST(EditField, AClickPutsTheCaretAtTheNearestPosition)
{
    UEditField field;
    field.setLook(UFont(0, 12), UBrush(UColor::kWhite), 1);
    field.setRect(URect(0, 0, 200, 20));
    field.setText(u"abcdef");
    // Seven positions for six letters: 6 is the one after the last.
    for (int32 i = 0; i <= 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(field.indexAtX(field.xOfIndex(i)), i);
    }
    EXPECT_EQ(field.indexAtX(-50), 0);
    EXPECT_EQ(field.indexAtX(500), 6);
    // The click sets the fixed end at 2, the drag moves the other to 5.
    field.click(field.xOfIndex(2), false);
    field.drag(field.xOfIndex(5));
    EXPECT_EQ(field.getSelectionStart(), 2);
    EXPECT_EQ(field.getSelectionEnd(), 5);
}

// Hebrew letters between Latin words: the middle run reads right to left.
const std::u16string kMixed = u"abc \u05D0\u05D1\u05D2 def";

// In kMixed the Latin start takes the units 0 to 3, blank included, the Hebrew letters 4 to 6 and
// the rest 7 to 10, so caret positions run from 0 to 11.
UEditField mixedField(const std::u16string& text)
{
    UEditField field;
    field.setLook(UFont(0, 12), UBrush(UColor::kWhite), 1);
    field.setRect(URect(0, 0, 300, 20));
    field.setText(text);
    return field;
}

TEST(EditField, ARightToLeftRunStandsInVisualOrder)
{
    UEditField field = mixedField(kMixed);
    // After the first Hebrew letter lies to the right of after the second:
    // the run is drawn reversed, so caret positions are not text prefixes.
    EXPECT_GT(field.xOfIndex(5), field.xOfIndex(6));
    EXPECT_LT(field.xOfIndex(0), field.xOfIndex(3));
    // Every position is found again where its caret stands. The two ends of
    // the Hebrew run (4 and 7) each have a second caret at the other one's
    // place, so a click there may give either.
    for (int32 i = 0; i <= static_cast<int32>(kMixed.size()); ++i)
    {
        SCOPED_TRACE(i);
        const int32 found = field.indexAtX(field.xOfIndex(i));
        if (i == 4 || i == 7)
            EXPECT_TRUE(found == 4 || found == 7) << found;
        else
            EXPECT_EQ(found, i);
    }
}

TEST(EditField, LeftAndRightMoveTheCaretOnScreenThroughBothDirections)
{
    for (const std::u16string& text : {std::u16string(u"plain"), kMixed})
    {
        SCOPED_TRACE(utf8(text));
        UEditField field = mixedField(text);
        field.handleKey(named(kHome));
        std::vector<int32> visited{field.getCaret()};
        // Two presses more than there are units: at the edge the caret has to stay put, and since
        // repeats are not recorded, the count below is still exact.
        for (size_t press = 0; press < text.size() + 2; ++press)
        {
            const int32 before = field.xOfIndex(field.getCaret());
            field.handleKey(named(kRight));
            // Not strictly greater, as two positions may share one place where the direction
            // changes, and the caret rests once it is at the end.
            EXPECT_GE(field.xOfIndex(field.getCaret()), before) << "press " << press;
            if (field.getCaret() != visited.back()) visited.push_back(field.getCaret());
        }
        // Every position once, ending at the right edge.
        EXPECT_EQ(visited.size(), text.size() + 1);
        const int32 rightmost = field.xOfIndex(field.getCaret());
        for (int32 i = 0; i <= static_cast<int32>(text.size()); ++i)
            EXPECT_LE(field.xOfIndex(i), rightmost);
        for (size_t press = 0; press < text.size() + 2; ++press)
        {
            const int32 before = field.xOfIndex(field.getCaret());
            field.handleKey(named(kLeft));
            EXPECT_LE(field.xOfIndex(field.getCaret()), before) << "press " << press;
        }
        EXPECT_EQ(field.xOfIndex(field.getCaret()), field.xOfIndex(0));
        // Shift extends the selection the same way.
        field.handleKey(named(kRight, UKeyCode::kShift));
        field.handleKey(named(kRight, UKeyCode::kShift));
        // Both texts begin with Latin letters, so two steps to the right from the left edge are
        // two units forward in the text.
        EXPECT_EQ(field.getSelectionEnd() - field.getSelectionStart(), 2);
    }
}

TEST(EditField, ASelectionAcrossBothDirectionsShowsAsOneSpanPerRun)
{
    UEditField field = mixedField(kMixed);
    field.setSelection(1, 3);
    auto spans = field.getSelectionSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].first, field.xOfIndex(1));
    EXPECT_EQ(spans[0].second, field.xOfIndex(3));
    // "c " and the first two Hebrew letters: the letters sit at the far end
    // of their run, apart from the Latin part.
    field.setSelection(2, 6);
    spans = field.getSelectionSpans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_LT(spans[0].first, spans[0].second);
    // The gap is the third Hebrew letter: the run is drawn reversed, so units 4 and 5 stand at its
    // right and the unselected 6 lies between them and the Latin part.
    EXPECT_LT(spans[0].second, spans[1].first);
    EXPECT_LT(spans[1].first, spans[1].second);
    field.setSelection(4, 4);
    // An empty selection gives no span at all, not one of zero width.
    EXPECT_TRUE(field.getSelectionSpans().empty());
}

// ------------------------------------------------------ the text edit

TEST(UTextEdit, GetsATextValueOfItsOwnAndTellsItsTarget)
{
    auto* edit = new UTextEdit(URect{0, 0, 100, 20}, 0, nullptr, nullptr, 0);
    Listener target;
    edit->setTarget(&target);
    edit->setText(u"abc");
    ASSERT_NE(edit->getValue(), nullptr);
    EXPECT_TRUE(edit->getValue()->isA("UStringValue"));
    // Notices of a value that is not set to notify at once are delivered by idle(), so it is
    // called before each count.
    UController::instance().idle();
    EXPECT_EQ(target.notices.size(), 1u);
    static_cast<UStringValue*>(edit->getValue())->setString(u"abcd");
    UController::instance().idle();
    EXPECT_EQ(target.notices.size(), 2u);
    edit->setTarget(nullptr);
    static_cast<UStringValue*>(edit->getValue())->setString(u"x");
    UController::instance().idle();
    EXPECT_EQ(target.notices.size(), 2u);
    edit->releaseRef();
}

TEST(UTextEdit, IsAFocusStopUnlessItsStyleSaysNot)
{
    struct Case
    {
        int32 style;
        bool focusStop;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{UTextEdit::kNoFocusStop, false},
                          Case{UTextEdit::kNoFocusStop | 1, false}})
    {
        SCOPED_TRACE(c.style);
        auto* edit = new UTextEdit(URect{0, 0, 100, 20}, c.style, nullptr, nullptr, 0);
        EXPECT_EQ(edit->wantsFocus(), c.focusStop);
        auto* password = new UPasswordDisplay(URect{0, 0, 100, 20}, c.style, nullptr, nullptr, 0);
        EXPECT_EQ(password->wantsFocus(), c.focusStop);
        password->releaseRef();
        edit->releaseRef();
        // A style set later has to count just as one given to the constructor.
        edit = new UTextEdit(URect{0, 0, 100, 20}, 0, nullptr, nullptr, 0);
        edit->setStyle(c.style);
        EXPECT_EQ(edit->wantsFocus(), c.focusStop);
        edit->releaseRef();
    }
}

TEST_F(TextEditTest, TheFocusStartsAnEditWithEverythingSelectedOverTheInsetField)
{
    auto* value = new UStringValue(u"hello");
    UTextEdit* edit = addEdit(value);
    value->releaseRef();
    window->setFocus(edit);
    ASSERT_TRUE(edit->isEditing());
    UEditField* field = edit->getCell().getField();
    EXPECT_EQ(utf8(field->getText()), "hello");
    EXPECT_EQ(field->getSelectionStart(), 0);
    EXPECT_EQ(field->getSelectionEnd(), 5);
    const URect& r = field->getRect();
    // The field is inset and at least font size + 2 high. At size 12 that is 14, and 20 - 4 = 16
    // is enough, so the field is 1, 1 to 99, 17. At size 16 it would have to be 18 high.
    const int32 least = edit->getTextFont().getSize() + 2;
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 99);
    if (20 - 4 >= least)
        EXPECT_EQ(Rect(r), Rect(1, 1, 99, 17));
    else
        EXPECT_EQ(r.getHeight(), least);
    EXPECT_EQ(UController::instance().getEditView(), edit);
    ASSERT_NE(UController::instance().getCursor(), nullptr);
    EXPECT_EQ(UController::instance().getCursor()->getThemeCursor(), 4) << "the theme's I-beam";
    window->setFocus(nullptr);
    EXPECT_NE(UController::instance().getCursor(), nullptr);
    // When the edit ends, another cursor takes the place of this one; there is not simply none.
    EXPECT_NE(UController::instance().getCursor()->getThemeCursor(), 4);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(UController::instance().getEditView(), nullptr);
}

// A window manager may move a dialog after its field took the focus: the
// edit and what it selected stay. A move of the field within its window ends
// the edit.
TEST_F(TextEditTest, AMoveOfTheWindowKeepsTheEditAMoveWithinItEndsIt)
{
    auto* value = new UStringValue(u"name");
    UTextEdit* edit = addEdit(value);
    value->releaseRef();
    window->setFocus(edit);
    ASSERT_TRUE(edit->isEditing());
    window->setPosition(Veltraxon::Point(120, 80));
    // parentMoved() tells the window's side of the tree that the place changed; it is called by
    // hand, as no window manager does so here.
    window->parentMoved();
    ASSERT_TRUE(edit->isEditing()) << "the window's move ended the edit";
    EXPECT_EQ(edit->getCell().getField()->getSelectionStart(), 0);
    EXPECT_EQ(edit->getCell().getField()->getSelectionEnd(), 4);
    // The size stays 100 by 20, so it is the move alone that ends the edit.
    edit->setFrameRect(Rect(30, 40, 130, 60), false);
    EXPECT_FALSE(edit->isEditing()) << "a move within the window kept the edit";
    window->setFocus(nullptr);
    window->setFocus(edit);
    ASSERT_TRUE(edit->isEditing());
    // The window grows from 400 by 200 to 500 by 300. Unlike a mere move this ends the edit,
    // although the edit's own frame is not set here.
    window->setFrameRect(Rect(120, 80, 620, 380), false);
    EXPECT_FALSE(edit->isEditing()) << "a new size of the window kept the edit";
    window->setFocus(nullptr);
}

TEST_F(TextEditTest, TheValueChangesOnceAtTheEndUnlessLive)
{
    for (const bool live : {false, true})
    {
        SCOPED_TRACE(live);
        auto* value = new UStringValue(u"");
        // Notices then arrive within the change itself, so they can be counted between two keys
        // without calling idle().
        value->setImmediateNotify(true);
        UTextEdit* edit = addEdit(value, live ? UTextEdit::kLive : 0);
        Listener listener;
        value->addDependent(&listener);
        window->setFocus(edit);
        type(edit, u"abc");
        EXPECT_EQ(valueText(value), live ? "abc" : "");
        const size_t whileTyping = listener.notices.size();
        // Live writes the value after each key, so three letters give three notices; otherwise the
        // text stays in the field.
        EXPECT_EQ(whileTyping, live ? 3u : 0u);
        edit->onKeyDown(named(kBackspace));
        edit->onKeyUp(named(kBackspace));
        EXPECT_EQ(valueText(value), live ? "ab" : "");
        EXPECT_TRUE(edit->onKeyDown(named(UKeyCode::kReturn)));
        EXPECT_EQ(valueText(value), "ab");
        EXPECT_FALSE(edit->isEditing());
        // Live: three letters and the Backspace make four, and Return adds none because the value
        // already reads "ab". Not live: Return makes the single change.
        EXPECT_EQ(listener.notices.size(), live ? 4u : 1u);
        value->removeDependent(&listener);
        window->removeView(edit);
        edit->releaseRef();
        value->releaseRef();
    }
}

TEST_F(TextEditTest, EscapeKeepsTheValueAndTheStatesItHad)
{
    for (const bool notifying : {true, false})
    {
        SCOPED_TRACE(notifying);
        auto* value = new UStringValue(u"old");
        UTextEdit* edit = addEdit(value);
        window->setFocus(edit);
        type(edit, u"new");
        // Set in the middle of the edit, so ending it must switch notices neither on nor off.
        value->enableNotify(notifying);
        EXPECT_TRUE(edit->onKeyDown(named(UKeyCode::kEscape)));
        EXPECT_FALSE(edit->isEditing());
        EXPECT_EQ(valueText(value), "old");
        EXPECT_TRUE(value->isEnabled());
        EXPECT_EQ(value->isNotifyEnabled(), notifying);
        String shown;
        edit->getText(shown);
        EXPECT_EQ(utf8(shown), "old");
        EXPECT_FALSE(window->hasFocus(edit));
        window->removeView(edit);
        edit->releaseRef();
        value->releaseRef();
    }
}

TEST_F(TextEditTest, ReturnHandsTheFocusOnUnlessTheStyleKeepsIt)
{
    for (const int32 style : {0, UTextEdit::kKeepFocus})
    {
        SCOPED_TRACE(style);
        auto* value = new UStringValue(u"");
        UTextEdit* edit = addEdit(value, style);
        value->releaseRef();
        window->setFocus(edit);
        edit->onKeyDown(named(UKeyCode::kEnter));
        EXPECT_EQ(window->hasFocus(edit), style != 0);
        window->setFocus(nullptr);
        window->removeView(edit);
        edit->releaseRef();
    }
}

TEST_F(TextEditTest, AnUnchangedReturnResendsTheUpdateOnlyWithAModifierOrTheStyle)
{
    struct Case
    {
        const char* what;
        int32 style;
        int32 modifiers;
        bool resent;
    };
    for (const Case& c : {Case{"plain", 0, 0, false}, Case{"shift held", 0, 1, true},
                          Case{"style 0x10000", UTextEdit::kResendUnchanged, 0, true}})
    {
        SCOPED_TRACE(c.what);
        Listener owner;
        auto* value = new UStringValue(u"same");
        value->setController(&owner, 1, false);
        UTextEdit* edit = addEdit(value, c.style);
        window->setFocus(edit);
        // Taken after the focus change, so only what comes from then on is counted.
        const size_t before = owner.notices.size();
        // The modifier is set on the controller and the key carries none, so the controller is
        // where the edit has to look.
        UController::instance().setModifiers(c.modifiers);
        edit->onKeyDown(named(UKeyCode::kReturn));
        UController::instance().setModifiers(0);
        EXPECT_EQ(owner.notices.size() > before, c.resent);
        window->removeView(edit);
        edit->releaseRef();
        value->setController(nullptr, 0, false);
        value->releaseRef();
    }
}

TEST_F(TextEditTest, KeysOfTheCellAreRoutedByTheTable)
{
    auto* number = new UIntValue(0, 10);
    UTextEdit* edit = addEdit(number);
    number->releaseRef();
    window->setFocus(edit);
    EXPECT_TRUE(edit->onKeyDown(named(kUp)));
    EXPECT_TRUE(edit->onKeyDown(named(kUp)));
    // Two steps up and one down from 0 leave 1; an integer value takes these keys as steps.
    EXPECT_TRUE(edit->onKeyDown(named(kDown)));
    EXPECT_EQ(number->getValue(), 1);
    // A change from outside replaces what is typed.
    type(edit, u"7");
    number->setValue(4);
    // The field is looked at after a redraw: the typed 7 is gone and did not overwrite the 4.
    edit->redrawRect(Rect(0, 0, 100, 20));
    EXPECT_EQ(utf8(edit->getCell().getField()->getText()), "4");
    window->setFocus(nullptr);

    // A text value passes Up and Down to the parent (here none takes them).
    auto* text = new UStringValue(u"t");
    UTextEdit* second = addEdit(text, 0, 40);
    text->releaseRef();
    window->setFocus(second);
    EXPECT_FALSE(second->onKeyDown(named(kUp)));
    EXPECT_FALSE(second->onKeyDown(named(kDown)));
    // A function key is not the field's.
    EXPECT_FALSE(second->onKeyDown(named(40)));
    window->setFocus(nullptr);
}

TEST_F(TextEditTest, KeysTheEditLeavesAreMarkedToGoPastTheFramework)
{
    auto* text = new UStringValue(u"t");
    UTextEdit* edit = addEdit(text);
    text->releaseRef();
    window->setFocus(edit);
    // Kept in variables, since the edit leaves its mark on the key object itself and a temporary
    // would take it away unread. The mark can be set on a const key.
    const UKeyCode typed = character(u'x');
    EXPECT_TRUE(edit->onKeyDown(typed));
    EXPECT_FALSE(typed.isPastFramework());
    const UKeyCode function = named(40);
    EXPECT_FALSE(edit->onKeyDown(function));
    EXPECT_TRUE(function.isPastFramework());
    EXPECT_EQ(function, named(40)) << "the mark is no part of the key";
    const UKeyCode released = character(u'x');
    edit->onKeyUp(released);
    // A release is marked even though the press of the same key was used for typing.
    EXPECT_TRUE(released.isPastFramework());
    window->setFocus(nullptr);
    // Not editing: nothing is marked.
    const UKeyCode idle = named(40);
    edit->onKeyDown(idle);
    EXPECT_FALSE(idle.isPastFramework());
}

TEST_F(TextEditTest, ReturnOrEscapeWithTheCloseStyleClosesTheWindowLater)
{
    for (const uint8 key : {UKeyCode::kReturn, UKeyCode::kEscape})
    {
        SCOPED_TRACE(int(key));
        auto* other = new UWindow(Rect(0, 0, 200, 100), u"closes");
        other->show();
        auto* value = new UStringValue(u"");
        auto* edit = new UTextEdit(Rect(10, 10, 110, 30), UTextEdit::kCloseWindow, value, nullptr, -1);
        value->releaseRef();
        other->addView(edit);
        other->setFocus(edit);
        ASSERT_TRUE(edit->isEditing());
        // Closing disposes of the window, so this extra reference keeps the object alive for the
        // isDisposed() check after delivery.
        other->retain();
        edit->onKeyDown(named(key));
        // Not while the key is handled: the edit and its window live on.
        EXPECT_TRUE(other->isVisible());
        EXPECT_FALSE(other->isDisposed());
        // The close is a message waiting for the window; deliverMessages() then carries it out.
        EXPECT_TRUE(FMessenger::instance()->hasMessages(other));
        FMessenger::instance()->deliverMessages();
        EXPECT_TRUE(other->isDisposed());
        other->releaseRef();
    }
    // Without the style nothing is posted.
    auto* value = new UStringValue(u"");
    UTextEdit* edit = addEdit(value);
    value->releaseRef();
    window->setFocus(edit);
    edit->onKeyDown(named(UKeyCode::kReturn));
    EXPECT_FALSE(FMessenger::instance()->hasMessages(window));
}

TEST_F(TextEditTest, AtTheMaximumLengthPlainCharactersAreDroppedButCommandsPass)
{
    auto* value = new UStringValue(u"");
    UTextEdit* edit = addEdit(value);
    value->releaseRef();
    edit->getCell().setMaxLength(3);
    window->setFocus(edit);
    type(edit, u"abcd");
    UEditField* field = edit->getCell().getField();
    EXPECT_EQ(utf8(field->getText()), "abc");
    // The command carries the character 'a' too, so a limit that looked at characters alone would
    // swallow it.
    EXPECT_TRUE(edit->onKeyDown(command('A')));
    EXPECT_EQ(field->getSelectionEnd() - field->getSelectionStart(), 3) << "Select All passed";
    // Puts the caret at the end and undoes the selection; otherwise Backspace would remove all
    // three letters.
    edit->onKeyDown(named(kRight));
    EXPECT_TRUE(edit->onKeyDown(named(kBackspace)));
    EXPECT_EQ(utf8(field->getText()), "ab");
    window->setFocus(nullptr);
}

TEST_F(TextEditTest, OnlyOneCellEditsAtATime)
{
    auto* a = new UStringValue(u"");
    auto* b = new UStringValue(u"");
    UTextEdit* first = addEdit(a);
    UTextEdit* second = addEdit(b, 0, 40);
    window->setFocus(first);
    type(first, u"one");
    // A second edit begun without a focus change ends the first, keeping its text.
    second->getCell().beginEdit(second->getTextFont(), second->getFillBrush(), 0);
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(second->isEditing());
    // Ending the first edit writes its text, so its value gets "one" although Return was not
    // pressed.
    EXPECT_EQ(valueText(a), "one");
    // The open cell is one pointer for all cells; it names the cell now editing and is null once
    // none does.
    EXPECT_EQ(UTextEditCell::getOpenCell(), &second->getCell());
    second->getCell().endEdit();
    EXPECT_EQ(UTextEditCell::getOpenCell(), nullptr);
    window->setFocus(nullptr);
    a->releaseRef();
    b->releaseRef();
}

TEST_F(TextEditTest, StyleNoFocusStopEditsOnlyOnADoubleClick)
{
    auto* value = new UStringValue(u"x");
    UTextEdit* edit = addEdit(value, UTextEdit::kNoFocusStop);
    value->releaseRef();
    // State 0 stands for a click that starts no edit with this style, state 2 for the one that
    // does.
    UController::instance().setDoubleClickState(0);
    EXPECT_FALSE(edit->onMouseDown(Point(5, 5)));
    EXPECT_FALSE(edit->isEditing());
    UController::instance().setDoubleClickState(2);
    EXPECT_TRUE(edit->onMouseDown(Point(5, 5)));
    EXPECT_TRUE(edit->isEditing());
    window->setFocus(nullptr);
    // An edit without the style starts at a single click, so the double click state is reset
    // before that is tried.
    UController::instance().setDoubleClickState(-1);
    auto* plain = addEdit(new UStringValue(u"y"), 0, 40);
    plain->getValue()->releaseRef();
    EXPECT_TRUE(plain->onMouseDown(Point(5, 5)));
    EXPECT_TRUE(plain->isEditing());
    window->setFocus(nullptr);
}

TEST_F(TextEditTest, EditMenuTagsAreTakenOnlyWhileEditingAndSyncValueWritesTheText)
{
    auto* value = new UStringValue(u"abc");
    UTextEdit* edit = addEdit(value);
    // Without an edit the menu tags are refused, also 8, 11 and 15, which are taken once it runs.
    for (int32 tag : {8, 11, 15, 16})
    {
        FMessage ask("MenuCanSelect");
        ask.setInt("Tag", tag);
        EXPECT_FALSE(edit->notify(ask)) << tag;
    }
    window->setFocus(edit);
    for (int32 tag : {7, 8, 11, 15, 16})
    {
        FMessage ask("MenuCanSelect");
        ask.setInt("Tag", tag);
        // 7 and 16 are the neighbours just outside the range of 8 to 15.
        EXPECT_EQ(edit->notify(ask), tag >= 8 && tag <= 15) << tag;
    }
    type(edit, u"z");
    // The typed z replaced the selected text in the field alone; SyncValue then brings it to the
    // value without a Return.
    EXPECT_EQ(valueText(value), "abc");
    FMessage sync("SyncValue");
    EXPECT_TRUE(edit->notify(sync));
    EXPECT_EQ(valueText(value), "z");
    window->setFocus(nullptr);
    value->releaseRef();
}

TEST_F(TextEditTest, ADirectBrushColourLikeTheFontsIsInvertedAStandardOneStays)
{
    UTextEditCell cell;
    UFont font(0, 12);
    font.setColor(UColor(0x1000, 0x2000, 0x3000));
    cell.beginEdit(font, UBrush(UColor(0x1000, 0x2000, 0x3000)), 0);
    // Text and field of one colour could not be told apart, so each part is taken from 0xFF00:
    // 0x1000 gives 0xEF00, 0x2000 gives 0xDF00 and 0x3000 gives 0xCF00.
    EXPECT_EQ(cell.getControlBrush().color, UColor(0xFF00 - 0x1000, 0xFF00 - 0x2000, 0xFF00 - 0x3000));
    UColor table;
    table.setIndex(5);
    font.setColor(table);
    cell.beginEdit(font, UBrush(table), 0);
    // A colour set by index is left as it is, even where the font has the same.
    EXPECT_EQ(cell.getControlBrush().color.getIndex(), 5);
    EXPECT_EQ(cell.getControlBrush().color, table);
    EXPECT_FALSE(cell.isEditing()) << "a cell without a value never edits";
}

// ------------------------------------------------- the password display

TEST_F(TextEditTest, APasswordDrawsStarsAndKeepsTheClearTextInTheValue)
{
    auto* secret = new UStringValue(u"abc");
    auto* password = new UPasswordDisplay(Rect(10, 10, 110, 30), 0, secret, nullptr, -1);
    window->addView(password);
    // A plain display of the same size and style, 40 pixels lower, to compare the pixels with.
    auto* stars = new UTextDisplay(Rect(10, 50, 110, 70), 0, nullptr, nullptr, -1);
    stars->setText(u"***");
    window->addView(stars);
    String text;
    password->getText(text);
    EXPECT_EQ(utf8(text), "abc");
    password->setStyle(UTextEdit::kLive);
    password->getText(text);
    // getText() gives stars with this style and the clear text with style 0; the value itself
    // holds "abc" throughout.
    EXPECT_EQ(utf8(text), "***");
    password->setStyle(0);
    EXPECT_EQ(valueText(secret), "abc");

    // Drawn, the password is the same pixels as a display of three stars.
    window->updateNow(true);
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    bool inked = false;
    for (int32 y = 0; y < 20; ++y)
        for (int32 x = 0; x < 100; ++x)
        {
            const uint32 pixel = surface->getPixel(10 + x, 10 + y);
            ASSERT_EQ(pixel, surface->getPixel(10 + x, 50 + y)) << x << "," << y;
            // Some pixel has to differ from the corner, or two empty fields would pass as equal.
            inked = inked || pixel != surface->getPixel(10, 10);
        }
    EXPECT_TRUE(inked);

    // Its tool tip is masked too.
    password->setStyle(UTextDisplay::kTextToolTip);
    password->onMouseEnter(Point(1, 1));
    String tip;
    password->UView::getToolTip(tip, Point(1, 1));
    EXPECT_EQ(utf8(tip), "***");
    password->setStyle(0);
    secret->releaseRef();
}

TEST_F(TextEditTest, APasswordEditsMaskedAndTheValueTakesTheTypedClearText)
{
    display.setClipboardText("untouched");
    auto* secret = new UStringValue(u"");
    auto* password = new UPasswordDisplay(Rect(10, 10, 110, 30), 0, secret, nullptr, -1);
    window->addView(password);
    window->setFocus(password);
    ASSERT_TRUE(password->isEditing());
    type(password, u"pä");
    UEditField* field = password->getCell().getField();
    EXPECT_TRUE(field->isMasked());
    // Two characters give two stars, though the text is three bytes in UTF-8.
    EXPECT_EQ(utf8(field->getShownText()), "**");
    password->onKeyDown(command('A'));
    password->onKeyDown(command('C'));
    // A refused cut must leave the text in the field too, or the value would end up empty below.
    password->onKeyDown(command('X'));
    std::string clip;
    display.getClipboardText(clip);
    EXPECT_EQ(clip, "untouched");
    password->onKeyDown(named(UKeyCode::kReturn));
    EXPECT_EQ(valueText(secret), "pä");
    secret->releaseRef();
}

namespace
{

// Takes the place of the dialog's own key handling: keys that reach it are noted and reported as
// handled, and the base class does not get to act on them.
struct RecordingDialog : UModalDialog
{
    RecordingDialog(int32 style) : UModalDialog(Rect(0, 0, 300, 200), style, u"dialog") {}
    bool onKeyDown(const UKeyCode& key) override
    {
        keys.push_back(key.virtualKey);
        return true;
    }
    std::vector<int32> keys;
};

} // namespace

TEST_F(TextEditTest, InADialogReturnMovesToTheNextFocusStopAndADefaultButtonDialogGetsTheKey)
{
    for (const bool defaultButton : {false, true})
    {
        SCOPED_TRACE(defaultButton);
        // The style bit 0x80000000 marks a dialog with a default button. As a positive number it
        // does not fit an int32, hence the cast.
        auto* dialog = new RecordingDialog(defaultButton ? int32(0x80000000u) : 0);
        dialog->show();
        auto* first = new UTextEdit(Rect(10, 10, 110, 30), 0, nullptr, nullptr, -1);
        auto* second = new UTextEdit(Rect(10, 40, 110, 60), 0, nullptr, nullptr, -1);
        dialog->addView(first);
        dialog->addView(second);
        dialog->setFocus(first);
        ASSERT_TRUE(first->isEditing());
        type(first, u"ok");
        EXPECT_TRUE(first->onKeyDown(named(UKeyCode::kReturn)));
        String text;
        first->getValue()->toString(text);
        EXPECT_EQ(utf8(text), "ok");
        EXPECT_TRUE(dialog->hasFocus(second));
        EXPECT_TRUE(second->isEditing());
        // The edit uses Return in both dialogs; only the one with a default button gets the key as
        // well.
        EXPECT_EQ(dialog->keys, defaultButton ? std::vector<int32>{UKeyCode::kReturn} : std::vector<int32>{});
        dialog->setFocus(nullptr);
        dialog->hide();
        dialog->releaseRef();
    }
}

TEST_F(TextEditTest, AClickPlacesTheCaretAndADragWithTheButtonSelects)
{
    auto* value = new UStringValue(u"abcdef");
    UTextEdit* edit = addEdit(value);
    value->releaseRef();
    // The focus starts the edit first, so the click below places the caret within a running edit.
    window->setFocus(edit);
    UEditField* field = edit->getCell().getField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(edit->onMouseDown(Point(field->xOfIndex(1), 5)));
    EXPECT_FALSE(field->hasSelection());
    EXPECT_EQ(field->getCaret(), 1);
    // The button state comes from the controller, as the move carries just a point.
    EXPECT_FALSE(edit->onMouseMove(Point(field->xOfIndex(4), 5))) << "no button held";
    UController::instance().setMouseButtons(1);
    EXPECT_TRUE(edit->onMouseMove(Point(field->xOfIndex(4), 5)));
    UController::instance().setMouseButtons(0);
    EXPECT_EQ(field->getSelectionStart(), 1);
    EXPECT_EQ(field->getSelectionEnd(), 4);
    window->setFocus(nullptr);
}

TEST_F(TextEditTest, RemovingAnEditingDisplayEndsTheEditAndLeavesNoOpenCell)
{
    auto* value = new UStringValue(u"");
    UTextEdit* edit = addEdit(value);
    window->setFocus(edit);
    type(edit, u"kept");
    window->removeView(edit); // gives the window's reference back
    // The maker's reference is still held, so the edit can be asked after it left the window.
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(valueText(value), "kept");
    EXPECT_EQ(UTextEditCell::getOpenCell(), nullptr);
    EXPECT_EQ(UController::instance().getEditView(), nullptr);
    edit->releaseRef();
    // A later edit does not reach the gone one.
    UTextEdit* next = addEdit(value, 0, 40);
    // Starting an edit ends the one still open, so a cell left behind by the gone edit would be
    // touched here.
    window->setFocus(next);
    EXPECT_TRUE(next->isEditing());
    window->setFocus(nullptr);
    value->releaseRef();
}
