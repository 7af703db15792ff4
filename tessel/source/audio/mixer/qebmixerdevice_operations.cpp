// The mixer device acting on all of its channels at once: the reactions to
// its own values, automation read and write for all, lending the preview
// channel, plug-in ports by name, studio sends, and the instrument slots and
// freeze files of the whole mixer.
#include "audio/mixer/qebmixerdevice.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerstartup.h"
#include "audio/operators/qeboptrack.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/values/ufloatvalue.h"
#include "gui/dialogs/ualert.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/transport/tgtransport.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace
{

// Accepts null and objects of other types and answers null for both, so callers can pass raw array
// entries or a selection result and test only the pointer they get back.
QEBChannel* opsChannel(CmObject* object)
{
    return object && object->isA("QEBChannel") ? static_cast<QEBChannel*>(object) : nullptr;
}

// Null means that the channel has no value under the tag or that the object found is not a UValue,
// so callers test the result before use.
UValue* opsValue(QEBChannel& channel, int32 tag)
{
    return dynamic_cast<UValue*>(channel.getValueByTag(tag));
}

// Every result but "No" counts as "Reset".
bool opsConfirmReset(const char16* question)
{
    return UAlert::showMessage(question, QEBMixerDevice::kResetButton, QEBMixerDevice::kNoButton) != 2;
}

// "Name 2" asks for the second plug-in called "Name"; a name without such a
// number asks for the first.
struct OpsPortOwner
{
    std::string name;
    int32 match = 1;
};

// "Reverb 2" gives the name "Reverb" and match 2. "Reverb", "Reverb " with nothing after the
// blank, and "Reverb 2a" keep their whole text with match 1, and so does a number above
// 0x7fffffff. Only the last blank counts: "Big Reverb 3" becomes "Big Reverb" and 3.
OpsPortOwner opsSplitOwner(const char8* deviceName)
{
    OpsPortOwner owner{deviceName, 1};
    const std::size_t blank = owner.name.rfind(' ');
    if (blank == std::string::npos || blank + 1 == owner.name.size()) return owner;
    // Held in 64 bits so that one more digit cannot overflow before the range test below; the
    // narrowing cast at the end then loses nothing.
    int64 number = 0;
    for (std::size_t i = blank + 1; i < owner.name.size(); ++i)
    {
        const char8 digit = owner.name[i];
        if (digit < '0' || digit > '9') return owner;
        number = number * 10 + (digit - '0');
        if (number > 0x7fffffff) return owner;
    }
    owner.name.resize(blank);
    owner.match = static_cast<int32>(number);
    return owner;
}

// Compares without regard to case. A missing text on either side counts as different.
bool opsSameText(const Veltraxon::ConstString& text, const char8* other)
{
    // The conversion changes the string it is called on, so it works on a copy and the caller's
    // text stays as it was.
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() && other && strcasecmp(copy.text8(), other) == 0;
}

// The freeze player a channel's unit plays from, or null.
QebOpFreezePlayer* opsFreezePlayerOf(QEBChannel& channel)
{
    // Each step falls through to null when the one before it found nothing, so a channel without a
    // unit, freeze patcher or section operator simply has no player.
    auto* unit = dynamic_cast<QebProcessChannel*>(channel.getUnit());
    QebOpPatcher* patcher = unit ? unit->getFreezePatcher() : nullptr;
    QebOperator* op = patcher ? patcher->getSectionOperator() : nullptr;
    return op && op->isA("QebOpFreezePlayer") ? static_cast<QebOpFreezePlayer*>(op) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Reactions to the device's own values

void QEBMixerDevice::reactToValue(UValue* value, int32 code)
{
    // The reactions set values of the device themselves; those changes are
    // not reactions of their own.
    if (!value || code != UValue::kChanged || reactingToValue) return;
    reactingToValue = true;
    const int32 number = value->getValue();
    // Walks the channel arrays only. The preview channel is in none of them, so these reactions
    // leave it alone.
    auto eachChannel = [this](auto visit)
    {
        for (const ChannelArray which : kMixerIndexOrder)
            for (int32 i = 0; i < channels[which].count(); ++i)
                if (QEBChannel* channel = opsChannel(channels[which].at(i))) visit(*channel);
    };
    auto setEach = [&eachChannel](int32 tag, int32 to)
    {
        eachChannel(
            [tag, to](QEBChannel& channel)
            {
                if (UValue* own = opsValue(channel, tag)) own->setValue(to);
            });
    };
    // Every case has to leave by break. A return from inside the switch would skip the line that
    // clears reactingToValue, and the device would ignore all later value changes.
    switch (value->getTag())
    {
    case kMeterPositionTag:
        setEach(QEBChannel::kVuSelectTag, number);
        break;
    case kDelayCompConstrainedTag:
        setDelayCompensationConstraint(number >= 1, delayThreshold);
        break;
    case kListenPosTag:
        setEach(QEBChannel::kListenPosTag, number);
        break;
    // Both tags share one test: the display goes on with 0 and stops with 1, while the defeat
    // button goes on with 1 and stops with 0.
    case kListenDisplayTag:
    case kListenDefeatTag:
        // The display lights while a channel listens: only its switching off
        // clears them, and the defeat button only when pressed. Reacting to
        // every change would end each listen as soon as it lit the display.
        if ((value->getTag() == kListenDisplayTag) != (number == 0)) break;
        eachChannel(
            [](QEBChannel& channel)
            {
                if (UValue* listen = opsValue(channel, QEBChannel::kListenTag);
                    listen && listen->getValue() != 0)
                    listen->setValue(0);
            });
        listenDefeat.setValue(0);
        listenDisplay.setValue(0);
        break;
    case kCopyTag:
        copySelectedChannel(number);
        break;
    case kPasteTag:
        pasteIntoSelectedChannels();
        break;
    // A button falling back to 0 arrives here as a change too; testing for a nonzero number keeps
    // it from asking the question a second time.
    case kInitTag:
        if (number != 0) resetSelectedChannels();
        break;
    // The reset is only marked here, not carried out. While one is pending, another press neither
    // asks nor marks again.
    case kResetMixerTag:
        if (number != 0 && !resetPending && opsConfirmReset(kResetMixerQuestion)) markResetPending();
        break;
    case kMeterFastTag:
        setMeterFallback(number != 0 ? fastFallback : slowFallback);
        break;
    // Only switching hold off clears the meters; switching it on leaves them as they are.
    case kMeterHoldTag:
        if (number == 0) resetMeters(true, true);
        break;
    default:
        break;
    }
    reactingToValue = false;
}

// Paste is enabled exactly while a clipboard exists, so this has to run after each change that
// creates or deletes it.
void QEBMixerDevice::updatePasteAvailable()
{
    if (UValue* paste = getParameterByTag(kPasteTag)) paste->setEnabled(clipboard != nullptr);
}

// Copies the first selected channel only. With nothing selected the clipboard is dropped whatever
// the number is; with a selection, a number of 0 leaves clipboard and paste state untouched. The
// device owns the clipboard.
void QEBMixerDevice::copySelectedChannel(int32 number)
{
    QEBChannel* first = opsChannel(getSelectedChannel(0));
    if (!first)
    {
        delete clipboard;
        clipboard = nullptr;
    }
    else if (number != 0)
    {
        // A fresh list each time: what an earlier copy held must not leak
        // into this one.
        delete clipboard;
        clipboard = new FAttributes;
        first->storeAttributes(*clipboard);
        FAttributes::resolveObjects(clipboard);
    }
    else
        return;
    updatePasteAvailable();
}

void QEBMixerDevice::pasteIntoSelectedChannels()
{
    QEBChannel* first = opsChannel(getSelectedChannel(0));
    if (first && clipboard)
    {
        // The targets are gathered before the first restore, so nothing a restore changes can
        // alter which channels are pasted into.
        std::vector<QEBChannel*> targets;
        for (int32 i = 0; i < countChannels(); ++i)
            if (QEBChannel* channel = opsChannel(getChannel(i)))
                if (UValue* selected = opsValue(*channel, QEBChannel::kSelectedTag);
                    selected && selected->getValue())
                    targets.push_back(channel);
        {
            // The suspension ends with this block: the engine stands for all restores and updates
            // together and is released again before the selection changes.
            QebRootSuspension suspension(QebProcessRoot::instance());
            for (QEBChannel* channel : targets)
            {
                // All targets read the same clipboard. Without the rewind, the second one would
                // start reading where the first had stopped.
                clipboard->rewindAllQueues();
                channel->restoreSettings(*clipboard, false);
            }
            // A pass of its own, so each channel updates only once all the targets hold their new
            // settings.
            for (QEBChannel* channel : targets)
                channel->updateAfterRestore();
        }
        // The paste may have reached several channels; afterwards only the first stays selected.
        selectChannel(first, true, kModeExclusive);
    }
    updatePasteAvailable();
}

// One selected channel is reset here after its own question; two or more get the plural question
// and go through resetChannels. Answering No changes nothing, not even the selection.
void QEBMixerDevice::resetSelectedChannels()
{
    PDeviceNode* first = getSelectedChannel(0);
    if (!first) return;
    // No second selected channel means that exactly one is selected.
    if (!getSelectedChannel(1))
    {
        if (!opsConfirmReset(kResetChannelQuestion)) return;
        if (QEBChannel* channel = opsChannel(first))
        {
            channel->reset(false);
            channel->updateAfterRestore();
        }
        selectChannel(first, true, kModeExclusive);
        return;
    }
    if (opsConfirmReset(kResetChannelsQuestion)) resetChannels(true);
}

// ---------------------------------------------------------------------------
// Selection and automation for all

void QEBMixerDevice::selectChannel(PDeviceNode* channel, bool show, int32 mode)
{
    // A null node or one that is not a channel of this mixer is ignored before the base class sees
    // it, so the present selection stays.
    if (!channel || indexOfChannel(channel) < 0) return;
    PMixerDevice::selectChannel(channel, show, mode);
    if (!show) return;
    // The first open channel settings window follows the chosen channel,
    // unless one shows it already (the switch asks).
    if (SettingsWindowSwitch function = getSettingsWindowSwitch()) function(channel);
    // The surround panner's joystick belongs to the GUI layer, which has
    // none yet.
}

// removeMixerChannel calls this before it gives up its reference, while the channel is still there
// for the window to let go of. A channel without an open editor window needs nothing.
void QEBMixerDevice::forgetShownChannel(PDeviceNode* channel)
{
    // The window holds its channel: asked now, it lets go of it before the
    // channel and its units go, and closes.
    auto* mixerChannel = dynamic_cast<PMixerChannel*>(channel);
    if (CmObject* window = mixerChannel ? mixerChannel->getEditorWindow() : nullptr)
    {
        FMessage close("closeWindow");
        window->notify(close);
    }
}

// The shared walk over the instrument rack. Without a rack it does nothing, and slots that are not
// an ASynthSlot are passed over. The visitor cannot stop the walk early.
template <typename Visit>
void QEBMixerDevice::forEachRackSlot(Visit visit) const
{
    ASlotFolder* rack = getInstrumentRack();
    if (!rack) return;
    for (int32 i = 0; i < rack->countSlots(); ++i)
        if (auto* slot = dynamic_cast<ASynthSlot*>(rack->slotAt(i))) visit(*slot);
}

// The base class always does its part; the instrument slots follow only when the startup option
// ties them to the switches for all.
bool QEBMixerDevice::setReadEnabled(bool on)
{
    PMixerDevice::setReadEnabled(on);
    if (QebMixerStartup::synthsUseAllReadWrite())
        forEachRackSlot([on](ASynthSlot& slot) { slot.getReadEnable()->setValueAndUpdate(on ? 1 : 0); });
    return true;
}

// One reader is enough: with the base off and three slots at 0, 1 and 0 the answer is true. With
// the startup option off the slots are not asked, just as setReadEnabled does not set them.
bool QEBMixerDevice::isReadEnabled() const
{
    if (PMixerDevice::isReadEnabled()) return true;
    bool any = false;
    if (QebMixerStartup::synthsUseAllReadWrite())
        forEachRackSlot([&any](ASynthSlot& slot) { any = any || slot.getReadEnable()->getValue() != 0; });
    return any;
}

// Mirrors setReadEnabled, with the same startup option deciding whether the slots follow.
bool QEBMixerDevice::setWriteEnabled(bool on)
{
    PMixerDevice::setWriteEnabled(on);
    if (QebMixerStartup::synthsUseAllReadWrite())
        forEachRackSlot([on](ASynthSlot& slot) { slot.getWriteEnable()->setValueAndUpdate(on ? 1 : 0); });
    return true;
}

// True as soon as the base or, under the startup option, a single slot writes.
bool QEBMixerDevice::isWriteEnabled() const
{
    if (PMixerDevice::isWriteEnabled()) return true;
    bool any = false;
    if (QebMixerStartup::synthsUseAllReadWrite())
        forEachRackSlot([&any](ASynthSlot& slot) { any = any || slot.getWriteEnable()->getValue() != 0; });
    return any;
}

// ---------------------------------------------------------------------------
// Lending the preview channel

QEBChannel* QEBMixerDevice::outputChannelOfBusId(int32 busId) const
{
    // Identifier 0 stands for no bus. Otherwise the match is made on the input bus of an output
    // channel, since that is the bus other channels route into.
    if (busId == 0) return nullptr;
    for (int32 i = 0; i < channels[kOutputArray].count(); ++i)
        if (QEBChannel* channel = opsChannel(channels[kOutputArray].at(i)))
            if (QebOpBus* bus = channel->getInputBus(); bus && bus->getBusId() == busId) return channel;
    return nullptr;
}

// Lends the one preview channel to a single requester at a time. A new requester takes it from the
// present holder, who is told so; a holder asking again without giving it back gets null. Null
// also comes back during an export, while previews are refused, and without a preview channel or
// an output bus. A successful call has to be matched by releasePreviewChannel, which undoes the
// bypasses set here.
QEBPreviewAudioChannel* QEBMixerDevice::acquirePreviewChannel(CmObject* requester, bool stopTransport)
{
    if (previewActive && previewRequester != requester) releasePreviewChannel(requester);
    if (isExportRunning() || previewActive || !previewChannel || (flags & kPreviewsRefused)) return nullptr;
    // Reached only after the refusals above, so a refused request does not stop playback.
    if (stopTransport)
        if (TGTransport* transport = TGTransport::getGlobal()) transport->stop();

    previewActive = 1;
    previewChannel->setSampleRate(EngineAudioSettings::getSampleRate());
    previewRequester = requester;

    QebOpBus* bus = defaultOutputBusOrFirst();
    if (!bus)
    {
        // The loan was already entered, so it is taken back here; otherwise the channel would
        // count as lent with nobody holding it.
        previewActive = 0;
        previewRequester = nullptr;
        return nullptr;
    }
    // Remembered by identifier, so that the release finds this same output again even if the
    // default output changes meanwhile.
    previewBusId = bus->getBusId();

    if (QebOpTrack* track = previewChannel->getTrack())
    {
        ASpeakerArrangement* wanted = bus->getInputArrangement(0);
        if (!wanted) wanted = bus->getOutputArrangement(0);
        ASpeakerArrangement* playing = track->getOutputArrangement(0);
        // The track is rebuilt only when its speakers differ from those of the bus, for example a
        // mono track before a stereo output. Equal arrangements spare the engine a suspension.
        if (wanted && (!playing || playing->differsFrom(*wanted)))
        {
            QebRootSuspension suspension(QebProcessRoot::instance());
            ASpeakerArrangement input(*wanted);
            ASpeakerArrangement output(*wanted);
            track->setArrangement(input, output);
            previewChannel->getInputBusValue().setBusId(track->getBusId());
        }
        // Read again from the track, so the channel count follows what the track really has after
        // the change above.
        if (ASpeakerArrangement* now = track->getOutputArrangement(0))
            previewChannel->setChannelCount(now->getSpeakerCount());
    }
    if (previewChannel->getOutputBusId() != previewBusId) previewChannel->setOutputBusId(previewBusId);
    if (QEBAudioChannel* playback = previewChannel->getPlaybackChannel();
        playback && playback->getOutputBus() != bus)
        playback->setOutputBus(bus);

    // 1 means that the release has nothing to restore. Starting from it covers an output without
    // inserts or EQ, and a loan that does not touch the bypasses.
    previewState[0] = 1;
    previewState[1] = 1;
    // The bypass acts on everything that runs through the output, so inserts and EQ are switched
    // off only when the transport was stopped for this preview. Their earlier states are kept for
    // the release.
    if (stopTransport)
        if (QEBChannel* output = outputChannelOfBusId(previewBusId))
        {
            if (ASlotFolder* inserts = output->getInserts())
            {
                previewState[0] = inserts->getBypassValue().getValue();
                inserts->getBypassValue().setValue(1);
            }
            if (QebCtrlEQ* eq = output->getEQ())
            {
                previewState[1] = eq->getBypassValue().getValue();
                eq->getBypassValue().setValue(1);
            }
        }
    previewChannel->reset();
    return previewChannel;
}

void QEBMixerDevice::setExportRunning(bool state)
{
    // The preview channel's unit feeds the outputs a render reads: a preview
    // still playing would be rendered into the file.
    if (state) releasePreviewChannel(nullptr);
    // From the moment true is stored, acquirePreviewChannel refuses every request until a call
    // with false.
    exportRunning.store(state, std::memory_order_release);
}

// The requester is whoever asks for the release, not necessarily the holder. A holder other than
// the requester is told that the channel was taken back; passing null therefore tells any holder.
// Without an active loan nothing happens, so calling it twice does no harm.
void QEBMixerDevice::releasePreviewChannel(CmObject* requester)
{
    if (!previewActive) return;
    if (previewChannel) previewChannel->reset();
    // Cleared before the holder is notified. A holder that answers the notice by giving the
    // channel back meets the early return above and does not run the release a second time.
    previewActive = 0;
    CmObject* holder = previewRequester;
    previewRequester = nullptr;
    // The current channel preview is cleared only when it runs on this channel and belongs to this
    // holder; one of another holder stays.
    if (channelPreview.load() == previewChannel && channelPreviewHolder == holder)
    {
        channelPreview.store(nullptr);
        channelPreviewHolder = nullptr;
    }
    if (holder && holder == static_cast<CmObject*>(previewPlayer)) previewPlayer = nullptr;
    if (holder && holder != requester) holder->update(this, kPreviewTakenBack);

    if (previewChannel)
    {
        // The channel plays nothing of its own yet: its track goes back to
        // no stream, as the audio preview leaves it.
        if (QebOpTrack* track = previewChannel->getTrack(); track && track->isA("QebOpTrack"))
        {
            track->setPlaybackStream(nullptr);
            // The player goes once its holder has it back: no block may
            // still be inside it.
            if (QebProcessRoot* root = QebProcessRoot::instance()) root->waitForRunningBlock();
        }
        previewChannel->detachPreviewStream();
    }

    // Only a saved 0 is written back. If the inserts were active and the EQ already bypassed, the
    // states are 0 and 1: the inserts come back on and the EQ stays bypassed, as it was. If the
    // output channel has gone meanwhile, there is nothing to restore.
    if (previewState[0] != 1 || previewState[1] != 1)
        if (QEBChannel* output = outputChannelOfBusId(previewBusId))
        {
            if (ASlotFolder* inserts = output->getInserts(); inserts && previewState[0] == 0)
                inserts->getBypassValue().setValue(0);
            if (QebCtrlEQ* eq = output->getEQ(); eq && previewState[1] == 0) eq->getBypassValue().setValue(0);
        }
    previewState[0] = 1;
    previewState[1] = 1;
}

// Never stops the transport, so the inserts and EQ of the output stay as they are. The player is
// remembered only when the loan succeeded.
QEBPreviewAudioChannel* QEBMixerDevice::lendPreviewTo(AudioStreamPlayer* player)
{
    QEBPreviewAudioChannel* lent = acquirePreviewChannel(player, false);
    if (lent) previewPlayer = player;
    return lent;
}

// Does nothing for a player that no longer holds the channel, so a late call cannot end the loan
// of the next holder. The player is passed on as requester and therefore gets no notice of its own
// release.
bool QEBMixerDevice::takePreviewBackFrom(AudioStreamPlayer* player)
{
    if (!previewActive || previewRequester != static_cast<CmObject*>(player)) return false;
    releasePreviewChannel(player);
    return true;
}

// ---------------------------------------------------------------------------
// Plug-in ports by name

PPort* QEBMixerDevice::findPort(const char8* deviceName, const char8* portName, bool input)
{
    if (!deviceName || !portName) return nullptr;
    // A name that belongs to a studio device is not a plug-in's, so the search ends here. It is
    // compared whole, before any number is split off.
    if (PPortRegistry::StudioLookup* studio = PPortRegistry::getStudioLookup())
        for (int32 i = 0; i < studio->countDevices(); ++i)
            if (PDevice* device = studio->deviceAt(i); device && device->getID() == deviceName)
                return nullptr;
    const OpsPortOwner owner = opsSplitOwner(deviceName);
    PPortRegistry* registry = PPortRegistry::instance();
    int32 found = 0;
    for (int32 i = 0; i < registry->getPortCount(); ++i)
    {
        PPort* port = registry->getPortAt(i);
        // Ports of the other direction are skipped before counting, so the match number counts
        // only ports of the wanted one.
        if (!port || port->isOutput() == input) continue;
        FNode* device = port->getOwner();
        if (!device || !device->isA("QebCtrlEffect") || !opsSameText(device->getID(), owner.name.c_str()))
            continue;
        if (!(port->getName() == portName)) continue;
        // For "Delay 2" the first fitting port raises the count to 1 and is passed over; the
        // second makes it 2 and is returned. The order is that of the port registry.
        if (++found == owner.match) return port;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Studio sends

bool QEBMixerDevice::setStudioSends(int32 sendIndex, bool selectedOnly, int32 parts, float volume, float pan,
                                    int32 prePost)
{
    // The bits of parts choose what is written: 1 the volume, 2 the pan, 4 the pre/post switch.
    // sendIndex counts from 0, with -1 for all sends of a channel. Channels without a folder of
    // studio sends are passed over.
    for (const ChannelArray which : kMixerIndexOrder)
        for (int32 i = 0; i < channels[which].count(); ++i)
        {
            QEBChannel* channel = opsChannel(channels[which].at(i));
            ASlotFolder* sends = channel ? channel->getFoldbacks() : nullptr;
            if (!sends) continue;
            // A channel without a selected value counts as not selected.
            if (selectedOnly)
                if (UValue* selected = opsValue(*channel, QEBChannel::kSelectedTag);
                    !selected || selected->getValue() < 1)
                    continue;
            // A negative volume asks for the channel's own. Unity gain remains when the channel
            // has no volume value of the expected class.
            float gain = 1.0f;
            if (volume >= 0.0f)
                gain = volume;
            else if (UValue* own = channel->findValueByPath("volume"); own && own->isA("QEBVolumeValue"))
                gain = static_cast<QEBVolumeValue*>(own)->getGain();
            // A negative pan likewise asks for the channel's own position; a channel without a
            // panner sends 0.5, the middle of the normalized range.
            float position = 0.5f;
            if (pan >= 0.0f)
                position = pan;
            else if (UValue* own = channel->findValueByPath("panner:panX"))
                position = own->isA("UFloatValue") ? static_cast<UFloatValue*>(own)->getNormalizedFloat()
                                                   : own->getNormalized();

            // One send; false when a value it was asked to write is missing.
            auto writeSend = [&](int32 number)
            {
                char8 path[48];
                if (parts & 1)
                {
                    // Slot paths count from 1, so sendIndex 0 reaches "slot1:volume".
                    std::snprintf(path, sizeof path, "slot%d:volume", number);
                    CmObject* found = sends->findValue(path);
                    if (!found || !found->isA("QEBVolumeValue")) return false;
                    static_cast<QEBVolumeValue*>(found)->setGain(gain);
                }
                if (parts & 4)
                {
                    std::snprintf(path, sizeof path, "slot%d:prePost", number);
                    auto* found = dynamic_cast<UValue*>(sends->findValue(path));
                    if (!found) return false;
                    found->setValue(prePost);
                }
                if (parts & 2)
                {
                    std::snprintf(path, sizeof path, "slot%d:panner:panX", number);
                    auto* found = dynamic_cast<UValue*>(sends->findValue(path));
                    if (!found) return false;
                    if (found->isA("UFloatValue"))
                        static_cast<UFloatValue*>(found)->setNormalizedFloat(position);
                    else
                        found->setNormalized(position);
                }
                return true;
            };
            if (sendIndex == -1)
            {
                // Runs until a lookup fails: with three sends, slots 1 to 3 are written and the
                // missing slot 4 ends the loop. Nothing else ends it, so parts must hold at least
                // one of its three bits.
                for (int32 number = 1; writeSend(number); ++number)
                {
                }
            }
            else
                writeSend(sendIndex + 1);
        }
    return true;
}

// Part 2 alone writes the pan, and the negative pan makes each channel use its own. prePost is
// handed on but not written, as bit 4 is not set.
bool QEBMixerDevice::copyPanToStudioSends(int32 sendIndex, bool selectedOnly, int32 prePost)
{
    return setStudioSends(sendIndex, selectedOnly, 2, -1.0f, -1.0f, prePost);
}

// 5 is 1 + 4: the sends take each channel's own volume and the given pre/post setting, while their
// pan stays.
bool QEBMixerDevice::copyVolumeToStudioSends(int32 sendIndex, bool selectedOnly, int32 prePost)
{
    return setStudioSends(sendIndex, selectedOnly, 5, -1.0f, -1.0f, prePost);
}

// ---------------------------------------------------------------------------
// Instrument slots and freeze files

int32 QEBMixerDevice::collectInstrumentSlots(CmContainer& list, int32 what)
{
    // Counts only the slots the list accepted, so the result can be smaller than the number of
    // slots in the rack.
    int32 added = 0;
    if (what & kRackSlots)
        forEachRackSlot(
            [&](ASynthSlot& slot)
            {
                if (list.add(&slot)) ++added;
            });
    // With kChannelSlots the slots of instrument channels and of registered
    // outside channels join; the instrument channel has no slot of its own
    // until the MIDI side grows it.
    return added;
}

// Reaches freeze players in both places that hold them: each instrument slot may have several, a
// mixer channel at most one.
void QEBMixerDevice::releaseFreezeStreams()
{
    forEachRackSlot(
        [](ASynthSlot& slot)
        {
            for (int32 i = 0; i < slot.countFreezePlayers(); ++i)
                if (QebOpFreezePlayer* player = slot.getFreezePlayer(i)) player->releaseAccessor();
        });
    for (const ChannelArray which : kMixerIndexOrder)
        for (int32 i = 0; i < channels[which].count(); ++i)
            if (QEBChannel* channel = opsChannel(channels[which].at(i)))
                if (QebOpFreezePlayer* player = opsFreezePlayerOf(*channel)) player->releaseAccessor();
}

// True only when at least one path really entered the list; a path the list refuses does not
// count. Players without a file path are passed over.
bool QEBMixerDevice::collectFreezeFiles(CmContainer& list)
{
    bool any = false;
    auto addPath = [&list, &any](QebOpFreezePlayer* player)
    {
        if (FPath* path = player ? player->getFilePath() : nullptr; path && list.add(path)) any = true;
    };
    forEachRackSlot(
        [&addPath](ASynthSlot& slot)
        {
            // A slot may have players without having freeze files, so it is asked first. Channels
            // have no such question and are judged by their player's path alone.
            if (!slot.hasFreezeFiles()) return;
            for (int32 i = 0; i < slot.countFreezePlayers(); ++i)
                addPath(slot.getFreezePlayer(i));
        });
    for (const ChannelArray which : kMixerIndexOrder)
        for (int32 i = 0; i < channels[which].count(); ++i)
            if (QEBChannel* channel = opsChannel(channels[which].at(i))) addPath(opsFreezePlayerOf(*channel));
    return any;
}
