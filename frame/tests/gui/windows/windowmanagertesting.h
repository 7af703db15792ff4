/*
 * Gives each test a UWindowManager made from scratch on a headless display with a fixed 1600 x
 * 1000 work area, and puts the shared state back afterwards. UDesktop, UPlatformDisplay and the
 * manager are reached through static calls, so the fixture must set them up and undo them in
 * order. Tests open windows through the fixture, which places them on a UDesktop plane, and read
 * the result back as lists of titles. A factory recognises its windows by title alone, so the
 * titles a test picks decide who owns what.
 */
#pragma once
// What the window manager's tests share: a fresh manager on the headless
// display, a factory of the test's own windows ("ours ..."), refusing
// windows, and the three-window layout.

#include "base/archive/fattributes.h"
#include "base/strings/utf8text.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WindowManagerTesting
{

// A window that may refuse to close.
class TestWindow : public UWindow
{
public:
    TestWindow(const URect& frame, const char16* title, bool refuses = false)
        : UWindow(frame, UWindow::kResizable | UWindow::kZoomBox, title), refuses(refuses)
    {
    }
    bool canClose() override { return !refuses && UWindow::canClose(); }
    bool refuses;
};

// Claims every window whose title starts with its prefix; makes new ones.
class TestFactory : public UWindowFactory
{
public:
    TestFactory(const char8* id, std::u16string prefix) : id(id), prefix(std::move(prefix)) {}
    const char8* getID() override { return id; }
    bool ownsWindow(UWindow* window) override
    {
        // A title without text belongs to nobody. Searching backwards from position 0 can match
        // only at the start: with the prefix "ours", "ours 2" gives 0 and is claimed, while "not
        // ours" gives npos.
        const Veltraxon::String& title = window->getTitle();
        return title.text16() && std::u16string(title.text16()).rfind(prefix, 0) == 0;
    }
    bool ownsWindowForContext(UWindow* window, CmObject* context) override
    {
        // While requiredContext is null the context is ignored and the title alone decides.
        return ownsWindow(window) && (!requiredContext || context == requiredContext);
    }
    UWindow* createWindow(CmObject*) override
    {
        ++made;
        // The title begins with the prefix, so ownsWindow() claims the new window as this
        // factory's own.
        const std::u16string title = prefix + u" made";
        auto* window = new TestWindow(URect(10, 10, 210, 110), title.c_str());
        UDesktop::addWindow(window, plane);
        return window;
    }
    const char8* id;
    std::u16string prefix;
    CmObject* requiredContext = nullptr;
    int32 plane = UDesktop::kDocumentPlane; // of the windows it makes
    int32 made = 0;
};

class WindowManagerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        // Saved before it is replaced, since the work area is static and would carry over into
        // later tests.
        savedArea = UDesktop::getWorkArea();
        UDesktop::setWorkArea(URect(0, 0, 1600, 1000));
        // An instance left by earlier code would bring its state along, so it is dropped before
        // instance() is asked for a new one.
        UWindowManager::destroyInstance();
        manager = UWindowManager::instance();
    }
    void TearDown() override
    {
        // Windows go first, then the factories while the manager they are removed from still
        // exists, and the display last.
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        for (TestFactory* factory : factories)
        {
            manager->removeFactory(factory);
            factory->releaseRef();
        }
        UWindowManager::destroyInstance();
        UDesktop::setWorkArea(savedArea);
        UPlatformDisplay::set(nullptr);
    }
    TestFactory* addFactory(const char8* id, std::u16string prefix)
    {
        auto* factory = new TestFactory(id, std::move(prefix));
        // The fixture keeps the creating reference and releases it in TearDown, so a test must not
        // release the factory itself.
        factories.push_back(factory);
        return factory;
    }
    // A shown document window at the frame (its place on the screen).
    TestWindow* openDocument(const URect& frame, const char16* title, bool refuses = false)
    {
        auto* window = new TestWindow(frame, title, refuses);
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        window->show();
        return window;
    }
    UPanel* openPanel(const URect& frame, const char16* title)
    {
        auto* panel = new UPanel(frame, UWindow::kResizable, title);
        UDesktop::addWindow(panel, UDesktop::kPanelPlane);
        panel->show();
        return panel;
    }
    static std::string titleOf(UWindow* window)
    {
        return window ? utf8Of(window->getTitle()) : std::string();
    }
    // The titles of a plane's windows, front to back.
    static std::vector<std::string> plane(int32 which)
    {
        std::vector<std::string> titles;
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
            if (UWindow* window = UDesktop::getWindow(i); window && UDesktop::getPlane(window) == which)
                titles.push_back(titleOf(window));
        return titles;
    }

    Platform::HeadlessDisplay display;
    URect savedArea;
    UWindowManager* manager = nullptr;
    std::vector<TestFactory*> factories;
};

} // namespace WindowManagerTesting
