/*
 * Checks a menu bar drawn as a view, with one button for each menu of a UMenuBar. The fixture
 * builds a window on a headless display and a bar of two menus whose commands report to a
 * recording target. Popups go through a replaceable runner function, so a test can act while a
 * menu counts as open and can decide which item is chosen. Hovering works through posted messages,
 * which the tests deliver by hand. The tests also cover button sizes, skin pictures, installation
 * as the window's menu bar and the drawn result.
 */
#include "gui/menus/ucustommenubar.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

#include <vector>

namespace CustomMenuBarTesting
{

using R = Veltraxon::Rect;

class Target : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    // Takes only menu choices and records their tags in order of arrival. Other messages are
    // reported as not handled.
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("MenuSelect")) return false;
        tags.push_back(int32(message.getInt("Tag")));
        return true;
    }
    std::vector<int32> tags;
};

class CustomMenuBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the window is made and taken away last in TearDown, so the window has a
        // display for its whole life.
        UPlatformDisplay::set(&display);
        window = new UWindow(R(100, 100, 500, 300), u"with a bar");
        bar = new UMenuBar;
        for (const char16* title : {u"QvFile", u"QvEdit"})
        {
            auto* menu = new UMenu(title);
            // The third letter of the title picks the tag: 'F' in "QvFile" gives 11, 'E' in
            // "QvEdit" gives 21. The recorded tag thus names the menu it came from.
            menu->addCommandItem(u"First", title[2] == u'F' ? 11 : 21, &target);
            // Plain pointers for comparison. TearDown releases the bar but not the menus one by
            // one.
            menus.push_back(menu);
            bar->addMenu(menu);
        }
        previousRunner = UMenu::setPopupRunner(nullptr);
    }
    void TearDown() override
    {
        // The runners set by tests are lambdas that refer to local variables of the test, so none
        // may stay behind after it.
        UMenu::setPopupRunner(previousRunner);
        window->release();
        bar->releaseRef();
        // Messages still waiting are delivered while the display is set, so none is left for the
        // next test.
        FMessenger::instance()->deliverMessages();
        UPlatformDisplay::set(nullptr);
    }
    UMenuBarButton* button(UCustomMenuBar* custom, int32 index)
    {
        // The buttons are the direct subviews in the order of the menus, so index 1 is the button
        // of "QvEdit".
        return static_cast<UMenuBarButton*>(custom->getSubView(index));
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    UMenuBar* bar = nullptr;
    std::vector<UMenu*> menus;
    Target target;
    UMenu::PopupRunner previousRunner;
};

TEST_F(CustomMenuBarTest, OneTextButtonPerMenuAsWideAsItsTitle)
{
    auto* empty = new UMenuBar;
    auto* none = new UCustomMenuBar(R(0, 0, 300, 20), empty, nullptr, 0);
    EXPECT_EQ(none->countSubViews(), 0);
    none->release();
    empty->releaseRef();

    auto* custom = new UCustomMenuBar(R(0, 0, 300, 20), bar, nullptr, 0);
    ASSERT_EQ(custom->countSubViews(), 2);
    EXPECT_TRUE(bar->getState() & UMenuBar::kNoPlatform) << "the bar draws the menus itself";
    int32 x = 0;
    for (int32 i = 0; i < 2; ++i)
    {
        UMenuBarButton* b = button(custom, i);
        EXPECT_EQ(b->getMenu(), menus[size_t(i)]);
        EXPECT_TRUE(b->isA("UTextSwitch") && b->isA("USwitch"));
        UFont font(b->getTextFont());
        // The title's width plus 12. Buttons follow one another without a gap: if the first title
        // is 40 wide, its button is 52 wide and the second starts at 52.
        const int32 expected = font.getStringWidth(b->getTitle().text16()) + 12;
        EXPECT_EQ(b->getFrameRect(), R(x, 0, x + expected, 20)) << "button " << i;
        EXPECT_EQ(b->getTextFlags(), 1);
        Veltraxon::String tip;
        b->getToolTip(tip, Veltraxon::Point());
        EXPECT_EQ(std::u16string(tip.text16()), std::u16string(b->getTitle().text16()));
        x += expected;
    }
    // The bar was made 300 wide and takes on the sum of its button widths.
    EXPECT_EQ(custom->getWidth(), x) << "the bar fits its buttons";

    UView* first = custom->getFirstSubView();
    custom->setMenuBar(bar);
    EXPECT_EQ(custom->getFirstSubView(), first) << "the same bar keeps its buttons";
    auto* other = new UMenuBar;
    // A bar with one menu, so the changed count shows that the two old buttons were replaced and
    // not added to.
    other->addMenu(new UMenu(u"QvOnly"));
    custom->setMenuBar(other);
    EXPECT_EQ(custom->countSubViews(), 1);
    other->releaseRef();
    custom->release();
}

TEST_F(CustomMenuBarTest, BitmapButtonsFallBackToTextOneByOne)
{
    // Only the first menu has a picture in the skin.
    auto* picture = new UDIBitmap(UPoint(30, 18), 32);
    // The name holds the menu's title between "bmMenuBar" and "Button". No such picture exists for
    // "QvEdit", so that button has to show text.
    auto* node = new FBitmapNode("bmMenuBarQvFileButton", u"file.png");
    node->setBitmap(picture);
    picture->releaseRef();
    FResourcesNode* resources = UIWizard::instance()->getDescription()->getRoot()->getResources();
    ASSERT_TRUE(resources->addChild(node));
    // The skin's named pictures load again, as after a skin load: one an
    // earlier test of the process asked for keeps what it found then.
    UIWizard::instance()->notifySkinDependents();
    auto* custom = new UCustomMenuBar(R(0, 0, 300, 20), bar, nullptr, UCustomMenuBar::kTitledBitmaps);
    ASSERT_EQ(custom->countSubViews(), 2);
    EXPECT_NE(button(custom, 0)->getBitmap(), nullptr);
    EXPECT_TRUE(button(custom, 0)->getTitle().isEmpty());
    EXPECT_EQ(button(custom, 0)->getFrameRect().getWidth(), 30) << "as wide as its picture";
    EXPECT_EQ(button(custom, 1)->getBitmap(), nullptr);
    EXPECT_FALSE(button(custom, 1)->getTitle().isEmpty());
    // Starts at 30, right where the button with the picture ends.
    EXPECT_EQ(button(custom, 1)->getFrameRect().left, 30);
    custom->release();
    // The node is taken out of the skin before it is deleted, and the named pictures load again
    // afterwards, so later tests do not find this one.
    resources->removeChild(node);
    delete node;
    UIWizard::instance()->notifySkinDependents();
}

TEST_F(CustomMenuBarTest, AClickPopsTheMenuUpBelowTheButtonAndPerformsTheChoice)
{
    auto* custom = new UCustomMenuBar(R(10, 5, 300, 25), bar, nullptr, 0);
    window->addView(custom);
    std::vector<UPoint> where;
    std::vector<UMenu*> shown;
    // Takes the place of the real popup: it notes menu and position and returns the first item's
    // tag, as if the user had chosen it.
    UMenu::setPopupRunner(
        [&](UMenu& menu, const UPoint& at)
        {
            shown.push_back(&menu);
            where.push_back(at);
            EXPECT_EQ(custom->getOpenMenu(), &menu);
            return menu.getItem(0)->getTag();
        });
    // Made inactive on purpose, as the last check can only show a change if the flag was set
    // before.
    UController::instance().setInactive(true);
    UMenuBarButton* second = button(custom, 1);
    second->onMouseDown(Veltraxon::Point(2, 2));
    // onMouseDown returns only when the menu is closed and the choice performed, so the results
    // can be checked right away.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], menus[1]);
    // Screen position from window, bar and button: 100 + 5 + 19 = 124 is the last row of the 20
    // high button.
    EXPECT_EQ(where[0], UPoint(100 + 10 + second->getFrameRect().left, 100 + 5 + 19))
        << "its bottom-left corner";
    EXPECT_EQ(target.tags, std::vector<int32>{21});
    EXPECT_EQ(custom->getOpenMenu(), nullptr);
    EXPECT_FALSE(second->isPressed());
    EXPECT_FALSE(UController::instance().isInactive()) << "the application counts as active for the menu";
}

TEST_F(CustomMenuBarTest, HoveringAnotherButtonOpensItsMenuOnceTheOpenOneClosed)
{
    auto* custom = new UCustomMenuBar(R(0, 0, 300, 20), bar, nullptr, 0);
    window->addView(custom);
    std::vector<UMenu*> shown;
    int32 retries = 0;
    UMenu::setPopupRunner(
        [&](UMenu& menu, const UPoint&)
        {
            shown.push_back(&menu);
            if (&menu == menus[0])
            {
                // The pointer moves onto the second button while the first menu is open.
                button(custom, 1)->onMouseEnter(Veltraxon::Point(1, 1));
                for (int i = 0; i < 3; ++i)
                {
                    // While the first menu is open, each delivery leaves a message waiting again:
                    // the button keeps asking until the bar is free.
                    EXPECT_TRUE(FMessenger::instance()->hasMessages(button(custom, 1)));
                    FMessenger::instance()->deliverMessages();
                    ++retries;
                }
                EXPECT_EQ(shown.size(), 1u) << "nothing else opens while a menu is open";
            }
            return -1;
        });
    // Returns after the runner, so the first menu is closed from here on and the waiting message
    // can open the second with the next delivery.
    button(custom, 0)->openMenu();
    EXPECT_EQ(retries, 3);
    FMessenger::instance()->deliverMessages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], menus[1]);
    EXPECT_TRUE(target.tags.empty()) << "both were closed without a choice";

    // Hovering the button of the open menu itself asks for nothing.
    UMenu::setPopupRunner(
        [&](UMenu&, const UPoint&)
        {
            button(custom, 0)->onMouseEnter(Veltraxon::Point(1, 1));
            EXPECT_FALSE(FMessenger::instance()->hasMessages(button(custom, 0)));
            return -1;
        });
    button(custom, 0)->openMenu();
}

TEST_F(CustomMenuBarTest, AsTheWindowsMenuBarItIsInstalledWhileAttached)
{
    auto* custom = new UCustomMenuBar(R(0, 0, 300, 20), bar, nullptr, 0);
    // The flag alone installs nothing. The bar reaches the window once the view is in it and the
    // window is shown, and leaves it when the window is hidden or the flag is cleared.
    custom->setWindowMenuBar(true);
    EXPECT_EQ(window->getMenuBar(), nullptr) << "not in a window yet";
    window->addView(custom);
    window->show();
    EXPECT_EQ(window->getMenuBar(), bar);
    EXPECT_TRUE(bar->isInstalled());
    window->hide();
    EXPECT_EQ(window->getMenuBar(), nullptr);
    window->show();
    EXPECT_EQ(window->getMenuBar(), bar);
    custom->setWindowMenuBar(false);
    EXPECT_EQ(window->getMenuBar(), nullptr);
}

TEST_F(CustomMenuBarTest, ButtonsSizeByTheirAttachment)
{
    struct Case
    {
        uint16 attachment;
        R expected;
    };
    // Serves only to find the font the buttons use, from which the expected width is worked out.
    UMenuBarButton probe(R(0, 0, 0, 20), nullptr, menus[0], u"QvFile");
    UFont font(probe.getTextFont());
    const int32 width = font.getStringWidth(u"QvFile") + 12;
    // The left edge stays at 100, the right edge at 200, or without attachment the middle at 150.
    // With a width of 51 the last case gives 150 - 25 = 125 to 176.
    const Case cases[] = {{UView::kAttachLeft, R(100, 0, 100 + width, 20)},
                          {UView::kAttachRight, R(200 - width, 0, 200, 20)},
                          {0, R(150 - width / 2, 0, 150 - width / 2 + width, 20)}};
    for (const Case& c : cases)
    {
        UMenuBarButton b(R(100, 0, 200, 20), nullptr, menus[0], u"QvFile");
        b.setAttachment(c.attachment);
        b.sizeToFit(0, 0);
        EXPECT_EQ(b.getFrameRect(), c.expected) << c.attachment;
    }
    // Without a title there is nothing to measure, so sizeToFit leaves the frame as it is.
    UMenuBarButton untitled(R(100, 0, 200, 20), nullptr, menus[0], nullptr);
    untitled.sizeToFit(0, 0);
    EXPECT_EQ(untitled.getFrameRect(), R(100, 0, 200, 20));
}

TEST_F(CustomMenuBarTest, TheBarLooksLikeItsReference)
{
    auto* custom = new UCustomMenuBar(R(0, 0, 300, 22), bar, nullptr, 0);
    window->setBackgroundBrush(UBrush(UColor::kWhite));
    window->addView(custom);
    window->show();
    // The drawing has to be done before the display's picture is read below.
    window->updateNow(true);
    Platform::Image picture;
    ASSERT_TRUE(display.readPicture(window->getPlatformWindow(), picture));
    Platform::Image strip;
    // Only the bar is compared, in its fitted width and not the 300 it was made with. It sits at
    // the window's origin, so pixels are copied without an offset.
    ASSERT_TRUE(strip.allocate(custom->getWidth(), 22));
    for (int32 y = 0; y < 22; ++y)
        for (int32 x = 0; x < strip.getWidth(); ++x)
            strip.setPixel(x, y, picture.getPixel(x, y));
    EXPECT_EQ(QuivraTesting::compareWithReference(strip, QUIVRA_GUI_TEST_DATA, "custommenubar"), "");
}

} // namespace CustomMenuBarTesting
