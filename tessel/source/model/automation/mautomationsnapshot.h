#pragma once
// Automation snapshots: the values a preview punch-in wrote, one entry per
// previewed parameter ("devPath", "tag", "value" under "data"), with a name,
// a protected flag and a creation time; and the set that keeps them in order,
// newest first, with the counter that names the next one "Punch <n>".

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "base/time/cmtime.h"

class FAttributes;

class MAutomationSnapshot : public CmObject
{
    CM_DECLARE_CLASS(MAutomationSnapshot, CmObject)

    static constexpr int32 kProtected = 0x1;
    // Times below one day count as not set.
    static constexpr uint32 kUnsetBelow = 86400;

    MAutomationSnapshot() = default;
    // Shares the data (a reference added); name, flags and time copied.
    MAutomationSnapshot(const MAutomationSnapshot& other);
    MAutomationSnapshot& operator=(const MAutomationSnapshot&) = delete;
    ~MAutomationSnapshot() override;

    // "name", "data" (when present), "flags" (when not 0), "time".
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // Keeps the list with a reference of its own; null allowed.
    void setData(FAttributes* list);
    FAttributes* getData() const { return data; }
    void setName(const char16* text) { name.assign(text ? text : u""); }
    const FString& getName() const { return name; }
    int32 getFlags() const { return flags; }
    void setFlags(int32 value) { flags = value; }
    bool isProtected() const { return (flags & kProtected) != 0; }
    const CmTime& getTime() const { return time; }
    bool hasTime() const { return time.getSeconds() >= kUnsetBelow; }
    // Today's local date with the current time of day.
    void stampNow();

private:
    FAttributes* data = nullptr;
    FString name;
    int32 flags = 0;
    CmTime time;
};

class MAutomationSnapshotSet : public CmObject
{
    CM_DECLARE_CLASS(MAutomationSnapshotSet, CmObject)

    MAutomationSnapshotSet();
    MAutomationSnapshotSet(const MAutomationSnapshotSet& other);
    MAutomationSnapshotSet& operator=(const MAutomationSnapshotSet&) = delete;
    ~MAutomationSnapshotSet() override = default;

    // Every snapshot under "shot", then "counter".
    bool storeAttributes(FAttributes& list) override;
    // A missing "counter" becomes the snapshot count + 1.
    bool restoreAttributes(FAttributes& list) override;
    // The attribute form as a binary attribute record.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;

    // A new snapshot "Punch <counter>" at the front, taking over the caller's
    // reference of the data; then trimmed to the maximum.
    void addPunchSnapshot(FAttributes* data, int32 maximum);
    // Only when 0 < maximum < count: unprotected snapshots go from the back
    // until the count is down to the maximum.
    void trim(int32 maximum);

    int32 count() const { return shots.count(); }
    MAutomationSnapshot* at(int32 index) const { return static_cast<MAutomationSnapshot*>(shots.at(index)); }
    int32 getCounter() const { return counter; }
    void setCounter(int32 value) { counter = value; }

private:
    CmArray shots;
    int32 counter = 1;
};
