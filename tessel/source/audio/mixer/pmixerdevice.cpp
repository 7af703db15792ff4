/*
 * Runs the mixer's channel list: its order, its selection, its automation switches and the channel
 * groups. A control that moves the selection value does not select at once: update posts a message
 * to the device, and notify selects the channel when it arrives. Values are handed out by tag or
 * path and bound to the device on the way. Groups live in one static list shared by all devices,
 * which owns them, so a group pointer must not be used after removeGroup or leaveGroup.
 */
#include "audio/mixer/pmixerdevice.h"

#include "base/actions/gaction.h"
#include "base/containers/cmarray.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "model/automation/mautomationtools.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/channels/psolomanager.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

#include <cmath>
#include <cstring>
#include <vector>

using Veltraxon::ConstString;
using Veltraxon::String;

CM_IMPLEMENT_CLASS(PMixerDevice, PDevice, 1);
CM_IMPLEMENT_CLASS(PDeviceChannelValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PMixerGroupValue, UFloatValue, 1);

namespace
{

// Null for a null object as well as for a node of another class, so callers test only the result.
PMixerChannel* asMixerChannel(CmObject* object)
{
    return object && object->isA("PMixerChannel") ? static_cast<PMixerChannel*>(object) : nullptr;
}

// Group names compare exactly.
bool sameName(const ConstString& first, const ConstString& second)
{
    return first.length() == second.length() && first == second.text16();
}

struct PathTag
{
    const char8* name;
    int32 tag;
};

constexpr PathTag kPathTags[] = {
    {"selected", PMixerDevice::kSelectedTag},
    {"copy", PMixerDevice::kCopyTag},
    {"paste", PMixerDevice::kPasteTag},
    {"init", PMixerDevice::kInitTag},
    {"meterFast", PMixerDevice::kMeterFastTag},
    {"meterHold", PMixerDevice::kMeterHoldTag},
    {"meterHoldMode", PMixerDevice::kMeterHoldModeTag},
};

} // namespace

// ---------------------------------------------------------------------------
// PDeviceChannelValue

int32 PDeviceChannelValue::getMax() const
{
    // The highest index, not the count: 8 channels give 7. Without a device, or with no channels,
    // it is 0, so the range never turns negative.
    const int32 count = device ? device->countChannels() : 0;
    return count > 0 ? count - 1 : 0;
}

void PDeviceChannelValue::toString(String& out) const
{
    if (device)
        if (PMixerChannel* channel = asMixerChannel(device->getChannel(getValue())))
        {
            out.assign(channel->getTitleString());
            return;
        }
    // Reached when there is no device or the index leads to no mixer channel; the bare number is
    // shown then.
    UIntValue::toString(out);
}

// ---------------------------------------------------------------------------
// PMixerGroupValue

double PMixerGroupValue::scaleOf(double value) const
{
    // Maps the value to a negative scale that never reaches 0 inside the range, because a tenth of
    // the span is added first. For a range of 0 to 100, d is 10 and the divisor -90: 80 gives 90 /
    // -90 = -1, and 0 gives 10 / -90, about -0.11. An empty range would divide by zero and answers
    // 0 instead.
    const double minimum = getMinFloat();
    const double span = getMaxFloat() - minimum;
    const double d = span / 10.0;
    if (d - span == 0.0) return 0.0;
    return (value - minimum + d) / (d - span);
}

void PMixerGroupValue::setFloat(float newNumber)
{
    // NaN would pass the comparison below as a change every time. A number that equals the current
    // one after bounding ends here too, without a new scale or a notice.
    if (std::isnan(newNumber)) return;
    const float bounded = boundFloat(newNumber);
    if (bounded == getFloat()) return;
    // Stored before it is told, so that dependents read the new scale.
    scale = scaleOf(bounded);
    UFloatValue::setFloat(bounded);
}

void PMixerGroupValue::setScale(double number)
{
    const double minimum = getMinFloat();
    const double span = getMaxFloat() - minimum;
    const double d = span / 10.0;
    // The inverse of scaleOf: in a range of 0 to 100 a scale of -1 gives -1 * -90 + 0 - 10 = 80.
    // Going through setFloat bounds the result and computes the scale again from the bounded
    // number.
    setFloat(static_cast<float>(number * (d - span) + minimum - d));
}

bool PMixerGroupValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeFloat(getFloat()) && stream->writeDouble(scale) && stream->writeDouble(ratio);
}

bool PMixerGroupValue::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // Read into locals first, so that a stream that ends early leaves the value as it was. The
    // order is that of writeBinary: number, scale, ratio.
    float value = 0.0f;
    double readScale = 0.0;
    double readRatio = 0.0;
    if (!stream || !stream->readFloat(value) || !stream->readDouble(readScale) || !stream->readDouble(readRatio))
        return false;
    scale = readScale;
    ratio = readRatio;
    // Comes last, so that dependents told of the number already find the ratio read. If the number
    // differs from the current one, setFloat replaces the scale just read with one computed from
    // the range.
    setFloat(value);
    return true;
}

bool PMixerGroupValue::readLegacy(Veltraxon::FStreamer& stream)
{
    // The legacy layout holds the number as a 32-bit integer where readBinary expects a float;
    // scale and ratio follow in the same order.
    int32 value = 0;
    double readScale = 0.0;
    double readRatio = 0.0;
    if (!stream.readInt32(value) || !stream.readDouble(readScale) || !stream.readDouble(readRatio)) return false;
    scale = readScale;
    ratio = readRatio;
    setFloat(static_cast<float>(value));
    return true;
}

bool PMixerGroupValue::storeAttributes(FAttributes& attributes)
{
    attributes.setFloat("Value", getFloat());
    attributes.setFloat("Scale", scale);
    attributes.setFloat("Ratio", ratio);
    return true;
}

bool PMixerGroupValue::restoreAttributes(FAttributes& attributes)
{
    double number = 0.0;
    // A missing attribute leaves its member as it is. The number comes last, as in readBinary,
    // since setting it notifies and may compute the scale anew.
    if (attributes.getFloat("Scale", number)) scale = number;
    if (attributes.getFloat("Ratio", number)) ratio = number;
    if (attributes.getFloat("Value", number)) setFloat(static_cast<float>(number));
    return true;
}

// ---------------------------------------------------------------------------
// Construction

PMixerDevice::PMixerDevice(const char8* name) : PDevice(name), selection(new PDeviceChannelValue(this)) {}

// The selection value is made new rather than shared, because it points back to its device for its
// range and its text.
PMixerDevice::PMixerDevice(const PMixerDevice& other)
    : PDevice(other), Veltraxon::IMixerSelection(), orderDirty(other.orderDirty), mixerView(other.mixerView),
      selection(new PDeviceChannelValue(this)), copy(other.copy), paste(other.paste), init(other.init),
      meterFast(other.meterFast), meterHold(other.meterHold), meterHoldMode(other.meterHoldMode)
{
}

PMixerDevice::~PMixerDevice()
{
    // A selection message may still be waiting for this device, and it must not be delivered to a
    // destroyed object.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    for (int32 i = 0; i < countChannels(); ++i)
        if (PMixerChannel* channel = asMixerChannel(getChannel(i)); channel && channel->getOwner() == this)
            channel->setOwner(nullptr);
    // A control may still hold the selection value: it must reach no dead device.
    if (selection->getOwner() == this) selection->setFormatter(nullptr, 0, false);
    // Cleared before the reference is given up: if a control keeps the value alive, its getMax and
    // toString then see no device and fall back to 0 and the plain number.
    selection->setDevice(nullptr);
    selection->releaseRef();
}

tresult PMixerDevice::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    // The cast matters, as the interface is a base of its own and may sit at another address than
    // the device. The caller owns the reference added here.
    if (Veltraxon::iidEqual(queried, Veltraxon::IMixerSelection::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMixerSelection*>(this);
        return Veltraxon::kResultOk;
    }
    return PDevice::queryInterface(queried, obj);
}

// ---------------------------------------------------------------------------
// Messages and values

void PMixerDevice::update(CmObject* sender, int32 code)
{
    if (sender && sender->isA("UValue") && static_cast<UValue*>(sender)->getTag() == kSelectedTag)
    {
        // A control moved the value; selecting from code moves it itself.
        if (code != UValue::kChanged || selectingFromCode) return;
        // The message carries no index: notify reads the selection value on delivery, so the
        // value's latest number counts.
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kChangeSelection), false);
        return;
    }
    PDevice::update(sender, code);
}

// Answers -1 for a message that is not a group command, which lets notify pass it on, and 1 for
// one that is. "CanInterpret" only asks and changes nothing; "Interpret" carries the command out.
int32 PMixerDevice::interpretGroupCommand(FMessage& message)
{
    const bool asking = message.isMessage("CanInterpret");
    if (!asking && !message.isMessage("Interpret")) return -1;
    CmObject* object = message.getObject("Action");
    const GAction* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
    if (!action || !(action->getCategory() == "Mixer")) return -1;
    const bool link = action->getName() == kLinkChannels;
    if (!link && !(action->getName() == kUnlinkChannels)) return -1;
    if (asking) return 1;
    if (link)
        groupSelectedChannels();
    else
        ungroupSelected();
    return 1;
}

bool PMixerDevice::notify(FMessage& message)
{
    if (const int32 answer = interpretGroupCommand(message); answer >= 0) return answer != 0;
    if (message.isMessage(kChangeSelection))
    {
        selectChannel(getChannel(selection->getValue()), true, kModeExclusive);
        return true;
    }
    return PDevice::notify(message);
}

UValue* PMixerDevice::linked(UValue* value, int32 tag)
{
    // Binds only when owner or tag differ, so asking again for a value that is already bound
    // leaves it untouched. Null passes through.
    if (value && (value->getOwner() != this || value->getTag() != tag)) bindOwnValue(*value, tag);
    return value;
}

UValue* PMixerDevice::getParameterByTag(int32 tag)
{
    switch (tag)
    {
    case kSelectedTag:
        return linked(selection, tag);
    case kSoloDisplayTag:
        // The manager owns both indicators: a click on one clears all.
        return PSoloManager::instance().getSoloDisplay();
    case kMuteDisplayTag:
        return PSoloManager::instance().getMuteDisplay();
    case kCopyTag:
        return linked(&copy, tag);
    case kPasteTag:
        return linked(&paste, tag);
    case kInitTag:
    case kInitAliasTag:
        return linked(&init, tag);
    case kMeterFastTag:
        return linked(&meterFast, tag);
    case kMeterHoldTag:
        return linked(&meterHold, tag);
    case kMeterHoldModeTag:
        return linked(&meterHoldMode, tag);
    default:
        return linked(PDevice::getParameterByTag(tag), tag);
    }
}

UValue* PMixerDevice::findValueByPath(const char8* path)
{
    // Names in the table take the route through getParameterByTag, so a value found by path is
    // bound just like one found by tag. The two view values exist only with a mixer view; without
    // one, their names go on to the base class.
    if (!path) return nullptr;
    for (const PathTag& row : kPathTags)
        if (std::strcmp(path, row.name) == 0) return getParameterByTag(row.tag);
    if (std::strcmp(path, "soloDisplay") == 0) return PSoloManager::instance().getSoloDisplay();
    if (std::strcmp(path, "muteDisplay") == 0) return PSoloManager::instance().getMuteDisplay();
    if (mixerView && (std::strcmp(path, "viewInputs") == 0 || std::strcmp(path, "viewOutputs") == 0))
        return mixerView->getValue(path);
    return PDevice::findValueByPath(path);
}

// ---------------------------------------------------------------------------
// Automation switches

bool PMixerDevice::setWriteEnabled(bool on)
{
    // Writing stays on only where an automation track takes it: those that
    // have none get theirs first.
    if (on)
        for (int32 i = 0; i < countChannels(); ++i)
            MAutomationTools::giveAutomationTrack(getChannel(i));
    // A second pass, begun only after every channel has been offered its track.
    for (int32 i = 0; i < countChannels(); ++i)
        if (PDeviceNode* channel = getChannel(i))
            channel->getWriteEnableValue()->setValueAndUpdate(on ? 1 : 0);
    return true;
}

bool PMixerDevice::isWriteEnabled() const
{
    // One writing channel is enough for true, so the answer can be true while others are off; with
    // no channels it is false. The cast is there because the channel access is not const.
    auto* self = const_cast<PMixerDevice*>(this);
    for (int32 i = 0; i < self->countChannels(); ++i)
        if (PDeviceNode* channel = self->getChannel(i); channel && channel->isWriteEnabled()) return true;
    return false;
}

bool PMixerDevice::setReadEnabled(bool on)
{
    for (int32 i = 0; i < countChannels(); ++i)
        if (PDeviceNode* channel = getChannel(i))
            channel->getReadEnableValue()->setValueAndUpdate(on ? 1 : 0);
    return true;
}

bool PMixerDevice::isReadEnabled() const
{
    auto* self = const_cast<PMixerDevice*>(this);
    for (int32 i = 0; i < self->countChannels(); ++i)
        if (PDeviceNode* channel = self->getChannel(i); channel && channel->isReadEnabled()) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Views, features, loading

CmObject* PMixerDevice::createView(int32 /*kind*/, int32 /*flags*/)
{
    return nullptr;
}

bool PMixerDevice::hasProperty(const char8* /*name*/)
{
    return false;
}

void PMixerDevice::restoreDone()
{
    // The IDs are made unique before any channel finishes its own restoring, so that no channel's
    // restoreDone runs while duplicates remain.
    if (PDeviceNode* folder = getChannelsNode()) folder->makeChildIDsUnique();
    for (int32 i = 0; i < countChannels(); ++i)
        if (PDeviceNode* channel = getChannel(i)) channel->restoreDone();
}

void PMixerDevice::projectLoaded()
{
    for (int32 i = 0; i < countChannels(); ++i)
        if (PDeviceNode* channel = getChannel(i)) channel->projectLoaded();
}

// ---------------------------------------------------------------------------
// Channels

bool PMixerDevice::addChannel(PDeviceNode* node)
{
    const bool done = PDevice::addChannel(node);
    if (done) deferChanged(1);
    return done;
}

bool PMixerDevice::insertChannel(PDeviceNode* node, int32 index)
{
    const bool done = PDevice::insertChannel(node, index);
    if (!done) return false;
    // Its order changes reach the device, which sorts on its next pass.
    if (PMixerChannel* channel = asMixerChannel(node)) channel->setOwner(this);
    deferChanged(1);
    return true;
}

bool PMixerDevice::removeChannel(PDeviceNode* node)
{
    const bool done = PDevice::removeChannel(node);
    if (!done) return false;
    // The owner is cleared only if it is this device; a channel that has since been given another
    // owner keeps it.
    if (PMixerChannel* channel = asMixerChannel(node); channel && channel->getOwner() == this)
        channel->setOwner(nullptr);
    deferChanged(1);
    return true;
}

bool PMixerDevice::removeChannelAt(int32 index)
{
    const bool done = PDevice::removeChannelAt(index);
    if (done) deferChanged(1);
    return done;
}

// The index of the first other mixer channel whose order is equal or higher, or -1 if there is
// none. With orders 1, 3, 5 a new channel of order 3 gets index 1, ahead of its equal. A node that
// is no mixer channel counts as order 0.
int32 PMixerDevice::orderedIndexFor(PDeviceNode* channel)
{
    PMixerChannel* mixerChannel = asMixerChannel(channel);
    const int32 order = mixerChannel ? mixerChannel->getOrder() : 0;
    for (int32 i = 0; i < countChannels(); ++i)
    {
        PMixerChannel* other = asMixerChannel(getChannel(i));
        if (other && other != channel && other->getOrder() >= order) return i;
    }
    return -1;
}

bool PMixerDevice::insertChannelInOrder(PDeviceNode* channel)
{
    if (!channel) return false;
    return insertChannel(channel, orderedIndexFor(channel));
}

// Takes out each channel that ranks below its left neighbour, inserts it in order and starts again
// from the front. With orders 2, 3, 1 the last is out of place and goes to index 0, giving 1, 2,
// 3. Pairs with a node that is no mixer channel are left as they are. The base class's remove and
// insert are called directly, so the owner stays set and dependents get one notice at the end,
// even if nothing moved.
bool PMixerDevice::sortChannels()
{
    bool moved = false;
    for (int32 i = 1; i < countChannels();)
    {
        PMixerChannel* previous = asMixerChannel(getChannel(i - 1));
        PMixerChannel* channel = asMixerChannel(getChannel(i));
        if (!previous || !channel || channel->getOrder() >= previous->getOrder())
        {
            ++i;
            continue;
        }
        // The folder's reference comes back to us and goes in again.
        if (!PDevice::removeChannel(channel)) break;
        if (!PDevice::insertChannel(channel, orderedIndexFor(channel)))
        {
            // The channel is in no list now, so the reference that came back with its removal has
            // to be released here.
            channel->releaseRef();
            break;
        }
        moved = true;
        i = 1;
    }
    orderDirty = false;
    changed(1);
    return moved;
}

// ---------------------------------------------------------------------------
// Selection

bool PMixerDevice::isSelected(PDeviceNode* channel)
{
    if (PMixerChannel* mixerChannel = asMixerChannel(channel)) return mixerChannel->isSelected();
    return channel && channel->getParameterValue(kSelectedTag) != 0;
}

void PMixerDevice::setSelected(PDeviceNode* channel, bool on)
{
    if (PMixerChannel* mixerChannel = asMixerChannel(channel))
        mixerChannel->setSelected(on);
    else if (channel)
        channel->setParameterValue(kSelectedTag, on ? 1 : 0);
}

PDeviceNode* PMixerDevice::getSelectedChannel(int32 n)
{
    if (n < 0) return nullptr;
    for (int32 i = 0; i < countChannels(); ++i)
    {
        PDeviceNode* channel = getChannel(i);
        // n is counted down only at selected channels, because the left side is tested first. With
        // channels 1 and 4 selected, n = 1 drops to 0 at channel 1 and matches at channel 4.
        if (isSelected(channel) && n-- == 0) return channel;
    }
    return nullptr;
}

int32 PMixerDevice::selectionModeFromModifiers(int32 keys)
{
    // Shift is tested first, so Shift and Command together extend the range.
    if (keys & kShiftKey) return kModeRange;
    if (keys & kCommandKey) return kModeToggle;
    return kModeExclusive;
}

void PMixerDevice::setSelectionIndex(int32 index)
{
    // The flag is up just while the value notifies, so that update does not post a selection
    // message for a move the code made itself.
    selectingFromCode = true;
    selection->setValue(index);
    selectingFromCode = false;
}

void PMixerDevice::selectChannel(PDeviceNode* channel, bool select, int32 mode)
{
    if (!channel) return;
    if (mode == kModeUnset)
    {
        // The shared mode serves one selection: it is taken and reset at once, so the next call
        // without a mode is exclusive again unless someone sets it anew.
        int32& shared = PMixerChannel::processSelectionMode();
        mode = shared != kModeUnset ? shared : kModeExclusive;
        shared = kModeUnset;
    }
    if (select) setSelectionIndex(indexOfChannel(channel));
    switch (mode)
    {
    case kModeToggle:
        // Nothing is flipped here: the caller passes the state the channel is to have. The other
        // channels keep theirs.
        setSelected(channel, select);
        break;
    case kModeExclusive:
        for (int32 i = 0; i < countChannels(); ++i)
            if (PDeviceNode* each = getChannel(i)) setSelected(each, each == channel);
        break;
    case kModeRange:
        if (select)
            extendSelection(channel);
        else
            setSelected(channel, false);
        break;
    default:
        break;
    }
}

// The channel's own "mixerIndex" goes before its place in the list. The fallback is -2 rather than
// -1, because extendSelection accepts positions from -1 up and must pass over a channel that has
// none.
int32 PMixerDevice::positionOf(PDeviceNode* channel)
{
    if (UValue* index = channel->findValueByPath("mixerIndex")) return index->getValue();
    const int32 index = indexOfChannel(channel);
    return index >= 0 ? index : -2;
}

// Selects the channels strictly between the clicked one and the anchor, which is the first other
// selected channel in list order. With the anchor at 2 and a click at 5, the first pass selects 3
// and 4.
void PMixerDevice::extendSelection(PDeviceNode* clicked)
{
    const int32 clickedPosition = positionOf(clicked);
    int32 anchor = -1;
    bool anchorFound = false;
    bool selectedAny = false;
    for (int32 i = 0; i < countChannels(); ++i)
    {
        PDeviceNode* channel = getChannel(i);
        if (!channel) continue;
        const int32 position = positionOf(channel);
        if (!anchorFound && channel != clicked && position >= -1 && isSelected(channel))
        {
            // Kept apart from anchorFound, since -1 is also a position a channel can have. Such a
            // channel takes the anchor, and the range then stays empty.
            anchor = position;
            anchorFound = true;
        }
        if (anchor >= 0 && anchor < position && position < clickedPosition)
        {
            setSelected(channel, true);
            selectedAny = true;
        }
    }
    // The second pass serves a click before the anchor: with the anchor at 5 and a click at 1 it
    // selects 2, 3 and 4. It is not needed once the first pass has selected something.
    if (selectedAny || anchor < 0 || clickedPosition < -1) return;
    for (int32 i = 0; i < countChannels(); ++i)
    {
        PDeviceNode* channel = getChannel(i);
        if (!channel) continue;
        const int32 position = positionOf(channel);
        if (position >= -1 && clickedPosition < position && position < anchor) setSelected(channel, true);
    }
}

// ---------------------------------------------------------------------------
// Groups

CmArray& PMixerDevice::groups()
{
    // The list owns its groups from the start, so that the static group
    // operations release what they remove even before any device exists.
    static CmArray& list = []() -> CmArray&
    {
        static CmArray made(0, 10);
        made.ownership = 1;
        return made;
    }();
    return list;
}

int32 PMixerDevice::countGroups()
{
    return groups().count();
}

PMixerGroup* PMixerDevice::getGroup(int32 index)
{
    return static_cast<PMixerGroup*>(groups().at(index));
}

PMixerGroup* PMixerDevice::findGroup(const ConstString& name)
{
    for (int32 i = 0; i < countGroups(); ++i)
        if (sameName(getGroup(i)->getName(), name)) return getGroup(i);
    return nullptr;
}

PMixerGroup* PMixerDevice::findGroupOfChannel(const PMixerChannel* channel)
{
    for (int32 i = 0; i < countGroups(); ++i)
        if (getGroup(i)->contains(channel)) return getGroup(i);
    return nullptr;
}

void PMixerDevice::makeGroupNameUnique(PMixerGroup* group)
{
    if (!group) return;
    // The group itself is left out of the comparison, so the check works whether or not it is
    // already in the list.
    auto nameTaken = [group](const ConstString& name)
    {
        for (int32 i = 0; i < countGroups(); ++i)
            if (getGroup(i) != group && sameName(getGroup(i)->getName(), name)) return true;
        return false;
    };
    const String base(group->getName());
    if (!nameTaken(base)) return;
    String candidate;
    for (int32 counter = 1;; ++counter)
    {
        // Built from the original name each time, so the numbers do not pile up: if "A" and "A 1"
        // are taken, the result is "A 2".
        candidate.printf(u"%s %d", base.text16(), counter);
        if (!nameTaken(candidate)) break;
    }
    group->setName(candidate.text16());
}

void PMixerDevice::addGroup(PMixerGroup* group)
{
    if (!group) return;
    if (findGroup(group->getName())) makeGroupNameUnique(group);
    // The list takes over the caller's reference. The name is settled before this, so no two
    // groups in the list share one through this call.
    groups().add(group);
}

void PMixerDevice::removeGroup(PMixerGroup* group)
{
    // Null and groups that are not in the list are ignored, so callers can pass on the result of a
    // search unchecked.
    if (!group || !groups().containsIdentical(group)) return;
    // The members are let go first, because removing the group from the owning list releases it.
    group->clearChannels();
    groups().remove(group);
}

void PMixerDevice::removeAllGroups()
{
    // Each call shortens the list, so index 0 is the next group every time.
    while (countGroups() > 0)
        removeGroup(getGroup(0));
}

void PMixerDevice::leaveGroup(PMixerChannel* channel)
{
    PMixerGroup* group = channel ? channel->getGroup() : nullptr;
    if (!group) return;
    group->removeChannel(channel);
    // A group that shrinks below two members is dissolved: of three, two stay grouped; of two, the
    // one left behind is released as well. Groups just made with a single channel are not affected
    // until a member leaves.
    if (group->countChannels() < 2) removeGroup(group);
}

void PMixerDevice::groupSelectedChannels()
{
    std::vector<PMixerChannel*> collected;
    for (int32 i = 0; i < countChannels(); ++i)
    {
        PMixerChannel* channel = asMixerChannel(getChannel(i));
        if (!channel || !channel->isSelected()) continue;
        // Old groups are left before the new one is named. If that dissolves a group called
        // kGroupName, the name is free again and the new group gets it without a number.
        leaveGroup(channel);
        collected.push_back(channel);
    }
    if (collected.empty()) return;
    // Named first, so that the channels read their group number from the
    // name the group keeps.
    auto* group = new PMixerGroup(kGroupName, {});
    addGroup(group);
    for (PMixerChannel* channel : collected)
        group->addChannel(channel);
    // The first channel's group values say which parameters the group links;
    // each is anchored on every member where it stands.
    PMixerChannel* first = collected.front();
    const int32 count = first->countParameters();
    for (int32 i = 0; i < count; ++i)
    {
        const int32 tag = first->getParameterTag(i);
        UValue* value = first->getParameterByTag(tag);
        // Only these two kinds of value can be linked; other parameters of the channel stay
        // independent. All members have joined by now, so anchorAll reaches each of them.
        if (!value || !(value->isA("PMixerGroupValue") || value->isA("PMixerGroupdBValue"))) continue;
        group->addLinkedValueTag(tag);
        group->anchorAll(tag);
    }
}

void PMixerDevice::setChannelGroup(PMixerChannel* channel, const ConstString& name)
{
    if (!channel) return;
    if (name.isEmpty())
    {
        leaveGroup(channel);
        return;
    }
    PMixerGroup* current = channel->getGroup();
    // Without this, setting the same name again could break up a pair: leaving would dissolve the
    // group, and the channel would end up alone in a new one of that name.
    if (current && sameName(current->getName(), name)) return;
    // A channel is in one group at a time.
    leaveGroup(channel);
    PMixerGroup* group = findGroup(name);
    if (!group)
    {
        // The channel joins through the constructor, hence the return before addChannel. The group
        // starts with one member, and later channels given the same name find it and join.
        group = new PMixerGroup(String(name).text16(), {channel});
        addGroup(group);
        return;
    }
    group->addChannel(channel);
}

void PMixerDevice::ungroupSelected()
{
    for (int32 i = 0; i < countChannels(); ++i)
    {
        PDeviceNode* channel = getChannel(i);
        if (!isSelected(channel)) continue;
        // Only the first selected channel counts. If it is in no group the search gives null,
        // removeGroup does nothing, and the groups of other selected channels stay.
        removeGroup(findGroupOfChannel(asMixerChannel(channel)));
        return;
    }
}
