#pragma once
// Runs a matrix view as a popup and answers the chosen row, standing in until
// the view layer exists. The popup's frame (screen coordinates) and the view
// are handed to an installable runner, which plays the user's part: it moves
// the selection through `select` (the selection step, which subclasses refine)
// and answers whether the user confirmed. Without a runner every popup counts
// as cancelled.

#include "gui/graphics/urect.h"

#include <functional>

class UMatrixView;

class UMatrixPopupSelector
{
public:
    using Runner = std::function<bool(UMatrixPopupSelector& selector)>;

    // Neither the view nor anything in it is taken over.
    UMatrixPopupSelector(UMatrixView* view, const URect& frame) : view(view), frame(frame) {}
    virtual ~UMatrixPopupSelector() = default;

    UMatrixView* getView() const { return view; }
    const URect& getFrame() const { return frame; }

    // The selection step: selects the row (the view's selected row).
    virtual void select(int32 row);

    // Shows the popup; the selected row when the user confirmed one, else -1.
    int32 run();

    // Installs the runner (empty removes it); answers the one installed before.
    static Runner setRunner(Runner runner);

private:
    UMatrixView* view;
    URect frame;
};
