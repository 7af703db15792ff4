#pragma once
// The factory of one family of inner-loop routines (integer/float
// conversion, buffer primitives, channel splitting, filters). The engine's
// start-up gives it a new generic object; it answers the processor-specific
// module built around that object when its module is present and accepted,
// else the generic object itself. Optimised modules come as libraries of
// their own; a library that provides one registers a provider, and without
// a provider every family runs on its generic implementation.

#include "audio/dsp/basemodule.h"
#include "base/strings/vstring.h"

class ModuleFactory
{
public:
    // The optimised object for the named module around `generic` (which it
    // then owns), or null when the module is missing or refused.
    using Provider = BaseModule* (*)(const char8* moduleName, BaseModule* generic);

    // Made with the name of the module it loads.
    explicit ModuleFactory(const char8* moduleName);
    ModuleFactory(const ModuleFactory&) = delete;
    ModuleFactory& operator=(const ModuleFactory&) = delete;

    const char8* getModuleName() const { return name.text8(); }

    // The optimised module when one is accepted, else `generic`. Null only
    // for a null `generic`.
    BaseModule* create(BaseModule* generic);
    // A status text of the module for the start-up screen; empty for every
    // module we have.
    void getStatusText(Veltraxon::String& out, int32 maxCharacters) const;

    static void setProvider(Provider provider);
    static Provider getProvider();

private:
    Veltraxon::String name;
};
