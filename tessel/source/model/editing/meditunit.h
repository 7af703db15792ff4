#pragma once
// MEditUnit: what an event editor offers the dialogs it opens: whether it can
// edit now (the availability query; non-zero when it can), the project root
// of its first context, and its selection of events. The editors of the GUI
// layer implement it; commands reach it as the editor object of an action.

#include "base/object/cmobject.h"

#include <vector>

class MEvent;
class MRoot;
class MTimeView;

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
};
