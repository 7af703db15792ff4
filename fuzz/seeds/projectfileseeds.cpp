// Seeds of the project file and project open harnesses: project files as saving writes them,
// with the setup at its defaults and with every optional key written, each
// with and without device state and window state.
#include "seeds/seeds.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetup.h"
#include "app/project/pprojectfile.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"

#include <string>

namespace
{

using Seeds::Bytes;
using Seeds::Seed;

Bytes projectFileSeed(bool fullSetup, bool devices, bool guiState)
{
    auto* document = new PArrangement(nullptr);
    if (fullSetup)
    {
        PArrangeSetup& setup = *document->getSetup();
        setup.start = TTime(TTimeDomain::secondsDomain, 2.5);
        setup.displayOffset = TTime(TTimeDomain::secondsDomain, 1.0);
        setup.pullFactor = 1.001;
        setup.recordFileType = 2;
        document->setAuthor(u"Ann");
        document->setCompany(u"Works");
        document->setDefaultTitle(u"Demo");
    }
    auto* deviceState = new FAttributes;
    deviceState->setInt("Device Count", 2);
    auto* windowState = new FAttributes;
    windowState->setInt("Zoom", 3);
    PProjectFile::SaveContent content;
    if (devices) content.devices = deviceState;
    if (guiState) content.guiState = windowState;
    FMemoryStream stream;
    PProjectFile::writeTo(stream, *document, content);
    deviceState->releaseRef();
    windowState->releaseRef();
    document->releaseRef();
    return Seeds::contentOf(stream);
}

std::vector<Seed> projectFileSeeds()
{
    std::vector<Seed> seeds;
    for (bool fullSetup : {false, true})
        for (bool devices : {false, true})
            for (bool guiState : {false, true})
            {
                std::string name = fullSetup ? "setup-full" : "setup-defaults";
                if (devices) name += "-devices";
                if (guiState) name += "-guistate";
                seeds.push_back({name, projectFileSeed(fullSetup, devices, guiState)});
            }
    return seeds;
}

} // namespace

QUIVRA_SEEDS(projectfile)
{
    return projectFileSeeds();
}

// The whole open reads the same files.
QUIVRA_SEEDS(projectopen)
{
    return projectFileSeeds();
}
