#pragma once
// Where take files get their names. The audio device may hand the naming to
// a provider (a naming scheme of the studio, say); without one, or when the
// provider has no name to offer, a take is "<base>_<counter>" with at least
// two digits. The provider is asked on whichever thread prepares the take.
//
// The channels ask the installed provider: the audio device, which its
// start-up installs and which passes the question on to the provider set on
// it (QebDeck::setTakeNameProvider).

#include "base/strings/vstring.h"

class IQebTakeNameProvider
{
public:
    // A name for take `counter` of `baseName`, without extension; false, or
    // an empty name, leaves the naming to the counter rule.
    virtual bool getTakeName(const char16* baseName, int32 counter, Veltraxon::String& name) = 0;

    // The provider in use; before the audio device's start-up, and after it
    // went, the default, which answers nothing.
    static IQebTakeNameProvider& current();
    // Null puts the default back. Not held.
    static void install(IQebTakeNameProvider* provider);

protected:
    ~IQebTakeNameProvider() = default;
};
