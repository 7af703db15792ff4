#pragma once
// MMidiEventSelection: the selection of a MIDI viewer. It spans the viewer's
// own edit unit and those of the attached views in use (the controller
// lanes), in the viewer's order, gathered anew at every walk; a node shown
// by two of them counts once.
//
// The viewer lives in the editors, above this layer, so the selection sees
// it only through the narrow face below.

#include "model/editing/meventselection.h"

#include <vector>

// What the selection asks of a MIDI viewer.
class IMidiViewerUnits
{
public:
    // The viewer's own edit unit; null when it has none.
    virtual MEditUnit* getViewerEditUnit() const = 0;
    // The edit units of the attached views in use, in the viewer's order.
    virtual void collectAttachedUnits(std::vector<MEditUnit*>& units) const = 0;

protected:
    ~IMidiViewerUnits() = default;
};

class MMidiEventSelection : public MEventSelection
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiEventSelection, MEventSelection)

    // The owner hears the selection's changes (the viewer itself); neither
    // is held.
    MMidiEventSelection(CmObject* owner, IMidiViewerUnits* viewer);
    MMidiEventSelection(const MMidiEventSelection& other) = default;

    IMidiViewerUnits* getMidiViewer() const { return midiViewer; }

protected:
    void deselectAll() override;
    void rebuildList() const override;
    void recount() const override;

private:
    // The viewer's unit, then the units of the attached views in use.
    std::vector<MEditUnit*> gatherUnits() const;

    IMidiViewerUnits* midiViewer;
};
