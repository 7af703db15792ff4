// Cursors made on a real (virtual) X server and read back as the server
// shows them.

#include "platform/display/cursor.h"
#include "platform/display/display.h"
#include "testsupport/xcursorimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using QuivraTesting::XvfbServer;

namespace
{

// Makes cursors through the Platform layer on the shared Xvfb server and reads back their size,
// hot spot and pixels through a probe. The first two tests create cursors on the probe's own
// connection. The last opens a Display beside the probe, so two clients talk to the server and the
// second reading has to be polled for. When the server cannot be had, a failure is recorded and
// the name returned is empty.
std::string displayName()
{
    std::string problem;
    XvfbServer* server = XvfbServer::shared(&problem);
    if (!server) ADD_FAILURE() << problem;
    return server ? server->getDisplayName() : std::string();
}

TEST(CursorShown, ARecordShowsItsPixelsAndHotSpot)
{
    QuivraTesting::XCursorProbe probe(displayName());
    ASSERT_NE(probe.getDisplay(), nullptr);
    Platform::CursorRecord record;
    for (size_t row = 0; row < 4; ++row)
    {
        record.mask[row] = 0xFFFF;
        // The highest bit is the leftmost pixel and a set bit is black: columns 0 to 7 come out
        // black, 8 to 15 white. So pixel 0 reads 0xFF000000 and pixel 10 reads 0xFFFFFFFF, both
        // opaque through the full mask.
        record.data[row] = 0xFF00; // black left half, white right half
    }
    record.hotV = 7;
    record.hotH = 5;
    unsigned long cursor = Platform::createX11Cursor(probe.getDisplay(), record);
    ASSERT_NE(cursor, 0u);
    QuivraTesting::ShownCursor shown = probe.show(cursor, 16);
    ASSERT_EQ(shown.width, 16);
    ASSERT_EQ(shown.height, 16);
    EXPECT_EQ(shown.hotX, 5);
    EXPECT_EQ(shown.hotY, 7);
    EXPECT_EQ(shown.pixels[0], 0xFF000000u);
    EXPECT_EQ(shown.pixels[10], 0xFFFFFFFFu);
    // Index 160 is row 10, column 0. The loop filled rows 0 to 3 only, so this row keeps the
    // record's initial mask and shows nothing, alpha included.
    EXPECT_EQ(shown.pixels[16 * 10], 0u);
    probe.freeCursor(cursor);
}

TEST(CursorShown, ThemeCursorsComeFromTheThemeOrTheCursorFont)
{
    QuivraTesting::XCursorProbe probe(displayName());
    ASSERT_NE(probe.getDisplay(), nullptr);
    for (int theme : {0, 4, 5, 7, 8, 17, 21, 99})
    {
        unsigned long cursor = Platform::createX11ThemeCursor(probe.getDisplay(), theme);
        EXPECT_NE(cursor, 0u) << theme;
        probe.freeCursor(cursor);
    }
}

TEST(CursorShown, TheDisplayShowsItsCursorOverItsWindows)
{
    const std::string name = displayName();
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(name.c_str());
    ASSERT_NE(display, nullptr);
    QuivraTesting::XCursorProbe probe(name);
    ASSERT_NE(probe.getDisplay(), nullptr);

    Platform::ShownCursor cursor;
    cursor.hasImage = true;
    for (size_t row = 0; row < 4; ++row)
    {
        cursor.image.mask[row] = 0xFFFF;
        cursor.image.data[row] = 0xFF00;
    }
    cursor.image.hotV = 7;
    cursor.image.hotH = 5;
    // Shown before the window exists: the window made later shows it too.
    display->showCursor(cursor);
    Platform::WindowId window = display->createWindow({300, 300, 120, 120}, "cursor");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(display->showWindow(window));
    // Sends what is still buffered on this connection; the probe asks over another one and could
    // otherwise be ahead of the window.
    display->flush();

    QuivraTesting::ShownCursor shown = probe.readOver(display->getNativeWindow(window), 16);
    ASSERT_EQ(shown.width, 16);
    EXPECT_EQ(shown.hotX, 5);
    EXPECT_EQ(shown.hotY, 7);
    EXPECT_EQ(shown.pixels[0], 0xFF000000u);
    EXPECT_EQ(shown.pixels[10], 0xFFFFFFFFu);
    EXPECT_EQ(shown.pixels[16 * 10], 0u);

    // Another cursor replaces it on the window already shown.
    cursor.image.hotV = 2;
    cursor.image.hotH = 3;
    display->showCursor(cursor);
    // The two connections reach the server on their own: allow it a moment.
    for (int tries = 0; tries < 40 && shown.hotX != 3; ++tries)
    {
        // Forty tries of 50 ms give the change about two seconds. The loop can watch hotX alone
        // because it goes from 5 to 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = probe.readOver(display->getNativeWindow(window), 16);
    }
    ASSERT_EQ(shown.width, 16);
    EXPECT_EQ(shown.hotX, 3);
    EXPECT_EQ(shown.hotY, 2);
    display->destroyWindow(window);
}

} // namespace
