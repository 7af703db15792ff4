#pragma once
// VPortMap: which port each channel position of a bus goes to. Archives create
// it by name; a new map is the stereo identity (two entries, 0 and 1).

#include "base/object/cmobject.h"

class VPortMap : public CmObject
{
    CM_DECLARE_CLASS(VPortMap, CmObject)

    static constexpr int32 kMaxPorts = 256;
    static constexpr const char8* kNumPortsKey = "NumPorts";
    static constexpr const char8* kPortsKey = "Ports";

    VPortMap();
    // The count and all entries.
    VPortMap(const VPortMap& other) = default;

    // "NumPorts", then the used entries queued under "Ports".
    bool storeAttributes(FAttributes& attributes) override;
    // A "NumPorts" outside 1 to 256 restores no entries and leaves the count
    // 0, so that nobody reads past the table. Answers true in every case.
    bool restoreAttributes(FAttributes& attributes) override;

    int32 getPortCount() const { return portCount; }
    // -1 outside the used entries.
    int32 getPort(int32 position) const;
    // False (nothing changed) outside the table.
    bool setPort(int32 position, int32 port);
    // False (nothing changed) outside 0 to 256.
    bool setPortCount(int32 count);

private:
    int32 portCount = 2;
    int32 ports[kMaxPorts] = {0, 1};
};
