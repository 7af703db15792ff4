/*
 * Forwards window requests to one replaceable function pointer.
 */
#include "base/guistubs/ubaseview.h"

namespace
{
UBaseView::Windowizer installedWindowizer = nullptr;
}

bool UBaseView::windowize(UView* view, int32 kind)
{
    // The checks run left to right, so the windowizer never sees a null view.
    return view && installedWindowizer && installedWindowizer(view, kind);
}

UBaseView::Windowizer UBaseView::setWindowizer(Windowizer windowizer)
{
    Windowizer before = installedWindowizer;
    installedWindowizer = windowizer;
    return before;
}
