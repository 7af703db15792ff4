#pragma once
// The UI events a view fires for the skin's scripts ("onSwitchon" 4,
// "onSwitchoff" 5 ...). The scripting host installs the handler that runs
// the scripts registered for a view; without one an event goes nowhere.

#include "base/object/cmobject.h"

class UView;

class UIEventCollection
{
public:
    using Handler = void (*)(UView* view, int32 event);

    static void fireEvent(UView* view, int32 event);
    // Answers the handler before.
    static Handler setHandler(Handler handler);
};
