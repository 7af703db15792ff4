#pragma once
// The MIDI channel tests' fixtures: a track, an effect that queues what it
// receives and puts it out when the channel delivers slice output (or at once,
// or from a wake-up), and a receiver that captures what leaves a port.

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "model/devices/nodes/pdevice.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace MidiChannelTest
{

class Track : public CmObject, public IMidiChannelTrack
{
public:
    CmObject* getTrackObject() override { return this; }
    int32 getTrackMidiChannel() override { return channel; }
    bool isTrackMuted() override { return mutedFlag; }
    void addMidiReceiver(IMidiEventReceiver* receiver) override { receivers.push_back(receiver); }
    void removeMidiReceiver(IMidiEventReceiver* receiver) override
    {
        std::erase(receivers, receiver);
        removed.push_back(receiver);
    }

    int32 channel = 0;
    bool mutedFlag = false;
    std::vector<IMidiEventReceiver*> receivers;
    std::vector<IMidiEventReceiver*> removed;
};

// An effect's output port: it hands events on as they are (the channel's
// output stage makes their times), through the connection snapshot.
class EffectOutput : public PMidiOutput
{
public:
    EffectOutput(FNode* device, const char8* name) : PMidiOutput(device, name) {}
    void putEvent(PMidiEvent* event) override
    {
        if (event) deliver(event);
    }
};

// What one effect saw and did, for the checks.
class ChannelTestEffect : public PDevice, public IMidiSlotEffect, public IMidiEventReceiver
{
    CM_DECLARE_CLASS(ChannelTestEffect, PDevice)

    enum Mode : int32
    {
        kQueue = 0, // output waits for the slice's delivery
        kPass = 1,  // output at once
    };

    explicit ChannelTestEffect(const char8* name = "Effect", int32 mode = kQueue) : PDevice(name), mode(mode)
    {
        input = new PMidiInput(this, "In", 0, this, 0);
        addInputPort(input, false);
        output = new EffectOutput(this, "Out");
        addOutputPort(output, false);
    }
    ChannelTestEffect(const ChannelTestEffect& other)
        : ChannelTestEffect(other.getClassName().text8(), other.mode)
    {
    }
    ~ChannelTestEffect() override
    {
        input->setReceiver(nullptr);
        resetOutput();
    }

    PDevice* getEffectDevice() override { return this; }
    void attach(PMidiChannel* channel, int32 slot, bool insert, bool /*send*/) override
    {
        owner = channel;
        if (slot >= 0) index = slot;
        isInsert = insert;
    }
    bool activate() override { return ++activations, true; }
    bool deactivate() override { return ++deactivations, true; }
    void deliverOutput(const PMidiSliceRecord& slice) override
    {
        std::vector<PMidiEvent*> due;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto it = queued.begin(); it != queued.end();)
                if ((*it)->getTime() < slice.bound)
                {
                    due.push_back(*it);
                    it = queued.erase(it);
                }
                else
                    ++it;
        }
        for (PMidiEvent* event : due)
        {
            output->send(event);
            event->releaseRef();
        }
    }
    void resetOutput() override
    {
        std::lock_guard<std::mutex> guard(lock);
        for (PMidiEvent* event : queued)
            event->releaseRef();
        queued.clear();
    }
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++received;
        }
        if (mode == kPass)
        {
            output->send(event);
            return 1;
        }
        event->retain();
        std::lock_guard<std::mutex> guard(lock);
        queued.push_back(event);
        return 1;
    }
    // The slice protocol: noted, then handed to the devices behind output 0.
    bool notify(FMessage& message) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            messages.push_back(message.getName());
        }
        // Through the connection snapshot: the GUI may rewire the chain meanwhile.
        output->visitConnections(
            [](PPort* port, void* context)
            {
                if (port->getOwner()) port->getOwner()->notify(*static_cast<FMessage*>(context));
            },
            &message);
        return false;
    }
    // What a wake-up puts out: at once, in transport seconds.
    void wakeUp(PMidiEvent* event) { output->send(event); }

    bool writeBinary(FArchive& archive) override
    {
        return PDevice::writeBinary(archive) && archive.getStream()->writeInt32(mode);
    }
    bool readBinary(FArchive& archive) override
    {
        return PDevice::readBinary(archive) && archive.getStream()->readInt32(mode);
    }

    bool storeAttributes(FAttributes& attributes) override
    {
        return PDevice::storeAttributes(attributes) && attributes.setInt("Mode", mode);
    }
    bool restoreAttributes(FAttributes& attributes) override
    {
        PDevice::restoreAttributes(attributes);
        return attributes.getInt("Mode", mode);
    }

    std::vector<std::string> takeMessages()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(messages, {});
    }

    int32 mode;
    PMidiInput* input;
    PMidiOutput* output;
    PMidiChannel* owner = nullptr;
    int32 index = -1;
    bool isInsert = false;
    int32 activations = 0;
    int32 deactivations = 0;
    int32 received = 0;
    std::mutex lock;
    std::vector<PMidiEvent*> queued;
    std::vector<std::string> messages;
};

using Effect = ChannelTestEffect;

// Captures copies of what a port delivers.
class Capture : public PDevice, public IMidiEventReceiver
{
public:
    Capture() : PDevice("Capture")
    {
        input = new PMidiInput(this, "In", 0, this, 0);
        addInputPort(input, false);
    }
    ~Capture() override
    {
        input->setReceiver(nullptr);
        for (PMidiEvent* each : events)
            each->releaseRef();
    }
    int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(new PMidiEvent(*event));
        return 1;
    }
    // What arrived once the output stages' posted events are out.
    size_t count()
    {
        EXPECT_TRUE(PMidiOutput::waitForPosted());
        std::lock_guard<std::mutex> guard(lock);
        return events.size();
    }

    // The bytes of what arrived, in order, which is then forgotten.
    std::vector<std::vector<uint8>> take()
    {
        EXPECT_TRUE(PMidiOutput::waitForPosted());
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::vector<uint8>> bytes;
        for (PMidiEvent* each : events)
        {
            bytes.emplace_back(std::size_t(each->getBytes(nullptr, 0)));
            each->getBytes(bytes.back().data(), int32(bytes.back().size()));
            each->releaseRef();
        }
        events.clear();
        return bytes;
    }

    PMidiInput* input;
    std::mutex lock;
    std::vector<PMidiEvent*> events;
};

using MessageBytes = std::vector<std::vector<uint8>>;

// What a track's activation sends again on its MIDI channel (0-15): the
// channel's pan, then its volume, as a new channel has them.
inline MessageBytes activationMix(int32 channel = 0)
{
    return {{uint8(0xB0 | channel), 10, 64}, {uint8(0xB0 | channel), 7, 100}};
}

inline PMidiEvent* note(uint8 status, uint8 pitch, uint8 velocity, double time)
{
    auto* event = new PMidiEvent(status, pitch, velocity);
    event->setTime(time);
    return event;
}

} // namespace MidiChannelTest
