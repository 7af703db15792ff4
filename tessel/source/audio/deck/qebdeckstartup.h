#pragma once
// How the audio device comes into being. Two start-up records named
// "QebDeck": the pre-initializer enters the device's four preference items
// (when there is a preference manager) and carries the keys of the older
// settings layout over; the initializer, after the mixer device's, makes the
// deck when a studio exists, keeps it as the global deck and adds it to the
// studio. The audio device and the device manager interfaces are host
// classes that answer the deck, or none while there is no deck.

#include "base/object/ftypes.h"

class FDefaults;
class GPreferenceValue;
class UValue;
class QebDeck;

class QebDeckStartup
{
public:
    static constexpr const char8* kRecordName = "QebDeck";
    static constexpr const char8* kAfterRecord = "QEBMixerDevice";
    // The flags the studio gives a device added at start-up.
    static constexpr uint32 kStudioFlags = 130;
    // The preference items' key group.
    static constexpr const char8* kPreferenceKey = "QebDeck";

    // The handler tags of the four items.
    enum Item : int32
    {
        kScrubResponseItem = 1,
        kScrubVolumeItem = 2,
        kCpuSavingScrubItem = 3,
        kAutoMonitoringItem = 4,
    };

    // The pre-initializer: preferences, then the old keys.
    static void prepare();
    // Enters the four items with the preference manager; nothing without one.
    static void addPreferences();
    // Within the group: "PreloadAmount" becomes "PreloadSeconds" (+2) and
    // "InputLatency" becomes "RecordShiftSamples"; the old keys go.
    static void carryOverOldKeys(FDefaults& group);
    // The initializer: the deck, once, when a studio exists; answers it.
    static QebDeck* start();
    // The items' change handler: applied moves the item's value into the
    // deck, loaded moves the deck's setting into the item.
    static void preferenceChanged(UValue* item, int32 direction);
};
