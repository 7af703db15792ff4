/*
 * Holds two sets of MIDI options, compares them and moves them to and from attributes. Incoming
 * messages are judged by bit masks: bitOf() turns a status byte into the bit that the type masks
 * are tested against. Restoring brings the masks and the export resolution back into their valid
 * ranges, as stored numbers may lie outside. The option names come from two tables that are
 * searched by bit.
 */
#include "midi/setup/pmidifiltersetup.h"

#include "base/archive/fattributes.h"

#include <algorithm>
#include <string>

CM_IMPLEMENT_CLASS(PMidiFilterSetup, CmObject, 1);
CM_IMPLEMENT_CLASS(PMidiFileFilterSetup, CmObject, 1);

namespace
{

struct FlagName
{
    uint32 bit;
    const char8* name;
};

constexpr FlagName kImportNames[] = {
    {0x1, "Extract First Patch"},
    {0x2, "Extract First Volume/Pan"},
    {0x4, "Import Controller as Automation Tracks"},
    {0x8, "Import dropped File as single Part"},
    {0x10, "Auto Dissolve Format 0"},
    {0x20, "Import to Left Locator"},
    {0x40, "Ignore Mastertrack Events on Merge"},
    {0x200, "Import To Instrument Tracks"},
};

constexpr FlagName kExportNames[] = {
    {0x1, "Export Inspector Patch"},  {0x2, "Export Inspector Volume/Pan"},
    {0x4, "Export Automation"},       {0x8, "Export Inserts"},
    {0x10, "Export Sends"},           {0x20, "Export Marker"},
    {0x40, "Export as Type 0"},       {0x80, "Export Locator Range"},
    {0x100, "Export includes Delay"},
};

template <std::size_t n>
const char8* nameOf(const FlagName (&names)[n], uint32 bit)
{
    // The whole value must match one entry: 0x3 finds nothing, although 0x1 and 0x2 are both in
    // the tables.
    for (const FlagName& entry : names)
        if (entry.bit == bit) return entry.name;
    return nullptr;
}

} // namespace

uint32 PMidiStatusKind::bitOf(uint8 status)
{
    if (status < 0x80) return 0;
    if (status >= 0xF0) return 1u << 6;
    // Note-off and note-on share bit 0. They must be handled before the shift below, which for
    // 0x80 would be by 8 - 9 = -1.
    if (status < 0xA0) return 1u;
    // The high digit counts up from 0x9: 0xB0 gives 0xB - 0x9 = 2, so controllers are bit 2, and
    // 0xE0 gives bit 5.
    return 1u << ((status >> 4) - 0x9);
}

// ---------------------------------------------------------------------------
// PMidiFilterSetup

bool PMidiFilterSetup::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PMidiFilterSetup")) return false;
    const auto* setup = static_cast<const PMidiFilterSetup*>(other);
    return recordTypes == setup->recordTypes && thruTypes == setup->thruTypes &&
           channels == setup->channels && controllers == setup->controllers;
}

bool PMidiFilterSetup::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("recordTypes", recordTypes);
    attributes.setInt("thruTypes", thruTypes);
    attributes.setInt("channels", channels);
    // The controller numbers as 128 characters '0' and '1'.
    const std::string bits = controllers.to_string();
    attributes.setString("controllers", bits.c_str());
    return true;
}

bool PMidiFilterSetup::restoreAttributes(FAttributes& attributes)
{
    attributes.getInt("recordTypes", recordTypes);
    attributes.getInt("thruTypes", thruTypes);
    attributes.getInt("channels", channels);
    // Only the seven kind bits, and below the sixteen channel bits, have a meaning. Stray higher
    // bits would filter nothing, yet would make two setups with the same effect compare unequal.
    recordTypes &= 0x7F;
    thruTypes &= 0x7F;
    channels &= 0xFFFF;
    // Cleared first, so a missing text filters no controller and a short one leaves the rest
    // clear.
    controllers.reset();
    if (const char8* text = attributes.getStringPtr("controllers"))
    {
        // Written most significant first; anything but '1' is clear.
        const std::string bits(text);
        // The first character is controller 127 and the last of a full text controller 0, the
        // order to_string() writes. A text of three characters therefore reaches only 127, 126 and
        // 125, and characters past 128 are ignored.
        const std::size_t count = std::min<std::size_t>(bits.size(), 128);
        for (std::size_t i = 0; i < count; ++i)
            controllers[127 - i] = bits[i] == '1';
    }
    return true;
}

// ---------------------------------------------------------------------------
// PMidiFileFilterSetup

bool PMidiFileFilterSetup::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PMidiFileFilterSetup")) return false;
    const auto* setup = static_cast<const PMidiFileFilterSetup*>(other);
    return importFlags == setup->importFlags && exportFlags == setup->exportFlags &&
           exportResolution == setup->exportResolution;
}

bool PMidiFileFilterSetup::storeAttributes(FAttributes& attributes)
{
    attributes.setInt("importFlags", importFlags);
    attributes.setInt("exportFlags", exportFlags);
    attributes.setInt("exportResolution", exportResolution);
    return true;
}

bool PMidiFileFilterSetup::restoreAttributes(FAttributes& attributes)
{
    attributes.getInt("importFlags", importFlags);
    attributes.getInt("exportFlags", exportFlags);
    int32 resolution = kDefaultResolution;
    // A stored number goes through the setter, so a 0 becomes 1 and 40000 becomes 32767. Without
    // the key the present resolution stays.
    if (attributes.getInt("exportResolution", resolution)) setExportResolution(resolution);
    return true;
}

const char8* PMidiFileFilterSetup::importFlagName(uint32 bit)
{
    return nameOf(kImportNames, bit);
}

const char8* PMidiFileFilterSetup::exportFlagName(uint32 bit)
{
    return nameOf(kExportNames, bit);
}

void PMidiFileFilterSetup::setExportResolution(int32 ticks)
{
    exportResolution = std::clamp(ticks, 1, kMaximumResolution);
}
