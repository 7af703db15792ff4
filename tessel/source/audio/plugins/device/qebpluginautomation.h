#pragma once
// The automation of a hosted plug-in as its parameter flow reads it: the
// lanes of the automation track that automates the plug-in's device. The
// track hands itself to the device node as its automation link; the device
// passes the link on here, where the processing thread finds it through an
// atomic, as the channels find theirs. Once per block the flow counts the
// lanes (which fetches the track's curve list for the block), asks each
// plug-in lane's points of the block and turns them into the plug-in's
// parameter changes; lanes of the device's own values (bypass and the like)
// give none.
//
// An edit of a parameter that reports its edits goes to the track, which
// records it while writing and hands it back to the device to be applied;
// without a track, or one that is not the device's, the device applies it
// at once.

#include "audio/plugins/device/qebparameterflow.h"

class IAutomationCurveList;
class IDeviceAutomation;
class PDeviceNode;

class QebPluginAutomation final : public IQebAutomationClient
{
public:
    // The id automatedId answers for a lane of the device's own values.
    static constexpr Veltraxon::Qeb::ParamID kNoParameter = 0xFFFFFFFFu;

    // Tags of the plug-in's parameters start at `tagBase`.
    QebPluginAutomation(PDeviceNode& device, int32 tagBase) : device(device), tagBase(tagBase) {}
    QebPluginAutomation(const QebPluginAutomation&) = delete;
    QebPluginAutomation& operator=(const QebPluginAutomation&) = delete;

    // GUI thread. Not held: the device node holds its link.
    void setLink(IDeviceAutomation* link);
    IDeviceAutomation* getLink() const { return link.load(std::memory_order_acquire); }

    // ----- Processing thread -----
    int32 countAutomated() QUIVRA_NONBLOCKING override;
    Veltraxon::Qeb::ParamID automatedId(int32 index) QUIVRA_NONBLOCKING override;
    int32 pointsInRange(int32 index, double from, double to, QebAutomationPoint* points,
                        int32 maximum) QUIVRA_NONBLOCKING override;

    // ----- GUI thread -----
    bool isWriting() override;
    void recordValue(double time, CmObject* device, UValue* value) override;

private:
    PDeviceNode& device;
    const int32 tagBase;
    std::atomic<IDeviceAutomation*> link{nullptr};
    // The processing thread's: the curves of the block countAutomated began.
    IAutomationCurveList* curves = nullptr;
};
