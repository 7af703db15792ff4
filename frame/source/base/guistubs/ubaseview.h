#pragma once
// The part of the views' base that the layers below the window system use:
// putting a view into a window of its own. The view layer's UBaseView takes
// this name over; until then an installed windowizer does the work, and
// without one the request is refused, so callers keep the view where it is.

#include "base/object/ftypes.h"

class UView;

class UBaseView
{
public:
    // The window kinds a view can be put into.
    static constexpr int32 kDocumentWindow = 1;
    static constexpr int32 kWindowOfItsOwn = 2;

    // Answers true when the view now lives in a window of that kind.
    using Windowizer = bool (*)(UView* view, int32 kind);

    // False for a null view and while no windowizer is installed.
    static bool windowize(UView* view, int32 kind);

    // Installs the windowizer (null refuses every request); answers the one
    // installed before.
    static Windowizer setWindowizer(Windowizer windowizer);
};
