#include "gui/views/uwindowcontroller.h"

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <cstring>

UWindowController::UWindowController()
    : minimize(new UValue), maximize(new UValue), close(new UValue), title(new UStringValue),
      opacity(new UIntValue(0, 100))
{
    minimize->addDependent(this);
    maximize->addDependent(this);
    close->addDependent(this);
    opacity->addDependent(this);
}

UWindowController::~UWindowController()
{
    minimize->removeDependent(this);
    maximize->removeDependent(this);
    close->removeDependent(this);
    opacity->removeDependent(this);
    minimize->releaseRef();
    maximize->releaseRef();
    close->releaseRef();
    title->releaseRef();
    opacity->releaseRef();
}

UWindow* UWindowController::getWindow()
{
    if (!windowOwner) return nullptr;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UWindow* window = UDesktop::getWindow(i);
            window && window->getControllerInterface() == windowOwner)
            return window;
    return nullptr;
}

UValue* UWindowController::findValue(const char8* name)
{
    if (!name) return nullptr;
    if (std::strcmp(name, "window.minimize") == 0) return minimize;
    if (std::strcmp(name, "window.maximize") == 0) return maximize;
    if (std::strcmp(name, "window.close") == 0) return close;
    if (std::strcmp(name, "window.title") == 0) return title;
    if (std::strcmp(name, "window.opacity") == 0) return opacity;
    return nullptr;
}

void UWindowController::update(CmObject* subject, int32)
{
    UWindow* window = getWindow();
    if (!window) return;
    const int32 style = window->getStyle();
    if (subject == minimize)
    {
        if (minimize->getValue() == 0 && (style & UWindow::kCollapseBox)) window->collapse(true);
    }
    else if (subject == maximize)
    {
        if (style & UWindow::kZoomBox)
            window->zoom(maximize->getValue() != 0);
        else if (maximize->getValue() != 0)
            maximize->setValue(0);
    }
    else if (subject == close)
    {
        if (close->getValue() == 0) UWindow::deferClose(window);
    }
    else if (subject == opacity)
    {
        if (static_cast<uint32>(style) & 0x40000000u) window->setOpacity(opacity->getNormalized());
    }
}

int32 UWindowController::dispatchMessage(FMessage& message)
{
    if (message.isMessage("MsgWindowMaximized"))
    {
        maximize->setValue(message.getInt("state") != 0 ? 1 : 0);
        return 1;
    }
    if (message.isMessage("MsgWindowSized"))
    {
        if (CmObject* object = message.getObject("Window"); object && object->isA("UWindow"))
            maximize->setValue(static_cast<UWindow*>(object)->isZoomed() ? 1 : 0);
        return 1;
    }
    if (message.isMessage("MsgWindowTitle"))
    {
        if (UWindow* window = getWindow()) title->setString(window->getTitle());
        return 1;
    }
    return 0;
}
