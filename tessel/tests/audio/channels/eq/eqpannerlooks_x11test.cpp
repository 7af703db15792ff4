// The EQ display and the stereo panner views of a channel strip on a real X
// server: a boosted low band, a cut, a narrow peak and a band switched off,
// the combined panner's range reversed and the position texts; the server's
// screenshot of the window matches the reviewed reference picture.

#include "audio/channels/eq/qebeqdisplay.h"
#include "audio/channels/panner/qebstereopanner.h"
#include "audio/channels/qebctrleq.h"
#include "base/object/finitializer.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace eqpannerlooks
{

// The window, the grey page, the copied shot and the size checks all take their dimensions from
// these two, so a change to either also calls for a new reference picture.
constexpr int32 kWidth = 240;
constexpr int32 kHeight = 150;

// The display finds its bitmaps through a plain function that cannot see the fixture, so they are
// kept at file level. The map holds one reference to each bitmap, which TearDown releases.
std::map<std::string, UBitmap*>& bitmaps()
{
    static std::map<std::string, UBitmap*> made;
    return made;
}
// Searches with find because operator[] would insert a null entry for an unknown name, and
// TearDown calls releaseRef on every entry.
UBitmap* lookup(const char* name)
{
    auto found = bitmaps().find(name);
    return found == bitmaps().end() ? nullptr : found->second;
}
// The caller receives the reference made by new; storing the bitmap in the map passes it to
// TearDown.
UBitmap* solid(int32 width, int32 height, const UColor& color)
{
    auto* bitmap = new UBitmap(UPoint(width, height));
    bitmap->fill(color);
    return bitmap;
}

// A plain grey page under the views.
class Page : public UView
{
public:
    explicit Page(const Rect& frame) : UView(frame) {}
    bool draw(const Rect& update) override
    {
        {
            // The inner braces end this port before UView::draw runs, so the grey is finished
            // before the base class draws.
            UDrawPort port(this);
            port.setBrush(UBrush(UColor(0xC000, 0xC000, 0xC000)));
            port.fillRect(Rect(0, 0, kWidth, kHeight));
        }
        return UView::draw(update);
    }
};

// SetUp connects the program's global display, event loop and bitmap lookup to objects of this
// fixture. The test then builds a window, pumps events until the server has a painted picture and
// compares it. TearDown undoes the connections in an order that leaves no global pointing at a
// destroyed object.
class X11EqPannerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string problem;
        server = XvfbServer::shared(&problem);
        // A failed assertion leaves SetUp at once, but TearDown still runs, which is why it tests
        // window and eq for null.
        ASSERT_NE(server, nullptr) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        // What the program's start-up sets up (the drawing's colour
        // settings among it), whether or not an earlier test ran it.
        FInitializer::runAll();
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        bitmaps()["bmEqualizerDot1"] = solid(5, 5, UColor(0xFFFF, 0xFFFF, 0xFFFF));
        bitmaps()["bmEqualizerDot2"] = solid(5, 5, UColor(0xFFFF, 0xC000, 0x0000));
        bitmaps()["bmEqualizerDot3"] = solid(5, 5, UColor(0x8000, 0x8000, 0x8000));
        // Each number gets its own colour, so a swapped label shows in the picture: band 1 has red
        // 0x3000 and blue 0xCFFF, band 4 red 0xC000 and blue 0x3FFF.
        for (int32 b = 1; b <= 4; ++b)
            bitmaps()["bmEqualizerNum" + std::to_string(b)] =
                solid(4, 7, UColor(uint16(0x3000 * b), 0x2000, uint16(0xFFFF - 0x3000 * b)));
        previousLookup = QebEqDisplay::setBitmapLookup(&lookup);
    }
    void TearDown() override
    {
        // Still set only when the test stopped early; a test that reaches its end has released the
        // window and cleared the pointer.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (eq) eq->releaseRef();
        QebEqDisplay::setBitmapLookup(previousLookup);
        for (auto& entry : bitmaps())
            entry.second->releaseRef();
        bitmaps().clear();
        // The global pointer is cleared before the loop it refers to is destroyed; the display
        // below follows the same order.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The condition is tested before the deadline, so one that already holds succeeds without
        // handling an event.
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }

    XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    // Declared after the display it is built on, so it is also destroyed first.
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    QebCtrlEQ* eq = nullptr;
    QebEqDisplay::BitmapLookup previousLookup = nullptr;
};

TEST_F(X11EqPannerTest, TheEqCurveAndPannersMatchTheirReference)
{
    // The mode belongs to the class and outlives the EQ, so it is set before any value is made and
    // again at the end.
    QEBFreqValue::setCubeRootMode(false);
    eq = new QebCtrlEQ;
    eq->reset();
    eq->getBandGain(0).setNormalized(0.75f); // +12 dB low shelf
    eq->getBandGain(1).setNormalized(0.3f);  // a cut at 800 Hz
    eq->getBandQ(1).setNormalized(0.1f);
    eq->getBandOn(2).setValue(1); // a narrow peak at 6 kHz
    eq->getBandFreq(2).setHz(6000.0f);
    eq->getBandGain(2).setNormalized(0.85f);
    eq->getBandQ(2).setNormalized(0.5f);
    // A reset EQ has bands 0, 1 and 3 on and band 2 off, so this one has to be switched off
    // explicitly.
    eq->getBandOn(3).setValue(0);

    UIntValue left(0, 100), right(0, 100), mode(0, 2);
    // Left above right is what reverses the combined panner's range.
    left.setValue(75);
    right.setValue(30);
    mode.setValue(1);

    window = new UWindow(URect(100, 100, 100 + kWidth, 100 + kHeight), u"eq and panners");
    auto* page = new Page(Rect(0, 0, kWidth, kHeight));
    window->addView(page);
    UBitmap* back = solid(150, 80, UColor(0x1800, 0x2000, 0x2800));
    // Entered in the map as well, so that TearDown releases it with the others. Its 150 by 80
    // pixels match the display's rectangle below.
    bitmaps()["bmEqBack"] = back;
    page->addView(new QebEqDisplay(Rect(10, 10, 160, 90), back, nullptr, UPoint(0, 0), 4, eq, 0));
    page->addView(new QebStereoPanner(Rect(10, 100, 110, 110), QebStereoPanner::kStyle, &left, &right, &mode,
                                      nullptr, nullptr));
    page->addView(new QebStereoDisplayPanner(Rect(10, 116, 110, 132), &left, &right, &mode));
    window->show();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    // A viewable window may still be unpainted, so the wait also asks for an empty update region
    // before the picture is taken.
    ASSERT_TRUE(runUntil(
        [&]
        {
            return QuivraTesting::isViewable(server->getDisplayName(), native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        }));
    for (int i = 0; i < 5; ++i)
        loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });

    Platform::Image whole;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), native, whole));
    Platform::Image shot;
    ASSERT_TRUE(shot.allocate(kWidth, kHeight));
    ASSERT_GE(whole.getWidth(), kWidth);
    ASSERT_GE(whole.getHeight(), kHeight);
    // Copied row by row because the grabbed image may be wider than the shot; each row takes 240 x
    // 4 = 960 bytes.
    for (int32 y = 0; y < kHeight; ++y)
        std::memcpy(shot.getRow(y), whole.getRow(y), static_cast<std::size_t>(kWidth) * 4);
    // Glyph edges of the position texts may differ by a shade between machines.
    EXPECT_EQ(
        QuivraTesting::compareWithReference(shot, QUIVRA_AUDIO_CHANNELS_TEST_DATA, "eqpannerlooks", 40, 48),
        "");
    window->hide();
    // Released while left, right and mode, the locals its panners point at, still exist; the null
    // keeps TearDown from releasing it again.
    window->releaseRef();
    window = nullptr;
    QEBFreqValue::setCubeRootMode(false);
}

} // namespace eqpannerlooks
