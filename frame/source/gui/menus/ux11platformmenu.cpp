#include "gui/menus/ux11platformmenu.h"

#include "base/containers/fidset.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/uapplicationmenu.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/umenubarview.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <utility>

namespace
{

bool useOnHeadless = false;
int32 popupTimeout = -1;

UX11PlatformMenu::OpenHook& openHook()
{
    static UX11PlatformMenu::OpenHook hook;
    return hook;
}

FIDSet& x11MenuIds()
{
    static FIDSet pool(10, 256);
    return pool;
}

// The program's platform menus, installed at start-up.
struct InstallFactory
{
    InstallFactory() { UPlatformMenu::setFactory(&UX11PlatformMenu::factory); }
} installFactory;

} // namespace

UPlatformMenu* UX11PlatformMenu::factory(CmObject* object)
{
    // A display without a server has no windows to show menus in.
    if (useOnHeadless || UPlatformDisplay::get().getConnectionFd() >= 0) return new UX11PlatformMenu(object);
    return new URecordingPlatformMenu(object);
}

void UX11PlatformMenu::setUseOnHeadless(bool state)
{
    useOnHeadless = state;
}

QUIVRA_OPTIONAL_SEAM(uX11PlatformMenuSetOpenHookSeam, "UX11PlatformMenu::setOpenHook", "frame_gui");

UX11PlatformMenu::OpenHook UX11PlatformMenu::setOpenHook(OpenHook hook)
{
    uX11PlatformMenuSetOpenHookSeam.setInstalled(hook != nullptr);
    return std::exchange(openHook(), std::move(hook));
}

void UX11PlatformMenu::setTimeout(int32 milliseconds)
{
    popupTimeout = milliseconds;
}

UX11PlatformMenu::UX11PlatformMenu(CmObject* object)
{
    if (object && object->isA("UMenuBar"))
    {
        bar = static_cast<UMenuBar*>(object);
        UApplicationMenu::build(*bar);
        return;
    }
    menu = static_cast<UMenu*>(object);
    menuId = x11MenuIds().newId();
}

UX11PlatformMenu::~UX11PlatformMenu()
{
    // The owner window may have gone first, with the view.
    // Taking the view out hands its reference back to us.
    if (barView && UMenuBarView::isLive(barView))
        if (UView* parent = barView->getParent(); parent && parent->removeView(barView))
            barView->releaseRef();
    if (menuId > 0) x11MenuIds().freeId(menuId);
}

bool UX11PlatformMenu::attachToWindow(UWindow* owner)
{
    // A window's own bar is drawn across its top.
    if (!bar || !owner || barView) return true;
    barView =
        new UMenuBarView(URect(0, 0, owner->getFrameRect().getWidth(), UMenuBarView::preferredHeight()), bar);
    barView->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight);
    if (!owner->addView(barView))
    {
        barView->releaseRef();
        barView = nullptr;
    }
    return true;
}

void UX11PlatformMenu::redrawBar(UWindow*)
{
    if (bar) UMenuBarView::redrawViewsOf(bar);
}

void UX11PlatformMenu::refreshEnabled(UMenu* refreshed)
{
    if (open && refreshed == menu) open->redrawRow(-1);
    if (refreshed && refreshed->getParent() && refreshed->getParent()->isA("UMenuBar"))
        UMenuBarView::redrawViewsOf(static_cast<UMenuBar*>(refreshed->getParent()));
}

bool UX11PlatformMenu::insertItem(UMenuItem* entry, int32, UMenu*)
{
    if (!entry) return false;
    if (bar) return entry->getSubMenu() && entry->getSubMenu()->getPlatformMenu();
    if (open) open->redrawRow(-1);
    return true;
}

bool UX11PlatformMenu::removeItem(UMenuItem*, int32)
{
    return true;
}

UMenuItem* UX11PlatformMenu::popup(UMenu* shown, const UPoint* where)
{
    if (!shown || bar) return nullptr;
    UWindow* owner = UDesktop::getActiveWindow();
    auto* window = new UMenuPopupWindow(shown, where ? *where : UPoint(), owner);
    open = window;
    if (const OpenHook& hook = openHook()) window->setShownHook(hook);
    UMenuItem* chosen = window->run(initial, popupTimeout);
    open = nullptr;
    initial = nullptr;
    window->releaseRef();
    UController& controller = UController::instance();
    controller.setCursor(-1, nullptr);
    controller.setMenuTracking(false);
    // The pop-up took the release of the button that opened or chose: no
    // window of ours saw it, so none is held any more.
    controller.setMouseButtons(0);
    return chosen;
}

void UX11PlatformMenu::setInitialItem(UMenuItem* entry, int32)
{
    initial = entry;
}

bool UX11PlatformMenu::setModal(bool modal)
{
    if (bar) UApplicationMenu::setStandardEnabled(*bar, !modal);
    return true;
}

bool UX11PlatformMenu::updateItem(UMenuItem* entry, int32 aspect)
{
    if (!entry || aspect < 0 || aspect > 5) return false;
    if (bar)
    {
        UMenuBarView::redrawViewsOf(bar);
        return true;
    }
    if (open) open->refreshRow(entry);
    return true;
}
