/*
 * Registers the menu command at start-up and, when it is carried out, brings the open further
 * mixer window to the front or has the track mixer device create one. No window pointer is kept
 * between calls: an open window is found anew among the desktop's views. A created view is put in
 * a window before its creation reference is given up.
 */
#include "app/mixer/ptrackmixerwindowcommand.h"

#include "app/mixer/psingleactioncommand.h"
#include "app/mixer/ptrackmixerwindow.h"

#include "audio/mixer/trackmixer/ptrackmixerdevice.h"
#include "base/object/finitializer.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

namespace
{

PSingleActionCommand* gMixerWindowCommand = nullptr;

FInitializer gMixerWindowCommandStart(&PTrackMixerWindowCommand::startUp, "PTrackMixerWindowCommand");
FTerminator gMixerWindowCommandEnd(&PTrackMixerWindowCommand::shutDown, "PTrackMixerWindowCommand");

// The further window already open, in a window of its own.
UWindow* openFurtherWindow()
{
    CmArray views(0, 4);
    UDesktop::collectViews("PTrackMixerWindow", views);
    UWindow* found = nullptr;
    for (int32 i = 0; i < views.count() && !found; ++i)
    {
        auto* view = static_cast<PTrackMixerWindow*>(views.at(i));
        // The main window is of the same class, but its index 0 does not match kind 1, so it is
        // passed over.
        if (view->getWindowIndex() == PTrackMixerWindowCommand::kWindowKind) found = view->getWindow();
    }
    views.removeAll();
    return found;
}

bool canOpen()
{
    PTrackMixerDevice* device = PTrackMixerDevice::getInstance();
    return device && device->getAttributesSet() && PTrackMixerDevice::getViewFactory();
}

} // namespace

UWindow* PTrackMixerWindowCommand::run()
{
    if (UWindow* open = openFurtherWindow())
    {
        open->bringToFront();
        return open;
    }
    if (!canOpen()) return nullptr;
    CmObject* made = PTrackMixerDevice::getInstance()->createView(kWindowKind, 0);
    if (!made) return nullptr;
    if (!made->isA("PTrackMixerWindow"))
    {
        // The new view comes with a reference of its own, so an object of another class is
        // released before leaving.
        made->releaseRef();
        return nullptr;
    }
    auto* mixer = static_cast<PTrackMixerWindow*>(made);
    // On the desktop, where the next request finds it; the window holds the
    // view from here on.
    UWindow* window = UBaseView::windowize(mixer, UBaseView::kDocumentWindow) ? mixer->getWindow() : nullptr;
    // The window was read before this release, which can end the view when windowize failed.
    mixer->releaseRef();
    return window;
}

void PTrackMixerWindowCommand::startUp()
{
    PSingleActionCommand::add(gMixerWindowCommand, kCategory, kCommand, &canOpen,
                              [] { PTrackMixerWindowCommand::run(); });
}

void PTrackMixerWindowCommand::shutDown()
{
    PSingleActionCommand::take(gMixerWindowCommand);
}
