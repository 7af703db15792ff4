#pragma once
// Shared pieces of the remote tests: a stepped millisecond clock, a loopback
// MIDI pair for the surface, a small studio with a three-channel mixer named
// as the program's mixer ("Qeb Mixer"), and helpers that drive the idle pass.

#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/interface/qebinterfaces.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/studio/pstudio.h"
#include "platform/midi/loopbackmidi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace RemoteTesting
{

using Bytes = std::vector<uint8>;

// The application clock held by the test: it moves only when told to.
class SteppedClock
{
public:
    explicit SteppedClock(int64 start = 1000000) : before(UController::setClock(&read)) { now().store(start); }
    ~SteppedClock() { UController::setClock(before); }
    SteppedClock(const SteppedClock&) = delete;
    SteppedClock& operator=(const SteppedClock&) = delete;

    void advance(int64 milliseconds) { now().fetch_add(milliseconds); }
    void set(int64 milliseconds) { now().store(milliseconds); }
    static int64 read() { return now().load(); }

private:
    static std::atomic<int64>& now()
    {
        static std::atomic<int64> clock{0};
        return clock;
    }
    UController::Clock before;
};

// One idle pass of the program, then the deferred notices and messages it
// leaves (a second pass delivers what the first posted).
inline void idlePass()
{
    UController::instance().idle();
}

// A fader that counts its notifying sets and its edits.
class RtFader : public UIntValue
{
public:
    RtFader() : UIntValue(0, 127) {}
    void editValue(int32 number) override
    {
        ++notifyingSets;
        UIntValue::editValue(number);
    }
    void beginEdit() override
    {
        ++begins;
        UIntValue::beginEdit();
    }
    void endEdit() override
    {
        ++ends;
        UIntValue::endEdit();
    }
    int32 notifyingSets = 0;
    int32 begins = 0;
    int32 ends = 0;
};

// A mixer channel with a fader (0-127), a pan (0-127) and a mute switch,
// owned by the channel and bracketing their edits as the real channels' values
// do.
class RtChannel : public PMixerChannel
{
public:
    RtChannel(const char8* id, int32 order) : PMixerChannel(id, nullptr, nullptr, order)
    {
        fader.setController(this, 1025, false);
        pan.setController(this, 1026, false);
        mute.setController(this, 1027, false);
        fader.setImmediateNotify(true);
        fader.setEditBracketing(true);
        pan.setImmediateNotify(true);
        mute.setImmediateNotify(true);
    }

    UValue* getParameterByTag(int32 tag) override
    {
        switch (tag)
        {
        case 1025: return &fader;
        case 1026: return &pan;
        case 1027: return &mute;
        case kSelectedTag: return &getSelectedValue();
        default: return PMixerChannel::getParameterByTag(tag);
        }
    }

    RtFader fader;
    UIntValue pan{0, 127};
    UValue mute;
};

// An instrument as an instrument slot hosts one: a plug-in device whose root
// unit (identity 0) holds the parameters of no described unit, with the units
// the plug-in describes nested below it. A parameter's tag is 4201 plus its
// identifier, and the device finds it through the root unit, as the device of
// a hosted plug-in does.
class RtInstrument : public QebCtrlEffect
{
public:
    explicit RtInstrument(const char8* name) : QebCtrlEffect(kInstrumentSlot, name)
    {
        Veltraxon::String title(name);
        title.toWideString();
        setTitle(title.text16());
        root = new QebUnitNode("0", title.text16(), 0, nullptr, this);
    }
    UValue* getParameterByTag(int32 tag) override
    {
        return tag >= kFirstPluginTag ? root->findValueByTag(tag) : QebCtrlEffect::getParameterByTag(tag);
    }
    // A described unit below `parent`.
    QebUnitNode* unit(QebUnitNode* parent, int32 identity, const char16* title)
    {
        char8 id[16];
        std::snprintf(id, sizeof id, "%d", identity);
        return new QebUnitNode(id, title, identity, nullptr, parent);
    }
    // A parameter of the unit; its tag.
    int32 parameter(QebUnitNode* in, int32 identifier, const char16* title)
    {
        Veltraxon::Qeb::ParameterInfo info{};
        info.id = static_cast<uint32>(identifier);
        for (size_t i = 0; title[i] && i + 1 < std::size(info.title); ++i)
            info.title[i] = title[i];
        info.unitId = in->getIdentity();
        info.flags = Veltraxon::Qeb::ParameterInfo::kCanAutomate;
        in->addValue(new QebParamValue(nullptr, info, kFirstPluginTag, in->countParameters()));
        return kFirstPluginTag + identifier;
    }

    QebUnitNode* root;
};

// A mixer channel that plays an instrument: its sub-controller
// "synthController" is the instrument, as an instrument channel's is. The
// instrument is not held.
class RtInstrumentChannel : public RtChannel
{
public:
    RtInstrumentChannel(const char8* id, int32 order, PDeviceNode* plays) : RtChannel(id, order), instrument(plays) {}
    CmObject* queryValue(const char8* name) override
    {
        if (name && std::strcmp(name, "synthController") == 0) return instrument;
        return RtChannel::queryValue(name);
    }

    PDeviceNode* instrument;
};

// The mixer: channels by index, its selected channel as the value 4000.
class RtMixer : public PDevice
{
public:
    explicit RtMixer(const char8* name, int32 channels = 3) : PDevice(name)
    {
        Veltraxon::String title(name);
        title.toWideString();
        setTitle(title.text16());
        for (int32 i = 0; i < channels; ++i)
        {
            Veltraxon::String id;
            id.printf("Channel %d", i + 1);
            addChannel(new RtChannel(id.text8(), i));
        }
        selected.setImmediateNotify(true);
    }
    UValue* getParameterByTag(int32 tag) override
    {
        return tag == kSelectionTag ? &selected : PDevice::getParameterByTag(tag);
    }
    RtChannel* channel(int32 index) { return static_cast<RtChannel*>(getChannel(index)); }

    UIntValue selected{0, 63};
};

inline const Platform::Midi::Endpoint kSurfaceOut{"Surface", "Out"}; // what the surface sends
inline const Platform::Midi::Endpoint kSurfaceIn{"Surface", "In"};   // what it receives

// A studio of its own with the mixer, and the loopback surface.
class RemoteStudioTest : public ::testing::Test
{
protected:
    RemoteStudioTest() : scope(loopback)
    {
        loopback.addSource(kSurfaceOut);
        loopback.addDestination(kSurfaceIn);
    }
    ~RemoteStudioTest() override { PMidiSystem::instance().reset(); }

    void SetUp() override
    {
        studio = new PStudio;
        mixer = new RtMixer("Qeb Mixer");
        ASSERT_TRUE(studio->addDevice(mixer, 0));
    }

    void TearDown() override
    {
        idlePass();
        studio->removeAllDevices();
        studio->releaseRef();
        for (const std::string& group : groups)
            FDefaultPool::instance()->removeDefaults(group.c_str());
    }

    // A device name of this test's own: the preference groups are process-wide.
    std::string uniqueName(const char* base)
    {
        static int counter = 0;
        std::string name = std::string(base) + " " + std::to_string(++counter);
        groups.push_back(name);
        return name;
    }

    PPort* surfaceSource() { return PMidiSystem::instance().findSource(kSurfaceOut.device.c_str(), kSurfaceOut.port.c_str()); }
    PPort* surfaceDestination()
    {
        return PMidiSystem::instance().findDestination(kSurfaceIn.device.c_str(), kSurfaceIn.port.c_str());
    }

    // Injects the bytes at the clock's time and waits until they are delivered.
    void surfaceSends(const Bytes& bytes, int64 stampNanoseconds = -1)
    {
        const int64 stamp = stampNanoseconds >= 0 ? stampNanoseconds : loopback.now();
        loopback.setTime(stamp);
        ASSERT_TRUE(loopback.inject(kSurfaceOut, bytes, stamp));
        ASSERT_TRUE(loopback.waitForInput());
    }

    // What reached the surface since the last call, as messages.
    std::vector<Bytes> surfaceGot()
    {
        PMidiOutput::waitForPosted();
        loopback.setTime(loopback.now() + 1);
        std::vector<Bytes> out;
        for (const auto& message : loopback.arrived(kSurfaceIn))
            out.push_back(message.bytes);
        loopback.clearArrived();
        return out;
    }

    struct MergedInputHeldOff
    {
        MergedInputHeldOff() : before(PMidiSystem::instance().getMergedInput())
        {
            PMidiSystem::instance().setMergedInput(nullptr);
        }
        ~MergedInputHeldOff() { PMidiSystem::instance().setMergedInput(before); }
        PMergedMidiInput* before;
    } mergedHeldOff;
    Platform::Midi::LoopbackMidi loopback{0};
    Platform::Midi::ScopedBackend scope;
    PStudio* studio = nullptr;
    RtMixer* mixer = nullptr;
    std::vector<std::string> groups;
};

} // namespace RemoteTesting
