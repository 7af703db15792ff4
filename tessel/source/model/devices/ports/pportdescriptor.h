#pragma once
// What the port registry keeps beyond the ports themselves: descriptions of
// ports so that they can be found again in a later run (PPortDescriptor, kept
// by the studio for the ports that were connected) and the identity mappings
// the user chose for missing ports (PPortIDMapping).

#include "model/devices/ports/pport.h"

#include "base/containers/cmarray.h"

class PPortDescriptor : public CmObject
{
    CM_DECLARE_CLASS(PPortDescriptor, CmObject)

    PPortDescriptor() = default;
    PPortDescriptor(const PPortDescriptor& other) = default;

    // "ID" and each further text that is not empty ("Type", "Subtype",
    // "SysName", "UserName", "Role"); false, nothing written, for an invalid
    // identity.
    bool storeAttributes(FAttributes& attributes) override;
    // False without "ID".
    bool restoreAttributes(FAttributes& attributes) override;

    PPortID id;
    FString type;
    FString subType;
    // Only when it differs from the port name.
    FString sysName;
    FString userName;
    // The role of an audio port.
    FString role;
};

class PPortDescriptorList : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PPortDescriptorList, CmObject)

    PPortDescriptorList() : descriptors(0, 10) { descriptors.ownership = 1; }
    PPortDescriptorList(const PPortDescriptorList& other) = default;

    // Owns its descriptors.
    CmArray descriptors;
};

// A port searched under `sourceID` is to be found under `destID`.
class PPortIDMapping : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PPortIDMapping, CmObject)

    PPortIDMapping() = default;
    PPortIDMapping(const PPortID& source, const PPortID& dest) : sourceID(source), destID(dest) {}
    PPortIDMapping(const PPortIDMapping& other) = default;

    // "SourceID" and "DestID" as 16-bit texts; restoring needs both.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    PPortID sourceID;
    PPortID destID;
};
