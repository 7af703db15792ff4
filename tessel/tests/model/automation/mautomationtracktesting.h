/*
 * Gives the automation tests a device, curves, lanes and a transport that they control from plain
 * fields. An edit through a value's setNormalizedValue goes to the base class and then to the
 * automation link of the node that owns the value; writes coming the other way, through
 * setParameterNormalized, are logged before the base class handles them. makeCurve turns a point
 * list into a curve, and makeLane hangs such a curve on a lane of a track. ScriptedTransport
 * answers from its fields, so a test sets these before it calls the code that asks.
 */
#pragma once
// A device node with a few tagged parameters (100, 101, ...), each a value
// of 0 to 100 that reports its changes to the node's automation link the way
// a device reports a user's edit; and helpers that make curves and lanes.

#include "base/values/uvalue.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtrack.h"
#include "model/automation/pautomationcurve.h"
#include "model/devices/nodes/pdevicenode.h"

#include <memory>
#include <vector>

namespace AutomationTesting
{

class ReportingValue : public UIntValue
{
public:
    ReportingValue() : UIntValue(0, 100) {}
    void setNormalizedValue(float normalized, bool signal) override
    {
        // The base class stores the value first, so whoever parameterChanged reaches already reads
        // the new one. A call qualified as UIntValue::setNormalizedValue bypasses this override
        // and reports nothing to the link.
        UIntValue::setNormalizedValue(normalized, signal);
        auto* node = static_cast<PDeviceNode*>(getOwner());
        if (node && node->getAutomationLink()) node->getAutomationLink()->parameterChanged(time, node, this);
    }
    double time = 0.0;
};

class TestDeviceNode : public PDeviceNode
{
public:
    TestDeviceNode(const char8* name, int32 parameters, uint32 flags = 0, FNode* parent = nullptr)
        : PDeviceNode(name, nullptr, parent)
    {
        setNodeFlags(flags);
        for (int32 i = 0; i < parameters; ++i)
        {
            values.push_back(std::make_unique<ReportingValue>());
            // The value at index i gets tag 100 + i, which getParameterByTag undoes by subtracting
            // 100.
            values.back()->setFormatter(this, 100 + i, false);
        }
    }
    ~TestDeviceNode() override
    {
        // The vector frees its values after this body has run, so each one lets go of the node
        // while both still exist.
        for (auto& value : values)
            value->setFormatter(nullptr, value->getTag(), false);
    }

    // Untagged parameters come after the tagged ones: with 2 values and untagged set to 1 the
    // count is 3, and index 2 has the tag -1.
    int32 countParameters() override { return static_cast<int32>(values.size()) + untagged; }
    int32 getParameterTag(int32 index) override
    {
        if (index < 0 || index >= countParameters()) return -1;
        return index < static_cast<int32>(values.size()) ? 100 + index : -1;
    }
    UValue* getParameterByTag(int32 tag) override
    {
        const int32 index = tag - 100;
        return index >= 0 && index < static_cast<int32>(values.size())
                   ? values[static_cast<size_t>(index)].get()
                   : nullptr;
    }
    bool acceptValueChange(UValue* value, double time) override
    {
        accepted.push_back({value, time});
        return true;
    }
    void setParameterNormalized(int32 tag, float normalized) override
    {
        fromAutomation.push_back({tag, normalized});
        PDeviceNode::setParameterNormalized(tag, normalized);
    }
    ReportingValue* value(int32 index) { return values[static_cast<size_t>(index)].get(); }

    std::vector<std::unique_ptr<ReportingValue>> values;
    std::vector<std::pair<UValue*, double>> accepted;
    std::vector<std::pair<int32, float>> fromAutomation;
    int32 untagged = 0;
};

inline PAutomationCurve* makeCurve(uint32 tag, const std::vector<PAutomationPoint>& list)
{
    // One kEndPoint in the list is enough to set this for the whole curve.
    bool ends = false;
    PAutomationPoint* points = PAutomationCurve::allocatePoints(static_cast<int32>(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
    {
        points[i] = list[i];
        ends = ends || list[i].kind == PAutomationPoint::kEndPoint;
    }
    return new PAutomationCurve(tag, list.empty() ? nullptr : points, static_cast<int32>(list.size()), ends);
}

// A lane of the track, in the track's lane array, playing the curve.
inline MAutomationTrackEvent* makeLane(MAutomationTrack* track, int32 tag, PAutomationCurve* curve)
{
    // The caller keeps the reference from new, and gives the lane back with removeTrackOfTag
    // followed by releaseRef.
    auto* lane = new MAutomationTrackEvent(track, tag);
    if (curve) lane->setCurve(curve);
    track->addTrackOfTag(lane);
    return lane;
}

// The transport as a test scripts it for the recorder.
class ScriptedTransport : public IRecorderTransport
{
public:
    bool isRunning() override { return running; }
    double getPosition() override { return position; }
    double getCursorTime() override { return cursor; }
    double toProjectTime(double running) override { return running - offset; }
    // The asked range is ignored: every scripted slice is added, and an empty script returns
    // false.
    bool getSlices(double /*from*/, double /*to*/, TProjectSlices& out) override
    {
        for (const TProjectSlice& slice : slices)
            out.add(slice);
        return !slices.empty();
    }
    void getLocators(double& l, double& r) override
    {
        l = left;
        r = right;
    }
    bool addListener(ITransport* /*listener*/) override { return ++listeners > 0; }
    bool removeListener(ITransport* /*listener*/) override { return --listeners >= 0; }

    // Runs to a time: cursor and position move together.
    void at(double seconds)
    {
        // Uses the same relation as toProjectTime: with an offset of 10, at(12) gives cursor 12
        // and position 2.
        cursor = seconds;
        position = seconds - offset;
    }

    bool running = false;
    double position = 0.0;
    double cursor = 0.0;
    double offset = 0.0;
    double left = 0.0;
    double right = 0.0;
    std::vector<TProjectSlice> slices;
    int32 listeners = 0;
};

} // namespace AutomationTesting
