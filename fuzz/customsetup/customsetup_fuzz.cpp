// The stored setup of a customisable view ("Setup" in "Defaults.xml" or a
// preset file): the input as an attribute document applied to settings of
// three items and two variants, rebuilt into its view, its menu made, and
// stored again.
#include "base/archive/fattributes.h"
#include "gui/menus/umenu.h"
#include "gui/presets/ucustomview.h"
#include "storage/xml/fxmlarchive.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    FMemoryStream stream;
    Fuzzing::fill(stream, data, size);
    FXmlArchive archive(&stream, false);
    FAttributes setup;
    if (!archive.readAttributes("Setup", setup)) return 0;

    auto* settings = new UCustomViewSettings("FuzzCustom", u"Custom");
    for (const char8* name : {"A", "B", "C"})
        settings->addItem(new UCustomSettingsItem(name, u"Item", "", 0));
    settings->getItem(0)->flags = UCustomSettingsItem::kFixed;
    for (const char8* name : {"One", "Two"})
        settings->addVariant(new UCustomSettingsItem(name, u"Variant", "", UCustomSettingsItem::kVariant));
    settings->applySetup(setup);
    if (settings->countItems() != 3) std::abort(); // a setup reorders, never adds or drops
    int16 variant = -1;
    if (setup.getInt16("Variant", variant)) settings->setVariantIndex(variant);
    settings->applyPresetData(&setup);
    if (UMenu* menu = settings->createMenu()) menu->releaseRef();
    FAttributes stored;
    settings->storeSetup(stored);
    settings->releaseRef();
    return 0;
}
