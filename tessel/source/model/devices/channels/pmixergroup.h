#pragma once
// A mixer group: a name and the channels in it. The group neither holds its
// channels nor is held by them; whoever removes either clears the link
// (`clearChannels`, `removeChannel`). It also keeps the tags of the values
// linked across its channels.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

#include <vector>

class PMixerChannel;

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
    void setName(const char16* text) { name.assign(text ? text : u""); }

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

    void addLinkedValueTag(int32 tag);
    const std::vector<int32>& getLinkedValueTags() const { return linkedTags; }

private:
    Veltraxon::String name;
    std::vector<PMixerChannel*> channels;
    std::vector<int32> linkedTags;
};
