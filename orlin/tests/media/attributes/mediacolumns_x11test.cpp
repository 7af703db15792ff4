// Media columns on a real X server: the entry column's two-level menu is
// chosen by clicks, and a rating is dragged across its cell with the button
// held, as the user does it.

#include "attributetesting.h"

#include "media/attributes/columnhandlers.h"

#include "audio/media/fcategorytree.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using QuivraTesting::XvfbServer;

namespace mediacolumns_x11
{

XvfbServer& mediaColumnsServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

constexpr int32 kColumnWidth = 140;
constexpr int32 kRowHeight = 18;
const char* const kColumns[] = {"MusicalInstrument", "MediaRating"};

// A media list: its columns' handlers draw the cells, and a click on a cell
// edits it, with the list as the edit context.
class MediaColumnsDef : public UMatrixDef
{
public:
    explicit MediaColumnsDef(std::vector<WzMedia::IAttributes*> media) : media(std::move(media)) {}
    CmObject* clone() const override { return nullptr; }
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override
    {
        URect drawn(cell);
        handler(column)->drawCell(media[size_t(row)], port, drawn);
        return true;
    }
    bool cellClicked(const URect& cell, int32 column, int32 row, bool /*byKeyboard*/) override
    {
        if (column < 0 || row < 0 || row >= int32(media.size())) return false;
        ++clicks;
        return handler(column)->editCell(media[size_t(row)], cell, this, row);
    }
    bool notify(FMessage& message) override
    {
        if (message.isMessage("editDone")) ++editDone;
        return true;
    }
    static WzMedia::AttributeHandler* handler(int32 column)
    {
        return WzMedia::AttributeRegistry::instance().findHandler(kColumns[column], false);
    }
    std::vector<WzMedia::IAttributes*> media;
    int clicks = 0;
    int editDone = 0;
};

// Runs its step on the idle passes, also those of a drag's own loop, which
// holds the GUI thread until the button goes up.
class PointerHand : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        if (step) step();
        return true;
    }
    std::function<void()> step;
};

class X11MediaColumnsTest : public AttributeTesting::StandardRegistry
{
protected:
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;

    void SetUp() override
    {
        AttributeTesting::StandardRegistry::SetUp();
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        previousFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setTimeout(60000);
        loop = std::make_unique<Platform::EventLoop>(display.get());
        first.setAttribute("MusicalCategory", Variant("Keys"), 0);
        first.setAttribute("MusicalInstrument", Variant("Keys|Organ"), 0);
        first.setAttribute("MediaRating", Variant(int64(0)), 0);
        definition = new MediaColumnsDef({&first});
        auto* columns = new UColumnList(0);
        for (int32 column = 0; column < 2; ++column) columns->addColumn(kColumnWidth, nullptr, -1, 0);
        window = new UWindow(URect(kLeft, kTop, kLeft + 2 * kColumnWidth + 40, kTop + 120), u"media");
        view = new UMatrixView(URect(0, 0, 2 * kColumnWidth, 4 * kRowHeight), 0, definition, columns, -1, 0);
        view->setRowHeight(kRowHeight);
        window->addView(view);
        view->setRowCount(1);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        ASSERT_TRUE(runUntil([&] {
            return QuivraTesting::isViewable(server(), native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        }));
        UController::instance().addIdleClient(&hand);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&hand);
        if (helper.joinable()) helper.join();
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setTimeout(-1);
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        loop.reset();
        UPlatformMenu::setFactory(previousFactory);
        UPlatformDisplay::set(nullptr);
        FCategoryTree::destroy();
        AttributeTesting::StandardRegistry::TearDown();
    }
    static const std::string& server() { return mediaColumnsServer().getDisplayName(); }
    // A busy machine is slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    int xdotool(const std::string& arguments, std::string* output = nullptr)
    {
        return QuivraTesting::runWithDisplay(server(), "xdotool " + arguments, output);
    }
    // The window under a point of the screen (the pointer moved there).
    static unsigned long windowAt(int x, int y)
    {
        std::string out;
        if (QuivraTesting::runWithDisplay(server(), "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                                         " getmouselocation",
                                          &out) != 0)
            return 0;
        const size_t at = out.find("window:");
        return at == std::string::npos ? 0 : std::stoul(out.substr(at + 7));
    }
    // A cell's bottom-left corner on the screen.
    UPoint cellCorner(int32 column)
    {
        Veltraxon::Point corner(column * kColumnWidth, kRowHeight);
        view->getMatrixClient()->localToGlobal(corner);
        return UPoint(corner.x, corner.y);
    }
    Platform::Image shot()
    {
        for (int i = 0; i < 5; ++i)
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server(), native, image));
        return image;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UPlatformMenu::Factory previousFactory = nullptr;
    WzMedia::PAttributes first;
    MediaColumnsDef* definition = nullptr;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    unsigned long native = 0;
    PointerHand hand;
    std::thread helper;
};

TEST_F(X11MediaColumnsTest, AnInstrumentIsChosenFromItsCategorysSubmenuByClicks)
{
    // Categories of our own beside whatever the vocabulary holds.
    FCategoryTree::destroy();
    UNode* root = FCategoryTree::instance().getRoot();
    auto* whistles = new CategoryNode(Veltraxon::String(u"Whistles"), root);
    root->addChild(whistles);
    for (const char16* name : {u"Low", u"High"}) whistles->addChild(new TypeNode(Veltraxon::String(name), whistles));
    root->addChild(new CategoryNode(Veltraxon::String(u"Noises"), root));

    std::atomic<bool> clicked{false};
    std::string problem;
    Platform::Image submenu;
    int popups = 0;
    UX11PlatformMenu::setOpenHook([&](UMenuPopupWindow& popup) {
        // The submenu is told as well; the helper plays it from the screen.
        if (++popups > 1) return;
        const URect frame = popup.getFrameRect();
        const std::vector<UMenuPopupWindow::Row> rows = popup.getRows();
        const UMenuPopupWindow::Row* category = nullptr;
        for (const UMenuPopupWindow::Row& each : rows)
            if (each.title == u"Whistles") category = &each;
        if (!category || rows.empty())
        {
            problem = "no Whistles row";
            QuivraTesting::fakeKey(server(), "Escape");
            return;
        }
        const int categoryY = frame.top + (category->rect.top + category->rect.bottom) / 2;
        // The submenu opens beside its entry; its rows lie as this menu's
        // rows do, from its top.
        const int rowHeight = rows[0].rect.bottom - rows[0].rect.top;
        const int entryX = frame.right + 30;
        const int entryY = frame.top + category->rect.top + rows[0].rect.top + rowHeight + rowHeight / 2;
        const int x = frame.left + 30;
        // The entry's row in the submenu's own coordinates.
        const int entryRowY = rows[0].rect.top + rowHeight + rowHeight / 2;
        helper = std::thread([&, x, categoryY, entryX, entryY, entryRowY] {
            const unsigned long before = windowAt(entryX, entryY);
            QuivraTesting::fakeClick(server(), x, categoryY, 1);
            // Wait for the submenu over the entry's place, holding the input
            // (it is drawn by then).
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            unsigned long shown = before;
            while (shown == before && std::chrono::steady_clock::now() < end) shown = windowAt(entryX, entryY);
            if (shown == before || !QuivraTesting::waitForKeyboardGrab(server(), 60))
            {
                problem = "the submenu did not open";
                QuivraTesting::fakeKey(server(), "Escape");
                return;
            }
            // The pointer rests on the entry: its row lights up once the
            // submenu has read the pointer's arrival.
            auto lit = [&] {
                if (!QuivraTesting::grabWindow(server(), shown, submenu)) return false;
                const uint32 pixel = submenu.getPixel(4, entryRowY);
                return int(pixel & 0xFF) > int((pixel >> 16) & 0xFF) + 60;
            };
            while (!lit() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
            QuivraTesting::fakeClick(server(), entryX, entryY, 1);
            clicked = true;
        });
    });
    EXPECT_TRUE(definition->handler(0)->editCell(&first, URect(0, 0, kColumnWidth, kRowHeight), definition, 0));
    if (helper.joinable()) helper.join();
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(clicked);
    EXPECT_EQ(AttributeTesting::textOf(first, "MusicalInstrument"), "Whistles|High");
    EXPECT_EQ(AttributeTesting::textOf(first, "MusicalCategory"), "Whistles");
    EXPECT_EQ(definition->editDone, 1);
    EXPECT_EQ(QuivraTesting::compareWithReference(submenu, QUIVRA_ORLIN_TEST_DATA, "category-submenu"), "");
    // The list shows the entry under its category.
    window->invalidate();
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "category-chosen"), "");
}

TEST_F(X11MediaColumnsTest, ARatingFollowsTheHeldButtonAcrossTheStars)
{
    const int32 stars = definition->getTextWidth(WzMedia::RatingAttributeHandler::kAllStars, false);
    ASSERT_GT(stars, 0);
    const UPoint corner = cellCorner(1);
    const int left = corner.x;
    const int threeFifths = corner.x + stars * 3 / 5;
    const int y = corner.y - kRowHeight / 2;
    auto rating = [&] { return AttributeTesting::textOf(first, "MediaRating"); };
    // Each drag is a list of (where the pointer goes, the rating to wait
    // for there); the button goes up after the last.
    const struct
    {
        const char* what;
        int pressAt;
        std::vector<std::pair<int, const char*>> path;
        const char* after;
        int editDone;
    } drags[] = {
        {"from the left edge to three fifths", left, {{threeFifths, "3"}}, "3", 1},
        {"to the left edge and back to the start", threeFifths, {{left, "0"}, {threeFifths, "3"}}, "3", 1},
    };
    for (const auto& drag : drags)
    {
        SCOPED_TRACE(drag.what);
        size_t next = 0;
        bool released = false;
        const int clicksBefore = definition->clicks;
        hand.step = [&] {
            // Only inside the drag: the list was clicked and the button is held.
            if (released || definition->clicks == clicksBefore) return;
            if (next > 0 && rating() != drag.path[next - 1].second) return;
            if (next < drag.path.size())
            {
                xdotool("mousemove " + std::to_string(drag.path[next].first) + " " + std::to_string(y));
                ++next;
                return;
            }
            xdotool("mouseup 1");
            released = true;
        };
        ASSERT_EQ(xdotool("mousemove " + std::to_string(drag.pressAt) + " " + std::to_string(y) + " mousedown 1"), 0)
            << "xdotool (./dev deps installs it)";
        ASSERT_TRUE(runUntil([&] { return released && definition->clicks > clicksBefore; }));
        hand.step = nullptr;
        EXPECT_EQ(rating(), drag.after);
        EXPECT_EQ(definition->editDone, drag.editDone);
    }
    // Three stars in the list.
    window->invalidate();
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "rating-dragged"), "");
}

} // namespace mediacolumns_x11
