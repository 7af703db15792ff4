#pragma once
// A mixer group: a name and the channels in it. The group neither holds its
// channels nor is held by them; whoever removes either clears the link
// (`clearChannels`, `removeChannel`). It also keeps the tags of the values
// linked across its channels.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <functional>
#include <string>
#include <vector>

class PMixerChannel;
class UValue;

namespace Veltraxon
{
class FStreamer;
}

class PMixerGroup : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PMixerGroup, CmObject)
    FClass* classInfo() const override { return &PMixerGroup::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    PMixerGroup() = default;
    // Sets each channel's group to this one.
    PMixerGroup(const char16* name, const std::vector<PMixerChannel*>& channels);
    PMixerGroup(const PMixerGroup&) = delete;
    PMixerGroup& operator=(const PMixerGroup&) = delete;
    // Leaves no channel pointing at the group.
    ~PMixerGroup() override;

    const Veltraxon::String& getName() const { return name; }
    // Every member takes the new name (and its group number) again.
    void setName(const char16* text);

    bool contains(const PMixerChannel* channel) const;
    int32 countChannels() const { return static_cast<int32>(channels.size()); }
    PMixerChannel* channelAt(int32 index) const;
    // Sets the channel's group, taking it out of the one it was in; nothing
    // when it is already in.
    void addChannel(PMixerChannel* channel);
    // Clears the channel's group when it is this one.
    void removeChannel(PMixerChannel* channel);
    // Every channel leaves the group.
    void clearChannels();

    // A member's edit of a linked value. A dB level moves every other
    // member's level of the tag by the same number of dB from its anchor;
    // unless Option or Command is held the move is limited together, so that
    // none passes +6.02 dB (the edited level is pulled back to the limit).
    // With `anchorOnly` the levels are anchored where they stand and nothing
    // moves. Other values are copied as the same integer. A non-zero filter
    // keeps the members of that channel kind; members without the tag are
    // passed over. -1 refuses another member's edit while one member's edit
    // is passed on (from its first change until one outside an edit gesture).
    int32 passLinkedEdit(PMixerChannel* origin, UValue* value, double time, bool anchorOnly,
                         int32 memberFilter);
    // The member whose edit is passed on; none between edits.
    PMixerChannel* getSource() const { return source; }
    // Each member's dB levels of the linked tags become its group reference.
    void storeReferences();
    // Each member's dB level of the tag is anchored where it stands.
    void anchorAll(int32 tag);

    void addLinkedValueTag(int32 tag);
    const std::vector<int32>& getLinkedValueTags() const { return linkedTags; }

    // The groups of the older mixer form. Each record is the group's name (a
    // 32-bit byte count with its zero byte, then the 8-bit text), a 32-bit
    // count of the older routing codes of its channels and the codes, then a
    // 32-bit count of linked value tags and the tags.
    class LegacyRecords
    {
    public:
        struct Record
        {
            std::string name;
            std::vector<int32> codes;
            std::vector<int32> tags;
        };
        // Reads `count` records after those already read. False, keeping the
        // records read whole, at the stream's end, on a negative count or
        // on a name longer than kMaxNameBytes.
        bool read(Veltraxon::FStreamer& stream, int32 count);
        int32 countRecords() const { return static_cast<int32>(records.size()); }
        const Record& recordAt(int32 index) const { return records.at(static_cast<size_t>(index)); }
        // A new group for each record with at least two channels that the
        // resolver finds (codes it answers null for are passed over); the
        // caller takes the references. Linked tags go with the group.
        std::vector<PMixerGroup*> apply(const std::function<PMixerChannel*(int32 code)>& resolver) const;

        static constexpr int32 kMaxNameBytes = 4096;

    private:
        std::vector<Record> records;
    };

private:
    Veltraxon::String name;
    std::vector<PMixerChannel*> channels;
    std::vector<int32> linkedTags;
    PMixerChannel* source = nullptr;
};
