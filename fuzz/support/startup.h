#pragma once
// What the program does at start-up before it reads anything: initialisers
// (the compression engine registers itself there), host classes and the
// native file system. Once per process.

#include "base/files/fnfilesystem.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

namespace Fuzzing {

inline void startUp()
{
    static const bool started = []
    {
        FPreInitializer::runAll();
        if (!FNFileSystem::instance()) new FNFileSystem; // for the life of the process
        FInitializer::runAll();
        FHostClasses::runRegistrars();
        return true;
    }();
    (void)started;
}

} // namespace Fuzzing
