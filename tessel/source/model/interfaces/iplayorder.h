#pragma once
// IPlayOrder: what the play-order engine reads of the arranger track, the
// active chain's steps and the track's play ranges. Every time is in seconds.
// Step numbers at or beyond the number of steps are taken modulo that number.
// It has no FUnknown base: the track answers queryInterface(IPlayOrder::iid)
// with this face (and a reference on the track itself), so the model finds it
// without knowing the track's class. Slot order is fixed.

#include "base/object/funknown.h"

class IPlayOrder
{
public:
    enum CountKind : int32
    {
        kCountSteps = 0,
        kCountEvents = 1,
    };

    virtual int32 getCount(int32 kind) = 0;
    virtual double getStepStart(int32 step) = 0;
    virtual double getStepEnd(int32 step) = 0;
    virtual double getEventStart(int32 index) = 0;
    virtual double getEventEnd(int32 index) = 0;
    // A range shorter than 0.1 s reports 0.25 s more at its end.
    virtual void getEventRange(int32 index, double& start, double& end) = 0;
    // 0.0 and 0.0 without such a step; a step shorter than 0.1 s is
    // lengthened by 0.25 s.
    virtual void getStepRange(int32 step, double& start, double& end) = 0;
    virtual bool isValidEvent(int32 index) = 0;
    virtual bool isEndlessStep(int32 step) = 0;
    // The last repeat of an item that pauses after its repeats.
    virtual bool isStopStep(int32 step) = 0;
    virtual int32 getStepRepeats(int32 step) = 0;
    // An active chain with items.
    virtual bool isActive() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IPlayOrder() = default;
};
