/*
 * Merges the channels of several mixer devices into one list sorted by channel order, and passes
 * global commands on to those devices. Activation collects the sources and builds the list;
 * afterwards the device lives on update calls, where code 1 from a source rebuilds the list and
 * code 2 drops an object that is going away. Sources and channels are held as plain pointers, so
 * the device registers as a dependent of each and must deregister when it lets one go. Automation
 * changes are only marked in update and are evaluated at the next "Idle" message.
 */
#include "audio/standins/ptrackmixerdevice.h"

#include "audio/mixer/qebmixerdevice.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/studio/pstudio.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
// Not counted: the destructor clears it, and createInstance does so when the studio refuses the
// device.
PTrackMixerDevice* gTrackMixerDevice = nullptr;

// The list is an array with room for 128 channels that grows by 128.
constexpr size_t kTrackMixerListStep = 128;

// After the audio mixer's record, whose device is the first source.
FInitializer gTrackMixerRecord(&PTrackMixerDevice::createInstance, PTrackMixerDevice::kRecordName,
                               "QEBMixerDevice");
} // namespace

PTrackMixerDevice::PTrackMixerDevice() : PMixerDevice("Track Mixer")
{
    channels.reserve(kTrackMixerListStep);
    resetChannels.setFormatter(this, kResetChannelsTag, false);
    readAll.setFormatter(this, kReadAllTag, false);
    writeAll.setFormatter(this, kWriteAllTag, false);
}

PTrackMixerDevice::~PTrackMixerDevice()
{
    // Another device may have been put in place through setInstance, and that one must stay.
    if (gTrackMixerDevice == this) gTrackMixerDevice = nullptr;
    for (UValue* value : {&resetChannels, &readAll, &writeAll})
        value->setFormatter(nullptr, 0, false);
    // Emptying the list before the call makes watchChannels see every channel as dropped, so none
    // keeps this device as a dependent.
    const std::vector<PMixerChannel*> watched = channels;
    channels.clear();
    watchChannels(watched);
    // Each removal shortens the vector, so front is always the next source; the break rules out an
    // endless loop if a removal fails.
    while (!sources.empty())
        if (!removeSource(sources.front())) break;
}

PTrackMixerDevice* PTrackMixerDevice::getInstance()
{
    return gTrackMixerDevice;
}

PTrackMixerDevice* PTrackMixerDevice::setInstance(PTrackMixerDevice* device)
{
    PTrackMixerDevice* before = gTrackMixerDevice;
    gTrackMixerDevice = device;
    return before;
}

int32& PTrackMixerDevice::commandMode()
{
    static int32 mode = kAllChannels;
    return mode;
}

void PTrackMixerDevice::createInstance()
{
    PStudio* studio = PStudio::instance();
    if (!studio || gTrackMixerDevice) return;
    auto* device = new PTrackMixerDevice;
    // Set before addDevice so that code reached from there already finds the instance; a refusal
    // takes it back.
    setInstance(device);
    // The studio takes over the reference and activates the device with the
    // others.
    if (!studio->addDevice(device, kStudioFlags))
    {
        setInstance(nullptr);
        device->releaseRef();
        return;
    }
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kDefaultsGroup, 0, true))
        {
            // An empty group receives the current mode as its first value. Otherwise the stored
            // mode is read straight into the static that commandMode returns by reference.
            if (group->isEmpty())
                group->setInt(kCommandModeKey, commandMode());
            else
                group->getInt(kCommandModeKey, commandMode());
        }
}

bool PTrackMixerDevice::activatePorts()
{
    // The audio mixer is added first, which settles ties: when an audio and a MIDI channel have
    // the same order, the audio channel is listed first.
    if (QEBMixerDevice* audio = QEBMixerDevice::getInstance()) addSource(audio);
    if (PStudio* studio = PStudio::instance())
        if (PDevice* midi = studio->findDeviceOfClass("PMidiMixerDevice"); midi && midi->isA("PMixerDevice"))
            addSource(static_cast<PMixerDevice*>(midi));
    rebuildChannelList();
    return PMixerDevice::activatePorts();
}

bool PTrackMixerDevice::deactivatePorts()
{
    // The sources go without touching the list, which is then emptied and unwatched in one step
    // below.
    while (!sources.empty())
        if (!removeSource(sources.front())) break;
    const std::vector<PMixerChannel*> before = channels;
    channels.clear();
    watchChannels(before);
    return PMixerDevice::deactivatePorts();
}

// ---------------------------------------------------------------------------
// Sources

bool PTrackMixerDevice::addSource(PMixerDevice* device)
{
    if (!device || device == this || std::find(sources.begin(), sources.end(), device) != sources.end())
        return false;
    sources.push_back(device);
    // This is what brings the source's changes to update.
    device->addDependent(this);
    return true;
}

bool PTrackMixerDevice::removeSource(PMixerDevice* device)
{
    auto found = std::find(sources.begin(), sources.end(), device);
    if (found == sources.end()) return false;
    sources.erase(found);
    // The source's channels stay listed here; callers clear or filter the list themselves.
    device->removeDependent(this);
    return true;
}

// ---------------------------------------------------------------------------
// The merged list

PDeviceNode* PTrackMixerDevice::getChannel(int32 index)
{
    if (index < 0 || index >= countChannels()) return nullptr;
    return channels[static_cast<size_t>(index)];
}

int32 PTrackMixerDevice::indexOfChannel(PDeviceNode* channel)
{
    if (!channel) return -1;
    // A different object that isEqual accepts also counts, and the first match wins.
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i] == channel || channels[i]->isEqual(channel)) return static_cast<int32>(i);
    return -1;
}

void PTrackMixerDevice::insertChannel(PMixerChannel* channel)
{
    // Refusing a duplicate also keeps this device from registering twice with the same channel.
    if (!channel || std::find(channels.begin(), channels.end(), channel) != channels.end()) return;
    if (channels.size() == channels.capacity()) channels.reserve(channels.size() + kTrackMixerListStep);
    const int32 position = channel->getOrder();
    // The new channel lands behind those of equal order: with orders 1, 3, 3, 5 a new 3 goes in at
    // index 3, before the 5.
    auto greater =
        std::find_if(channels.begin(), channels.end(),
                     [position](const PMixerChannel* each) { return each->getOrder() > position; });
    channels.insert(greater, channel);
    channel->addDependent(this);
    deferChanged(1);
}

void PTrackMixerDevice::rebuildChannelList()
{
    // The old list is kept to tell whether anything changed and which channels to stop watching.
    const std::vector<PMixerChannel*> before = channels;
    channels.clear();
    if (!listSuspended)
    {
        for (PMixerDevice* source : sources)
            for (int32 i = 0; i < source->countChannels(); ++i)
            {
                PDeviceNode* node = source->getChannel(i);
                // Input channels are never shown; output channels are.
                if (!node || !node->isA("PMixerChannel") || node->isTypeOf("QEBInputChannel")) continue;
                if (channels.size() == channels.capacity())
                    channels.reserve(channels.size() + kTrackMixerListStep);
                channels.push_back(static_cast<PMixerChannel*>(node));
            }
        // Inserting each before the first of a greater position is a stable
        // sort of the sources' channels in order.
        std::stable_sort(channels.begin(), channels.end(),
                         [](const PMixerChannel* a, const PMixerChannel* b)
                         { return a->getOrder() < b->getOrder(); });
    }
    // The comparison respects order, so a mere reordering is announced too, although watchChannels
    // then finds nothing to add or remove.
    if (channels != before)
    {
        watchChannels(before);
        deferChanged(1);
    }
}

void PTrackMixerDevice::watchChannels(const std::vector<PMixerChannel*>& before)
{
    // Every listed channel tells this device when it goes.
    std::vector<PMixerChannel*> now(channels);
    // set_difference needs sorted input, so copies are sorted by pointer and the display order is
    // left alone. Going from A, B to B, C deregisters from A and registers with C, while B is not
    // touched and so is never registered twice.
    std::vector<PMixerChannel*> old(before);
    std::sort(now.begin(), now.end());
    std::sort(old.begin(), old.end());
    std::vector<PMixerChannel*> changes;
    std::set_difference(old.begin(), old.end(), now.begin(), now.end(), std::back_inserter(changes));
    for (PMixerChannel* channel : changes)
        channel->removeDependent(this);
    changes.clear();
    std::set_difference(now.begin(), now.end(), old.begin(), old.end(), std::back_inserter(changes));
    for (PMixerChannel* channel : changes)
        channel->addDependent(this);
}

void PTrackMixerDevice::suspendChannelList()
{
    const std::vector<PMixerChannel*> before = channels;
    channels.clear();
    watchChannels(before);
    deferChanged(1);
    // From here on rebuildChannelList yields an empty list, whatever the sources report, until the
    // list is resumed.
    listSuspended = true;
}

void PTrackMixerDevice::resumeChannelList()
{
    // Suspensions do not nest: one resume ends any number of them. The rebuild picks up what
    // changed in the sources meanwhile.
    if (!listSuspended) return;
    listSuspended = false;
    rebuildChannelList();
}

UValue* PTrackMixerDevice::getParameterByTag(int32 tag)
{
    switch (tag)
    {
    case kReadAllTag:
        return &readAll;
    case kWriteAllTag:
        return &writeAll;
    // These two tags are answered with null here instead of reaching the base class.
    case kWriteEnableTag:
    case kReadEnableTag:
        return nullptr;
    default:
        return PMixerDevice::getParameterByTag(tag);
    }
}

UValue* PTrackMixerDevice::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    // The device's own names are tried first and so hide equal names in the base class and the
    // sources. Among the sources, the one added first wins.
    const std::pair<const char8*, UValue*> own[] = {
        {"readAll", &readAll},
        {"writeAll", &writeAll},
        {"AllInsertsBypass", &allInsertsBypass},
        {"AllSendsBypass", &allSendsBypass},
        {"AllEQBypass", &allEQBypass},
        {"initAll", &resetChannels},
    };
    for (const auto& [name, value] : own)
        if (std::strcmp(path, name) == 0) return value;
    if (UValue* value = PMixerDevice::findValueByPath(path)) return value;
    for (PMixerDevice* source : sources)
        if (UValue* value = source->findValueByPath(path)) return value;
    return nullptr;
}

void PTrackMixerDevice::refreshAutomationState()
{
    // While the flag is set, update ignores changes of the two switches. Otherwise showing that
    // one source reads automation would switch reading on in all of them. The old value is
    // restored so that a nested call does not end the guard early.
    const bool was = refreshingAutomation;
    refreshingAutomation = true;
    readAll.setValue(0);
    writeAll.setValue(0);
    // A switch shows 1 as soon as one source has it on, and 0 when none has or there are no
    // sources.
    for (PMixerDevice* source : sources)
    {
        if (source->isReadEnabled()) readAll.setValue(1);
        if (source->isWriteEnabled()) writeAll.setValue(1);
    }
    refreshingAutomation = was;
}

bool PTrackMixerDevice::notify(FMessage& message)
{
    if (message.isMessage("Idle") && automationStale)
    {
        // Cleared before the refresh, so a change reported during it asks for another one. Any
        // number of changes between two idle messages costs a single refresh.
        automationStale = false;
        refreshAutomationState();
    }
    return PMixerDevice::notify(message);
}

void PTrackMixerDevice::resetAsked()
{
    // Setting the value back to 0 below can arrive here again through update; this test keeps the
    // question from being asked twice.
    if (resetChannels.getValue() == 0) return;
    const int32 answer = UAlert::ask(u"Do you want to reset all Channels or only selected Channels?",
                                     u"Reset All", u"Reset Selected", u"Cancel");
    // Answer 1 resets all channels and answer 2 passes true for the selected ones; any other
    // answer only puts the switch back.
    if (answer == 1 || answer == 2)
        for (PMixerDevice* source : sources)
            source->resetChannels(answer == 2);
    resetChannels.setValue(0);
}

void PTrackMixerDevice::update(CmObject* sender, int32 code)
{
    if (code == kAutomationChanged)
    {
        automationStale = true;
        return;
    }
    // A switch changed from outside is forced on every source, even those that differed before.
    if (code == 1 && (sender == &readAll || sender == &writeAll))
    {
        if (refreshingAutomation) return;
        const bool on = static_cast<UValue*>(sender)->getValue() > 0;
        for (PMixerDevice* source : sources)
        {
            if (sender == &readAll)
                source->setReadEnabled(on);
            else
                source->setWriteEnabled(on);
        }
        return;
    }
    if (code == 1 && sender == &resetChannels)
    {
        resetAsked();
        return;
    }
    // The sender is only compared by address here, so nothing is called on an object that may be
    // going away.
    const bool fromSource = sender && std::any_of(sources.begin(), sources.end(),
                                                  [sender](PMixerDevice* each)
                                                  { return static_cast<CmObject*>(each) == sender; });
    if (code == 1 && fromSource) rebuildChannelList();
    if (code == 2 && sender)
    {
        if (fromSource)
            for (PMixerDevice* source : sources)
                if (static_cast<CmObject*>(source) == sender)
                {
                    // Its channels go with it; the device is not asked again.
                    const std::vector<PMixerChannel*> before = channels;
                    // The owner decides which channels go, so those of the other sources keep
                    // their places.
                    std::erase_if(channels,
                                  [source](PMixerChannel* each) { return each->getOwner() == source; });
                    watchChannels(before);
                    // This erases from the vector the loop runs over, so the loop must end right
                    // after it.
                    removeSource(source);
                    break;
                }
        // Covers a single channel that goes by itself; left in the list, its pointer would dangle.
        auto gone = std::find(channels.begin(), channels.end(), sender);
        if (gone != channels.end()) channels.erase(gone);
    }
    PMixerDevice::update(sender, code);
}
