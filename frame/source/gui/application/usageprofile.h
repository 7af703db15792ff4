#pragma once
// The usage profile: how often the program's features were used, one counter
// per (category, name) pair, kept across sessions in the settings file
// "Usage Profile" and sent by e-mail when the user asks.
//
// UsageProfiles is what the document application holds for it: the list of
// records, the profiling flag and the lock that guards the list, so that
// counts may come from any thread. Loading, saving and sending run on the GUI
// thread.

#include "base/containers/cmlinkedlist.h"
#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "base/threads/flock.h"

#include <atomic>

class FAttributes;

class UsageProfile : public CmObject
{
    CM_DECLARE_CLASS(UsageProfile, CmObject)

    UsageProfile() = default;
    UsageProfile(const char16* name, const char16* category, int32 count);
    UsageProfile(const UsageProfile& other) = default;
    UsageProfile& operator=(const UsageProfile&) = delete;

    Veltraxon::String name;
    Veltraxon::String category;
    int32 count = 0;
};

// Writes and reads a list of records (not owned) as attributes.
class UsageProfiler : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(UsageProfiler, CmObject)

    static constexpr const char8* kNameKey = "Application Name";
    static constexpr const char8* kVersionKey = "Application Version";
    static constexpr const char8* kProfilesKey = "Profiles";
    static constexpr const char8* kTotalKey = "Total Actions";
    // The separators: after the category, after the name; the older files
    // used the short one in both places.
    static constexpr const char16* kCategoryMark = u"-//A//-";
    static constexpr const char16* kNameMark = u"-//B//-";
    static constexpr const char16* kOldMark = u"///";

    explicit UsageProfiler(CmLinkedList* list = nullptr) : list(list) {}
    UsageProfiler(const UsageProfiler& other) = default;
    UsageProfiler& operator=(const UsageProfiler&) = delete;

    // False without an application (its name and version are written).
    bool storeAttributes(FAttributes& attributes) override;
    // Every well-formed "Profiles" text becomes a record appended to the
    // list; malformed ones are skipped. True.
    bool restoreAttributes(FAttributes& attributes) override;

    // One "Profiles" text into a record; null when it is malformed.
    static UsageProfile* parse(const char16* text);

private:
    CmLinkedList* list;
};

class UsageProfiles
{
public:
    static constexpr const char16* kFileName = u"Usage Profile";
    static constexpr const char16* kSentFileName = u"Sent Usage Profile";
    static constexpr const char8* kRootKey = "UsageProfile";
    // Less than this is refused for sending.
    static constexpr int32 kMinimumRecords = 5;
    static constexpr int32 kMinimumActions = 20;

    UsageProfiles();
    UsageProfiles(const UsageProfiles&) = delete;
    UsageProfiles& operator=(const UsageProfiles&) = delete;
    ~UsageProfiles();

    // Adds n uses to the pair (any thread). Nothing while profiling is off,
    // for a missing category or name, or for n < 1; a count stops at the
    // largest 32-bit value.
    void countUsage(const char16* category, const char16* name, int32 n);
    void setUsageProfiling(bool state) { profiling = state; }
    bool isUsageProfiling() const { return profiling; }

    // Only while profiling: the settings file into the list (added to what
    // it holds), and the list into the file (to a new file that replaces the
    // old one once it is on disk). True when the file was read or written.
    bool loadUsageProfile();
    bool saveUsageProfile();
    // The address and subject of the mail; the file "Sent Usage Profile"
    // goes with it. Answers 1 when the mail was handed over, 0 when there
    // was too little to send (the alert says so) and -1 when saving,
    // renaming or handing over failed (the list is kept then).
    int32 sendUsageProfile(const char16* address, const char16* subject);

    int32 getRecordCount();
    // The count of a pair; -1 when it has no record.
    int32 getCount(const char16* category, const char16* name);
    int64 getTotal();
    void removeAll();

    // The product's address for usage profiles; a setting with this default.
    static void setAddress(const char16* text);
    static Veltraxon::String getAddress();

private:
    int64 totalLocked() const;

    CmLinkedList list;
    std::atomic<bool> profiling{false};
    // Made with the holder rather than on first use: no race on making it.
    FLock lock{"UsageProfiles"};
};
