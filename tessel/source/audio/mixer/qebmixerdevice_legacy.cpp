// The older mixer form: effect returns with one plug-in each, the master
// output's inserts, the instrument rack with its output channels, stored
// levels, the raw IO block, an optional surround master, mixer groups and
// sections passed over; and the mapping of older routing codes to channels.
//
// The stream comes from outside. Every count and size is checked before it is
// used: a negative one is an error, nothing is skipped past the stream's end,
// plug-in state is read only when the stream holds it, and the only seeks
// backwards go to positions this reader remembered itself.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/asynthslot.h"
#include "audio/deck/qebdeck.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/qeblegacyioblock.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/mixer/qebpluginrecord.h"
#include "audio/mixer/qebspeakerarrangement.h"
#include "audio/plugins/qebpluginregistry.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/plugins/qebctrleffect.h"

#include <cmath>
#include <vector>

namespace
{

// Measures by seeking to the end and back, so the stream stands where it was before the call. A
// position at or past the end gives 0, not a negative number.
int64 legacyBytesLeft(FStream& stream)
{
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return end > here ? end - here : 0;
}

// Moves over `count` bytes the stream holds; false (not moved) otherwise.
bool legacySkip(FStream& stream, int64 count)
{
    if (count < 0 || count > legacyBytesLeft(stream)) return false;
    const int64 target = stream.tell() + count;
    return stream.seek(target, 0) == target;
}

// The seek counts as done only if the stream reports exactly the wanted position; one that stops
// short is a failure.
bool legacySeekTo(FStream& stream, int64 position)
{
    return position >= 0 && stream.seek(position, 0) == position;
}

// Sets no upper limit. Callers add a cap of their own where one applies, or let the reads that
// follow fail when the stream runs out.
bool legacyReadCount(FStream& stream, int32& count)
{
    return stream.readInt32(count) && count >= 0;
}

// A sized block the stream holds whole.
bool legacyReadBlockSize(FStream& stream, int32& size)
{
    return stream.readInt32(size) && size >= 0 && size <= legacyBytesLeft(stream);
}

// Reads word by word instead of seeking, so a stream that ends early fails here. Zero words
// succeed without touching the stream.
bool legacyReadIgnored(FStream& stream, int32 words)
{
    for (int32 i = 0; i < words; ++i)
    {
        int32 ignored = 0;
        if (!stream.readInt32(ignored)) return false;
    }
    return true;
}

// Works on a copy of the name, because the conversion to wide text changes the string it is called
// on. The format must take the name first and the number second.
void legacyWarn(QEBMixerDevice& device, const char16* format, const Veltraxon::String& name, int32 number)
{
    Veltraxon::String text;
    Veltraxon::String shown(name);
    shown.toWideString();
    text.printf(format, shown.text16(), number);
    text.toWideString();
    device.addWarning(text.text16());
}

// A missing bus or arrangement counts as not stereo, so callers may pass a channel's input bus
// without testing it first.
bool legacyIsStereo(QebOperator* op)
{
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    ASpeakerArrangement* own = op ? op->getInputArrangement(0) : nullptr;
    return own && own->isSameAs(stereo);
}

void legacyNameBus(QebOpBus* bus, const Veltraxon::String& name)
{
    if (!bus) return;
    bus->setName(name);
}

void legacySetStereo(QebOpBus* bus)
{
    if (!bus) return;
    ASpeakerArrangement input(ASpeakerArrangement::kStereo);
    ASpeakerArrangement output(ASpeakerArrangement::kStereo);
    bus->setArrangement(input, output);
}

// The value is looked up by tag and its type checked before the cast; a channel without such a
// value is left as it is.
void legacySwitchOn(QEBChannel* channel, int32 tag)
{
    if (!channel) return;
    if (CmObject* value = channel->getValueByTag(tag); value && value->isA("UValue"))
        static_cast<UValue*>(value)->setValue(1);
}

} // namespace

// Reads the sections strictly in stream order, since each one starts where the last ended.
// Channels made before a failure are not taken back here; false only tells the caller that the
// rest could not be read.
bool QEBMixerDevice::readLegacy(FArchive& archive, int32 version)
{
    FStream* streamPointer = archive.getStream();
    if (!streamPointer) return false;
    FStream& stream = *streamPointer;
    setLegacyLoad(true);

    // The oldest form has no version word: its first word counts the effect
    // returns.
    int32 fxCount = version;
    // Only the upper halves are compared. A first word of 3 has 0 there, so it stays in fxCount as
    // three effect returns and the version becomes the base one; 0x54320003 is a version, and the
    // count is the word after it.
    if ((static_cast<uint32>(version) >> 16) != (static_cast<uint32>(kLegacyBase) >> 16))
        version = kLegacyBase;
    else if (!legacyReadCount(stream, fxCount))
        return false;
    // Needed for the form without a version word, whose count did not pass through
    // legacyReadCount.
    if (fxCount < 0) return false;

    // 1. Effect returns.
    if (!readLegacyFxReturns(stream, version, fxCount)) return false;
    // Every stored level is read even when no channel has that index, because the master inserts
    // follow directly behind the list.
    if (version >= 0x54320003)
    {
        int32 count = 0;
        if (!legacyReadCount(stream, count)) return false;
        for (int32 i = 0; i < count; ++i)
        {
            int32 level = 0;
            if (!stream.readInt32(level)) return false;
            if (QEBChannel* fx = channelIn(kFxmixerArray, i))
                if (CmObject* gain = fx->getValueByTag(QEBChannel::kInputGainTag);
                    gain && gain->isA("UValue"))
                    static_cast<UValue*>(gain)->setValue(level);
        }
    }

    // 2. Master inserts, into output channel 0; a "Master" output when none.
    if (!channelIn(kOutputArray, 0))
    {
        // Gives the master inserts a channel to go into. It also becomes the target that
        // channelForLegacyCode returns for the output codes.
        createOutputBus(u"Master", ASpeakerArrangement::kStereo, true);
        legacySwitchOn(channelIn(kOutputArray, 0), QEBChannel::kClickTag);
    }
    // Kept for readLegacySurround, which comes back here to load the same inserts a second time
    // into the surround channel.
    const int64 masterInsertsAt = stream.tell();
    if (!readLegacyMasterInserts(stream, version, channelIn(kOutputArray, 0))) return false;

    // 3. Instruments; a damaged section ends only itself.
    if (version >= 0x54320001) readLegacyInstruments(archive, stream);

    // 4. Stored value, master level and levels.
    std::vector<int32> levels;
    if (version >= 0x54320002)
    {
        // Read only to get past the object in the stream; the reference that the read hands over
        // is given up at once.
        if (CmObject* ignored = archive.readObject(nullptr)) ignored->releaseRef();
        float masterDb = 0.0f;
        if (!stream.readFloat(masterDb)) return false;
        // Turns decibels into a linear factor: 0 dB gives 1.0 and -20 dB gives 0.1. An infinite or
        // NaN value would spread through the gain, so it becomes 1.0.
        setLegacyMasterGain(std::isfinite(masterDb) ? std::pow(10.0, static_cast<double>(masterDb) / 20.0)
                                                    : 1.0);
        int32 count = 0;
        if (!legacyReadCount(stream, count)) return false;
        // From this version on, half as many words as there are levels come first and are dropped.
        // A count of 512 drops 256 words and then reads 512 levels; a count of 600 drops 257,
        // reads 513 and keeps 512.
        if (version >= 0x54320005 && !legacyReadIgnored(stream, std::min(count / 2, 257))) return false;
        const int32 read = std::min(count, 513);
        for (int32 i = 0; i < read; ++i)
        {
            int32 level = 0;
            if (!stream.readInt32(level)) return false;
            if (i < 512) levels.push_back(level);
        }
    }

    // 5. The IO block.
    int32 ioSize = 0;
    // The size must fit both the stream and the block's own limit before memory is taken for it.
    if (!legacyReadBlockSize(stream, ioSize) || ioSize > QebLegacyIOBlock::kMaxSize) return false;
    {
        // The block is read whole before it is parsed, so the stream stands behind it whatever the
        // parser makes of it. An invalid block is passed over without ending the load.
        std::vector<uint8> bytes(static_cast<size_t>(ioSize));
        if (ioSize > 0 && stream.readRaw(bytes.data(), ioSize) != ioSize) return false;
        const QebLegacyIOBlock block = readLegacyIOBlock(bytes.data(), bytes.size());
        if (block.valid) applyLegacyIOBlock(block);
    }

    // 6. The surround master.
    if (!readLegacySurround(archive, stream, version, masterInsertsAt)) return false;

    // 7. Stereo outputs take every second stored level.
    size_t next = 0;
    // Comes after the IO block and the surround section because both can add outputs. Outputs that
    // are not stereo use up no level: with stereo, mono and stereo outputs, the first takes
    // levels[0], the second nothing and the third levels[2].
    for (int32 i = 0; i < channels[kOutputArray].count() && next < levels.size(); ++i)
        if (QEBChannel* output = channelIn(kOutputArray, i); output && legacyIsStereo(output->getInputBus()))
        {
            output->getVolume().setValue(levels[next]);
            next += 2;
        }

    // 8. The sections that follow.
    bool present = false;
    if (version >= 0x54320004)
    {
        if (!stream.readBool(present)) return false;
        if (present)
        {
            int32 count = 0;
            if (!legacyReadCount(stream, count)) return false;
            for (int32 i = 0; i < count; ++i)
            {
                int32 entries = 0;
                // The product is formed in 64 bits: 200,000,000 entries make 3,200,000,000 bytes,
                // which an int32 cannot hold. legacySkip then compares it with what the stream
                // really has.
                if (!legacyReadCount(stream, entries) || !legacySkip(stream, int64(entries) * 16))
                    return false;
            }
        }
    }
    if (version >= 0x54320006)
    {
        if (!stream.readBool(present)) return false;
        if (present)
        {
            int32 count = 0;
            PMixerGroup::LegacyRecords records;
            // All records are read before any group is made, so a damaged list adds no groups.
            if (!legacyReadCount(stream, count) || !records.read(stream, count)) return false;
            const auto resolve = [this](int32 code) -> PMixerChannel*
            {
                // A code for an instrument gives the device in its slot, which need not be a mixer
                // channel, hence the type check. Codes that lead nowhere give null.
                CmObject* found = channelForLegacyCode(code);
                return found && found->isA("PMixerChannel") ? static_cast<PMixerChannel*>(found) : nullptr;
            };
            for (PMixerGroup* group : records.apply(resolve))
            {
                // The name is settled before the group joins the device's groups.
                PMixerDevice::makeGroupNameUnique(group);
                PMixerDevice::addGroup(group);
            }
        }
    }
    if (version >= 0x54320007)
    {
        if (!stream.readBool(present)) return false;
        if (present)
        {
            int32 count = 0;
            if (!stream.readInt32(count)) return false;
            // Here -1 stands for a single entry; other negative counts are errors.
            if (count == -1) count = 1;
            if (count < 0) return false;
            for (int32 i = 0; i < count; ++i)
            {
                // Each entry is one word, a record count, the records and four closing words.
                // Nothing is built from them; they are parsed because the plug-in states vary in
                // size and can only be passed by reading each header.
                int32 records = 0;
                if (!legacyReadIgnored(stream, 1) || !legacyReadCount(stream, records)) return false;
                for (int32 r = 0; r < records; ++r)
                {
                    FString text;
                    int32 ignored = 0;
                    int32 slotIndex = 0;
                    if (!text.readBinary(stream) || !stream.readInt32(ignored) ||
                        !stream.readInt32(slotIndex) || slotIndex > 32)
                        return false;
                    QebPluginRecord record;
                    if (!readPluginRecordHeader(stream, record) || !legacySkip(stream, record.stateSize))
                        return false;
                }
                if (!legacyReadIgnored(stream, 4)) return false;
            }
        }
    }
    // Errors noted by the archive itself, for instance while reading an object, also make the load
    // fail even though each section ended normally.
    return archive.getError() == 0;
}

// Makes one channel per record and restores the plug-in into its first insert slot. False means
// the stream can no longer be followed; a plug-in that could not be restored only leads to a
// warning.
bool QEBMixerDevice::readLegacyFxReturns(FStream& stream, int32 /*version*/, int32 count)
{
    QebDeck* deck = QebDeck::instance();
    for (int32 i = 0; i < count; ++i)
    {
        QebPluginRecord record;
        if (!readPluginRecordHeader(stream, record)) return false;
        // The effect-return section also turns an empty identifier into "Error".
        if (record.identifier.empty()) return false;

        QEBChannel* channel = nullptr;
        // With a deck the channel is made through it, otherwise by the mixer itself.
        // removeLegacyChannel makes the same choice, so a channel goes the way it came.
        if (deck)
        {
            PDeviceNode* made = deck->createChannel(5, nullptr);
            channel = made && made->isA("QEBChannel") ? static_cast<QEBChannel*>(made) : nullptr;
        }
        else
            channel = createChannel(nullptr, PMixerChannel::kFxMixer);
        ASlot* slot = channel && channel->getInserts() ? channel->getInserts()->slotAt(0) : nullptr;
        Veltraxon::String displayName;
        // Also fills displayName, which the warning and the channel name below both use.
        const QebRestoreOutcome outcome =
            restorePluginRecord(stream, record, slot, QebPluginSection::kEffectReturn, displayName);
        displayName.toWideString();
        if (outcome != QebRestoreOutcome::kRestored) legacyWarn(*this, kMissingFxWarning, displayName, i + 1);
        // Only this outcome leaves the state bytes unread. They must be skipped here, or the next
        // header would be read from the middle of them.
        if (outcome == QebRestoreOutcome::kFailed)
        {
            if (channel) removeLegacyChannel(channel);
            if (!legacySkip(stream, record.stateSize)) return false;
            continue;
        }
        if (!channel) continue;
        Veltraxon::String name;
        // The number is that of the record, not of the channel: if the second of three records
        // fails, the names start with "FX 1-" and "FX 3-".
        name.printf(u"FX %d-%s", i + 1, displayName.text16());
        name.toWideString();
        channel->setName(name.text16());
        if (QebOpBus* in = channel->getInputBus())
        {
            legacyNameBus(in, name);
            legacySetStereo(in);
        }
        // Only channels that stay are noted. The list keeps plain pointers, which
        // getImportedFxChannel checks before handing them out.
        importedFxChannels.add(channel);
    }
    return true;
}

// Runs once for output channel 0 and again for a surround channel, so it must depend on nothing
// but the stream position, the version and the target. With a null target the records are still
// read through, keeping the stream in step.
bool QEBMixerDevice::readLegacyMasterInserts(FStream& stream, int32 version, QEBChannel* target)
{
    int32 count = 0;
    if (!legacyReadCount(stream, count) || count > kMaxLegacyMasterInserts) return false;
    ASlotFolder* inserts = target ? target->getInserts() : nullptr;
    for (int32 i = 0; i < count; ++i)
    {
        // From this version on, a flag and a word stand before each record, and one more word
        // closes the list.
        if (version >= 0x54320006)
        {
            bool ignoredFlag = false;
            if (!stream.readBool(ignoredFlag) || !legacyReadIgnored(stream, 1)) return false;
        }
        QebPluginRecord record;
        if (!readPluginRecordHeader(stream, record)) return false;
        // Inserts go to the slot stored in the record, not to the next free one, so gaps between
        // them survive. The warning shows that index plus one.
        ASlot* slot = inserts ? inserts->slotAt(record.slotIndex) : nullptr;
        Veltraxon::String displayName;
        const QebRestoreOutcome outcome =
            restorePluginRecord(stream, record, slot, QebPluginSection::kMasterInsert, displayName);
        if (outcome != QebRestoreOutcome::kRestored)
            legacyWarn(*this, kMissingMasterInsertWarning, displayName, record.slotIndex + 1);
        if (outcome == QebRestoreOutcome::kFailed && !legacySkip(stream, record.stateSize)) return false;
    }
    if (version >= 0x54320006 && !legacyReadIgnored(stream, 1)) return false;
    return true;
}

// Returns nothing because the caller goes on in any case. When it stops early, instruments already
// restored stay in the rack.
void QEBMixerDevice::readLegacyInstruments(FArchive& archive, FStream& stream)
{
    int32 first = 0;
    if (!stream.readInt32(first)) return;
    int32 names = 0;
    int32 count = first;
    // A negative first word announces the longer header: marker, names word and the real count.
    // Otherwise the word is itself the count, and names stays 0, so no name texts are expected.
    if (first < 0)
    {
        uint32 marker = 0;
        if (!stream.readInt32u(marker) || marker != kLegacyInstrumentMarker) return;
        if (!stream.readInt32(names) || !stream.readInt32(count)) return;
    }
    if (count < 0 || count > kMaxLegacyInstruments) return;

    ASlotFolder* rack = getInstrumentRack();
    for (int32 i = 0; i < count; ++i)
    {
        QebPluginRecord record;
        if (!readPluginRecordHeader(stream, record)) return;
        ASlot* slot = rack ? rack->slotAt(record.slotIndex) : nullptr;
        Veltraxon::String displayName;
        const QebRestoreOutcome outcome =
            restorePluginRecord(stream, record, slot, QebPluginSection::kInstrument, displayName);
        if (outcome == QebRestoreOutcome::kPlaceholder)
            legacyWarn(*this, kMissingSynthWarning, displayName, record.slotIndex + 1);
        if (outcome == QebRestoreOutcome::kFailed && !legacySkip(stream, record.stateSize)) return;

        // The names word acts as a switch: above zero, each instrument has a text here. It is read
        // even if the slot is empty, and used only if the device can take a plug-in name.
        if (names > 0)
        {
            FString text;
            if (!text.readBinary(stream)) return;
            text.toWideString();
            if (slot && slot->getDevice() && slot->getDevice()->isA("QebCtrlEffect"))
                static_cast<QebCtrlEffect*>(slot->getDevice())->setPluginName(text.text16());
        }

        int32 outputs = 0;
        if (!legacyReadCount(stream, outputs)) return;
        // Outputs come back unless the slot holds a placeholder or nothing: an
        // installed instrument that refused its state keeps its own, and the
        // channels of its outputs are still the project's.
        ASynthSlot* synth = nullptr;
        if (outcome != QebRestoreOutcome::kPlaceholder && slot && slot->isA("ASynthSlot"))
            if (QebCtrlEffect* plugin = static_cast<ASynthSlot*>(slot)->getPluginDevice();
                plugin && !QebPluginRegistry::instance().isMissing(plugin->getClassId().c_str()))
                synth = static_cast<ASynthSlot*>(slot);
        for (int32 output = 0; output < outputs; ++output)
        {
            int32 size = 0;
            if (!legacyReadIgnored(stream, 1) || !legacyReadBlockSize(stream, size)) return;
            // The end is fixed before the channel reads its state. Seeking there afterwards puts
            // the stream at the next output however much the channel read, and also when the state
            // is not used at all.
            const int64 end = stream.tell() + size;
            if (size > 0 && synth)
            {
                // A channel the slot already has is reused; otherwise the output is activated to
                // get one. Outputs stored with size 0 never reach this and get no channel.
                QEBSynthChannel* channel = synth->getSynthChannel(output);
                if (!channel) channel = synth->activateOutput(output);
                if (channel)
                {
                    FNewArchive state(&stream, false);
                    channel->readBinary(state);
                    // A channel the slot does not take goes again.
                    if (!synth->attachChannel(output, channel)) removeLegacyChannel(channel);
                }
            }
            if (!legacySeekTo(stream, end)) return;
        }
    }
    (void)archive;
}

// Works in three steps that build on each other: driver, then channels, then routing. The routing
// looks up output channels by index, so those named in the block must exist by then.
void QEBMixerDevice::applyLegacyIOBlock(const QebLegacyIOBlock& block)
{
    // Only a device this machine has is tried: an older project's card that
    // is not here would close the running driver for nothing.
    if (PDroskManager* manager = PDroskManager::instance(); manager && !block.deviceName.empty())
    {
        Veltraxon::String name(block.deviceName.c_str());
        name.toWideString();
        if (manager->isDeviceName(name.text16()))
        {
            // The audio device's driver change also stops and restarts the
            // transport, resets the process timer, updates direct monitoring
            // and tells the application of the new driver.
            if (QebDeck* deck = QebDeck::instance())
                deck->selectDriver(name.text16(), false);
            else if (manager->getCurrentDevice() != manager->getDeviceByName(name.text16()))
                manager->openDevice(name.text16(), true, nullptr);
        }
    }

    for (int32 side = 0; side < 2; ++side)
    {
        const bool inputs = side == 0;
        const std::vector<std::string>& names = inputs ? block.inputs : block.outputs;
        const ChannelArray which = inputs ? kInputArray : kOutputArray;
        for (size_t i = 0; i < names.size(); ++i)
        {
            Veltraxon::String name(names[i].c_str());
            name.toWideString();
            QEBChannel* renamed = nullptr;
            // Only the first name may take over an existing channel, the first stereo one found.
            // With one stereo output "Master" and the stored names "Main" and "Cue", "Master"
            // becomes "Main" and "Cue" is created.
            if (i == 0)
                for (int32 c = 0; c < channels[which].count() && !renamed; ++c)
                    if (QEBChannel* channel = channelIn(which, c);
                        channel && legacyIsStereo(channel->getInputBus()))
                        renamed = channel;
            if (renamed)
            {
                renamed->setName(name.text16());
                legacyNameBus(renamed->getInputBus(), name);
                legacyNameBus(renamed->getOutputBus(), name);
            }
            else if (inputs)
                createInputBus(name.text16(), ASpeakerArrangement::kStereo, true);
            else
                createOutputBus(name.text16(), ASpeakerArrangement::kStereo, true);
        }
    }

    for (int32 i = 0; i < QebLegacyIOBlock::kUsedAssignments; ++i)
    {
        // Zero leaves the effect channel's routing alone. Other values are halved to an output
        // index: 1 gives output 0, 2 and 3 give output 1, 4 gives output 2.
        if (block.assignments[i] == 0) continue;
        QEBChannel* fx = channelIn(kFxmixerArray, i);
        QEBChannel* output = channelIn(kOutputArray, block.assignments[i] / 2);
        if (!fx || !output || !output->getInputBus()) continue;
        // The routing is stored as the id of the output's input bus, which is why an output
        // without that bus is skipped above.
        fx->getOutputBusValue().setBusId(output->getInputBus()->getBusId());
    }
}

// A missing section, an unusable object or too few speakers is no error and returns true; false is
// for a stream that cannot be followed. On success the stream stands at the end of the section.
bool QEBMixerDevice::readLegacySurround(FArchive& archive, FStream& stream, int32 version,
                                        int64 masterInsertsAt)
{
    bool present = false;
    if (!stream.readBool(present)) return false;
    if (!present) return true;
    int32 size = 0;
    if (!legacyReadBlockSize(stream, size)) return false;
    const int64 end = stream.tell() + size;

    QEBSpeakerArrangement* stored = nullptr;
    if (size > 0)
    {
        FNewArchive embedded(&stream, false);
        // An object of another type is released and the section is treated as if it held no
        // arrangement.
        CmObject* object = embedded.readObject("QEBSpeakerArrangement", false);
        if (object && object->isA("QEBSpeakerArrangement"))
            stored = static_cast<QEBSpeakerArrangement*>(object);
        else if (object)
            object->releaseRef();
    }
    if (!legacySeekTo(stream, end)) return false;
    if (!stored) return true;

    // The order has one entry per speaker, up to 32; the device keeps eight.
    int32 order[QEBSpeakerArrangement::kMaxSpeakers];
    stored->getSpeakerFlags(nullptr, order);
    // The speaker count is tested first, so entries of order beyond it are not looked at. With six
    // speakers, places 0 to 5 take their stored index if it is below 8, and places 6 and 7 map to
    // themselves.
    for (int32 i = 0; i < 8; ++i)
        outputIndexMap[i] = i < stored->getSpeakerCount() && order[i] < 8 ? order[i] : i;
    ASpeakerArrangement speakers;
    stored->fillSpeakers(speakers);
    stored->releaseRef();
    // Mono and stereo arrangements need no surround output, but the index map set above stays in
    // force for them too.
    if (speakers.getSpeakerCount() < 3) return true;

    Veltraxon::String name(speakers.getName() ? speakers.getName() : u"Surround");
    name.toWideString();
    QebOpDroskBus* driverBus = createOutputBus(name.text16(), speakers, false);
    // Takes the last output as the channel of the new bus, which relies on createOutputBus adding
    // it at the end of the array.
    QEBChannel* channel = channelIn(kOutputArray, channels[kOutputArray].count() - 1);
    if (!driverBus || !channel) return true;
    // The driver output bus keeps its child buses on the bus its channel
    // reads; until the channel's chain links the two, they go there directly.
    const auto addChild = [&](const char16* childName, const ASpeakerArrangement& arrangement)
    {
        if (!driverBus->createChildBus(childName, arrangement))
            if (QebOpBus* source = channel->getInputBus()) source->createChildBus(childName, arrangement);
    };
    // Each speaker gets a mono child bus under its long name, followed by one stereo child: six
    // speakers make seven child buses.
    for (int32 i = 0; i < speakers.getSpeakerCount(); ++i)
        if (ASpeakerProperty* speaker = speakers.getSpeaker(i))
        {
            ASpeakerArrangement mono;
            mono.addSpeaker(speaker->getType());
            Veltraxon::String speakerName;
            speaker->getLongName(speakerName);
            speakerName.toWideString();
            addChild(speakerName.text16(), mono);
        }
    if (speakers.getSpeakerCount() > 2)
        addChild(u"Stereo", ASpeakerArrangement(ASpeakerArrangement::kStereo));

    // The master inserts again, for this channel.
    if (!legacySeekTo(stream, masterInsertsAt)) return false;
    const bool inserts = readLegacyMasterInserts(stream, version, channel);
    // Goes back to the end of this section before the result is looked at, because the inserts
    // were read from an earlier place in the stream.
    if (!legacySeekTo(stream, end)) return false;
    (void)archive;
    return inserts;
}

void QEBMixerDevice::removeLegacyChannel(QEBChannel* channel)
{
    // Through the audio device, which also settles the channel's recording.
    if (QebDeck* deck = QebDeck::instance())
        deck->removeChannel(channel);
    else
        removeMixerChannel(channel);
}

// Kinds 18 and 19 use the index as an effect channel and 28 and 29 as a rack slot. Kinds 20 to 25
// all lead to output channel 0, whatever their index.
CmObject* QEBMixerDevice::channelForLegacyCode(int32 code)
{
    const int32 kind = legacyCodeKind(code);
    const int32 index = legacyCodeIndex(code);
    switch (kind)
    {
    case 18:
    case 19:
        return channelIn(kFxmixerArray, index);
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
        return channelIn(kOutputArray, 0);
    case 28:
    case 29:
        if (ASlotFolder* rack = getInstrumentRack())
            if (ASlot* slot = rack->slotAt(index); slot && slot->isA("ASynthSlot")) return slot->getDevice();
        return nullptr;
    default:
        return nullptr;
    }
}

// Counts what was noted during the load, including channels that have since left the mixer.
// Callers that loop up to this number must expect null from getImportedFxChannel.
int32 QEBMixerDevice::countImportedFxChannels() const
{
    return importedFxChannels.count();
}

// The noted pointer is only compared with the channels the mixer holds and never followed before a
// match, since a removed channel may no longer exist. A bad index gives null as well.
QEBChannel* QEBMixerDevice::getImportedFxChannel(int32 index) const
{
    CmObject* object =
        index >= 0 && index < importedFxChannels.count() ? importedFxChannels.at(index) : nullptr;
    // The list holds no references: only a channel the mixer still has counts.
    for (int32 i = 0; object && i < channels[kFxmixerArray].count(); ++i)
        if (channels[kFxmixerArray].at(i) == object) return static_cast<QEBChannel*>(object);
    return nullptr;
}
