#pragma once
// The values behind the project setup dialog: one per setting, filled from
// the project's setup, written back, stored as defaults and applied to the
// running system when asked. A choice the user leaves alone writes back the
// setup's own value, so opening and confirming the dialog changes nothing
// the menus cannot show (a 48 kHz rate, 32-bit float recording, the
// equal-power pan law with compensation).

#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "transport/time/ttime.h"

class PArrangement;
class TTimeValue;

// The frame rate of the time fields: a position in the six offered frame
// types.
class TFrameRateValue : public UValue
{
    CM_DECLARE_CLASS_NO_RECORD(TFrameRateValue, UValue)

    static constexpr int32 kFrameTypes[] = {TTimeDomain::kFrames24,      TTimeDomain::kFrames25,
                                            TTimeDomain::kFrames2997,    TTimeDomain::kFrames2997Drop,
                                            TTimeDomain::kFrames30,      TTimeDomain::kFrames30Drop};
    // Where a code outside the table shows.
    static constexpr int32 kUnknownPosition = 2;

    explicit TFrameRateValue(int32 frameType = TTimeDomain::kFrames30) : frameType(frameType) {}
    TFrameRateValue(const TFrameRateValue& other) = default;

    int32 getValue() const override;
    void setValue(int32 position) override;
    int32 getMin() const override { return 0; }
    int32 getMax() const override { return 5; }
    void toString(Veltraxon::String& out) const override;

    int32 getFrameType() const { return frameType; }
    // Stores the code, telling the dependents when it differs.
    void setFrameType(int32 code);

private:
    int32 frameType;
};

class PArrangeSetupController : public UValueContainer
{
    CM_DECLARE_CLASS_NO_RECORD(PArrangeSetupController, UValueContainer)

    enum Tag : int32
    {
        kStart = 1000,
        kLength = 1001,
        kDisplayOffset = 1002,
        kBarOffset = 1003,
        kTimeFormat = 1005,
        kFrameRate = 1006,
        kSampleRate = 1007,
        kSampleSize = 1009,
        kRecordFileType = 1010,
        kPanLaw = 1011,
        kFrameTypeFromVideo = 1012,
        kUserModified = 1014,
        kApplyChanges = 1015,
    };
    static constexpr double kMinLength = 15.0;
    static constexpr double kMaxLength = 2592000.0;
    static constexpr int32 kRates[] = {11025, 22050, 32000, 44100};

    // Not owned; the document outlives the dialog.
    explicit PArrangeSetupController(PArrangement* document);
    PArrangeSetupController(const PArrangeSetupController& other);
    PArrangeSetupController& operator=(const PArrangeSetupController&) = delete;

    // The values into the setup, the defaults stored, the setup applied
    // (times included) when the document is the active project, the
    // document marked modified.
    void apply();
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // "apply" applies; every message counts as handled.
    int32 dispatchMessage(FMessage& message) override;

    // The domain the time fields show for a frame type code.
    static TTimeDomain domainOfFrameType(int32 code);
    // "%d.%03d kHz".
    static Veltraxon::String rateText(int32 rate);

private:
    void build();
    void moveTimesTo(int32 frameType);
    TTimeValue* timeValue(int32 tag) const;

    PArrangement* document = nullptr;
    // What the menus showed at first, and the setup values they stood for.
    int32 initialRateChoice = 0;
    int32 initialSizeChoice = 0;
    int32 initialPanChoice = 0;
    // The sample rate's items: tag to rate (the table's, then the setup's).
    int32 offeredRates[5] = {0, 0, 0, 0, 0};
};
