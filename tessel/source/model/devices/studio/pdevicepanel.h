#pragma once
// Device panels: the panels (views or windows) that devices offer the user,
// registered with the studio by name and an owner word, with a function that
// makes the panel. The studio keeps the registrations sorted by name, opens
// and closes their panels and tells its panel listeners ("Device Panel
// OpenClose").
//
// Each registration is also the window manager's factory of its panel's
// window, so that window layouts store and reopen device windows under the
// panel's name. The manager's list holds a reference of its own: the studio
// takes the registration out of that list when it drops it.
//
// PPanelMaker registers a panel with the studio, and makes the Devices panel
// (the window of one button per registration) through a maker the
// application installs, since the window lives in the application layer.

#include "base/strings/fstring.h"
#include "gui/windows/uwindowfactory.h"

class PStudio;
class UView;
class UWindow;

class PDevicePanel : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(PDevicePanel, UWindowFactory)

    // The flag bit of a panel whose name the Devices menu shows translated
    // (the Devices panel always translates it).
    static constexpr uint8 kTranslateName = 1;

    // Makes the panel's view or window for the owner word; null when it cannot.
    using CreateFunction = UView* (*)(int32 owner);

    PDevicePanel(const char8* name, int32 owner, CreateFunction create, uint8 flags);
    PDevicePanel(const PDevicePanel&) = delete;
    PDevicePanel& operator=(const PDevicePanel&) = delete;
    // Stops watching its window.
    ~PDevicePanel() override;
    CmObject* clone() const override { return nullptr; }

    // By name.
    int32 compare(const CmObject* other) const override;
    // The window of the open panel going away closes the panel: the studio
    // tells its listeners.
    void update(CmObject* sender, int32 code) override;

    // The window factory's side: the name is the stored windows' identifier.
    const char8* getID() override { return name.text8(); }
    // The open panel's window: it shows the panel's view, or the view is its
    // first child.
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    // The open panel's window; else the studio opens the panel, not shown.
    UWindow* createWindow(CmObject* context) override;

    const FString& getName() const { return name; }
    int32 getOwner() const { return owner; }
    uint8 getFlags() const { return flags; }
    bool translatesName() const { return (flags & kTranslateName) != 0; }
    CreateFunction getCreateFunction() const { return create; }

    // The open panel's view and the window it lives in (neither held); null
    // while closed.
    UView* getView() const { return view; }
    UWindow* getWindow() const { return window; }
    // Watches the window of an open panel (null: closed).
    void setOpen(UView* openView, UWindow* openWindow);

private:
    FString name;
    int32 owner;
    CreateFunction create;
    uint8 flags;
    UView* view = nullptr;
    UWindow* window = nullptr;
};

class PPanelMaker
{
public:
    // Makes the window that shows all device panels.
    using PanelsWindowMaker = UWindow* (*)();

    // Registers a panel with the global studio (rebuilding an open panels
    // window, announcing 103); null without studio.
    static PDevicePanel* registerPanel(const char8* name, int32 owner, PDevicePanel::CreateFunction create,
                                       uint8 flags);

    static void setPanelsWindowMaker(PanelsWindowMaker maker);
    // A new panels window; null without maker.
    static UWindow* makePanelsWindow();
};
