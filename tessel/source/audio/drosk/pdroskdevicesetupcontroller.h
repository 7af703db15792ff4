#pragma once
// The audio device's set-up page: its controller behind the skin's template
// "UbraDeviceSetup". It shows the device's input and output latency in
// milliseconds, the driver's clock sources, direct monitoring, opens the
// driver's control panel and resets the names and visibility of every audio
// system port. While the page is open every idle pass refreshes the
// latencies, and the clock sources at most about once a second. It also
// chooses the input the driver reads linear time code from, which the
// transport follows while the audio device is its time-code source.
//
// The driver's face is IDroskDevice, queried anew for each use. The list of
// clock sources keeps the driver's index of each entry: a name the driver
// fails to give is left out, and the entries after it still choose their own
// source.

#include "gui/values/uvaluecontainer.h"

#include <vector>

class PDevice;
class UStringListValue;
class UStringValue;
class FViewNode;
class UView;
namespace Veltraxon
{
class IDroskDevice;
}

class PDroskDeviceSetupController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(PDroskDeviceSetupController, UValueContainer)

    static constexpr int32 kInputLatencyTag = 100;
    static constexpr int32 kOutputLatencyTag = 101;
    static constexpr int32 kClockSourceTag = 102;
    static constexpr int32 kControlPanelTag = 103;
    static constexpr int32 kDirectMonitorTag = 104;
    static constexpr int32 kResetPortsTag = 105;
    // "None", then the device's inputs: the one that carries linear time code.
    static constexpr int32 kTimeCodeInputTag = 106;
    static constexpr const char8* kTemplate = "UbraDeviceSetup";
    // A refresh re-reads the clock sources only after more than this.
    static constexpr int64 kClockSourcePeriod = 1000;

    // Not held: the page lives inside the device's set-up.
    explicit PDroskDeviceSetupController(PDevice* device);
    PDroskDeviceSetupController(const PDroskDeviceSetupController& other);
    PDroskDeviceSetupController& operator=(const PDroskDeviceSetupController&) = delete;
    ~PDroskDeviceSetupController() override;
    CmObject* clone() const override { return new PDroskDeviceSetupController(*this); }

    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "Idle" refreshes the page (not forced).
    bool notify(FMessage& message) override;
    // "portMatrix": the device's audio system ports, both directions,
    // visible and hidden, in the port set-up table without its "Device"
    // column, as wide as its columns.
    UView* createSubView(FViewNode* node) override;
    static constexpr const char8* kPortMatrixName = "portMatrix";
    static constexpr uint64 kPortMatrixStyle = 0x4038001A;
    static constexpr int32 kPortMatrixRowHeight = 16;

    // The latencies; the clock sources when forced or after the period.
    void refresh(bool force);

    // The milliseconds, "%4.3f ms"; "???" when the rate is not above 0.
    static void formatLatency(int64 samples, double sampleRate, char16 out[32]);

    // The page for a device (the set-up's create function); none for
    // anything that is no device.
    static CmObject* createPage(CmObject* device);
    static void registerPage();

private:
    Veltraxon::IDroskDevice* queryDriver() const;
    void rebuildClockSources(Veltraxon::IDroskDevice& driver, int32 count);
    void showCurrentClockSource(Veltraxon::IDroskDevice& driver);
    void resetAllPorts();
    void buildTimeCodeInputs();

    PDevice* device;
    int64 lastClockSourceRefresh = 0;
    // The driver's index of each entry of the clock-source list.
    std::vector<int32> clockSourceIndexes;
};
