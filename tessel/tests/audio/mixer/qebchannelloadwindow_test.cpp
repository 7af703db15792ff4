// The channel load window: its two zoom values set the row height and the
// time zoom, and each row's bar shows how far the channel's buffer reaches
// behind and ahead of now, within the zoom's window of time.
#include "audio/mixer/qebchannelloadwindow.h"

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

namespace
{

struct LoadWindowPtr
{
    LoadWindowPtr() : window(new QebChannelLoadWindow(Veltraxon::Rect(80, 80, 1000, 480))) {}
    ~LoadWindowPtr() { window->releaseRef(); }
    LoadWindowPtr(const LoadWindowPtr&) = delete;
    LoadWindowPtr& operator=(const LoadWindowPtr&) = delete;
    QebChannelLoadWindow* operator->() const { return window; }
    QebChannelLoadWindow* window;
};

} // namespace

TEST(QebChannelLoadWindow, TheZoomValuesSetRowHeightAndTimeZoom)
{
    FDependencies::instance();
    LoadWindowPtr window;
    EXPECT_EQ(std::u16string(window->getTitle().text16()), u"QEB Channel Load");
    QebChannelLoadView* view = window->getLoadView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getFrameRect(), (URect{0, 24, 920, 400}));
    // Both start at 25.
    EXPECT_NEAR(view->getYScale(), 0.015, 1e-9);
    EXPECT_EQ(view->rowHeight(), 30);
    EXPECT_NEAR(view->getXScale(), 2.55, 1e-9);
    struct Case
    {
        int32 zoom, xzoom;
        double yScale, xScale;
        int32 rowHeight;
    };
    const Case cases[] = {{0, 100, 0.0025, 10.05, 5}, {100, 0, 0.0525, 0.05, 105}, {50, 25, 0.0275, 2.55, 55}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        window->getZoom()->setValue(c.zoom);
        window->getXZoom()->setValue(c.xzoom);
        FDependencies::instance()->flushDeferred();
        EXPECT_NEAR(view->getYScale(), c.yScale, 1e-9);
        EXPECT_NEAR(view->getXScale(), c.xScale, 1e-9);
        EXPECT_EQ(view->rowHeight(), c.rowHeight);
    }
}

TEST(QebChannelLoadWindow, ARowFillsWhatIsBufferedBehindAndAheadWithinTheZoom)
{
    QebChannelLoadView view(Veltraxon::Rect(0, 0, 602, 300));
    view.setYScale(0.015);
    view.setXScale(10.05);
    // Bar area 201..601: 400 wide, centre at 401; k = 1 / 10.05.
    struct Case
    {
        const char* what;
        double start, end, now;
        int32 behind, ahead; // filled widths (0: none)
    };
    const Case cases[] = {
        {"entirely ahead, out of the window", 10.2, 12.0, 10.0, 0, 0},
        {"entirely behind, out of the window", 5.0, 9.9, 10.0, 0, 0},
        // 15 s each way is past 10.05 s: each half fills, 200 px less the
        // 1-px margins.
        {"far both ways", 0.0, 30.0, 15.0, 198, 198},
        // 1 s is 19.9 px of 200, truncated, less the margins.
        {"one second ahead only", 10.0, 11.0, 10.0, 0, 17},
        {"a little behind, far ahead", 9.95, 40.0, 10.0, 0, 198},
        {"ending just inside the window behind", 9.0, 9.91, 10.0, 17, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QebChannelLoadView::Row row = view.rowOf(c.start, c.end, c.now, 30);
        EXPECT_EQ(row.bar, (Veltraxon::Rect{201, 31, 601, 59}));
        EXPECT_EQ(row.behind.isEmpty() ? 0 : row.behind.getWidth(), c.behind);
        EXPECT_EQ(row.ahead.isEmpty() ? 0 : row.ahead.getWidth(), c.ahead);
        if (!row.behind.isEmpty()) EXPECT_EQ(row.behind.right, 400);
        if (!row.ahead.isEmpty()) EXPECT_EQ(row.ahead.left, 402);
    }
}
