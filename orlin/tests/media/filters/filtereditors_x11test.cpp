// The filter editors' rows built from the program's skin on a real X server:
// a detail search row with its attributes and text, and the advanced
// editor's rows (a text search, a range, an "is empty" search) stacked as
// the filter panel stacks them; and the attribute button pressed by a real
// click, which opens the attribute selector's pop-up.

#include "browser/browsertesting.h"

#include "media/attributes/mediadefaults.h"
#include "media/browser/attributeselector.h"
#include "media/filters/filtereditcontroller.h"
#include "media/filters/searchfiltercontroller.h"

#include "audio/media/mediafilter.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upopupselector.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;

namespace filtereditors_x11
{

XvfbServer& filterServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Joins the filter editors to a real display: SetUp() prepares display, event loop and skin,
// show() puts row views into a window, and shot() reads the picture back from the server. A test
// has to call show() first, since shot() works on the window and native it sets.
class X11FilterEditorsTest : public AttributeTesting::StandardRegistry
{
protected:
    // The window's place on the screen. The click test adds these to a position inside the window,
    // because fakeClick() takes screen coordinates.
    static constexpr int kLeft = 120;
    static constexpr int kTop = 140;

    void SetUp() override
    {
        StandardRegistry::SetUp();
        // The shared instance may still hold entries from an earlier test. Destroying it first
        // means that the standard entries are registered on a new one.
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults::instance().registerStandardEntries();
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        loop = std::make_unique<Platform::EventLoop>(display.get());
        // The three templates are joined into one skin document and parsed once. The first two are
        // for filter rows, the third for the pop-up of the click test. A template that is not
        // found ends the setup here with its name.
        std::string skin = "<skin><templates>";
        for (const char* name : {"MultiAttributeFilter", "NameFilter", "AttributeSelector"})
        {
            const std::string found = BrowserTesting::programTemplate(name);
            ASSERT_FALSE(found.empty()) << name;
            skin += found;
        }
        skin += "</templates></skin>";
        UIWizard::instance()->parseText(skin.c_str());
    }
    void TearDown() override
    {
        // The runner goes first: the click test's lambda refers to that test's local variables,
        // which are gone by now.
        UPopupSelector::setRunner(nullptr);
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        // The windows close while display and loop still exist, and notices they leave behind are
        // flushed before either goes. The display object itself lives on until the fixture is
        // destroyed.
        UDesktop::closeAll();
        FDependencies::instance()->flushDeferred();
        loop.reset();
        UPlatformDisplay::set(nullptr);
        WzMedia::MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }
    static const std::string& server() { return filterServer().getDisplayName(); }
    // A busy machine is slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before the deadline and before any event is handled, so one that
        // already holds returns true at once. Events reach the windows just while this loop runs;
        // nothing is painted or clicked between calls.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // The rows one under the other in a window of their size.
    void show(const std::vector<UView*>& rows)
    {
        // The window gets the widest row's width and the sum of the heights. Rows 20 and 30 high
        // make a window 50 high, with tops at 0 and 20.
        int32 width = 0, height = 0;
        for (UView* row : rows)
        {
            width = std::max(width, row->getFrameRect().getWidth());
            height += row->getFrameRect().getHeight();
        }
        window = new UWindow(URect(kLeft, kTop, kLeft + width, kTop + height), u"filters");
        int32 top = 0;
        for (UView* row : rows)
        {
            const int32 rowHeight = row->getFrameRect().getHeight();
            // The row keeps its own width and height; just its position changes.
            row->setFrameRect(URect(0, top, row->getFrameRect().getWidth(), top + rowHeight), false);
            window->addView(row);
            top += rowHeight;
        }
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        // Both conditions are needed: the server must report the window as viewable, and no area
        // may be left to repaint. A window that has just appeared can still be waiting for its
        // first painting.
        ASSERT_TRUE(runUntil(
            [&]
            {
                return QuivraTesting::isViewable(server(), native) &&
                       display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
            }));
    }
    Platform::Image shot()
    {
        // Deferred notices go first, so that changes they make to the views are part of the
        // repaint. The picture is taken once the update region is empty again.
        FDependencies::instance()->flushDeferred();
        window->invalidate();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        Platform::Image image;
        // An EXPECT rather than an ASSERT, because the ASSERT macros work only in functions that
        // return nothing.
        EXPECT_TRUE(QuivraTesting::grabWindow(server(), native, image));
        return image;
    }
    static WzMedia::MultiAttributeFilter* search(const char* text, int32 op, std::vector<const char*> ids)
    {
        auto* filter = new WzMedia::MultiAttributeFilter;
        filter->op = op;
        filter->searchString.assign(text);
        for (const char* id : ids)
            filter->addAttribute(id);
        // Comes last, after operator, text and attributes are all set on the fields.
        filter->rebuild();
        return filter;
    }

    // Declared before loop, which was given a plain pointer to it. Members are destroyed in
    // reverse order, so the loop goes first even if TearDown() did not reset it.
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    unsigned long native = 0;
};

TEST_F(X11FilterEditorsTest, ASearchRowShowsItsAttributesOperatorAndText)
{
    auto* editor = static_cast<WzMedia::MultiAttrFilterController*>(
        FClassRegistry::instance()->createInstance("WzMedia::MultiAttrFilterController"));
    WzMedia::MultiAttributeFilter* filter =
        search("kick", WzMedia::Condition::kContains, {"FileName", "MediaComment"});
    editor->setFilter(filter);
    filter->releaseRef();
    UView* row = editor->createView();
    ASSERT_NE(row, nullptr);
    EXPECT_NE(editor->getSearchStringView(), nullptr) << "the search field is known to the panel";
    show({row});
    // compareWithReference() answers with text, and an empty one means a match. The editor is
    // released after the picture, as the row shows its values.
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "filter-search-row"), "");
    editor->releaseRef();
}

TEST_F(X11FilterEditorsTest, TheAdvancedEditorStacksItsRows)
{
    auto* root = static_cast<WzMedia::PrimaryFilterEditController*>(
        FClassRegistry::instance()->createInstance("WzMedia::AdvancedFilterController"));
    root->buildFixedSubEditors();
    auto* filter = new WzMedia::AdvancedFilter;
    filter->addFilter(search("kick", WzMedia::Condition::kContains, {"FileName"}));
    auto* range = new WzMedia::MultiAttributeFilter;
    // The operator field also carries the range mode; the limits then take the place of the search
    // text. One limit is a whole number and the other a fraction, so the row has to show both
    // kinds.
    range->op = WzMedia::MultiAttributeFilter::kRangeMode;
    range->lowerLimit = Variant(int64(120));
    range->upperLimit = Variant(130.5);
    range->addAttribute("MusicalTempo");
    range->rebuild();
    filter->addFilter(range);
    filter->addFilter(search("", WzMedia::Condition::kIsEmpty, {"MediaComment"}));
    ASSERT_TRUE(root->setFilter(filter));
    filter->releaseRef();
    // The modes follow the operators once the values' notices are delivered.
    FDependencies::instance()->flushDeferred();
    std::vector<UView*> rows;
    root->collectViews(rows);
    // The root has four sub-editors, the fixed type switches and three rows, but collectViews()
    // yields just the rows' views.
    ASSERT_EQ(rows.size(), 3u) << "three search rows; the type switches have no row";
    show(rows);
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "filter-advanced-editor"),
              "");
    root->releaseRef();
}

TEST_F(X11FilterEditorsTest, AClickOnTheAttributeButtonOpensTheSelector)
{
    auto* editor = static_cast<WzMedia::MultiAttrFilterController*>(
        FClassRegistry::instance()->createInstance("WzMedia::MultiAttrFilterController"));
    UView* row = editor->createView();
    ASSERT_NE(row, nullptr);
    show({row});
    // Registered before the click, so it is in place when the pop-up opens and tickAttribute()
    // asks for it by the same id.
    WzMedia::MediaDefaults::instance().addFilterAttribute("MediaComment");
    // The pop-up is played: the user ticks "Comment" and accepts.
    int opened = 0;
    // The runner stands in for the user. It is called from within runUntil() below, when the click
    // reaches the button, and works on the selector the editor has just opened.
    UPopupSelector::setRunner(
        [&](UPopupSelector&, UPopupSelectorWindow&)
        {
            ++opened;
            WzMedia::AttributeSelector* selector = editor->getAttributeSelector();
            selector->tickAttribute("MediaComment");
            selector->findValueByTag(WzMedia::AttributeSelector::kOkTag)->editValue(1);
            // The posted close arrives with the next delivery.
            FMessenger::instance()->deliverMessages();
            return false;
        });
    // The button's middle on the screen.
    const int32 x = kLeft + 2 + 70;
    const int32 y = kTop + 2 + 9;
    // The click goes through the X server, so it comes back as an ordinary display event and takes
    // the whole way through the event loop to the button.
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), x, y, 1));
    ASSERT_TRUE(runUntil([&] { return opened > 0; })) << "no pop-up";
    EXPECT_EQ(opened, 1);
    Veltraxon::String title;
    editor->findValue("attributeEdit")->toString(title);
    title.toMultiByte();
    // The button shows the attribute's title, "Comment", not its id "MediaComment". The string is
    // converted first because text8() reads the 8-bit form.
    EXPECT_EQ(std::string(title.text8()), "Comment");
    editor->releaseRef();
}

} // namespace filtereditors_x11
