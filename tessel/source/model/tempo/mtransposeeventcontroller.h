#pragma once
// The info line of transpose events: the semitones of the selected events
// (-24 to +24), each edit one "Set Transpose" step for the whole selection.
// With several events selected an edit moves every event by as much as the
// shown one moves; an event the step would take out of range refuses the
// edit for all. Registered as the "EventController" (bound to its event) and
// "MultiEventController" components of "MTransposeEvent".

#include "model/events/meventinfocontroller.h"

class MTransposeEventController : public MEventInfoController
{
    CM_DECLARE_CLASS_IDENTITY(MTransposeEventController, MEventInfoController)

    static constexpr int32 kValueTag = 141426;
    static constexpr int32 kMinimum = -24;
    static constexpr int32 kMaximum = 24;
    static constexpr const char8* kViewName = "TransposeInfoView";

    // A selection controller (events handed over later).
    MTransposeEventController();
    // The controller of one event.
    explicit MTransposeEventController(MEvent* event);
    MTransposeEventController(const std::vector<MEvent*>& selection, MContext* context);
    MTransposeEventController(const MTransposeEventController& other);
    ~MTransposeEventController() override;
    CmObject* clone() const override { return new MTransposeEventController(*this); }

    // "value", made on first use and filled from the shown event.
    UValue* getValue(const char* name) override;
    void updateValue(int32 tag, MEvent* event, MContext* context) override;
    const char16* getActionText(int32 tag, int32 newValue = 0) const override;
    // The new semitones of the event: the value itself, or with a reference
    // event the event's own moved by the reference's step; out of range sets
    // `refused`. None while the context's track is locked.
    MCommand* makeCommand(int32 tag, MEvent* event, MContext* context, UValue* value, bool& refused,
                          bool& performed, MEvent* reference, MContext* referenceContext,
                          bool relative) override;
    // An edit of "value" is applied to the selection; a refused one shows
    // the shown event's value again.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // Start-up registrations; idempotent.
    static void registerComponents();

private:
    UIntDefValue* transpose = nullptr;
};
