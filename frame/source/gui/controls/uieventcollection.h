#pragma once
// The UI events a view fires for the skin's scripts and animations
// ("onMouseover" 0 ... "onSwitchon" 4, "onSwitchoff" 5). Two things hear
// them: the executors the view builder registered for the view and event
// (an animation to start, later a script to run), in registration order,
// and then the handler the scripting host installs. Without either an event
// goes nowhere.
//
// The table holds a reference on each executor and lets go of a view's
// executors when the view is destroyed (forgetView), so an executor never
// outlives the view it serves. GUI thread only, like the views.

#include "base/object/cmobject.h"

class UView;

// One action bound to a view's event.
class UIEventExecutor : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    virtual void execute(UView* view, int32 event) = 0;
    // Asked to stop what `execute` began: at once, or at its next natural end.
    virtual void stopExecution(bool /*atOnce*/) {}
};

class UIEventCollection
{
public:
    static constexpr int32 kEventCount = 6;

    using Handler = void (*)(UView* view, int32 event);

    static void fireEvent(UView* view, int32 event);
    // Answers the handler before.
    static Handler setHandler(Handler handler);

    // Keeps a reference on the executor; false (nothing kept) for a null
    // view or executor or an event outside 0..kEventCount - 1.
    static bool addExecutor(UView* view, int32 event, UIEventExecutor* executor);
    // The index-th executor of the view's event in registration order, none
    // past the last. No reference for the caller.
    static UIEventExecutor* findExecutor(const UView* view, int32 event, int32 index = 0);
    static int32 countExecutors(const UView* view);
    // Asks every executor of the view to stop.
    static void stopExecutors(UView* view, bool atOnce);
    // Releases the view's executors; the view's destructor calls it.
    static void forgetView(const UView* view);
};
