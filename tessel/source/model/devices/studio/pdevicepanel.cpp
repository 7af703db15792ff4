/*
 * Ties a registered device panel to the window that shows it, and forwards registration to the
 * studio. setOpen records view and window and makes the panel a dependent of that window; when the
 * window sends code 2, update clears both and has the studio announce the closing. The maker of
 * the panels window is one program-wide function pointer, and makePanelsWindow returns null until
 * it is installed.
 */
#include "model/devices/studio/pdevicepanel.h"

#include "base/object/fseam.h"
#include "gui/views/uwindow.h"
#include "model/devices/studio/pstudio.h"

namespace
{

PPanelMaker::PanelsWindowMaker& panelsWindowMaker()
{
    static PPanelMaker::PanelsWindowMaker maker = nullptr;
    return maker;
}

} // namespace

PDevicePanel::PDevicePanel(const char8* panelName, int32 owner, CreateFunction create, uint8 flags)
    : name(panelName ? panelName : ""), owner(owner), create(create), flags(flags)
{
}

PDevicePanel::~PDevicePanel()
{
    // Ends the dependency, so the window does not keep a destroyed panel among its dependents.
    setOpen(nullptr, nullptr);
}

int32 PDevicePanel::compare(const CmObject* other) const
{
    if (!other || !other->isA("PDevicePanel")) return CmObject::compare(other);
    const int32 order = name.compareAt(0, static_cast<const PDevicePanel*>(other)->name);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void PDevicePanel::setOpen(UView* openView, UWindow* openWindow)
{
    // Setting the same window again must not add a second dependency, so only a change of window
    // touches them.
    if (window != openWindow)
    {
        if (window) window->removeDependent(this);
        if (openWindow) openWindow->addDependent(this);
    }
    view = openView;
    window = openWindow;
}

bool PDevicePanel::ownsWindow(UWindow* openWindow)
{
    if (!openWindow || !view) return false;
    return static_cast<UView*>(openWindow) == view || openWindow->getSubView(0) == view;
}

UWindow* PDevicePanel::createWindow(CmObject* /*context*/)
{
    if (window) return window;
    PStudio* studio = PStudio::instance();
    return studio ? studio->openDevicePanel(this, false) : nullptr;
}

void PDevicePanel::update(CmObject* sender, int32 code)
{
    if (!sender || sender != window || code != 2) return;
    // Cleared before the announcement, so getView and getWindow already return null when the
    // studio announces the closing.
    setOpen(nullptr, nullptr);
    if (PStudio* studio = PStudio::instance()) studio->announceDevicePanelClosed(this);
}

PDevicePanel* PPanelMaker::registerPanel(const char8* name, int32 owner, PDevicePanel::CreateFunction create,
                                         uint8 flags)
{
    PStudio* studio = PStudio::instance();
    return studio ? studio->registerDevicePanel(name, owner, create, flags) : nullptr;
}

QUIVRA_SEAM(pPanelMakerSetPanelsWindowMakerSeam, "PPanelMaker::setPanelsWindowMaker", "tessel_app");

void PPanelMaker::setPanelsWindowMaker(PanelsWindowMaker maker)
{
    pPanelMakerSetPanelsWindowMakerSeam.setInstalled(maker != nullptr);
    panelsWindowMaker() = maker;
}

UWindow* PPanelMaker::makePanelsWindow()
{
    PanelsWindowMaker maker = panelsWindowMaker();
    return maker ? maker() : nullptr;
}
