#pragma once
// What the sending, echo and port tests of device definitions share: an
// offline transport, the device manager and the built-in messages in place, a
// loopback with the synth's inputs, and small definitions built in code.

#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/values/uvalue.h"
#include "midi/devices/mididevicemanager.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midideviceports.h"
#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"
#include "midi/devices/midimessagevalue.h"
#include "transport/transport/tgtransport.h"
#include "../miditesting.h"

#include <string>
#include <vector>

namespace DeviceSendingTesting
{

using Bytes = std::vector<uint8>;

class SendingTest : public MidiTesting::LoopbackTest
{
protected:
    SendingTest()
    {
        FHostClasses::runRegistrars();
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        transport->setTransportState(TGTransport::kOffline);
        previous = Midi::Device::Manager::getGlobal();
        Midi::Device::Manager::setGlobal(&Midi::Device::Manager::instance());
        Midi::Message::buildBuiltInCreators();
    }
    ~SendingTest() override
    {
        for (Midi::Device::Device* device : devices)
            device->release();
        PMidiSystem::instance().reset();
        Midi::Message::releaseBuiltInCreators();
        Midi::Device::Manager::setGlobal(previous);
        transport->releaseRef();
        TGTransport::setIdleLock(nullptr);
    }

    // A device named `name` whose root node of the same name is a port root,
    // or a channel root of `channel` when that is not negative. Held by the test.
    Midi::Device::Node* makeDevice(const char* name, int32 channel = -1)
    {
        auto* device = new Midi::Device::Device;
        device->setID(name);
        auto* root = new Midi::Device::Node;
        root->setID(name);
        root->setDevice(device);
        if (channel >= 0)
        {
            root->setDefaultChannel(channel);
            root->setChannelNode(true);
            root->getConnection().channelID = -1; // as read without a stored channel
        }
        else
            root->setPortRoot();
        device->addChild(root); // the device holds it
        devices.push_back(device);
        return root;
    }

    // The node's ports made and its output sent to the synth's input `port`.
    static Midi::Device::Output* connect(Midi::Device::Node* node, const char* port = "In")
    {
        node->createPorts();
        PConnectionInfo& connection = node->getConnection();
        connection.type = PConnectionInfo::kPort;
        connection.deviceName = FString("Synth");
        connection.portName = FString(port);
        node->connectToStudio();
        return static_cast<Midi::Device::Output*>(*node->getOutputPortCell());
    }

    // A parameter of the built-in creator `key` with its range, held by the node.
    static Midi::Device::Parameter* addParameter(Midi::Device::NodeBase* node, const char* key, int32 tag,
                                                 int32 minimum, int32 maximum)
    {
        auto* parameter = new Midi::Device::Parameter(node, u"Parameter");
        parameter->setNumbers(minimum, minimum, maximum, 0);
        parameter->setCreator(Midi::Message::findBuiltInCreator(key), tag);
        node->addParameter(parameter, false);
        parameter->release(); // the node holds it
        return parameter;
    }

    // The parameter's value set as a user would, and its notice delivered.
    static void change(Midi::Device::ParameterBase* parameter, int32 value)
    {
        parameter->getValueObject()->setValue(value);
        FDependencies::instance()->flushDeferred();
    }

    // Everything the synth input got or will get, in order.
    std::vector<Bytes> sentTo(const Platform::Midi::Endpoint& endpoint)
    {
        std::vector<Bytes> out = MidiTesting::bytesOf(loopback.arrived(endpoint));
        for (const Bytes& bytes : MidiTesting::bytesOf(loopback.pending(endpoint)))
            out.push_back(bytes);
        return out;
    }

    FLock idle;
    TGTransport* transport = nullptr;
    Midi::Device::Manager* previous = nullptr;
    std::vector<Midi::Device::Device*> devices;
};

} // namespace DeviceSendingTesting
