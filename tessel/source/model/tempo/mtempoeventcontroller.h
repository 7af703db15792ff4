#pragma once
// The info line of tempo events: the tempo (0 to 300 BPM) and the function
// (0 jump, 1 ramp) of the selected events, each change an undoable tempo
// command. Registered as the "EventController" and "MultiEventController"
// components of "MTempoEvent".

#include "model/events/meventinfocontroller.h"

class UFloatValue;
class UIntValue;

class MTempoEventController : public MEventInfoController
{
    CM_DECLARE_CLASS_IDENTITY(MTempoEventController, MEventInfoController)

    static constexpr int32 kTempoTag = 141426;
    static constexpr int32 kFunctionTag = 141427;

    using MEventInfoController::MEventInfoController;
    ~MTempoEventController() override;

    // "tempo" and "function", made on first use and filled from the first
    // selected event.
    UValue* getValue(const char* name) override;
    void updateValue(int32 tag, MEvent* event, MContext* context) override;
    MCommand* makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value, bool& refused,
                          bool& performed, MEvent* reference, MContext* referenceContext,
                          bool relative) override;

private:
    UFloatValue* tempo = nullptr;
    UIntValue* function = nullptr;
};
