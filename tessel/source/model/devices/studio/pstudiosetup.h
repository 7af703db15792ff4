#pragma once
// What the studio keeps of its devices outside itself.
//
// The device list (PStudioSetup, one PStudioSetupItem per device: its
// component category and the name its component is created by) lives in the
// preferences, group "Studio", key "DeviceList"; it is written at quit and
// read at start-up, so that the same devices come back. An older form of it is
// a binary list of plain names.
//
// The state of a device that a project stored but that is not present now is
// kept as PMissingDeviceData, in the form it came in (the device's binary
// state, or its attribute list), written back unchanged with the next save in
// that form and handed to a device of the same identity when one is added.

#include "base/containers/cmarray.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"

class FAttributes;
class PDevice;

class PStudioSetupItem : public CmObject
{
    CM_DECLARE_CLASS(PStudioSetupItem, CmObject)

    PStudioSetupItem(const char8* category = nullptr, const char8* name = nullptr);
    PStudioSetupItem(const PStudioSetupItem& other) = default;

    // "Category" and "Name".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    const FString& getCategory() const { return category; }
    const FString& getName() const { return name; }

private:
    FString category;
    FString name;
};

class PStudioSetup : public CmObject
{
    CM_DECLARE_CLASS(PStudioSetup, CmObject)

    PStudioSetup();
    PStudioSetup(const PStudioSetup& other);
    ~PStudioSetup() override = default;

    // Every item, in order, as an object of the list "Devices".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The older binary form: a container of names, each an item of the
    // category "Device Class". Writing the binary form writes nothing.
    bool readBinary(FArchive& archive) override;

    // An item for the device (its class label and construction name).
    void addDevice(PDevice* device);
    void addItem(const char8* category, const char8* name);
    int32 countItems() const { return items.count(); }
    PStudioSetupItem* getItem(int32 index) const;

private:
    CmArray items;
};

class PMissingDeviceData : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PMissingDeviceData, CmObject)

    // The binary form: takes over the stream's bytes.
    PMissingDeviceData(const char8* identity, FMemoryStream& data);
    // The attribute form: holds a reference to the list.
    PMissingDeviceData(const char8* identity, FAttributes* attributes);
    PMissingDeviceData(const PMissingDeviceData&) = delete;
    PMissingDeviceData& operator=(const PMissingDeviceData&) = delete;
    ~PMissingDeviceData() override;
    CmObject* clone() const override { return nullptr; }

    const FString& getIdentity() const { return identity; }
    FAttributes* getAttributes() const { return attributes; }
    FMemoryStream& getData() { return data; }

    // Gives the state to the device when its identity is this one (exact);
    // false otherwise.
    bool applyTo(PDevice* device);
    // The binary form only: the identity and the data block (a 32-bit size and
    // the bytes). The attribute form writes nothing.
    bool writeBinary(FArchive& archive) override;

private:
    FString identity;
    FMemoryStream data;
    FAttributes* attributes = nullptr;
};
