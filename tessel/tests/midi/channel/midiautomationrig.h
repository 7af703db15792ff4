#pragma once
// A MIDI channel's automation track for the tests: the program's reader
// installed, the automation recorder fresh, and lanes made from points. It
// goes before the channel it connects.

#include "base/object/finitializer.h"
#include "midi/channel/pmidichannelautomation.h"
#include "tessel/tests/model/automation/mautomationtracktesting.h"

#include <vector>

namespace MidiChannelTest
{

class AutomationRig
{
public:
    AutomationRig()
    {
        FPreInitializer::runAll();
        MAutomationRecorder::instance().reset();
        PMidiChannel::setAutomationReader(&PMidiChannelAutomation::reader());
        track = new MAutomationTrack(nullptr, PConnectionInfo());
    }
    ~AutomationRig()
    {
        for (MAutomationTrackEvent* lane : lanes)
        {
            track->removeTrackOfTag(lane);
            lane->releaseRef();
        }
        track->resetConnection();
        track->releaseRef();
        PMidiChannel::setAutomationReader(nullptr);
        MAutomationRecorder::instance().reset();
    }
    AutomationRig(const AutomationRig&) = delete;
    AutomationRig& operator=(const AutomationRig&) = delete;

    // A lane of the tag through the points (times in seconds).
    void lane(int32 tag, const std::vector<PAutomationPoint>& points)
    {
        lanes.push_back(AutomationTesting::makeLane(
            track, tag, AutomationTesting::makeCurve(static_cast<uint32>(tag), points)));
    }

    // The channel on the track, which reads.
    bool connect(PMidiChannel* channel)
    {
        if (!track->setConnectedObject(channel)) return false;
        track->setRead(true);
        return true;
    }

    MAutomationTrack* track = nullptr;
    std::vector<MAutomationTrackEvent*> lanes;
};

} // namespace MidiChannelTest
