// The binary forms of window layouts: the input as a legacy project's layout
// (key 'WLay', a list and the chosen position), as the manager's own binary
// block (version, switches, the global layouts), and as one layout; what was
// read is written again.
#include "base/archive/fnewarchive.h"
#include "gui/windows/uwindowmanager.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        if (UWindowLayout* layout = UWindowManager::readLayout(archive)) layout->releaseRef();
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        UWindowManager::destroyInstance();
        UWindowManager* manager = UWindowManager::instance();
        if (manager->readBinary(archive))
        {
            FMemoryStream again;
            FNewArchive out(&again, true);
            manager->writeBinary(out);
        }
        UWindowManager::destroyInstance();
    }
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        FNewArchive archive(&stream, false);
        auto* layout = new UWindowLayout;
        if (layout->readBinary(archive))
        {
            for (int32 i = 0; i < layout->countStates(); ++i)
            {
                URect rect;
                Veltraxon::String id;
                layout->getWindowRect(i, rect, id);
            }
            FMemoryStream again;
            FNewArchive out(&again, true);
            layout->writeBinary(out);
        }
        layout->releaseRef();
    }
    return 0;
}
