#pragma once
// MParamEvent, one automation point: a position in the time domain of the
// node that holds it, a normalised value (0.0 to 1.0) and the end-point mark.
// Behind an end point the parameter is not automated until the next point.
// The engine never reads these events; it reads the flat curves built from
// them (pautomationcurve.h).
//
// The two commands change a point's value and its end-point mark. Each keeps
// one value and swaps it with the point's own, so do and undo are the same
// operation.

#include "model/commands/mcommand.h"
#include "model/events/mevent.h"
#include "model/interfaces/iparameterobject.h"

class MParamEvent : public MEvent, public Veltraxon::IParameterObject
{
    CM_DECLARE_CLASS(MParamEvent, MEvent)

    // Event flags of a point.
    static constexpr uint32 kPointFlag = 0x2000;
    static constexpr uint32 kEndPointFlag = 0x10000;
    // Keys of the ID-keyed attribute list: the end-point mark while the binary
    // form is written, and the parameter tag of the oldest archives.
    static constexpr uint32 kTerminatorId = fourCharId("Term");
    static constexpr uint32 kOldTagId = fourCharId("ATag");
    // The length of the last point of a node: the largest 32-bit float.
    static constexpr double kLastPointLength = 3.4028234663852886e38;

    explicit MParamEvent(double position = 0.0, float value = 0.0f, bool endPoint = false);
    MParamEvent(const MParamEvent& other);

    // IParameterObject, then the event's own interfaces.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Only the same object.
    bool isEqual(const CmObject* other) const override { return other == this; }
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    void setStart(double value) override { position = value; }
    double getStart() const override { return position; }
    // A point has no length of its own.
    void setLength(double /*value*/) override {}
    // The distance to the next point of the node; kLastPointLength for the last.
    double getLength() const override;
    // The value in thousandths, truncated.
    int32 getExtraInteger() const override;
    bool isPointEvent() const override { return true; }

    // ----- IParameterObject, then the operations it adds -----
    float getValue() override { return value; }
    int32 setValue(Veltraxon::FUnknown* context, float newValue, Veltraxon::FUnknown* edit) override;

    // ----- Plain operations -----
    float getParamValue() const { return value; }
    void setParamValue(float newValue) { value = newValue; }
    bool isEndPoint() const { return (flags & kEndPointFlag) != 0; }
    void setEndPoint(bool state) { setFlag(kEndPointFlag, state); }

private:
    double position = 0.0;
    float value = 0.0f;
};

// Sets a point's value; the target node (the one the edit's context names)
// hears of each change.
class MParamValueCommand : public MCommand
{
    CM_DECLARE_CLASS(MParamValueCommand, MCommand)

    MParamValueCommand() = default;
    MParamValueCommand(MParamEvent* point, MDataNode* node, float value);
    MParamValueCommand(const MParamValueCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    // The same point in the same node.
    bool uniteWith(MCommand* newer) override;

    float getValue() const { return value; }

private:
    MParamEvent* point = nullptr;
    MDataNode* node = nullptr;
    // The new value before the command runs, the one to restore after.
    float value = 0.0f;
};

// Sets or clears a point's end-point mark ("terminator state").
class MParamEndPointCommand : public MCommand
{
    CM_DECLARE_CLASS(MParamEndPointCommand, MCommand)

    MParamEndPointCommand() = default;
    MParamEndPointCommand(MParamEvent* point, MDataNode* node, bool endPoint);
    MParamEndPointCommand(const MParamEndPointCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

private:
    MParamEvent* point = nullptr;
    MDataNode* node = nullptr;
    uint8 endPoint = 0;
};
