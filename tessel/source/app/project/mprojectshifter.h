#pragma once
// The project document's two walks over its tracks. MProjectShifter scales
// every event's position by a factor after a sample rate change, for users
// who keep audio events at their sample positions; it only prepares the
// commands, which its preparer then commits as one undoable action.
// MFreezeParamsLookup finds the range a freeze of one device renders: from
// the first to the last element of every track that outputs to the device.

#include "base/object/ftypes.h"
#include "model/tracks/mtrackwalk.h"

class CmObject;
class FMessage;
class MCommandPreparer;

class MProjectShifter : public MTraversalTask
{
public:
    MProjectShifter(MCommandPreparer& preparer, double positionFactor)
        : preparer(preparer), positionFactor(positionFactor)
    {
    }
    int32 visit(MEvent* event, MContext* context) override;

private:
    MCommandPreparer& preparer;
    double positionFactor;
};

class MFreezeParamsLookup : public MTraversalTask
{
public:
    // Thirty days: later than any event.
    static constexpr double kNoStart = 2592000.0;

    explicit MFreezeParamsLookup(CmObject* device);
    ~MFreezeParamsLookup() override;
    MFreezeParamsLookup(const MFreezeParamsLookup&) = delete;
    MFreezeParamsLookup& operator=(const MFreezeParamsLookup&) = delete;

    int32 visit(MEvent* event, MContext* context) override;

    // In global seconds.
    double start = kNoStart;
    double end = 0.0;

private:
    // "HasOutput" with the device, as the tracks answer it.
    FMessage* hasOutput;
};
