#include "midi/pmididevice.h"
#include "base/object/fclass.h"

#include "midi/pdevicesettings.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "model/devices/ports/pportregistry.h"
#include "platform/midi/midibackend.h"

#include <string>

CM_IMPLEMENT_CLASS(PMidiDevice, PDevice, 1);
CM_IMPLEMENT_CLASS(PMidiSetupView, CmObject, 1);
CM_IMPLEMENT_CLASS(PMidiInputPortSelector, CmObject, 1);

namespace
{

std::string settingText(const FNode& device, const char8* key)
{
    Veltraxon::String text(PDeviceSettings::getText(device, key));
    text.toMultiByte();
    return text.text8() ? text.text8() : "";
}

// Whether the port is a socket of the system, or the alias that stands in
// for a missing one.
bool isSystemPort(PPort* port)
{
    return port && (port->isA("PMidiSourcePort") || port->isA("PMidiOutSocket") || port->isSubType("alias"));
}

} // namespace

PMidiDevice::PMidiDevice(const char8* name, uint32 flags) : PDevice(name)
{
    setNodeFlags(getNodeFlags() | flags);
}

PMidiDevice::PMidiDevice(const PMidiDevice& other) : PDevice(other) {}

PMidiDevice::~PMidiDevice()
{
    for (int32 i = 0; i < countInputPorts(); ++i)
        if (PPort* port = getInputPort(i); port && port->isA("PMidiInput"))
            static_cast<PMidiInput*>(port)->setReceiver(nullptr);
}

bool PMidiDevice::activatePorts()
{
    const bool done = PDevice::activatePorts();
    connectByName(true);
    connectByName(false);
    return done;
}

bool PMidiDevice::deactivatePorts()
{
    const bool done = PDevice::deactivatePorts();
    disconnectAllPorts();
    return done;
}

CmObject* PMidiDevice::createView(int32 kind, int32 flags)
{
    if (kind == kSetupView) return new PMidiSetupView(this);
    return PDevice::createView(kind, flags);
}

void PMidiDevice::connectByName(bool input)
{
    const std::string device = settingText(*this, input ? kInputDevice : kOutputDevice);
    const std::string port = settingText(*this, input ? kInputPort : kOutputPort);
    if (device.empty() || port.empty()) return;
    PMidiSystem& system = PMidiSystem::instance();
    PPort* target = input ? static_cast<PPort*>(system.findSource(device.c_str(), port.c_str()))
                          : static_cast<PPort*>(system.findDestination(device.c_str(), port.c_str()));
    if (!target)
    {
        // A port that is missing now: an alias keeps the connection, quiet,
        // until a socket of that identity registers and takes it over.
        Veltraxon::String id;
        if (!PPort::buildID(id, device.c_str(), port.c_str(), input)) return;
        id.toMultiByte();
        target = PPortRegistry::instance()->findPortByID(PPortID(id.text8()), true);
        if (!target) return;
    }
    const int32 count = input ? countInputPorts("midi") : countOutputPorts("midi");
    for (int32 i = 0; i < count; ++i)
    {
        PPort* own = input ? getInputPort(i, "midi") : getOutputPort(i, "midi");
        if (own && !own->isConnectedTo(target)) own->connect(target);
    }
}

void PMidiDevice::choosePort(bool input, const char8* device, const char8* port)
{
    PDeviceSettings::setText(*this, input ? kInputDevice : kOutputDevice, device);
    PDeviceSettings::setText(*this, input ? kInputPort : kOutputPort, port);
    // Only the system connections go; others (made by the program) stay.
    const int32 count = input ? countInputPorts("midi") : countOutputPorts("midi");
    for (int32 i = 0; i < count; ++i)
    {
        PPort* own = input ? getInputPort(i, "midi") : getOutputPort(i, "midi");
        for (int32 c = own ? own->getConnectionCount() - 1 : -1; c >= 0; --c)
            if (PPort* peer = own->getConnection(c); isSystemPort(peer)) own->disconnect(peer);
    }
    connectByName(input);
}

// ---------------------------------------------------------------------------
// Stand-ins of the setup views

PMidiSetupView::PMidiSetupView(PMidiDevice* device) : device(device)
{
    if (device) device->addRef();
}

PMidiSetupView::PMidiSetupView(const PMidiSetupView& other) : CmObject(other), device(other.device)
{
    if (device) device->addRef();
}

PMidiSetupView::~PMidiSetupView()
{
    if (device) device->release();
}

std::vector<std::pair<std::string, std::string>> PMidiSetupView::getChoices(bool input)
{
    Platform::Midi::Backend& backend = Platform::Midi::currentBackend();
    std::vector<std::pair<std::string, std::string>> choices;
    for (const auto& endpoint : input ? backend.sources() : backend.destinations())
        choices.emplace_back(endpoint.device, endpoint.port);
    return choices;
}

std::pair<std::string, std::string> PMidiSetupView::getChoice(bool input) const
{
    if (!device) return {};
    return {settingText(*device, input ? PMidiDevice::kInputDevice : PMidiDevice::kOutputDevice),
            settingText(*device, input ? PMidiDevice::kInputPort : PMidiDevice::kOutputPort)};
}

void PMidiSetupView::choose(bool input, const char8* deviceName, const char8* portName)
{
    if (device) device->choosePort(input, deviceName, portName);
}

PMidiInputPortSelector::PMidiInputPortSelector(PMidiDevice* device, const char16* label, const char16* help,
                                               int32 width, int32 height)
    : device(device), label(label ? label : u""), help(help ? help : u""), width(width), height(height)
{
    if (device) device->addRef();
}

PMidiInputPortSelector::PMidiInputPortSelector(const PMidiInputPortSelector& other)
    : CmObject(other), device(other.device), label(other.label), help(other.help), width(other.width),
      height(other.height)
{
    if (device) device->addRef();
}

PMidiInputPortSelector::~PMidiInputPortSelector()
{
    if (device) device->release();
}

void PMidiInputPortSelector::choose(const char8* deviceName, const char8* portName)
{
    if (device) device->choosePort(true, deviceName, portName);
}
