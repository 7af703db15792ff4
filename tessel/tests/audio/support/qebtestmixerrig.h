#pragma once
// A small mixer of real channel units, built the way the mixer device builds
// one: an output channel "Stereo Out" reading its bus, a group channel
// reading a group bus, and audio channels whose source is a stand-in bus
// that plays a quiet tone. Every graph change is made inside a root
// suspension whose resume waits for the next idle pass (`idle`), as on the
// GUI thread. The stress test and the engine benchmark share it.
//
// The rig installs the unit factory, the process-wide root and the bus
// resolver for its lifetime and puts back what it found (the resolver has no
// reader, so it is cleared).

#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/dsp/brisolde.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopeq.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include <algorithm>
#include <map>
#include <vector>

// The stand-in source of an audio channel: a track-kind bus that plays a
// quiet alternating signal instead of mixing sources of its own.
class QebTestToneBus : public QebOpBus
{
public:
    explicit QebTestToneBus(const ASpeakerArrangement& arrangement) : QebOpBus(u"tone source", kTrack)
    {
        ASpeakerArrangement input(arrangement);
        ASpeakerArrangement output(arrangement);
        setArrangement(input, output);
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
            if (float* target = outputBufferAt(0, c); target && (!root || target != root->getDiscardBuffer()))
            {
                if (alternating)
                    primitives.fillAlternating(blockSize, target, level);
                else
                    std::fill(target, target + blockSize, level);
            }
        return true;
    }

    float level = 0.25f;
    // False: a constant level, which low bands hear.
    bool alternating = true;

private:
    // Taken here: the instance's first call may make it, which a block must not.
    Brisolde& primitives = Brisolde::instance();
};

class QebTestMixerRig
{
public:
    explicit QebTestMixerRig(QebProcessRoot& root) : root(root), channelUnits(root)
    {
        QEBBusValue::setResolver(&resolve);

        root.suspend();
        stereoOut = new QEBOutputChannel(nullptr, 20000, 0);
        stereoOut->setName(u"Stereo Out");
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        stereoOut->getInputBus()->setArrangement(input, output);
        unitOf(*stereoOut).setSource(stereoOut->getInputBus());
        knowBus(stereoOut->getInputBus());

        group = new QEBGroupChannel(u"Group 1", nullptr);
        groupBus = new QebOpBus(u"Group 1", QebOpBus::kGroup);
        groupBus->setArrangement(input, output);
        group->attachInputBus(groupBus);
        unitOf(*group).setSource(groupBus);
        knowBus(groupBus);
        routeMainOutput(*group, stereoOut->getInputBus());
        root.resumeLater();
    }

    ~QebTestMixerRig()
    {
        root.suspend();
        while (!channels.empty())
            removeChannel(0);
        group->releaseRef();
        groupBus->releaseRef();
        stereoOut->releaseRef();
        root.resumeLater();
        known().clear();
        QEBBusValue::setResolver(nullptr);
    }

    QebTestMixerRig(const QebTestMixerRig&) = delete;
    QebTestMixerRig& operator=(const QebTestMixerRig&) = delete;

    static QebProcessChannel& unitOf(QEBChannel& channel)
    {
        return *static_cast<QebProcessChannel*>(channel.getUnit());
    }

    // The idle pass: the deferred resumes, which rebuild the order.
    void idle() { root.flushPendingResumes(); }

    // An audio channel playing its tone into "Stereo Out".
    QEBAudioChannel& addAudioChannel(const char16* name = u"Audio")
    {
        root.suspend();
        auto* channel = new QEBAudioChannel(name, nullptr);
        addChannel(channel);
        root.resumeLater();
        return *channel;
    }

    // Takes over `channel`, made while the root is suspended: it plays a
    // tone source of its own into "Stereo Out" and goes with the rig.
    QebTestToneBus& addChannel(QEBChannel* channel)
    {
        root.suspend();
        auto* source = new QebTestToneBus(ASpeakerArrangement(ASpeakerArrangement::kStereo));
        unitOf(*channel).setSource(source);
        routeMainOutput(*channel, stereoOut->getInputBus());
        channels.push_back({channel, source});
        root.resumeLater();
        return *source;
    }

    // Lets send slots name `bus` by its identifier.
    static void knowBus(QebOpBus* bus) { known()[bus->getBusId()] = bus; }
    static void forgetBus(QebOpBus* bus) { known().erase(bus->getBusId()); }

    void removeChannel(size_t index)
    {
        root.suspend();
        Strip strip = channels[index];
        channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(index));
        // The unit goes with its channel; the source after it.
        strip.channel->releaseRef();
        strip.source->releaseRef();
        root.resumeLater();
    }

    // Points the main output at `bus` (none for null), as the output
    // selector does.
    void routeMainOutput(QEBChannel& channel, QebOpBus* bus)
    {
        QebProcessChannel& unit = unitOf(channel);
        root.suspend();
        unit.getMainOutputPatcher()->setOutputBus(bus);
        unit.collectDestinations();
        unit.collectEffectDestinations();
        unit.updateBuffers();
        root.markOrderDirty();
        root.resumeLater();
    }

    // A test plug-in into insert `index` (message 1006), or out (1007).
    static void putPlugin(QEBChannel& channel, int32 index, bool in)
    {
        auto* slot = static_cast<APluginSlot*>(channel.getInserts()->slotAt(index));
        if (!in)
        {
            slot->removePlugin();
            return;
        }
        auto* plugin = new QebOpTestEffect(u"test insert");
        slot->setPlugin(nullptr, plugin);
        plugin->releaseRef();
    }

    static ASendSlot* sendAt(QEBChannel& channel, int32 index)
    {
        return static_cast<ASendSlot*>(channel.getSends()->slotAt(index));
    }

    // Switches the first `count` bands of the channel's EQ on, with gains.
    static void activateEqBands(QEBChannel& channel, int32 count)
    {
        QebOpEQ* eq = channel.getEQOperator();
        if (!eq) return;
        const float gains[] = {4.0f, -6.0f, 3.0f, 5.0f};
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        {
            eq->setEqParameter(b < count ? 1.0f : 0.0f, QebOpEQ::kTagEnabled + b);
            eq->setEqParameter(gains[b], QebOpEQ::kTagGain + b);
        }
        eq->updateBands(-1);
    }

    // The largest peak the channel's meter took since the last call.
    static float takePeak(QEBChannel& channel)
    {
        float peaks[8] = {};
        const int32 count = unitOf(channel).takeMeterPeaks(peaks, 8);
        float peak = 0.0f;
        for (int32 c = 0; c < count; ++c)
            peak = std::max(peak, peaks[c]);
        return peak;
    }

    QebOpBus* getStereoOutBus() const { return stereoOut->getInputBus(); }
    int32 getGroupBusId() const { return groupBus->getBusId(); }
    QebOpBus* getGroupBus() const { return groupBus; }
    QEBGroupChannel& getGroup() const { return *group; }
    QEBOutputChannel& getStereoOut() const { return *stereoOut; }
    size_t channelCount() const { return channels.size(); }
    QEBChannel& channelAt(size_t index) const { return *channels[index].channel; }

private:
    struct Strip
    {
        QEBChannel* channel;
        QebTestToneBus* source;
    };

    static std::map<int32, QebOpBus*>& known()
    {
        static std::map<int32, QebOpBus*> buses;
        return buses;
    }
    static QebOpBus* resolve(int32 busId)
    {
        auto found = known().find(busId);
        return found == known().end() ? nullptr : found->second;
    }

    QebProcessRoot& root;
    QebTestChannelUnits channelUnits;
    QEBOutputChannel* stereoOut = nullptr;
    QEBGroupChannel* group = nullptr;
    QebOpBus* groupBus = nullptr;
    std::vector<Strip> channels;
};
