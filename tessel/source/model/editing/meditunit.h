#pragma once
// MEditUnit: what an event editor offers the dialogs it opens and the edit
// methods that carry out its commands: whether it can edit now (the
// availability query; non-zero when it can), the project root of its first
// context, its selection of events (and the kind of that selection), a range
// selection, the cursor, the context an event lives in and the unit's first
// context. The editors of the GUI layer implement it; commands reach it as the
// editor object of an action.

#include "base/object/cmobject.h"

#include <vector>

class GAction;
class MContext;
class MEditCandidateList;
class MEvent;
class MRoot;
class MTimeView;
class TTime;

class MEditUnit : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MEditUnit, CmObject)

    virtual int32 getAvailability() const = 0;
    // Null when the unit shows no project.
    virtual MRoot* getFirstRoot() const = 0;
    // The selected events of the class (any class for null), in time order;
    // no references are added.
    virtual void getSelectedEvents(std::vector<MEvent*>& out, const char* className) const = 0;
    // The time view that shows the unit, no reference added; null for a unit
    // outside a time view.
    virtual MTimeView* getTimeView() const { return nullptr; }

    // Kinds of the selection: 1 is a selection of events.
    enum SelectionKind : int32
    {
        kNoSelection = 0,
        kEventSelection = 1,
    };
    virtual int32 getSelectionKind() const { return kEventSelection; }
    // The range selection in global seconds; false without one.
    virtual bool getRangeSelection(double& /*start*/, double& /*end*/) const { return false; }
    // The start and end of the range selection of the unit's time view, in
    // that view's time; false when the view has no range selection.
    virtual bool getTimeViewRange(TTime& /*start*/, TTime& /*end*/) const { return false; }
    // How many elements (tracks) the range selection spans; 0 without one.
    virtual int32 countRangeElements() const { return 0; }
    // The cursor (the transport's position as the unit shows it), seconds.
    virtual double getCursor() const { return 0.0; }
    // The context the selected event lives in; no reference added, null when
    // the unit does not show it.
    virtual MContext* getEventContext(MEvent* /*event*/) const { return nullptr; }
    // Adds each event with its context to the candidates, leaving out events
    // the unit shows in no context.
    virtual void fillCandidates(const std::vector<MEvent*>& events, MEditCandidateList& candidates) const;
    // The unit's first context (the track or part it shows); no reference added.
    virtual MContext* getFirstContext() const { return nullptr; }
    // Every context the unit shows, its first one first; no references added.
    virtual void getContexts(std::vector<MContext*>& out) const
    {
        if (MContext* first = getFirstContext()) out.push_back(first);
    }
    // Whether the unit's commands may change the context's events: its
    // current context, or any of them when it does not edit only its active
    // context.
    virtual bool isContextEditable(MContext* context) const { return context != nullptr; }
    // The unit's context that shows the event; null when none.
    virtual MContext* findContext(MEvent* event) const { return getEventContext(event); }
    // Opens an editor of the constructor for what the unit shows: the code of
    // an action interpreter (1 done or available); -1 in the base.
    virtual int32 openEditor(GAction* /*action*/, bool /*checkOnly*/, CmObject* /*constructor*/) { return -1; }
};
