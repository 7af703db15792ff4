// The instrument slots' freeze, their stored state and the older binary form.

#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/export/qebinstrumentfreezeexporter.h"
#include "audio/files/audiofile.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocesssynth.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/plugins/qebctrleffect.h"
#include "model/devices/ports/pport.h"

#include <algorithm>
#include <functional>

namespace
{

// Without a global translator the key itself comes back, so callers still have a text to show. The
// result is not owned by the caller.
const char16* freezeTranslated(const char16* key)
{
    UTranslator* translator = UTranslator::global();
    return translator ? translator->translate(key) : key;
}

// Scope guard that holds the process root suspended while players are put in or taken out. Nested
// guards are allowed: the one that really suspended the root is the one that resumes it.
class FreezeSuspension
{
public:
    FreezeSuspension() : root(QebProcessRoot::instance())
    {
        // A root that is already suspended is forgotten here, so this guard neither suspends nor
        // resumes it. When applyFreeze(false) calls removeFreezePlayers, the inner guard therefore
        // ends without waking the root under the outer one.
        if (root && root->isSuspended()) root = nullptr;
        if (root) root->suspend();
    }
    ~FreezeSuspension()
    {
        if (root) root->resumeLater();
    }
    // A copy would hold the same root and ask for its resume a second time, so copying is ruled
    // out.
    FreezeSuspension(const FreezeSuspension&) = delete;
    FreezeSuspension& operator=(const FreezeSuspension&) = delete;

private:
    QebProcessRoot* root;
};

// Null at any step of the chain gives null: no player, a player without a stream, or a stream
// without a file.
AudioFile* fileOf(QebOpFreezePlayer* player)
{
    AudioStream* stream = player ? player->getStream() : nullptr;
    return stream ? stream->getAudioFile() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Freeze players

int32 ASynthSlot::countFreezePlayers() const
{
    // Places are indexed by output and may be empty, so the vector's size is not the number of
    // players. Places {A, null, B} count as 2.
    return static_cast<int32>(std::count_if(freezePlayers.begin(), freezePlayers.end(),
                                            [](const QebOpFreezePlayer* player)
                                            { return player != nullptr; }));
}

// Looks up by rank among the players present, skipping empty places. With {A, null, B}, index 1
// gives B, while getFreezePlayerOf(1) gives null. The index drops by one at each player passed,
// and an index past the last player gives null.
QebOpFreezePlayer* ASynthSlot::getFreezePlayer(int32 index) const
{
    if (index < 0) return nullptr;
    for (QebOpFreezePlayer* player : freezePlayers)
        if (player && index-- == 0) return player;
    return nullptr;
}

// Looks up by output number, so an empty place and an output beyond the vector both give null.
QebOpFreezePlayer* ASynthSlot::getFreezePlayerOf(int32 output) const
{
    return output >= 0 && output < static_cast<int32>(freezePlayers.size())
               ? freezePlayers[static_cast<size_t>(output)]
               : nullptr;
}

// Puts a player at an output's place, or empties it with null. The slot holds its own reference,
// so the caller keeps and must release the one it came with, as readBinary does. False means the
// output is outside 0 to kMaxOutputs - 1.
bool ASynthSlot::setFreezePlayer(int32 output, QebOpFreezePlayer* player)
{
    if (output < 0 || output >= kMaxOutputs) return false;
    if (static_cast<int32>(freezePlayers.size()) <= output)
    {
        // Clearing a place that does not exist is already done, so the vector is not grown for it.
        // Setting a player at output 5 with two places grows the vector to six, the new ones in
        // between being null.
        if (!player) return true;
        freezePlayers.resize(static_cast<size_t>(output) + 1, nullptr);
    }
    cmHoldInstead(freezePlayers[static_cast<size_t>(output)], player);
    return true;
}

// Tells whether a player has a stream, which says nothing about the file on disk; checkFreezeFiles
// looks there.
bool ASynthSlot::hasFreezeFiles() const
{
    return std::any_of(freezePlayers.begin(), freezePlayers.end(),
                       [](const QebOpFreezePlayer* player) { return player && player->getStream(); });
}

// Makes a new player for an output and replaces the one there. The returned pointer is borrowed:
// the place holds the reference. A null source makes a player to be filled from stored attributes,
// as restoreFreezePlayers does.
QebOpFreezePlayer* ASynthSlot::createFreezePlayer(int32 output, AudioStream* source)
{
    if (output < 0 || output >= kMaxOutputs) return nullptr;
    const int32 count = countOutputs();
    // When the number of outputs no longer fits the vector, all old players are dropped rather
    // than left at places of another layout. With 4 places and 6 outputs, the four are emptied and
    // six null places made. Later calls with the same count keep the players made so far.
    if (static_cast<int32>(freezePlayers.size()) != count)
    {
        for (QebOpFreezePlayer*& player : freezePlayers)
            cmHoldInstead(player, nullptr);
        freezePlayers.assign(static_cast<size_t>(std::max(count, 0)), nullptr);
    }
    if (static_cast<int32>(freezePlayers.size()) <= output)
        freezePlayers.resize(static_cast<size_t>(output) + 1, nullptr);
    Veltraxon::String name;
    name.printf(u"synth freeze player %d", output);
    name.toWideString();
    auto* player = new QebOpFreezePlayer(name.text16(), source);
    // The flag is set here for a player that starts with a source; one made for restoring is left
    // without it at this point.
    if (source) player->setFreezeFileFlag(true);
    QebOpFreezePlayer*& place = freezePlayers[static_cast<size_t>(output)];
    // The place takes over the reference that comes with the new object, so no further one is
    // added. Only the former player's reference has to be given back.
    if (place) place->releaseRef();
    place = player;
    return player;
}

// Appends to the list without clearing it first. The paths are borrowed from the players, so a
// caller that needs them after the players are gone must add its own references, as freeze does.
bool ASynthSlot::collectFreezeFiles(std::vector<FPath*>& list) const
{
    bool added = false;
    for (QebOpFreezePlayer* player : freezePlayers)
        if (FPath* path = player ? player->getFilePath() : nullptr)
        {
            list.push_back(path);
            added = true;
        }
    return added;
}

// Lets go of the streams but leaves the players at their places, so they can still be detached
// from the synth unit afterwards.
void ASynthSlot::releaseFreezeStreams()
{
    for (QebOpFreezePlayer* player : freezePlayers)
        if (player) player->setStream(nullptr);
}

// Decides whether the rendered files outlive their players. It does nothing unless the instrument
// is frozen, so it has to be called before applyFreeze(false) clears that state.
void ASynthSlot::setKeepFreezeFiles(bool keep)
{
    if (!instrumentFrozen) return;
    for (QebOpFreezePlayer* player : freezePlayers)
        if (AudioFile* file = fileOf(player))
        {
            // A temporary file goes when its last holder lets go of it.
            if (keep)
                file->clearFileFlags(AudioFile::kTemporary);
            else
                file->setFileFlags(AudioFile::kTemporary);
        }
}

// Returns the slot to the unfrozen state: players off the synth unit, places emptied, flag and
// lock cleared. It can run without any players, in which case just the flag and the lock change.
void ASynthSlot::removeFreezePlayers()
{
    {
        FreezeSuspension suspension;
        for (size_t i = 0; i < freezePlayers.size(); ++i)
        {
            // The unit is told to drop the player before the slot releases its reference, so it is
            // not left pointing at a player that may be gone.
            if (synthUnit) synthUnit->freeze(static_cast<int32>(i), nullptr);
            cmHoldInstead(freezePlayers[i], nullptr);
        }
        freezePlayers.clear();
    }
    instrumentFrozen = false;
    setFreezeLock(false);
}

// The single step that both freeze and checkFreezeFiles use to change the state. Players must
// already be at their places when freezing. With none there, instrumentFrozen and the lock are
// still set, which is how an instrument counts as frozen when all its output channels are frozen
// on their own.
void ASynthSlot::applyFreeze(bool frozen, bool releaseInstance, bool keepOnState)
{
    FreezeSuspension suspension;
    freezeLock(frozen, releaseInstance, keepOnState);
    if (!frozen)
    {
        removeFreezePlayers();
        return;
    }
    // Empty places are skipped, so an output without a player is left as it is in the synth unit.
    if (synthUnit)
        for (size_t i = 0; i < freezePlayers.size(); ++i)
            if (freezePlayers[i]) synthUnit->freeze(static_cast<int32>(i), freezePlayers[i]);
    instrumentFrozen = true;
    setFreezeLock(true);
}

void ASynthSlot::setFreezeLock(bool on)
{
    // Nothing is done when the node's flag already has the wanted state, so repeated calls do not
    // write the menu value or the controls again.
    if (((getNodeFlags() & PDeviceNode::kFreezeLock) != 0) == on) return;
    // The former value is put back instead of false, because the caller may itself be inside a
    // section with settingMenu set.
    const bool was = settingMenu;
    settingMenu = true;
    freezeValue.setValue(on ? 1 : 0);
    settingMenu = was;
    // The node's flag and its 1024, the device below it too.
    APluginSlot::setFreezeLock(on);
    getEffectTypeValue().setEnabled(!on);
    activateOutput_.setEnabled(!on);
    extractSound.setEnabled(!on);
}

// Asks the application for the freeze folder and the range in seconds. When folder comes back
// non-null the caller owns a reference and must release it. On false, folder is null and start and
// end keep the values they had.
bool ASynthSlot::askFreezeParams(FPath*& folder, double& start, double& end)
{
    folder = nullptr;
    CmObject* application = UController::instance().getApplication();
    if (!application) return false;
    FMessage message("GetFreezeParams");
    message.setObject("Device", getDevice(), 0);
    if (!application->notify(message)) return false;
    CmObject* path = message.getObject("Path");
    folder = path && path->isA("FPath") ? static_cast<FPath*>(path) : nullptr;
    // The path was obtained through the message, which ends with this method, so the caller needs
    // a reference of its own.
    if (folder) folder->addRef();
    start = message.getFloat("Start");
    end = message.getFloat("End");
    return true;
}

// Freezes or unfreezes, and returns the resulting state rather than success: a completed unfreeze
// gives false, and freezing an already frozen instrument gives true without rendering again.
// Freezing checks its preconditions first, then renders, and changes the slot's state only after
// the render succeeded.
bool ASynthSlot::freeze(bool doFreeze, double maxTail)
{
    if (!doFreeze)
    {
        if (!instrumentFrozen) return false;
        // Output channels frozen on their own let their files go too.
        std::vector<QEBSynthChannel*> channels;
        collectOutputChannels(channels);
        for (QEBSynthChannel* channel : channels)
            if (channel->isFrozen())
            {
                channel->setKeepFreezeFiles(false);
                channel->activateFreeze(false, false, false);
            }
        // The players' files go with their players; a file restored with the
        // project is marked kept, so it is deleted here once released.
        setKeepFreezeFiles(false);
        // The paths are read from the players, so they are collected and referenced while the
        // players still exist. applyFreeze drops the players below, and the paths are needed after
        // that.
        std::vector<FPath*> files;
        collectFreezeFiles(files);
        for (FPath* path : files)
            path->addRef();
        // Streams are let go before the files are removed, so the players no longer hold open what
        // is about to be deleted.
        releaseFreezeStreams();
        applyFreeze(false, false, false);
        FNFileSystem* fileSystem = FNFileSystem::instance();
        for (FPath* path : files)
        {
            // A temporary file may already have gone with its last holder, hence the test before
            // removing.
            if (fileSystem && fileSystem->exists(path)) fileSystem->removeFile(path);
            path->releaseRef();
        }
        return false;
    }
    if (instrumentFrozen) return true;

    // An instrument that is switched off would render silence, so the user is told instead.
    // Without a device this test is skipped and the connection test below refuses the freeze.
    if (getDevice() && getOnValue().getValue() <= getOnValue().getMin())
    {
        UAlert::showMessage(freezeTranslated(kInactiveFreezeText));
        return false;
    }
    // One connected input port is enough; a missing device or one without input ports counts as
    // not connected.
    bool connected = false;
    if (PDevice* device = getDevice())
        for (int32 i = 0; i < device->countInputPorts() && !connected; ++i)
            if (PPort* port = device->getInputPort(i)) connected = port->isConnected();
    if (!connected)
    {
        UAlert::showMessage(freezeTranslated(kNotConnectedFreezeText));
        return false;
    }

    FPath* folder = nullptr;
    double start = 0.0;
    double end = 0.0;
    if (!askFreezeParams(folder, start, end))
    {
        if (folder) folder->releaseRef();
        return false;
    }
    // An empty or reversed range is refused. A start of 10 and an end of 40 give a length of 30,
    // and the latest end is 40 plus the tail.
    const double length = end - start;
    if (!folder || length <= 0.0)
    {
        if (folder) folder->releaseRef();
        return false;
    }
    // The tail ends after its silence, and at the latest this many seconds
    // after the range.
    const double maxEnd = end + tailSeconds(maxTail);

    std::vector<QEBSynthChannel*> channels;
    collectOutputChannels(channels);
    bool rendered = false;
    {
        // The exporter lives only in this block, so it is gone before the folder it was given is
        // released and before pending resumes are flushed.
        QebInstrumentFreezeExporter exporter(*this, folder, channels);
        rendered = exporter.freeze(start, length, maxEnd, false);
    }
    folder->releaseRef();
    // The order without the taps, before the players go in.
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->flushPendingResumes();
    if (!rendered)
    {
        // Players made for a part of the outputs go again.
        for (QebOpFreezePlayer*& player : freezePlayers)
            cmHoldInstead(player, nullptr);
        freezePlayers.clear();
        return false;
    }
    applyFreeze(true, true, false);
    return true;
}

bool ASynthSlot::notify(FMessage& message)
{
    if (message.isMessage("FreezeChannel"))
    {
        double maxTail = 5.0;
        if (message.hasAttribute("maxTail")) maxTail = message.getFloat("maxTail");
        // freeze may refuse, for example when the instrument is off or the render fails. The menu
        // value is therefore set afterwards from instrumentFrozen, which puts the entry back to
        // the real state.
        freeze(!instrumentFrozen, maxTail);
        const bool was = settingMenu;
        settingMenu = true;
        freezeValue.setValue(instrumentFrozen ? 1 : 0);
        settingMenu = was;
        return true;
    }
    return APluginSlot::notify(message);
}

// Settles the frozen state after loading, from the players restored or, without any, from the
// output channels. Returns whether the instrument ended up frozen. It needs the output channels to
// be restored already, because it looks at their presence and their own freeze.
bool ASynthSlot::checkFreezeFiles()
{
    if (!synthUnit) return false;
    FPath* folder = nullptr;
    double start = 0.0;
    double end = 0.0;
    // Only the folder is wanted here, so the range and the result are ignored. On failure folder
    // stays null and the release below is skipped.
    askFreezeParams(folder, start, end);

    const int32 count = countOutputs();
    bool found = false;
    bool missingFile = false;
    for (size_t i = 0; i < freezePlayers.size(); ++i)
    {
        QebOpFreezePlayer*& player = freezePlayers[i];
        if (!player) continue;
        const int32 output = static_cast<int32>(i);
        // Players for outputs the instrument no longer has are dropped without counting as found
        // or missing, so they cannot cause the warning.
        if (output >= count || !getOutputChannel(output))
        {
            cmHoldInstead(player, nullptr);
            continue;
        }
        found = true;
        // A stream restored with its format counts as valid without its
        // file: the file itself must be there.
        FNFileSystem* files = FNFileSystem::instance();
        if (!player->relocate(folder) || !player->getFilePath() ||
            (files && !files->exists(player->getFilePath())))
            missingFile = true;
    }
    if (folder) folder->releaseRef();

    if (found)
    {
        // Places beyond the count were emptied in the loop above, so cutting the vector loses no
        // reference. With 6 places and 4 outputs, places 4 and 5 are null by now.
        if (static_cast<int32>(freezePlayers.size()) != count)
            freezePlayers.resize(static_cast<size_t>(std::max(count, 0)), nullptr);
        // One missing file unfreezes the whole instrument: outputs are not left partly on files
        // and partly live.
        if (!missingFile)
        {
            applyFreeze(true, getUnloadInFreeze(), true);
            return true;
        }
        if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
        {
            const Veltraxon::String plugin = pluginName();
            Veltraxon::String warning;
            // The translated text serves as the format, so a translation must keep the place for
            // the plug-in's name. A null name is replaced by an empty one.
            warning.printf(freezeTranslated(kMissingFreezeFileText), plugin.text16() ? plugin.text16() : u"");
            warning.toWideString();
            mixer->addWarning(warning.text16());
        }
        applyFreeze(false, false, true);
        return false;
    }
    // No player: the output channels decide. None frozen, or only some (which
    // are unfrozen), leaves the instrument unfrozen; all frozen keeps it so.
    std::vector<QEBSynthChannel*> channels;
    collectOutputChannels(channels);
    size_t frozen = 0;
    for (QEBSynthChannel* channel : channels)
        frozen += channel->isFrozen() ? 1 : 0;
    // The test for more than zero matters: without output channels, 0 == 0 would otherwise pass as
    // all frozen.
    if (frozen > 0 && frozen == channels.size())
    {
        applyFreeze(true, getUnloadInFreeze(), true);
        return true;
    }
    for (QEBSynthChannel* channel : channels)
        if (channel->isFrozen()) channel->activateFreeze(false, false, false);
    applyFreeze(false, false, true);
    return false;
}

// ---------------------------------------------------------------------------
// Stored state

bool ASynthSlot::storeFreezePlayers(FAttributes& attributes)
{
    // An entry is queued for every place, even an empty one, which then has no index. The reader
    // goes by the stored index and not by the entry's position.
    for (size_t i = 0; i < freezePlayers.size(); ++i)
    {
        auto* entry = new FAttributes;
        if (QebOpFreezePlayer* player = freezePlayers[i])
        {
            entry->setInt("Freeze Index", static_cast<int64>(i));
            auto* state = new FAttributes;
            // Neither object has been handed on yet at this point, so both are released here.
            // Entries queued earlier stay in the attributes.
            if (!player->storeAttributes(*state))
            {
                state->releaseRef();
                entry->releaseRef();
                return false;
            }
            entry->setObject("Freeze Player", state, 1);
        }
        attributes.queueObject("Freeze Players", entry);
    }
    return true;
}

// Makes a player for each stored entry that still has an output, then has checkFreezeFiles decide
// the state. That check also runs with no entries, since the output channels may be frozen on
// their own.
bool ASynthSlot::restoreFreezePlayers(FAttributes& attributes)
{
    const int32 count = attributes.getListCount("Freeze Players");
    for (int32 n = 0; n < count; ++n)
    {
        FAttributes* entry = attributes.nextObject("Freeze Players");
        if (!entry) break;
        int32 index = -1;
        // An entry without an index, or for an output that does not exist now, is skipped and
        // counts as fine; the chain stops before a player is made. Index 3 with two outputs is
        // such a case. Only a present output whose player cannot be restored makes the load fail.
        const bool ok = !entry->getInt("Freeze Index", index) || index < 0 || index >= countOutputs() ||
                        !getOutputChannel(index) ||
                        [&]
        {
            QebOpFreezePlayer* player = createFreezePlayer(index, nullptr);
            return player && entry->restoreObject("Freeze Player", player);
        }();
        entry->releaseRef();
        if (!ok) return false;
    }
    // The result is not passed on: a missing freeze file unfreezes the instrument but is no reason
    // to fail the load.
    checkFreezeFiles();
    return true;
}

bool ASynthSlot::storeAttributes(FAttributes& attributes)
{
    if (!APluginSlot::storeAttributes(attributes)) return false;
    // Without a synth unit no output channels are stored, yet the freeze players below still are.
    // An output without a channel gets an empty entry.
    if (synthUnit)
        for (int32 i = 0; i < synthUnit->getOutputCount(); ++i)
        {
            auto* entry = new FAttributes;
            if (QEBSynthChannel* channel = getSynthChannel(i))
            {
                entry->setInt("Output Index", i);
                auto* state = new FAttributes;
                if (!channel->storeAttributes(*state))
                {
                    state->releaseRef();
                    entry->releaseRef();
                    return false;
                }
                entry->setObject("Output Channel", state, 1);
            }
            attributes.queueObject("Output Channels", entry);
        }
    return storeFreezePlayers(attributes);
}

bool ASynthSlot::restoreAttributes(FAttributes& attributes)
{
    return readSettings(attributes, 0);
}

// Restores the plug-in slot first, then the output channels, then the freeze players. A channel
// that cannot be read fails the load, while one that cannot be attached is only reported once all
// are read.
bool ASynthSlot::readSettings(FAttributes& attributes, int32 mode)
{
    // The former loading state is put back on each way out, so a load running inside a larger one
    // does not end it.
    const bool wasLoading = isLoading();
    setLoading(true);
    if (!APluginSlot::readSettings(attributes, mode))
    {
        setLoading(wasLoading);
        return false;
    }
    // Restoring the channels with the instrument playing would let it be
    // heard through half-made channels.
    const bool wasOn = getOnValue().getValue() != 0;
    // The same condition is used to switch on again after the loop, and that happens even when a
    // channel failed, so a failed load does not leave the instrument off.
    if (wasOn && getDevice()) getOnValue().setValue(0);
    bool ok = true;
    bool mismatch = false;
    Veltraxon::String text;
    const int32 count = attributes.getListCount("Output Channels");
    for (int32 n = 0; ok && n < count; ++n)
    {
        FAttributes* entry = attributes.nextObject("Output Channels");
        if (!entry) break;
        int32 index = -1;
        if (entry->getInt("Output Index", index) && index >= 0 && index < kMaxOutputs)
            if (QEBSynthChannel* channel = findOutputChannel(index))
            {
                FAttributes* state = entry->getSubAttributes("Output Channel");
                if (!state || !channel->readSettings(*state, mode))
                    ok = false;
                else if (!attachOutputChannel(index, channel, text))
                    mismatch = true;
            }
        entry->releaseRef();
    }
    if (wasOn && getDevice()) getOnValue().setValue(1);
    if (ok)
    {
        if (mismatch) reportConfigurationMismatch(text);
        // The players come after the channels, because restoring them asks for each output's
        // channel and, with no players, for the channels' own freeze.
        ok = restoreFreezePlayers(attributes);
        if (ok) setChannelName(Veltraxon::String(u""));
    }
    setLoading(wasLoading);
    return ok;
}

// The instrument's channel records behind the insert slot's block: the
// version, the block (from version 2 on) and the two lists of records. Each
// present record goes to `read` with its list and index; a count the rest of
// the block cannot hold (every record takes its 16-bit flag at least) is a
// damaged file. `blockEnd` is where the records end at most.
bool ASynthSlot::readChannelRecords(FStream& stream, int16& version, int64& blockEnd,
                                    const std::function<bool(bool output, int32 index, int32 count)>& read)
{
    const int64 here = stream.tell();
    // Seeking to the end gives the stream's length, which bounds the records until a version with
    // its own block size narrows it.
    blockEnd = stream.seek(0, 2);
    stream.seek(here, 0);
    version = 0;
    if (!stream.readInt16(version)) return false;
    if (version > 1)
    {
        // The size counts from behind its own field. With the field ending at 106 and a stream of
        // 1000, a size of 200 puts the end at 306, while 900 is refused because 894 remain.
        int32 blockSize = 0;
        if (!stream.readInt32(blockSize) || blockSize < 0 || blockSize > blockEnd - stream.tell())
            return false;
        blockEnd = stream.tell() + blockSize;
    }
    if (version == 0) return true;
    // The input list comes first in the stream, then the output list; both have the same form.
    for (const bool output : {false, true})
    {
        int32 count = 0;
        // With 20 bytes left a count of 10 is the most that passes. Dividing the rest avoids
        // multiplying a count from the file, which could overflow.
        if (!stream.readInt32(count) || count < 0 || count > (blockEnd - stream.tell()) / 2) return false;
        for (int32 i = 0; i < count; ++i)
        {
            int16 present = 0;
            if (!stream.readInt16(present)) return false;
            if (present && !read(output, i, count)) return false;
            // A record carries no length of its own, so a reader that ran past the block is
            // noticed only afterwards, here.
            if (stream.tell() > blockEnd) return false;
        }
    }
    return true;
}

// Reads ahead over the insert slot's block to the channel records and notes their speaker
// arrangements, then puts the stream back where it was, so the real read starts at the same
// position.
void ASynthSlot::peekStoredArrangements(FArchive& archive)
{
    clearStoredArrangements();
    FStream* stream = archive.getStream();
    if (!stream) return;
    const int64 start = stream->tell();
    const int64 size = stream->seek(0, 2);
    stream->seek(start, 0);
    // Only a stored plug-in may need a placeholder.
    int32 version = 0;
    int32 blockSize = 0;
    int16 state = 0;
    bool ok = stream->readInt32(version) && stream->readInt32(blockSize) && blockSize >= 0 &&
              blockSize <= size - stream->tell();
    // Computed even when the header was bad, but used only while ok holds, as the seek below is
    // behind that test.
    const int64 blockEnd = stream->tell() + blockSize;
    ok = ok && stream->readInt16(state) && state > 0 && stream->seek(blockEnd, 0) == blockEnd;
    if (ok)
    {
        int16 recordVersion = 0;
        int64 recordsEnd = 0;
        ok = readChannelRecords(*stream, recordVersion, recordsEnd,
                                [&](bool output, int32, int32)
                                {
                                    std::vector<ASpeakerArrangement*>& list =
                                        output ? storedOutputArrangements : storedInputArrangements;
                                    // The list keeps the reference that comes with the new object;
                                    // on the two other ways it is released here. Arrangements
                                    // beyond kMaxOutputs are still read, so that the following
                                    // records are reached.
                                    auto* arrangement = new ASpeakerArrangement;
                                    if (!QEBChannel::peekInputArrangement(archive, *arrangement))
                                    {
                                        arrangement->releaseRef();
                                        return false;
                                    }
                                    // An instrument has no more buses than that.
                                    if (static_cast<int32>(list.size()) < kMaxOutputs)
                                        list.push_back(arrangement);
                                    else
                                        arrangement->releaseRef();
                                    return true;
                                });
        // A layout read only in part would give the placeholder buses the
        // instrument never had.
        if (ok && recordVersion != 0)
            hasStoredArrangements = true;
        else
            clearStoredArrangements();
    }
    stream->seek(start, 0);
}

// Reads the older binary form: the insert slot's block and, where present, the channel records
// behind it. Mismatched outputs are reported without failing; a damaged record makes the result
// false.
bool ASynthSlot::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The stored outputs' layout first, for a placeholder of a missing
    // instrument; then the insert slot's form.
    peekStoredArrangements(archive);
    if (!APluginSlot::readBinary(archive))
    {
        clearStoredArrangements();
        return false;
    }
    // Only a placeholder made by that read takes the stored layout.
    clearStoredArrangements();
    const int64 here = stream->tell();
    const int64 size = stream->seek(0, 2);
    stream->seek(here, 0);
    // An older form ends with the insert slot's block.
    if (here >= size) return archive.getError() == 0;

    const bool wasLoading = isLoading();
    setLoading(true);
    // Outputs beyond the instrument's, and input records, are read into a
    // channel of their own and dropped.
    CmRef<QEBSynthChannel> scratch;
    bool mismatch = false;
    Veltraxon::String text;
    int16 version = 0;
    int64 blockEnd = 0;
    const bool ok = readChannelRecords(
        *stream, version, blockEnd,
        [&](bool output, int32 i, int32 count)
        {
            // Input records and surplus outputs get no channel here. They still have to be read,
            // because that is what moves the stream on to the next record.
            QEBSynthChannel* channel = output && i < countOutputs() ? findOutputChannel(i) : nullptr;
            if (!channel)
            {
                if (!scratch) scratch.reset(new QEBSynthChannel(u"dummy", nullptr));
                channel = scratch.get();
            }
            if (!channel->readBinary(archive, QEBChannel::kRestoreFull) || stream->tell() > blockEnd)
                return false;
            if (channel == scratch.get()) return true;
            // In this form an output's freeze player is stored with its channel. The slot takes it
            // over: setFreezePlayer adds the slot's reference, then the one handed out by the
            // channel is given back.
            if (QebOpFreezePlayer* player = channel->takeLegacyFreezePlayer())
            {
                // The index is below both numbers, so its place exists after the resize. With 16
                // records and 4 outputs there are 4 places, and record 2 goes to place 2.
                const size_t places = static_cast<size_t>(std::min(count, countOutputs()));
                if (freezePlayers.size() < places) freezePlayers.resize(places, nullptr);
                setFreezePlayer(i, player);
                player->releaseRef();
            }
            if (!attachOutputChannel(i, channel, text)) mismatch = true;
            return true;
        });
    if (ok)
    {
        if (mismatch) reportConfigurationMismatch(text);
        // Runs after all records, when every output channel that was stored has been read.
        if (countFreezePlayers() > 0) checkFreezeFiles();
        // From version 2 on the block may hold more than the records read here, so the stream is
        // moved to its end. Before that the limit is the end of the stream itself, and the
        // position is left behind the last record.
        if (version > 1) stream->seek(blockEnd, 0);
    }
    setLoading(wasLoading);
    return ok && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// The instrument track's slot

bool AInstrumentSlot::storeAttributes(FAttributes& attributes)
{
    // Output channels are not stored here, unlike in ASynthSlot; this slot works with trackChannel
    // as output 0.
    return APluginSlot::storeAttributes(attributes) && storeFreezePlayers(attributes);
}

// Reads the plug-in slot and joins output 0 to the track's channel if the two match; otherwise the
// difference is reported and the load goes on. In preset mode neither the connection nor the
// freeze players are touched.
bool AInstrumentSlot::readSettings(FAttributes& attributes, int32 mode)
{
    const bool wasLoading = isLoading();
    setLoading(true);
    bool ok = APluginSlot::readSettings(attributes, mode);
    if (ok && getSynthUnit() && trackChannel)
    {
        if (outputMatches(0, trackChannel))
        {
            if (mode == QEBChannel::kRestorePreset)
            {
                // This way out skips the end of the method, so the loading state has to be put
                // back here as well.
                setLoading(wasLoading);
                return true;
            }
            connectOutput(0, trackChannel);
        }
        else
        {
            Veltraxon::String text;
            describeOutput(0, trackChannel, text);
            reportConfigurationMismatch(text);
        }
    }
    if (ok && mode != QEBChannel::kRestorePreset) ok = restoreFreezePlayers(attributes);
    setLoading(wasLoading);
    return ok;
}
