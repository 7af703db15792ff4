#pragma once
// Filters of the MIDI setup. PMidiFilterSetup decides which incoming messages
// recording and MIDI thru leave out (by kind of message, channel and
// controller number); PMidiFileFilterSetup holds the options of MIDI file
// import and export.
//
// Kinds of message are one bit each, in the order of their statuses: bit 0
// notes (0x80 and 0x90), bits 1 to 5 poly pressure, controllers, program
// changes, channel pressure and pitch bend (0xA0 to 0xE0), bit 6 system
// messages (0xF0 to 0xFF). The chase filter of the setup uses the same bits.

#include "base/object/cmobject.h"

#include <bitset>

namespace PMidiStatusKind
{

// The bit of a status byte's kind of message; 0 for a data byte.
uint32 bitOf(uint8 status);

} // namespace PMidiStatusKind

class PMidiFilterSetup : public CmObject
{
    CM_DECLARE_CLASS(PMidiFilterSetup, CmObject)

    PMidiFilterSetup() = default;
    PMidiFilterSetup(const PMidiFilterSetup& other) = default;
    PMidiFilterSetup& operator=(const PMidiFilterSetup& other) = default;

    bool isEqual(const CmObject* other) const override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    bool isRecordTypeFiltered(uint8 status) const
    {
        return (recordTypes & PMidiStatusKind::bitOf(status)) != 0;
    }
    bool isThruTypeFiltered(uint8 status) const { return (thruTypes & PMidiStatusKind::bitOf(status)) != 0; }
    // Channels 0 to 15.
    bool isChannelFiltered(int32 channel) const
    {
        return channel >= 0 && channel < 16 && (channels & (1u << channel)) != 0;
    }
    // Controller numbers 0 to 127.
    bool isControllerFiltered(int32 number) const
    {
        return number >= 0 && number < 128 && controllers[std::size_t(number)];
    }

    // Kind bits as above.
    uint32 recordTypes = 0;
    uint32 thruTypes = 0;
    // Bit n for channel n.
    uint32 channels = 0;
    std::bitset<128> controllers;
};

class PMidiFileFilterSetup : public CmObject
{
    CM_DECLARE_CLASS(PMidiFileFilterSetup, CmObject)

    // Import options.
    static constexpr uint32 kExtractFirstPatch = 0x1;
    static constexpr uint32 kExtractFirstVolumePan = 0x2;
    static constexpr uint32 kImportControllerAsAutomation = 0x4;
    static constexpr uint32 kImportDroppedFileAsSinglePart = 0x8;
    static constexpr uint32 kAutoDissolveFormat0 = 0x10;
    static constexpr uint32 kImportToLeftLocator = 0x20;
    static constexpr uint32 kIgnoreMastertrackOnMerge = 0x40;
    static constexpr uint32 kImportToInstrumentTracks = 0x200;
    // Export options.
    static constexpr uint32 kExportInspectorPatch = 0x1;
    static constexpr uint32 kExportInspectorVolumePan = 0x2;
    static constexpr uint32 kExportAutomation = 0x4;
    static constexpr uint32 kExportInserts = 0x8;
    static constexpr uint32 kExportSends = 0x10;
    static constexpr uint32 kExportMarker = 0x20;
    static constexpr uint32 kExportAsType0 = 0x40;
    static constexpr uint32 kExportLocatorRange = 0x80;
    static constexpr uint32 kExportIncludesDelay = 0x100;

    // Ticks per quarter note written as a file's division: 1 to 0x7FFF.
    static constexpr int32 kDefaultResolution = 480;
    static constexpr int32 kMaximumResolution = 0x7FFF;

    PMidiFileFilterSetup() = default;
    PMidiFileFilterSetup(const PMidiFileFilterSetup& other) = default;

    bool isEqual(const CmObject* other) const override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // The option's name as the preferences show it; null for no single option.
    static const char8* importFlagName(uint32 bit);
    static const char8* exportFlagName(uint32 bit);

    int32 getExportResolution() const { return exportResolution; }
    // Held in 1..0x7FFF: a division of 0 would make the file unreadable.
    void setExportResolution(int32 ticks);

    uint32 importFlags = 0;
    uint32 exportFlags = 0;

private:
    int32 exportResolution = kDefaultResolution;
};
