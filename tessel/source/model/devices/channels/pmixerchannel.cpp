#include "model/devices/channels/pmixerchannel.h"

#include "base/object/cmref.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/channels/psolomanager.h"

#include <cstring>
#include <string_view>

PMixerChannel::PMixerChannel()
{
    selected.setFormatter(nullptr, kSelectedTag, false);
}

// A copy is in no group and has no owner.
PMixerChannel::PMixerChannel(const PMixerChannel& other)
    : PChannel(other), mixerIndex(other.mixerIndex), selected(other.selected), order(other.order)
{
}

UValue* PMixerChannel::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "mixerIndex") == 0) return &mixerIndex;
    if (path && std::strcmp(path, "selected") == 0) return &selected;
    return PChannel::findValueByPath(path);
}

PMixerChannel::~PMixerChannel()
{
    if (group) group->removeChannel(this);
    // Links to a channel need not register it; none may outlive it.
    PSoloManager::forgetHandler(this);
    setTrackControllers(nullptr, nullptr);
    setTrackLoop(nullptr);
    setTrackControllerProvider(nullptr);
}

void PMixerChannel::setTrackControllerProvider(CmObject* object)
{
    cmHoldInstead(provider, object);
}

void PMixerChannel::setTrackLoop(CmObject* loopHandler)
{
    cmHoldInstead(loop, loopHandler);
}

void PMixerChannel::setTrackControllers(CmObject* colour, CmObject* icon)
{
    cmHoldInstead(colorController, colour);
    cmHoldInstead(iconController, icon);
}

void PMixerChannel::setOrder(int32 number)
{
    if (number == order) return;
    order = number;
    if (owner) owner->channelOrderChanged(*this);
}

void PMixerChannel::setGroup(PMixerGroup* value)
{
    group = value;
    int32 number = 0;
    if (group)
    {
        // "Group %d" only: trailing text or a bare "Group" gives 0.
        Veltraxon::String text(group->getName());
        const std::u16string_view name(text.text16(), static_cast<size_t>(text.length()));
        constexpr std::u16string_view prefix = u"Group ";
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix)
        {
            int64 parsed = 0;
            bool digits = true;
            for (char16 c : name.substr(prefix.size()))
            {
                if (c < u'0' || c > u'9' || parsed > 0x7FFFFFFF)
                {
                    digits = false;
                    break;
                }
                parsed = parsed * 10 + (c - u'0');
            }
            if (digits && parsed <= 0x7FFFFFFF) number = static_cast<int32>(parsed);
        }
    }
    groupNumber.setValue(number);
}
