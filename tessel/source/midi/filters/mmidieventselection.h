#pragma once
// MMidiEventSelection: the selection of a MIDI viewer. Its whole-selection
// operations cover the viewer's own edit unit and those of the attached views
// in use (the controller lanes), in the viewer's order.

#include "midi/standins/editorstandins.h"

class MMidiEventSelection : public MEventSelection
{
    CM_DECLARE_CLASS_NO_RECORD(MMidiEventSelection, MEventSelection)

    explicit MMidiEventSelection(PMidiViewer* viewer);
    MMidiEventSelection(const MMidiEventSelection& other) = default;

    void clearSelectedFlags() override;
    void collectSelected() override;
    void countSelected() override;

private:
    template <typename Operation>
    void forEachUnit(Operation operation);

    PMidiViewer* midiViewer;
};
