// Automation playback of device definitions: the lanes of a node's
// automation track become normalized values of its parameters, sent with
// their times through the node's output, which holds them until "Trigger".
// Curves are read in transport seconds (project seconds plus the slice's
// offset), as the MIDI channels read theirs.

#include "base/messages/fmessage.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midideviceports.h"
#include "midi/tracks/mmiditrack.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>

namespace Midi::Device
{

namespace
{

// Most points one lane gives in one slice.
constexpr int32 kAutomationPointsPerSlice = 256;

// One lane point waiting to be merged with those of the node's other lanes; the time is in
// transport seconds.
struct AutomationSend
{
    double time;
    int32 tag;
    float value;
};

// Null both without a link and when the link is not reading, so callers treat either case as a
// node without lanes.
IAutomationCurveList* automationCurves(NodeBase& node)
{
    IDeviceAutomation* link = node.getAutomationLink();
    return link && link->isRead() ? link->getCurveList() : nullptr;
}

// Every lane's value at `at`, sent at `time`.
void automationChase(NodeBase& node, double at, double time)
{
    IAutomationCurveList* curves = automationCurves(node);
    for (int32 i = 0, n = curves ? curves->count() : 0; i < n; ++i)
    {
        IAutomationCurve* curve = curves->getCurve(i);
        double value = 0.0;
        // getValue returns 0 on success; a lane that has no value at this time sends nothing.
        if (curve && curve->getValue(at, 2, &value) == 0)
            node.sendAutomationValue(time, static_cast<int32>(curve->getTag()), static_cast<float>(value));
    }
}

bool automationTransportRuns()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

} // namespace

// Sends this node's values for one slice, then hands the same slice to its child nodes. A locate
// (mode 1) only chases, with -1.0 as the time; other slices send their curve points and chase
// first when the jump flag is set.
void NodeBase::playSlice(const MMidiPlaySlice& slice)
{
    const bool locate = slice.mode == 1;
    // With an offset of 2.0, a slice from 4.0 to 4.5 reads the curves from 6.0 to 6.5.
    const double start = slice.start + slice.offset;
    const double end = slice.end + slice.offset;
    if (locate || (slice.flags & MMidiPlaySlice::kJump))
        automationChase(*this, end, locate ? -1.0 : start);
    if (!locate)
        if (IAutomationCurveList* curves = automationCurves(*this))
        {
            // The points of all lanes in time order.
            std::vector<AutomationSend> sends;
            PAutomationPoint points[kAutomationPointsPerSlice];
            for (int32 i = 0; i < curves->count(); ++i)
            {
                IAutomationCurve* curve = curves->getCurve(i);
                // Goes in as the room in the array and comes back as the number of points to read,
                // so it is set afresh for each lane.
                int32 count = kAutomationPointsPerSlice;
                if (!curve || curve->getPoints(start, end, 0.0, points, &count) != 0)
                    continue;
                // The range is half open: a point exactly at the end is left to the slice that
                // starts there, so adjoining slices do not send it twice.
                for (int32 j = 0; j < count; ++j)
                    if (points[j].time >= start && points[j].time < end &&
                        points[j].kind != PAutomationPoint::kEndPoint)
                        sends.push_back({points[j].time, static_cast<int32>(curve->getTag()),
                                         static_cast<float>(points[j].value)});
            }
            // Stable, so that points at the same time keep their order: where a curve steps at
            // 6.25, the value that came later in the lane is also sent later.
            std::stable_sort(sends.begin(), sends.end(),
                             [](const AutomationSend& a, const AutomationSend& b) { return a.time < b.time; });
            for (const AutomationSend& send : sends)
                sendAutomationValue(send.time, send.tag, send.value);
        }
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->playSlice(slice);
}

// Drops what the output still holds, for the top node with null and for another node with itself
// as the argument. While the transport runs it ends there, as the slices bring new values;
// otherwise the values at the present position are sent for this node and those below it.
void NodeBase::chaseAutomation()
{
    CmObject* output = getOutput();
    if (output && output->isA("Midi::Device::Output"))
        static_cast<Output*>(output)->flushQueue(isTopNode() ? nullptr : static_cast<FNode*>(this));
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport || automationTransportRuns())
        return;
    automationChase(*this, transport->getPositionSeconds(), -1.0);
    for (int32 i = 0; i < countChildren(); ++i)
        if (FNode* child = getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->chaseAutomation();
}

void playDefinitionSlice(Device& device, const MMidiPlaySlice& slice)
{
    if (slice.mode == 1)
    {
        // Flushed before the nodes play, since flushing afterwards would also drop the values this
        // locate is about to send.
        FMessage flush("Flush Ports");
        handleDevicePortMessage(device, flush);
    }
    for (int32 i = 0; i < device.countChildren(); ++i)
        if (FNode* child = device.getChild(i); child && child->isA("Midi::Device::NodeBase"))
            static_cast<NodeBase*>(child)->playSlice(slice);
    if (slice.mode == 0 && automationTransportRuns())
    {
        FMessage trigger("Trigger");
        handleDevicePortMessage(device, trigger);
    }
}

} // namespace Midi::Device
