#include "model/devices/channels/pmixergroup.h"

#include "model/devices/channels/pmixerchannel.h"

#include "base/values/ufloatvalue.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/channels/pmixergroupdbvalue.h"

#include "base/streams/fstreamer.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PMixerGroup, CmObject, 1);

namespace
{

PMixerGroupdBValue* asLevel(UValue* value)
{
    return value && value->isA("PMixerGroupdBValue") ? static_cast<PMixerGroupdBValue*>(value) : nullptr;
}

} // namespace

PMixerGroup::PMixerGroup(const char16* text, const std::vector<PMixerChannel*>& members)
{
    // The name first: a channel reads its group number from it.
    setName(text);
    for (PMixerChannel* channel : members)
        addChannel(channel);
}

PMixerGroup::~PMixerGroup()
{
    clearChannels();
}

bool PMixerGroup::contains(const PMixerChannel* channel) const
{
    return channel && std::find(channels.begin(), channels.end(), channel) != channels.end();
}

PMixerChannel* PMixerGroup::channelAt(int32 index) const
{
    return index >= 0 && index < countChannels() ? channels[static_cast<size_t>(index)] : nullptr;
}

void PMixerGroup::addChannel(PMixerChannel* channel)
{
    if (!channel || contains(channel)) return;
    // A channel is in one group at a time; the old one must not keep it.
    if (PMixerGroup* previous = channel->getGroup(); previous && previous != this)
        previous->removeChannel(channel);
    channels.push_back(channel);
    channel->setGroup(this);
    for (int32 tag : linkedTags)
        if (PMixerGroupdBValue* level = asLevel(channel->getParameterByTag(tag)))
            level->storeGroupReference();
}

void PMixerGroup::removeChannel(PMixerChannel* channel)
{
    auto found = std::find(channels.begin(), channels.end(), channel);
    if (found == channels.end()) return;
    channels.erase(found);
    // A channel that is leaving already cleared its link; it still resets
    // its group name and number.
    if (channel->getGroup() == this || !channel->getGroup()) channel->setGroup(nullptr);
}

void PMixerGroup::clearChannels()
{
    std::vector<PMixerChannel*> leaving;
    leaving.swap(channels);
    for (PMixerChannel* channel : leaving)
        if (channel->getGroup() == this) channel->setGroup(nullptr);
}

void PMixerGroup::setName(const char16* text)
{
    name.assign(text ? text : u"");
    for (PMixerChannel* channel : channels)
        channel->setGroup(this);
}

void PMixerGroup::storeReferences()
{
    for (PMixerChannel* channel : channels)
        for (int32 tag : linkedTags)
            if (PMixerGroupdBValue* level = asLevel(channel->getParameterByTag(tag)))
                level->storeGroupReference();
}

void PMixerGroup::anchorAll(int32 tag)
{
    for (PMixerChannel* channel : channels)
        if (PMixerGroupdBValue* level = asLevel(channel->getParameterByTag(tag))) level->storeGroupReference();
}

int32 PMixerGroup::passLinkedEdit(PMixerChannel* origin, UValue* value, double time, bool anchorOnly,
                                  int32 memberFilter)
{
    if (!value) return 0;
    const int32 tag = value->getTag();
    std::vector<std::pair<PMixerChannel*, UValue*>> partners;
    for (PMixerChannel* channel : channels)
    {
        if (channel == origin) continue;
        if (memberFilter != 0 && channel->getChannelKind() != memberFilter) continue;
        // A member without a value of the tag is passed over.
        if (UValue* other = channel->getParameterByTag(tag); other && other != value)
            partners.emplace_back(channel, other);
    }
    PMixerGroupdBValue* edited = asLevel(value);
    if (!edited)
    {
        if (anchorOnly) return 0;
        if (source) return -1;
        // Copied as the same number; the guard keeps the members' own
        // notices from coming back into the group.
        source = origin;
        const int32 number = value->getValue();
        for (auto& [channel, other] : partners)
        {
            other->setEditingFlag(value->isEditing());
            other->setValue(number);
            channel->PDeviceNode::valueChanged(other, time);
        }
        source = nullptr;
        return 0;
    }
    // One member's edit at a time: from its first change until a change
    // arrives outside an edit gesture.
    if (source && source != origin) return -1;
    // A change outside an edit gesture is a whole edit of its own: it ends
    // the member's turn once passed on.
    source = origin;
    const bool ending = !value->isEditing();
    if (anchorOnly)
    {
        for (auto& [channel, other] : partners)
            if (PMixerGroupdBValue* level = asLevel(other)) level->storeGroupReference();
        edited->storeGroupReference();
        if (ending) source = nullptr;
        return 0;
    }
    double delta = edited->getGroupDelta();
    const int32 keys = UController::instance().getModifiers();
    if (!(keys & (UController::kOption | UController::kCommand)))
    {
        double limit = delta;
        for (auto& [channel, other] : partners)
            if (PMixerGroupdBValue* level = asLevel(other)) limit = std::min(limit, level->limitGroupDelta(delta));
        if (limit != delta)
        {
            edited->applyGroupDelta(limit);
            if (origin) origin->PDeviceNode::valueChanged(value, time);
            delta = limit;
        }
    }
    for (auto& [channel, other] : partners)
        if (PMixerGroupdBValue* level = asLevel(other))
        {
            level->setEditingFlag(value->isEditing());
            level->applyGroupDelta(delta);
            channel->PDeviceNode::valueChanged(other, time);
        }
    if (ending) source = nullptr;
    return 0;
}

void PMixerGroup::addLinkedValueTag(int32 tag)
{
    if (std::find(linkedTags.begin(), linkedTags.end(), tag) == linkedTags.end()) linkedTags.push_back(tag);
}

// ----- The older mixer form -----

namespace
{

// A count of 32-bit values that the stream still holds; counts come from
// outside, so nothing is reserved ahead of the reads.
bool pmixergroupReadWords(Veltraxon::FStreamer& stream, std::vector<int32>& words)
{
    int32 count = 0;
    if (!stream.readInt32(count) || count < 0) return false;
    for (int32 i = 0; i < count; ++i)
    {
        int32 word = 0;
        if (!stream.readInt32(word)) return false;
        words.push_back(word);
    }
    return true;
}

} // namespace

bool PMixerGroup::LegacyRecords::read(Veltraxon::FStreamer& stream, int32 count)
{
    if (count < 0) return false;
    for (int32 i = 0; i < count; ++i)
    {
        Record record;
        int32 bytes = 0;
        if (!stream.readInt32(bytes) || bytes > kMaxNameBytes) return false;
        if (bytes > 0)
        {
            std::vector<char> text(static_cast<size_t>(bytes));
            if (stream.readRaw(text.data(), bytes) != bytes) return false;
            for (char c : text)
            {
                if (c == 0) break;
                record.name.push_back(c);
            }
        }
        if (!pmixergroupReadWords(stream, record.codes) || !pmixergroupReadWords(stream, record.tags))
            return false;
        records.push_back(std::move(record));
    }
    return true;
}

std::vector<PMixerGroup*>
PMixerGroup::LegacyRecords::apply(const std::function<PMixerChannel*(int32 code)>& resolver) const
{
    std::vector<PMixerGroup*> made;
    for (const Record& record : records)
    {
        std::vector<PMixerChannel*> members;
        for (int32 code : record.codes)
            if (PMixerChannel* channel = resolver ? resolver(code) : nullptr;
                channel && std::find(members.begin(), members.end(), channel) == members.end())
                members.push_back(channel);
        // A group of fewer than two channels links nothing.
        if (members.size() < 2) continue;
        Veltraxon::String title(record.name.c_str());
        title.toWideString();
        auto* group = new PMixerGroup(title.text16(), members);
        for (int32 tag : record.tags)
            group->addLinkedValueTag(tag);
        made.push_back(group);
    }
    return made;
}
