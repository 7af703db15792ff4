#pragma once
// Banks of the generic remote: what each control of the control table drives
// while the bank is active. A bank holds one row per control (a PUniCmArray of
// entries, one per layer at most looked for); an entry drives a value of a
// device (PUniRemoteBankValueEntry: device by index into the bank's device
// names, channel, tag or value name) or runs a command
// (PUniRemoteBankCommandEntry). The bank depends on its table and on every
// control entry, so its rows follow the table: a new control gets a row, a
// destroyed control takes its row with it and the later rows move up.
//
// The binary form keeps entries and layers but no value names; loads stop at
// the first short read or unknown entry kind, keeping what was read.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "base/values/uvalue.h"
#include "remote/remoteclass.h"

#include <string>
#include <unordered_set>
#include <vector>

class FArchive;
class FRemoteXmlWriter;
class PUniRemote;
class PUniRemoteControlMap;

// Four-character tags of the mixer's sends.
constexpr int32 uniTag(char a, char b, char c, char d)
{
    return int32((uint32(uint8(a)) << 24) | (uint32(uint8(b)) << 16) | (uint32(uint8(c)) << 8) | uint32(uint8(d)));
}

// The address of a value: device index, channel (-1 the device, -2 its
// selected channel), flags, tag or value name.
struct UniValueAddress
{
    static constexpr int32 kDeviceItself = -1;
    static constexpr int32 kSelectedChannel = -2;

    int32 channel = -1;
    int32 device = -1;
    uint32 flags = 0;
    int32 tag = -1;
    bool hasValueName = false;
    FString valueName;

    UniValueAddress() = default;
    UniValueAddress(const char8* name, int32 channel, int32 device, uint32 flags)
        : channel(channel), device(device), flags(flags), hasValueName(name != nullptr),
          valueName(name ? name : "")
    {
    }
    void clear() { *this = UniValueAddress(); channel = 0; device = 0; }
    // Channel, device index and flags equal, and the same value: equal paths,
    // equal tags, or a tag the mixer's tag table turns into the other's path.
    bool sameValue(const UniValueAddress& other) const;
};

class PUniDescription : public CmObject
{
    CM_DECLARE_CLASS(PUniDescription, CmObject)

    static constexpr int32 kKind = 0;

    explicit PUniDescription(int32 layer = -1) : layer(layer) {}
    PUniDescription(const PUniDescription& other) : CmObject(other), layer(other.layer) {}
    PUniDescription& operator=(const PUniDescription&) = delete;
    ~PUniDescription() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    virtual int32 getKind() const { return kKind; }
    virtual Veltraxon::String getFlagsText() const { return Veltraxon::String(""); }

    int32 getLayer() const { return layer; }
    void setLayer(int32 n) { layer = n; }

protected:
    int32 layer;
};

class PUniRemoteBankValueEntry : public PUniDescription
{
    CM_DECLARE_CLASS(PUniRemoteBankValueEntry, PUniDescription)

    static constexpr int32 kKind = 2;
    // Flags.
    static constexpr uint32 kPushButton = 0x001;
    static constexpr uint32 kNoScaling = 0x002;
    static constexpr uint32 kInvert = 0x004;
    static constexpr uint32 kToggle = 0x100;
    static constexpr uint32 kNotAutomated = 0x200;
    static constexpr uint32 kIntercept = 0x400;
    static constexpr uint32 kTouchOnly = 0x1000;
    static constexpr uint32 kAutoSelect = 0x2000;
    static constexpr uint32 kCodeMask = 0xF0;

    PUniRemoteBankValueEntry() = default;
    PUniRemoteBankValueEntry(const UniValueAddress& address, int32 layer) : PUniDescription(layer), address(address)
    {
    }
    PUniRemoteBankValueEntry(int32 tag, int32 channel, int32 device, uint32 flags, int32 layer);
    PUniRemoteBankValueEntry(const char8* valueName, int32 channel, int32 device, uint32 flags, int32 layer);
    PUniRemoteBankValueEntry(const PUniRemoteBankValueEntry& other) = default;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    int32 getKind() const override { return kKind; }
    Veltraxon::String getFlagsText() const override;

    UniValueAddress& getAddress() { return address; }
    const UniValueAddress& getAddress() const { return address; }
    // The 4-bit value kind in bits 0xF0.
    uint32 getCode() const { return (address.flags & kCodeMask) >> 4; }

private:
    UniValueAddress address;
};

class PUniRemoteBankCommandEntry : public PUniDescription
{
    CM_DECLARE_CLASS(PUniRemoteBankCommandEntry, PUniDescription)

    static constexpr int32 kKind = 3;
    static constexpr uint32 kPushButton = 0x001;

    PUniRemoteBankCommandEntry() = default;
    PUniRemoteBankCommandEntry(const char8* category, const char8* action, uint32 flags, int32 layer);
    PUniRemoteBankCommandEntry(const PUniRemoteBankCommandEntry& other) = default;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    int32 getKind() const override { return kKind; }
    Veltraxon::String getFlagsText() const override;

    FString category;
    FString action;
    uint32 flags = 0;
};

// Made only by name; it carries no archive data.
class PUniRemoteBankGroupEntry : public PUniDescription
{
    CM_DECLARE_CLASS(PUniRemoteBankGroupEntry, PUniDescription)

    static constexpr int32 kKind = 4;

    PUniRemoteBankGroupEntry() = default;
    PUniRemoteBankGroupEntry(const PUniRemoteBankGroupEntry& other) = default;

    bool readBinary(FArchive& /*archive*/) override { return true; }
    bool writeBinary(FArchive& /*archive*/) override { return true; }
    int32 getKind() const override { return kKind; }

    int32 first = -1;
    int32 second = -1;
    int32 third = 0;
};

// The entries of one control, owned; `current` is the one last chosen by layer.
class PUniCmArray : public CmObject
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniCmArray, CmObject)

    PUniCmArray() { entries.reserve(2); }
    PUniCmArray(const PUniCmArray&) = delete;
    PUniCmArray& operator=(const PUniCmArray&) = delete;
    ~PUniCmArray() override;

    int32 count() const { return static_cast<int32>(entries.size()); }
    PUniDescription* at(int32 index) const;
    void add(PUniDescription* entry) { entries.push_back(entry); }
    // Releases the entry; false when it is not in the row.
    bool remove(PUniDescription* entry);
    void replaceAt(int32 index, PUniDescription* entry);
    int32 indexOf(const PUniDescription* entry) const;

    PUniDescription* current = nullptr;

private:
    std::vector<PUniDescription*> entries;
};

class PUniRemoteBank;

class PUniBankDescription : public CmObject
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniBankDescription, CmObject)

    explicit PUniBankDescription(PUniRemoteBank* owner = nullptr, int32 rowCount = 0);
    PUniBankDescription(const PUniBankDescription&) = delete;
    PUniBankDescription& operator=(const PUniBankDescription&) = delete;
    ~PUniBankDescription() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // Takes the entry.
    bool setEntry(int32 row, PUniDescription* entry);
    PUniDescription* getEntry(int32 row, int32 layer);
    void replaceCurrent(int32 row, PUniDescription* entry);
    bool removeEntry(int32 row, PUniDescription* entry);
    // Null for a placeholder row or one outside.
    PUniCmArray* getRow(int32 row) const;
    int32 rowCount() const { return static_cast<int32>(rows.size()); }
    bool removeRow(int32 row);
    void addPlaceholderRow() { rows.push_back(nullptr); }
    void setOwner(PUniRemoteBank* bank) { owner = bank; }

    // An entry of a stored kind; null for an unknown one.
    static PUniDescription* createEntry(uint32 kind);
    // One "entry" element per row holding entries; only value and command
    // entries are written.
    bool writeXml(FRemoteXmlWriter& writer) const;

private:
    std::vector<PUniCmArray*> rows;
    PUniRemoteBank* owner;
};

class PUniRemoteBank : public CmObject
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniRemoteBank, CmObject)

    // Retains the table and depends on it and on each of its entries.
    explicit PUniRemoteBank(PUniRemoteControlMap* controlMap = nullptr, const char8* name = nullptr);
    PUniRemoteBank(const PUniRemoteBank&) = delete;
    PUniRemoteBank& operator=(const PUniRemoteBank&) = delete;
    ~PUniRemoteBank() override;

    void update(CmObject* sender, int32 code) override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // ----- Own virtual operations, in slot order -----
    virtual bool onSelected() { return true; }
    virtual bool onActivated() { return true; }
    virtual bool onDeactivated() { return true; }
    virtual bool hasLayer(const char8* layerName) const { return findLayer(layerName) >= 0; }
    virtual PUniDescription* getEntry(int32 row, int32 layer);
    virtual int32 getMaxChannelShift() { return 0; }
    virtual int32 mapIndex(int32 n, int32 /*shift*/ = 0) { return n; }

    // Takes the entry (the caller releases one that is refused).
    bool addEntry(int32 row, PUniDescription* entry);
    bool addEntryByNames(const char8* layerName, const char8* controlName, PUniDescription* entry);
    bool addEntryByControlName(const char8* controlName, PUniDescription* entry);
    bool addLayer(const char8* layerName);
    int32 findLayer(const char8* layerName) const;
    void addDevice(const char8* deviceName);
    const FString* getDeviceName(int32 index) const;
    const FString* getLayerName(int32 index) const;
    int32 deviceCount() const { return static_cast<int32>(deviceNames.size()); }
    int32 layerCount() const { return static_cast<int32>(layerNames.size()); }
    const FString& getName() const { return name; }
    void setName(const char8* text) { name.assign(text ? text : ""); }
    PUniRemoteControlMap* getControlMap() const { return controlMap; }
    PUniBankDescription* getDescription() const { return description; }
    // The "bank" element with its rows.
    bool writeXml(FRemoteXmlWriter& writer) const;
    // The name written for a device index: the device's current name (an
    // instrument's numbered one), else the stored name, else the index.
    std::string deviceNameForExport(int32 index) const;
    int32 rowCount() const { return description ? description->rowCount() : 0; }

protected:
    // The rows for the table's entries, each depended on.
    void followTable();

    PUniRemoteControlMap* controlMap = nullptr;
    PUniBankDescription* description = nullptr;
    FString name;
    std::vector<FString> deviceNames;
    std::vector<FString> layerNames;
    // The entries the bank depends on, so it can stop on each. A set: each
    // entry the table gains walks the whole table again, which with a list to
    // search made learning a full table of 1,024 controls cubic.
    std::unordered_set<CmObject*> watchedEntries;
};

// Quick controls 1-8 of the selected channel of the device "Mixer".
class PUniQuickControlRemoteBank : public PUniRemoteBank
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniQuickControlRemoteBank, PUniRemoteBank)

    PUniQuickControlRemoteBank() = default;
    explicit PUniQuickControlRemoteBank(PUniRemoteControlMap* controlMap);
};

// Fader, pan, both sends and mute of 16 channels of "QEB Mixer" from the
// first channel on, on the controls of "Standard MIDI".
class PUniStandardMIDIRemoteBank : public PUniRemoteBank
{
    REMOTE_DECLARE_CLASS_NO_CLONE(PUniStandardMIDIRemoteBank, PUniRemoteBank)

    static constexpr int32 kFaderTag = 1025;
    static constexpr int32 kPanTag = 1026;
    static constexpr int32 kMuteTag = 1027;

    PUniStandardMIDIRemoteBank() = default;
    PUniStandardMIDIRemoteBank(PUniRemoteControlMap* controlMap, int32 firstChannel);
};

// The index of a remote's active bank; its text is that bank's name.
class PUniBankValue : public UIntValue
{
    CM_DECLARE_CLASS(PUniBankValue, UIntValue)

    explicit PUniBankValue(PUniRemote* remote = nullptr) : UIntValue(0, 0), remote(remote) {}
    PUniBankValue(const PUniBankValue& other) = default;

    void toString(Veltraxon::String& out) const override;

private:
    PUniRemote* remote;
};
