#pragma once
// MRegionMarker, a named region inside an audio clip: start, length, origin
// and a snap position, all in clip time. Regions come from the laps of a cycle
// recording, become events and travel in the region XML; as events they live
// in the event nodes of the document model.

#include "base/strings/fstring.h"
#include "model/events/mevent.h"

class MRegionMarker : public MEvent
{
    CM_DECLARE_CLASS(MRegionMarker, MEvent)

    // Origin -1.0 (none), start, length and snap 0.
    explicit MRegionMarker(const char16* name = nullptr);
    MRegionMarker(const MRegionMarker& other) = default;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    void setName(const char16* text) override { name.assign(text ? text : u""); }
    const char16* getName() const override { return name.text16(); }

    double getOrigin() const { return origin; }
    void setOrigin(double value) { origin = value; }
    double getSnap() const { return snap; }
    void setSnap(double value) { snap = value; }
    // The snap held inside the region: the start when it lies before it, else
    // the smaller of the snap and the region's end.
    double getSnapInside() const;

private:
    double origin = -1.0;
    FString name;
    double start = 0.0;
    double length = 0.0;
    double snap = 0.0;
};
