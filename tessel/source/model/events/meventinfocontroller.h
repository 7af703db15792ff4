#pragma once
// MEventInfoController, the base of the info-line controllers: it shows
// values of one selected event (or of the first of several) and turns a
// value the user changed into an undoable command for every selected event.
// Kinds of events give their own values by name, fill them from an event by
// tag and make the command for a changed value; this base keeps the
// selection and its context and applies a change to all of it.
//
// With several events selected a change is absolute, or relative to the
// first selected event (the reference): each event then moves by as much as
// the reference does.

#include "base/object/cmobject.h"

#include <vector>

class MCommand;
class MContext;
class MEvent;
class TTimeValue;
class UValue;

class MEventInfoController : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MEventInfoController, CmObject)

    // The tag that refreshes every value.
    static constexpr int32 kUpdateAllTag = 141414;
    // The shared field the kinds of events give a command of their own.
    static constexpr int32 kOffsetTag = 141419;

    // The selection, in order, and the context its events live in. The
    // context is held; the events are not, since an event keeps its own
    // controller and whoever selected them keeps them while it shows them.
    MEventInfoController(const std::vector<MEvent*>& selection, MContext* context);
    MEventInfoController(const MEventInfoController&) = delete;
    MEventInfoController& operator=(const MEventInfoController&) = delete;
    ~MEventInfoController() override;

    // The value shown under the name; null for names the kind does not know.
    // "offset": how far into its content the event starts, in the event's
    // own units, made on first use and filled at once.
    virtual UValue* getValue(const char* name);
    // Fills the value of the tag from the event.
    virtual void updateValue(int32 tag, MEvent* event, MContext* context);
    // The command that gives the event the changed value; null when the value
    // is refused (`refused` set) or the tag is not the kind's.
    virtual MCommand* makeCommand(int32 /*tag*/, MEvent* /*event*/, MContext* /*context*/, UValue* /*value*/,
                                  bool& /*refused*/, MEvent* /*reference*/, bool /*relative*/)
    {
        return nullptr;
    }

    // Makes the command of the changed value for every selected event and
    // executes them as one undo step under the title. False, and nothing
    // changes, when any event refuses the value.
    bool applyValue(int32 tag, UValue* value, bool relative, const char16* title);

    MEvent* getFirstEvent() const { return selection.empty() ? nullptr : selection.front(); }
    const std::vector<MEvent*>& getSelection() const { return selection; }
    MContext* getContext() const { return context; }
    // The "offset" value, when it has been made.
    TTimeValue* getOffsetValue() const { return offset; }

private:
    std::vector<MEvent*> selection;
    MContext* context;
    TTimeValue* offset = nullptr;
};
