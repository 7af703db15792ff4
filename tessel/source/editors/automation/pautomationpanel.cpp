/*
 * Builds the automation panel and keeps it tied to the automation recorder. As the controller is
 * asked for values by name, it makes them on demand and caches them; a button's edit comes back
 * through update, which turns the button's map key into a command for the command handler. The
 * recorder's notices take the same way in and only renew the write mode text. The factory
 * remembers at most one open window: createWindow sets that pointer and the open state, and
 * windowClosed clears both, so the close notification must stay registered for the panel to open
 * again.
 */
#include "editors/automation/pautomationpanel.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/uguidescription.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/pautomationcommandhandler.h"

namespace
{

// Without a translator the key itself is shown, so the keys have to be readable text.
const char16* automationPanelText(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

FInitializer gAutomationPanelRecord(&PAutomationPanelFactory::startUp, "PAutomationPanel",
                                    "PAutomationCommandHandler");

} // namespace

// ---------------------------------------------------------------------------
// The panel's controller

PAutomationPanelController::PAutomationPanelController()
{
    MAutomationRecorder::instance().addDependent(this);
}

PAutomationPanelController::~PAutomationPanelController()
{
    // The recorder is a shared instance and would otherwise go on sending notices to a destroyed
    // controller.
    MAutomationRecorder::instance().removeDependent(this);
    for (auto& entry : buttons)
    {
        // The controller is taken off before the reference is dropped: a button still held
        // elsewhere must not report to an object that is gone.
        entry.second->setController(nullptr, 0, false);
        entry.second->releaseRef();
    }
    if (writeMode) writeMode->releaseRef();
}

bool PAutomationPanelController::notify(FMessage& message)
{
    if (message.isMessage("ModelCompare"))
        return GCommandManager::answer(
            message, message.getObject("Model") == &MAutomationRecorder::instance() ? 1 : -1);
    return FController::notify(message);
}

void PAutomationPanelController::refreshWriteMode()
{
    if (!writeMode) return;
    static const char16* const kModes[] = {u"Touch", u"Latch", u"Cross-Over"};
    const int32 mode = MAutomationRecorder::instance().getWriteMode();
    // A mode outside 0 to 2 gives an empty text instead of reading past the table; mode 1 gives
    // the translated "Latch".
    writeMode->setString(mode >= 0 && mode < 3 ? automationPanelText(kModes[mode]) : u"");
}

UValue* PAutomationPanelController::findValue(const char8* name)
{
    if (!name || !*name) return nullptr;
    if (std::string(name) == "writeMode")
    {
        if (!writeMode)
        {
            // The member is set before the refresh, which returns at once while it is null. No
            // controller is attached, so this value only displays.
            writeMode = new UStringValue;
            refreshWriteMode();
        }
        return writeMode;
    }
    // Repeated lookups return the same value, which lets update find the command by comparing
    // pointers.
    auto found = buttons.find(name);
    if (found != buttons.end()) return found->second;
    // Only the category's own commands become buttons.
    GAction probe(PAutomationCommandHandler::kCategory, name);
    if (PAutomationCommandHandler::instance().canInterpret(probe) == 0) return nullptr;
    auto* button = new UValue;
    button->setController(this, 0, false);
    buttons[name] = button;
    return button;
}

void PAutomationPanelController::update(CmObject* sender, int32 message)
{
    if (sender == &MAutomationRecorder::instance())
    {
        refreshWriteMode();
        return;
    }
    for (auto& entry : buttons)
        if (entry.second == sender)
        {
            // A button going back to zero is ignored; otherwise one press would run the command
            // twice.
            if (entry.second->getValue() <= 0) return;
            auto* action = new GAction(PAutomationCommandHandler::kCategory, entry.first.c_str());
            FMessage run("Interpret");
            run.setObject("Action", action, 1);
            PAutomationCommandHandler::instance().handleCommand(run);
            // The command just run may have changed the write mode.
            refreshWriteMode();
            return;
        }
    FController::update(sender, message);
}

// ---------------------------------------------------------------------------
// The window factory

PAutomationPanelFactory& PAutomationPanelFactory::instance()
{
    // The window manager holds its own reference; this one lasts the run.
    static PAutomationPanelFactory* factory = new PAutomationPanelFactory;
    return *factory;
}

void PAutomationPanelFactory::startUp()
{
    instance();
    PAutomationCommandHandler::setPanelOpener(&PAutomationPanelFactory::openPanel);
}

void PAutomationPanelFactory::openPanel()
{
    PAutomationPanelFactory& factory = instance();
    if (factory.window)
    {
        factory.window->bringToFront();
        return;
    }
    factory.openWindow(nullptr, nullptr);
}

tresult PAutomationPanelFactory::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (!obj) return Veltraxon::kInvalidArgument;
    // Only the close notification is answered here, with a reference added for the caller; the
    // base class decides on the rest.
    if (Veltraxon::iidEqual(iid, Veltraxon::ICloseWindowNotification::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::ICloseWindowNotification*>(this);
        return Veltraxon::kResultOk;
    }
    return UWindowFactory::queryInterface(iid, obj);
}

bool PAutomationPanelFactory::ownsWindow(UWindow* candidate)
{
    CmObject* controller = candidate ? candidate->getController() : nullptr;
    if (!controller) return false;
    FMessage compare("ModelCompare");
    compare.setObject("Model", &MAutomationRecorder::instance(), 0);
    // The window is recognised by its controller's answer, not by the stored pointer. An answer
    // other than 1, such as the controller's -1 for a foreign model, means no.
    return GCommandManager::ask(controller, compare) == 1;
}

UWindow* PAutomationPanelFactory::createWindow(CmObject* /*context*/)
{
    if (window) return window;
    auto* controller = new PAutomationPanelController;
    UView* view = UGuiDescription::createView(PAutomationPanelController::kTemplate, controller);
    if (!view)
    {
        controller->releaseRef();
        return nullptr;
    }
    UBaseView* base = nullptr;
    if (view->isA("UBaseView"))
        base = static_cast<UBaseView*>(view);
    else
    {
        // A template whose root is not a UBaseView gets one of the same frame around it, because
        // title and windowize are called on that type.
        base = new UBaseView(view->getFrameRect());
        base->addView(view);
    }
    base->setTitle(automationPanelText(u"Automation Panel"));
    window = base->windowize(UBaseView::kPanel, true, false);
    base->releaseRef();
    if (!window)
    {
        controller->releaseRef();
        return nullptr;
    }
    // On the desktop with the other panels: its windows list, stacking and
    // events go by it.
    if (UDesktop::getPlane(window) < 0) UDesktop::addWindow(window, UPanel::kPanelPlane);
    // The window holds the controller now.
    window->setController(static_cast<IController*>(controller));
    controller->releaseRef();
    window->addCloseNotification(this);
    PAutomationCommandHandler::instance().getPanelOpenState().setValue(1);
    return window;
}

void PAutomationPanelFactory::windowClosed(Veltraxon::IWindow* closed)
{
    // Notices for other windows are ignored, so they cannot reset the open state.
    if (!window || CmObject::castFromUnknown(closed, "UWindow") != window) return;
    // The pointer is cleared without a release, as the factory took no reference of its own.
    window = nullptr;
    PAutomationCommandHandler::instance().getPanelOpenState().setValue(0);
}
