#include "model/devices/channels/pmixergroup.h"

#include "model/devices/channels/pmixerchannel.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PMixerGroup, CmObject, 1);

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
    if (PMixerGroup* previous = channel->getGroup(); previous && previous != this) previous->removeChannel(channel);
    channels.push_back(channel);
    channel->setGroup(this);
}

void PMixerGroup::removeChannel(PMixerChannel* channel)
{
    auto found = std::find(channels.begin(), channels.end(), channel);
    if (found == channels.end()) return;
    channels.erase(found);
    if (channel->getGroup() == this) channel->setGroup(nullptr);
}

void PMixerGroup::clearChannels()
{
    std::vector<PMixerChannel*> leaving;
    leaving.swap(channels);
    for (PMixerChannel* channel : leaving)
        if (channel->getGroup() == this) channel->setGroup(nullptr);
}

void PMixerGroup::addLinkedValueTag(int32 tag)
{
    if (std::find(linkedTags.begin(), linkedTags.end(), tag) == linkedTags.end()) linkedTags.push_back(tag);
}
