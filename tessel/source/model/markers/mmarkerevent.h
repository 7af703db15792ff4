#pragma once
// The events of the marker track: a point marker names one position, a range
// marker a start and a length. Both carry a name and an identifier, answer
// Veltraxon::IMarkerObject, and can be made by interface identifier through
// the host classes (the point marker under the interface's identifier, the
// range marker under a class identifier of its own).
//
// A marker made by copying another carries "MkCp" = 1 until `clearCopyMark`,
// so that the marker track can tell fresh copies from the markers it holds.

#include "base/strings/fstring.h"
#include "model/events/mevent.h"
#include "model/interfaces/imarkerobject.h"

class MMarkerEvent : public MEvent, public Veltraxon::IMarkerObject
{
    CM_DECLARE_CLASS(MMarkerEvent, MEvent)

    static constexpr uint32 kCopyMarkId = fourCharId("MkCp");
    static constexpr int32 kMarkerKind = 2;
    // Set on a point marker after construction, binary load and restore.
    static constexpr uint32 kPointMarkerFlag = kNotSizable;
    // Set on both kinds at construction.
    static constexpr uint32 kMarkerFlags = kNotMutable | 0x200 | 0x2000;

    MMarkerEvent();
    // Copies position, name and identifier, and marks the copy.
    MMarkerEvent(const MMarkerEvent& other);

    // IMarkerObject as well as the event's own interfaces.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void setStart(double value) override { start = value; }
    double getStart() const override { return start; }
    // A point has no length.
    void setLength(double /*value*/) override {}
    double getLength() const override { return 0.0; }
    bool isPointEvent() const override { return true; }
    // "marker", then the event's kinds.
    bool isKindOf(const char8* kind) const override;
    void setName(const char16* text) override;
    const char16* getName() const override { return name.text16(); }

    // ----- Own virtual operations, in slot order -----
    int32 getID() override { return id; }
    virtual void setID(int32 value) { id = value; }
    // Removes a non-zero "MkCp"; nothing otherwise.
    virtual void clearCopyMark();
    int32 getMarkerKind() override { return kMarkerKind; }

protected:
    // The name and identifier, then the event part; no flag adjustment.
    bool readMarker(FArchive& archive);

private:
    double start = 0.0;
    FString name;
    int32 id = 0;
};

class MRangeMarkerEvent : public MMarkerEvent
{
    CM_DECLARE_CLASS(MRangeMarkerEvent, MMarkerEvent)

    // The identifier under which the host classes make a range marker.
    static const Veltraxon::FUID kClassId;

    MRangeMarkerEvent();
    MRangeMarkerEvent(const MRangeMarkerEvent& other) = default;

    bool readBinary(FArchive& archive) override;
    void setLength(double value) override { length = value; }
    double getLength() const override { return length; }
    bool isPointEvent() const override { return false; }
    // "range", then the point marker's kinds.
    bool isKindOf(const char8* kind) const override;

private:
    double length = 0.0;
};
