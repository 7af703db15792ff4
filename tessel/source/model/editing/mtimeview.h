#pragma once
// MTimeView: what the model asks of a time view — its current selection
// object, the viewer it is nested in, the time domain it shows and the grid
// step its snapping uses. The editors' time views derive from it; the info
// line nudges times by its grid step.

#include "base/object/cmobject.h"
#include "transport/time/ttime.h"

class MTimeView : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(MTimeView, CmObject)

    MTimeView() = default;
    MTimeView(const MTimeView&) = delete;
    ~MTimeView() override;
    CmObject* clone() const override { return nullptr; }

    // No reference added; null without a selection.
    CmObject* getCurrentSelection() const { return selection; }
    // Keeps a reference of its own; null clears.
    void setCurrentSelection(CmObject* object);
    // The viewer the view is nested in (the project window's arrangement), or
    // null for a view in a window of its own (a MIDI editor); not held.
    CmObject* getEnclosingViewer() const { return enclosingViewer; }
    void setEnclosingViewer(CmObject* viewer) { enclosingViewer = viewer; }
    bool isNestedInViewer() const { return enclosingViewer != nullptr; }

    // The domain the view's time axis counts in (seconds until set).
    virtual const TTimeDomain& getTimeDomain() const { return domain; }
    void setTimeDomain(const TTimeDomain& newDomain) { domain = newDomain; }
    // The step of the view's grid at a time; false when the view has no grid.
    virtual bool getGridStep(TTime& step) const
    {
        if (!hasGrid) return false;
        step = gridStep;
        return true;
    }
    void setGridStep(const TTime& step)
    {
        gridStep = step;
        hasGrid = true;
    }
    void clearGridStep() { hasGrid = false; }

    // Display transposition: pitches are shown moved by the transposition
    // the view plays them with, when its own flag or the program-wide one
    // is set.
    bool showsTransposedPitches() const { return displayTransposed || isGlobalDisplayTransposed(); }
    void setDisplayTransposed(bool state) { displayTransposed = state; }
    static bool isGlobalDisplayTransposed();
    static void setGlobalDisplayTransposed(bool state);
    // The semitones the view shows a pitch moved by at a project time.
    virtual int32 getDisplayTransposition(double /*seconds*/) const { return displayTransposition; }
    void setDisplayTransposition(int32 semitones) { displayTransposition = semitones; }

private:
    CmObject* selection = nullptr;
    CmObject* enclosingViewer = nullptr;
    bool displayTransposed = false;
    int32 displayTransposition = 0;
    TTimeDomain domain = TTimeDomain::secondsDomain;
    TTime gridStep;
    bool hasGrid = false;
};
