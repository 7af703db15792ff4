// The generic remote's views and windows: the status window (offered to the
// studio as a device window under the remote's name), the setup view and
// its panels, and the window positions kept per device.
#include "remote/puniremote.h"

#include "base/settings/fdefaultpool.h"
#include "gui/graphics/urect.h"
#include "model/devices/studio/pstudio.h"
#include "remote/puniremotecontrolmap.h"
#include "remote/puniremotepanels.h"
#include "remote/puniremotewindows.h"

#include <map>
#include <string>

namespace UniRemoteViews
{
// The studio's device windows name their maker's owner by a number.
std::map<int32, PUniRemote*>& owners()
{
    // The table holds plain pointers, so an entry must go before its remote does;
    // registerStatusWindow(false) erases it. Being a local static, the map is built at the first
    // call.
    static std::map<int32, PUniRemote*> table;
    return table;
}

int32 nextOwner()
{
    // Incremented before use, so the first number handed out is 0x52E00001. The count starts well
    // away from 0, which panelOwner keeps for "not registered".
    static int32 last = 0x52E00000;
    return ++last;
}

// The callback given to the studio. It gets only a number, so a remote that has unregistered gives
// null here instead of a dangling pointer.
UView* makeStatusWindow(int32 owner)
{
    auto found = owners().find(owner);
    if (found == owners().end()) return nullptr;
    CmObject* made = found->second->createView(PUniRemote::kStatusViewKind, 0);
    return made && made->isA("UView") ? static_cast<UView*>(made) : nullptr;
}

constexpr const char8* kStatusLocation = "Status Window Location";
constexpr const char8* kSetupLocation = "Setup Window Location";
} // namespace UniRemoteViews

using namespace UniRemoteViews;

CmObject* PUniRemote::createView(int32 kind, int32 flags)
{
    switch (kind)
    {
    case kStatusViewKind:
        // One status window per remote: a second request returns the existing one. The remote
        // becomes its dependent so that statusWindowNotice can drop the pointer when the window
        // goes.
        if (!statusWindow)
        {
            statusWindow = new PUniRemoteStatusWindow(this);
            statusWindow->addDependent(this);
        }
        return statusWindow;
    case kSetupViewKind:
    {
        // The quick-control remote has no banks to edit and learns nothing.
        const bool quick = isA("PQuickControlRemote");
        CmObject* table = createView(kControlTableViewKind, flags);
        CmObject* bankPanel = quick ? nullptr : createView(kBankViewKind, flags);
        auto* tableView = static_cast<UView*>(table);
        auto* bankView = static_cast<UView*>(bankPanel);
        // Like the panels, it holds no reference: the remote closes its
        // setup window when it goes.
        UView* portView = createPortView(false);
        const int32 width = tableView->getWidth();
        // The width follows the control table alone, while the heights add up. With panels 60, 200
        // and 150 high the container is 410 high, or 260 for the quick-control remote, which has
        // no bank panel.
        const int32 height =
            portView->getHeight() + tableView->getHeight() + (bankView ? bankView->getHeight() : 0);
        auto* container = new PUniRemoteContainerView(URect(0, 0, width, height));
        container->addView(portView);
        container->addView(tableView);
        if (bankView) container->addView(bankView);
        container->arrange();
        if (!quick && controlMap)
        {
            auto* record = new UniControlData;
            record->clear();
            controlMap->setLearnRecord(record);
        }
        return container;
    }
    case kControlTableViewKind: return new PUniCtrlEntryListView(this);
    case kBankViewKind: return new PUniBankEntryListView(this);
    default: return PMidiRemote::createView(kind, flags);
    }
}

// Any notice from the status window returns true, whatever its code; only code 2 forgets the
// window, so that the next createView builds a new one.
bool PUniRemote::statusWindowNotice(CmObject* sender, int32 code)
{
    if (!statusWindow || sender != statusWindow) return false;
    if (code == 2)
    {
        statusWindow->removeDependent(this);
        statusWindow = nullptr;
    }
    return true;
}

void PUniRemote::closeWindows()
{
    PUniRemoteSetupWindow* setup = PUniRemoteSetupWindow::getOpen();
    // The open setup window may belong to another remote, which must keep it.
    if (setup && setup->getRemote() == this) setup->dispose();
    if (statusWindow)
    {
        // The member is cleared and the dependency removed before dispose, so a notice sent during
        // the disposal no longer matches in statusWindowNotice.
        UView* going = statusWindow;
        going->removeDependent(this);
        statusWindow = nullptr;
        if (going->isA("UWindow")) static_cast<UWindow*>(going)->dispose();
    }
}

void PUniRemote::registerStatusWindow(bool on)
{
    PStudio* studio = PStudio::instance();
    const std::string name = getDeviceName();
    if (on)
    {
        // A repeated call keeps the number already given, so the table holds one entry per remote.
        if (!panelOwner)
        {
            panelOwner = nextOwner();
            owners()[panelOwner] = this;
        }
        if (studio && !name.empty()) studio->registerDevicePanel(name.c_str(), panelOwner, &makeStatusWindow, 0);
        return;
    }
    if (!panelOwner) return;
    if (studio) studio->unregisterDevicePanel(nullptr, panelOwner);
    // Runs without a studio too, so that no entry outlives the registration.
    owners().erase(panelOwner);
    panelOwner = 0;
}

void PUniRemote::readWindowLocations()
{
    const std::string group = getDeviceName();
    // A missing entry, or one that is not a UPoint, leaves the current position as it is.
    for (auto [key, point] : {std::pair{kStatusLocation, &UniRemoteWindows::statusWindowLocation()},
                              std::pair{kSetupLocation, &UniRemoteWindows::setupWindowLocation()}})
        if (CmObject* stored = PStudio::getPreferenceObject(group.c_str(), key, "UPoint"))
            if (stored->isA("UPoint")) *point = *static_cast<UPoint*>(stored);
}

void PUniRemote::storeWindowLocations()
{
    const std::string group = getDeviceName();
    // Stores copies under the keys readWindowLocations reads, so moving a window later changes the
    // preferences only at the next store.
    PStudio::setPreferenceObject(group.c_str(), kStatusLocation, new UPoint(UniRemoteWindows::statusWindowLocation()));
    PStudio::setPreferenceObject(group.c_str(), kSetupLocation, new UPoint(UniRemoteWindows::setupWindowLocation()));
}
