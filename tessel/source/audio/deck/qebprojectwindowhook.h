#pragma once
// The active project window's controller, as far as the audio engine tells it
// that the mixer device's channel set changed (an update with code 1). The
// application layer installs the controller of the window that becomes active
// and removes it when the window goes; until then nothing is installed and the
// notice goes nowhere. GUI thread.

#include "base/object/ftypes.h"

#include <atomic>

class CmObject;

class IProjectWindowController
{
public:
    virtual void update(CmObject* sender, int32 code) = 0;

protected:
    ~IProjectWindowController() = default;
};

class QebProjectWindowHook
{
public:
    // The code of a change of the mixer device's channels.
    static constexpr int32 kMixerChanged = 1;

    // Installs the controller (null: none); answers the one installed before.
    static IProjectWindowController* install(IProjectWindowController* controller);
    static IProjectWindowController* getActive() { return active.load(); }

    // Tells the active controller, when there is one, that `mixer` changed.
    static void tellMixerChanged(CmObject* mixer)
    {
        if (IProjectWindowController* controller = active.load()) controller->update(mixer, kMixerChanged);
    }

private:
    static inline std::atomic<IProjectWindowController*> active{nullptr};
};
