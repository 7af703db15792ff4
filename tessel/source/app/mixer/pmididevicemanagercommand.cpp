#include "app/mixer/pmididevicemanagercommand.h"

#include "app/mixer/psingleactioncommand.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "gui/commands/gcommandmanager.h"
#include "midi/devices/mididevicemanager.h"
#include "model/devices/studio/pstudio.h"

namespace
{

// The window of ("Devices", "MIDI Device Manager") lives above the device
// model.
PSingleActionCommand* gManagerCommand = nullptr;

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
    PSingleActionCommand::add(
        gManagerCommand, kCategory, kCommand, [] { return PStudio::instance() != nullptr; },
        [] { PMidiDeviceManagerCommand::run(); });
}

void PMidiDeviceManagerCommand::shutDown()
{
    PSingleActionCommand::take(gManagerCommand);
}
