// The settings file "Window Layouts", read as the program reads it into the
// window manager; each layout read is applied on the headless display, with
// a factory that opens a window for every state, and the whole is written
// back as quitting does.
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "platform/display/display.h"
#include "storage/xml/fxmlarchive.h"
#include "support/startup.h"

#include <string>

namespace
{

// Opens a plain window for the states of its identifier ("Fuzz").
class LayoutsFuzzFactory : public UWindowFactory
{
public:
    static constexpr const char16* kTitle = u"Fuzz layout window";
    const char8* getID() override { return "Fuzz"; }
    bool ownsWindow(UWindow* window) override
    {
        const char16* title = window ? window->getTitle().text16() : nullptr;
        return title && std::u16string(title) == kTitle;
    }
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    UWindow* createWindow(CmObject*) override
    {
        auto* window = new UWindow(URect(0, 0, 100, 100), UWindow::kResizable | UWindow::kZoomBox, kTitle);
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        return window;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    static Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    UDesktop::setWorkArea(URect(0, 0, 1280, 800));
    if (!Fuzzing::asSettingsFile(UWindowManager::kSettingsFile, data, size)) return 0;
    UWindowManager::destroyInstance();
    UWindowManager* manager = UWindowManager::instance();
    auto* factory = new LayoutsFuzzFactory; // joins the manager's list
    if (FXmlArchive::loadFile(UWindowManager::kSettingsFile, UWindowManager::kSettingsObject, manager))
    {
        for (int32 i = 0; i < manager->countGlobalLayouts(); ++i)
        {
            UWindowLayout* layout = manager->getGlobalLayout(i);
            for (int32 s = 0; s < layout->countStates(); ++s)
            {
                URect rect;
                Veltraxon::String id;
                layout->getWindowRect(s, rect, id);
            }
            manager->setWorkspaceOperation(true);
            manager->applyLayout(nullptr, layout);
            manager->setWorkspaceOperation(false);
        }
        FXmlArchive::writeObject(UWindowManager::kSettingsFile, UWindowManager::kSettingsObject, manager,
                                 false);
    }
    UDesktop::closeAll();
    manager->removeFactory(factory);
    factory->releaseRef();
    UWindowManager::destroyInstance();
    UPlatformDisplay::set(nullptr);
    return 0;
}
