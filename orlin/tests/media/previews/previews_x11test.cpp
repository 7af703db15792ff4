// The loop and audio previews on a real X server, built from the program
// skin's templates in two browsers' preview panes of one test window: a
// selected loop playing on its instrument (its ruler shows no scale, only the
// cursor where the loop is) and a selected ten-second audio file (a tone
// faded in and out) playing with its waveform in the ruler and the cursor a
// quarter in. A click on the audio
// preview's "Stop" stops the previewer. The audio previewer is a recording
// double; the loop's player is pumped by the test.

#include "browser/browsertesting.h"
#include "looppreviewtesting.h"
#include "previewtesting.h"

#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/preview/paudiopreviewer.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/notify/fhostclasses.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "media/previews/audiofilepreview.h"
#include "media/previews/loopfilepreview.h"
#include "media/previews/ppreviewcontainer.h"
#include "midi/preview/psmfpreviewer.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using QuivraTesting::XvfbServer;

namespace previews_x11
{

XvfbServer& previewServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

IPreviewController* makePumpedLoop()
{
    return new WzMedia::PLoopFilePreviewController(false);
}

class X11PreviewsTest : public ::testing::Test
{
protected:
    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;
    // Two panes of the browser window's preview size, one above the other.
    static constexpr int kPaneWidth = 236;
    static constexpr int kPaneHeight = 96;
    static constexpr int kWidth = kPaneWidth + 20;
    static constexpr int kHeight = 2 * kPaneHeight + 24;

    void SetUp() override
    {
        ASSERT_TRUE(loops.ready());
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        display = Platform::Display::openX11(server().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UScheme::createDefaultSchemes();
        loop = std::make_unique<Platform::EventLoop>(display.get());
        std::string skin = "<skin><templates>";
        for (const char* name : {"MediaLoopPreview", "MediaAudioPreview"})
        {
            const std::string found = BrowserTesting::programTemplate(name);
            ASSERT_FALSE(found.empty()) << name;
            skin += found;
        }
        skin += "</templates></skin>";
        UIWizard::instance()->parseText(skin.c_str());

        keptFactories = WzMedia::PreviewControllerFactories::list();
        for (auto factory : keptFactories)
            WzMedia::PreviewControllerFactories::remove(factory);
        WzMedia::PreviewControllerFactories::add(&makePumpedLoop);
        WzMedia::PreviewControllerFactories::add(&WzMedia::PAudioPreviewController::create);
        before = PAudioPreviewer::install(&previewer);

        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"previews");
        for (int32 i = 0; i < 2; ++i)
        {
            auto* pane = new WzMedia::PPreviewContainer;
            panes.push_back(pane);
            const int32 top = 10 + (kPaneHeight + 4) * i;
            FViewNode node(FViewNode::kView, "previewer", nullptr, URect(10, top, 10 + kPaneWidth, top + kPaneHeight));
            UView* area = pane->createView("previewer", &node);
            ASSERT_NE(area, nullptr);
            window->addView(area);
        }
        UDesktop::addWindow(window);
        window->show();
        window->activate();
        native = display->getNativeWindow(window->getPlatformWindow());
        ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server(), native); }));
    }
    void TearDown() override
    {
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        UDesktop::closeAll();
        for (WzMedia::PPreviewContainer* pane : panes)
            pane->releaseRef();
        FMessenger::instance()->deliverMessages();
        PAudioPreviewer::install(before);
        for (auto factory :
             std::vector<WzMedia::PreviewControllerFactories::Factory>(WzMedia::PreviewControllerFactories::list()))
            WzMedia::PreviewControllerFactories::remove(factory);
        for (auto factory : keptFactories)
            WzMedia::PreviewControllerFactories::add(factory);
        if (file) file->releaseRef();
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    static const std::string& server() { return previewServer().getDisplayName(); }
    // A busy machine is slow, not wrong: the deadline only stops a hang.
    bool runUntil(const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            UController::instance().onIdle();
        }
        return true;
    }
    Platform::Image shot()
    {
        window->invalidate();
        runUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        Platform::Image image;
        EXPECT_TRUE(QuivraTesting::grabWindow(server(), native, image));
        return image;
    }
    UValue* paneValue(size_t pane, const char* name) { return panes[pane]->getValues()->findValue(name); }
    // The middle of a view on the screen.
    UPoint middleOf(UView* view)
    {
        Veltraxon::Point middle(view->getWidth() / 2, view->getHeight() / 2);
        view->localToGlobal(middle);
        return UPoint(middle.x, middle.y);
    }
    // The control below `in` that shows the value.
    static UView* controlOf(UView* in, UValue* value)
    {
        for (UView* child : in->subViews())
        {
            if (auto* control = dynamic_cast<UControl*>(child); control && control->getValue() == value)
                return child;
            if (UView* found = controlOf(child, value)) return found;
        }
        return nullptr;
    }

    PreviewTesting::LoopProject loops;
    QuivraTesting::TempFolder temp{"previews-x11"};
    PreviewTesting::RecordingPreviewer previewer;
    Veltraxon::IAudioPreviewer* before = nullptr;
    std::vector<WzMedia::PreviewControllerFactories::Factory> keptFactories;
    std::vector<WzMedia::PPreviewContainer*> panes;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
    unsigned long native = 0;
    AudioFile* file = nullptr;
};

TEST_F(X11PreviewsTest, ALoopAndAnAudioFilePlayingWithTheirRulers)
{
    // The loop plays on its instrument, at the second note (960 of the
    // part's 3360 ticks), as a click on its ruler puts it.
    panes[0]->setMediaSelection({loops.keys}, true);
    auto* loopPreview = dynamic_cast<WzMedia::PLoopFilePreviewController*>(panes[0]->getCurrentController());
    ASSERT_NE(loopPreview, nullptr);
    ASSERT_NE(loopPreview->getScaleView(), nullptr) << "the template's ruler";
    ASSERT_TRUE(loopPreview->isPlaying());
    loopPreview->getPlayer()->setPosition(960);
    ASSERT_EQ(loopPreview->getPlayer()->getPosition(), 960);

    // The audio file plays a quarter in.
    const std::string wav = temp.at("tone.wav");
    std::string output;
    // Faded in and out, so that the waveform has a shape to see.
    ASSERT_EQ(QuivraTesting::runCommand("sox -n -r 44100 -c 1 -b 16 '" + wav +
                                            "' synth 10 sine 440 fade t 2 10 4 2>&1",
                                        output),
              0)
        << "sox (./dev deps installs it): " << output;
    auto* path = new FNPath(FNPath::fromNative(wav, FPath::kFile));
    file = new AudioFile(path, false);
    path->releaseRef();
    panes[1]->getValues()->findValue("autoplay")->setValue(0);
    panes[1]->setMediaSelection({file}, true);
    auto* audioPreview = dynamic_cast<WzMedia::PAudioPreviewController*>(panes[1]->getCurrentController());
    ASSERT_NE(audioPreview, nullptr);
    ASSERT_NE(audioPreview->getScaleView(), nullptr);
    PAudioImage* image = audioPreview->getImage();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(runUntil([&] { return image->isReady() && !image->isBusy(); })) << "the peaks were never made";
    paneValue(1, "start")->editValue(1);
    previewer.length = 441000;
    previewer.position = 110250;
    ASSERT_TRUE(audioPreview->isPlaying());
    ASSERT_TRUE(runUntil([&] {
        return audioPreview->getScaleView()->getCursorX() ==
                   audioPreview->getScaleView()->getWidth() / 4 &&
               loopPreview->getScaleView()->getCursorX() == loopPreview->getScaleView()->getWidth() * 960 / 3360;
    })) << audioPreview->getScaleView()->getCursorX() << " " << loopPreview->getScaleView()->getCursorX();
    EXPECT_EQ(QuivraTesting::compareWithReference(shot(), QUIVRA_ORLIN_TEST_DATA, "previews-playing"), "");

    // The user clicks the audio preview's "Stop".
    UView* stop = controlOf(audioPreview->getScaleView()->getParent(), paneValue(1, "stop"));
    ASSERT_NE(stop, nullptr);
    previewer.asked.clear();
    const UPoint where = middleOf(stop);
    ASSERT_TRUE(QuivraTesting::fakeClick(server(), where.x, where.y, 1));
    ASSERT_TRUE(runUntil([&] { return !audioPreview->isPlaying(); }));
    EXPECT_EQ(previewer.asked, (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(loopPreview->isPlaying()) << "the loop's pane plays on";
}

} // namespace previews_x11
