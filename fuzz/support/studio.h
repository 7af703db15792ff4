#pragma once
// The studio as the program's start-up makes it: the studio first, so that
// the initialisers add their devices (the transport device and the mixer keep
// a state in the project; the metronome, time-code devices, deck and audio
// manager do not). After a read the project's devices are reset as a new
// project resets them, and what waits for the idle cycle is delivered.

#include "audio/engine/qebprocessroot.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "model/devices/studio/pstudio.h"
#include "support/ports.h"
#include "support/startup.h"

namespace Fuzzing
{

inline PStudio* startStudio()
{
    startUp([] { new PStudio; }); // for the life of the process
    return PStudio::instance();
}

inline void settleStudio(PStudio& studio)
{
    studio.resetProjectDevices();
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    settleRegistry();
}

} // namespace Fuzzing
