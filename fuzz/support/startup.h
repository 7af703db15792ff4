#pragma once
// What the program does at start-up before it reads anything: initialisers
// (the compression engine registers itself there), host classes and the
// native file system, on a scratch settings folder. Once per process;
// `beforeInitializers` makes what the initialisers must find (the studio, to
// which they add their devices).

#include "base/files/fnfilesystem.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "support/settings.h"

namespace Fuzzing {

inline void startUp(void (*beforeInitializers)() = nullptr)
{
    static const bool started = [beforeInitializers]
    {
        settingsFolders();
        FPreInitializer::runAll();
        if (!FNFileSystem::instance()) new FNFileSystem; // for the life of the process
        if (beforeInitializers) beforeInitializers();
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        return true;
    }();
    (void)started;
}

} // namespace Fuzzing
