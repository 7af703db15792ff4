// The about box and splash, and the browser's command text.

#include "gui/application/uaboutdialog.h"

#include "../windows/windowtesting.h"
#include "gui/application/uapplication.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ghtmlbrowser.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/ubitmap.h"
#include "gui/schemes/uscheme.h"
#include "gui/windows/uwindowmover.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Each test builds dialogs against a live UApplication, whose name is the text of a dialog without
// a picture and whose splash calls drive the start status. The window fixture is set up first and
// taken down last, so the application and the schemes live inside it.
class AboutDialogTest : public WindowTesting::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowTesting::WindowFixture::SetUp();
        UScheme::createDefaultSchemes();
        application = new UApplication(UApplication::kNoPlatform, u"Quivra");
    }
    void TearDown() override
    {
        delete application;
        // The runner and the current scheme are static, so they are cleared here and do not reach
        // the next test.
        UModalDialog::setRunner(nullptr);
        UScheme::setCurrent(nullptr);
        WindowTesting::WindowFixture::TearDown();
    }
    UApplication* application = nullptr;
};

std::u16string aboutText(const Veltraxon::ConstString& text)
{
    // A null text becomes an empty string, since constructing std::u16string from a null pointer
    // is undefined.
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

} // namespace

TEST_F(AboutDialogTest, StyleChoiceGivesTheWindowStyle)
{
    struct Case
    {
        bool splash;
        bool choice;
        int32 style;
    };
    // With the choice on, a splash gets -2 and an about box 640. With it off, both get the same
    // style.
    for (const Case& c : {Case{true, true, -2}, Case{false, true, 640}, Case{true, false, 0x10004000},
                         Case{false, false, 0x10004000}})
    {
        SCOPED_TRACE(std::to_string(c.splash) + " " + std::to_string(c.choice));
        EXPECT_EQ(UAboutDialog::styleFor(c.splash, c.choice), c.style);
        auto* dialog = new UAboutDialog(c.splash, u"About", nullptr, c.choice);
        // Without a picture the name label's flags change the dialog's.
        const uint32 expected = (UModalDialog::dialogFlags(c.style) & ~0x10000200u) | 0xF0u;
        // These dialogs have no picture, so the two bits in 0x10000200 are cleared and the four in
        // 0xF0 set on top of what dialogFlags gives. The picture test expects the plain
        // dialogFlags value.
        EXPECT_EQ(static_cast<uint32>(dialog->getStyle()), expected);
        EXPECT_EQ(dialog->isSplash(), c.splash);
        dialog->release();
    }
}

TEST_F(AboutDialogTest, WithoutAPictureTheNameFillsTheDefaultFrame)
{
    auto* dialog = new UAboutDialog(false, u"About", nullptr, true);
    EXPECT_EQ(dialog->getFrameRect().getWidth(), 300);
    EXPECT_EQ(dialog->getFrameRect().getHeight(), 200);
    ULabel* label = nullptr;
    // The first label among the children is taken; without a picture that is the one with the
    // name.
    for (UView* child : dialog->subViews())
        if (!label) label = dynamic_cast<ULabel*>(child);
    ASSERT_NE(label, nullptr);
    // The text is the application's name, not the title handed to the constructor.
    EXPECT_EQ(aboutText(label->getText()), u"Quivra");
    EXPECT_EQ(label->getFrameRect(), URect(0, 0, 300, 200));
    dialog->release();
}

TEST_F(AboutDialogTest, APictureDecidesTheSizeAndIsTheContent)
{
    auto* picture = new UBitmap(UPoint(120, 80));
    auto* bits = static_cast<uint8*>(picture->getBits());
    ASSERT_NE(bits, nullptr);
    // Bytes 0 and 3 of each four-byte pixel are 0xFF and the two between are 0x20. Whichever end
    // holds alpha, the other is a full colour channel, so the pixel reads 0xFF2020FF either way.
    for (int i = 0; i < 120 * 80 * 4; ++i)
        bits[i] = (i % 4 == 0 || i % 4 == 3) ? 0xFF : 0x20; // opaque whichever end alpha is
    auto* about = new UAboutDialog(false, u"About", picture, true);
    picture->releaseRef(); // the dialog's view holds its own
    EXPECT_EQ(about->getFrameRect().getWidth(), 120);
    EXPECT_EQ(about->getFrameRect().getHeight(), 80);
    EXPECT_EQ(static_cast<uint32>(about->getStyle()), UModalDialog::dialogFlags(640)) << "no name label flags";
    // The picture takes the place of the name, so no label may be among the children.
    for (UView* child : about->subViews())
        EXPECT_EQ(dynamic_cast<ULabel*>(child), nullptr);
    about->show();
    // The window must have drawn before its back buffer can be read below.
    ASSERT_TRUE(about->updateNow(true));
    // The middle of the 120 x 80 picture, well away from its edges.
    const uint32 pixel = about->getBackBuffer()->getPixel(60, 40);
    EXPECT_EQ(pixel, 0xFF2020FFu) << std::hex << pixel; // the picture's colour, not the white background
    about->release();

    // A numbered picture the bundle does not have leaves the name.
    auto* missing = new UAboutDialog(true, u"Splash", 99999, true);
    // The default size of 300 x 200 shows that the dialog fell back to its form without a picture.
    EXPECT_EQ(missing->getFrameRect().getWidth(), 300);
    EXPECT_EQ(missing->getFrameRect().getHeight(), 200);
    missing->release();
}

TEST_F(AboutDialogTest, InsetLabelsStandOffTheNamedEdges)
{
    struct Case
    {
        int32 flags;
        URect rect;
    };
    const URect bounds(0, 0, 300, 200);
    // Each flag moves one edge: 1 the left and 2 the right by 18, 16 the top and 32 the bottom by
    // 10. So 1 | 32 turns 300 x 200 into left 18 and bottom 190, with the other edges unmoved.
    for (const Case& c : {Case{1 | 32, URect(18, 0, 300, 190)}, Case{2 | 16, URect(0, 10, 282, 200)},
                         Case{0, bounds}, Case{1 | 2 | 16 | 32, URect(18, 10, 282, 190)}})
        EXPECT_EQ(UAboutDialog::insetRect(bounds, c.flags, 18, 10), c.rect) << c.flags;

    auto* dialog = new UAboutDialog(false, u"About", nullptr, true);
    // Flags and distances are those of the first row, so the label must show the same left and
    // bottom edges.
    ULabel* label = dialog->addLabelInset(u"Version 1.0", nullptr, 1 | 32, 18, 10);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFrameRect().left, 18);
    EXPECT_EQ(label->getFrameRect().bottom, 190);
    EXPECT_EQ(aboutText(label->getText()), u"Version 1.0");
    dialog->release();
}

TEST_F(AboutDialogTest, StatusLineOnlyWithALabelAndOnlyOnTheSplash)
{
    auto* about = new UAboutDialog(false, u"About", nullptr, true);
    about->setStatusText(u"ignored"); // no label: nothing happens
    EXPECT_EQ(about->getStatusLabel(), nullptr);

    auto* splash = new UAboutDialog(true, u"Splash", nullptr, true);
    ULabel* status = splash->addLabelInset(u"", nullptr, 1 | 32, 4, 4);
    // Adding the label and naming it as the status line are two calls; setStatusText has no effect
    // until a status label is set.
    splash->setStatusLabel(status);
    // The application takes over the reference from new, so the test does not release this dialog.
    application->setSplash(splash);
    application->showStartStatus(u"Modules");
    // The words before the module name come from showStartStatus; setStatusText writes its text as
    // given.
    EXPECT_EQ(aboutText(status->getText()), u"Initializing: Modules");

    // The about box shows no start status, even with a label.
    ULabel* aboutStatus = about->addLabelInset(u"before", nullptr, 1, 0, 0);
    about->setStatusLabel(aboutStatus);
    // This replaces the first splash, so status is not read from here on.
    application->setSplash(about);
    application->showStartStatus(u"Modules");
    EXPECT_EQ(aboutText(aboutStatus->getText()), u"before");
    // The label itself works in an about box: it is the start status that is held back, not
    // setStatusText.
    about->setStatusText(u"direct");
    EXPECT_EQ(aboutText(aboutStatus->getText()), u"direct");
    // Lets go of the about box before TearDown deletes the application.
    application->setSplash(nullptr);
}

// Closing the splash takes its window off the screen, even while something
// else still holds the dialog, and drops the application's reference.
TEST_F(AboutDialogTest, ClosingTheSplashTakesItsWindowAway)
{
    auto* splash = new UAboutDialog(true, u"Splash", nullptr, true);
    // The dialog is examined after the application has dropped it, which needs a reference of the
    // test's own.
    splash->addRef(); // the test's own
    splash->setStatusLabel(splash->addLabelInset(u"", nullptr, 1 | 32, 4, 4));
    splash->present();
    // Checked first, so that the false after closeSplash means the window was really taken away.
    ASSERT_TRUE(splash->isVisible());
    application->setSplash(splash);
    application->closeSplash();
    EXPECT_EQ(application->getSplash(), nullptr);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_TRUE(splash->isDisposed());
    application->showStartStatus(u"late"); // no splash any more: nothing
    EXPECT_EQ(aboutText(splash->getStatusLabel()->getText()), u"");
    // One reference came from new and one from addRef; closeSplash dropped the one that setSplash
    // had taken over.
    EXPECT_EQ(splash->getRefCount(), 1) << "only the test's reference is left";
    splash->releaseRef();
    application->closeSplash(); // none: nothing
}

TEST_F(AboutDialogTest, SplashIsASplashWindowForTheWindowManager)
{
    auto* splash = new UAboutDialog(true, u"Splash", nullptr, true);
    EXPECT_EQ(splash->getNativeKind(), UWindow::NativeKind::kSplash);
    auto* about = new UAboutDialog(false, u"About", nullptr, true);
    EXPECT_NE(about->getNativeKind(), UWindow::NativeKind::kSplash);
    splash->release();
    about->release();
}

TEST_F(AboutDialogTest, AShortClickClosesTheAboutBox)
{
    // The press is tested with no mover set. The mover is static, so the former one is kept and
    // put back at the end.
    UWindowMover* previous = UWindowMover::setMover(nullptr);
    auto* about = new UAboutDialog(false, u"About", nullptr, true);
    // The click closes the dialog, and its visibility is read after that, so the test holds a
    // reference meanwhile.
    about->addRef();
    about->show();
    ASSERT_TRUE(about->isVisible());
    // This one call covers the whole click: the dialog is already hidden when it returns.
    EXPECT_TRUE(about->onMouseDown(Veltraxon::Point(150, 100)));
    EXPECT_FALSE(about->isVisible());
    about->releaseRef();
    UWindowMover::setMover(previous);
}

TEST_F(AboutDialogTest, TheAboutBoxWithoutAPictureLooksAsReviewed)
{
    auto* about = new UAboutDialog(false, u"About", nullptr, true);
    about->addLabelInset(u"Version 1.0 (Build 100)", nullptr, 1 | 32, 18, 10);
    about->show();
    ASSERT_TRUE(about->updateNow(true));
    ASSERT_NE(about->getBackBuffer(), nullptr);
    Platform::Image picture;
    ASSERT_TRUE(about->getBackBuffer()->toImage(picture));
    EXPECT_EQ(picture.getWidth(), 300);
    EXPECT_EQ(picture.getHeight(), 200);
    // An empty string means that the picture matches; otherwise the text tells what differs and
    // becomes the failure message.
    const std::string problem = QuivraTesting::compareWithReference(picture, QUIVRA_GUI_TEST_DATA, "aboutdialog");
    EXPECT_TRUE(problem.empty()) << problem;
    about->release();
}

TEST(HTMLBrowserCommandTest, OnlyTheRemoteModeWrapsTheAddress)
{
    GHTMLBrowser browser;
    browser.setFolder(u"/opt/web");
    const char16* address = u"https://example.org/a?b=c";
    // Modes on both sides of 2, and a negative one, give the bare address as the command, even
    // though a folder is set.
    for (int32 mode : {0, 1, 3, -1})
    {
        browser.setMode(mode);
        Veltraxon::String command;
        browser.makeBrowserCommand(address, command);
        EXPECT_EQ(aboutText(command), address) << mode;
    }
    browser.setMode(2);
    Veltraxon::String command;
    browser.makeBrowserCommand(address, command);
    const std::u16string text = aboutText(command);
    // The folder set above begins the command, and the address stands between single quotes within
    // the double-quoted argument.
    EXPECT_EQ(text, u"/opt/web/browser.sh netscape \"-no-about-splash -remote 'https://example.org/a?b=c'\" &");
    // The first and the last occurrence are at the same position, so there is just one.
    EXPECT_EQ(text.find(address), text.rfind(address)) << "the address stands once";
    EXPECT_EQ(text[text.find(address) - 1], u'\'');
    EXPECT_EQ(text[text.find(address) + std::char_traits<char16>::length(address)], u'\'');
}
