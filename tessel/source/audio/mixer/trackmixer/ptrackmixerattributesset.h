#pragma once
// PTrackMixerAttributesSet, the view settings of the track mixer's channel
// strips (extended view, width, "Can Hide") and of its windows, kept per
// channel so that every strip of the same channel finds them again, and saved
// with the project. Each entry maps an object (the device or one of its
// channels) to a small list of integer attributes under four-character codes.
//
// A saved set names its channels by their ID paths in the studio's device
// tree; after a load or restore the entries keep those paths (unresolved) and
// the first look-up turns them into the channels, dropping the paths that
// name none. While resolution is deferred (a project still being read) every
// look-up answers none, and saving writes the stored paths unchanged, so that
// nothing is lost. A resolved channel that goes takes its entry along.
// GUI thread only.

#include "base/containers/cmorderedarray.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "base/values/fattributelist.h"
#include "base/values/fattributevalue.h"

#include <memory>
#include <vector>

class FArchive;
class FAttributes;
class PMixerDevice;
class UPresetListValue;

class PTrackMixerAttributesSet : public CmObject
{
    CM_DECLARE_CLASS(PTrackMixerAttributesSet, CmObject)

    using AttributeList = FAttributeList<FIntIDAttribute, uint32, CmOrderedArray>;

    // The attribute codes of a strip.
    static constexpr uint32 kView = 0x76696577;
    static constexpr uint32 kSize = 0x73697A65;
    static constexpr uint32 kHide = 0x68696465;

    // The binary form's version and record tags.
    static constexpr int32 kVersion = 2;
    static constexpr int32 kRecordTag = 0x76636667;
    static constexpr int32 kEndTag = 0x76656E64;

    // Without an owner (as the class registry makes it).
    PTrackMixerAttributesSet();
    // `owner`, not held, names the device and the channels that are saved.
    explicit PTrackMixerAttributesSet(PMixerDevice* owner);
    // A copy with lists of its own, resolved or not as the original.
    PTrackMixerAttributesSet(const PTrackMixerAttributesSet& other);
    PTrackMixerAttributesSet& operator=(const PTrackMixerAttributesSet&) = delete;
    // Tells its dependents that it goes.
    ~PTrackMixerAttributesSet() override;

    PMixerDevice* getOwner() const { return owner; }

    // The object's list; resolves first when needed. None while the set is
    // unresolved, and none for an object without a list unless `create`.
    AttributeList* getAttributes(CmObject* object, bool create);
    // Turns the stored paths into the studio's nodes; nothing while deferred.
    void resolve();
    void setDeferred() { deferred = true; }
    // The loaded project's channels exist: the next look-up resolves.
    void clearDeferred() { deferred = false; }
    // The value over the owner's "Mixer" presets, stored through the owner;
    // none without a track mixer as owner. Owned by the set.
    UPresetListValue* getPresetValue() const { return presetValue; }
    bool isDeferred() const { return deferred; }
    bool isResolved() const { return !unresolved; }
    int32 countEntries() const { return static_cast<int32>(entries.size()); }

    // Version, records 'vcfg' (path, list), end tag 'vend'. A version below 1
    // reads nothing more; the first other tag ends the records; the first
    // failed read ends the load.
    bool save(FArchive& archive);
    bool load(FArchive& archive);
    // "DataQueue" items with "IDPath" (or the older "NodeID") and "Attributes".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // A resolved object that goes (message 2) leaves the set.
    void update(CmObject* sender, int32 code) override;

    // The object's ID path in the studio's device tree; false without one.
    static bool idPathOf(CmObject* object, FString& path);

private:
    struct Entry
    {
        CmObject* object = nullptr;
        FString path;
        std::unique_ptr<AttributeList> list;
    };

    void clearEntries();
    Entry* find(const CmObject* object);
    // The objects whose records are saved, the owner first.
    std::vector<CmObject*> savedObjects() const;
    bool writeRecord(FArchive& archive, const FString& path, const AttributeList& list);
    bool queueItem(FAttributes& attributes, const FString& path, AttributeList& list);

    PMixerDevice* owner = nullptr;
    UPresetListValue* presetValue = nullptr;
    std::vector<Entry> entries;
    bool unresolved = false;
    bool deferred = false;
};
