#pragma once
// The "Automation Panel" window: the program's automation settings at hand,
// built from the skin's "AutomationPanel" template. Its buttons run the
// commands of the category "Automation" by name (a value named after a
// command is a button for it), and "writeMode" shows the recorder's write
// mode. The window factory answers the window by its model, the automation
// recorder ("ModelCompare"), keeps the command handler's open state, and is
// what "Open Panel" opens through (installed at start-up).

#include "gui/values/fcontroller.h"
#include "gui/views/iwindow.h"
#include "gui/windows/uwindowfactory.h"

#include <map>
#include <string>

class UStringValue;
class UValue;

class PAutomationPanelController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PAutomationPanelController, FController)

public:
    PAutomationPanelController();
    PAutomationPanelController(const PAutomationPanelController&) = delete;
    PAutomationPanelController& operator=(const PAutomationPanelController&) = delete;
    ~PAutomationPanelController() override;
    CmObject* clone() const override { return nullptr; }

    // "ModelCompare": 1 for the automation recorder.
    bool notify(FMessage& message) override;
    // A button's edit to its maximum runs its command; the recorder's notices
    // renew "writeMode".
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "writeMode", else a button for the command of that name (made once).
    UValue* findValue(const char8* name) override;

    static constexpr const char8* kTemplate = "AutomationPanel";

private:
    void refreshWriteMode();

    UStringValue* writeMode = nullptr;
    std::map<std::string, UValue*> buttons;
};

class PAutomationPanelFactory : public UWindowFactory, public Veltraxon::ICloseWindowNotification
{
    CM_DECLARE_CLASS_IDENTITY(PAutomationPanelFactory, UWindowFactory)

public:
    static constexpr const char8* kID = "Automation Panel";

    // The program's one factory, registered with the window manager.
    static PAutomationPanelFactory& instance();
    // What "Open Panel" runs: the open panel to the front, else a new one.
    static void openPanel();
    // Installs the factory and the panel opener; idempotent.
    static void startUp();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    const char8* getID() override { return kID; }
    // A window whose controller claims the automation recorder.
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    // The open panel, else a new one (not shown); null without the template.
    UWindow* createWindow(CmObject* context) override;
    // The open state goes back to 0.
    void windowClosed(Veltraxon::IWindow* window) override;

    UWindow* getOpenWindow() const { return window; }

private:
    PAutomationPanelFactory() = default;

    UWindow* window = nullptr;
};
