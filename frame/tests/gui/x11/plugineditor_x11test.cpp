// A plug-in's editor built by the host from the plug-in's own description,
// on a real X server: its picture against a reviewed reference, a drag on
// its knob tracked on the server changes the plug-in's parameter, and the
// plug-in changing the parameter from a thread of its own moves the knob.

#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include "pluginhost/plugintesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace Veltraxon;
using namespace PluginTesting;
using QuivraTesting::XvfbServer;

namespace
{

// Hands out the one server XvfbServer::shared keeps, so the tests here draw on the same screen; a
// failure to start it is recorded with the reason it gave.
XvfbServer& plugEditorServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// The knob covers 20 to 60 on both axes and the switch 100 to 180 by 30 to 50; the drag's start
// point depends on these numbers, and so does the reference picture.
const char* const kPlugEditorDescription =
    "<skin><templates><template name='Editor' size='0,0,200,100'>"
    "<knob name='Gain' size='20,20,40,40'/>"
    "<switch name='Bypass' title='Bypass' style='push' size='100,30,80,20'/>"
    "</template></templates></skin>";

// The plug-in object: its description, with the controller object given.
class PlugEditorPlugIn : public IPlugGuiDescription
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, IPlugGuiDescription::iid.toTUID()))
        {
            *obj = static_cast<IPlugGuiDescription*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is not kept because the object is a member of the fixture, which alone decides
    // when it goes.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getController(const char8*, FUnknown** out) override
    {
        *out = controller;
        // The caller receives a reference of its own, so its later release does not take the one
        // behind `controller`.
        controller->addRef();
        return kResultOk;
    }
    // Answers in two calls: with a null `xml` it reports the length, and with a buffer it copies
    // the text. The template name is written in either call when a place for it is given.
    tresult getDescription(const char8*, char8* templateName, char8* xml, int32* size) override
    {
        if (templateName) std::strcpy(templateName, "Editor");
        if (!xml)
        {
            *size = int32(std::strlen(kPlugEditorDescription));
            return kResultOk;
        }
        // Copies exactly the length reported before, without a closing zero, so the reader has to
        // go by that length.
        std::memcpy(xml, kPlugEditorDescription, std::strlen(kPlugEditorDescription));
        return kResultOk;
    }
    FUnknown* controller = nullptr;
};

// Runs a step at each idle pass of a tracking loop.
class PlugEditorScript : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        ++passes;
        if (step) step(passes);
        return true;
    }
    std::function<void(int)> step;
    // Counts from 1 at the first idle pass and is not reset between steps, so a step's pass
    // numbers are those since the fixture was made.
    int passes = 0;
};

// Puts the plug-in's view into a window at a fixed spot and pumps its events by hand: nothing is
// drawn or delivered unless a test calls runUntil or settle. The plug-in side (parameters,
// controller, description) consists of members, so it outlives the window that TearDown releases.
class X11PlugInEditorTest : public testing::Test
{
protected:
    static constexpr int kLeft = 240, kTop = 180;

    void SetUp() override
    {
        name = plugEditorServer().getDisplayName();
        display = Platform::Display::openX11(name.c_str());
        ASSERT_NE(display, nullptr);
        // Has to come before the window is made, which needs a platform display to open on.
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        if (!UScheme::current()) UScheme::createDefaultSchemes();
        // The start value is set before the view exists, so the knob is first drawn at 20; the
        // tests take 20 as the unchanged value.
        gain.value = 20;
        plug.parameters["Gain"] = &gain;
        plug.parameters["Bypass"] = &bypass;
        plugIn.controller = plug.face();
        window = new UWindow(Rect(kLeft, kTop, kLeft + 200, kTop + 100), u"Plug-in Editor");
        editor = UPluginController::createPlugView(&plugIn, "editor", nullptr);
        ASSERT_NE(editor, nullptr);
        window->addView(editor);
        window->show();
        UController::instance().addIdleClient(&script);
    }
    void TearDown() override
    {
        // The controller outlives the test, so the script, the focus and the button state are
        // taken back. The script goes first: its step may hold references to locals of a test body
        // that has already returned.
        UController& controller = UController::instance();
        controller.removeIdleClient(&script);
        controller.setFocusView(nullptr);
        controller.setMouseButtons(0);
        // TearDown also runs after a failed assertion in SetUp, when there may be no window yet.
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        FDependencies::instance()->flushDeferred(nullptr);
        // The loop was built on the display's raw pointer, so it goes before the display, which is
        // destroyed with the fixture.
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }
    // Pumps events and deferred notices until `done` holds. The condition is tested before the
    // deadline, so one that holds already succeeds at once; false means the time ran out.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            // The GUI thread's idle pass delivers the deferred change notices.
            FDependencies::instance()->flushDeferred(nullptr);
        }
        return true;
    }
    // Waits until the server shows the window and nothing is left to repaint, since a picture
    // taken earlier could be blank or half drawn. The ten further passes take in events that
    // arrive late, and run even when the wait failed.
    bool settle()
    {
        const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
        const bool shown = runUntil([&] {
            return QuivraTesting::isViewable(name, native) &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        });
        for (int i = 0; i < 10; ++i)
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        return shown;
    }
    Platform::Image shot()
    {
        Platform::Image image;
        // Not fatal, as a method that returns a value cannot use ASSERT; after a failed grab the
        // test goes on with the image as it is.
        EXPECT_TRUE(QuivraTesting::grabWindow(name, display->getNativeWindow(window->getPlatformWindow()), image));
        return image;
    }
    int xdotool(const std::string& arguments) { return QuivraTesting::runWithDisplay(name, "xdotool " + arguments); }
    // Turns a spot in the window into the screen coordinates xdotool takes: at(30, 30) gives "270
    // 210". This holds as long as the window stays where SetUp put it.
    std::string at(int x, int y) { return std::to_string(kLeft + x) + " " + std::to_string(kTop + y); }

    std::string name;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    FullParameter gain;
    PlainParameter bypass;
    PlugControllerObject plug;
    PlugEditorPlugIn plugIn;
    UWindow* window = nullptr;
    UView* editor = nullptr;
    PlugEditorScript script;
};

} // namespace

TEST_F(X11PlugInEditorTest, TheEditorMatchesItsReferencePicture)
{
    ASSERT_TRUE(settle());
    const std::string problem = QuivraTesting::compareWithReference(shot(), QUIVRA_GUI_TEST_DATA, "plugineditor");
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST_F(X11PlugInEditorTest, ADragOnTheKnobChangesTheParameter)
{
    ASSERT_TRUE(settle());
    // Drops the calls recorded while the editor was set up, so that those left at the end come
    // from the drag.
    gain.calls.clear();
    ASSERT_EQ(xdotool("mousemove " + at(30, 30)), 0) << "xdotool (./dev deps installs it)";
    bool released = false;
    bool editingSeen = false;
    // The moves are sent from within the tracking loop, because the press does not return to the
    // test until the button is up. The passes between them give the loop time to read each move;
    // both targets lie above the knob, so the drag goes on outside it.
    script.step = [&](int pass)
    {
        editingSeen = editingSeen || gain.editing;
        if (pass == 2) xdotool("mousemove " + at(45, 5));
        if (pass == 6) xdotool("mousemove " + at(50, 0));
        if (pass == 10)
        {
            xdotool("mouseup 1");
            released = true;
        }
    };
    // Only queues the press on the server; tracking starts when runUntil dispatches it, so the
    // step has to be in place by now.
    ASSERT_EQ(xdotool("mousedown 1"), 0);
    // Fails after ten seconds if no tracking loop ran, as the step at pass 10 is what sets
    // `released`.
    EXPECT_TRUE(runUntil([&] { return released; }));
    runUntil([] { return false; }, 0);
    EXPECT_FALSE(gain.calls.empty()) << "the drag set the plug-in's parameter; passes " << script.passes
                                     << " editing seen " << editingSeen;
    EXPECT_NE(gain.value, 20);
    EXPECT_FALSE(gain.editing) << "the edit ended with the release";
}

TEST_F(X11PlugInEditorTest, TheParameterChangedOnThePlugInsThreadMovesTheKnob)
{
    ASSERT_TRUE(settle());
    const Platform::Image before = shot();
    ASSERT_NE(gain.controller, nullptr) << "the value linked itself to the parameter";
    // Read on this thread before the other one starts, so the thread uses a plain pointer and does
    // not touch the fixture's view.
    IPlugController* link = gain.controller;
    std::thread plugInThread(
        [&]
        {
            gain.value = 90;
            link->valueChanged(nullptr, 0);
        });
    // Joined before events are pumped again, so the new value is complete when this thread reads
    // it and the two never use `gain` at once.
    plugInThread.join();
    Platform::Image after;
    EXPECT_TRUE(runUntil(
        [&]
        {
            // A shot is compared only when no repaint is pending, so a half-drawn knob does not
            // count as the change from 20 to 90.
            if (!display->getUpdateRegion(window->getPlatformWindow())->isEmpty()) return false;
            after = shot();
            return QuivraTesting::countDifferences(before, after) > 0;
        }))
        << "the knob was drawn at its new value";
}
