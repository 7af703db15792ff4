// Alerts: the code-built alert window's layout from fixed scheme metrics,
// its buttons, check box and text colour, the template paths, the plug-in
// face, the system-alert rules, requests from worker threads, and the
// rendered alert against reviewed reference pictures.

#include "../windows/windowtesting.h"

#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/utextbutton.h"
#include "gui/description/uidescription.h"
#include "gui/description/uiparser.h"
#include "gui/dialogs/ualert.h"
#include "gui/layout/ualignview.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/text/utextview.h"
#include "gui/views/iwindow.h"
#include "platform/files/standardfolders.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Veltraxon::Rect;
using namespace WindowTesting;

namespace
{

// Small fixed metrics that SetUp writes into the scheme, so expected rectangles can be worked out
// by hand. A message 350 wide, for example, gives an alert of 350 + 8 * 8 + 64 = 478.
constexpr int32 kM = 8;  // margin
constexpr int32 kB = 20; // button height
constexpr int32 kC = 16; // check box height
constexpr int32 kButtonMinimum = 70;

// Presses a control's value the way a click does.
void press(UControl* control)
{
    // A failed ASSERT leaves only this helper. The test is marked as failed, but the caller
    // carries on after the press.
    ASSERT_NE(control, nullptr);
    control->getValue()->editValue(control->getValue()->getMax());
}

// Schemes, standard folders, presenter, modal runner and the system-alert switch are shared by the
// whole process, so SetUp replaces them and TearDown puts them back or clears them. Most tests
// install a runner, which receives the alert in place of a user. What it presses decides the
// answer, not the 0 it returns.
class AlertTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        scheme = new UScheme;
        scheme->updateColors();
        scheme->updateFonts();
        scheme->setMetric(UScheme::kMargin, kM);
        scheme->setMetric(UScheme::kButtonHeight, kB);
        // Metric 2 is the smallest button width. The button width test changes it to show this.
        scheme->setMetric(2, kButtonMinimum);
        scheme->setMetric(UScheme::kCheckBoxHeight, kC);
        UScheme::setApplicationScheme(scheme);
        UScheme::setDialogScheme(scheme);
        UScheme::setCurrent(nullptr);
        folders.set(Platform::kContentsFolder, QUIVRA_BUNDLE_CONTENTS);
        // With no presenter, alerts take the dialog path on which the runner sees them. The
        // previous one is kept for TearDown, which also removes a presenter that a test has set.
        previousHook = UAlert::setPresenter(nullptr);
        // The system rules change button titles and the meaning of Escape, so they stay off except
        // in the test that is about them.
        UAlert::setUseSystemAlerts(false);
    }
    void TearDown() override
    {
        // Some runners capture locals of their test by reference. Those are gone by now, so no
        // runner may stay installed.
        UModalDialog::setRunner(nullptr);
        UAlert::setPresenter(previousHook);
        UAlert::setUseSystemAlerts(true);
        UController::instance().setQuitRequested(false);
        UScheme::setCurrent(nullptr);
        UScheme::createDefaultSchemes();
        scheme->release();
        folders.restore();
        WindowFixture::TearDown();
    }
    // Measured in the scheme's font 0, so expected widths follow the font in use and are not fixed
    // pixel numbers.
    int32 widthOf(const char16* text) { return UFont(scheme->getFont(0)).getStringWidth(text); }
    // A line of "x" at least `width` pixels wide in the dialog font.
    std::u16string lineOf(int32 width)
    {
        std::u16string line;
        // Stops at the first length that reaches the width, so the line overshoots by less than
        // one "x". A request for 520 has room for that: the 450 limit applies up to 599 - 3 * 8 =
        // 575.
        while (widthOf(line.c_str()) < width)
            line += u'x';
        return line;
    }
    // Usable only while the built content is there. Once a template has replaced it the message
    // panel is null.
    UTextView* messageView(UAlert* alert)
    {
        return static_cast<UTextView*>(alert->getMessagePanel()->getSubView(0));
    }

    UScheme* scheme = nullptr;
    QuivraTesting::ScopedStandardFolders folders;
    UAlert::Presenter previousHook = nullptr;
};

} // namespace

TEST_F(AlertTest, TheLayoutFollowsTheMessageTheButtonsAndTheCheckBox)
{
    const std::u16string mid = lineOf(520);  // 3m + width <= 599: limited to 450
    const std::u16string wide = lineOf(700); // 3m + width >= 600: kept
    struct Case
    {
        const char* what;
        std::u16string message;
        const char16* buttons[3];
        bool checkBox;
        int32 messageWidth; // -1: 3m + the line's width
    };
    const Case cases[] = {
        {"a short message takes the buttons' minimum", u"Saved.", {u"OK", nullptr, nullptr}, false, 350},
        {"a line within 599 is limited to 450", mid, {u"OK", u"Cancel", nullptr}, false, 450},
        {"a line from 600 on widens the alert", wide, {u"OK", u"Cancel", u"Skip"}, false, -1},
        {"the check box adds a row", u"Export the warnings?", {u"Export", u"Cancel", nullptr}, true, 350},
        {"lines are measured one by one", u"short\n" + mid, {u"OK", nullptr, nullptr}, false, 450},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int32 result = 0;
        bool flag = false;
        // The alert is given the addresses of result and flag, so both are declared before it and
        // outlive its release at the end of the pass.
        auto* alert = new UAlert(&result, c.message.c_str(), c.buttons[0], c.buttons[1], c.buttons[2],
                                 c.checkBox ? &flag : nullptr, 0);
        const URect text = messageView(alert)->getFrameRect();
        const int32 w = text.getWidth();
        const int32 h = text.getHeight();
        // The width of the wide line depends on the font, so that case is marked -1 and worked out
        // here as 24 plus the measured line.
        const int32 expectedWidth = c.messageWidth >= 0 ? c.messageWidth : 3 * kM + widthOf(wide.c_str());
        EXPECT_EQ(w, expectedWidth);
        // The text is never lower than the 64 pixels that the layout also keeps at its left.
        EXPECT_GE(h, 64);
        EXPECT_EQ(alert->getWidth(), w + 8 * kM + 64);
        // With a text height of 64 this gives 64 + 80 + 20 = 164. The check box row adds 8 + 16,
        // which makes 188.
        EXPECT_EQ(alert->getHeight(), h + 10 * kM + kB + (c.checkBox ? kM + kC : 0));
        // For a text of 350 by 64 the panel runs from (96, 24) to (462, 120). It is 2m wider and
        // 4m higher than the text inside it.
        EXPECT_EQ(alert->getMessagePanel()->getFrameRect(),
                  URect(4 * kM + 64, 3 * kM, w + 6 * kM + 64, h + 7 * kM));
        EXPECT_EQ(alert->getMessagePanel(), alert->getSubView(1)) << "after the icon";

        // Right to left, 2m apart, tags 1 to 3, OK the default and the focus.
        const int32 W = alert->getWidth();
        const int32 H = alert->getHeight();
        // In an alert 478 wide the first button ends at 478 - 16 = 462, in line with the right
        // edge of the message panel.
        int32 right = W - 2 * kM;
        for (int32 tag = 1; tag <= 3; ++tag)
        {
            UControl* button = alert->getButton(tag);
            if (!c.buttons[tag - 1])
            {
                EXPECT_EQ(button, nullptr);
                // A missing button leaves the running edge untouched, so the next one moves up
                // without a gap.
                continue;
            }
            ASSERT_NE(button, nullptr);
            // At a height of 164 the buttons span 128 to 148, which leaves 2m below them.
            EXPECT_EQ(button->getFrameRect(),
                      URect(right - alert->getButtonWidth(tag - 1), H - kB - 2 * kM, right, H - 2 * kM));
            EXPECT_EQ(button->getTag(), tag);
            EXPECT_TRUE(button->getTitle() == c.buttons[tag - 1]);
            // A button from 382 to 462 puts the right edge of the next one at 366.
            right = button->getFrameRect().left - 2 * kM;
        }
        EXPECT_EQ(alert->getDefaultButton(), alert->getButton(1));
        EXPECT_EQ(UController::instance().getFocusView(), alert->getButton(1));
        UControl* box = alert->findControlByTag(UAlert::kCheckBoxTag);
        EXPECT_EQ(box != nullptr, c.checkBox);
        if (box)
        {
            const URect& panel = alert->getMessagePanel()->getFrameRect();
            // With a panel ending at 120 the box spans 128 to 144. The alert is then 188 high and
            // its buttons start at 152, so one margin stays free between them.
            EXPECT_EQ(box->getFrameRect(),
                      URect(panel.left, panel.bottom + kM, W - 2 * kM, panel.bottom + kM + kC));
        }
        alert->release();
    }
}

TEST_F(AlertTest, ButtonWidthsRoundToTheMarginAndTakeTheSchemesMinimum)
{
    // A text of 51 to 60 pixels: + 20 rounds up to 80 on a grid of 8.
    std::u16string text;
    // The range is chosen so that every hit gives the same result: 51 + 20 = 71 and 60 + 20 = 80
    // both round up to 80. At 50 the sum would be 70 and round to 72.
    for (std::u16string candidate = u"a"; candidate.size() < 20 && text.empty(); candidate += u'a')
        if (const int32 w = widthOf(candidate.c_str()); w >= 51 && w <= 60) text = candidate;
    // Whether such a text exists depends on the font. Without one the expected widths below would
    // mean nothing, so the test stops.
    ASSERT_FALSE(text.empty());
    struct Case
    {
        int32 minimum;
        int32 expected;
    };
    // Minimums of 10 and 70 lie below the rounded 80 and change nothing, while 96 lies above it
    // and wins.
    for (const Case c : {Case{10, 80}, Case{70, 80}, Case{96, 96}})
    {
        scheme->setMetric(2, c.minimum);
        int32 result = 0;
        auto* alert = new UAlert(&result, u"m", text.c_str(), nullptr, nullptr, nullptr, 0);
        // Only the sum is raised to 350. The single button keeps its own 80 or 96 and is not
        // stretched to fill the row.
        EXPECT_EQ(alert->computeButtonWidths(), 350) << "the sum is at least 350";
        EXPECT_EQ(alert->getButtonWidth(0), c.expected) << "minimum " << c.minimum;
        EXPECT_EQ(alert->getButtonWidth(1), 0);
        alert->release();
    }
    // Without a grid no rounding and no minimum.
    scheme->setMetric(UScheme::kMargin, 0);
    int32 result = 0;
    auto* alert = new UAlert(&result, u"m", text.c_str(), nullptr, nullptr, nullptr, 0);
    // Metric 2 still holds 96 from the last pass of the loop, so a result of at most 80 shows that
    // the minimum is ignored too. The width is read without a call to computeButtonWidths, so the
    // constructor has already worked it out.
    EXPECT_EQ(alert->getButtonWidth(0), widthOf(text.c_str()) + 20);
    alert->release();
}

TEST_F(AlertTest, OnlyTheFirstAndThirdButtonsSitSideBySideAndTheThirdAnswersThree)
{
    UModalDialog::setRunner(
        [](UModalDialog& shown)
        {
            auto& alert = static_cast<UAlert&>(shown);
            // A null title creates no control, but the third button keeps its tag. That is why the
            // answer is 3 and not 2.
            EXPECT_EQ(alert.getButton(2), nullptr);
            EXPECT_EQ(alert.getButton(3)->getFrameRect().right,
                      alert.getButton(1)->getFrameRect().left - 2 * kM);
            press(alert.getButton(3));
            // Checked inside the runner, so it is the press itself that ended the alert and not
            // the return to showMessage.
            EXPECT_TRUE(alert.isDisposed()) << "a button ends the alert at once";
            return 0;
        });
    EXPECT_EQ(UAlert::showMessage(u"Replace the file?", u"Replace", nullptr, u"Skip"), 3);
}

TEST_F(AlertTest, AnAlertWithoutButtonsShowsTheTranslatedOkAndOtherEndsAnswerZero)
{
    struct Case
    {
        const char* what;
        int32 (*user)(UAlert& alert);
        int32 answer;
    };
    const Case cases[] = {
        {"OK pressed",
         [](UAlert& alert)
         {
             // With no title given at all, the alert makes one button of its own with the tag 1.
             EXPECT_TRUE(alert.getButton(1)->getTitle() == strOK.getText());
             EXPECT_EQ(alert.getButton(2), nullptr);
             press(alert.getButton(1));
             return 0;
         },
         1},
        {"Return presses the default button",
         [](UAlert& alert)
         {
             alert.onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0));
             return 0;
         },
         1},
        {"closed by Escape",
         [](UAlert& alert)
         {
             // With the system rules off Escape presses no button, so the answer is 0 even though
             // OK is the default.
             alert.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
             return 0;
         },
         0},
        {"never answered", [](UAlert&) { return 0; }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A static can be read by a lambda without captures. It is assigned on each pass because a
        // static initialiser runs only once.
        static int32 (*user)(UAlert&) = nullptr;
        user = c.user;
        UModalDialog::setRunner([](UModalDialog& shown) { return user(static_cast<UAlert&>(shown)); });
        EXPECT_EQ(UAlert::showMessage(u"Done."), c.answer);
    }
}

TEST_F(AlertTest, TheCheckBoxNeverClosesAndItsFlagEndsAsLastTicked)
{
    struct Case
    {
        bool before;
        std::vector<int32> ticks;
        bool after;
    };
    // In the first case the flag goes in as true and comes out false without a tick: the box
    // starts empty, and the flag is written even if nobody touches it. The last case ends on 1, so
    // the 0 in the middle leaves no trace.
    const Case cases[] = {
        {true, {}, false}, {false, {1}, true}, {false, {1, 0}, false}, {true, {1, 0, 1}, true}};
    for (const Case& c : cases)
    {
        static const std::vector<int32>* ticks = nullptr;
        ticks = &c.ticks;
        UModalDialog::setRunner(
            [](UModalDialog& shown)
            {
                auto& alert = static_cast<UAlert&>(shown);
                UControl* box = alert.findControlByTag(UAlert::kCheckBoxTag);
                EXPECT_NE(box, nullptr);
                // EXPECT does not stop the function, and ASSERT cannot be used in a lambda that
                // returns a value, so a missing box has to leave by hand.
                if (!box) return 0;
                EXPECT_TRUE(box->getTitle() == u"Do not show this message again");
                for (int32 tick : *ticks)
                    box->getValue()->editValue(tick);
                EXPECT_FALSE(alert.isDisposed()) << "the box does not end the alert";
                // The flag is written for the second button as well, not only when the first one
                // confirms the question.
                press(alert.getButton(2));
                return 0;
            });
        bool flag = c.before;
        EXPECT_EQ(UAlert::ask(u"Export?", u"Export", u"Cancel", nullptr, &flag), 2);
        EXPECT_EQ(flag, c.after);
    }
}

TEST_F(AlertTest, TheMessageIsDarkOnLightBackgroundsAndStandardColourOneOnDark)
{
    struct Case
    {
        uint32 background;
        UColor text;
    };
    const UColor dark = UColor::fromRgb(0x00001A);
    const UColor standardOne(UColor::kWhite);
    // The limit lies between 63 and 64. The dark red shows that lightness is meant and not the
    // strongest channel: 0x7F is 127, but half of 127 + 0 is 63, so the text turns light.
    const Case cases[] = {
        {0xFFFFFF, dark},        {0x404040, dark}, // lightness 64
        {0x3F3F3F, standardOne},                   // lightness 63
        {0x7F0000, standardOne},                   // lightness 63
        {0x000000, standardOne},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(UAlert::textColorFor(UColor::fromRgb(c.background)) == c.text)
            << std::hex << c.background;
    int32 result = 0;
    auto* alert = new UAlert(&result, u"Colours", nullptr, nullptr, nullptr, nullptr, 0);
    // The brush is read from the alert itself, so the check holds whatever background the scheme
    // supplies.
    EXPECT_TRUE(messageView(alert)->getFont().getColor() ==
                UAlert::textColorFor(alert->getBackgroundBrush()->color))
        << "the window's own background decides";
    alert->release();
}

TEST_F(AlertTest, AdoptingATemplateViewOrdersTheButtonsLeftToRight)
{
    int32 result = 0;
    auto* alert = new UAlert(&result, u"Choose", u"First", u"Second", u"Third", nullptr, 0);
    // Narrower than three buttons of at least 70 pixels each, so the alert has to widen to fit the
    // row. The test never releases this view, because the alert takes it over.
    auto* content = new UView(URect(0, 0, 100, 50));
    alert->adoptTemplateView(content);
    EXPECT_EQ(alert->getSubView(0), content) << "the built content went";
    // Exactly the template's view and the button row remain. The icon and the message panel are
    // gone.
    ASSERT_EQ(alert->countSubViews(), 2);
    UView* align = alert->getSubView(1);
    ASSERT_TRUE(align->isA("UAlignView"));
    // The row follows the width and keeps to the bottom edge, while the content view is attached
    // on all sides and takes up any change in height.
    EXPECT_EQ(align->getAttachment(), UView::kAttachLeft | UView::kAttachRight | UView::kAttachBottom);
    UView* row = align->getSubView(0);
    ASSERT_EQ(row->countSubViews(), 3);
    // Built right to left, so the third button was leftmost.
    EXPECT_TRUE(row->getSubView(0)->getTitle() == u"Third");
    EXPECT_TRUE(row->getSubView(1)->getTitle() == u"Second");
    EXPECT_TRUE(row->getSubView(2)->getTitle() == u"First");
    EXPECT_EQ(content->getAttachment(), UView::kAttachAll);
    EXPECT_GE(align->getWidth() - row->getWidth(), 4 * kM) << "widened to leave 4m beside the row";
    alert->release();
}

TEST_F(AlertTest, AnInsertedViewGoesBetweenMessageAndButtons)
{
    int32 result = 0;
    auto* alert = new UAlert(&result, u"With options", u"OK", u"Cancel", nullptr, nullptr, 0);
    // Both positions are read before the insertion, which moves the buttons.
    const int32 buttonTop = alert->getButton(1)->getFrameRect().top;
    const URect panel = alert->getMessagePanel()->getFrameRect();
    auto* options = new UView(URect(0, 0, 200, 40));
    alert->insertView(options);
    EXPECT_EQ(options->getParent(), alert);
    // The view takes the old place of the buttons, and they move down by its height and one
    // margin. From a top of 128 the view spans 128 to 168 and the buttons start at 176.
    EXPECT_EQ(options->getFrameRect().top, buttonTop);
    EXPECT_EQ(options->getFrameRect().left, panel.left);
    EXPECT_EQ(options->getFrameRect().getWidth(), panel.getWidth()) << "widened to the panel";
    EXPECT_EQ(alert->getButton(1)->getFrameRect().top, buttonTop + 40 + kM);
    alert->release();
}

TEST_F(AlertTest, ACustomAlertTemplateShowsTheMessageValue)
{
    // The skin template's controls find "message" in the container.
    auto skin = std::make_unique<QuivraTesting::SkinTemplate>("CustomAlert", "size='0,0,200,40'",
                                                              "<view name='Text' size='0,0,200,40'/>");
    UModalDialog::setRunner(
        [](UModalDialog& shown)
        {
            auto& alert = static_cast<UAlert&>(shown);
            // The helper messageView must not be used here, as it goes through this panel.
            EXPECT_EQ(alert.getMessagePanel(), nullptr) << "the template replaced the built content";
            UControl* ok = alert.findControlByTag(1);
            EXPECT_NE(ok, nullptr);
            if (ok) press(ok);
            return 0;
        });
    EXPECT_EQ(UAlert::showMessage(u"From the skin"), 1);
    // Takes the skin's template away again, so the same name can no longer be built in the second
    // half.
    skin.reset();

    auto* runner = new UCustomAlert(nullptr);
    runner->setTemplateName("CustomAlert");
    UModalDialog::setRunner([](UModalDialog&) { return 0; });
    EXPECT_EQ(runner->runAlert(u"No template", nullptr, nullptr, nullptr, nullptr), 0)
        << "a template that cannot be built leaves the built alert, closed without a button";
    // The runner keeps no pointer to an alert that has ended.
    EXPECT_EQ(runner->getAlert(), nullptr);
    runner->release();
}

TEST_F(AlertTest, ADescriptionOfItsOwnBuildsItsTemplateBetweenMessageAndButtons)
{
    const char* text = "<skin><templates><template name='Extra' size='0,0,200,40'>"
                       "<view name='Note' size='0,0,200,40' title='extra'/></template></templates></skin>";
    UIParser parser(text, static_cast<int32>(std::strlen(text)));
    ASSERT_TRUE(parser.parse(nullptr));
    // The caller owns the description that is taken out, hence the release at the end of the test.
    UIDescription* own = parser.takeDescription(true);
    // The shared description may be null, which counts as not having the template. If it did know
    // "Extra", the test could not tell which description was used.
    ASSERT_EQ(UIWizard::instance()->peekDescription()
                  ? UIWizard::instance()->peekDescription()->findTemplate("Extra")
                  : nullptr,
              nullptr)
        << "only the alert's own description has the template";
    UView* inserted = nullptr;
    bool messageShown = false;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            auto& alert = static_cast<UAlert&>(shown);
            messageShown = alert.getMessagePanel() != nullptr;
            // The place of the inserted view among the children is not assumed. It is recognised
            // by its class.
            for (int32 i = 0; i < alert.countSubViews(); ++i)
                if (alert.getSubView(i)->isA("UBaseView")) inserted = alert.getSubView(i);
            if (inserted && inserted->countSubViews() == 1)
            {
                EXPECT_EQ(std::u16string(inserted->getSubView(0)->getTitle().text16()), u"extra");
            }
            return 0;
        });
    auto* runner = new UCustomAlert(own, "Extra");
    runner->runAlert(u"With options", nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(messageShown) << "the built message stays";
    // Compared with null only: the view belonged to an alert that has already ended, so the
    // pointer must not be followed any more.
    EXPECT_NE(inserted, nullptr) << "the template's view went into the alert";
    // The runner was built on the description, so it goes first.
    runner->release();
    own->release();
}

TEST_F(AlertTest, TheSystemAlertRulesWhenTheSwitchIsOn)
{
    UAlert::setUseSystemAlerts(true);
    UModalDialog::setRunner(
        [](UModalDialog& shown)
        {
            shown.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
            return 0;
        });
    EXPECT_EQ(UAlert::showMessage(u"Stop?", u"Stop", u"Continue", strCancel.getText()), 3)
        << "Escape presses a third button that is the translated Cancel";
    // The same question with another third title: Escape finds no Cancel to press, and the alert
    // ends with 0.
    EXPECT_EQ(UAlert::showMessage(u"Stop?", u"Stop", u"Continue", u"Later"), 0);

    static std::vector<std::u16string> titles;
    // A static keeps its contents when the test is repeated in one process.
    titles.clear();
    UModalDialog::setRunner(
        [](UModalDialog& shown)
        {
            auto& alert = static_cast<UAlert&>(shown);
            // Tags count from 1, while getButtonText takes an index from 0.
            for (int32 tag = 1; tag <= 3; ++tag)
                titles.emplace_back(alert.getButtonText(tag - 1));
            press(alert.getButton(2));
            return 0;
        });
    // "Keep" and "Back" are replaced by the fixed titles, but the numbering stays, so the second
    // button still answers 2.
    EXPECT_EQ(UAlert::ask(u"Save the changes?", u"Keep", u"Don't Save", u"Back"), 2);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Save", u"Don't Save", u"Cancel"}))
        << "the save-changes question names its own buttons";
}

TEST_F(AlertTest, ThePluginFaceIsOneInstanceThatCountsNothing)
{
    UAlertImp* face = UAlertImp::getInstance();
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(face->queryInterface(Veltraxon::IAlert::iid, &first), Veltraxon::kResultOk);
    ASSERT_EQ(face->queryInterface(Veltraxon::FUnknown::iid, &second), Veltraxon::kResultOk);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, static_cast<Veltraxon::IAlert*>(face));
    // Starts out non-null, so the null afterwards shows that a failed query clears the pointer.
    void* none = &first;
    EXPECT_EQ(face->queryInterface(Veltraxon::IWindow::iid, &none), Veltraxon::kNoInterface);
    EXPECT_EQ(none, nullptr);
    // Five releases stand against two successful queries. A counted object would be destroyed
    // here, but this one answers 1 each time and is used again below.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(face->release(), 1u);
    EXPECT_EQ(UAlertImp::getHostInstance(), static_cast<Veltraxon::FUnknown*>(face));

    static std::u16string heard;
    // A presenter takes the request before any window is built, so no runner is needed. Its two
    // return values tell a question from a plain message.
    UAlert::setPresenter(
        [](const UAlert::Request& request)
        {
            heard = request.text;
            return request.question ? 2 : 1;
        });
    EXPECT_EQ(face->showMessage(u"From a plug-in", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(heard, u"From a plug-in");
    bool checked = false;
    EXPECT_EQ(face->ask(u"Asked", u"Yes", u"No", nullptr, &checked), 2);
}

TEST_F(AlertTest, AWorkersAlertWaitsForTheGuiThreadOrForQuitting)
{
    ASSERT_NE(FMessenger::instance(), nullptr);
    UModalDialog::setRunner(
        [](UModalDialog& shown)
        {
            press(static_cast<UAlert&>(shown).getButton(2));
            return 0;
        });
    // Answers run from 0 to 3, so -1 can only mean that the worker has not returned. The value is
    // atomic because two threads use it.
    std::atomic<int32> answer{-1};
    std::thread worker([&] { answer = UAlert::showMessage(u"From a worker", u"OK", u"Retry"); });
    // Nothing answers until the GUI thread delivers the request.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the request is queued, with one deadline shared by all the loops of this test.
    while (!FMessenger::instance()->hasMessages(nullptr) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives the worker time to return too early, so that the check for -1 means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(answer.load(), -1) << "the worker waits";
    // Delivery happens on this thread, so the alert and its runner run here while the worker
    // sleeps. It is repeated until the answer has reached the other side.
    while (answer.load() == -1 && std::chrono::steady_clock::now() < end)
        FMessenger::instance()->deliverMessages();
    worker.join();
    EXPECT_EQ(answer.load(), 2);

    // Quitting ends the wait with no button; the request left behind shows nothing.
    answer = -1;
    std::thread waiting([&] { answer = UAlert::showMessage(u"Never shown", u"OK"); });
    // The request has to be in the queue before quitting starts, or nothing would be left behind
    // for the last part of the test.
    while (!FMessenger::instance()->hasMessages(nullptr) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    UController::instance().setQuitRequested(true);
    // No messages are delivered in between, so the quit flag alone lets this thread finish.
    waiting.join();
    EXPECT_EQ(answer.load(), 0);
    static int32 shownAfter = 0;
    shownAfter = 0;
    UModalDialog::setRunner(
        [](UModalDialog&)
        {
            ++shownAfter;
            return 0;
        });
    // The queued request is delivered after its sender has gone. It must neither open an alert nor
    // touch the ended wait.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(shownAfter, 0);
}

TEST_F(AlertTest, TheAttentionRequestIsMadeInTheBackgroundAndClearedASecondLater)
{
    // A headless display whose keyboard focus can be switched, since the request depends on
    // whether the program is in the foreground.
    struct Unfocused : Platform::HeadlessDisplay
    {
        bool hasKeyboardFocus() const override { return focused; }
        bool focused = true;
    } unfocused;
    UPlatformDisplay::set(&unfocused);
    {
        auto* window = new UWindow(URect(0, 0, 100, 100), u"front");
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        EXPECT_FALSE(UAlert::requestAttention(window)) << "in the foreground nothing is asked";
        unfocused.focused = false;
        // The clock is fixed at 5000 before the request, which makes the second that follows exact
        // and free of real waiting.
        const UController::Clock before = UController::setClock([] { return int64(5000); });
        ASSERT_TRUE(UAlert::requestAttention(window));
        EXPECT_EQ(unfocused.getAttentionWindow(), window->getPlatformWindow());
        EXPECT_EQ(unfocused.countAttentionRequests(), 1);
        // The request is withdrawn from the idle call. With the clock still at 5000 no time has
        // passed, so this one must leave it standing.
        UController::instance().idle();
        EXPECT_EQ(unfocused.getAttentionWindow(), window->getPlatformWindow())
            << "still asked within the second";
        // 6001 is 1001 ms after the request and so just past the limit. Moving the clock alone
        // changes nothing until idle runs again.
        UController::setClock([] { return int64(6001); });
        UController::instance().idle();
        EXPECT_EQ(unfocused.getAttentionWindow(), 0u) << "withdrawn after 1000 ms";
        UController::setClock(before);
        // The window was opened on the local display, so it is closed while that display is still
        // installed.
        UDesktop::closeAll();
    }
    // Puts the fixture's display back before the local one goes out of scope.
    UPlatformDisplay::set(&display);
}

TEST_F(AlertTest, TheRenderedAlertsMatchTheirReferences)
{
    struct Case
    {
        const char* name;
        const char16* message;
        const char16* buttons[3];
        bool checkBox;
    };
    const Case cases[] = {
        {"alert_one_button", u"The file could not be saved.", {nullptr, nullptr, nullptr}, false},
        {"alert_two_buttons", u"Do you want to replace \"Take 3\"?", {u"Replace", u"Cancel", nullptr}, false},
        {"alert_three_buttons",
         u"There is already a preset with this name.\nWhat do you want to do?",
         {u"Overwrite", u"Make unique name", u"Don't convert"},
         false},
        {"alert_check_box",
         u"Export the mixer warnings to a text file?",
         {u"Export", u"Cancel", nullptr},
         true},
    };
    // The default button pulses by the controller's clock: one still moment.
    const UController::Clock before = UController::setClock([] { return int64(5000); });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The result variable is also an input: its value at construction picks the icon.
        int32 result = c.checkBox ? 1 : 0; // the caution icon for the question
        bool flag = false;
        auto* alert = new UAlert(&result, c.message, c.buttons[0], c.buttons[1], c.buttons[2],
                                 c.checkBox ? &flag : nullptr, 0);
        alert->show();
        // Draws at once, so the back buffer holds the finished alert before it is copied.
        alert->updateNow(true);
        Platform::Image picture;
        ASSERT_TRUE(alert->getBackBuffer()->toImage(picture));
        // An empty string means the pictures match. Any other text describes the difference and
        // appears in the test's output.
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, c.name), "");
        // Each alert is closed before the next is shown. Disposing ends the window, and the
        // release gives up the test's own reference.
        alert->dispose();
        alert->release();
    }
    UController::setClock(before);
}
