#pragma once
// The menu bar: the top menus of the application (or of a window with a bar
// of its own). While installed it owns a platform menu bar that mirrors the
// menus; the platform reports choices through handleMenuCommand, the
// application offers key equivalents through handleKeyEquivalent, and modal
// loops switch the menus off with setModal.
//
// There is no system application menu on this platform: the platform menu
// bar builds the bar's first menu, titled with the application's name, with
// "About <name>..." (tag 16, target the application) and moves the entries
// named "preferences item" and "quit item" there (an entry named "about
// item" takes the place of the built About entry). The bar is drawn inside
// its window (UMenuBarView).
//
// The windows menu (UWindowsMenu) lists the open windows after its fixed
// commands; at most ten at a time, the others wait in an overflow list.

#include "gui/menus/umenu.h"

class UWindow;
class CmIterator;
class CmLinkedList;

class UWindowsMenu : public UMenu
{
public:
    CmObject* clone() const override { return nullptr; }

    static constexpr int32 kWindowTag = -995;
    static constexpr int32 kBrowserTag = -996;
    static constexpr int32 kCloseTag = -997;
    static constexpr int32 kCloseAllTag = -998;
    static constexpr int32 kRestoreAllTag = -999;
    static constexpr int32 kMinimizeAllTag = -1000;
    static constexpr int32 kTileHorizontallyTag = -994;
    static constexpr int32 kTileVerticallyTag = -993;
    static constexpr int32 kCascadeTag = -992;
    static constexpr int32 kMaxListed = 10;

    explicit UWindowsMenu(const char16* title);
    ~UWindowsMenu() override;

    // Windows without an entry, oldest first; not held.
    std::vector<UWindow*>& getOverflowWindows() { return overflow; }
    int32 getFixedItemCount() const { return fixedItemCount; }
    void setFixedItemCount(int32 count) { fixedItemCount = count; }
    int32 countWindowEntries() const;
    // The first window entry of the window; null when none.
    UCommandMenuItem* findWindowEntry(const UWindow* window) const;

    // The windows browser is an application window, floors above the menus;
    // it installs how its entry opens it when the library loads. Without an
    // opener the entry does nothing.
    using BrowserOpener = void (*)();
    // Answers the opener installed before.
    static BrowserOpener setBrowserOpener(BrowserOpener opener);

private:
    std::vector<UWindow*> overflow;
    int32 fixedItemCount = 0;
};

class UMenuBar : public CmObject, public Veltraxon::IMenuBar
{
    CM_DECLARE_CLASS_IDENTITY(UMenuBar, CmObject)

    // State bits.
    static constexpr uint32 kInstalled = 0x1;
    static constexpr uint32 kUpdatePending = 0x2;
    static constexpr uint32 kModal = 0x4;
    static constexpr uint32 kNoPlatform = 0x8;

    // The tags the application answers for its own menu.
    static constexpr int32 kAboutTag = 16;

    UMenuBar();
    UMenuBar(const UMenuBar&) = delete;
    UMenuBar& operator=(const UMenuBar&) = delete;
    ~UMenuBar() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Menus (the bar takes over the caller's reference) ---------------------
    bool insertMenu(UMenu* menu, UMenu* before);
    bool addMenu(UMenu* menu) { return insertMenu(menu, nullptr); }
    // Handed back without release; false when the menu is not here.
    bool removeMenu(UMenu* menu);
    void setApplicationMenu(UMenu* menu);
    UMenu* getApplicationMenu() const { return applicationMenu; }
    UWindowsMenu* getWindowsMenu() const { return windowsMenu; }
    UMenu* getSystemAppMenu() const { return systemAppMenu; }
    void setSystemAppMenu(UMenu* menu) { systemAppMenu = menu; }
    int32 countMenus() const { return menus.count(); }
    // An iterator over the top menus; the caller deletes it.
    CmIterator* newMenuIterator() const { return menus.newIterator(); }
    // Null outside 0..count - 1.
    UMenu* getMenuAt(int32 index) const;
    int32 indexOfMenu(const UMenu* menu) const { return menu ? menus.indexOfIdentical(menu) : -1; }
    // Ignoring case.
    UMenu* findMenuByName(const char* text) const;
    // "File/Recent": parts trimmed, empty parts dropped; null when a part
    // names no menu or there is none.
    UMenu* findMenuByPath(const char* path) const;
    UMenu* findTopMenuByMenuId(int32 menuId) const;
    bool updateMenuForRef(const void* barRef, const void* menuRef);

    // The platform ---------------------------------------------------------------
    bool install(UWindow* owner);
    bool uninstall();
    bool isInstalled() const { return (state & kInstalled) != 0; }
    bool setModal(bool modal);
    bool isModal() const { return (state & kModal) != 0; }
    // Tidies the separators of every top menu and redraws the bar.
    void update();
    using CmObject::update;
    bool handleKeyEquivalent(const UKeyCode& key);
    bool handleMenuCommand(int32 menuId, uint32 commandId);
    void updateMenuAttachment(UMenu* menu, bool attach);
    UPlatformMenu* getPlatformMenu() const { return platform; }
    UWindow* getOwnerWindow() const { return ownerWindow; }
    uint32 getState() const { return state; }
    void setStateBit(uint32 bit, bool on) { state = on ? (state | bit) : (state & ~bit); }

    // The windows menu -----------------------------------------------------------
    bool createWindowsMenu();
    void addWindow(UWindow* window);
    void removeWindow(UWindow* window);
    void windowTitleChanged(UWindow* window);
    // The window commands of the windows menu ("MenuSelect" with its tag).
    bool notify(FMessage& message) override;

    // What windows tell the bars (the controller's and their own).
    static void windowShown(UWindow* window);
    static void windowGone(UWindow* window);
    static void windowRetitled(UWindow* window);

    // IMenuBar.
    int32 getMenuCount() override { return countMenus(); }
    Veltraxon::IMenu* getMenuInterface(int32 index) override;
    Veltraxon::IMenu* findMenuInterface(const char8* path) override;
    tresult addMenuInterface(Veltraxon::IMenu* menu) override;
    tresult removeMenuInterface(Veltraxon::IMenu* menu) override;
    tresult updateInterface() override
    {
        update();
        return Veltraxon::kResultFalse;
    }

    const CmArray& getMenus() const { return menus; }

private:
    int32 attachedBefore(const UMenu* menu) const;
    // Two blanks per level of the window's depth below the desktop and the
    // main window, then its title.
    void windowEntryTitle(UWindow* window, Veltraxon::String& out) const;
    void collectListedWindows(std::vector<UWindow*>& out) const;

    CmArray menus;
    UMenu* systemAppMenu = nullptr;
    UWindowsMenu* windowsMenu = nullptr;
    UMenu* applicationMenu = nullptr;
    UWindow* ownerWindow = nullptr;
    UPlatformMenu* platform = nullptr;
    uint32 state = 0;
};
