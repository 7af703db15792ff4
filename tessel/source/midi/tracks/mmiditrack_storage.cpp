// The stored form of a MIDI track in the project file: its input routing,
// solo flags, MIDI channel, bank, patch and preset index, then its channel.

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/streams/fstream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/presets/ppresetbank.h"
#include "model/devices/presets/ppresetchoicevalue.h"
#include "transport/time/marchivemode.h"

#include <vector>

namespace
{
// One set of bits for the whole process, which getStorageFilter adds to the archive mode. It is
// atomic, so a track can read it while another thread switches a bit.
std::atomic<uint32> gMidiTrackStorageFilter{0};
} // namespace

uint32 MMidiTrack::getStorageFilter()
{
    // The document's archive mode speaks for every track: a preset's bits
    // (no input, no MIDI channel, no bank and patch) reach the MIDI track too.
    return gMidiTrackStorageFilter.load() | MArchiveMode.load();
}

// The bits are not counted: after two calls with on set, a single call without it clears them.
// Bits that come from MArchiveMode stay in force whatever is cleared here.
void MMidiTrack::setStorageFilter(uint32 bits, bool on)
{
    if (on)
        gMidiTrackStorageFilter.fetch_or(bits);
    else
        gMidiTrackStorageFilter.fetch_and(~bits);
}

bool MMidiTrack::storeAttributes(FAttributes& attributes)
{
    MTrack::storeAttributes(attributes);
    const uint32 filter = getStorageFilter();
    if (!(filter & kStoreNoInput))
    {
        rememberInputConnection();
        attributes.setInt("Input Type", inputConnection.type);
        attributes.setString("Input Device Name", inputConnection.deviceName.text8());
        attributes.setInt("Input Channel ID", inputConnection.channelID);
        attributes.setString("Input Port Name", inputConnection.portName.text8());
        // The applied mute is the manager's to work out again.
        attributes.setInt("Solo Flags", getSoloState() & ~kMuted);
    }
    if (!(filter & kStoreNoMidiChannel)) attributes.setInt("Midi Channel", midiChannel);
    if (!(filter & kStoreNoPatch))
    {
        attributes.setInt("Bank", bank);
        attributes.setInt("Patch", patch);
        storePreset(attributes);
    }
    if (channel && !(filter & kStoreNoChannel)) channel->storeAttributes(attributes);
    return true;
}

void MMidiTrack::storePreset(FAttributes& attributes)
{
    // No device definitions offer preset lists yet: the index and the object
    // are the ones read, kept for the device that takes them.
    attributes.setInt("PresetIndex", presetIndex);
    if (presetObject) attributes.setObject("PresetObject", presetObject, 2);
}

void MMidiTrack::restorePreset(FAttributes& attributes)
{
    presetIndex = -1;
    attributes.getInt("PresetIndex", presetIndex);
    setPresetObject(attributes.getXmlObject("PresetObject"));
}

// Trades the stored preset object for an index once the channel's device offers a preset bank.
// While the channel, device, bank or choice is missing, nothing changes and a later call can try
// again. If the bank does not know the object, the index follows the device's current choice and
// the object is kept.
void MMidiTrack::resolvePreset()
{
    if (!presetObject || !channel) return;
    PDevice* device = channel->getOutputDevice(0);
    // This local hides the member bank, which storeAttributes writes next to the patch.
    PPresetBank* bank = device ? PPresetBank::cast(device->getPresetSource(0)) : nullptr;
    PPresetChoiceValue* choice = device && bank ? device->getPresetChoice() : nullptr;
    if (!choice) return;
    const int32 index = bank->globalIndexOf(presetObject);
    if (index >= 0)
    {
        presetIndex = index;
        setPresetObject(nullptr);
    }
    else
        presetIndex = choice->getValue();
}

void MMidiTrack::setPresetObject(CmObject* object)
{
    if (object == presetObject) return;
    // The new object is retained before the old one is released, in case the old one holds the
    // last other reference to it. The track keeps its own reference, so the caller still has to
    // release the one it holds.
    if (object) object->retain();
    if (presetObject) presetObject->releaseRef();
    presetObject = object;
}

// ----- The preset object's binary block -----

namespace
{
// Copied in pieces: a damaged size costs no block of that size.
constexpr int32 kMidiTrackPresetChunk = 4096;
} // namespace

// Writes an int32 size and then the archived object. The object goes into memory first, so one
// that fails to archive leaves the stream untouched, and the size lets the reader step over an
// object it cannot use.
bool MMidiTrack::writePresetBlock(FStream& stream, CmObject* object)
{
    FMemoryStream block;
    {
        FNewArchive archive(&block, true);
        if (!archive.writeObject(object, false) || archive.getError() != 0) return false;
    }
    if (!block.isValid() || block.getSize() > 0x7FFFFFFF) return false;
    const int32 size = int32(block.getSize());
    return stream.writeInt32(size) && stream.writeRaw(block.getData(), size) == size;
}

// True means the block was consumed, even when object comes back null; false means the stream's
// position can no longer be relied on. An object handed out carries a reference that the caller
// must release.
bool MMidiTrack::readPresetBlock(FStream& stream, int64 available, CmObject*& object)
{
    object = nullptr;
    int32 size = 0;
    if (!stream.readInt32(size) || size < 0 || size > available) return false;
    FMemoryStream block;
    char8 chunk[kMidiTrackPresetChunk];
    for (int32 left = size; left > 0;)
    {
        // A size of 10000 is read as 4096, 4096 and 1808 bytes.
        const int32 step = left < kMidiTrackPresetChunk ? left : kMidiTrackPresetChunk;
        if (stream.readRaw(chunk, step) != step || block.writeRaw(chunk, step) != step) return false;
        left -= step;
    }
    if (size == 0) return true;
    block.rewind();
    FNewArchive archive(&block, false);
    object = archive.readObject("CmObject", false);
    // An object the archive could not read whole is none; the block is
    // consumed either way, so the rest of the track event still reads.
    if (object && archive.getError() != 0)
    {
        object->releaseRef();
        object = nullptr;
    }
    return true;
}

// The order matters: the ports must exist before the channel is connected to them, and the channel
// must be in place before its attributes are read. With kStoreNoInput set, the input and solo
// flags are left alone and the output is set at the end.
bool MMidiTrack::restoreAttributes(FAttributes& attributes)
{
    const uint32 filter = getStorageFilter();
    const bool skipInput = (filter & kStoreNoInput) != 0;
    // Under kStoreNoInput an active track lets go of its output before the base class restores,
    // and gets the recorded one at the end. It also keeps its MIDI channel when the list names
    // none, where an inactive track chooses a default.
    const bool wasActive = skipInput && active;
    if (wasActive) setOutput(nullptr);

    MTrack::restoreAttributes(attributes);
    PConnectionInfo output = getConnectionInfo();
    if (output.type == PConnectionInfo::kNotConnected)
    {
        output.type = PConnectionInfo::kPort;
        setConnectionInfo(output);
    }

    if (!skipInput)
    {
        int32 type = 0;
        if (attributes.getInt("Input Type", type))
            inputConnection.type = uint16(type == PConnectionInfo::kNotConnected ? PConnectionInfo::kPort : type);
        if (const char8* name = attributes.getStringPtr("Input Device Name")) inputConnection.deviceName.assign(name);
        attributes.getInt("Input Channel ID", inputConnection.channelID);
        if (const char8* name = attributes.getStringPtr("Input Port Name")) inputConnection.portName.assign(name);
        int32 solo = 0;
        if (attributes.getInt("Solo Flags", solo)) soloState = solo & ~kMuted;
    }

    if (!midiInput || !midiOutput) makePorts();

    bank = -1;
    patch = -1;
    attributes.getInt("Bank", bank);
    attributes.getInt("Patch", patch);
    restorePreset(attributes);

    bool fromOldData = false;
    if (uint32 size = attributes.getBinaryDataSize("OutputChannelData"))
    {
        std::vector<uint8> bytes(size);
        if (attributes.getBinaryData("OutputChannelData", bytes.data(), size) == Veltraxon::kResultOk)
            if (PMidiChannel* old = PMidiChannel::readOutputChannelData(bytes.data(), size))
            {
                // The present channel is dropped only once the old data has given a new one, so
                // unreadable data does not cost the track its channel.
                dropChannel();
                takeChannel(old);
                fromOldData = true;
            }
    }
    if (!channel) takeChannel(new PMidiChannel(this));
    // Old data takes precedence: the list's attributes are not laid over a channel read from it.
    if (!fromOldData) channel->restoreAttributes(attributes);

    int32 number = 0;
    // The range kept is -1 to 15; 16 or -2 becomes 0.
    if (attributes.getInt("Midi Channel", number))
        midiChannel = number < -1 || number > 15 ? 0 : number;
    else if (skipInput && !wasActive)
        chooseDefaultChannel();

    channel->setOwnerTrack(this);
    // On a second restore the ports may be connected already, and they are not connected twice.
    if (midiOutput && !midiOutput->isConnectedTo(channel->getInputPort()))
        midiOutput->connect(channel->getInputPort());
    channel->update();

    if (skipInput)
    {
        // Only a port the registry knows is connected.
        setOutput(findRecordedDestination());
        // Comes after setOutput, so that the restored bank and patch go to the new destination.
        sendPatch();
    }
    return true;
}

// Takes the input connection, bank and patch only. The MIDI channel, preset index and channel
// object stay as they are; MMidiTrackEvent::duplicate sets the first two of these itself.
void MMidiTrack::copyFrom(const MMidiTrack& other)
{
    inputConnection = other.inputConnection;
    bank = other.bank;
    patch = other.patch;
}

// ----- The binary form (undo snapshots, copies, presets) -----

namespace
{
// Device and port names: longer texts are no names but damage.
constexpr int32 kMidiTrackMaxName = 1 << 16;

bool midiTrackWriteName(FStream& stream, const FString& text)
{
    return stream.writeSizedString(text.text8());
}

bool midiTrackReadName(FStream& stream, FString& text)
{
    int32 count = 0;
    if (!stream.readInt32(count) || count < 0 || count > kMidiTrackMaxName) return false;
    if (count == 0)
    {
        text = FString();
        return true;
    }
    // The extra zero byte ends the text, since assign is given no length.
    std::vector<char8> bytes(std::size_t(count) + 1, 0);
    if (stream.readRaw(bytes.data(), count) != count) return false;
    text.assign(bytes.data());
    return true;
}
} // namespace

// The fields carry no keys, so readBinary must take them in exactly this order. The storage filter
// is not consulted here, unlike in storeAttributes.
bool MMidiTrack::writeBinary(FArchive& archive)
{
    if (!MTrack::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    if (!stream) return false;
    if (active) rememberInputConnection();
    // The chain stops at the first failed write. The constant 0 fills the reserved int32, and the
    // closing false says that no further name follows.
    const bool written = stream->writeInt16u(inputConnection.type) &&
                         midiTrackWriteName(*stream, inputConnection.deviceName) &&
                         stream->writeInt16u(uint16(inputConnection.channelID)) &&
                         midiTrackWriteName(*stream, inputConnection.portName) &&
                         stream->writeInt32(midiChannel.load()) && stream->writeInt32(getSoloState() & ~kMuted) &&
                         stream->writeInt32(0) && archive.writeObject(channel) && stream->writeBool(false);
    return written && archive.getError() == 0;
}

// Data of class version 0 ends after the MIDI channel number. Above 0 come the solo flags and a
// reserved number, above 1 the channel object, above 2 a flag with an optional name. A field read
// for a version that lacks it would shift everything after it.
bool MMidiTrack::readBinary(FArchive& archive)
{
    if (!MTrack::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    if (!stream) return false;
    PConnectionInfo output = getConnectionInfo();
    if (output.type == PConnectionInfo::kNotConnected)
    {
        output.type = PConnectionInfo::kPort;
        setConnectionInfo(output);
    }
    const int32 version = archive.getClassVersion("MMidiTrack");
    uint16 type = 0;
    uint16 channelID = 0;
    int32 number = 0;
    if (!stream->readInt16u(type) || !midiTrackReadName(*stream, inputConnection.deviceName) ||
        !stream->readInt16u(channelID) || !midiTrackReadName(*stream, inputConnection.portName) ||
        !stream->readInt32(number))
        return false;
    inputConnection.type = type == PConnectionInfo::kNotConnected ? uint16(PConnectionInfo::kPort) : type;
    inputConnection.channelID = channelID;
    midiChannel = number < -1 || number > 15 ? 0 : number;
    if (version > 0)
    {
        int32 solo = 0;
        int32 reserved = 0;
        if (!stream->readInt32(solo) || !stream->readInt32(reserved)) return false;
        soloState = solo & ~kMuted;
    }
    if (!midiInput || !midiOutput) makePorts();
    if (version > 1)
    {
        CmObject* read = archive.readObject("PDeviceNode");
        // The object read comes with a reference: takeChannel gets it for a PMidiChannel, and an
        // object of another class is released.
        if (read && read->isA("PMidiChannel"))
        {
            dropChannel();
            takeChannel(static_cast<PMidiChannel*>(read));
        }
        else if (read)
            read->releaseRef();
    }
    if (version > 2)
    {
        bool more = false;
        if (!stream->readBool(more)) return false;
        if (more)
        {
            FString discarded;
            if (!midiTrackReadName(*stream, discarded)) return false;
        }
    }
    if (!channel) takeChannel(new PMidiChannel(this));
    channel->setOwnerTrack(this);
    if (midiOutput && !midiOutput->isConnectedTo(channel->getInputPort()))
        midiOutput->connect(channel->getInputPort());
    if (version > 1) channel->update();
    return archive.getError() == 0;
}
