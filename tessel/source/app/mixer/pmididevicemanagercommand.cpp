#include "app/mixer/pmididevicemanagercommand.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "gui/commands/gcommandmanager.h"
#include "midi/devices/mididevicemanager.h"
#include "model/devices/studio/pstudio.h"

namespace
{

// The handler of ("Devices", "MIDI Device Manager"): the window lives above
// the device model.
class ManagerCommand : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        const bool asking = message.isMessage("CanInterpret");
        if (!asking && !message.isMessage("Interpret")) return false;
        CmObject* object = message.getObject("Action");
        if (!object || !object->isA("GAction")) return false;
        auto* action = static_cast<GAction*>(object);
        if (!action->isAction(PMidiDeviceManagerCommand::kCategory, PMidiDeviceManagerCommand::kCommand))
            return false;
        if (asking) return PStudio::instance() != nullptr;
        PMidiDeviceManagerCommand::run();
        return true;
    }
};

ManagerCommand*& command()
{
    static ManagerCommand* handler = nullptr;
    return handler;
}

FInitializer gManagerCommandStart(&PMidiDeviceManagerCommand::startUp, "PMidiDeviceManagerCommand");
FTerminator gManagerCommandEnd(&PMidiDeviceManagerCommand::shutDown, "PMidiDeviceManagerCommand");

} // namespace

UWindow* PMidiDeviceManagerCommand::run()
{
    PStudio* studio = PStudio::instance();
    if (!studio) return nullptr;
    Midi::Device::Manager* manager = Midi::Device::Manager::getGlobal();
    if (!manager)
    {
        // The studio takes over the one reference; its removal at the end
        // writes the definitions back.
        manager = new Midi::Device::Manager;
        if (!studio->addDevice(manager, PStudio::kNotRemovable))
        {
            manager->releaseRef();
            return nullptr;
        }
    }
    return manager->openWindow();
}

void PMidiDeviceManagerCommand::startUp()
{
    if (command()) return;
    command() = new ManagerCommand;
    GCommandManager::instance().addInterpreter(command());
}

void PMidiDeviceManagerCommand::shutDown()
{
    ManagerCommand* handler = command();
    if (!handler) return;
    command() = nullptr;
    GCommandManager::instance().removeInterpreter(handler);
    handler->releaseRef();
}
