/*
 * Replaces or processes a frame range of a clip by rearranging its cluster, and takes that back or
 * repeats it from audio kept aside. An edit marks the clip as being edited, copies out the old
 * frames, changes the cluster, reports the moved or replaced frames to the clip and ends in
 * announce, which also enters the command in the clip's history or removes it. announce reads the
 * direction from the command's state, so the state must still be the old one while an edit runs.
 * Undo audio, replacement stream, process and block are reference counted; the clip is held only
 * while holdsClip is set.
 */
#include "audio/events/paudiocommand.h"

#include "audio/events/paudioclip.h"
#include "audio/process/paudioprocess.h"
#include "audio/streams/audiocluster.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmcontainer.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/vstring.h"
#include "audio/pool/ppool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

CM_IMPLEMENT_ABSTRACT_CLASS(PAudioCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(PAudioReplaceCommand, PAudioCommand, 1);
CM_IMPLEMENT_CLASS(PAudioProcessCommand, PAudioCommand, 2);

namespace
{

// The stream byte orders that read big-endian and the host's own order.
constexpr uint16 kBigEndianOrder = std::endian::native == std::endian::big ? 0 : 1;
constexpr uint16 kOtherOrder = kBigEndianOrder == 0 ? 1 : 0;
constexpr uint32 kUtf8CodePage = 65001;

// A text as UTF-8 bytes with the terminating zero.
std::vector<char> utf8Bytes(const char16* text)
{
    const int32 bound =
        text && *text ? Veltraxon::String::wideStringToMultiByte(nullptr, text, 0, kUtf8CodePage) : 0;
    // The extra byte guarantees a terminating zero whether or not the measured bound counts one.
    std::vector<char> bytes(static_cast<size_t>(std::max(bound, 0)) + 1, 0);
    if (bound > 0 && Veltraxon::String::wideStringToMultiByte(
                         bytes.data(), text, static_cast<int32>(bytes.size()), kUtf8CodePage) <= 0)
        bytes.assign(1, 0);
    // Cuts the buffer right behind the first zero, so size() is the text's byte length plus one.
    // "Gain" gives 5 bytes; a null, empty or unconvertible text gives the single byte 0.
    bytes.resize(std::strlen(bytes.data()) + 1);
    return bytes;
}

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing
// and a later null test tells whether something is held.
template <class T>
void releaseHeld(T*& object)
{
    if (object) object->releaseRef();
    object = nullptr;
}

// The name's byte count of a block in one byte order: the count is accepted
// when it fits the block and the text it covers ends in its first zero.
bool blockNameCount(FMemoryStream& block, uint16 order, int32& count)
{
    block.setByteOrder(order);
    block.rewind();
    // The upper bound keeps the search below inside the block. A count in the wrong order normally
    // fails here: 5 stored big-endian reads as 83886080 in the other order, far more than the
    // block holds.
    if (!block.readInt32(count) || count < 1 || count > block.getSize() - 4) return false;
    const auto* text = static_cast<const char*>(block.getData()) + 4;
    // The first zero must be the last counted byte. "Gain" has count 5 and its zero at index 4; a
    // zero any earlier, or none at all, rejects the count.
    return std::memchr(text, 0, static_cast<size_t>(count)) == text + count - 1;
}

// The byte order in which a block's name count is right: big-endian as we
// write it, else the other order of blocks written so by older versions.
bool blockLayout(FMemoryStream& block, int32& count)
{
    // The order that matched stays set on the block, and the position is left just behind the
    // count, in front of the name.
    return blockNameCount(block, kBigEndianOrder, count) || blockNameCount(block, kOtherOrder, count);
}

} // namespace

// ---------------------------------------------------------------------------
// PAudioCommand

PAudioCommand::PAudioCommand(PAudioClip* clip, int32 start, int32 frames)
    : clip(clip), startFrame(start), frames(frames)
{
}

PAudioCommand::PAudioCommand(const PAudioCommand& other)
    : MCommand(other), clip(other.clip), undoAudio(other.undoAudio), startFrame(other.startFrame),
      frames(other.frames), insertedFrames(other.insertedFrames), audioFlags(other.audioFlags),
      holdsClip(other.holdsClip)
{
    // The initialisers copied bare pointers, so the copy needs references of its own to balance
    // what its destructor releases. The clip gets one only if the other command held it.
    if (undoAudio) undoAudio->retain();
    if (holdsClip && clip) clip->retain();
}

PAudioCommand::~PAudioCommand()
{
    releaseHeld(undoAudio);
    if (holdsClip && clip) clip->releaseRef();
}

void PAudioCommand::collectObjects(CmContainer* nodes, CmContainer* /*events*/)
{
    if (nodes && clip) nodes->add(clip);
}

// The new clip is not retained, so holdsClip must be cleared or the destructor would release a
// reference never taken. Setting the clip already in place returns early and keeps a held
// reference.
void PAudioCommand::setClip(PAudioClip* newClip)
{
    if (newClip == clip) return;
    if (holdsClip && clip) clip->releaseRef();
    holdsClip = false;
    clip = newClip;
}

void PAudioCommand::setEnabled(bool on)
{
    audioFlags =
        on ? static_cast<uint16>(audioFlags & ~kDisabled) : static_cast<uint16>(audioFlags | kDisabled);
}

void PAudioCommand::dropUndoAudio()
{
    releaseHeld(undoAudio);
}

// Without undo audio only an empty range can be undone, since nothing was taken out of it.
bool PAudioCommand::isUndoDataUsable() const
{
    if (undoAudio) return undoAudio->isValid();
    return frames == 0;
}

// With the state back at new, the next doIt takes fresh undo audio from the cluster as it then is.
void PAudioCommand::reset()
{
    setState(kCommandNew);
    releaseHeld(undoAudio);
}

// reset is virtual, so a process command drops its processed audio here too. With the undoable
// flag cleared, announce no longer adds the command to the clip's history.
void PAudioCommand::applyForGood()
{
    reset();
    clearFlags(kCommandUndoable);
}

AudioCluster* PAudioCommand::clusterOf() const
{
    return clip ? clip->getClusterObject() : nullptr;
}

// Fails without touching the clip when the command is disabled or has no clip or cluster. After
// true, every path of the caller must reach announce, which clears the mark again.
bool PAudioCommand::beginChange()
{
    if (!isEnabled() || !clip || !clusterOf()) return false;
    clip->setEditFlags(PAudioClip::kClipBeingEdited);
    return true;
}

// Must run after the cluster has changed and insertedFrames is set, but before the command's state
// moves on: new or undone means the change is being done, anything else that it is being undone.
void PAudioCommand::announce()
{
    if (!clip) return;
    clip->clearEditFlags(PAudioClip::kClipBeingEdited);
    const bool doing = state == kCommandNew || state == kCommandUndone;
    // The dirty range covers the result as it now stands. Replacing 100 frames at 1000 by 150 sets
    // insertedFrames to 50 and marks 1000 to 1150; the undo marks 1000 to 1100.
    const int64 end = doing && ((audioFlags & kWriteAcross) || insertedFrames != 0)
                          ? int64(startFrame) + frames + insertedFrames
                          : int64(startFrame) + frames;
    clip->markDirty(startFrame, end);
    // The audio itself changed: the clip's medium dependants drop what they
    // derived from the old frames (the cached pitch marks, say).
    clip->setNodeFlags(MDataNode::kNodeAudioDataChanged);
    clip->setFlags(PAudioClip::kClipClusterReplaced | PAudioClip::kClipImageRange);
    // A done command is an entry of the clip's history, an undone one is
    // not; one applied for good (no longer undoable) stays out of it.
    if (!doing)
        clip->removeFromHistory(this);
    else if (isUndoable())
        clip->addToHistory(this);
    clip->refreshEditHistory();
    if (insertedFrames != 0) clip->setFlags(PAudioClip::kClipImageSection);
    clip->changed(1);
}

// Wraps the whole base stream in a temporary cluster and cuts off what lies before the start
// frame, so that its first frame is the one wanted. With start 1000 and count 200, the frames put
// back are 1000 to 1199 of the base stream. Returns false without a base stream or for a count
// below 1.
bool PAudioCommand::rebuildFromSource(int64 count)
{
    AudioCluster* cluster = clusterOf();
    AudioStream* base = cluster ? cluster->getBaseStream() : nullptr;
    if (!base || count <= 0) return false;
    auto* original = new AudioCluster(base);
    bool done = startFrame <= 0 || original->removeRange(0, startFrame);
    done = done && cluster->insertRange(startFrame, count, original);
    original->releaseRef();
    return done;
}

// The order of the reads is the stored format and must match writeBinary: clip, undo audio, start,
// frames, inserted frames, flags. A failure after the clip was read leaves the command partly
// filled.
bool PAudioCommand::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    CmObject* storedClip = archive.readObject("PAudioClip", true);
    if (archive.getError() != 0)
    {
        if (storedClip) storedClip->releaseRef();
        return false;
    }
    if (holdsClip && clip) clip->releaseRef();
    // Inside its clip's history the command names no clip: the clip sets
    // itself. Read alone, the command keeps the clip it names.
    clip = static_cast<PAudioClip*>(storedClip);
    // readObject hands over a reference, which the command keeps and must later release.
    holdsClip = clip != nullptr;
    releaseHeld(undoAudio);
    undoAudio = static_cast<AudioCluster*>(archive.readObject("AudioCluster", false));
    if (archive.getError() != 0 || !stream->readInt32(startFrame) || !stream->readInt32(frames) ||
        !stream->readInt32(insertedFrames))
        return false;
    // Version 0 has no flags field; reading one there would take bytes that belong to what
    // follows.
    if (archive.getClassVersion("PAudioCommand") > 0 && !stream->readInt16u(audioFlags)) return false;
    return archive.getError() == 0;
}

bool PAudioCommand::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The clip being written names itself; writing it again would not end.
    PAudioClip* named = clip && !clip->isWritingBinary() ? clip : nullptr;
    // The chain runs left to right, so it fixes the order in which readBinary finds the fields,
    // and it stops at the first failure.
    return archive.writeObject(named, true) && archive.writeObject(undoAudio, false) &&
           stream->writeInt32(startFrame) && stream->writeInt32(frames) &&
           stream->writeInt32(insertedFrames) && stream->writeInt16u(audioFlags) && archive.getError() == 0;
}

bool PAudioCommand::storeAttributes(FAttributes& list)
{
    // Inside its clip's history the command names no clip: the clip sets
    // itself when it is read.
    if (clip && !clip->findHistoryEntry(this)) list.setObject("Clip", clip, 0);
    if (undoAudio) list.setObject("Undo", undoAudio, 0);
    return list.setInt("Start Frame", startFrame) && list.setInt("Frames", frames) &&
           list.setInt("Inserted Frames", insertedFrames) && list.setInt("Flags", audioFlags);
}

// Keys that are absent leave their members as they were, which is how a command without a clip or
// undo audio comes back.
bool PAudioCommand::restoreAttributes(FAttributes& list)
{
    if (CmObject* stored = list.getXmlObject("Clip", "PAudioClip"))
    {
        // The list lends its object, unlike the archive, so the command takes its own reference.
        // It does so before releasing the old clip, which may be the same object.
        stored->retain();
        if (holdsClip && clip) clip->releaseRef();
        clip = static_cast<PAudioClip*>(stored);
        holdsClip = true;
    }
    if (CmObject* stored = list.getXmlObject("Undo", "AudioCluster"))
    {
        stored->retain();
        releaseHeld(undoAudio);
        undoAudio = static_cast<AudioCluster*>(stored);
    }
    list.getInt("Start Frame", startFrame);
    list.getInt("Frames", frames);
    list.getInt("Inserted Frames", insertedFrames);
    // getInt needs an int32, so the 16-bit flags go through a local and are narrowed only when the
    // key was found.
    int32 storedFlags = audioFlags;
    if (list.getInt("Flags", storedFlags)) audioFlags = static_cast<uint16>(storedFlags);
    return true;
}

// ---------------------------------------------------------------------------
// PAudioReplaceCommand

PAudioReplaceCommand::PAudioReplaceCommand(PAudioClip* clip, int32 start, int32 framesToRemove,
                                           int32 framesToInsert, AudioStream* stream)
    : PAudioCommand(clip, start, framesToRemove), stream(stream), framesToInsert(framesToInsert)
{
}

PAudioReplaceCommand::PAudioReplaceCommand(const PAudioReplaceCommand& other)
    : PAudioCommand(other), stream(other.stream), framesToInsert(other.framesToInsert), name(other.name)
{
    if (stream) stream->retain();
}

PAudioReplaceCommand::~PAudioReplaceCommand()
{
    releaseHeld(stream);
}

bool PAudioReplaceCommand::isRedoDataUsable() const
{
    if (frames == 0) return true;
    return stream && stream->isValid();
}

// Replacing 100 frames at 1000 by 150 copies and removes 1000 to 1099, reports -100 to the clip,
// inserts 150 frames and reports +150, leaving insertedFrames at 50. With equal counts nothing
// behind the range moves, so the clip gets a single framesReplaced instead.
void PAudioReplaceCommand::doIt()
{
    if (!beginChange()) return;
    AudioCluster* cluster = clusterOf();
    if (frames > 0)
    {
        // Undo audio left from an earlier life of a new command is stale. On a redo the state is
        // undone and the audio from the first time is kept. The copy must come before the removal.
        if (state == kCommandNew) releaseHeld(undoAudio);
        if (!undoAudio) undoAudio = cluster->copyRange(startFrame, frames);
        cluster->removeRange(startFrame, frames);
        if (framesToInsert != frames) clip->framesInserted(startFrame, -int64(frames));
    }
    if (framesToInsert > 0)
    {
        cluster->insertRange(startFrame, framesToInsert, stream);
        if (framesToInsert == frames)
            clip->framesReplaced(startFrame, framesToInsert);
        else
            clip->framesInserted(startFrame, framesToInsert);
    }
    insertedFrames = framesToInsert - frames;
    announce();
}

// Mirrors doIt: the inserted frames go out first, then the old ones return from the undo audio, or
// from the base stream if that audio cannot be used.
void PAudioReplaceCommand::undoIt()
{
    if (!beginChange()) return;
    AudioCluster* cluster = clusterOf();
    if (framesToInsert > 0)
    {
        cluster->removeRange(startFrame, framesToInsert);
        if (framesToInsert != frames) clip->framesInserted(startFrame, -int64(framesToInsert));
    }
    if (frames > 0)
    {
        if (undoAudio && isUndoDataUsable())
            cluster->insertRange(startFrame, frames, undoAudio);
        else
            rebuildFromSource(frames);
        if (framesToInsert != frames)
            clip->framesInserted(startFrame, frames);
        else
            clip->framesReplaced(startFrame, frames);
    }
    // The sign is the reverse of doIt's, because the length now changes the other way: 100 frames
    // replaced by 150 give -50 here. announce tests the value, so it is set first.
    insertedFrames = frames - framesToInsert;
    announce();
}

bool PAudioReplaceCommand::readBinary(FArchive& archive)
{
    if (!PAudioCommand::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    // The local archive stream hides the member of the same name, hence the explicit this.
    releaseHeld(this->stream);
    this->stream = static_cast<AudioStream*>(archive.readObject("AudioStream", false));
    if (archive.getError() != 0 || !stream->readInt32(framesToInsert)) return false;
    char8* stored = stream->readSizedString();
    Veltraxon::String text;
    if (stored) text.fromUtf8(stored);
    delete[] stored;
    name.assign(text.text16() ? text.text16() : u"");
    // Version 0 stored the two counts the other way round.
    if (archive.getClassVersion("PAudioReplaceCommand") == 0) std::swap(frames, framesToInsert);
    return archive.getError() == 0;
}

bool PAudioReplaceCommand::writeBinary(FArchive& archive)
{
    FStream* out = archive.getStream();
    return PAudioCommand::writeBinary(archive) && archive.writeObject(stream, false) &&
           out->writeInt32(framesToInsert) && out->writeSizedString(utf8Bytes(name.text16()).data()) &&
           archive.getError() == 0;
}

bool PAudioReplaceCommand::storeAttributes(FAttributes& list)
{
    if (!PAudioCommand::storeAttributes(list)) return false;
    if (stream) list.setObject("Inserted", stream, 0);
    return list.setInt("Frames inserted", framesToInsert) && list.setWideString("Name", name.text16());
}

bool PAudioReplaceCommand::restoreAttributes(FAttributes& list)
{
    PAudioCommand::restoreAttributes(list);
    if (CmObject* stored = list.getXmlObject("Inserted", "AudioStream"))
    {
        stored->retain();
        releaseHeld(stream);
        stream = static_cast<AudioStream*>(stored);
    }
    list.getInt("Frames inserted", framesToInsert);
    Veltraxon::String text;
    if (list.getString("Name", text)) name.assign(text.text16());
    return true;
}

// ---------------------------------------------------------------------------
// PAudioProcessCommand

PAudioProcessCommand::PAudioProcessCommand(PAudioProcess* process)
    : PAudioCommand(process ? process->getClip() : nullptr, process ? process->getStartFrame() : 0,
                    process ? process->getFrameCount() : 0),
      process(process)
{
    if (process) process->retain();
}

PAudioProcessCommand::PAudioProcessCommand(const PAudioProcessCommand& other)
    : PAudioCommand(other), processedAudio(other.processedAudio), process(other.process), block(other.block)
{
    if (processedAudio) processedAudio->retain();
    if (process) process->retain();
    if (block) block->retain();
}

PAudioProcessCommand::~PAudioProcessCommand()
{
    releaseHeld(processedAudio);
    releaseHeld(process);
    releaseHeld(block);
}

// The process works on its own clip pointer and has to follow. One still in its block gets the
// clip in getProcess.
void PAudioProcessCommand::setClip(PAudioClip* newClip)
{
    PAudioCommand::setClip(newClip);
    if (process) process->setClip(newClip);
}

// Reads the name from the block when there is no process yet, so that listing a history does not
// have to load its processes.
void PAudioProcessCommand::getName(FString& out) const
{
    if (process)
        process->getDisplayName(out);
    else if (!block || !readBlockName(*block, out))
        out.assign(u"");
}

void PAudioProcessCommand::reset()
{
    PAudioCommand::reset();
    releaseHeld(processedAudio);
}

// The test really tries to load the process, which may replace the block by it; the cast is needed
// for that.
bool PAudioProcessCommand::isRedoDataUsable() const
{
    return const_cast<PAudioProcessCommand*>(this)->getProcess() != nullptr;
}

bool PAudioProcessCommand::appliesToWholeClip()
{
    return clip && startFrame <= 0 && int64(startFrame) + frames >= clip->getFrameCount();
}

// On success the block is released, and saving builds a new one from the process. On failure the
// block stays, so the command can still show its name and be saved unchanged, and the next call
// tries again.
PAudioProcess* PAudioProcessCommand::getProcess()
{
    if (process || !block) return process;
    process = readProcessBlock(*block);
    if (!process) return nullptr;
    releaseHeld(block);
    process->setClip(clip);
    return process;
}

// For a clip of 10000 frames, a start of 4000 and 1000 frames, this keeps 6000 frames, though undo
// normally puts back only the first 1000 of them.
void PAudioProcessCommand::takeUndoAudio()
{
    if (state == kCommandNew) releaseHeld(undoAudio);
    AudioCluster* cluster = clusterOf();
    // Everything from the start frame on: a process may write past its range.
    if (frames > 0 && !undoAudio && cluster)
        undoAudio = cluster->copyRange(startFrame, clip->getFrameCount() - startFrame);
}

// Runs the process anew and works out from its result how the clip changed. The undo audio has to
// be taken before the process writes, and processed audio from an earlier run is dropped because
// it no longer describes the result.
void PAudioProcessCommand::doIt()
{
    if (!isEnabled()) return;
    PAudioProcess* work = getProcess();
    if (!work || work->getFrameCount() <= 0 || !clip || !clusterOf())
    {
        clearFlags(kCommandUndoable);
        return;
    }
    clip->setEditFlags(PAudioClip::kClipBeingEdited);
    releaseHeld(processedAudio);
    takeUndoAudio();
    PPool* pool = clip->getPool();
    if (pool)
    {
        work->setClip(clip);
        work->setStartFrame(startFrame);
        work->setFrameCount(frames);
        if (work->processToEditFile(pool->getFolder()))
        {
            // The process may change its own range while it runs, so the range set above is
            // compared afterwards.
            const bool unmoved = work->getStartFrame() == startFrame && work->getFrameCount() == frames;
            // Positive when the result is longer than its source: 1200 frames written for 1000
            // give 200.
            insertedFrames = work->getFramesWritten() - work->getFrameCount();
            // With a tail the result replaced as many frames as it has.
            audioFlags = (work->getMixMode() & PAudioProcess::kMixTail) && work->isTailEnabled()
                             ? static_cast<uint16>(audioFlags | kWriteAcross)
                             : static_cast<uint16>(audioFlags & ~kWriteAcross);
            if (audioFlags & kWriteAcross)
                clip->framesReplaced(startFrame, int64(frames) + insertedFrames);
            else if (insertedFrames != 0)
            {
                // A changed length is reported as a cut of the old frames and an insertion of the
                // new ones, here -1000 and then +1200 at the start frame, so that what lies behind
                // moves by 200.
                clip->framesInserted(startFrame, -int64(frames));
                clip->framesInserted(startFrame, int64(frames) + insertedFrames);
            }
            else
                clip->framesReplaced(startFrame, frames);
            announce();
            if (unmoved)
            {
                clip->clearEditFlags(PAudioClip::kClipBeingEdited);
                return;
            }
        }
    }
    // No pool, a failed process or one that moved its range: the edit
    // methods drop the command.
    clearFlags(kCommandUndoable);
    setFlags(kCommandFailed);
    // announce may already have entered the command in the history when the process succeeded but
    // moved its range.
    clip->removeFromHistory(this);
    clip->clearEditFlags(PAudioClip::kClipBeingEdited);
}

void PAudioProcessCommand::undoIt()
{
    if (!beginChange()) return;
    AudioCluster* cluster = clusterOf();
    const int64 processed = int64(frames) + insertedFrames;
    // The result is copied before it is removed, and only on the first undo; later redos reuse it.
    // Without undo audio no copy is made, and redo runs the process again.
    if (!processedAudio && undoAudio) processedAudio = cluster->copyRange(startFrame, processed);
    const bool usable = undoAudio && isUndoDataUsable();
    if (insertedFrames != 0)
    {
        if (!usable)
        {
            if (cluster->removeRange(startFrame, processed))
            {
                clip->framesInserted(startFrame, -processed);
                rebuildFromSource(frames);
                clip->framesInserted(startFrame, frames);
            }
        }
        else if (audioFlags & kWriteAcross)
        {
            if (!cluster->removeRange(startFrame, processed))
            {
                // Even a failed removal ends in announce, since the clip would otherwise stay
                // marked as being edited.
                announce();
                return;
            }
            clip->framesInserted(startFrame, -processed);
            // The undo audio ends where the clip ended, which may be before the tail does. With a
            // clip of 10000 frames, a start of 9500 and 900 processed frames, only 500 frames
            // exist to put back.
            const int64 count = std::min(undoAudio->getFrameCount(), processed);
            cluster->insertRange(startFrame, count, undoAudio);
            clip->framesInserted(startFrame, count);
        }
        else
        {
            if (!cluster->removeRange(startFrame, processed))
            {
                announce();
                return;
            }
            clip->framesInserted(startFrame, -processed);
            // Only the range itself returns, although the undo audio reaches to the clip's end;
            // the frames behind it were moved, not overwritten.
            if (!cluster->insertRange(startFrame, frames, undoAudio))
            {
                announce();
                return;
            }
            clip->framesInserted(startFrame, frames);
        }
    }
    else
    {
        if (usable)
            cluster->replaceRange(startFrame, frames, undoAudio);
        else if (cluster->removeRange(startFrame, frames))
            rebuildFromSource(frames);
        clip->framesReplaced(startFrame, frames);
    }
    announce();
}

// Puts the kept result back without processing. The clip again has its old frames, so a longer
// result replaces `frames` by `processed` (1000 out, 1200 in), while one written across overwrites
// all 1200 in place.
void PAudioProcessCommand::redoIt()
{
    if (!processedAudio)
    {
        // The state is undone here, not new, so takeUndoAudio would keep the old audio; dropping
        // it makes doIt copy the current frames.
        releaseHeld(undoAudio);
        doIt();
        return;
    }
    if (!beginChange()) return;
    AudioCluster* cluster = clusterOf();
    const int64 processed = int64(frames) + insertedFrames;
    if (insertedFrames != 0 && !(audioFlags & kWriteAcross))
    {
        if (!cluster->removeRange(startFrame, frames))
        {
            announce();
            return;
        }
        clip->framesInserted(startFrame, -int64(frames));
        cluster->insertRange(startFrame, processed, processedAudio);
        clip->framesInserted(startFrame, processed);
    }
    else if (insertedFrames != 0)
    {
        cluster->replaceRange(startFrame, processed, processedAudio);
        clip->framesReplaced(startFrame, processed);
    }
    else
    {
        cluster->replaceRange(startFrame, frames, processedAudio);
        clip->framesReplaced(startFrame, frames);
    }
    announce();
}

// For a process named "Gain" the block holds the count 5 in four bytes, the name with its zero in
// the next five, and the process object from offset 9. The byte order is set explicitly, so the
// count reads the same on every host.
FMemoryStream* PAudioProcessCommand::writeProcessBlock(PAudioProcess* process)
{
    if (!process) return nullptr;
    FString name;
    process->getDisplayName(name);
    const std::vector<char> utf8 = utf8Bytes(name.text16());
    const auto bytes = static_cast<int32>(utf8.size());
    auto* block = new FMemoryStream;
    block->setByteOrder(kBigEndianOrder);
    bool written = block->writeInt32(bytes) && block->writeRaw(utf8.data(), bytes) == bytes;
    if (written)
    {
        // The inner scope ends the archive before the block can be released or handed to the
        // caller.
        FNewArchive archive(block, true);
        written = archive.writeObject(process, false) && archive.getError() == 0;
    }
    if (!written)
    {
        block->releaseRef();
        return nullptr;
    }
    return block;
}

bool PAudioProcessCommand::readBlockName(FMemoryStream& block, FString& name)
{
    int32 count = 0;
    if (!blockLayout(block, count)) return false;
    Veltraxon::String text;
    // The accepted count guarantees a terminating zero inside the block, which this conversion
    // relies on.
    text.fromUtf8(static_cast<const char*>(block.getData()) + 4);
    name.assign(text.text16());
    return true;
}

PAudioProcess* PAudioProcessCommand::readProcessBlock(FMemoryStream& block)
{
    int32 count = 0;
    if (!blockLayout(block, count)) return nullptr;
    // Skips the count and the name, whose bytes have not been read yet; for a count of 5 the
    // object starts at 9.
    block.seek(4 + int64(count), 0);
    FNewArchive archive(&block, false);
    CmObject* object = archive.readObject("PAudioProcess", false);
    if (archive.getError() != 0 || !object)
    {
        if (object) object->releaseRef();
        return nullptr;
    }
    return static_cast<PAudioProcess*>(object);
}

// Version 0 stored the process itself and the processed audio. Version 1 stored a block and a
// cluster, and later ones the block alone, which is kept unread until getProcess needs it.
bool PAudioProcessCommand::readBinary(FArchive& archive)
{
    if (!PAudioCommand::readBinary(archive)) return false;
    releaseHeld(process);
    releaseHeld(block);
    releaseHeld(processedAudio);
    const int32 version = archive.getClassVersion("PAudioProcessCommand");
    if (version == 0)
    {
        process = static_cast<PAudioProcess*>(archive.readObject("PAudioProcess", false));
        processedAudio = static_cast<AudioCluster*>(archive.readObject("AudioCluster", false));
        if (process) process->setClip(clip);
        return archive.getError() == 0;
    }
    block = static_cast<FMemoryStream*>(archive.readObject("FMemoryStream", false));
    if (archive.getError() != 0) return false;
    // The cluster of version 1 is not used, but it must be read to bring the archive to the end of
    // this command.
    if (version == 1)
        if (CmObject* dropped = archive.readObject("AudioCluster", false)) dropped->releaseRef();
    return archive.getError() == 0;
}

bool PAudioProcessCommand::writeBinary(FArchive& archive)
{
    if (!PAudioCommand::writeBinary(archive)) return false;
    // A live process is written afresh because its settings may differ from any block. Either way
    // `stored` carries one reference of this method's own, so a single release below fits both
    // cases.
    FMemoryStream* stored = process ? writeProcessBlock(process) : block;
    if (!process && stored) stored->retain();
    const bool written = archive.writeObject(stored, false);
    if (stored) stored->releaseRef();
    return written && archive.getError() == 0;
}

bool PAudioProcessCommand::storeAttributes(FAttributes& list)
{
    FMemoryStream* stored = process ? writeProcessBlock(process) : block;
    // Without a process or a block it fails before anything is put in the list.
    if (!stored) return false;
    if (!process) stored->retain();
    const bool kept = PAudioCommand::storeAttributes(list) &&
                      list.setBinary("Process", stored->getData(), static_cast<uint32>(stored->getSize()));
    stored->releaseRef();
    return kept;
}

// The block is looked up first, so a list without one returns false and leaves the command
// untouched. The process itself is not made here, and a damaged block shows only when getProcess
// reads it.
bool PAudioProcessCommand::restoreAttributes(FAttributes& list)
{
    const uint32 size = list.getBinarySize("Process");
    const void* data = list.getBinaryPtr("Process");
    if (!data || size == 0) return false;
    PAudioCommand::restoreAttributes(list);
    releaseHeld(process);
    releaseHeld(block);
    block = new FMemoryStream;
    block->writeRaw(data, size);
    block->rewind();
    return true;
}
