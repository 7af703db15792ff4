#pragma once
// The locations the user visited in the media browser's location tree, for
// "back" and "forward", and the proposal of a name for a new location preset.
// The tree controller is the browser's (WzMedia::MediaTreeController); the
// name callback reaches its location path through IMediaTreeLocation.

#include "base/containers/cmdlinkedlist.h"
#include "base/strings/fstring.h"
#include "gui/presets/upresetlistvalue.h"

namespace WzMedia
{

// One visited location.
template <class TLocation>
class HistoryEntry : public CmIDLink
{
public:
    explicit HistoryEntry(const TLocation& location) : location(location) {}
    HistoryEntry(const HistoryEntry&) = default;
    CmObject* clone() const override { return new HistoryEntry(*this); }

    const TLocation& getLocation() const { return location; }
    HistoryEntry* getNextEntry() const { return static_cast<HistoryEntry*>(getNext()); }
    HistoryEntry* getPreviousEntry() const { return static_cast<HistoryEntry*>(getPrevious()); }

private:
    TLocation location;
};

// The visited locations, oldest first, and the one shown now. Equal
// locations are not merged; there is no limit.
class BrowseHistory : public CmIDLinkedList
{
public:
    using Entry = HistoryEntry<FString>;

    BrowseHistory() { ownership = 1; }
    BrowseHistory(const BrowseHistory&) = delete;
    BrowseHistory& operator=(const BrowseHistory&) = delete;
    CmObject* clone() const override { return nullptr; }

    // Drops the entries after the current one, then appends the location as
    // the current entry.
    void push(const FString& location);
    // Null while the history is empty.
    Entry* getCurrent() const { return current; }
    // "back" and "forward" move the current entry; an entry of another list
    // (or null) is refused.
    bool setCurrent(Entry* entry);

private:
    Entry* current = nullptr;
};

// What the name callback reads of the tree controller.
class IMediaTreeLocation
{
public:
    // The path of the location the tree shows now.
    virtual FString getLocationPath() const = 0;

protected:
    ~IMediaTreeLocation() = default;
};

// Proposes the last element of the tree controller's location path as the
// name of a new location preset and lets the user change it; an empty answer
// takes the whole path. One instance for the program.
class LocationPresetNameCallback : public Veltraxon::IPresetNameCallback
{
public:
    static constexpr const char8* kTreeControllerClass = "WzMedia::MediaTreeController";

    static LocationPresetNameCallback& instance();

    // Counting does nothing: the instance lives for the whole run.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // False, without a prompt, for an owner that is no tree controller, and
    // when the user cancels.
    bool getPresetName(CmObject* owner, Veltraxon::String& name) override;

protected:
    ~LocationPresetNameCallback() = default;
};

} // namespace WzMedia
