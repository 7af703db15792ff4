#pragma once
// MMidiEventSelection: the selection of a MIDI viewer. It spans the viewer's
// own edit unit and those of the attached views in use (the controller
// lanes), in the viewer's order, gathered anew at every walk; a node shown
// by two of them counts once.

#include "midi/standins/editorstandins.h"
#include "model/editing/meventselection.h"

class MMidiEventSelection : public MEventSelection
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiEventSelection, MEventSelection)

    explicit MMidiEventSelection(PMidiViewer* viewer);
    MMidiEventSelection(const MMidiEventSelection& other) = default;

    PMidiViewer* getMidiViewer() const { return midiViewer; }

protected:
    void deselectAll() override;
    void rebuildList() const override;
    void recount() const override;

private:
    // The viewer's unit, then the units of the attached views in use.
    std::vector<MEditUnit*> gatherUnits() const;

    PMidiViewer* midiViewer;
};
