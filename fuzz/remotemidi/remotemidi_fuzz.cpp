// MIDI from a surface through a generic remote on a small studio: the first
// bytes describe the control table (status, address, maximum and flags of up
// to eight controls) and the bank entries' flags; the rest is a MIDI byte
// stream, read into events as the input thread would and handled in idle
// passes on a stepped clock, through the table's translation, the bindings
// and the incoming mappings, and back out through the transmit rule.
#include "base/messages/fmessenger.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidievent.h"
#include "model/devices/studio/pstudio.h"
#include "remote/puniremote.h"
#include "remote/puniremotebank.h"
#include "remote/puniremotecontrolmap.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <atomic>

namespace
{

std::atomic<int64> fuzzClock{100000};
int64 readClock()
{
    return fuzzClock.load();
}

// A channel with an integer fader, a two-state mute and a wrapping-free pan.
class FuzzChannel : public PDeviceNode
{
public:
    explicit FuzzChannel(const char8* id) : PDeviceNode(id) {}
    UValue* getParameterByTag(int32 tag) override
    {
        switch (tag)
        {
        case 1025: return &fader;
        case 1026: return &pan;
        case 1027: return &mute;
        default: return PDeviceNode::getParameterByTag(tag);
        }
    }
    UIntValue fader{0, 1000};
    UIntValue pan{-64, 63};
    UValue mute;
};

class FuzzMixer : public PDevice
{
public:
    FuzzMixer() : PDevice("Fuzz Mixer")
    {
        setTitle(u"Fuzz Mixer");
        for (const char8* id : {"One", "Two", "Three"})
            addChannel(new FuzzChannel(id));
    }
    UValue* getParameterByTag(int32 tag) override
    {
        return tag == kSelectionTag ? &selected : PDevice::getParameterByTag(tag);
    }
    UIntValue selected{0, 2};
};

PStudio* studio()
{
    static PStudio* made = [] {
        Fuzzing::startUp();
        PStudio* studio = PStudio::instance() ? PStudio::instance() : new PStudio;
        studio->addDevice(new FuzzMixer, 0);
        UController::setClock(&readClock);
        return studio;
    }();
    return made;
}

uint8 take(const uint8_t*& data, size_t& size)
{
    if (size == 0) return 0;
    --size;
    return *data++;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PStudio* owner = studio();
    auto* remote = new PUniRemote("Fuzz Remote");
    auto* map = new PUniRemoteControlMap("fuzz");
    const int32 controls = 1 + take(data, size) % 8;
    static const uint8 kinds[] = {0xB0, 0x90, 0x80, 0xA0, 0xC0, 0xD0, 0xE0, 1, 2, 3, 4, 5, 6};
    static const uint32 maxima[] = {127, 16383, 0, 1, 0xFFFFFFFFu, 255};
    std::vector<uint32> entryFlags;
    for (int32 i = 0; i < controls; ++i)
    {
        const uint8 kind = kinds[take(data, size) % sizeof kinds];
        const uint8 address = take(data, size);
        const uint32 maxValue = maxima[take(data, size) % (sizeof maxima / sizeof maxima[0])];
        const uint32 flags = take(data, size);
        const uint8 channel = take(data, size);
        map->addNewEntry("c", kind, channel, address, maxValue, flags);
        entryFlags.push_back(uint32(take(data, size)) | (uint32(take(data, size)) << 8));
    }
    remote->setControlMap(map);
    auto* bank = new PUniRemoteBank(map, "fuzz");
    bank->addDevice("Fuzz Mixer");
    bank->addDevice("Fuzz Remote");
    for (int32 i = 0; i < controls; ++i)
    {
        const uint8 choice = take(data, size);
        if (choice % 4 == 3)
            bank->addEntry(i, new PUniRemoteBankCommandEntry("Remote", choice & 4 ? "Bank Increment" : "Nothing",
                                                             entryFlags[std::size_t(i)], -1));
        else
            bank->addEntry(i, new PUniRemoteBankValueEntry(choice % 4 == 2 ? PUniRemote::kBankTag : 1025 + choice % 3,
                                                           choice % 4 == 2 ? -1 : (choice >> 2) % 4 - 2,
                                                           choice % 4 == 2 ? 1 : 0, entryFlags[std::size_t(i)], -1));
    }
    remote->addBank(bank);
    remote->addBank(nullptr);
    owner->addDevice(remote, 0);
    remote->activatePorts();
    remote->reset();

    int32 events = 0;
    while (size > 0 && events < 512)
    {
        int32 consumed = 0;
        PMidiEvent* event = PMidiEvent::read(data, static_cast<int32>(size), consumed);
        if (consumed <= 0) break;
        data += consumed;
        size -= static_cast<size_t>(consumed);
        if (event)
        {
            event->setTime(events * 0.1);
            remote->handleMidiEvent(event);
            event->releaseRef();
        }
        if (++events % 8 == 0)
        {
            fuzzClock.fetch_add(400);
            UController::instance().idle();
        }
    }
    fuzzClock.fetch_add(2000);
    UController::instance().idle();
    owner->removeDevice(remote);
    UController::instance().idle();
    return 0;
}
