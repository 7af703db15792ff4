// The filter panel on a real X server, built from the program skin's rows
// and button bitmaps under a test template of the panel's own part (the
// browser window that holds it comes later): the detail search with two
// rows against a reference picture; a row appended and one removed by real
// clicks on their buttons; and the attribute selector opening under the
// attribute field of the row clicked.

#include "browser/browsertesting.h"
#include "filtertesting.h"

#include "media/attributes/mediadefaults.h"
#include "media/browser/attributeselector.h"
#include "media/filters/filtercontroller.h"
#include "media/filters/searchfiltercontroller.h"

#include "audio/media/mediafilter.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uswitch.h"
#include "gui/description/fresourcenodes.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupselector.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/skintemplate.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;

namespace filterpanel_x11
{

XvfbServer& panelServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// SetUp declares a bitmap resource for each name listed here, loadProgramBitmaps fills it and
// TearDown takes it out again. A further button needs only its name here, provided a PNG of that
// name lies among the program's pictures.
constexpr const char* kPanelButtons[] = {"bmMBRemoveFilterButton", "bmMBAppendFilterButton"};

// Each test gets its own display connection, event loop, skin and panel, but the wizard's
// description, the desktop, the messenger and the media defaults are shared by the whole process.
// What SetUp puts into them TearDown has to take out, or the next test starts with it.
class X11FilterPanelTest : public AttributeTesting::StandardRegistry
{
protected:
    // The window's place on the screen. The selector test computes its click and the expected
    // pop-up corner from these two, so the window must not be placed by other numbers.
    static constexpr int kLeft = 100;
    static constexpr int kTop = 110;

    void SetUp() override
    {
        StandardRegistry::SetUp();
        // The single instance is thrown away first, so the standard entries are registered into an
        // empty one. The selector test adds a filter attribute, which must not show in another
        // test.
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults::instance().registerStandardEntries();
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        // Only the raw pointer is handed over; the unique_ptr stays the owner. That is why
        // TearDown sets the platform display back to null before the fixture's members are
        // destroyed.
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        loop = std::make_unique<Platform::EventLoop>(display.get());
        // One skin text carries the two bitmap entries and the program's three templates. The
        // bitmaps have to be parsed before loadProgramBitmaps, which looks their nodes up by name
        // and fails if they are absent.
        std::string skin = "<skin><resources>";
        for (const char* name : kPanelButtons)
            skin += std::string("<bitmap name='") + name + "' path='" + name + ".png'/>";
        skin += "</resources><templates>";
        for (const char* name : {"MultiAttributeFilter", "NameFilter", "AttributeSelector"})
        {
            const std::string found = BrowserTesting::programTemplate(name);
            // A fatal failure here ends SetUp early and skips the test body, yet TearDown still
            // runs. It must therefore cope with a panel, template or loop that was never made.
            ASSERT_FALSE(found.empty()) << name;
            skin += found;
        }
        skin += "</templates></skin>";
        UIWizard::instance()->parseText(skin.c_str());
        loadProgramBitmaps();
        panelTemplate = std::make_unique<QuivraTesting::SkinTemplate>(FilterTesting::kPanelTemplate,
                                                                      FilterTesting::kPanelTemplateSize,
                                                                      FilterTesting::kPanelTemplateBody);
        panel = FilterTesting::make<WzMedia::FilterController>("WzMedia::FilterController");
    }
    void TearDown() override
    {
        // The runner set by the selector test captures that test's local variables by reference.
        // They are gone by now, so it is dropped before anything below can open or drive a pop-up.
        UPopupSelector::setRunner(nullptr);
        UController& controller = UController::instance();
        // The focus and the mouse buttons are kept by the shared controller. The focus view may
        // lie in a window about to close, and the clicks of one test must not count as held
        // buttons in the next.
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        // The windows go while the panel still lives, because their views have it and its row
        // editors as controllers. The first delivery lets what closing posted reach a living
        // panel, and the second takes what its release leaves behind.
        UDesktop::closeAll();
        deliver();
        if (panel) panel->releaseRef();
        deliver();
        panelTemplate.reset();
        UIDescription* description = UIWizard::instance()->peekDescription();
        // The search runs again until the name is no longer found, so nodes left twice under one
        // name go too. A node that has no parent or cannot be removed ends the loop, since the
        // same node would be found forever. It is deleted only once its parent has let go of it.
        for (const char* name : kPanelButtons)
            while (FBitmapNode* node = description ? description->findBitmapNode(name) : nullptr)
            {
                if (!node->getParent() || !node->getParent()->removeChild(node)) break;
                delete node;
            }
        UGuiDescription::notifySkinChanged();
        // The loop was built on the display's pointer, so it goes first. The display itself is
        // closed with the fixture's members, after this function.
        loop.reset();
        UPlatformDisplay::set(nullptr);
        WzMedia::MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
    // The program's own pictures of the row buttons.
    static void loadProgramBitmaps()
    {
        UIDescription* description = UIWizard::instance()->peekDescription();
        for (const char* name : kPanelButtons)
        {
            FBitmapNode* node = description ? description->findBitmapNode(name) : nullptr;
            ASSERT_NE(node, nullptr) << name;
            Platform::Image picture;
            const std::string path =
                std::string(QUIVRA_ORLIN_TEST_DATA) + "/../../../../tessel/program/" + name + ".png";
            // The file is named after the bitmap: the node bmMBRemoveFilterButton gets
            // bmMBRemoveFilterButton.png. The path climbs from the test data to the program's own
            // folder, so a changed program picture also changes what the reference picture is
            // compared with.
            ASSERT_TRUE(QuivraTesting::readPng(path, picture)) << path;
            auto* bitmap = new UDIBitmap;
            bitmap->setFromImage(picture);
            node->setBitmap(bitmap);
            bitmap->release();
        }
        UGuiDescription::notifySkinChanged();
    }
    static const std::string& server() { return panelServer().getDisplayName(); }
    static void deliver()
    {
        // Delivering a message can defer a notice, and a flushed notice can post a message, so the
        // two take turns. Four rounds settle short chains and keep a chain that feeds itself from
        // hanging the test.
        for (int i = 0; i < 4; ++i)
        {
            FMessenger::instance()->deliverMessages();
            FDependencies::instance()->flushDeferred();
        }
    }
    // A busy machine is slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        // The steady clock does not jump when the system time is set, so the deadline holds.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before the deadline and before any event is taken. One that
        // already holds returns true at once, and one that comes true in the last round still
        // counts.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            deliver();
        }
        return true;
    }
    // The panel's part in a window of its size; the posted set-up builds
    // the rows.
    void show()
    {
        UView* part =
            UIWizard::instance()->createView(FilterTesting::kPanelTemplate, static_cast<IController*>(panel));
        ASSERT_NE(part, nullptr);
        // The template's size 0,0,440,200 gives a width of 440 and a height of 200, so the window
        // covers 100,110 to 540,310. The rectangle takes edges, not a width and height.
        const URect size = part->getFrameRect();
        window = new UWindow(URect(kLeft, kTop, kLeft + size.getWidth(), kTop + size.getHeight()),
                             u"filter panel");
        window->addView(part);
        // The row container is there only after the posted set-up has run. Delivering before the
        // window is shown makes the first painting include the rows.
        deliver();
        ASSERT_NE(panel->getRowContainer(), nullptr);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        // The test's own grabs and checks go to the X server directly and need its window id, not
        // the library's handle.
        native = display->getNativeWindow(window->getPlatformWindow());
        // Two things have to hold: the server has mapped the window, so that clicks land on it,
        // and no part waits for painting, so that a grab shows finished content.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    Platform::Image shot()
    {
        // Pending changes are delivered before the whole window is invalidated, so the painting
        // waited for below already includes them.
        deliver();
        window->invalidate();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server(), native, image));
        return image;
    }
    // The detail search with two rows, shown.
    void showTwoRows()
    {
        // The filter is complete before the panel sees it, and the panel has it before show()
        // builds the views. Each search is rebuilt after its text and attribute are set. The test
        // then drops its own reference to the filter.
        auto* filter = new WzMedia::AdvancedFilter;
        for (const char* text : {"kick", "snare"})
        {
            auto* search = new WzMedia::MultiAttributeFilter;
            search->searchString.assign(text);
            search->addAttribute("FileName");
            search->rebuild();
            filter->addFilter(search);
        }
        panel->setFilterMethod(0);
        panel->setFilter(filter, false);
        filter->releaseRef();
        show();
        ASSERT_EQ(rows().size(), 2u);
    }
    // The list is a snapshot of the container's children in their order. Appending or removing a
    // row outdates it, so the tests call this again after each click instead of keeping a row.
    std::vector<UView*> rows() const
    {
        std::vector<UView*> out;
        for (UView* row : panel->getRowContainer()->subViews())
            out.push_back(row);
        return out;
    }
    // Only the row's direct children are looked at, and the tag compared is that of the switch's
    // value. The class is checked before the cast because a row also holds other controls. The
    // answer is null when no switch has the tag.
    static USwitch* button(UView* row, int32 tag)
    {
        for (UView* child : row->subViews())
            if (child->isA("USwitch") && static_cast<USwitch*>(child)->getValue()->getTag() == tag)
                return static_cast<USwitch*>(child);
        return nullptr;
    }
    // The middle of a view on the screen.
    static Veltraxon::Point middleOf(UView* view)
    {
        // The point starts in the view's own coordinates and localToGlobal rewrites it in place.
        // For a view of 20 x 10 it starts as 10,5 and leaves as that spot on the screen, which is
        // what a faked click needs.
        Veltraxon::Point p(view->getWidth() / 2, view->getHeight() / 2);
        view->localToGlobal(p);
        return p;
    }
    std::vector<std::string> searchTexts() const
    {
        std::vector<std::string> out;
        for (UView* row : rows())
        {
            // The texts are read from the row editors' values, as the user would see them, and not
            // from the panel's filter. The controller comes as an interface, so it is cast by
            // class name first.
            auto* controller = static_cast<WzMedia::FilterEditController*>(CmObject::castFromUnknown(
                static_cast<UBaseView*>(row)->getController(), "WzMedia::FilterEditController"));
            out.push_back(FilterTesting::text(controller->findValue("searchString")));
        }
        return out;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    std::unique_ptr<QuivraTesting::SkinTemplate> panelTemplate;
    // The fixture holds one reference to the panel, released in TearDown. The window is never
    // deleted here; it leaves through UDesktop::closeAll.
    WzMedia::FilterController* panel = nullptr;
    UWindow* window = nullptr;
    unsigned long native = 0;
};

TEST_F(X11FilterPanelTest, TheDetailSearchWithTwoRowsAndTheirButtons)
{
    // An empty result means that the picture matches; otherwise the text tells the difference and
    // appears in the failure.
    showTwoRows();
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "filter-panel-two-rows"),
              "");
}

TEST_F(X11FilterPanelTest, ClicksOnTheButtonsAppendAndRemoveRows)
{
    showTwoRows();
    // The last row's append button lies over its remove button.
    const Veltraxon::Point append = middleOf(button(rows()[1], WzMedia::FilterController::kAppendTag));
    // The click goes through the X server and comes back as an event, so nothing has happened yet
    // when this returns. The wait below pumps the loop until the row count changes.
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), append.x, append.y, 1));
    ASSERT_TRUE(runUntil([&] { return rows().size() == 3; })) << "no row appended";
    EXPECT_EQ(searchTexts(), (std::vector<std::string>{"kick", "snare", ""}));
    EXPECT_EQ(rows()[2]->getFrameRect().top, rows()[1]->getFrameRect().bottom);

    // The spot is worked out after the append, because a new row may move the others.
    const Veltraxon::Point remove = middleOf(button(rows()[0], WzMedia::FilterController::kRemoveTag));
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), remove.x, remove.y, 1));
    ASSERT_TRUE(runUntil([&] { return rows().size() == 2; })) << "no row removed";
    EXPECT_EQ(searchTexts(), (std::vector<std::string>{"snare", ""}));
    auto* filter = static_cast<WzMedia::CompoundFilter*>(panel->getFilter());
    ASSERT_NE(filter, nullptr);
    // Taking away the view is not enough: the search for "kick" has to leave the panel's filter as
    // well, or the panel would go on filtering by a row nobody sees. Parts of other classes are
    // passed over, as they have no search string.
    for (int32 i = 0; i < filter->countFilters(); ++i)
        if (filter->getFilter(i)->isA("WzMedia::MultiAttributeFilter"))
            EXPECT_NE(AttributeTesting::utf8(
                          static_cast<WzMedia::MultiAttributeFilter*>(filter->getFilter(i))->searchString),
                      "kick");
    EXPECT_EQ(rows()[0]->getFrameRect().top, 0) << "the rows closed up";
}

TEST_F(X11FilterPanelTest, TheAttributeSelectorOpensUnderTheClickedRowsAttributeField)
{
    showTwoRows();
    // The attribute has to be among the filter attributes before the click, since the selector
    // opened by it is to offer it for ticking.
    WzMedia::MediaDefaults::instance().addFilterAttribute("MediaComment");
    UView* second = rows()[1];
    auto* editor = static_cast<WzMedia::MultiAttrFilterController*>(CmObject::castFromUnknown(
        static_cast<UBaseView*>(second)->getController(), "WzMedia::MultiAttrFilterController"));
    ASSERT_NE(editor, nullptr);
    int opened = 0;
    Veltraxon::Point at;
    // The runner plays the user inside the open pop-up. It notes the corner, ticks the attribute,
    // presses OK through the button's value and delivers the messages, so the choice has arrived
    // before it returns.
    UPopupSelector::setRunner(
        [&](UPopupSelector&, UPopupSelectorWindow& popup)
        {
            ++opened;
            at = Veltraxon::Point(popup.getFrameRect().left, popup.getFrameRect().top);
            editor->getAttributeSelector()->tickAttribute("MediaComment");
            editor->getAttributeSelector()->findValueByTag(WzMedia::AttributeSelector::kOkTag)->editValue(1);
            FMessenger::instance()->deliverMessages();
            return false;
        });
    // The attribute field of the template: 2,2 140 x 18 in the row.
    const int32 rowTop = kTop + 24 + second->getFrameRect().top;
    // The click hits the middle of the field: 100 + 2 + 70 = 172 across and 11 below the row's
    // top. The row's top on the screen is the window's 110, the container's 24 and the row's own
    // offset.
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), kLeft + 2 + 70, rowTop + 2 + 9, 1));
    ASSERT_TRUE(runUntil([&] { return opened > 0; })) << "no pop-up";
    EXPECT_EQ(opened, 1);
    // The field's inner corner, inside its 2-pixel border: the pop-up hangs
    // from the bottom of the clicked row's field, not the first row's.
    EXPECT_EQ(at.x, kLeft + 2 + 2);
    // This comes to 18 below the row's top. The first row begins at 110 + 24 = 134, so a pop-up
    // hung there by mistake would be at 152 and fail.
    EXPECT_EQ(at.y, rowTop + 2 + 18 - 2);
    EXPECT_EQ(FilterTesting::text(editor->findValue("attributeEdit")), "Comment");
    EXPECT_EQ(
        FilterTesting::text(static_cast<WzMedia::FilterEditController*>(
                                CmObject::castFromUnknown(static_cast<UBaseView*>(rows()[0])->getController(),
                                                          "WzMedia::FilterEditController"))
                                ->findValue("attributeEdit")),
        "Name")
        << "the other row keeps its attribute";
}

} // namespace filterpanel_x11
