/*
 * Reads automation points for the processing thread and passes parameter edits from the GUI thread
 * to the track or the device. countAutomated fetches the curve list into curves; automatedId and
 * pointsInRange work from that pointer, so it has to run first in a block. With no list they
 * answer kNoParameter and 0.
 */
#include "audio/plugins/device/qebpluginautomation.h"

#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"
#include "model/devices/nodes/pdevicenode.h"

#include <algorithm>

using Veltraxon::Qeb::ParamID;

void QebPluginAutomation::setLink(IDeviceAutomation* automation)
{
    link.store(automation, std::memory_order_release);
}

int32 QebPluginAutomation::countAutomated() QUIVRA_NONBLOCKING
{
    IDeviceAutomation* current = link.load(std::memory_order_acquire);
    // Fetched anew on each call, so a link set or cleared by setLink takes effect with the next
    // count and not between two queries of one block.
    curves = current ? current->getCurveList() : nullptr;
    return curves ? curves->count() : 0;
}

ParamID QebPluginAutomation::automatedId(int32 index) QUIVRA_NONBLOCKING
{
    IAutomationCurve* curve = curves ? curves->getCurve(index) : nullptr;
    if (!curve) return kNoParameter;
    const auto tag = static_cast<int32>(curve->getTag());
    // With a tagBase of 1000, tag 1003 gives id 3, while tag 999 gives kNoParameter.
    return tag >= tagBase ? static_cast<ParamID>(tag - tagBase) : kNoParameter;
}

int32 QebPluginAutomation::pointsInRange(int32 index, double from, double to, QebAutomationPoint* points,
                                         int32 maximum) QUIVRA_NONBLOCKING
{
    IAutomationCurve* curve = curves ? curves->getCurve(index) : nullptr;
    if (!curve || !points || automatedId(index) == kNoParameter) return 0;
    PAutomationPoint read[QebParameterFlow::kMaxAutomationPoints];
    // Bounded by both buffers, the local one and the caller's. count goes in as the room and comes
    // back as the number of points to copy.
    int32 count = std::min(maximum, QebParameterFlow::kMaxAutomationPoints);
    // A block with more points than room keeps the first ones (answer 6).
    const int32 result = curve->getPoints(from, to, 0.0, read, &count);
    if (result != 0 && result != 6) return 0;
    for (int32 i = 0; i < count; ++i)
        points[i] = QebAutomationPoint{read[i].time, read[i].value, static_cast<int32>(read[i].kind)};
    return count;
}

bool QebPluginAutomation::isWriting()
{
    IDeviceAutomation* current = getLink();
    return current && current->isWrite();
}

void QebPluginAutomation::recordValue(double time, CmObject* /*device*/, UValue* value)
{
    // The track answers false for a node that is not its own; it hands an
    // accepted change back through acceptValueChange itself.
    IDeviceAutomation* current = getLink();
    if (current && current->parameterChanged(time, &device, value)) return;
    device.acceptValueChange(value, time);
}
