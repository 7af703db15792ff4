// A drop of another program on the drop zone on a real X server: a
// python3-xlib peer drops two audio files through XDND, and they are copied
// into the user content and reach the browser as the import search once the
// media database has scanned them.

#include "browser/dropzonetesting.h"

#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{

using namespace DropZoneTesting;

class DropZoneX11Test : public DropZoneTest
{
protected:
    static constexpr int kLeft = 120;
    static constexpr int kTop = 90;

    void SetUp() override
    {
        DropZoneTest::SetUp();
        std::string problem;
        server = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_TRUE(server) << problem;
        x11 = Platform::Display::openX11(server->getDisplayName().c_str());
        ASSERT_NE(x11, nullptr);
        UPlatformDisplay::set(x11.get());
        loop = std::make_unique<Platform::EventLoop>(x11.get());
        window = new UWindow(Veltraxon::Rect(kLeft, kTop, kLeft + 300, kTop + 120), u"drop zone");
        zone->setFrameRect(Veltraxon::Rect(0, 40, 300, 120), false);
        zone->retain(); // the window takes a reference; the fixture keeps its own
        window->addView(zone);
        window->show();
        ASSERT_TRUE(runUntil([&] { return x11->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }));
    }
    void TearDown() override
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        loop.reset();
        UPlatformDisplay::set(&display);
        x11.reset();
        DropZoneTest::TearDown();
    }
    bool runUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Runs the peer beside our event loop; what it printed.
    std::string dropFiles(int rootX, int rootY, const std::vector<std::string>& files)
    {
        const unsigned long id = x11->getNativeWindow(window->getPlatformWindow());
        std::string command = "/usr/bin/python3 " QUIVRA_ORLIN_TEST_DATA
                              "/../../../../frame/tests/gui/data/xdndpeer.py " +
                              std::to_string(id) + " " + std::to_string(rootX) + " " + std::to_string(rootY) + " files";
        for (const std::string& file : files) command += " '" + file + "'";
        std::string output;
        int status = -1;
        std::atomic<bool> done{false};
        std::thread peer([&] {
            status = QuivraTesting::runWithDisplay(server->getDisplayName(), command, &output);
            done = true;
        });
        runUntil([&] { return done.load(); });
        peer.join();
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    QuivraTesting::XvfbServer* server = nullptr;
    std::unique_ptr<Platform::Display> x11;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
};

TEST_F(DropZoneX11Test, TwoFilesDroppedByAnotherProgramAreImported)
{
    writeWave(dropped + "/one.wav", 200);
    writeWave(dropped + "/two words.wav", 300);
    EXPECT_EQ(dropFiles(kLeft + 150, kTop + 80, {dropped + "/one.wav", dropped + "/two words.wav"}), "finished 1\n");
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(filesBelow(audioFiles()), (std::vector<std::string>{"one.wav", "two words.wav"}));
    ASSERT_TRUE(waitForImportSearch());
    EXPECT_EQ(browser->received, std::vector<std::string>{"ImportSearch"});

    // Above the zone nothing takes the drop.
    EXPECT_EQ(dropFiles(kLeft + 150, kTop + 10, {dropped + "/one.wav"}), "finished 0\n");
    EXPECT_EQ(script.runs, 1);
}

} // namespace
