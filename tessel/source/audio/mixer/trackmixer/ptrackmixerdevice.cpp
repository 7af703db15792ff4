/*
 * Merges the channels of the audio mixer and an optional MIDI mixer into one list ordered by
 * channel position, and passes selections, switches and automation states between that list and
 * the source devices. Activation registers the sources, creates the attribute set and builds the
 * list; deactivation undoes this. Afterwards notices arriving in update() keep the list current,
 * while slower work waits for the idle message in notify(). The device also saves the attribute
 * set and the preset list, whose channel paths stay deferred until the channels exist.
 */
#include "audio/mixer/trackmixer/ptrackmixerdevice.h"

#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/trackmixer/ptrackmixerattributesset.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "gui/dialogs/ualert.h"
#include "gui/presets/fpresetlist.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/studio/pstudio.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
PTrackMixerDevice* gTrackMixerDevice = nullptr;
PMixerDevice* gMidiMixer = nullptr;

// The list is an array with room for 128 channels that grows by 128.
constexpr size_t kTrackMixerListStep = 128;

// After the audio mixer's record, whose device is the first source.
FInitializer gTrackMixerRecord(&PTrackMixerDevice::createInstance, PTrackMixerDevice::kRecordName,
                               "QEBMixerDevice");
} // namespace

QUIVRA_SEAM(pTrackMixerSetMidiMixerSeam, "PTrackMixerDevice::setMidiMixer", "tessel_midi");

// Room for the first 128 channels is reserved at once. The three formatted values name this device
// as their formatter, which is why the destructor has to detach them.
PTrackMixerDevice::PTrackMixerDevice()
    : PMixerDevice("Track Mixer"), presetList(new FPresetList(kPresetListName))
{
    channels.reserve(kTrackMixerListStep);
    resetChannels.setFormatter(this, kResetChannelsTag, false);
    readAll.setFormatter(this, kReadAllTag, false);
    writeAll.setFormatter(this, kWriteAllTag, false);
}

// Detaches in steps: the global pointer, the formatters, the watched channels, then the sources.
// With the list emptied first, watchChannels() sees every former channel as dropped and ends its
// dependency on this device.
PTrackMixerDevice::~PTrackMixerDevice()
{
    if (gTrackMixerDevice == this) gTrackMixerDevice = nullptr;
    for (UValue* value : {&resetChannels, &readAll, &writeAll})
        value->setFormatter(nullptr, 0, false);
    const std::vector<PMixerChannel*> watched = channels;
    channels.clear();
    watchChannels(watched);
    // removeSource() erases the front entry, so the loop shrinks the list to nothing; the break
    // keeps a refused removal from looping for ever.
    while (!sources.empty())
        if (!removeSource(sources.front())) break;
    if (attributesSet) attributesSet->releaseRef();
    presetList->releaseRef();
}

tresult PTrackMixerDevice::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IPresetStorage::iid))
    {
        // The caller receives a counted reference of its own, so the count goes up before the
        // pointer is handed out.
        addRef();
        *obj = static_cast<Veltraxon::IPresetStorage*>(this);
        return Veltraxon::kResultOk;
    }
    return PMixerDevice::queryInterface(queried, obj);
}

PTrackMixerDevice* PTrackMixerDevice::getInstance()
{
    return gTrackMixerDevice;
}

// Exchanges the global pointer only; no reference is taken or released. The former device is
// returned so that a caller can put it back.
PTrackMixerDevice* PTrackMixerDevice::setInstance(PTrackMixerDevice* device)
{
    PTrackMixerDevice* before = gTrackMixerDevice;
    gTrackMixerDevice = device;
    return before;
}

// Returned by reference so that createInstance() can let the defaults read straight into it; the
// static keeps one mode for the whole program.
int32& PTrackMixerDevice::commandMode()
{
    static int32 mode = kAllChannels;
    return mode;
}

void PTrackMixerDevice::createInstance()
{
    PStudio* studio = PStudio::instance();
    // A second call finds the instance and does nothing, so there is one registered track mixer at
    // a time.
    if (!studio || gTrackMixerDevice) return;
    auto* device = new PTrackMixerDevice;
    setInstance(device);
    // The studio takes over the reference and activates the device with the
    // others.
    if (!studio->addDevice(device, kStudioFlags))
    {
        // The pointer was published before the studio was asked, so a refusal has to withdraw it
        // before the reference is dropped, or getInstance() would answer a dead device.
        setInstance(nullptr);
        device->releaseRef();
        return;
    }
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kDefaultsGroup, 0, true))
        {
            // An empty group is filled with the current mode; otherwise the stored mode replaces
            // it. If the key is absent from a group with other entries, what remains is up to
            // getInt().
            if (group->isEmpty())
                group->setInt(kCommandModeKey, commandMode());
            else
                group->getInt(kCommandModeKey, commandMode());
        }
}

bool PTrackMixerDevice::activatePorts()
{
    // The audio mixer goes in first. Source order matters later: it decides the order of channels
    // of equal position and which source answers a value path first. addSource() refuses a device
    // already listed, so a repeated activation adds no duplicates.
    if (QEBMixerDevice* audio = QEBMixerDevice::getInstance()) addSource(audio);
    if (PMixerDevice* midi = gMidiMixer) addSource(midi);
    if (attributesSet) attributesSet->releaseRef();
    // The set exists only between activation and deactivation, and setMidiMixer() takes its
    // presence as the sign of an active device.
    attributesSet = new PTrackMixerAttributesSet(this);
    rebuildChannelList();
    return PMixerDevice::activatePorts();
}

// Cleared to null after the release, since many methods test attributesSet before use. The sources
// go next, then the channels, with a copy of the old list so that each channel can be unwatched.
bool PTrackMixerDevice::deactivatePorts()
{
    if (attributesSet) attributesSet->releaseRef();
    attributesSet = nullptr;
    while (!sources.empty())
        if (!removeSource(sources.front())) break;
    const std::vector<PMixerChannel*> before = channels;
    channels.clear();
    watchChannels(before);
    return PMixerDevice::deactivatePorts();
}

// ---------------------------------------------------------------------------
// Sources

void PTrackMixerDevice::setMidiMixer(PMixerDevice* device)
{
    pTrackMixerSetMidiMixerSeam.setInstalled(device != nullptr);
    PMixerDevice* before = gMidiMixer;
    gMidiMixer = device;
    // Only an active device has sources; the next activation takes it.
    PTrackMixerDevice* mixer = gTrackMixerDevice;
    // The global is already updated at this point, so an inactive mixer picks the device up in
    // activatePorts(). Setting the same device again changes nothing.
    if (!mixer || !mixer->attributesSet || before == device) return;
    // Neither call touches the merged list, so one rebuild after both covers an exchange of
    // devices: channels of the old one leave and those of the new one enter in a single change.
    const bool dropped = before && mixer->removeSource(before);
    const bool taken = device && mixer->addSource(device);
    if (dropped || taken) mixer->rebuildChannelList();
}

PMixerDevice* PTrackMixerDevice::getMidiMixer()
{
    return gMidiMixer;
}

bool PTrackMixerDevice::addSource(PMixerDevice* device)
{
    // Refusing this device itself keeps the list from merging into itself and forwarded calls from
    // recursing.
    if (!device || device == this || std::find(sources.begin(), sources.end(), device) != sources.end())
        return false;
    sources.push_back(device);
    device->addDependent(this);
    // Held: a source that goes has let its value go before it says so.
    UValue* selected = device->getSelectionValue();
    if (selected)
    {
        selected->retain();
        selected->addDependent(this);
    }
    // sources and sourceSelections run in parallel, index for index. A device without a selection
    // value therefore still pushes a null, or later entries would belong to the wrong source.
    sourceSelections.push_back(selected);
    return true;
}

bool PTrackMixerDevice::removeSource(PMixerDevice* device)
{
    auto found = std::find(sources.begin(), sources.end(), device);
    if (found == sources.end()) return false;
    // Taken before the erase, which invalidates the iterator; the same index then finds the
    // selection value in the parallel list.
    const auto index = found - sources.begin();
    sources.erase(found);
    if (UValue* selected = sourceSelections[static_cast<size_t>(index)])
    {
        // The dependency ends while the reference taken in addSource() still keeps the value
        // alive; only then is it released.
        selected->removeDependent(this);
        selected->releaseRef();
    }
    sourceSelections.erase(sourceSelections.begin() + index);
    device->removeDependent(this);
    return true;
}

bool PTrackMixerDevice::isSource(const CmObject* object) const
{
    return object &&
           std::any_of(sources.begin(), sources.end(),
                       [object](PMixerDevice* each) { return static_cast<const CmObject*>(each) == object; });
}

// ---------------------------------------------------------------------------
// The merged list

PDeviceNode* PTrackMixerDevice::getChannel(int32 index)
{
    if (index < 0 || index >= countChannels()) return nullptr;
    return channels[static_cast<size_t>(index)];
}

// Matches by identity or by isEqual(), so another node object standing for the same channel is
// found too. The first match wins; null and unknown channels give -1.
int32 PTrackMixerDevice::indexOfChannel(PDeviceNode* channel)
{
    if (!channel) return -1;
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i] == channel || channels[i]->isEqual(channel)) return static_cast<int32>(i);
    return -1;
}

// Adds one channel without a full rebuild; null and channels already listed are ignored. The
// capacity grows in steps of 128: the 129th channel raises it from 128 to 256.
void PTrackMixerDevice::insertChannel(PMixerChannel* channel)
{
    if (!channel || std::find(channels.begin(), channels.end(), channel) != channels.end()) return;
    if (channels.size() == channels.capacity()) channels.reserve(channels.size() + kTrackMixerListStep);
    const int32 position = channel->getOrder();
    // The first greater position marks the place, so equals keep their order of arrival. With
    // positions 1, 2, 2, 5 a new channel of position 2 goes to index 3, before the 5; with none
    // greater it goes to the end.
    auto greater =
        std::find_if(channels.begin(), channels.end(),
                     [position](const PMixerChannel* each) { return each->getOrder() > position; });
    channels.insert(greater, channel);
    channel->addDependent(this);
    deferChanged(1);
}

// Collects the sources' channels afresh, then compares with the old list, so a notice that changed
// nothing causes no redraw. While suspended the result is an empty list, whatever the sources
// hold.
void PTrackMixerDevice::rebuildChannelList()
{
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
        // The first selected channel is the list's selection; moved without
        // selecting again, so that a selection of several stays.
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i]->isSelected())
            {
                // The break stops at the first selected channel: with channels 2 and 4 selected,
                // the index becomes 2 and channel 4 stays selected.
                setSelectionIndex(static_cast<int32>(i));
                break;
            }
    }
    // Vectors compare by order as well as content, so a mere reordering also sends the notice,
    // although watchChannels() then finds nothing to add or remove.
    if (channels != before)
    {
        watchChannels(before);
        deferChanged(1);
    }
}

// Takes the list as it was and brings the dependencies in line with the list as it is, so
// `channels` must already be changed when this is called. From {A, B} to {B, C}, A is released, C
// is added and B is left alone, which avoids registering it twice.
void PTrackMixerDevice::watchChannels(const std::vector<PMixerChannel*>& before)
{
    // Every listed channel tells this device when it goes.
    std::vector<PMixerChannel*> now(channels);
    std::vector<PMixerChannel*> old(before);
    // std::set_difference needs both ranges sorted alike; the copies are sorted by pointer so that
    // the display order in `channels` is kept.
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

// Empties the list and keeps it empty: later source notices still call rebuildChannelList(), which
// collects nothing until resumeChannelList(). The notice is sent even if the list was empty
// before.
void PTrackMixerDevice::suspendChannelList()
{
    const std::vector<PMixerChannel*> before = channels;
    channels.clear();
    watchChannels(before);
    deferChanged(1);
    listSuspended = true;
}

void PTrackMixerDevice::resumeChannelList()
{
    if (!listSuspended) return;
    // Cleared before the rebuild, which would otherwise leave the list empty.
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
    // Answered with none here instead of by the base class: the merged mixer offers the "all"
    // switches in place of a read or write state of its own.
    case kWriteEnableTag:
    case kReadEnableTag:
        return nullptr;
    default:
        return PMixerDevice::getParameterByTag(tag);
    }
}

// The search goes from the device's own names to the audio mixer's meter selection, the base class
// and finally the sources in order, so a name known in several places resolves to the earliest. A
// missing audio mixer lets "meterSelect" fall through to the later steps.
UValue* PTrackMixerDevice::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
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
    if (std::strcmp(path, "meterSelect") == 0)
        if (QEBMixerDevice* audio = QEBMixerDevice::getInstance())
            return audio->getParameterByTag(kMeterSelectTag);
    if (UValue* value = PMixerDevice::findValueByPath(path)) return value;
    for (PMixerDevice* source : sources)
        if (UValue* value = source->findValueByPath(path)) return value;
    return nullptr;
}

// Each switch shows 1 as soon as one source has the state enabled: with read on in the audio mixer
// and off in the MIDI mixer, readAll becomes 1.
void PTrackMixerDevice::refreshAutomationState()
{
    const bool was = refreshingAutomation;
    // While this is set, update() ignores notices from the two switches. Without it, the interim 0
    // could be passed on and turn automation off in the sources being asked. The former value is
    // restored so that a nested call does not end the guard early.
    refreshingAutomation = true;
    readAll.setValue(0);
    writeAll.setValue(0);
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
        // Cleared before the refresh, so a change reported meanwhile marks the state stale again
        // and is picked up by the next idle pass.
        automationStale = false;
        refreshAutomationState();
    }
    // A load ran to its end before the next idle pass: its channels exist.
    // The windows read their settings again behind the notices this pass
    // queued before (a view type just chosen), which they store first.
    if (message.isMessage("Idle") && attributesSet && attributesSet->isDeferred())
    {
        attributesSet->clearDeferred();
        attributesSet->deferChanged(1);
    }
    // A negative answer means the command was not taken and the base class sees the message; 0 and
    // 1 are final answers.
    if (message.isMessage("Interpret"))
        if (const int32 handled = runMixerCommand(message); handled >= 0) return handled != 0;
    return PMixerDevice::notify(message);
}

// Group commands have the first say, then only actions of the category "Mixer" are considered.
// With no mixer window open such an action counts as handled, with nothing done.
int32 PTrackMixerDevice::runMixerCommand(FMessage& message)
{
    if (const int32 answer = interpretGroupCommand(message); answer >= 0) return answer;
    CmObject* object = message.getObject("Action");
    auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
    if (!action || !(action->getCategory() == "Mixer")) return -1;
    CmArray views(0, 10);
    UDesktop::collectViews(kWindowClass, views);
    if (views.count() == 0) return 1;
    auto* first = static_cast<UView*>(views.at(0));
    auto* last = static_cast<UView*>(views.at(views.count() - 1));
    if (action->getName() == "Windows: Next Mixer")
    {
        // With a single view, first and last are the same and nothing moves.
        if (last != first)
        {
            UWindow* firstWindow = first->getWindow();
            UWindow* lastWindow = last->getWindow();
            if (firstWindow && lastWindow && !lastWindow->isTypeOf(firstWindow->className()))
                UBaseView::windowize(last, UBaseView::kWindowOfItsOwn);
            // The window is asked for again, since windowize() may have given the view another one
            // than lastWindow.
            if (UWindow* window = last->getWindow()) window->bringToFront();
        }
        return 1;
    }
    if (action->getName() == "Windows: Close All")
    {
        // Only windows that belong to their view: a mixer shown inside
        // another window stays.
        std::vector<UWindow*> windows;
        for (int32 i = 0; i < views.count(); ++i)
        {
            auto* view = static_cast<UView*>(views.at(i));
            UWindow* window = view->getWindow();
            auto* base = view->isA("UBaseView") ? static_cast<UBaseView*>(view) : nullptr;
            if (window && base && window->getControllerInterface() == base->getController() &&
                std::find(windows.begin(), windows.end(), window) == windows.end())
                windows.push_back(window);
        }
        // The collected views are dropped before their windows close, so the array does not hold
        // views that are going. The windows were gathered without duplicates, so each is closed
        // once, the last collected first.
        views.removeAll();
        for (auto window = windows.rbegin(); window != windows.rend(); ++window)
            (*window)->close();
        return 1;
    }
    // The window's own commands; the starred category keeps them from coming
    // back here.
    const std::string category = std::string(action->getCategory().text8()) + "*";
    // "Mixer" becomes "Mixer*", which fails the exact comparison above if the view sends the same
    // message on to this device; that inner call answers -1 instead of recursing.
    action->setCategory(category.c_str());
    if (first->notify(message)) return 1;
    return -1;
}

void PTrackMixerDevice::resetAsked()
{
    // Setting the value back to 0 below can bring another notice here, which ends at this test
    // instead of asking twice.
    if (resetChannels.getValue() == 0) return;
    const int32 answer = UAlert::ask(u"Do you want to reset all Channels or only selected Channels?",
                                     u"Reset All", u"Reset Selected", u"Cancel");
    // Answer 1 resets all channels and answer 2 passes true for the selected ones only; any other
    // answer resets nothing. The switch returns to 0 in each case.
    if (answer == 1 || answer == 2)
        for (PMixerDevice* source : sources)
            source->resetChannels(answer == 2);
    resetChannels.setValue(0);
}

// An index outside the list gives a null channel and so no owner, as does an owner that is not a
// mixer device. Callers test for null.
PMixerDevice* PTrackMixerDevice::ownerOfSelected()
{
    auto* channel = static_cast<PMixerChannel*>(getChannel(getSelectionValue()->getValue()));
    return channel ? dynamic_cast<PMixerDevice*>(channel->getOwner()) : nullptr;
}

// Copies the paste state of the given device into this mixer's own switch, so that the switch
// follows the source whose channel was selected or copied.
void PTrackMixerDevice::setPasteFrom(PMixerDevice* device)
{
    if (!device) return;
    if (UValue* theirs = device->getParameterByTag(kPasteTag))
        if (UValue* ours = getParameterByTag(kPasteTag)) ours->setValue(theirs->getValue());
}

void PTrackMixerDevice::sourceSelectionChanged(UValue& value)
{
    auto found = std::find(sourceSelections.begin(), sourceSelections.end(), &value);
    if (found == sourceSelections.end()) return;
    // Valid because both lists share their indices. The value holds an index into the source's own
    // channels, not the merged list, so the channel is fetched from the source and looked up here
    // again.
    PMixerDevice* owner = sources[static_cast<size_t>(found - sourceSelections.begin())];
    PDeviceNode* channel = owner->getChannel(value.getValue());
    // A channel that has just been deselected, or an index that names none, leaves the merged
    // selection as it is.
    if (!channel || !channel->isA("PMixerChannel") || !static_cast<PMixerChannel*>(channel)->isSelected())
        return;
    const int32 index = indexOfChannel(channel);
    if (index < 0) return;
    // Mirrored only: the source selected already, selecting here again would
    // undo a selection of several.
    setSelectionIndex(index);
    setPasteFrom(owner);
}

void PTrackMixerDevice::passSwitch(UValue& value)
{
    switch (value.getTag())
    {
    case kCopyTag:
    case kInitTag:
        // Copy and init act on a nonzero value only; the return to 0 is not forwarded.
        if (value.getValue() == 0) return;
        if (PMixerDevice* owner = ownerOfSelected())
        {
            // The paste state is read back afterwards, because the action may have changed what
            // the owner has to paste.
            if (UValue* theirs = owner->getParameterByTag(value.getTag())) theirs->setValue(value.getValue());
            setPasteFrom(owner);
        }
        return;
    case kPasteTag:
        if (PMixerDevice* owner = ownerOfSelected())
            if (UValue* theirs = owner->getParameterByTag(kPasteTag))
            {
                theirs->setValue(value.getValue());
                // What the owner made of it (nothing to paste stays 0).
                if (theirs->getValue() != value.getValue()) value.setValue(theirs->getValue());
            }
        return;
    case kMeterFastTag:
    case kMeterHoldTag:
        // The meter switches concern the whole mixer, so they go to every source that has them,
        // unlike copy, init and paste, which go to the owner of the selected channel.
        for (PMixerDevice* source : sources)
            if (UValue* theirs = source->getParameterByTag(value.getTag()))
                theirs->setValue(value.getValue());
        return;
    default:
        return;
    }
}

// Sorts notices by code and sender. Code 1 reports a change and code 2 an object that goes.
// Branches that handle a notice completely return early; the rest also reach the base class.
void PTrackMixerDevice::update(CmObject* sender, int32 code)
{
    if (code == kAutomationChanged)
    {
        // Only marked here. Several changes in a row then cost one refreshAutomationState() in the
        // next idle pass.
        automationStale = true;
        return;
    }
    if (code == 1 && sender && sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        const int32 tag = value->getTag();
        if (std::find(sourceSelections.begin(), sourceSelections.end(), value) != sourceSelections.end())
        {
            sourceSelectionChanged(*value);
            return;
        }
        if (tag == kCopyTag || tag == kPasteTag || tag == kInitTag || tag == kMeterFastTag ||
            tag == kMeterHoldTag)
        {
            // A source's own switch is not the track mixer's business.
            if (value->getOwner() != this) return;
            passSwitch(*value);
        }
    }
    if (code == 1 && (sender == &readAll || sender == &writeAll))
    {
        // The switches are being set from the sources at this moment; passing the values back
        // would overwrite the states they display.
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
    const bool fromSource = isSource(sender);
    if (code == 1 && fromSource) rebuildChannelList();
    if (code == 2 && sender)
    {
        if (fromSource)
            for (PMixerDevice* source : sources)
                if (static_cast<CmObject*>(source) == sender)
                {
                    // Its channels go with it; the device is not asked again.
                    const std::vector<PMixerChannel*> before = channels;
                    // The channels are dropped by owner from the list as it stands, since a device
                    // that is going can no longer be relied on to list them.
                    std::erase_if(channels,
                                  [source](PMixerChannel* each) { return each->getOwner() == source; });
                    watchChannels(before);
                    removeSource(source);
                    // The strips of its channels must go too.
                    if (channels != before) deferChanged(1);
                    // Needed as well as quick: removeSource() has erased from the vector this loop
                    // walks, so its iterators are no longer valid.
                    break;
                }
        auto gone = std::find(channels.begin(), channels.end(), sender);
        if (gone != channels.end())
        {
            // The object is going, so it is taken from the list without a call to watchChannels().
            channels.erase(gone);
            // The source's own notice may find the list as it is now and
            // announce nothing.
            deferChanged(1);
        }
    }
    PMixerDevice::update(sender, code);
}

// ---------------------------------------------------------------------------
// Selection, windows, channel operations

void PTrackMixerDevice::selectChannel(PDeviceNode* channel, bool select, int32 mode)
{
    if (!channel) return;
    if (channel->isA("PMixerChannel"))
        if (auto* owner = dynamic_cast<PMixerDevice*>(static_cast<PMixerChannel*>(channel)->getOwner());
            owner && owner != this)
        {
            // The owning source is told first and always with kModeToggle; the caller's mode
            // applies to this device's own selection below. The test against this device prevents
            // endless recursion.
            owner->selectChannel(channel, select, kModeToggle);
            if (select) setPasteFrom(owner);
        }
    PMixerDevice::selectChannel(channel, select, mode);
}

// A property counts as present when the base class or at least one source has it.
bool PTrackMixerDevice::hasProperty(const char8* name)
{
    if (PMixerDevice::hasProperty(name)) return true;
    return std::any_of(sources.begin(), sources.end(),
                       [name](PMixerDevice* source) { return source->hasProperty(name); });
}

void PTrackMixerDevice::setMixerView(IController* view)
{
    PMixerDevice::setMixerView(view);
    for (PMixerDevice* source : sources)
        source->setMixerView(view);
}

// The merged list is derived from the sources, so this and the next three operations report
// success without changing it. Channels enter and leave through the sources.
bool PTrackMixerDevice::addChannel(PDeviceNode* /*node*/)
{
    return true;
}

bool PTrackMixerDevice::insertChannel(PDeviceNode* /*node*/, int32 /*index*/)
{
    return true;
}

bool PTrackMixerDevice::removeChannel(PDeviceNode* /*node*/)
{
    return true;
}

bool PTrackMixerDevice::removeChannelAt(int32 /*index*/)
{
    return true;
}

// ---------------------------------------------------------------------------
// Binary state and presets

namespace
{
// A stored count of further attribute sets never sizes anything: each set is
// read on its own and the first failure ends them.
bool trackMixerSkipSets(FArchive& archive, FStream& stream)
{
    // A count of 0 or below reads nothing; save() writes -1 here. For a positive count each set is
    // loaded into a scratch object and discarded, which moves the stream on to the preset list.
    int32 further = 0;
    if (!stream.readInt32(further)) return false;
    for (int32 i = 0; i < further; ++i)
    {
        auto* scratch = new PTrackMixerAttributesSet;
        const bool read = scratch->load(archive);
        scratch->releaseRef();
        if (!read || archive.getError() != 0) return false;
    }
    return true;
}
} // namespace

// Writes the attribute set, the count -1 and the preset list, in the order load() reads them. The
// first failure skips the remaining parts.
bool PTrackMixerDevice::save(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // An inactive device writes an empty set, so that the form stays whole.
    PTrackMixerAttributesSet* set = attributesSet ? attributesSet : new PTrackMixerAttributesSet(this);
    bool ok = set->save(archive);
    // Only the temporary set made for an inactive device is released; the member keeps its
    // reference.
    if (set != attributesSet) set->releaseRef();
    ok = ok && stream->writeInt32(-1);
    ok = ok && presetList->writeBinary(archive);
    return ok && archive.getError() == 0;
}

bool PTrackMixerDevice::load(FArchive& archive)
{
    // Cleared before anything is read, so a failed load leaves no presets from the former state.
    presetList->clear();
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // An inactive device reads into a temporary set and drops it, which still brings the stream to
    // the preset list behind it.
    PTrackMixerAttributesSet* set = attributesSet ? attributesSet : new PTrackMixerAttributesSet(this);
    bool ok = set->load(archive) && archive.getError() == 0;
    // Its paths name channels that may not exist yet: they resolve once the
    // studio's devices are restored, or at the next load.
    if (ok) set->setDeferred();
    if (set != attributesSet) set->releaseRef();
    ok = ok && trackMixerSkipSets(archive, *stream);
    ok = ok && presetList->readBinary(archive);
    return ok && archive.getError() == 0;
}

bool PTrackMixerDevice::writeBinary(FArchive& archive)
{
    return PMixerDevice::writeBinary(archive) && save(archive);
}

// Measures what is left after the base class's part by seeking to the end and back. If nothing
// follows, that is accepted and the current attributes and presets stay; otherwise load() must
// succeed.
bool PTrackMixerDevice::readBinary(FArchive& archive)
{
    if (!PMixerDevice::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    int64 position = 0;
    int64 end = 0;
    if (!stream || stream->tell(&position) != Veltraxon::kResultOk ||
        stream->seek(0, 2, &end) != Veltraxon::kResultOk ||
        stream->seek(position, 0, nullptr) != Veltraxon::kResultOk)
        return false;
    return end <= position || load(archive);
}

void PTrackMixerDevice::projectLoaded()
{
    if (attributesSet && attributesSet->isDeferred())
    {
        // The order matters: windows that react to the notice look up their attributes, and a set
        // still deferred would answer none.
        attributesSet->clearDeferred();
        // The windows read their settings from the loaded set.
        attributesSet->changed(1);
    }
    PMixerDevice::projectLoaded();
}

bool PTrackMixerDevice::storeAttributes(FAttributes& attributes)
{
    attributes.storeObject("Presets", presetList);
    if (attributesSet)
    {
        // The windows write their scroll positions first.
        attributesSet->changed(kSaveStateNotice);
        attributes.storeObject(kChannelDataKey, attributesSet);
    }
    return true;
}

bool PTrackMixerDevice::restoreAttributes(FAttributes& attributes)
{
    // Presets are emptied even if the project stores none, so that those of a former project do
    // not carry over. The attribute set, by contrast, is left untouched when its key is missing.
    presetList->clear();
    if (attributes.getSubAttributes("Presets")) attributes.restoreObject("Presets", presetList);
    if (attributesSet && attributes.getSubAttributes(kChannelDataKey))
    {
        attributes.restoreObject(kChannelDataKey, attributesSet);
        // Its paths resolve once the project's channels are there.
        attributesSet->setDeferred();
    }
    return true;
}

// Returns a new stream whose reference passes to the caller, or null without an object. The device
// writes save() alone, without the base class's part, and restoreState() reads it back the same
// way.
FMemoryStream* PTrackMixerDevice::saveState(CmObject* object)
{
    if (!object) return nullptr;
    auto* stream = new FMemoryStream;
    {
        FNewArchive archive(stream, true);
        // Sent before writing so that dependents can first store what they still hold, such as
        // scroll positions.
        object->changed(kSaveStateNotice);
        if (object == this)
            save(archive);
        else
            object->writeBinary(archive);
    }
    // The inner block has ended the archive by now, so it is finished with the stream before the
    // caller gets it.
    return stream;
}

bool PTrackMixerDevice::restoreState(CmObject* object, CmObject* stream)
{
    if (!object || !stream || !stream->isA("FMemoryStream")) return false;
    auto* memory = static_cast<FMemoryStream*>(stream);
    // The stream stands wherever its last use left it; rewinding lets the same preset be applied
    // repeatedly.
    memory->rewind();
    {
        FNewArchive archive(memory, false);
        if (object == this)
        {
            load(archive);
            // A recalled preset names channels that exist already.
            if (attributesSet) attributesSet->clearDeferred();
        }
        else
            object->readBinary(archive);
    }
    // Sent after the archive is gone and the set is no longer deferred, so dependents that read
    // again find the recalled values.
    object->deferChanged(1);
    return true;
}

// Without a context the preset covers this device itself; applyPresetObject() makes the same
// choice, so both sides agree on the stored form.
CmObject* PTrackMixerDevice::createPresetObject(CmObject* context)
{
    return saveState(context ? context : this);
}

bool PTrackMixerDevice::applyPresetObject(CmObject* context, CmObject* presetObject)
{
    return restoreState(context ? context : this, presetObject);
}
