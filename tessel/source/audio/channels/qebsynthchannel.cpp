// The synth channel: the mixer channel an instrument output plays into. Its
// input is a bus of its own that only the instrument feeds, so it neither
// records nor monitors; it finds its instrument through the mixer's rack.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "base/streams/fstreamer.h"
#include "gui/description/uguidescription.h"
#include "gui/views/uview.h"

#include <atomic>

#include <cstring>

CM_IMPLEMENT_CLASS(QEBSynthChannel, QEBChannel, 1);

namespace
{

// A device that is null or no mixer falls back to the global mixer, which may itself be null, so
// callers test the result.
QEBMixerDevice* synthMixerOf(CmObject* device)
{
    return device && device->isA("QEBMixerDevice") ? static_cast<QEBMixerDevice*>(device)
                                                   : QEBMixerDevice::getInstance();
}

} // namespace

// Makes a bare channel: no configuration, input bus or output bus is set up here. clone builds its
// copy this way.
QEBSynthChannel::QEBSynthChannel()
{
    kind = kSynth;
}

QEBSynthChannel::QEBSynthChannel(const char16* name, CmObject* device) : QEBSynthChannel(kSynth, name, device)
{
}

// Derived classes pass their own kind through here. The channel is configured first, then given
// its private input bus, then routed to the mixer's default output.
QEBSynthChannel::QEBSynthChannel(int32 channelKind, const char16* name, CmObject* device)
    : QEBChannel(channelKind, name, device)
{
    create(QebChannelConfig::synth());
    // The input is closed to routing because the bus made below is its fixed source.
    getInputBusValue().setRole(QEBBusValue::kNotRoutable, this);
    if (QebOpBus* bus = createOwnInputBus())
    {
        setOwnInputBus(bus);
        // Stereo until the instrument's output gives it its width.
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        bus->setArrangement(input, output);
        QEBChannel::setInputBus(bus);
    }
    getOutputBusValue().setRole(QEBBusValue::kSynthOutput, this);
    // Without a mixer the output bus is left as the base set it.
    if (QEBMixerDevice* mixer = synthMixerOf(mixerDevice))
        QEBChannel::setOutputBus(mixer->ensureDefaultOutputBus(false));
}

QEBSynthChannel::~QEBSynthChannel()
{
    if (legacyFreezePlayer) legacyFreezePlayer->releaseRef();
    legacyFreezePlayer = nullptr;
}

CmObject* QEBSynthChannel::clone() const
{
    // The channel's unit and folders are never shared: the copy is a bare
    // channel with the name, sharing the legacy freeze player.
    auto* copy = new QEBSynthChannel;
    copy->kind = kind;
    copy->setName(getName().text16());
    if (legacyFreezePlayer)
    {
        // The copy's destructor releases the player too, so the copy needs a reference of its own.
        legacyFreezePlayer->addRef();
        copy->legacyFreezePlayer = legacyFreezePlayer;
    }
    return copy;
}

QebOpBus* QEBSynthChannel::createOwnInputBus()
{
    return new QebOpBus(u"SynthChannel", QebOpBus::kInstrument);
}

// Walks the rack and returns the first slot that lists this channel among its outputs. The index
// is zero-based and written only on a hit; on a miss the caller's value stays.
ASynthSlot* QEBSynthChannel::findInstrumentSlot(int32* index)
{
    QEBMixerDevice* mixer = synthMixerOf(mixerDevice);
    ASlotFolder* rack = mixer ? mixer->getInstrumentRack() : nullptr;
    if (!rack) return nullptr;
    for (int32 i = 0; i < rack->countSlots(); ++i)
        if (auto* slot = dynamic_cast<ASynthSlot*>(rack->slotAt(i)); slot && slot->hasOutputChannel(this))
        {
            if (index) *index = i;
            return slot;
        }
    return nullptr;
}

UValue* QEBSynthChannel::findValueByPath(const char8* path)
{
    // These two paths end here with null and never reach the base, as this channel has nothing to
    // record or monitor. A null path goes on to the base.
    if (path && (std::strcmp(path, "recordEnable") == 0 || std::strcmp(path, "monitor") == 0)) return nullptr;
    if (path && std::strcmp(path, "editSynth") == 0)
    {
        QEBMixerDevice* mixer = synthMixerOf(mixerDevice);
        ASlotFolder* rack = mixer ? mixer->getInstrumentRack() : nullptr;
        // The start value of -1 marks a lookup that found a slot without reporting a position.
        int32 index = -1;
        // Only a slot of the rack has a rack path.
        if (ASynthSlot* slot = rack ? findInstrumentSlot(&index) : nullptr;
            slot && index >= 0 && rack->slotAt(index) == slot)
        {
            // The rack's own path "slot<n>:edit".
            Veltraxon::String inRack;
            // Paths count from 1 and the rack from 0: the slot at index 0 is "slot1:edit". The
            // rack resolves the slot from the full path, and the slot then resolves "edit" itself.
            inRack.printf("slot%d:edit", index + 1);
            if (ASlot* slot = rack->findSlotController(inRack.text8())) return slot->findValueByPath("edit");
        }
    }
    return QEBChannel::findValueByPath(path);
}

bool QEBSynthChannel::setSolo(bool state)
{
    // The channel's own solo state changes before the instrument hears of it. The result is the
    // base's alone; a channel with no instrument slot simply skips the forwarding.
    const bool result = QEBChannel::setSolo(state);
    if (ASynthSlot* slot = findInstrumentSlot(nullptr)) slot->forwardSolo(this, state);
    return result;
}

// Keeps the reference that comes with the object read. An object of another class is released, and
// on failure the player held before stays in place.
bool QEBSynthChannel::readLegacyFreezePlayer(FArchive& archive)
{
    CmObject* object = archive.readObject("QebOpFreezePlayer");
    auto* player =
        object && object->isA("QebOpFreezePlayer") ? static_cast<QebOpFreezePlayer*>(object) : nullptr;
    if (!player)
    {
        if (object) object->releaseRef();
        return false;
    }
    if (legacyFreezePlayer) legacyFreezePlayer->releaseRef();
    legacyFreezePlayer = player;
    return true;
}

// Hands the held reference to the caller, who must release it. The field is cleared so that the
// destructor does not release it again; a second call returns null.
QebOpFreezePlayer* QEBSynthChannel::takeLegacyFreezePlayer()
{
    QebOpFreezePlayer* player = legacyFreezePlayer;
    legacyFreezePlayer = nullptr;
    return player;
}

// ---------------------------------------------------------------------------
// The instrument track's allocation data

QebInstrumentChannelAllocData::QebInstrumentChannelAllocData(CmObject* track, const Veltraxon::FUID* classId,
                                                             CmObject* saved)
    : ownerTrack(track), state(saved)
{
    // The class id is optional; without one, applyAllocData loads no plug-in.
    if (classId) pluginClassId = *classId;
    // The saved state is held by reference, while the owner track is a plain pointer that must
    // outlive its use here.
    if (state) state->addRef();
}

QebInstrumentChannelAllocData::QebInstrumentChannelAllocData(const QebInstrumentChannelAllocData& other)
    : CmObject(other), ownerTrack(other.ownerTrack), state(other.state), pluginClassId(other.pluginClassId)
{
    // Both copies now point at the same state, and each destructor releases it once.
    if (state) state->addRef();
}

QebInstrumentChannelAllocData::~QebInstrumentChannelAllocData()
{
    if (state) state->releaseRef();
}

// ---------------------------------------------------------------------------
// The instrument track's channel

CM_IMPLEMENT_CLASS(QebInstrumentChannel, QEBSynthChannel, 0);

namespace
{
// Shared by all instrument channels. They are atomic so that one thread can set them while another
// creates or loads a channel.
std::atomic<QebInstrumentChannel::MidiChannelMaker> gInstrumentMidiChannelMaker{nullptr};
std::atomic<bool> gInstrumentSkipMidiOnLoad{false};

IInstrumentMidiChannel* instrumentMidiOf(CmObject* object)
{
    return object ? dynamic_cast<IInstrumentMidiChannel*>(object) : nullptr;
}

// A null path matches nothing, so callers may pass their argument on unchecked.
bool instrumentPathIs(const char8* path, const char8* name)
{
    return path && std::strcmp(path, name) == 0;
}

UTranslatedString gInstrumentMidiInserts(u"Midi Inserts");
} // namespace

// Makes no synth slot, unlike the constructor below, which is why the methods here test synthSlot
// before using it.
QebInstrumentChannel::QebInstrumentChannel()
{
    kind = kInstrument;
}

QebInstrumentChannel::QebInstrumentChannel(const char16* name, CmObject* mixerDevice, CmObject* instrument)
    : QEBSynthChannel(kInstrument, name, mixerDevice), owner(instrument)
{
    setID("Instrument");
    makeSynthSlot();
}

QebInstrumentChannel::~QebInstrumentChannel()
{
    // Takes the MIDI node out of the tree and releases it while this channel is still whole.
    setMidiChannel(nullptr);
    if (synthSlot)
    {
        // The dependency ends before the plug-in is taken out; otherwise the slot could call
        // update on a channel that is being destroyed. The reference from makeSynthSlot goes last,
        // once the slot has left the tree.
        synthSlot->removeDependent(this);
        synthSlot->setDevice(nullptr, true);
        removeChild(synthSlot);
        synthSlot->releaseRef();
        synthSlot = nullptr;
    }
}

void QebInstrumentChannel::makeSynthSlot()
{
    synthSlot = new AInstrumentSlot(this);
    synthSlot->setID("Synth Slot");
    synthSlot->setNodeFlags(synthSlot->getNodeFlags() | 0x2);
    addChild(synthSlot);
    // From here on the slot's changes arrive in update, which reroutes the track when a plug-in is
    // set.
    synthSlot->addDependent(this);
}

// Tries the channel's own slot first, then an owner that is itself a synth slot, then the mixer's
// rack.
ASynthSlot* QebInstrumentChannel::findInstrumentSlot(int32* index)
{
    if (synthSlot)
    {
        // The channel has a single slot of its own, so this 0 is not a position in the mixer's
        // rack.
        if (index) *index = 0;
        return synthSlot;
    }
    // The index is left untouched here, because an owner slot has no known position.
    if (owner && owner->isA("ASynthSlot")) return static_cast<ASynthSlot*>(owner);
    return QEBSynthChannel::findInstrumentSlot(index);
}

AInstrumentSlot* QebInstrumentChannel::getSynthSlot(int32* index) const
{
    // Written even when there is no slot, so test the returned pointer and not the index.
    if (index) *index = 0;
    return synthSlot;
}

// ----- The MIDI channel -----

QUIVRA_SEAM(qebInstrumentChannelSetMidiChannelMakerSeam, "QebInstrumentChannel::setMidiChannelMaker",
            "tessel_midi");

// Passing null takes the maker away again; createMidiChannel then returns null on its direct
// route.
void QebInstrumentChannel::setMidiChannelMaker(MidiChannelMaker maker)
{
    qebInstrumentChannelSetMidiChannelMakerSeam.setInstalled(maker != nullptr);
    gInstrumentMidiChannelMaker.store(maker);
}

// Takes over the caller's reference to the MIDI channel and adds none. Null just removes the
// present one.
void QebInstrumentChannel::setMidiChannel(IInstrumentMidiChannel* midi)
{
    // Setting the same channel again must stop here, or the code below would release the node and
    // then add it back.
    if (midi == midiChannel) return;
    if (midiChannel)
    {
        PDeviceNode* node = midiChannel->getMidiNode();
        // The node leaves the tree before its reference goes, so the tree never holds a node that
        // is already gone.
        removeChild(node);
        node->releaseRef();
    }
    midiChannel = midi;
    if (midiChannel) addChild(midiChannel->getMidiNode());
}

// Makes a MIDI channel by one of two routes: the installed maker, or the class registry by name.
// The caller owns the result, which is null if the data, the maker or the class is absent.
IInstrumentMidiChannel* QebInstrumentChannel::createMidiChannel(QebInstrumentChannelAllocData* data, bool viaRegistry)
{
    if (!data) return nullptr;
    if (!viaRegistry)
    {
        MidiChannelMaker maker = gInstrumentMidiChannelMaker.load();
        return maker ? maker(data->getOwnerTrack()) : nullptr;
    }
    FClassRegistry* registry = FClassRegistry::instance();
    CmObject* made = registry ? registry->createInstance("QebInstrumentMidiChannel") : nullptr;
    IInstrumentMidiChannel* midi = instrumentMidiOf(made);
    if (!midi)
    {
        // An object that lacks the MIDI interface is of no use here and is released at once.
        if (made) made->releaseRef();
        return nullptr;
    }
    // The maker gets the track as its argument; an object from the registry starts without one and
    // has to be bound.
    midi->bindOwnerTrack(data->getOwnerTrack());
    return midi;
}

UValue* QebInstrumentChannel::midiValueByTag(int32 tag) const
{
    return midiChannel ? midiChannel->getMidiNode()->getParameterByTag(tag) : nullptr;
}

// ----- Allocation -----

void QebInstrumentChannel::applyAllocData(CmObject* data, bool viaRegistry)
{
    // Data of another type, or null, skips the MIDI channel and the plug-in; the set-up and insert
    // check at the end still run.
    if (data && data->isA("QebInstrumentChannelAllocData"))
    {
        auto* allocation = static_cast<QebInstrumentChannelAllocData*>(data);
        // Replaces the MIDI channel even if creation returned null, in which case the channel ends
        // up without one.
        setMidiChannel(createMidiChannel(allocation, viaRegistry));
        if (synthSlot && allocation->hasPluginClass())
            if (PDevice* plugin = synthSlot->loadPlugin(allocation->getPluginClassId(), true, false, false))
            {
                // The state is applied only to an effect of this type; another plug-in still loads
                // and still gives the channel its name.
                auto* effect = dynamic_cast<QebCtrlInternalEffect*>(plugin);
                CmObject* state = allocation->getState();
                std::string presetFile;
                if (effect && state && state->isA("FNPath"))
                {
                    // A preset file made the track: the plug-in loads it.
                    if (static_cast<FNPath*>(state)->toNative(presetFile)) effect->loadPreset(presetFile);
                }
                else if (auto* stream = effect ? dynamic_cast<Veltraxon::FStreamer*>(state) : nullptr)
                {
                    // The stream may stand anywhere after earlier use, and the state has to be
                    // read from its start.
                    if (auto* seekable = dynamic_cast<FStream*>(state)) seekable->rewind();
                    effect->restoreState(*stream);
                }
                Veltraxon::String title(plugin->getTitleString());
                title.toWideString();
                setName(title.text16());
            }
    }
    // The set-up step every new channel takes, with nothing chosen for it.
    FAttributes none;
    applyNewSetup(nullptr, &none);
    checkInserts();
}

// Makes sure the third insert holds the plug-in class named by kInsertCheckClass. It runs after a
// new set-up and again after settings are read, since either can change the inserts.
void QebInstrumentChannel::checkInserts()
{
    ASlotFolder* folder = getInserts();
    auto* slot = folder ? dynamic_cast<APluginSlot*>(folder->slotAt(2)) : nullptr;
    if (!slot) return;
    Veltraxon::FUID wanted;
    if (!wanted.fromString(kInsertCheckClass)) return;
    std::string held;
    Veltraxon::FUID heldId;
    // Both ids are compared in parsed form, so a different spelling of the same id does not cause
    // a reload.
    const bool holds = folder->getPluginClassId(2, held) && heldId.fromString(held.c_str()) && heldId == wanted;
    // Only an installed plug-in of the class goes in: an unknown class
    // leaves the slot as it was.
    if (!holds)
        if (PDevice* loaded = slot->loadPlugin(wanted, true, false, false))
            if (UValue* bypass = loaded->findValueByPath("bypass")) bypass->setValue(1);
    // "slot3" is the slot at index 2 used above, as paths count from 1. This runs whether or not a
    // plug-in was loaded.
    if (UValue* value = findValueByPath("inserts/slot3:param2")) value->setKind(4);
}

// ----- Values and views -----

UValue* QebInstrumentChannel::getValueByTag(int32 tag)
{
    // Monitoring and record enable belong to the MIDI side, so the audio channel is not asked. For
    // other tags the audio side wins and the MIDI node is the fallback.
    if (tag == kMonitorTag || tag == kRecordEnableTag) return midiValueByTag(tag);
    if (tag == kPanTag) return QEBSynthChannel::findValueByPath("panner:panX");
    if (UValue* own = QEBSynthChannel::getValueByTag(tag)) return own;
    return midiValueByTag(tag);
}

UValue* QebInstrumentChannel::findValueByPath(const char8* path)
{
    if (!path) return nullptr;
    // Answered by the channel's own slot, which bypasses the rack lookup in the base class.
    if (instrumentPathIs(path, "editSynth")) return synthSlot ? synthSlot->getParameterByTag(4101) : nullptr;
    static const char8* const slotPaths[] = {"freeze", "on", "bypass", "effectType", "extractSound",
                                             "openPresetBrowser"};
    // These names mean the instrument, not the channel: "bypass" reaches the plug-in slot, and
    // without a slot the answer is null instead of the channel's own value.
    for (const char8* each : slotPaths)
        if (instrumentPathIs(path, each)) return synthSlot ? synthSlot->findValueByPath(path) : nullptr;
    if (instrumentPathIs(path, "preset") || instrumentPathIs(path, "karnboxPresetSyncronous"))
    {
        // Presets come from the MIDI side if it offers device presets, otherwise from the synth
        // slot.
        if (midiChannel && midiChannel->offersDevicePresets())
            return midiChannel->getMidiNode()->findValueByPath(path);
        return synthSlot ? synthSlot->findValueByPath(path) : nullptr;
    }
    // The base returns null for "recordEnable" and "monitor", so those two paths fall through to
    // the MIDI node below.
    if (UValue* own = QEBSynthChannel::findValueByPath(path)) return own;
    return midiChannel ? midiChannel->getMidiNode()->findValueByPath(path) : nullptr;
}

PDevice* QebInstrumentChannel::getOutputDevice(int32 /*index*/) const
{
    return midiChannel ? midiChannel->getFirstOutputDevice() : nullptr;
}

CmObject* QebInstrumentChannel::createView(int32 view, int32 viewFlags)
{
    if (view == kMidiInsertsView)
        return UGuiDescription::createView("MidiChannelInsertStrip", static_cast<IController*>(this));
    // The MIDI inserts strip took the first id; the audio side's follow one later.
    if ((view >= 4227 && view <= 4274) || (view >= 4482 && view <= 4529))
        return QEBSynthChannel::createView(view - 1, viewFlags);
    return QEBSynthChannel::createView(view, viewFlags);
}

IController* QebInstrumentChannel::findObject(const char8* name)
{
    if (instrumentPathIs(name, "synthController"))
    {
        // A slot without a plug-in gives null here; the name is not passed on to the base.
        PDevice* plugin = synthSlot ? synthSlot->getPluginDevice() : nullptr;
        return plugin ? static_cast<IController*>(plugin) : nullptr;
    }
    if (instrumentPathIs(name, "synthSlot")) return synthSlot ? static_cast<IController*>(synthSlot) : nullptr;
    if (instrumentPathIs(name, "midiChannel"))
        return midiChannel ? static_cast<IController*>(midiChannel->getMidiNode()) : nullptr;
    return QEBSynthChannel::findObject(name);
}

CmObject* QebInstrumentChannel::queryValue(const char8* name)
{
    if (CmObject* own = QEBSynthChannel::queryValue(name)) return own;
    return midiChannel ? midiChannel->getMidiNode()->queryValue(name) : nullptr;
}

bool QebInstrumentChannel::hasProperty(const char8* name)
{
    if (instrumentPathIs(name, "audioPanner")) return true;
    if (QEBSynthChannel::hasProperty(name)) return true;
    return midiChannel && midiChannel->getMidiNode()->hasProperty(name);
}

UValue* QebInstrumentChannel::createChoiceList(int32 which)
{
    UValue* list = QEBSynthChannel::createChoiceList(which);
    // Changes the base's list in place: the entry at index 1 gets the MIDI inserts label. Other
    // lists pass through as they are.
    if (which == 1 && list && list->isA("UStringListValue"))
        static_cast<UStringListValue*>(list)->replaceString(1, gInstrumentMidiInserts.getText());
    return list;
}

bool QebInstrumentChannel::notify(FMessage& message)
{
    // Freezing concerns the instrument, so the slot alone handles it, and without a slot the
    // message counts as unhandled.
    if (message.isMessage("FreezeAudioTrack")) return synthSlot ? synthSlot->notify(message) : false;
    return QEBSynthChannel::notify(message);
}

void QebInstrumentChannel::update(CmObject* sender, int32 message)
{
    // A plug-in came or went in the slot: the track plays into its new input.
    if (sender && sender == synthSlot && message == ASlot::kPluginSet && midiChannel &&
        midiChannel->getOwnerTrackObject())
        midiChannel->rerouteOwnerTrack();
    QEBSynthChannel::update(sender, message);
}

// ----- Storage -----

bool QebInstrumentChannel::storeAttributes(FAttributes& attributes)
{
    QEBSynthChannel::storeAttributes(attributes);
    // A MIDI node that cannot be stored ends the method, so the synth slot is not written either.
    if (midiChannel && !attributes.storeObject("Midi Channel", midiChannel->getMidiNode())) return false;
    if (synthSlot)
    {
        attributes.setInt("hasQEBi", 1);
        attributes.storeObject("Synth Slot", synthSlot);
    }
    return true;
}

// Restores the base first, then the MIDI channel, then the slot, and stops with false if either of
// the first two fails.
bool QebInstrumentChannel::readSettings(FAttributes& attributes, int32 mode)
{
    if (!QEBSynthChannel::readSettings(attributes, mode)) return false;
    if (midiChannel)
    {
        if (!attributes.restoreObject("Midi Channel", midiChannel->getMidiNode())) return false;
        midiChannel->finishRestore();
    }
    // With kKeepSlot set the slot is left alone. In kRestoreRunning mode the plug-in also stays
    // and the track is just routed to it again; other modes restore the slot from the attributes.
    if (synthSlot && !(flags & kKeepSlot))
    {
        if (mode == kRestoreRunning)
        {
            if (midiChannel && midiChannel->getOwnerTrackObject()) midiChannel->rerouteOwnerTrack();
        }
        else
            attributes.restoreObject("Synth Slot", synthSlot);
    }
    // Comes last because the settings just read may have put something else into the third insert.
    checkInserts();
    return true;
}

void QebInstrumentChannel::setSkipMidiChannelOnLoad(bool on)
{
    // Applies to every instrument channel that readNodeArchive loads from now on, until it is
    // switched off.
    gInstrumentSkipMidiOnLoad.store(on);
}

// Writes a zero, then a sized block with the node's data followed by the MIDI channel's.
// readNodeArchive expects the same order.
bool QebInstrumentChannel::writeNodeArchive(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    stream->writeInt32(0);
    StreamSizedBlock block(stream);
    block.beginWrite();
    bool written = PDeviceNode::writeBinary(archive);
    // The MIDI call stands first in the condition, so its part is written even if the node's part
    // failed.
    if (midiChannel) written = midiChannel->writeMidiArchive(archive) && written;
    block.endWrite();
    return written && archive.getError() == 0;
}

bool QebInstrumentChannel::readNodeArchive(FArchive& archive, int32 /*version*/)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Takes up the leading number that writeNodeArchive puts before the block; its value is not
    // used.
    int32 unused = 0;
    if (!stream->readInt32(unused)) return false;
    StreamSizedBlock block(stream);
    block.beginRead();
    if (PDeviceNode::readBinary(archive))
    {
        if (gInstrumentSkipMidiOnLoad.load())
        {
            // The empty data has no track, but createMidiChannel needs a non-null object to go
            // ahead.
            QebInstrumentChannelAllocData none;
            if (IInstrumentMidiChannel* scratch = createMidiChannel(&none, true))
            {
                // Reads the MIDI part into a throwaway channel, so this channel's own MIDI
                // settings stay as they were.
                scratch->readMidiArchive(archive);
                scratch->getMidiNode()->releaseRef();
            }
        }
        else if (midiChannel && midiChannel->readMidiArchive(archive))
            midiChannel->finishRestore();
    }
    // Behind the block whatever was read.
    block.endRead();
    // A MIDI part that is absent or passed over is no failure by itself; the archive's error state
    // decides.
    return archive.getError() == 0;
}
