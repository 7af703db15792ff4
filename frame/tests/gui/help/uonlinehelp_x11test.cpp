// The help key on a real X server: F1 in a window with a help topic makes
// the desktop's opener (a recording program here) see the topic's page.

#include "base/components/fapplicationhooks.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/help/uonlinehelp.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/desktop/desktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/testsupport.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{

class HelpKeyContents : public FApplicationHooks
{
public:
    // The former hooks are taken in the initialiser, before the body replaces them; the destructor
    // needs them to restore the state for later tests.
    explicit HelpKeyContents(std::string folder) : folder(std::move(folder)), saved(current())
    {
        install(this);
    }
    ~HelpKeyContents() { install(saved); }
    HelpKeyContents(const HelpKeyContents&) = delete;
    HelpKeyContents& operator=(const HelpKeyContents&) = delete;
    void showStartStatus(const char16_t*) override {}
    bool getApplicationPath(Veltraxon::String& out) override
    {
        out.fromUtf8(folder.c_str());
        return true;
    }
    bool getApplicationName(Veltraxon::String& name) override
    {
        name.assign(u"Quivra");
        return true;
    }

private:
    std::string folder;
    FApplicationHooks* saved;
};

} // namespace

TEST(X11HelpKey, F1InAWindowWithAHelpTopicOpensItsPage)
{
    std::string problem;
    QuivraTesting::XvfbServer* server = QuivraTesting::XvfbServer::shared(&problem);
    ASSERT_NE(server, nullptr) << problem;
    const std::string name = server->getDisplayName();
    // Checked up front so that a machine without the tool fails here with a hint, and not much
    // later with an F1 that never arrives.
    ASSERT_EQ(QuivraTesting::runWithDisplay(name, "xdotool version"), 0)
        << "xdotool (./dev deps installs it)";
    std::unique_ptr<Platform::Display> display = Platform::Display::openX11(name.c_str());
    ASSERT_NE(display, nullptr);
    // Windows find their display through this global, so it has to be set before the first one is
    // made.
    UPlatformDisplay::set(display.get());
    UScheme::createDefaultSchemes();

    QuivraTesting::TempFolder temp("helpkey");
    const std::string contents = temp.at("Contents") + "/";
    std::filesystem::create_directories(contents + "Help");
    std::ofstream(contents + "Help/help map.txt") << "<Windows>\nmixer: mixer.html\n";
    // Declared after the folder it points into, so it is destroyed first. It must be in place
    // before the map is loaded, which asks the hooks for the path.
    HelpKeyContents hooks(contents);
    const std::string log = temp.at("opened.txt");
    const std::string opener = temp.at("opener.sh");
    std::ofstream(opener) << "#!/bin/sh\necho \"$#:$1\" >> '" << log << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    Platform::setDesktopOpener(opener.c_str());
    UOnlineHelp::loadHelpMap();
    // Connects the controller's help key with the map loaded above; the window itself knows just
    // the topic.
    UOnlineHelp::installHelpKey();

    auto* window = new UWindow(URect(100, 100, 300, 200), u"Mixer");
    window->setHelpTopic(u"mixer");
    window->show();
    Platform::EventLoop loop(display.get());
    const auto pump = [&](int passes)
    {
        for (int i = 0; i < passes; ++i)
        {
            loop.runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
    };
    // Lets the window's first events through before the native window is asked for its focus.
    pump(20);
    const unsigned long native = UPlatformDisplay::get().getNativeWindow(window->getPlatformWindow());
    // With --sync xdotool waits until the window has the focus, so the key goes to it and not to
    // whatever had the focus before.
    QuivraTesting::runWithDisplay(name, "xdotool windowfocus --sync " + std::to_string(native) + " key F1");
    std::string seen;
    // The key still has to be read by the loop and the opener runs as its own process, so events
    // are handled until the log has text, for at most 200 passes.
    for (int tries = 0; tries < 200 && seen.empty(); ++tries)
    {
        pump(1);
        seen = QuivraTesting::readFile(log);
    }
    EXPECT_EQ(seen, "1:" + contents + "Help/Quivra Help/pgs/mixer.html\n");

    window->close();
    UDesktop::closeAll();
    // These settings are global and would outlast the script, the folder and the display of this
    // test. The display is taken back last, before its owner is destroyed at the end of the scope.
    Platform::setDesktopOpener(nullptr);
    UController::setHelpOpener(nullptr);
    UOnlineHelp::destroy();
    UPlatformDisplay::set(nullptr);
}
