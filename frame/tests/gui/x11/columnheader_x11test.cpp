// The column header on a real X server: the pointer over a right edge shows
// the resize cursor and over a movable title the move cursor, as the server
// shows them; an edge dragged 30 pixels with xdotool widens the column by
// 30, and a title dragged across the two columns after it lands behind them.

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ucolumnview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/cursor.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xcursorimage.h"
#include "testsupport/xvfb.h"

#include "x11session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using Veltraxon::Rect;

namespace columnheader_x11
{

// Plays the user on the idle passes of the header's tracking loop.
class HeaderScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle") || !step) return false;
        step(++passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

class X11ColumnHeaderTest : public testing::Test
{
protected:
    static constexpr int kLeft = 220;
    static constexpr int kTop = 160;
    // The header's top in the window: the probe reads the cursor at 50, 50
    // of the window, which is then 10 pixels into the header.
    static constexpr int kHeaderTop = 40;

    void SetUp() override
    {
        const std::string problem = session.open();
        ASSERT_TRUE(problem.empty()) << problem;
        display = session.display.get();
        list = new UColumnList(UColumnList::columnsMovable | UColumnList::columnsResizable);
        list->addColumn(50, u"Name", 10);
        list->addColumn(60, u"Size", 10);
        list->addColumn(70, u"Date", 10);
        window = new UWindow(URect(kLeft, kTop, kLeft + 320, kTop + 200), u"columns");
        header = new UColumnView(Rect(0, kHeaderTop, 320, kHeaderTop + 20), list, nullptr);
        window->addView(header);
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        ASSERT_TRUE(drawn());
        UController::instance().addIdleClient(&script);
    }
    void TearDown() override
    {
        UController::instance().removeIdleClient(&script);
        UController& controller = UController::instance();
        controller.setMouseButtons(0);
        controller.setCursor(-1, nullptr);
        // The window held the header.
        UDesktop::closeAll();
        if (list) list->releaseRef();
        session.close();
    }
    bool drawn()
    {
        return session.runUntil([&]
                                { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    int xdotool(const std::string& arguments) const
    {
        return QuivraTesting::runWithDisplay(session.server, "xdotool " + arguments);
    }
    // A point of the header in screen coordinates.
    static std::string at(int x, int y)
    {
        return std::to_string(kLeft + x) + " " + std::to_string(kTop + kHeaderTop + y);
    }
    unsigned long nativeWindow() const
    {
        return (unsigned long)display->getNativeWindow(window->getPlatformWindow());
    }
    // The header's plain strip, right of every column and any drag image.
    static uint32 after(const Platform::Image& shot) { return shot.getPixel(310, kHeaderTop + 5) & 0xFFFFFF; }
    // The picture of a theme cursor as the server shows it.
    QuivraTesting::ShownCursor themeCursor(QuivraTesting::XCursorProbe& probe, int theme)
    {
        unsigned long cursor = Platform::createX11ThemeCursor(probe.getDisplay(), theme);
        QuivraTesting::ShownCursor shown = probe.show(cursor, 0);
        probe.freeCursor(cursor);
        return shown;
    }
    // The cursor shown over the window, once it is `wanted` (the program
    // sets it as its own loop runs); the last one read otherwise.
    QuivraTesting::ShownCursor shownOver(QuivraTesting::XCursorProbe& probe,
                                         const QuivraTesting::ShownCursor& wanted)
    {
        QuivraTesting::ShownCursor shown;
        for (int tries = 0; tries < 60; ++tries)
        {
            session.pumpFor(50);
            shown = probe.readOver(nativeWindow(), 0);
            if (shown.pixels == wanted.pixels) break;
        }
        return shown;
    }

    QuivraTesting::X11Session session;
    Platform::Display* display = nullptr;
    UColumnList* list = nullptr;
    UWindow* window = nullptr;
    UColumnView* header = nullptr;
    HeaderScript script;
};

TEST_F(X11ColumnHeaderTest, TheServerShowsTheResizeAndMoveCursors)
{
    QuivraTesting::XCursorProbe probe(session.server);
    ASSERT_NE(probe.getDisplay(), nullptr);
    const QuivraTesting::ShownCursor resize = themeCursor(probe, 17); // sb_h_double_arrow
    const QuivraTesting::ShownCursor move = themeCursor(probe, 8);    // fleur
    ASSERT_GT(resize.width, 0);
    ASSERT_GT(move.width, 0);
    ASSERT_NE(resize.pixels, move.pixels);

    // The first column's right edge lies at x = 50.
    ASSERT_EQ(xdotool("mousemove " + at(50, 10)), 0) << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(session.runUntil([&] { return header->getResizeColumn() != nullptr; }));
    EXPECT_EQ(shownOver(probe, resize).pixels, resize.pixels);

    // Wider, the first column has its title under that point.
    list->setColumnWidth(0, 100);
    ASSERT_EQ(xdotool("mousemove " + at(150, 10)), 0);
    ASSERT_EQ(xdotool("mousemove " + at(50, 10)), 0);
    ASSERT_TRUE(session.runUntil([&] { return header->getClickColumn() == list->findColumn(0); }));
    EXPECT_EQ(shownOver(probe, move).pixels, move.pixels);
}

TEST_F(X11ColumnHeaderTest, AnEdgeDragged30PixelsWidensItsColumnBy30)
{
    ASSERT_EQ(xdotool("mousemove " + at(50, 10)), 0) << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(session.runUntil([&] { return header->getResizeColumn() != nullptr; }));
    script.step = [&](int pass)
    {
        if (pass == 2) xdotool("mousemove " + at(65, 10));
        if (pass == 4) xdotool("mousemove " + at(80, 10));
        if (pass == 6) xdotool("mouseup 1");
    };
    ASSERT_EQ(xdotool("mousedown 1"), 0);
    ASSERT_TRUE(session.runUntil([&] { return script.passes >= 6 && header->getTracking() == 0; }));
    script.step = nullptr;
    EXPECT_EQ(list->findColumn(0)->getWidth(), 80);
    EXPECT_EQ(list->findColumn(1)->getWidth(), 60);
}

TEST_F(X11ColumnHeaderTest, AColumnDraggedAcrossTwoOthersLandsBehindThem)
{
    ASSERT_EQ(xdotool("mousemove " + at(25, 10)), 0) << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(session.runUntil([&] { return header->getClickColumn() == list->findColumn(0); }));
    // The dragged cell (0..50 moved by 190) over the plain strip right of
    // the last column, away from its title.
    const int probeX = 236, probeY = kHeaderTop + 5;
    uint32 during = 0;
    script.step = [&](int pass)
    {
        if (pass == 2) xdotool("mousemove " + at(90, 10));
        if (pass == 4) xdotool("mousemove " + at(160, 10));
        if (pass == 6) xdotool("mousemove " + at(215, 10));
        if (pass >= 8 && pass < 40 && during == 0)
        {
            Platform::Image shot;
            if (QuivraTesting::grabWindow(session.server, nativeWindow(), shot))
                if (uint32 p = shot.getPixel(probeX, probeY) & 0xFFFFFF; p != after(shot)) during = p;
        }
        if (pass == 40) xdotool("mouseup 1");
    };
    ASSERT_EQ(xdotool("mousedown 1"), 0);
    ASSERT_TRUE(session.runUntil([&] { return script.passes >= 40 && header->getTracking() == 0; }));
    script.step = nullptr;
    EXPECT_NE(during, 0u) << "the drag image showed the cell where the pointer took it";
    ASSERT_TRUE(drawn());
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(session.server, nativeWindow(), shot));
    EXPECT_EQ(shot.getPixel(probeX, probeY) & 0xFFFFFF, after(shot)) << "and went with the drag";
    ASSERT_EQ(list->countColumns(), 3);
    EXPECT_EQ(list->columnAt(0)->getNumber(), 1);
    EXPECT_EQ(list->columnAt(1)->getNumber(), 2);
    EXPECT_EQ(list->columnAt(2)->getNumber(), 0) << "Name went behind Size and Date";
    EXPECT_EQ(list->findColumn(0)->getWidth(), 50) << "a move keeps the width";
}

} // namespace columnheader_x11

namespace columnheader_x11
{

TEST_F(X11ColumnHeaderTest, TheHeaderLooksAsReviewed)
{
    list->setFlag(UColumnList::sortable, true);
    list->setSortingColumn(1);
    list->setFlag(UColumnList::descending, true);
    list->addColumn(60, u"A title too long for its cell", 10);
    header->refresh();
    ASSERT_TRUE(drawn());
    Platform::Image shot;
    ASSERT_TRUE(QuivraTesting::grabWindow(session.server, nativeWindow(), shot));
    const std::string problem =
        QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "columnheader-sorted");
    EXPECT_TRUE(problem.empty()) << problem;
}

} // namespace columnheader_x11
