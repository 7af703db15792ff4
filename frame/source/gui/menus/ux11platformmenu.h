#pragma once
// The platform menu of a display with a server: a pop-up is a window of its
// own (override-redirect, transient for the active window, typed as a pop-up
// menu) that grabs pointer and keyboard while it is open; its entries are
// measured and drawn by the scheme (measureMenuItem, drawMenuItem), key
// equivalents shown as text ("Ctrl+S", "F1"). A nested loop reads the
// display's events: the pointer hovers, a release over an entry chooses it
// after a press inside the menu or after the pointer moved (a press on a
// bar title dragged onto the entry), a press outside closes, Escape cancels, the arrow keys move
// and Return chooses; a submenu opens beside its entry when chosen. While the
// pop-up is open the other windows still draw.
//
// For the menu bar it mirrors nothing of its own: the bar is drawn inside
// its window by UMenuBarView, which pops the menus up through the same
// windows; a bar installed with an owner window puts one across the top of
// that window (and takes it away when uninstalled). There is no system application menu; the bar's platform
// menu builds the application menu (uapplicationmenu.h).
//
// The program's start-up installs the factory: displays without a server
// (the headless one) get the recording platform menu, unless a test asks for
// this one there (setUseOnHeadless), playing the user by posting events
// from the open hook.

#include "gui/menus/uplatformmenu.h"

#include <functional>

class UMenuBarView;
class UMenuPopupWindow;

class UX11PlatformMenu : public UPlatformMenu
{
public:
    explicit UX11PlatformMenu(CmObject* object);
    ~UX11PlatformMenu() override;

    bool attachToWindow(UWindow* owner) override;
    bool windowHook() override { return true; }
    void redrawBar(UWindow* owner) override;
    void enableScreenUpdates(bool) override {}
    int32 getMenuId() override { return menuId; }
    void refreshEnabled(UMenu* menu) override;
    bool isMenuRef(const void* ref) override { return ref == this; }
    bool insertItem(UMenuItem* entry, int32 position, UMenu* before) override;
    bool removeItem(UMenuItem* entry, int32 position) override;
    UMenuItem* popup(UMenu* menu, const UPoint* where) override;
    void setInitialItem(UMenuItem* entry, int32 position) override;
    bool setModal(bool modal) override;
    bool updateItem(UMenuItem* entry, int32 aspect) override;

    // The factory of the program's start-up.
    static UPlatformMenu* factory(CmObject* object);
    static void setUseOnHeadless(bool state);
    // Called once each pop-up shows, each submenu too (tests play the user
    // from here).
    using OpenHook = std::function<void(UMenuPopupWindow& popup)>;
    static OpenHook setOpenHook(OpenHook hook);
    // How long a pop-up waits for the user at most (milliseconds; -1 for no
    // limit, the default).
    static void setTimeout(int32 milliseconds);

private:
    UMenu* menu = nullptr;
    UMenuBar* bar = nullptr;
    int32 menuId = 0;
    UMenuItem* initial = nullptr;
    UMenuPopupWindow* open = nullptr;
    UMenuBarView* barView = nullptr; // in the owner window, which holds it
};
