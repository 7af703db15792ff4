#pragma once
// MHitPointEvent and MValidHitPointFilter: a hit point of a clip's audio (a
// start and a length in frames, the weight the detection gave it, an
// adjustment by the user and a disabled flag), kept in the clip's event list,
// and the filter that passes the hit points whose weight reaches a
// threshold. Stand-ins until hit-point detection brings the real classes
// under these names.

#include "model/events/mevent.h"
#include "model/events/meventfilter.h"

class MHitPointEvent : public MEvent
{
    CM_DECLARE_CLASS(MHitPointEvent, MEvent)

    static constexpr uint32 kHitDisabled = 0x4;

    explicit MHitPointEvent(double position = 0.0, double weight = 0.0, double end = 0.0)
        : start(position), length(end > position ? end - position : 0.0), weight(weight)
    {
    }
    MHitPointEvent(const MHitPointEvent& other) = default;

    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    // A hit point without a positive end marks a point, not a span.
    bool isPointEvent() const override { return length <= 0.0; }

    // The detected weight, or with the user's adjustment (clamped to 0..1).
    double getWeight(bool detectedOnly) const;
    void setWeightAdjustment(double value) { adjustment = value; }
    double getWeightAdjustment() const { return adjustment; }
    // Adjustment and flags cleared.
    void reset();
    bool isDisabled() const { return (hitFlags & kHitDisabled) != 0; }
    void setDisabled(bool on);

private:
    double start;
    double length;
    double weight;
    double adjustment = 0.0;
    uint32 hitFlags = 0;
};

class MValidHitPointFilter : public MEventFilter
{
public:
    explicit MValidHitPointFilter(double threshold) : threshold(threshold) {}
    bool accepts(MEvent* event) override;

private:
    double threshold;
};
