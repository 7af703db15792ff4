#include "app/ptesselapplication.h"

#include "base/messages/fmessage.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/guistubs/udesktop.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

PTesselApplication::PTesselApplication() : UApplication(1, kName, 1)
{
    setSettingsFolderName(Veltraxon::String(kSettingsFolderName));
}

void PTesselApplication::startUp()
{
    UApplication::startUp();
    Veltraxon::String title(getName());
    title.toWideString();
    firstWindow = new UDocWindow(URect(), 0, title.text16());
    // The desktop takes the reference; the window goes with its closeAll.
    UDesktop::addWindow(firstWindow, UDocWindow::kDocumentPlane);
    firstWindow->show();
}

UWindow* PTesselApplication::getFirstWindow() const
{
    return firstWindow && UDesktop::getPlane(firstWindow) >= 0 ? firstWindow : nullptr;
}

bool PTesselApplication::notify(FMessage& message)
{
    if (message.isMessage("CreateAutomation"))
    {
        createAutomation(message.getObject("DeviceNode"));
        return true;
    }
    return UApplication::notify(message);
}

bool PTesselApplication::createAutomation(CmObject*)
{
    return false;
}

int quivraMain(int argc, char** argv, Platform::Display* display)
{
    UPlatformController::takeTerminationSignals();
    std::unique_ptr<Platform::Display> x11;
    if (!display)
    {
        x11 = Platform::Display::openX11();
        if (!x11)
        {
            std::fprintf(stderr, "quivra: cannot open the display (is DISPLAY set?)\n");
            return 1;
        }
        display = x11.get();
    }
    UPlatformDisplay::set(display);
    int status = 1;
    {
        Platform::EventLoop loop(display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        auto* application = new PTesselApplication;
        if (UPlatformController* platform = UPlatformController::get())
            for (int i = 1; i < argc; ++i)
            {
                if (!argv[i] || !argv[i][0] || argv[i][0] == '-') continue;
                std::string path = argv[i];
                if (path[0] != '/')
                    if (char* folder = getcwd(nullptr, 0))
                    {
                        path = std::string(folder) + "/" + path;
                        std::free(folder);
                    }
                platform->addPendingDocument(path);
            }
        application->run();
        status = application->isStartFailed() ? 1 : 0;
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    return status;
}
