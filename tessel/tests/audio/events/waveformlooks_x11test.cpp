// The four looks of the waveform drawing (lines, outline, filled outline,
// density) of one stereo clip on a real X server: the server's screenshot of
// the window matches the reviewed reference picture.

#include "audio/events/paudioimage.h"
#include "audio/events/waveformdrawstyle.h"
#include "audio/images/audioimage.h"
#include "audiotesting.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Rect;

namespace waveformlooks
{

constexpr int32 kWidth = 400;
constexpr int32 kBand = 64; // one look: two rows of 32
// One entry for each band, from top to bottom. The count 4 is written out in draw(), in the window
// size and in the copy of the screenshot, so another look means changing those and the reference
// picture.
const int32 kLooks[] = {
    WaveformDrawStyle::kZeroLines | WaveformDrawStyle::kSeparators,
    WaveformDrawStyle::kOutline | WaveformDrawStyle::kZeroLines,
    WaveformDrawStyle::kOutline | WaveformDrawStyle::kFilledOutline | WaveformDrawStyle::kLevelLines,
    WaveformDrawStyle::kDensity | WaveformDrawStyle::kDensityOnly,
};

// Draws the image in the four looks, one band each, on white.
class LooksView : public UView
{
public:
    LooksView(const Rect& frame, PAudioImage* image) : UView(frame), image(image) {}
    // Ignores the update rectangle and paints everything, so the picture does not depend on which
    // parts the server asks for.
    bool draw(const Rect&) override
    {
        UDrawPort port(this);
        // The white ground comes first, or the pixels between the curves would show whatever the
        // window held before.
        port.setBrush(UBrush(UColor::kWhite));
        port.fillRect(Rect(0, 0, kWidth, 4 * kBand));
        for (int32 i = 0; i < 4; ++i)
        {
            WaveformDrawStyle style(0.9, kLooks[i]);
            style.setColor(UColor(0x2000, 0x5000, 0xC000));
            // Set for every band, though only the flags of the last look ask for density.
            style.densityColor = UColor(0xFF00, 0xE000, 0xA000);
            // Band i covers the rows from i * 64 to (i + 1) * 64, so band 2 runs from 128 to 192.
            // The 300 is 120000 frames over 400 columns, which fits the whole clip into the width.
            image->drawPeaks(port, Rect(0, i * kBand, kWidth - 1, (i + 1) * kBand), 0, 300.0, style, nullptr,
                             true);
        }
        return true;
    }
    // A bare pointer without a reference of its own: the image must outlive the view, which is why
    // TearDown() releases the window first.
    PAudioImage* image;
};

class X11WaveformTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        std::string problem;
        server = XvfbServer::shared(&problem);
        // When an assertion fails here, the test body is skipped but TearDown() still runs, with
        // only some of the members set.
        ASSERT_NE(server, nullptr) << problem;
        display = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        // The global pointer, the loop and the event handler all refer to objects owned by this
        // fixture, so they are set up from the display outwards and taken down the other way
        // round.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
    }
    void TearDown() override
    {
        // Null when the test stopped before it made a window. The window goes while its display
        // and loop still exist.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        if (image) image->releaseRef();
        // The shared handler has to forget the loop before the loop is destroyed; the same holds
        // for the display two lines on.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
        AudioFileTest::TearDown();
    }
    // Handles events until done() holds, and returns false once the time is up, so a window that
    // never appears fails the test instead of hanging it. done() is asked first: if it already
    // holds, no event is handled.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }

    // Shared between tests and not owned here, so TearDown() leaves it alone.
    XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    PAudioImage* image = nullptr;
    UWindow* window = nullptr;
};

TEST_F(X11WaveformTest, TheFourLooksMatchTheirReference)
{
    // Stereo: a swelling tone left, a decaying lower one right, 120000 frames.
    const int32 frames = 120000;
    // Interleaved: frame f has its left sample at 2f and its right one at 2f + 1.
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (int32 f = 0; f < frames; ++f)
    {
        // Runs from 0 to just under 1 over the clip. Both channels stay within -1 to 1, and the
        // term -0.1 * t lets the right one sink slowly below the zero line, so its shape is not
        // symmetrical.
        const double t = static_cast<double>(f) / frames;
        samples[static_cast<std::size_t>(f) * 2] = static_cast<float>(std::sin(f * 0.05) * std::sin(t * 9.0));
        samples[static_cast<std::size_t>(f) * 2 + 1] =
            static_cast<float>(0.8 * std::sin(f * 0.013) * std::exp(-3.0 * t) - 0.1 * t);
    }
    // The string is built with an explicit length because the sample bytes contain zeros.
    writeFile("looks.qraw", AudioTesting::rawFile(2, 32, 2, 48000.0f, frames,
                                                  std::string(reinterpret_cast<const char*>(samples.data()),
                                                              samples.size() * sizeof(float))));
    image = new PAudioImage(open("looks.qraw"), nullptr, false);
    // Building and preparing come before the window exists, so that no draw can run ahead of them.
    ASSERT_TRUE(image->getData()->build(false, 0, 0, nullptr));
    ASSERT_TRUE(image->prepare());

    window = new UWindow(URect(100, 100, 100 + kWidth, 100 + 4 * kBand), u"waveform");
    window->addView(new LooksView(Rect(0, 0, kWidth, 4 * kBand), image));
    window->show();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(runUntil(
        [&]
        {
            // Being viewable does not mean being painted; the empty update region shows that no
            // drawing is pending.
            return QuivraTesting::isViewable(server->getDisplayName(), native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        }));
    // A few more turns handle events that still trail in before the picture is taken.
    for (int i = 0; i < 5; ++i)
        loop->runOnce(10, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });

    Platform::Image whole;
    ASSERT_TRUE(QuivraTesting::grabWindow(server->getDisplayName(), native, whole));
    Platform::Image shot;
    ASSERT_TRUE(shot.allocate(kWidth, 4 * kBand));
    // The grabbed picture may be larger than the drawing but not smaller, or the copy below would
    // read past its rows.
    ASSERT_GE(whole.getWidth(), kWidth);
    ASSERT_GE(whole.getHeight(), 4 * kBand);
    // Copied row by row, four bytes a pixel, since the rows of the two images may differ in
    // length.
    for (int32 y = 0; y < 4 * kBand; ++y)
        std::memcpy(shot.getRow(y), whole.getRow(y), static_cast<std::size_t>(kWidth) * 4);
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_AUDIO_EVENTS_TEST_DATA, "waveformlooks"), "");
}

} // namespace waveformlooks
