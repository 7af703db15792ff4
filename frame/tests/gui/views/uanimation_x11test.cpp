// An animation on the real event loop of a real (virtual) X server: its
// frames advance on the loop's own timer and clock.
#include "base/messages/fmessage.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/ufilmstrip.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uanimation.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace AnimationX11Testing
{

TEST(AnimationOnTheRealLoop, FramesAdvanceOnTheRealTimer)
{
    std::string problem;
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::shared(&problem);
    ASSERT_NE(server, nullptr) << problem;
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(server->getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());
    Platform::EventLoop loop(display.get());
    UCarbonEventHandler::instance().setEventLoop(&loop);

    auto* source = new UDIBitmap(UPoint(40, 10), 32);
    auto* strip = new UFilmStrip(source, 4, 1, 10, 0);
    auto* animation = new UFilmStripAnimation(nullptr, strip);
    animation->setFlags(UAnimation::kStopped | UAnimation::kForward | 1);
    animation->start();
    ASSERT_TRUE(animation->isRunning());

    // Each step moves the frame on; count the changes for at most 5 s.
    int changes = 0;
    int32 last = animation->getFrame();
    const auto started = std::chrono::steady_clock::now();
    const auto end = started + std::chrono::seconds(5);
    while (changes < 6 && std::chrono::steady_clock::now() < end)
    {
        loop.runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        if (animation->getFrame() != last)
        {
            ++changes;
            last = animation->getFrame();
        }
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(changes, 6);
    // Six steps of 10 ms cannot come sooner than 60 ms.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 50);

    animation->stop();
    animation->release();
    strip->release();
    source->release();
    UCarbonEventHandler::instance().setEventLoop(nullptr);
    UPlatformDisplay::set(nullptr);
}

} // namespace AnimationX11Testing
