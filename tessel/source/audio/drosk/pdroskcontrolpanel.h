#pragma once
// The control panel of our driver's devices: the running device's name, its
// sample rate and its block size, chosen in the skin's dialog
// "DroskControlPanel" and applied when it is confirmed (Cancel changes
// nothing). A rate the device does not support is not offered; where the
// device's server fixes the block size (JACK) the block size shows disabled
// with a note saying so. The set-up page's "Control Panel" opens it through
// the driver device's `openControlPanel`.

#include "gui/values/fcontroller.h"

#include <vector>

class PDroskManager;
class UValueContainer;

class PDroskControlPanel : public FController
{
    CM_DECLARE_CLASS_NO_RECORD(PDroskControlPanel, FController)

public:
    static constexpr const char8* kTemplate = "DroskControlPanel";
    // The rates and block sizes offered, where the device takes them.
    static constexpr double kRates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    static constexpr int32 kBlockSizes[] = {32, 64, 128, 256, 512, 1024, 2048, 4096};

    explicit PDroskControlPanel(PDroskManager* manager);
    PDroskControlPanel(const PDroskControlPanel& other);
    PDroskControlPanel& operator=(const PDroskControlPanel&) = delete;
    ~PDroskControlPanel() override;

    // "device", "sampleRate", "blockSize", "blockSizeNote".
    UValue* findValue(const char8* path) override;

    // The chosen rate and block size to the manager; false when one did not
    // take.
    bool apply();
    // The dialog for the current manager, applied when confirmed; false when
    // there is no manager or it was cancelled.
    static bool run();

    const std::vector<double>& getRates() const { return rates; }
    const std::vector<int32>& getBlockSizes() const { return blockSizes; }

private:
    PDroskManager* manager;
    UValueContainer* values;
    std::vector<double> rates;
    std::vector<int32> blockSizes;
};
