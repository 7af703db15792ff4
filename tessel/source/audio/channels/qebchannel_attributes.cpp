// A channel's stored state. The project, undo snapshots, channel and track
// presets and the mixer settings file go through the attribute list
// (`storeAttributes`, `readSettings`); the binary forms of older program
// versions are only read (`readState`), in two generations told apart by a
// version word.
//
// The binary readers are fed files from elsewhere: every count and size is
// checked against the bytes there, components the channel lacks are read
// into temporaries so that the position stays right, and a short read fails
// the read.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/aslotblock.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebpluginrecord.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocessbus.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "transport/time/marchivemode.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{

// storeBus writes this key into the bus's own sub-list and restoreBus looks for it there. A list
// without it still restores, but then no arrangement is set ahead of the bus's state.
constexpr const char8* kArrangementKey = "ArrangementType";
// "SoloFlag" holds the user mute in bit 0x1 and the solo defeat in 0x8.
constexpr int32 kSoloDefeatBit = PSoloHandler::kSoloDefeated;
constexpr int32 kSoloFlagBit = PSoloHandler::kUserMuted;
// The version word is compared as unsigned. Read as a signed number, a word with its top bit set
// would be negative and would be taken for generation 1.
constexpr uint32 kFirstGeneration2 = 0x60000000;
// The engine's time buffer holds at most this many channels.
constexpr int32 kMaxBufferChannels = 16;
UTranslatedString gChannelFreezePlayer(u"channel freeze player");

// The numbers are channel kinds. Storing and restoring both ask this function, so a kind listed
// here writes its output bus whole under "OutputBus" and reads it back from there, while the
// others keep just the "OutputBusValue" entry. A change to the list changes what both sides expect
// in a stored project.
bool ownsOutputBus(int32 kind)
{
    switch (kind)
    {
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 15:
    case 16:
        return true;
    default:
        return false;
    }
}

// A null bus and a bus without an input arrangement both give kEmpty, so storeBus and restoreBus
// can compare and store the type without checks of their own.
int32 arrangementType(QebOpBus* bus)
{
    const ASpeakerArrangement* arrangement = bus ? bus->getInputArrangement(0) : nullptr;
    return arrangement ? arrangement->getType() : ASpeakerArrangement::kEmpty;
}

// A bus with its arrangement type beside its own state: the bus's restore
// takes wide arrangements back as stereo, a channel's bus comes back as it
// was stored.
bool storeBus(FAttributes& attributes, const char8* key, QebOpBus* bus)
{
    // If the bus fails to store itself, the fresh list is released and nothing is set under the
    // key, so the parent list holds no half-written bus. The caller notes the failure and goes on
    // with its other members.
    auto* state = new FAttributes;
    if (!bus->storeAttributes(*state))
    {
        state->releaseRef();
        return false;
    }
    state->setInt(kArrangementKey, arrangementType(bus));
    return attributes.setObject(key, state, 1);
}

// A driver bus makes its pins once, for the first arrangement it gets, and
// connects them by index: the stored arrangement goes first.
bool restoreBus(QebOpBus* bus, FAttributes& state)
{
    int32 type = ASpeakerArrangement::kEmpty;
    const bool hasType = state.getInt(kArrangementKey, type);
    ASpeakerArrangement input(hasType ? type : ASpeakerArrangement::kEmpty);
    ASpeakerArrangement output(hasType ? type : ASpeakerArrangement::kEmpty);
    // A missing type, or one without speakers, leaves the bus with the arrangement that its own
    // restore gives it. Setting an empty arrangement here would take away the one it has.
    const bool keepOwn = input.getSpeakerCount() > 0;
    if (keepOwn) bus->setArrangement(input, output);
    const bool restored = bus->restoreAttributes(state);
    // The bus's own restore may have changed the type set above. A wide type that came back as
    // stereo no longer equals the stored one and is set a second time; a type that survived costs
    // no second call.
    if (keepOwn && arrangementType(bus) != type) bus->setArrangement(input, output);
    return restored;
}

// A key that is absent leaves the value as it stands. Lists that lack an entry therefore do not
// reset it, and callers that want a default must set one first.
void restoreValue(FAttributes& attributes, const char8* key, CmObject& value)
{
    if (FAttributes* state = attributes.getSubAttributes(key)) value.restoreAttributes(*state);
}

void showLoading(const Veltraxon::String& name)
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return;
    Veltraxon::String text(u"Loading Channel ");
    // The name is copied because the conversion to wide text changes the string it works on, and
    // the channel's own title must stay as it is.
    Veltraxon::String wide(name);
    wide.toWideString();
    text.append(wide);
    text.toWideString();
    mixer->setProgressText(text.text16());
}

// Listening is switched off mixer-wide by the mixer device's listen defeat.
bool listeningOn()
{
    // Without a mixer device listening counts as off, so both readers then set a stored listen
    // value to 0.
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    return mixer && mixer->getListenDefeat().getValue() == 0;
}

// The bytes left in the stream; the reader stays where it is.
int64 attributeBytesLeft(FStream& stream)
{
    // The length is found by seeking to the end and back, so the stream must be seekable. If the
    // position or the end cannot be told, the result is 0, and every size check built on it then
    // refuses anything larger than nothing.
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return here < 0 || end < here ? 0 : end - here;
}

bool skipBytes(FStream& stream, int64 count)
{
    // A negative count would move the reader backwards, and a seek alone need not notice a target
    // past the end. With 10 bytes left, a count of 10 passes and 11 fails without moving; 0 passes
    // and stays put.
    if (count < 0 || count > attributeBytesLeft(stream)) return false;
    const int64 target = stream.tell() + count;
    return stream.seek(target, 0) == target;
}

bool readFlag(FStream& stream, int16& flag)
{
    return stream.readInt16(flag);
}

// A value's binary form into the value, or into a throw-away of its kind.
template <class Value>
bool loadValue(FStream& stream, Value* value)
{
    if (value) return value->load(stream);
    Value scratch;
    return scratch.load(stream);
}

// A slot folder's binary form skipped: version, size, block.
bool skipFolder(FStream& stream)
{
    // The size word counts the bytes behind it, not the two words just read. The version is read
    // only to get past it, and a damaged size is refused by skipBytes.
    int32 version = 0;
    int32 size = 0;
    return stream.readInt32(version) && stream.readInt32(size) && skipBytes(stream, size);
}

// A bus's binary form into a bus of its own that goes again.
bool skipBus(FArchive& archive, bool driverInput)
{
    // The scratch bus must be of the class whose form was written, because the bytes are consumed
    // by that class's own reader. The wrong class would leave the position off for all that
    // follows.
    QebOpBus* scratch = driverInput ? new QebOpDroskInputBus(u"") : new QebOpBus(u"");
    // The identifier is noted before the read, since reading may replace it with the stored one.
    // Only an identifier that is still the one given at construction is retired; a stored one may
    // belong to a real bus.
    const int32 id = scratch->getBusId();
    const bool read = scratch->readBinary(archive);
    // The scratch bus took an identifier of the counter's; it is nobody's.
    if (scratch->getBusId() == id) scratch->retireBusId();
    scratch->releaseRef();
    return read;
}

void postSetupBuffers(QEBChannel& channel, QebOpBus* bus)
{
    // The count comes from the bus's present arrangement, so this must be called after the bus has
    // been read. Called earlier, it would announce the channel count of the old arrangement.
    const ASpeakerArrangement* arrangement = bus ? bus->getInputArrangement(0) : nullptr;
    const int32 count = arrangement ? arrangement->getSpeakerCount() : 0;
    // The time buffer holds at most 16 channels: a wider bus sets up none.
    if (count < 1 || count > kMaxBufferChannels) return;
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return;
    auto* message = new FMessage("SetupBuffers");
    message->setInt("Channels", count);
    messenger->postMessage(static_cast<CmObject*>(&channel), message, true);
}

// Holds the engine suspended for the length of a scope, so that early returns resume it too. With
// false, or when there is no engine, root is null and both ends do nothing. Copying is deleted
// because a copy would resume a second time for one suspension.
struct EngineSuspension
{
    explicit EngineSuspension(bool on) : root(on ? QebProcessRoot::instance() : nullptr)
    {
        if (root) root->suspend();
    }
    ~EngineSuspension()
    {
        if (root) root->resumeLater();
    }
    EngineSuspension(const EngineSuspension&) = delete;
    EngineSuspension& operator=(const EngineSuspension&) = delete;
    QebProcessRoot* root;
};

} // namespace

// ---------------------------------------------------------------------------
// Attribute list

bool QEBChannel::storeAttributes(FAttributes& attributes)
{
    // In the lines below the store call stands to the left of `&& stored`. One member that fails
    // therefore turns the result false without cutting off the members after it; with the operands
    // swapped, the first failure would leave the rest unwritten.
    bool stored = attributes.storeObject("Name", getTitleValue());
    // When the channel has no group name at present, the one read from the last state is written
    // again. Without this, loading and saving a channel whose group has not been set again would
    // lose the name.
    Veltraxon::String group(getGroupName().isEmpty() ? restoredGroupName : getGroupName());
    group.toWideString();
    if (!group.isEmpty()) attributes.setWideString("GroupName", group.text16());
    attributes.setInt("Type", kind);
    stored = attributes.storeObject("InputGain", &inputGain) && stored;
    attributes.setInt("InputPhase", inputPhase.getValue());
    stored = attributes.storeObject("Volume", &volume) && stored;
    if (insertFolder)
    {
        if (!insertFolder->isEmpty()) attributes.setInt("hasAudioInserts", 1);
        stored = attributes.storeObject("InsertFolder", insertFolder) && stored;
    }
    if (eq)
    {
        auto* unit = getProcessChannel();
        attributes.setInt("EQPosition", unit ? unit->getEqPosition() : 0);
        if (!eq->isInactive()) attributes.setInt("hasEQ", 1);
        stored = attributes.storeObject("EQ", eq) && stored;
    }
    if (sendFolder) stored = attributes.storeObject("SendFolder", sendFolder) && stored;
    if (panner) stored = attributes.storeObject("Panner", panner) && stored;
    // Solo is written only when it is on. The reader starts from 0, so a list without the key
    // comes back as not soloed.
    if (solo.getValue() != 0) attributes.setInt("Solo", solo.getValue());
    // The flags in memory are translated to fixed stored bits instead of being copied. A channel
    // that is both muted and solo defeated stores 0x9, one that is only defeated stores 0x8, and
    // one with neither writes no key, which the reader takes as 0.
    if (soloState & (kSoloFlagBit | kSoloDefeatBit))
        attributes.setInt("SoloFlag",
                          ((soloState & kSoloFlagBit) ? 0x1 : 0) | ((soloState & kSoloDefeatBit) ? 0x8 : 0));
    attributes.setInt("VUSelect", vuSelect.getValue());
    attributes.setInt("VURange", vuRange.getValue());
    stored = attributes.storeObject("Monitor", &monitor) && stored;
    if (ownInputBus) stored = storeBus(attributes, "OwnInputBus", ownInputBus) && stored;
    stored = attributes.storeObject("InputBusValue", &inputBusValue) && stored;
    stored = attributes.storeObject("OutputBusValue", &outputBusValue) && stored;
    if (ownsOutputBus(kind) && outputBus) stored = storeBus(attributes, "OutputBus", outputBus) && stored;
    if (QebProcessRecorder* recorder = getRecorderUnit())
        if (QebOpBus* bus = recorder->getBus()) stored = storeBus(attributes, "RecorderBus", bus) && stored;
    if (auto* unit = getProcessChannel()) attributes.setInt("FreezePosition", unit->getFreezePosition());
    if (freezePlayer) stored = attributes.storeObject("ChannelFreezePlayer", freezePlayer) && stored;
    attributes.setInt("Listen Mode", listen.getValue());
    attributes.setInt("LinkedPanner", linkedPanner.getValue());
    // A channel without identifier text stores an empty string, which readSettings recognises and
    // does not pass to setID.
    attributes.setString("IDString", getID().text8() ? getID().text8() : "");
    if (!tag.empty()) attributes.setWideString("Tag", tag.c_str());
    if (foldbackFolder) stored = attributes.storeObject("foldbackSendFolder", foldbackFolder) && stored;
    // The three click entries go together and exist only where the click value is enabled.
    // readSettings asks for both, an enabled click and the stored key, before it touches any of
    // them.
    if (click.isEnabled())
    {
        attributes.setInt("clickEnable", click.getValue());
        stored = attributes.storeObject("clickVolume", &clickVolume) && stored;
        stored = attributes.storeObject("clickPan", &clickPan) && stored;
    }
    return stored;
}

bool QEBChannel::restoreAttributes(FAttributes& attributes)
{
    return readSettings(attributes, kRestoreFull);
}

bool QEBChannel::restoreSettings(FAttributes& attributes, bool withIdentity)
{
    // With identity, the routing values, name and tag are taken; without it the list is treated
    // like a preset, which leaves the routing, name and tag alone.
    return restoreState(attributes, withIdentity ? RestoreScope::kSettings : RestoreScope::kValues);
}

// The mixer's own callers: a settings file keeps the routing rules (mode 2),
// a paste takes what a preset takes (mode 3). Neither takes the stored buses
// over: those belong to the bus configuration, and two buses would share
// one identifier.
bool QEBChannel::restoreState(FAttributes& attributes, RestoreScope scope)
{
    if (scope == RestoreScope::kWhole) return readSettings(attributes, kRestoreFull);
    // readSettings looks at this member wherever it would restore a stored bus or freeze player.
    // It is valid for this one call and must be cleared afterwards, or the next full restore would
    // pass over the channel's buses.
    keepOwnBuses = true;
    const bool restored =
        readSettings(attributes, scope == RestoreScope::kSettings ? kRestoreKeepRouting : kRestorePreset);
    keepOwnBuses = false;
    // A settings file names the channels it sets, as a project does.
    if (scope == RestoreScope::kSettings)
    {
        // readSettings takes the name and tag only in a full restore, so they are fetched here for
        // a settings file. The stored identifier string is left out: the channel keeps its own.
        restoreName(attributes);
        if (const char16* text = attributes.getWideStringPtr("Tag")) tag = text;
    }
    return restored;
}

// The name value's list, or the plain text earlier builds of this program
// stored.
void QEBChannel::restoreName(FAttributes& attributes)
{
    if (FAttributes* state = attributes.getSubAttributes("Name"))
        getTitleValue()->restoreAttributes(*state);
    else if (const char16* text = attributes.getWideStringPtr("Name"))
        setName(text);
}

bool QEBChannel::readSettings(FAttributes& attributes, int32 mode)
{
    // Two archive options narrow what is taken. A partial restore leaves out the group name, solo,
    // meter choices, monitor, sends, output routing, listen and click; a partial preset restore is
    // down to inserts and EQ. The identity option keeps the channel's own identifier and tag even
    // in a full restore.
    const uint32 options = MArchiveMode.load();
    const bool partial = (options & kArchiveNoTimes) != 0;
    const bool keepIdentity = (options & kArchiveMode4000) != 0;
    // A list restored before (paste, a reloaded project) reads from its start.
    attributes.rewindLists();

    // The inserts are emptied before a preset is read, so that a slot the preset does not mention
    // cannot keep a device from before.
    if (mode == kRestorePreset && insertFolder) insertFolder->reset();
    // The name comes first because the progress text shows it, and a recorder bus without a stored
    // state is named after the channel further down.
    if (mode == kRestoreFull) restoreName(attributes);
    showLoading(getName());

    bool routing = false;
    if (!partial)
        if (const char16* group = attributes.getWideStringPtr("GroupName")) restoredGroupName = group;
    if (!(partial && mode == kRestorePreset))
    {
        restoreValue(attributes, "InputGain", inputGain);
        restoreValue(attributes, "Volume", volume);
        // Unlike gain and volume, which keep their value when the key is absent, the phase starts
        // from 0 here, so a list without "InputPhase" switches it back to 0.
        int64 phase = 0;
        attributes.getInt64("InputPhase", phase);
        inputPhase.setValue(static_cast<int32>(phase));

        if (!partial)
        {
            // Just these three bits are cleared, and the rest of soloState survives. They have to
            // go first because the code below sets bits but does not clear any.
            soloState &= ~(PSoloHandler::kSoloed | kSoloFlagBit | kSoloDefeatBit);
            int64 number = 0;
            attributes.getInt64("Solo", number);
            solo.setValue(static_cast<int32>(number));
            if (number != 0) setSoloed(true);
            // The number still holds the solo value. Without this reset, a list with "Solo" 1 and
            // no "SoloFlag" would have the 1 read as the mute bit.
            number = 0;
            attributes.getInt64("SoloFlag", number);
            soloDefeat.setValue((number & 0x8) ? 1 : 0);
            if (soloDefeat.getValue() != 0) soloState |= kSoloDefeatBit;
            if (number & 0x1) soloState |= kSoloFlagBit;
            if (attributes.getInt64("VUSelect", number)) vuSelect.setValue(static_cast<int32>(number));
            if (attributes.getInt64("VURange", number)) vuRange.setValue(static_cast<int32>(number));
            restoreValue(attributes, "Monitor", monitor);
            if (monitor.getValue() == 2) monitor.setValue(0);
        }

        // A full restore and a settings file take the routing, a preset does not, and a restore
        // while running takes it only when it is partial. This decides the input side; the output
        // side further down has a narrower test of its own.
        routing = mode == kRestoreFull || mode == kRestoreKeepRouting || (mode == kRestoreRunning && partial);
        if (routing)
        {
            restoreValue(attributes, "InputBusValue", inputBusValue);
            if (ownInputBus && !keepOwnBuses)
                if (FAttributes* state = attributes.getSubAttributes("OwnInputBus"))
                {
                    // The engine rests while the bus changes its arrangement and is handed back to
                    // the channel, and resumes at the end of this scope. takeRestoredInputBus
                    // follows the restore so that it gets the bus with its final arrangement, and
                    // the buffer message comes last because it counts that arrangement's speakers.
                    EngineSuspension suspension(true);
                    restoreBus(ownInputBus, *state);
                    takeRestoredInputBus(ownInputBus);
                    if (kind == kDisk) postSetupBuffers(*this, ownInputBus);
                }
        }
    }

    if (!(partial && mode == kRestorePreset))
    {
        if (insertFolder) restoreValue(attributes, "InsertFolder", *insertFolder);
        if (eq)
        {
            // The position belongs to the processing unit and not to the EQ, so it needs both a
            // unit and a stored key. Lacking either, the unit's position is left as it was.
            int64 position = 0;
            if (auto* unit = getProcessChannel(); unit && attributes.getInt64("EQPosition", position))
                unit->setEQPosition(static_cast<int32>(position));
            restoreValue(attributes, "EQ", *eq);
        }
        if (!partial && sendFolder) restoreValue(attributes, "SendFolder", *sendFolder);
    }
    else if (insertFolder)
    {
        // A partial preset restore takes the inserts and the EQ only.
        restoreValue(attributes, "InsertFolder", *insertFolder);
        if (eq) restoreValue(attributes, "EQ", *eq);
    }

    if (!(partial && mode == kRestorePreset))
    {
        // The panner is told only whether this is a full restore: 0 stands for that, 1 for every
        // other mode.
        if (panner)
            if (FAttributes* state = attributes.getSubAttributes("Panner"))
                panner->restoreState(*state, mode == kRestoreFull ? 0 : 1);

        if (!partial)
        {
            // A stored freeze player waits for the state update, which checks
            // its file and hands it to the unit. Another channel's settings
            // bring none: the two would play and delete one file.
            if (mode == kRestoreFull && !keepOwnBuses && !freezePlayer)
                if (FAttributes* state = attributes.getSubAttributes("ChannelFreezePlayer"))
                {
                    auto* player = new QebOpFreezePlayer(gChannelFreezePlayer.getText());
                    player->restoreAttributes(*state);
                    // A player that came back without a stream has nothing to play and is released
                    // at once. freezePlayer is thus set here only to one that has a stream, and a
                    // player the channel already had is not replaced.
                    if (player->getStream())
                        freezePlayer = player;
                    else
                        player->releaseRef();
                }
            if (mode == kRestoreFull || mode == kRestoreKeepRouting)
            {
                restoreValue(attributes, "OutputBusValue", outputBusValue);
                if (ownsOutputBus(kind) && outputBus && !keepOwnBuses)
                    if (FAttributes* state = attributes.getSubAttributes("OutputBus"))
                    {
                        EngineSuspension suspension(true);
                        restoreBus(outputBus, *state);
                        setOutputBus(outputBus);
                    }
                if (QebProcessRecorder* recorder = getRecorderUnit())
                    if (QebOpBus* bus = recorder->getBus(); bus && bus->isA("QebOpRecorder"))
                    {
                        // When the buses are to be kept, the stored recorder bus is treated as if
                        // it were absent. Both cases end in the branch that just gives the
                        // existing bus the channel's name.
                        FAttributes* state =
                            keepOwnBuses ? nullptr : attributes.getSubAttributes("RecorderBus");
                        if (state)
                        {
                            EngineSuspension suspension(true);
                            restoreBus(bus, *state);
                            setRecorderBus(bus);
                        }
                        else
                        {
                            bus->setName(getName());
                        }
                    }
            }

            int64 number = 0;
            attributes.getInt64("Listen Mode", number);
            // The stored mode counts only while listening is on in the mixer; otherwise the
            // channel comes back with 0, whatever the list says.
            listen.setValue(listeningOn() ? static_cast<int32>(number) : 0);
            if (attributes.getInt64("LinkedPanner", number))
                linkedPanner.setValue(static_cast<int32>(number));
            if (mode == kRestoreFull && !keepIdentity)
            {
                if (const char8* id = attributes.getStringPtr("IDString"); id && *id) setID(id);
                if (const char16* text = attributes.getWideStringPtr("Tag")) tag = text;
            }
            if (foldbackFolder && mode != kRestorePreset)
                restoreValue(attributes, "foldbackSendFolder", *foldbackFolder);
            if (click.isEnabled() && attributes.hasAttribute("clickEnable"))
            {
                attributes.getInt64("clickEnable", number);
                click.setValue(static_cast<int32>(number));
                restoreValue(attributes, "clickVolume", clickVolume);
                restoreValue(attributes, "clickPan", clickPan);
            }
        }
    }
    // Missing entries are no error in an attribute list, and the results of the single restores
    // are not collected, so reaching this point is success.
    return true;
}

// ---------------------------------------------------------------------------
// Binary forms

// A track's kept state block: the marker, then the binary form.
bool QEBChannel::readState(FArchive& archive, int32 mode)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // If the marker is short or different, the stream is put back to this position and the caller
    // can read the same bytes in another way. Once the marker has matched, a failure in readBinary
    // leaves the position where it stopped.
    const int64 start = stream->tell();
    int32 marker = 0;
    if (!stream->readInt32(marker) || marker != kStateMarker)
    {
        stream->seek(start, 0);
        return false;
    }
    return readBinary(archive, mode);
}

bool QEBChannel::readBinary(FArchive& archive, int32 mode)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    bool ok = true;
    {
        // Outside a full restore the stored name is read into a throw-away, since the channel
        // keeps its title but the reader must still get past the text. Name and version word both
        // stand before the bounded block.
        UStringValue scratch;
        ok = (mode == kRestoreFull ? getTitleValue()->load(*stream) : scratch.load(*stream));
    }
    if (!ok) return false;
    showLoading(getName());
    int32 version = 0;
    if (!stream->readInt32(version)) return false;
    if (static_cast<uint32>(version) < kFirstGeneration2) return readFirstGeneration(archive, mode, version);

    // Placed after the branch to generation 1, so that reader runs without a suspension. In a
    // running restore the engine stays suspended up to the return, which covers the sends, monitor
    // and unit updates at the end.
    EngineSuspension suspension(mode == kRestoreRunning);
    const uint32 v = static_cast<uint32>(version);
    const bool routing = mode == kRestoreFull || mode == kRestoreKeepRouting;
    // Both are set before reading because they must hold even if the block breaks off: this is not
    // generation 1 data, and a linked panner from the channel's earlier state must not outlive a
    // form that stores none.
    legacyLoaded = false;
    linkedPanner.setValue(0);
    AslotBoundedBlock block(*stream);
    if (!block.begin()) return false;

    FString group;
    ok = group.readBinary(*stream);
    if (ok)
    {
        group.toWideString();
        restoredGroupName = group;
    }

    // The input bus: the channel's own one in later versions, the current
    // one before.
    int16 flag = 0;
    // From here on each step starts with the result so far. After the first failure nothing more
    // is read, because the position can no longer be relied on, yet control still reaches the end,
    // where the block is finished.
    ok = ok && readFlag(*stream, flag);
    if (ok && flag != 0)
    {
        // Version 0x60000003 still reads into the current input bus, 0x60000004 into the channel's
        // own. Where that bus does not exist or the mode keeps the routing, the same bytes go
        // through a scratch bus.
        if (v > 0x60000003)
        {
            if (routing && ownInputBus)
            {
                ok = ownInputBus->readBinary(archive);
                takeRestoredInputBus(ownInputBus);
                if (kind == kDisk) postSetupBuffers(*this, ownInputBus);
            }
            else
            {
                ok = skipBus(archive, false);
            }
        }
        else if (routing && inputBus)
        {
            ok = inputBus->readBinary(archive);
            takeRestoredInputBus(inputBus);
        }
        else
        {
            // In these versions the flag also tells the form of the bus: 7 means the driver
            // input's form. Up to 0x60000002 an input channel's bus has that form whatever the
            // flag's number is.
            ok = skipBus(archive, flag == 7 || (v <= 0x60000002 && kind == kInput));
        }
    }

    ok = ok && inputGain.load(*stream) && inputPhase.load(*stream) && volume.load(*stream);

    // Inserts: the binary form in a full read, the preset form otherwise.
    ok = ok && readFlag(*stream, flag);
    if (ok && flag != 0)
    {
        if (insertFolder)
            ok = mode == kRestoreFull ? insertFolder->load(archive) : insertFolder->loadForCopy(archive);
        else
            ok = skipFolder(*stream);
    }

    ok = ok && readFlag(*stream, flag);
    if (ok && flag != 0)
    {
        // The position is read whether or not there is a unit to take it, since the word is in the
        // stream either way. The EQ behind it goes into a scratch EQ when the channel has none.
        int32 position = 0;
        ok = stream->readInt32(position);
        if (ok)
            if (auto* unit = getProcessChannel()) unit->setEQPosition(position);
        if (ok && eq)
        {
            ok = eq->readBinary(archive);
        }
        else if (ok)
        {
            auto* scratch = new QebCtrlEQ;
            ok = scratch->readBinary(archive);
            scratch->releaseRef();
        }
    }

    ok = ok && readFlag(*stream, flag);
    if (ok && flag != 0)
    {
        if (sendFolder)
            ok = mode == kRestoreFull ? sendFolder->load(archive) : sendFolder->loadForCopy(archive);
        else
            ok = skipFolder(*stream);
        if (ok && mode == kRestoreRunning) checkSendFeedback();
    }

    ok = ok && readFlag(*stream, flag);
    if (ok && flag != 0)
    {
        // Only a full restore changes the panner. The other modes run the same bytes through a
        // scratch panner, so a copied or running channel keeps its position.
        if (panner && mode == kRestoreFull)
        {
            ok = panner->readBinary(archive);
        }
        else
        {
            auto* scratch = new QebCtrlPanner(true);
            ok = scratch->readBinary(archive);
            scratch->releaseRef();
        }
    }

    if (ok)
    {
        int32 flags = 0;
        // Both branches consume the same bytes, one value and one 32-bit word. The solo state
        // changes in a full restore alone.
        if (mode == kRestoreFull)
        {
            ok = solo.load(*stream) && stream->readInt32(flags);
            if (ok) applySoloFlags(solo.getValue(), flags);
        }
        else
        {
            ok = loadValue<UValue>(*stream, nullptr) && stream->readInt32(flags);
        }
    }

    if (ok)
    {
        if (routing)
        {
            ok = inputBusValue.readBinary(archive) && outputBusValue.readBinary(archive);
        }
        else
        {
            QEBBusValue first;
            QEBBusValue second;
            ok = first.readBinary(archive) && second.readBinary(archive);
        }
    }

    ok = ok && vuSelect.load(*stream) && vuRange.load(*stream) && monitor.load(*stream);
    if (ok && monitor.getValue() == 2) monitor.setValue(0);

    // The channel's own bus in a block of its own.
    ok = ok && readFlag(*stream, flag);
    if (ok && flag != 0)
    {
        AslotBoundedBlock busBlock(*stream);
        ok = busBlock.begin();
        if (ok)
        {
            // A bus is read only by the class that wrote it, so the kind picks the class expected
            // here and the present bus must be of it. For a kind in neither group, such as kDisk,
            // wanted stays null and the block is passed over unread.
            const char8* wanted = nullptr;
            if (kind == kInput || kind == kTalkback || kind == kReturn)
                wanted = "QebOpRecorder";
            else if (kind == kOutput || kind == kStudio || kind == kPhones || kind == kSpeaker)
                wanted = "QebOpDroskOutputBus";
            if (routing && wanted && outputBus && outputBus->isA(wanted))
            {
                ok = outputBus->readBinary(archive) && busBlock.inside();
                if (ok) setOutputBus(outputBus);
            }
            // finish is called first and whatever ok holds, so the reader leaves the inner block
            // even when its bus was not wanted or not readable. Written the other way round, a
            // failed bus would skip the call.
            ok = busBlock.finish() && ok;
        }
    }

    // The record folder of an audio-track channel: a path object.
    if (ok && v >= 0x60000002)
    {
        bool hasPath = false;
        ok = stream->readBool(hasPath);
        if (ok && hasPath)
        {
            CmObject* path = archive.readObject("FNPath");
            if (path)
            {
                takeRecordFolder(path);
                path->releaseRef();
            }
            // A damaged path record is no record folder: reading goes on past it.
            else if (archive.getError() == FArchive::kLoadFailed)
                archive.clearError();
            ok = archive.getError() == 0;
        }
    }

    // Freeze players of older versions: the first is a synth channel's,
    // which it keeps until its instrument slot takes it over (any other
    // channel, and a read that keeps no routing, drops it); the channel's own
    // is kept by a full load, and the state update checks its file.
    if (ok && v >= 0x60000004)
    {
        ok = readFlag(*stream, flag);
        if (ok && flag != 0)
        {
            if (routing && isA("QEBSynthChannel"))
                ok = static_cast<QEBSynthChannel*>(this)->readLegacyFreezePlayer(archive) &&
                     archive.getError() == 0;
            else
                ok = dropObject(archive, "QebOpFreezePlayer");
        }
    }
    if (ok && v > 0x60000004)
    {
        int32 freezePosition = 0;
        ok = stream->readInt32(freezePosition) && readFlag(*stream, flag);
        if (ok && flag != 0)
        {
            CmObject* object = archive.readObject("QebOpFreezePlayer");
            ok = object != nullptr && archive.getError() == 0;
            if (ok && mode == kRestoreFull && !freezePlayer &&
                static_cast<QebOpFreezePlayer*>(object)->getStream())
            {
                // The reference moves from object to freezePlayer. Clearing object keeps the
                // release below from dropping the player that has just been kept; in all other
                // cases that release gets rid of it.
                freezePlayer = static_cast<QebOpFreezePlayer*>(object);
                object = nullptr;
            }
            if (object) object->releaseRef();
        }
    }

    if (ok && v > 0x60000005)
    {
        // The value is loaded before the mixer is asked, because its bytes must be consumed even
        // if listening is off and the result is then set to 0.
        ok = listen.load(*stream);
        if (ok && !listeningOn()) listen.setValue(0);
    }
    if (ok)
    {
        if (v >= 0x60000007)
            ok = linkedPanner.load(*stream);
        else
            linkedPanner.setValue(0);
    }
    if (ok && v >= 0x60000008)
    {
        // The identifier is read in every mode but taken in a full restore only, so a copy does
        // not end up with the identifier of the channel it came from. setID wants 8-bit text,
        // hence the conversion and the null check after it.
        FString id;
        ok = id.readBinary(*stream);
        if (ok && mode == kRestoreFull && !id.isEmpty())
        {
            id.toMultiByte();
            if (id.text8()) setID(id.text8());
        }
    }
    if (ok && v >= 0x60000009)
    {
        ok = readFlag(*stream, flag);
        if (ok && flag != 0)
        {
            if (foldbackFolder)
                ok = mode == kRestoreFull ? foldbackFolder->load(archive)
                                          : foldbackFolder->loadForCopy(archive);
            else
                ok = skipFolder(*stream);
        }
        ok = ok && readFlag(*stream, flag);
        if (ok && flag != 0)
        {
            // The switch is set last, once its volume and pan have been read. A short read
            // therefore cannot turn the click on with half its settings.
            int16 state = 0;
            ok = stream->readInt16(state) && clickVolume.load(*stream) && clickPan.load(*stream);
            if (ok) click.setValue(state);
        }
    }

    // inside must be asked before finish, while the position still shows whether the members read
    // past the block. finish then runs on its own line so that it happens after a failed read too.
    ok = ok && block.inside();
    const bool ended = block.finish();

    // These steps bring an engine in use up to the new values, and they run after a failed read as
    // well, so the unit gets what had been loaded by then. The engine is still suspended here.
    if (mode == kRestoreRunning)
    {
        for (ASlotFolder* folder : {sendFolder, foldbackFolder})
            if (folder) folder->updateSendDestinations(this);
        if (kind == kDisk) setMonitorState(monitor.getValue());
        handValuesToUnit();
        setModified();
    }
    return ok && ended && archive.getError() == 0;
}

void QEBChannel::applySoloFlags(int32 soloOn, int32 flags)
{
    // Follows the same bit rules as readSettings, for the binary forms of both generations. With
    // soloOn 0 and flags 0x9 the channel comes out muted and solo defeated but not soloed.
    soloState &= ~(PSoloHandler::kSoloed | kSoloFlagBit | kSoloDefeatBit);
    if (soloOn != 0) setSoloed(true);
    soloDefeat.setValue((flags & 0x8) ? 1 : 0);
    if (soloDefeat.getValue() != 0) soloState |= kSoloDefeatBit;
    if (flags & 0x1) soloState |= kSoloFlagBit;
}

bool QEBChannel::dropObject(FArchive& archive, const char8* className)
{
    // A null object counts as a failure even when the archive reports no error, because the stored
    // flag promised an object at this place.
    CmObject* object = archive.readObject(className);
    if (object) object->releaseRef();
    return object != nullptr && archive.getError() == 0;
}

// An audio-track channel records into the stored folder, or into the audio
// device's default one when the stored path is no folder.
void QEBChannel::takeRecordFolder(CmObject* path)
{
    // For any other channel the path is ignored without an error. The class test also guards the
    // cast on the next line, since kind alone does not prove the class.
    if (kind != kDisk || !isA("QEBAudioChannel")) return;
    auto* audio = static_cast<QEBAudioChannel*>(this);
    if (path && path->isA("FNPath") && static_cast<FNPath*>(path)->isFolder())
        audio->setRecordFolder(static_cast<FNPath*>(path));
    else if (QebDeck* deck = QebDeck::instance())
        audio->setRecordFolder(deck->getRecordFolder());
}

// A send of a bus-side channel read while the engine runs would feed back
// into the channel: judged by the bus's kind and the units' dependency.
void QEBChannel::checkSendFeedback()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer || !sendFolder || (kind != kSubmixer && kind != kFxMixer && kind != kOutput)) return;
    // May be null when the channel has no unit; then no loop can be found, and the decision rests
    // on the kind of the bus alone.
    QebProcessUnit* own = processChannel;
    for (int32 i = 0; i < sendFolder->countSlots(); ++i)
    {
        ASlot* slot = sendFolder->slotAt(i);
        if (!slot || !slot->isA("ASendSlot")) continue;
        auto* send = static_cast<ASendSlot*>(slot);
        QEBBusValue& busValue = send->getOutputBusValue();
        QebOpBus* bus = mixer->findBusById(busValue.getBusId());
        if (!bus) continue;
        QebProcessUnit* target = bus->findUnit();
        const bool loops = own && target && own->dependsOn(target);
        bool keep = true;
        const int32 busKind = bus->getBusKind();
        // A submixer channel loses a send only if it goes to a group bus that loops. An output
        // channel keeps just those to output channel buses that do not loop, and an effects mixer
        // channel keeps any to an output channel bus, loop or not. A send whose bus is not found
        // was passed over before this.
        if (kind == kSubmixer)
            keep = !(busKind == QebOpBus::kGroup && loops);
        else if (kind == kOutput)
            keep = busKind == QebOpBus::kOutputChannel && !loops;
        else
            keep = busKind == QebOpBus::kOutputChannel;
        if (keep) continue;
        // The slot itself stays where it is, so the other sends keep their index. It merely loses
        // its destination and is switched off.
        busValue.setBusId(0);
        send->getOnValue().setValue(0);
    }
}

// ---------------------------------------------------------------------------
// Generation 1

bool QEBChannel::readFirstGeneration(FArchive& archive, int32 mode, int32 version)
{
    // Set even when the mode test below turns the read down, so the flag tells what kind of data
    // was met and not that it was read.
    legacyLoaded = true;
    // Only a full restore reads the rest (the engine was not suspended for
    // it, so there is nothing to resume).
    if (mode != kRestoreFull) return false;
    FStream& stream = *archive.getStream();

    // This form stores no arrangement, so a bus that has none, or one without speakers, is made
    // mono before anything else is read. A bus that already has speakers is left alone.
    if (inputBus)
        if (const ASpeakerArrangement* arrangement = inputBus->getInputArrangement(0);
            !arrangement || arrangement->getSpeakerCount() == 0)
        {
            ASpeakerArrangement mono(ASpeakerArrangement::kMono);
            ASpeakerArrangement monoOut(ASpeakerArrangement::kMono);
            inputBus->setArrangement(mono, monoOut);
            takeRestoredInputBus(inputBus);
        }

    FString group;
    if (!group.readBinary(stream)) return false;
    group.toWideString();
    restoredGroupName = group;

    // The fader's older form: the position, then two numbers of no use.
    int32 fader = 0;
    double ignored = 0.0;
    if (!stream.readInt32(fader) || !stream.readDouble(ignored) || !stream.readDouble(ignored)) return false;
    volume.setValue(fader);

    // The pan is held in locals and applied at the very end, so a read that breaks off in between
    // leaves the panner as it was.
    int32 panX = 0;
    int32 panY = 0;
    if (!stream.readInt32(panX) || !stream.readInt32(panY)) return false;

    int32 soloOn = 0;
    int32 soloFlags = 0;
    if (!stream.readInt32(soloOn) || !stream.readInt32(soloFlags)) return false;
    applySoloFlags(soloOn, soloFlags);

    if (!readFirstGenerationSends(stream)) return false;

    {
        // The EQ is always in the stream. A channel without one reads it into a scratch EQ, which
        // is released before the result is looked at, so the failing path does not leak it.
        QebCtrlEQ* target = eq;
        QebCtrlEQ* scratch = target ? nullptr : new QebCtrlEQ;
        const bool read = (target ? target : scratch)->readLegacy(archive);
        if (scratch) scratch->releaseRef();
        if (!read) return false;
    }

    // The identifiers are only noted in members here; no bus is looked up or connected by this
    // reader.
    if (!stream.readInt32(legacyInputBusId) || !stream.readInt32(legacyOutputBusId)) return false;
    if (!readFirstGenerationInserts(stream)) return false;

    if (version > 0x54320000)
    {
        // Later files of this generation carry a tail: a sized block that is skipped, the bypass
        // of the inserts, then a word and three numbers read just to get past them.
        int32 size = 0;
        int32 bypassed = 0;
        int16 word = 0;
        int32 number = 0;
        if (!stream.readInt32(size) || !skipBytes(stream, size) || !stream.readInt32(bypassed)) return false;
        if (insertFolder) insertFolder->getBypassValue().setValue(bypassed != 0 ? 1 : 0);
        if (!stream.readInt16(word) || !stream.readInt32(number) || !stream.readInt32(number) ||
            !stream.readInt32(number))
            return false;
    }

    if (panner)
    {
        // The stored range of 0 to 32768 becomes 0 to 1: 16384 gives 0.5, 32768 gives 1.0, and a
        // negative number is held at 0. A panner that has no value under the path is left alone.
        if (UValue* x = panner->findValueByPath("panX"))
            x->setNormalized(static_cast<float>(std::clamp(panX / 32768.0, 0.0, 1.0)));
        if (UValue* y = panner->findValueByPath("panY"))
            y->setNormalized(static_cast<float>(std::clamp(panY / 32768.0, 0.0, 1.0)));
    }
    return archive.getError() == 0;
}

bool QEBChannel::readFirstGenerationSends(FStream& stream)
{
    int32 count = 0;
    int32 bypassed = 0;
    if (!stream.readInt32(count) || !stream.readInt32(bypassed)) return false;
    // Four words a send: a count the stream cannot hold is a damaged file.
    if (count < 0 || count > attributeBytesLeft(stream) / 16) return false;
    if (sendFolder) sendFolder->getBypassValue().setValue(bypassed != 0 ? 1 : 0);
    // -1 marks an entry for which the file held no send. Clearing the whole array first keeps
    // identifiers from an earlier read out of it.
    std::fill(std::begin(legacySendBusIds), std::end(legacySendBusIds), -1);
    // At most eight sends are taken, and fewer if the folder has fewer slots. With ten stored
    // sends and six slots, the first six are used and four are read past. Without a folder up to
    // eight bus identifiers are still noted.
    const int32 slots = std::min<int32>(sendFolder ? sendFolder->countSlots() : 8, 8);
    for (int32 i = 0; i < count; ++i)
    {
        // The words are the on switch, the level, the pre/post switch and the bus identifier. The
        // identifier is noted before the slot is examined, so it is kept even when there is no
        // slot to set.
        int32 words[4] = {0, 0, 0, 0};
        if (!stream.readInt32Array(words, 4)) return false;
        // The surplus beyond the sends the channel reads is skipped whole,
        // so that what follows the block is read where it is.
        if (i >= slots) continue;
        legacySendBusIds[i] = words[3];
        ASlot* slot = sendFolder ? sendFolder->slotAt(i) : nullptr;
        if (!slot) continue;
        if (!slot->isA("ASendSlot")) continue;
        auto* send = static_cast<ASendSlot*>(slot);
        send->getOnValue().setValue(words[0] != 0 ? 1 : 0);
        // A level of 32767 gives 1.0 and about half of that gives 0.5. Clamping comes before the
        // division, so 40000 also ends at 1.0 and a negative number at 0.
        send->setLevel(static_cast<float>(std::clamp(words[1], 0, 32767) / 32767.0));
        send->getPrePostValue().setValue(words[2] != 0 ? 1 : 0);
    }
    return true;
}

bool QEBChannel::readFirstGenerationInserts(FStream& stream)
{
    int32 count = 0;
    if (!stream.readInt32(count)) return false;
    // An insert record takes at least 18 bytes.
    if (count < 0 || count > attributeBytesLeft(stream) / 18) return false;
    for (int32 i = 0; i < count; ++i)
    {
        int32 slotIndex = 0;
        int32 length = 0;
        if (!stream.readInt32(slotIndex) || !stream.readInt32(length)) return false;
        // This text stays as the name when the length is zero or negative, in which case no name
        // bytes are read. A positive length is checked against the stream before a buffer of that
        // size is filled.
        std::string name = "Error";
        if (length > 0)
        {
            if (length > attributeBytesLeft(stream)) return false;
            std::vector<uint8> text;
            if (!readPluginBytes(stream, length, text)) return false;
            // The name ends at the first zero byte, or at the end of the buffer if there is none.
            // The bytes E, Q, 0, x give "EQ"; all four have been consumed, so the position is
            // right either way.
            name.assign(text.begin(), std::find(text.begin(), text.end(), uint8(0)));
        }
        int16 word = 0;
        int16 on = 0;
        int32 size = 0;
        if (!stream.readInt16(word) || !stream.readInt16(word) || !stream.readInt16(on) ||
            !stream.readInt32(size))
            return false;
        if (size < 0 || size > attributeBytesLeft(stream)) return false;

        // The slot index comes straight from the file. If it leads to no plug-in slot, the
        // record's state is skipped by its size and the next record is read as usual.
        ASlot* slot = insertFolder ? insertFolder->slotAt(slotIndex) : nullptr;
        if (slot && slot->isA("APluginSlot"))
        {
            QebPluginRecord record;
            record.slotIndex = slotIndex;
            record.identifier = name;
            record.on = on;
            record.stateSize = size;
            Veltraxon::String displayName;
            const QebRestoreOutcome outcome =
                restorePluginRecord(stream, record, slot, QebPluginSection::kMasterInsert, displayName);
            // Anything short of a restored plug-in gives the user a warning, but the load goes on.
            // Slots are counted from 0 here and from 1 in the text, so index 2 is shown as slot 3.
            if (outcome != QebRestoreOutcome::kRestored)
            {
                if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
                {
                    Veltraxon::String shown(name.c_str());
                    shown.toWideString();
                    Veltraxon::String channelName(getName());
                    channelName.toWideString();
                    Veltraxon::String text;
                    text.printf(APluginSlot::kMissingInsertWarning, shown.text16(), slotIndex + 1,
                                channelName.text16());
                    mixer->addWarning(text.text16());
                }
            }
            // The state is skipped here only after kFailed. With any other outcome reading goes on
            // from where restorePluginRecord left the stream.
            if (outcome == QebRestoreOutcome::kFailed && !skipBytes(stream, size)) return false;
        }
        else if (!skipBytes(stream, size))
        {
            return false;
        }

        // The marker word may stand behind the record; at the end of the
        // stream there is none.
        if (attributeBytesLeft(stream) < 4) continue;
        int32 marker = 0;
        if (!stream.readInt32(marker)) return false;
        // With the marker, one number and 120 more bytes belong to this record and are skipped.
        // Any other word is the start of what comes next, such as the following record's slot
        // index, so the reader goes back the four bytes.
        if (marker == 0x49734D69)
        {
            int32 number = 0;
            if (!stream.readInt32(number) || !skipBytes(stream, 120)) return false;
        }
        else
        {
            const int64 back = stream.tell() - 4;
            if (stream.seek(back, 0) != back) return false;
        }
    }
    // Called once after the loop, when all slots have their devices and switches.
    if (insertFolder) insertFolder->updateActive();
    return true;
}

// Finds out the stored input arrangement without changing a channel. True means that a generation
// 2 block was opened, not that an arrangement was found: with no stored bus, or one that does not
// read cleanly, the caller's object stays as it was. The stream is not put back to its start, so a
// caller that wants to read the state afterwards must do that.
bool QEBChannel::peekInputArrangement(FArchive& archive, ASpeakerArrangement& arrangement)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    UStringValue name;
    int32 version = 0;
    if (!name.load(*stream) || !stream->readInt32(version) ||
        static_cast<uint32>(version) < kFirstGeneration2)
        return false;
    AslotBoundedBlock block(*stream);
    if (!block.begin()) return false;
    FString group;
    int16 flag = 0;
    if (group.readBinary(*stream) && stream->readInt16(flag) && flag != 0)
    {
        auto* scratch = new QebOpBus(u"");
        // As in skipBus, the scratch bus's own number is given back only if the read did not
        // replace it with a stored one.
        const int32 id = scratch->getBusId();
        if (scratch->readBinary(archive) && block.inside())
            if (const ASpeakerArrangement* read = scratch->getInputArrangement(0)) arrangement.assign(*read);
        if (scratch->getBusId() == id) scratch->retireBusId();
        scratch->releaseRef();
    }
    block.finish();
    return true;
}

// ---------------------------------------------------------------------------
// The mixer device's reset of a channel's values

void QEBChannel::resetToDefaults()
{
    ++calls.defaultResets;
    volume.setValue(QEBVolumeValue::kUnity);
    // Unity: position 0 is minus infinity, which left every channel made
    // for a track without a stored state silent.
    inputGain.resetToDefault();
    // The output meter.
    vuSelect.setValue(vuSelect.getMax());
    // The cast on the first entry gives the braced list a single element type, which a range-based
    // loop needs in order to deduce it.
    for (UValue* value : {static_cast<UValue*>(&vuRange), &listen, &listenPos, &click, &solo})
        value->setValue(0);
    // The solo value set to 0 above and the solo bit in soloState are separate, so the bit is
    // cleared through its own call. The mute and solo defeat bits are not touched directly here.
    setSoloed(false);
    if (eq) eq->getBypassValue().setValue(0);
}

void QEBChannel::rebuildConnections()
{
    ++calls.connectionRebuilds;
}

void QEBChannel::dropConnections()
{
    ++calls.connectionDrops;
}

void QEBChannel::setOwnInputBus(QebOpBus* bus)
{
    // The channel takes over the caller's reference: none is added here, and the previous bus
    // loses its one. The early return matters for the same bus, which would otherwise be released
    // and then kept. Null simply drops the present bus.
    if (ownInputBus == bus) return;
    if (ownInputBus) ownInputBus->releaseRef();
    ownInputBus = bus;
}
