/*
 * Keeps the hooks in function-local statics, made at first use, so an owner can install one during
 * static initialization in whatever order the files start. The calling methods test a hook before
 * they use it, and without one they answer false or null, or do nothing.
 */
#include "transportdevices/transportservices.h"

#include "base/values/uvalue.h"

TransportServices::Panel& TransportServices::panel()
{
    static Panel hooks;
    return hooks;
}

// Returns a reference to the stored pointer: assigning to metronomeSetup() installs a hook, and
// metronomeSetup()() calls it.
bool (*&TransportServices::metronomeSetup())()
{
    static bool (*hook)() = nullptr;
    return hook;
}

TransportServices::Retrospective& TransportServices::retrospective()
{
    static Retrospective hooks;
    return hooks;
}

bool TransportServices::panelExists()
{
    return panel().exists && panel().exists();
}

bool TransportServices::openPanel()
{
    return panel().open && panel().open();
}

void TransportServices::closePanel()
{
    if (panel().close) panel().close();
}

bool TransportServices::handToPanel(GAction* action)
{
    return panel().handAction && panel().handAction(action);
}

CmObject* TransportServices::panelWindow()
{
    return panel().window ? panel().window() : nullptr;
}

bool TransportServices::openMetronomeSetup()
{
    return metronomeSetup() && metronomeSetup()();
}

bool TransportServices::recordRetrospective()
{
    return retrospective().record && retrospective().record();
}

bool TransportServices::hasRetrospectiveData()
{
    return retrospective().hasData && retrospective().hasData();
}

UValue& TransportServices::autoQuantize()
{
    // Lives for the whole run: other components keep pointers to it.
    static UValue* value = new UValue;
    return *value;
}
