#pragma once
// What the layers below the GUI ask of the GUI controller: whether they run on
// the GUI thread, the system time in milliseconds, and the application object
// that receives application-wide messages. The thread and the clock are
// base's own, so they answer before any GUI exists; the application object
// comes from the installed host, the GUI's controller (UController), which
// installs itself when the application's start-up first makes it. Without a
// host (the base and storage tests, command-line tools) there is no
// application object, so nothing is posted to one.

#include "base/object/ftypes.h"

class CmObject;

class FGuiHost
{
public:
    // The application object, which receives application-wide messages such
    // as "CreateAutomation"; not held.
    virtual CmObject* getApplication() const = 0;
    // Deferred work (a posted message, a deferred change notice) was queued,
    // on any thread: a host whose loop sleeps while nothing is due wakes it.
    virtual void workPosted() {}
    // Tells the installed host, if any.
    static void notifyWorkPosted();

    // Installs the host (null removes it); answers the one before.
    static FGuiHost* install(FGuiHost* host);
    // The installed host, or null.
    static FGuiHost* get();
    // The installed host's application object, or null.
    static CmObject* application();

    // Whether the caller runs on the thread that started the program, which
    // runs the GUI.
    static bool isMainThread();

    // Milliseconds of a monotonic clock, or of the clock a test installed.
    static int64 getSystemTime();
    using Clock = int64 (*)();
    // Installs a clock (null: the monotonic one again); answers the one before.
    static Clock setClock(Clock clock);

protected:
    ~FGuiHost() = default;
};
