// Cursors made on a real (virtual) X server and read back as the server
// shows them.

#include "platform/display/cursor.h"
#include "testsupport/xcursorimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

using QuivraTesting::XvfbServer;

namespace
{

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
    EXPECT_EQ(shown.pixels[16 * 10], 0u);
    probe.freeCursor(cursor);
}

TEST(CursorShown, ThemeCursorsComeFromTheThemeOrTheCursorFont)
{
    QuivraTesting::XCursorProbe probe(displayName());
    ASSERT_NE(probe.getDisplay(), nullptr);
    for (int theme : {0, 4, 5, 7, 17, 21, 99})
    {
        unsigned long cursor = Platform::createX11ThemeCursor(probe.getDisplay(), theme);
        EXPECT_NE(cursor, 0u) << theme;
        probe.freeCursor(cursor);
    }
}

} // namespace
