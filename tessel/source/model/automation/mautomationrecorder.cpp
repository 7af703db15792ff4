#include "model/automation/mautomationrecorder.h"

#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationtrack.h"

#include <algorithm>

MAutomationRecorder& MAutomationRecorder::instance()
{
    static MAutomationRecorder recorder;
    return recorder;
}

bool MAutomationRecorder::mayStartReading(MAutomationTrackEvent* track) const
{
    if (!track) return false;
    const uint32 busy =
        MAutomationTrackEvent::kInPreview | MAutomationTrackEvent::kTouched | MAutomationTrackEvent::kTrim;
    return (track->getTrackFlags() & busy) == 0 && !track->getWriteState();
}

bool MAutomationRecorder::isReading(MAutomationTrackEvent* track) const
{
    if (!track) return false;
    MAutomationTrack* owner = track->getAutomationTrack();
    if (!owner || !owner->isRead() || track->getWriteState()) return false;
    const uint32 flags = track->getTrackFlags();
    if (flags & MAutomationTrackEvent::kInPreview) return (flags & MAutomationTrackEvent::kTrim) != 0;
    return (flags & MAutomationTrackEvent::kTouched) == 0;
}

void MAutomationRecorder::trackRemoved(MAutomationTrackEvent* track)
{
    removed.push_back(track);
}

bool MAutomationRecorder::parameterChanged(MAutomationTrack* owner, double time, UValue* parameter)
{
    if (!owner || !owner->getConnectedNode()) return false;
    changes.push_back({owner, time, parameter});
    return true;
}

void MAutomationRecorder::writeSwitchChanged(MAutomationTrack* /*owner*/, bool /*on*/) {}

bool MAutomationRecorder::writeValueAt(MAutomationTrackEvent* track, double time, float value, bool isStart,
                                       bool isEnd)
{
    writes.push_back({track, time, value, isStart, isEnd});
    return true;
}

void MAutomationRecorder::activate(bool on)
{
    activations += on ? 1 : -1;
    if (activations < 0) activations = 0;
}

void MAutomationRecorder::forget()
{
    writes.clear();
    changes.clear();
    removed.clear();
}
