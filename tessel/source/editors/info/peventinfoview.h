#pragma once
// PEventInfoView, the info line's fields of the selected events: it asks the
// controller factory for the "MultiEventController" of the first event's
// class, hands it the selection and the edit unit, and hosts the view that
// controller builds. Without such a controller, or when the controller has
// no view for the selection, it reports that no info is available, and the
// info line shows a message instead.

#include "gui/views/uview.h"
#include "transport/time/ttime.h"

#include <vector>

class MEditUnit;
class MEvent;
class MEventController;
class MEventSelection;
class UControl;

class PEventInfoView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PEventInfoView, UView)

    static constexpr int32 kNoInfo = 0x1;
    static constexpr const char8* kControllerCategory = "MultiEventController";

    // `frame` is the info line's content area; the selection and the unit
    // are not held (the editor keeps them while the line shows them).
    PEventInfoView(const URect& frame, MEventSelection* selection, MEditUnit* context);
    PEventInfoView(const PEventInfoView&) = delete;
    PEventInfoView& operator=(const PEventInfoView&) = delete;
    ~PEventInfoView() override;
    CmObject* clone() const override { return nullptr; }

    // "invalid": the controller refreshes its values and every text display
    // inside shows them again.
    bool notify(FMessage& message) override;
    // A change of the events' root reaches the relative time fields, then the
    // controller; any other sender only the controller.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // Every time field inside shows its time in the domain.
    void setTimeDomain(const TTimeDomain& domain);

    bool hasNoInfo() const { return (flags & kNoInfo) != 0; }
    MEventController* getController() const { return controller; }
    // The events' root the view follows (null without events).
    CmObject* getContextRoot() const { return contextRoot; }
    const TTimeDomain& getTimeDomain() const { return timeDomain; }

    // The smallest width of a time field: the text of the time -1 in the
    // default display format, in the scheme's font 5, plus three margins;
    // the largest found is kept for the whole run (0 before the first view).
    static int32 getMinimumTimeFieldWidth();

private:
    static void measureTimeField();
    void collectControls(UView* view, std::vector<UControl*>& out) const;

    TTimeDomain timeDomain{TTimeDomain::secondsDomain};
    CmObject* contextRoot = nullptr;
    // The selected events as the view was made; the controller reads them.
    std::vector<MEvent*> shownEvents;
    MEventController* controller = nullptr;
    int32 flags = 0;
};
