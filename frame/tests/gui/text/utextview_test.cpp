/*
 * Exercises a text view inside a real control window: style bits read from a description,
 * shortened drawing, following a bound value, redraws on resize, editing by mouse and the copy
 * command. Most tests build their view through the fixture's show(), which hands it to the window.
 * Editing needs no live modal loop, because a runner set on UModalDialog receives the dialog,
 * works its controls and returns. That runner must be in place before the press reaches the view
 * and is cleared straight after it. Redraws are counted by a subclass that forwards to the real
 * method.
 */
#include "gui/text/utextview.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/ftextnodes.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/text/uformatstring.h"
#include "gui/text/utexteditordialog.h"
#include "gui/text/utexteditorview.h"
#include "gui/windows/uclipboard.h"
#include "testsupport/referenceimage.h"

#include "../controls/controlwindow.h"
#include "../description/descriptiontesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TextViewTesting
{

using Veltraxon::Point;
using Veltraxon::Rect;

// Counts the redraws the view asks for.
class CountingTextView : public UTextView
{
public:
    using UTextView::UTextView;
    bool redrawRect(const Rect& rect) override
    {
        ++redraws;
        return UTextView::redrawRect(rect);
    }
    // Tests zero this once the view is in the window, so calls made while it was being set up do
    // not count.
    int redraws = 0;
};

// Consumes and counts each press it gets, which shows whether the parent passed the press down.
class ClickedView : public UView
{
public:
    explicit ClickedView(const Rect& frame) : UView(frame) {}
    bool onMouseDown(const Point&) override
    {
        ++clicks;
        return true;
    }
    int clicks = 0;
};

// Records the object each edit message carries. The pointers are kept without taking a reference,
// so use them for comparison only.
class EditTarget : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Text Edit")) return false;
        views.push_back(message.getObject("TextView"));
        return true;
    }
    std::vector<CmObject*> views;
};

// Presses a dialog button the way a click does.
void textViewPress(UControl* control)
{
    // A fatal assertion leaves only this helper; the calling runner goes on and returns its
    // result.
    ASSERT_NE(control, nullptr);
    control->getValue()->editValue(control->getValue()->getMax());
}

class TextViewTest : public ControlTesting::ControlWindowTest
{
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        UFont::initStandardFonts();
    }
    // The view comes back already added to the window. Tests that finish with a view early call
    // removeView() first and then releaseRef().
    template <class View = UTextView>
    View* show(const char16* title, int32 style, Rect frame = Rect(10, 10, 210, 40), UValue* value = nullptr)
    {
        auto* view = new View(frame, title, style, value);
        window->addView(view);
        return view;
    }
};

// The bits add up: "right bottom wordwrap" gives 0x2 + 0x20 + 0x40 = 0x62. The left bit 0x1 is a
// fallback for a missing or unknown word only; "bottom" alone gives 0x20 without it.
TEST(TextViewJustification, AbsentOrUnknownWordsAreLeft)
{
    struct Case
    {
        const char* just; // null: no attribute
        int32 style;
    };
    const Case cases[] = {
        {nullptr, 0x1},     {"nonsense", 0x1}, {"center", 0x0},    {"right", 0x2},
        {"left top", 0x11}, {"bottom", 0x20},  {"wordwrap", 0x40}, {"right bottom wordwrap", 0x62},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.just ? c.just : "(none)");
        FTextViewNode node;
        DescriptionTesting::List attributes(newAttributeList());
        // For the null case the attribute is left out of the list altogether, which differs from
        // setting it to some value.
        if (c.just) ::setAttribute(*attributes, "just", c.just);
        node.setAttributes(*attributes);
        EXPECT_EQ(node.getJustification(), c.style);
    }
}

TEST_F(TextViewTest, ATooWideShortenedTitleShowsHeadDotsTailFromTheTop)
{
    const char16* title = u"The beginning of a long title that never fits and its end";
    UTextView* view = show(title, 0x2001, Rect(0, 0, 160, 60));
    EXPECT_EQ(ControlTesting::utf8(view->getTitle()), ControlTesting::utf8(Veltraxon::String(title)))
        << "the title itself stays whole";

    // What the view draws: the middle-shortened copy, left aligned.
    UDrawPort port(view);
    // Shortening depends on measured widths, so the port needs the view's own font to cut the text
    // at the same place.
    port.setFont(view->getFont());
    Veltraxon::String shortened(title);
    shortened.toWideString();
    ASSERT_TRUE(UFormatString::truncateText(port, shortened, URect(0, 0, 160, 60), 1));
    const std::string text = ControlTesting::utf8(shortened);
    ASSERT_NE(text.find("..."), std::string::npos);
    // rfind with position 0 can match only at the start, so this checks how the text begins.
    EXPECT_EQ(text.rfind("The", 0), 0u) << text;
    // The substring stays in range because the assertion above has already found three dots in the
    // text.
    EXPECT_EQ(text.substr(text.size() - 3), "end") << text;

    window->getBackBuffer()->fill(ControlTesting::kPaper);
    view->draw(Rect(0, 0, 160, 60));
    // The bottom right corner serves as the background sample, since text drawn from the top left
    // is not expected to reach it.
    const uint32 background = pixelOf(view, Point(159, 59));
    const Rect ink = inkIn(view, Rect(0, 0, 160, 60), background);
    ASSERT_FALSE(ink.isEmpty());
    // Centred in 60 rows, a single line would begin near the middle; ink above row 8 shows that it
    // starts at the top.
    EXPECT_LT(ink.top, 8) << "no vertical centring with bits beyond the two lowest";
    EXPECT_LE(ink.right, 160);

    Platform::Image image;
    ASSERT_TRUE(window->getBackBuffer()->toImage(image));
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_GUI_TEST_DATA, "textview"), "");
}

TEST_F(TextViewTest, ABoundValueRetitlesAndTheSameTitleDrawsNothing)
{
    auto* value = new UIntValue(0, 10);
    // Makes setValue() tell its dependents at once. The titles below are checked right after each
    // change, with no event loop in between.
    value->setImmediateNotify(true);
    // Set before the view exists, so the first title has to be fetched from the value and cannot
    // come from a notification.
    value->setValue(3);
    auto* view = show<CountingTextView>(u"ignored", 0x1, Rect(0, 0, 100, 20), value);
    EXPECT_EQ(ControlTesting::utf8(view->getTitle()), "3") << "the value's text at once";
    view->redraws = 0;
    value->setValue(4);
    EXPECT_EQ(ControlTesting::utf8(view->getTitle()), "4");
    EXPECT_EQ(view->redraws, 1);
    view->setTitle(u"4");
    EXPECT_EQ(view->redraws, 1) << "the same text does not redraw";
    view->setTitle(u"five");
    EXPECT_EQ(view->redraws, 2);
    // One call has the right sender with another message, the other has the right message without
    // a sender. The value still holds 4, so reacting to either would turn "five" into "4".
    view->update(value, 2);
    view->update(nullptr, 1);
    EXPECT_EQ(ControlTesting::utf8(view->getTitle()), "five") << "other messages and senders are ignored";

    // A copy follows the value too, and the value outlives both.
    auto* copy = static_cast<UTextView*>(view->clone());
    window->removeView(view);
    // With the original gone, the next change of the value can reach only the copy.
    view->releaseRef();
    value->setValue(6);
    EXPECT_EQ(ControlTesting::utf8(copy->getTitle()), "6");
    copy->releaseRef();
    value->setValue(7); // no dependent left to reach
    EXPECT_EQ(value->getValue(), 7);
    // Released last, because the value is still changed and read after both views are gone.
    value->releaseRef();
}

TEST_F(TextViewTest, ASizeChangeRedrawsOnlyAWidthChangeOfATitledView)
{
    auto* titled = show<CountingTextView>(u"text", 0x1, Rect(0, 0, 100, 20));
    auto* empty = show<CountingTextView>(u"", 0x1, Rect(0, 30, 100, 50));
    titled->redraws = empty->redraws = 0;
    titled->setFrameRect(Rect(0, 0, 100, 30), false);
    EXPECT_EQ(titled->redraws, 0) << "height only";
    // The height stays at 30 here, so the single redraw comes from the width going from 100 to
    // 140.
    titled->setFrameRect(Rect(0, 0, 140, 30), false);
    EXPECT_EQ(titled->redraws, 1);
    // The width changes here as well, from 100 to 160, but there is no title to draw again.
    empty->setFrameRect(Rect(0, 30, 160, 50), false);
    EXPECT_EQ(empty->redraws, 0);
    titled->setFont(UFont(0, 20));
    EXPECT_EQ(titled->redraws, 1) << "a new font draws nothing";
    EXPECT_EQ(titled->getFont().getSize(), 20);
}

TEST_F(TextViewTest, ClicksReachChildrenUnlessTheViewIsEditable)
{
    // The two styles differ only in bit 0x1000, which makes the view editable.
    for (int32 style : {0x1, 0x1001})
    {
        SCOPED_TRACE(style);
        UTextView* view = show(u"title", style, Rect(0, 0, 100, 40));
        // Covers the whole parent, so the press at (10, 10) lies over the child in both styles.
        auto* child = new ClickedView(Rect(0, 0, 100, 40));
        view->addView(child);
        int dialogs = 0;
        UModalDialog::setRunner(
            [&](UModalDialog& shown)
            {
                ++dialogs;
                textViewPress(static_cast<UModalDialog&>(shown).findControlByTag(UModalDialog::kCancelTag));
                return 0;
            });
        view->onMouseDown(Point(10, 10));
        // The runner captures locals of this pass by reference, so it must be gone before they
        // are.
        UModalDialog::setRunner(nullptr);
        EXPECT_EQ(child->clicks, style == 0x1 ? 1 : 0);
        EXPECT_EQ(dialogs, style == 0x1 ? 0 : 1) << "even over a child";
        EXPECT_EQ(ControlTesting::utf8(view->getTitle()), "title") << "an unconfirmed edit keeps the title";
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(TextViewTest, AConfirmedEditRetitlesAndAlwaysTellsTheTarget)
{
    auto* view = show<CountingTextView>(u"same", 0x1001, Rect(0, 0, 100, 20));
    EditTarget target;
    view->redraws = 0;
    // Calls the end of an edit directly, without a dialog and, at first, without a target.
    view->finishEdit(u"same");
    EXPECT_EQ(view->redraws, 0) << "the unchanged text sets no title";
    view->editTarget = &target;
    view->finishEdit(u"same");
    ASSERT_EQ(target.views.size(), 1u) << "but the target still hears of it";
    EXPECT_EQ(target.views[0], view);
    view->finishEdit(u"new");
    EXPECT_EQ(ControlTesting::utf8(view->getTitle()), "new");
    EXPECT_EQ(target.views.size(), 2u);
    // The target lives on the stack while the view stays in the window after the test body, so the
    // pointer is cleared here.
    view->editTarget = nullptr;
}

TEST_F(TextViewTest, AClickOnAnEditableViewEditsItsTitleInTheDialog)
{
    struct Case
    {
        const char* what;
        int32 button;
        const char16* typed; // replaces the whole text; null types nothing
        const char* title;
        size_t notices;
    };
    const Case cases[] = {
        {"OK with a new text retitles and tells", UModalDialog::kOkTag, u"edited", "edited", 1},
        {"OK with the same text still tells", UModalDialog::kOkTag, nullptr, "before", 1},
        {"Cancel keeps the title and tells nothing", UModalDialog::kCancelTag, u"dropped", "before", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UTextView* view = show(u"before", 0x1001, Rect(0, 0, 100, 20));
        view->editRect = URect(0, 0, 300, 200);
        EditTarget target;
        view->editTarget = &target;
        bool ran = false;
        UModalDialog::setRunner(
            [&](UModalDialog& shown)
            {
                ran = true;
                // The runner is given the base type. The cast holds only because a press on an
                // editable view opens this kind of dialog.
                auto& dialog = static_cast<UTextEditorDialog&>(shown);
                // A std::u16string cannot be built from a null pointer, hence the check before the
                // conversion.
                EXPECT_EQ(dialog.getTitle().text16() ? std::u16string(dialog.getTitle().text16()) : u"",
                          u"Edit");
                UTextEditorView* editor = dialog.getEditView();
                EXPECT_EQ(editor->getEngine().getText(), u"before");
                if (c.typed)
                {
                    // Selecting everything first makes the typed text replace "before"; otherwise
                    // it would be inserted next to it.
                    const_cast<UTextEngine&>(editor->getEngine()).selectAll();
                    const_cast<UTextEngine&>(editor->getEngine()).replaceSelection(c.typed);
                }
                textViewPress(dialog.findControlByTag(c.button));
                return 0;
            });
        EXPECT_TRUE(view->onMouseDown(Point(5, 5)));
        UModalDialog::setRunner(nullptr);
        // Without this check the Cancel row would pass even if no dialog opened, since it expects
        // an untouched title and no notice.
        EXPECT_TRUE(ran);
        EXPECT_EQ(ControlTesting::utf8(view->getTitle()), c.title);
        EXPECT_EQ(target.views.size(), c.notices);
        view->editTarget = nullptr;
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(TextViewTest, TheEditDialogKeepsItsMinimumSizeAndCancelledState)
{
    auto* dialog = new UTextEditorDialog(Rect(0, 0, 120, 80), u"Edit", 0);
    URect limits;
    dialog->getSizeLimits(limits);
    // The limits hold the smallest width in left and the smallest height in top. The frame asked
    // for, 120 x 80, lies below both.
    EXPECT_EQ(limits.left, 200);
    EXPECT_EQ(limits.top, 150);
    // A new dialog already counts as cancelled, before any button has been pressed.
    EXPECT_TRUE(dialog->isCancelled());
    EXPECT_TRUE(dialog->getEditView()->getStyle() & UTextEditorView::kFramed);
    dialog->setText(u"kept");
    EXPECT_EQ(ControlTesting::utf8(dialog->getText()), "kept");
    dialog->release();
}

TEST_F(TextViewTest, OnlyAnEditableViewOffersCopy)
{
    for (int32 style : {0x1, 0x1001})
    {
        SCOPED_TRACE(style);
        UTextView* view = show(u"title", style);
        auto* menu = new UMenu();
        FMessage context("ContextMenu");
        context.setObject("Menu", menu, 0);
        const bool handled = view->notify(context);
        EXPECT_EQ(handled, style == 0x1001);
        EXPECT_EQ(menu->getItemCount(), style == 0x1001 ? 1 : 0);
        if (style == 0x1001)
        {
            EXPECT_EQ(context.getInt("Answer"), 2);
        }
        menu->releaseRef();
        // The choice is sent straight to the view, so it does not need the menu, which has been
        // released by now.
        FMessage copy("MenuSelect");
        copy.setInt("Tag", 1);
        EXPECT_EQ(view->notify(copy), style == 0x1001);
        if (style == 0x1001)
        {
            CmObject* copied = UClipboard::getData(UClipboard::kUnicodeText);
            ASSERT_NE(copied, nullptr);
            EXPECT_EQ(utf8Of(*static_cast<CmString*>(copied)), "title");
            // getData() leaves the caller with a reference to give back.
            copied->releaseRef();
        }
        FMessage other("Something");
        EXPECT_FALSE(view->notify(other));
        window->removeView(view);
        view->releaseRef();
    }
}

} // namespace TextViewTesting
