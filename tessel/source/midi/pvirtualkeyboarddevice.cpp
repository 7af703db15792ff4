#include "midi/pvirtualkeyboarddevice.h"

#include "base/strings/utranslator.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidievent.h"
#include "midi/pmidisocket.h"
#include "midi/pvirtualkeyboardcontroller.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace
{

const char16* virtualKeyboardTitle()
{
    const char16* title = u"Virtual Keyboard";
    if (UTranslator* translator = UTranslator::global())
        if (const char16* translated = translator->translate(title)) title = translated;
    return title;
}

} // namespace

PVirtualKeyboardDevice::PVirtualKeyboardDevice() : PDevice(kDeviceName, virtualKeyboardTitle())
{
    output = PMidiSystem::instance().getMergedInput();
    if (output) output->retain();
    // The program's one seeding of the process's generator.
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

PVirtualKeyboardDevice::~PVirtualKeyboardDevice()
{
    if (output) output->releaseRef();
}

void PVirtualKeyboardDevice::send(uint8 status, int32 data1, int32 data2, uint32 flags)
{
    if (!output) return;
    auto* event = new PMidiEvent(status, static_cast<uint8>(data1), static_cast<uint8>(data2));
    TGTransport* transport = TGTransport::getGlobal();
    event->setTime(transport ? transport->getPlayPosition() : 0.0);
    event->setFlags(flags | PMidiEvent::kImmediate);
    event->clearFlags(PEvent::kRunningTime);
    output->inject(event);
    event->releaseRef();
}

void PVirtualKeyboardDevice::sendNote(bool on, int32 pitch, int32 velocity)
{
    send(on ? 0x90 : 0x80, pitch, velocity, on ? kNoteOnFlag : 0);
}

void PVirtualKeyboardDevice::sendController(int32 number, int32 value)
{
    send(0xB0, number, value, 0);
}

void PVirtualKeyboardDevice::sendPitchBend(int32 value)
{
    value = std::clamp(value, 0, 16383);
    send(0xE0, value % 128, value / 128, 0);
}

UWindow* PVirtualKeyboardDevice::openEditor(int32 kind)
{
    if (kind != 0) return nullptr;
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UWindow* window = UDesktop::getWindow(i))
            if (dynamic_cast<PVirtualKeyboardController*>(window->getControllerInterface())) return window;
    auto* controller = new PVirtualKeyboardController(this);
    UView* view = UIWizard::instance()->createView(kTemplateName, controller);
    if (!view)
    {
        controller->releaseRef();
        return nullptr;
    }
    URect place(view->getFrameRect());
    place.offset(-place.left, -place.top);
    auto* window = new UWindow(place, virtualKeyboardTitle());
    view->setFrameRect(place, false);
    window->addView(view);
    // The window holds the controller, and the desktop the window.
    window->setController(static_cast<IController*>(controller));
    controller->releaseRef();
    window->attachToDesktop();
    window->show();
    window->releaseRef();
    return window;
}
