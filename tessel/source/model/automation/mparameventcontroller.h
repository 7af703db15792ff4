#pragma once
// The info line of automation points: the automated parameter's name, the
// point's value (in the parameter's own units where the device offers its
// value) and the end-point switch. Edits apply to every selected point as one
// undo step: the value relatively in the parameter's plain units, so that
// the points keep their distances and none leaves the range.

#include "model/events/meventinfocontroller.h"

class MParamEvent;
class UStringValue;
class UYesNoValue;

class MParamEventController : public MEventInfoController
{
    CM_DECLARE_CLASS_IDENTITY(MParamEventController, MEventInfoController)

    static constexpr int32 kValueTag = -141426;
    static constexpr int32 kEndPointTag = 141427;
    static constexpr const char8* kTemplateName = "AutomationInfoView";

    using MEventInfoController::MEventInfoController;
    ~MParamEventController() override;

    const char8* getTemplateName() const { return kTemplateName; }

    // "type", "value" and "isEndPoint", made on first use.
    UValue* getValue(const char* name) override;
    void updateValue(int32 tag, MEvent* event, MContext* context) override;
    // An edit of one of the values by the user.
    void update(CmObject* sender, int32 code) override;
    // "toggleType" and "discreteType" from the point value's kind.
    bool getFlag(const char* name);

    // The edits, as the values' changes run them; false when nothing changed.
    bool applyPointValue();
    bool applyEndPoint();

private:
    MParamEvent* currentPoint() const;
    std::vector<MParamEvent*> points() const;

    UStringValue* name = nullptr;
    UValue* point = nullptr;
    UYesNoValue* endPoint = nullptr;
};
