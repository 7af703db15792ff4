// Drops of another program on a real X server: a python3-xlib peer drops a
// file list and a text on our window through XDND version 5, and the view
// under the pointer receives them as paths and as a string.

#include "base/files/fnpath.h"
#include "base/guistubs/ucontroller.h"
#include "base/strings/fstring.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

XvfbServer& dropServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

class DropTarget : public UView
{
public:
    using UView::UView;
    bool onDragEnter(const Point&, UDragPack*) override { return true; }
    int32 onDrop(const Point& p, UDragPack* pack) override
    {
        at = p;
        paths.clear();
        texts.clear();
        for (int32 i = 0; i < pack->count(); ++i)
        {
            if (auto* path = static_cast<FNPath*>(pack->at(i, "FNPath")))
            {
                std::string native;
                path->toNative(native);
                paths.push_back(native);
            }
            else if (auto* text = static_cast<CmString*>(pack->at(i, "CmString")))
            {
                Veltraxon::String copy(*text);
                copy.toMultiByte(65001);
                texts.push_back(copy.text8());
            }
        }
        ++drops;
        return 1;
    }
    Point at;
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    int drops = 0;
};

class X11DropTest : public testing::Test
{
protected:
    static constexpr int kLeft = 100;
    static constexpr int kTop = 80;

    void SetUp() override
    {
        display = Platform::Display::openX11(dropServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        window = new UWindow(Rect(kLeft, kTop, kLeft + 300, kTop + 200), u"drops");
        target = new DropTarget(Rect(150, 0, 300, 200));
        window->addView(target);
        window->show();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
    }
    void TearDown() override
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Runs the peer beside our event loop; what it printed.
    std::string drop(const std::string& arguments)
    {
        const unsigned long id = display->getNativeWindow(window->getPlatformWindow());
        std::string output;
        int status = -1;
        std::atomic<bool> done{false};
        std::thread peer(
            [&]
            {
                status =
                    QuivraTesting::runWithDisplay(dropServer().getDisplayName(),
                                                  "/usr/bin/python3 " QUIVRA_GUI_TEST_DATA "/xdndpeer.py " +
                                                      std::to_string(id) + " " + arguments,
                                                  &output);
                done = true;
            });
        // Our side answers until the peer has its finish (it gives up after ten seconds).
        runUntil([&] { return done.load(); });
        peer.join();
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    DropTarget* target = nullptr;
};

TEST_F(X11DropTest, APeerDropsAFileListAndATextOnTheViewUnderThePointer)
{
    std::string said = drop(std::to_string(kLeft + 200) + " " + std::to_string(kTop + 50) +
                            " files /tmp/one.wav '/tmp/two words.mid'");
    EXPECT_EQ(said, "finished 1\n");
    EXPECT_EQ(target->drops, 1);
    EXPECT_EQ(target->paths, (std::vector<std::string>{"/tmp/one.wav", "/tmp/two words.mid"}));
    EXPECT_EQ(target->at, Point(50, 50));

    said = drop(std::to_string(kLeft + 160) + " " + std::to_string(kTop + 20) + " text Grüße");
    EXPECT_EQ(said, "finished 1\n");
    EXPECT_EQ(target->texts, (std::vector<std::string>{"Grüße"}));
    EXPECT_EQ(UDragPack::getCurrent(), nullptr);
}

TEST_F(X11DropTest, ADropWhereNoViewTakesItIsRefused)
{
    std::string said = drop(std::to_string(kLeft + 20) + " " + std::to_string(kTop + 20) + " text refused");
    EXPECT_EQ(said, "finished 0\n");
    EXPECT_EQ(target->drops, 0);
}

} // namespace
