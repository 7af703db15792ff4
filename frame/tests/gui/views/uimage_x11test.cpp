// A custom image on a real (virtual) X server takes a picture file that
// another program drops on it (XDND), and refuses a file of another type.
#include "base/files/fnpath.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uimage.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace CustomImageX11Testing
{

TEST(CustomImageOnTheScreen, TakesAPictureFileDroppedFromAnotherProgram)
{
    std::string problem;
    // One server serves all tests that ask for it, so it is not shut down here.
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::shared(&problem);
    ASSERT_NE(server, nullptr) << problem;
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(server->getDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    UPlatformDisplay::set(display.get());
    auto loop = std::make_unique<Platform::EventLoop>(display.get());
    auto runUntil = [&](const std::function<bool()>& done)
    {
        // The deadline turns a missing event into a failed check instead of an endless loop; the
        // condition is asked once more at the end.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        return done();
    };

    QuivraTesting::TempFolder folder("customdrop");
    auto* picture = new UDIBitmap(UPoint(9, 6), 32);
    picture->fill(UColor(0, 0xFFFF, 0));
    auto* path = new FNPath(FNPath::fromNative(folder.at("dropped.png"), FPath::kFile));
    ASSERT_TRUE(UDIBitmap::saveToFile(picture, path, false, 0));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // other program is told its name.
    std::ofstream(folder.at("notes.txt")) << "not a picture";

    auto* skin = new UDIBitmap(UPoint(4, 4), 32);
    const int left = 120, top = 90;
    auto* window = new UWindow(Veltraxon::Rect(left, top, left + 200, top + 150), u"custom image");
    auto* image = static_cast<UCustomImage*>(UImage::create(URect(0, 0, 200, 150), skin, 0x10, URect()));
    window->addView(image);
    window->show();
    // Waits until nothing is left to redraw, so the drop meets a window that is really on the
    // screen.
    runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });

    auto drop = [&](const std::string& file)
    {
        const unsigned long id = display->getNativeWindow(window->getPlatformWindow());
        std::string output;
        int status = -1;
        // Written by the peer's thread and read by the loop, hence atomic. `status` and `output`
        // can be plain, because they are read only after the join.
        std::atomic<bool> done{false};
        // The other program waits for answers that only the event loop on this thread can give;
        // running it here directly would block both sides.
        std::thread peer(
            [&]
            {
                status = QuivraTesting::runWithDisplay(
                    server->getDisplayName(),
                    "/usr/bin/python3 " QUIVRA_GUI_TEST_DATA "/xdndpeer.py " + std::to_string(id) + " " +
                        std::to_string(left + 50) + " " + std::to_string(top + 40) + " files '" + file + "'",
                    &output);
                done = true;
            });
        runUntil([&] { return done.load(); });
        peer.join();
        EXPECT_EQ(status, 0) << output;
        return output;
    };

    EXPECT_EQ(drop(folder.at("notes.txt")), "finished 0\n");
    // The same pointer as before: the refused file has not replaced the skin.
    EXPECT_EQ(image->getScaler()->getSource(), skin);
    EXPECT_EQ(drop(folder.at("dropped.png")), "finished 1\n");
    ASSERT_NE(image->getScaler()->getSource(), nullptr);
    // The dropped picture is 9 wide and the skin 4.
    EXPECT_EQ(image->getScaler()->getSource()->getWidth(), 9);

    // The window goes first, then the loop, which was built on the display; the display itself is
    // closed last, when the test returns.
    window->hide();
    window->release();
    loop.reset();
    UPlatformDisplay::set(nullptr);
    skin->release();
    path->release();
    picture->release();
}

} // namespace CustomImageX11Testing
