// Seeds of the window layout harnesses and of the customisable view's setup:
// the settings file "Window Layouts", the binary forms and a stored setup,
// each as our own writers make them.
#include "seeds/seeds.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/graphics/urect.h"
#include "gui/presets/ucustomview.h"
#include "gui/windows/uwindowmanager.h"
#include "storage/xml/fxmlarchive.h"
#include "support/settings.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// A state of the harness's factory ("Fuzz") at that place.
UWindowState* layoutSeedState(int32 left, int32 top, int32 width, int32 height, bool minimized = false)
{
    auto* list = new FAttributes;
    list->setObject("Position", new UPoint(left, top), 1);
    list->setObject("Size", new UPoint(width, height), 1);
    // The key is written only for a minimized window; for the others it is absent, not stored as
    // 0.
    if (minimized) list->setInt("Minimized", 1);
    auto* state = new UWindowState("Fuzz");
    state->setState(list);
    return state;
}

// Three windows captured on 1600 x 1000, the back one minimized, and a
// state of a factory nobody registers.
UWindowLayout* layoutSeedThree(const char16* name, int32 id, uint16 flags)
{
    // The caller passes only the flags it wants besides kCaptured, so 0 gives a plain captured
    // layout.
    auto* layout = new UWindowLayout(name, static_cast<uint16>(UWindowLayout::kCaptured | flags), id);
    layout->addState(layoutSeedState(100, 100, 400, 300));
    layout->addState(layoutSeedState(600, 200, 300, 300));
    layout->addState(layoutSeedState(1200, 50, 300, 800, true));
    auto* foreign = new UWindowState("Nobody");
    foreign->setState(new FAttributes);
    layout->addState(foreign);
    // The numbers are positions in the order the states were added above: 1 is the window at 600,
    // 200, then comes the one at 100, 100, then the minimized one, and 3 is the foreign state.
    // Adding or reordering states means changing this list too.
    for (int32 position : {1, 0, 2, 3})
        layout->addZOrder(position);
    layout->setScreenSize(1600, 1000);
    return layout;
}

// Saves the manager under its settings name, which puts it in a file and not in a stream, then
// reads that file back as the seed and deletes it. A refused write gives an empty seed.
Seeds::Bytes layoutSeedSettingsFile(UWindowManager& manager)
{
    if (!FXmlArchive::writeObject(UWindowManager::kSettingsFile, UWindowManager::kSettingsObject, &manager,
                                  false))
        return {};
    // This path has to match the file that the write above makes. If it does not open, both
    // iterators compare equal and the result is empty.
    const std::string file = Fuzzing::settingsFolders().settings + "/Window Layouts";
    std::ifstream in(file, std::ios::binary);
    Seeds::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    return bytes;
}

} // namespace

QUIVRA_SEEDS(windowlayouts)
{
    std::vector<Seeds::Seed> seeds;
    // The manager is one instance for the whole process. Dropping it first makes the "empty" seed
    // start without layouts that an earlier seed function added.
    UWindowManager::destroyInstance();
    UWindowManager* manager = UWindowManager::instance();
    seeds.push_back({"empty", layoutSeedSettingsFile(*manager)});
    manager->addGlobalLayout(layoutSeedThree(u"Mixing", 3, UWindowLayout::kLocked));
    // Flags of 0 leave out kCaptured, and no states are added, so the file holds a bare layout
    // next to the full one.
    manager->addGlobalLayout(new UWindowLayout(u"Uncaptured", 0));
    manager->setUseLayoutIDs(true);
    manager->setAutoInstantiate(true);
    seeds.push_back({"three_windows", layoutSeedSettingsFile(*manager)});
    // Leaves no layouts behind for seed functions that run later in the process.
    UWindowManager::destroyInstance();
    return seeds;
}

QUIVRA_SEEDS(layoutbinary)
{
    std::vector<Seeds::Seed> seeds;
    // Both layouts serve all three blocks below and are released only at the end.
    std::vector<UWindowLayout*> list{layoutSeedThree(u"Editing", 1, 0), layoutSeedThree(u"Mixing", -1, 0)};
    {
        // A legacy project's 'WLay' block: the list and the chosen position.
        FMemoryStream stream;
        FNewArchive archive(&stream, true);
        UWindowManager::writeLayoutList(archive, list);
        // The position follows the list directly, as a plain number on the same stream, so it must
        // be written after it.
        stream.writeInt32(1);
        seeds.push_back({"project_layout", Seeds::contentOf(stream)});
    }
    {
        UWindowManager::destroyInstance();
        UWindowManager* manager = UWindowManager::instance();
        // The manager gets copies, because it is destroyed at the end of this block while the
        // originals are still needed for the last seed and the release loop.
        for (UWindowLayout* layout : list)
            manager->addGlobalLayout(new UWindowLayout(*layout));
        FMemoryStream stream;
        FNewArchive archive(&stream, true);
        manager->writeBinary(archive);
        seeds.push_back({"manager", Seeds::contentOf(stream)});
        UWindowManager::destroyInstance();
    }
    {
        FMemoryStream stream;
        FNewArchive archive(&stream, true);
        list.front()->writeBinary(archive);
        seeds.push_back({"one_layout", Seeds::contentOf(stream)});
    }
    for (UWindowLayout* layout : list)
        layout->releaseRef();
    return seeds;
}

QUIVRA_SEEDS(customsetup)
{
    std::vector<Seeds::Seed> seeds;
    auto* settings = new UCustomViewSettings("FuzzCustom", u"Custom");
    for (const char8* name : {"A", "B", "C"})
        settings->addItem(new UCustomSettingsItem(name, u"Item", "", 0));
    // Hidden before storeSetup runs, since the setup records the items as they are at that moment.
    // Index 1 is item "B".
    settings->getItem(1)->setHidden(true);
    FAttributes setup;
    settings->storeSetup(setup);
    // Added to the list that storeSetup has filled, so the number stands beside the view's own
    // entries in one document.
    setup.setInt("Variant", 1);
    FMemoryStream stream;
    FXmlArchive archive(&stream, true);
    archive.writeDocument("Setup", setup);
    seeds.push_back({"second_hidden", Seeds::contentOf(stream)});
    settings->releaseRef();
    return seeds;
}
