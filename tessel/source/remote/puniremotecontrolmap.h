#pragma once
// The generic remote's control table: one row (PUniRemoteControlEntry) per
// physical control of a surface, saying which MIDI message the control sends
// and receives. `translate` turns an incoming event into (control index,
// number), keeping per channel the state of NRPN/RPN parameter selection and
// of a pending 14-bit controller pair; `transmit` encodes a number back into
// the control's messages. The position of an entry in the table is the
// control index that banks, bindings and views use.
//
// Banks depend on the table and on every entry: an entry announces its
// destruction (2) while it is still in the table, so a bank can drop the row
// at its index, and the table announces a change (1) when it grows.
//
// Bytes on the wire are masked (status bytes take the channel's low four
// bits, data bytes seven bits) whatever a stored table holds; loads keep the
// fields as read and stop at the first short read.

#include "base/object/cmobject.h"
#include "remote/remoteclass.h"
#include "base/strings/fstring.h"

#include <vector>

class FArchive;
class FRemoteXmlWriter;
class PMidiEvent;
class PMidiRemote;

struct UniControlData
{
    uint8 status = 0xB0;
    uint8 channel = 0;
    uint16 address = 0;
    uint32 maxValue = 127;
    uint32 flags = 1;
    FString name;

    // The learn record's empty state: nothing learned.
    void clear()
    {
        status = 0;
        channel = 0;
        address = 0;
        maxValue = 0;
        flags = 0;
        name.assign("");
    }
};

class PUniRemoteControlEntry : public CmObject
{
    CM_DECLARE_CLASS(PUniRemoteControlEntry, CmObject)

    // Status kinds.
    static constexpr uint8 kRPN = 1;
    static constexpr uint8 kNRPN = 2;
    static constexpr uint8 kJLCooper = 3;
    static constexpr uint8 kText = 4;
    static constexpr uint8 kMMC = 5;
    static constexpr uint8 kFennick = 6;
    static constexpr uint8 kNoteOff = 0x80;
    static constexpr uint8 kNoteOn = 0x90;
    static constexpr uint8 kPolyPressure = 0xA0;
    static constexpr uint8 kController = 0xB0;
    static constexpr uint8 kProgramChange = 0xC0;
    static constexpr uint8 kAftertouch = 0xD0;
    static constexpr uint8 kPitchBend = 0xE0;
    // Flags.
    static constexpr uint32 kReceive = 0x01;
    static constexpr uint32 kTransmit = 0x02;
    static constexpr uint32 kRelative = 0x04;
    static constexpr uint32 kCatch = 0x08;
    static constexpr uint32 k14Bit = 0x10;
    static constexpr uint32 kEcho = 0x20;

    PUniRemoteControlEntry() = default;
    explicit PUniRemoteControlEntry(const UniControlData& data) : data(data) {}
    PUniRemoteControlEntry(const PUniRemoteControlEntry& other) : CmObject(other), data(other.data) {}
    PUniRemoteControlEntry& operator=(const PUniRemoteControlEntry&) = delete;
    // Tells the dependents 2 first.
    ~PUniRemoteControlEntry() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // One line: the "ctrl" element with its six leaves.
    virtual bool writeXml(FRemoteXmlWriter& writer) const;

    UniControlData& getData() { return data; }
    const UniControlData& getData() const { return data; }
    const FString& getName() const { return data.name; }

    // The table panel's column texts.
    Veltraxon::String getStatusText() const;
    Veltraxon::String getAddressText() const;
    Veltraxon::String getFlagsText() const;

    static Veltraxon::String statusText(uint8 status);

private:
    UniControlData data;
};

class PUniRemoteControlMap : public CmObject
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniRemoteControlMap, CmObject)

    // The most controls a table holds: the remote binds each one.
    static constexpr int32 kMaxControls = 1024;

    explicit PUniRemoteControlMap(const char8* name = nullptr);
    PUniRemoteControlMap(const PUniRemoteControlMap&) = delete;
    PUniRemoteControlMap& operator=(const PUniRemoteControlMap&) = delete;
    ~PUniRemoteControlMap() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // ----- Own virtual operations, in slot order -----
    // Takes the entry (the caller releases one that is refused).
    virtual bool addEntry(PUniRemoteControlEntry* entry);
    virtual PUniRemoteControlEntry* translate(PMidiEvent& event, int32& index, int32& value);
    virtual PUniRemoteControlEntry* findEntry(uint8 status, uint8 channel, uint16 address, uint8 value,
                                              int32& index);
    virtual void transmit(PMidiRemote& remote, const PUniRemoteControlEntry& entry, int32 value);
    virtual bool matches(const PUniRemoteControlEntry& entry, uint8 status, uint8 channel, uint16 address,
                         uint8 value);

    // The same from raw bytes (status with channel, two data bytes).
    PUniRemoteControlEntry* translate(uint8 statusByte, uint8 data1, uint8 data2, int32& index, int32& value);
    bool addNewEntry(const char8* name, uint8 status, uint8 channel, uint16 address, uint32 maxValue,
                     uint32 flags);
    bool applyLearn(int32 index);
    // Takes the record (none removes the current one).
    void setLearnRecord(UniControlData* record);
    UniControlData* getLearnRecord() const { return learnRecord; }

    // The "ctrltable" element with every control in index order.
    bool writeXml(FRemoteXmlWriter& writer) const;

    PUniRemoteControlEntry* getEntry(int32 index) const;
    int32 count() const { return static_cast<int32>(entries.size()); }
    int32 indexOf(const CmObject* entry) const;
    // The entry announces its destruction while it is still at its index.
    bool removeEntry(int32 index);
    int32 findEntryByName(const char8* name) const;

    const FString& getName() const { return name; }
    void setName(const char8* text) { name.assign(text ? text : ""); }
    bool isEditable() const { return editable; }
    bool isNameEditable() const { return nameEditable; }
    bool hasParameters() const { return hasParameterEntries; }
    bool hasCatchEntries() const { return hasFlag8Entries; }

protected:
    struct ChannelState
    {
        uint16 mode = 0;
        uint16 parameter = 0xFFFF;
        uint32 value = 0;
    };

    FString name;
    std::vector<PUniRemoteControlEntry*> entries;
    bool hasParameterEntries = false;
    bool hasFlag8Entries = false;
    bool editable = true;
    bool nameEditable = false;
    UniControlData* learnRecord = nullptr;
    ChannelState channelState[16];
};

// The quick-control table: at most eight controls, named "QuickControl %d".
class PUniQuickControlMap : public PUniRemoteControlMap
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniQuickControlMap, PUniRemoteControlMap)

    static constexpr int32 kQuickControls = 8;

    PUniQuickControlMap();
    bool addEntry(PUniRemoteControlEntry* entry) override;
    // Adds the missing controls up to eight (channel i, controller 7).
    void fillQuickControls();
};

// The preset table "Standard MIDI": 16 faders, pans, mutes and two sends.
class PUniStandardMIDIControlMap : public PUniRemoteControlMap
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniStandardMIDIControlMap, PUniRemoteControlMap)

    PUniStandardMIDIControlMap();
};
