/*
 * Moves the frames of an audio file between callers and disk, either straight through a file
 * stream or by copying from blocks that the streams of one file share. Frame numbers become byte
 * positions through the frame size and the handler's data offset, both asked for again at each
 * call. Block streams take their file's set from one process-wide cache when constructed and give
 * it back when destroyed; an unused set stays listed until trimming drops it. The cache lock
 * guards the list of sets and the use counts, while each set's own lock guards its blocks and
 * their bytes. Written frames reach the file at once, but the header is brought up to date in
 * close.
 */
#include "audio/files/audiofileaccessstream.h"

#include "audio/buffers/audiobuffer.h"
#include "audio/files/audiofile.h"
#include "audio/files/audiofilehandler.h"
#include "base/containers/cmdlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/streams/ffilestream.h"
#include "base/threads/flock.h"

#include <algorithm>
#include <cstring>

using namespace AudioCoding;

// ---------------------------------------------------------------------------
// The cache's records

// One loaded block of a file.
class AudioBlockBuffer : public CmIDLink
{
    CM_DECLARE_CLASS_IDENTITY(AudioBlockBuffer, CmIDLink)

    explicit AudioBlockBuffer(AudioBufferPool& pool) : pool(pool) {}
    // The memory goes back to the pool it came from.
    ~AudioBlockBuffer() override { pool.recycle(memory); }
    CmObject* clone() const override { return nullptr; }

    AudioBufferPool& pool;
    AudioBuffer memory;
    // Position of the block in the file, counted in units of the set's blockSize; -1 while it
    // holds no loaded data, which matches no index a reader asks for.
    int32 index = -1;
    int32 stamp = 0;
};

// The blocks of one audio file, shared by all its block streams.
class AudioBlockBuffers : public CmIDLink
{
    CM_DECLARE_CLASS_IDENTITY(AudioBlockBuffers, CmIDLink)

    AudioBlockBuffers(AudioFile* file, int32 blockSize) : file(file), blockSize(blockSize) {}
    ~AudioBlockBuffers() override;
    CmObject* clone() const override { return nullptr; }

    // The block of this index, loaded through `stream` when it is not held;
    // null when the load fails. The caller holds `lock`.
    AudioBlockBuffer* getBlock(int32 index, FStream* stream);

    FLock lock{"AudioBlockBuffers"};
    // A bare pointer, used as the key by address and holding no reference. The set has to be taken
    // out with releaseBlockBuffers before the file goes, or a new file at the same address would
    // find the old blocks.
    AudioFile* file;
    CmIDLinkedList blocks;
    int32 stampCounter = 0;
    // Block streams using the set, starting with the one that caused it to be made. It is separate
    // from the reference count: at zero the set stays in the list, ready for the next stream,
    // until trim needs the room.
    int32 useCount = 1;
    // Bytes loaded per block. It differs between sets, so a block index has a meaning only
    // together with the blockSize of its own set.
    int32 blockSize;
};

namespace
{

struct CacheState
{
    // Declared before the sets, so that it outlives their blocks at exit.
    FLock lock{"AudioBlockCache"};
    AudioBufferPool pool{-1};
    CmIDLinkedList sets; // least recently used first
    int32 readerCount = 0;
    int32 setsMade = 0;

    ~CacheState()
    {
        // The list holds the reference each set was created with, so taking a set out means
        // releasing it. Doing it in the destructor body keeps the pool alive while the blocks
        // return their memory to it.
        while (CmIDLink* set = sets.removeFirst())
            set->releaseRef();
    }

    AudioBlockBuffers* find(AudioFile* file)
    {
        for (CmIDLink* link = static_cast<CmIDLink*>(sets.at(0)); link; link = link->getNext())
            if (static_cast<AudioBlockBuffers*>(link)->file == file)
                return static_cast<AudioBlockBuffers*>(link);
        return nullptr;
    }

    int32 blocksHeld()
    {
        int32 held = 0;
        for (CmIDLink* link = static_cast<CmIDLink*>(sets.at(0)); link; link = link->getNext())
            held += static_cast<AudioBlockBuffers*>(link)->blocks.count();
        return held;
    }

    // Under the cache lock.
    void trim(bool shrinkPool)
    {
        // With 3 readers up to 10 sets may stay. If 12 are listed, the walk drops the first two
        // unused ones from the least recently used end; sets in use are passed over, so the list
        // can remain above the limit.
        const int32 limit = 2 * readerCount + 4;
        int32 surplus = sets.count() - limit;
        CmIDLink* link = static_cast<CmIDLink*>(sets.at(0));
        while (surplus > 0 && link)
        {
            // Fetched before the set is unlinked and released, since the link may be gone
            // afterwards.
            CmIDLink* next = link->getNext();
            auto* set = static_cast<AudioBlockBuffers*>(link);
            if (set->useCount <= 0)
            {
                sets.unlink(set);
                set->releaseRef();
                --surplus;
            }
            link = next;
        }
        // Compared after the sets were dropped, because their blocks have just added their buffers
        // to the pool.
        const int32 keep = (readerCount + 1) * AudioBlockCache::kBlocksPerFile;
        if (shrinkPool && pool.count() > keep) pool.trim(keep);
    }
};

CacheState& cache()
{
    static CacheState state;
    return state;
}

// The file's set, made when it has none, counted once more and moved to the
// end of the list.
AudioBlockBuffers* acquireBlockBuffers(AudioFile* file)
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    if (AudioBlockBuffers* set = state.find(file))
    {
        ++set->useCount;
        // A set without a successor is already the most recently used, so the relinking is
        // skipped.
        if (set->getNext())
        {
            state.sets.unlink(set);
            state.sets.append(set);
        }
        return set;
    }
    // Block sizes cycle through five values in the order the sets are made; the sixth set gets the
    // full size again. Thus the block boundaries of files read side by side fall at different
    // positions. The memory obtained is kBlockMemory whatever the size, so a pooled buffer can
    // serve another set later.
    const int32 size = AudioBlockCache::kBlockMemory - (state.setsMade % 5) * AudioBlockCache::kSizeStep;
    ++state.setsMade;
    auto* set = new AudioBlockBuffers(file, size);
    state.sets.append(set);
    return set;
}

void giveBackBlockBuffers(AudioBlockBuffers* set)
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    // The set may be deleted by this trim or by a later one on another thread, so the caller must
    // not touch it after giving it back. The pool keeps its buffers here; setBlockReaderCount is
    // what shrinks it.
    if (--set->useCount < 1) state.trim(false);
}

} // namespace

AudioBlockBuffers::~AudioBlockBuffers()
{
    while (CmIDLink* block = blocks.removeFirst())
        block->releaseRef();
}

// Looks through the whole set for the index and notes the lowest stamp on the way. A miss adds a
// block while the set is below kBlocksPerFile and otherwise overwrites the one loaded longest ago.
// The returned block is valid only while the caller keeps the lock, since another stream's miss
// may reload it with other data.
AudioBlockBuffer* AudioBlockBuffers::getBlock(int32 index, FStream* stream)
{
    AudioBlockBuffer* oldest = nullptr;
    for (CmIDLink* link = static_cast<CmIDLink*>(blocks.at(0)); link; link = link->getNext())
    {
        auto* block = static_cast<AudioBlockBuffer*>(link);
        if (block->index == index) return block;
        if (!oldest || block->stamp < oldest->stamp) oldest = block;
    }
    AudioBlockBuffer* block = oldest;
    if (blocks.count() < AudioBlockCache::kBlocksPerFile)
    {
        block = new AudioBlockBuffer(cache().pool);
        // The file's bytes overwrite the block at once: no need to clear it.
        block->pool.obtain(block->memory, AudioBlockCache::kBlockMemory, false);
        if (block->memory.getCapacity() < static_cast<uint32>(blockSize))
        {
            block->releaseRef();
            return nullptr;
        }
        blocks.append(block);
    }
    // Replaced in the order loaded: finding a block again does not renew it.
    block->index = index;
    block->stamp = stampCounter++;
    // Each stream brings its own file stream, whose position says nothing about the block wanted,
    // hence the seek before every load.
    const int64 read = stream && stream->seek(static_cast<int64>(index) * blockSize, 0) >= 0
                           ? stream->readRaw(block->memory.getData(), blockSize)
                           : -1;
    if (read <= 0)
    {
        // Forgotten, so that the next read loads it again instead of stopping.
        block->memory.setFill(0);
        block->index = -1;
        return nullptr;
    }
    // The last block of a file is usually short; the fill tells readers where its data ends.
    block->memory.setFill(static_cast<uint32>(read));
    return block;
}

// ---------------------------------------------------------------------------
// AudioFileAccessStream

AudioFileAccessStream::AudioFileAccessStream(AudioFile* file, FStream* stream)
    : AudioAccessStream(file), fileStream(stream)
{
}

AudioFileAccessStream::~AudioFileAccessStream()
{
    // A stream destroyed without close still finishes its file.
    if (fileStream) AudioFileAccessStream::close();
}

AudioFile* AudioFileAccessStream::getFile() const
{
    // The cast holds because the constructor accepts nothing but an AudioFile as the stream.
    return static_cast<AudioFile*>(stream);
}

int64 AudioFileAccessStream::frameSize()
{
    int64 size = 0;
    getFile()->getIntInfo("AudioFrameSize", size, frameSizeSlot);
    return size;
}

int64 AudioFileAccessStream::frameCount()
{
    int64 count = 0;
    getFile()->getIntInfo("MediaFrameCount", count, frameCountSlot);
    return count;
}

bool AudioFileAccessStream::getStreamFormat(AudioStreamFormat& format)
{
    getFile()->readFormat(format, formatSlots);
    return true;
}

bool AudioFileAccessStream::getStreamFrameCount(int64& frames)
{
    // What getFrameCount answers.
    getFile()->ensureInfo();
    frames = frameCount();
    return true;
}

int64 AudioFileAccessStream::dataOffset()
{
    AudioFileHandler* handler = getFile()->getHandler();
    return handler ? handler->getDataOffset() : 0;
}

// Cuts a request at the end of the file: with 100 frames, 20 asked for at 90 become 10, and at 120
// they become 0. A negative frame count sets no limit.
int32 AudioFileAccessStream::clampToLength(int32 frames, int64 position)
{
    const int64 count = frameCount();
    if (count >= 0 && position + frames > count)
        return static_cast<int32>(std::max<int64>(0, count - position));
    return frames;
}

int32 AudioFileAccessStream::read(int32 frames, void* buffer)
{
    atWriteEnd = false;
    const int64 size = frameSize();
    if (!fileStream || frames <= 0 || size <= 0 || !buffer) return kNoAccess;
    frames = clampToLength(frames, getPosition());
    if (frames == 0) return 0;
    const int64 read = fileStream->readRaw(buffer, frames * size);
    // Only whole frames are reported: 10 bytes of 4-byte frames answer 2. A result of zero or
    // below is passed on as the file stream gave it.
    if (read > 0) return static_cast<int32>(read / size);
    return static_cast<int32>(read);
}

int32 AudioFileAccessStream::write(int32 frames, const void* buffer)
{
    const int64 size = frameSize();
    if (!fileStream || frames <= 0 || size <= 0) return kNoAccess;
    const int64 bytes = frames * size;
    int64 written = 0;
    if (buffer)
        written = fileStream->writeRaw(buffer, bytes);
    else
    {
        // Silence: the zero value of the file's coding.
        int64 format = kSigned, sampleSize = 16;
        getFile()->getIntInfo("AudioSampleFormat", format);
        getFile()->getIntInfo("AudioSampleSize", sampleSize);
        unsigned char zeros[4096];
        // Unsigned 8-bit samples rest at 0x80, the others at zero bytes. Since all bytes of the
        // buffer are equal, the pieces need not end on a frame boundary.
        std::memset(zeros, format == kUnsigned && sampleSize == 8 ? 0x80 : 0, sizeof zeros);
        while (written < bytes)
        {
            const int64 chunk = std::min<int64>(bytes - written, sizeof zeros);
            const int64 done = fileStream->writeRaw(zeros, chunk);
            if (done <= 0) break;
            written += done;
        }
    }
    atWriteEnd = written >= 1;
    if (written < 1) return kNoAccess;
    accessFlags |= kWritten;
    const int64 position = getPosition();
    // The length grows only when writing went past the old end: with 100 frames, 20 written at 90
    // give 110, while 5 written at 10 leave it alone.
    if (position > frameCount()) getFile()->setFrameCount(position, frameCountSlot);
    return static_cast<int32>(written / size);
}

int64 AudioFileAccessStream::setPosition(int64 frame)
{
    if (!fileStream) return kNoPosition;
    // For example, frame 100 with 4-byte frames and data starting at byte 44 lies at byte 444.
    const int64 target = frame * frameSize() + dataOffset();
    // After a write the file stream often stands at the target already, so consecutive writes go
    // on without a seek. Reading, truncating or seeking clears the flag.
    if (atWriteEnd && fileStream->tell() == target) return frame;
    atWriteEnd = false;
    if (fileStream->seek(target, 0) < 0) return kNoPosition;
    return frame;
}

int64 AudioFileAccessStream::getPosition()
{
    const int64 size = frameSize();
    if (!fileStream || size <= 0) return kNoPosition;
    return (fileStream->tell() - dataOffset()) / size;
}

bool AudioFileAccessStream::truncateFrames(int64 frames)
{
    auto* file = dynamic_cast<FFileStream*>(fileStream);
    const int64 size = frameSize();
    if (!file || frames < 0 || size <= 0 || frames > frameCount()) return false;
    if (frames == frameCount()) return true;
    // The samples are the last chunk while a file is written; chunks that
    // follow them are placed when the header is finished.
    atWriteEnd = false;
    // The file is cut before the frame count changes, so a failed cut leaves the attributes as
    // they were. Setting kWritten afterwards makes close rewrite the header even if no frame was
    // written.
    if (!file->truncate(dataOffset() + frames * size)) return false;
    getFile()->setFrameCount(frames);
    accessFlags |= kWritten;
    return setPosition(frames) == frames;
}

bool AudioFileAccessStream::close()
{
    if (!fileStream) return true;
    bool done = true;
    if (accessFlags & kWritten)
    {
        AudioFileHandler* handler = getFile()->getHandler();
        // The header goes first so that the sync below covers it too. The sync and the closing are
        // called on the left of `&&`, so they run even when an earlier step failed, and the
        // failure still shows in the result.
        done = handler && handler->updateHeader(fileStream);
        if (syncOnClose)
        {
            auto* file = dynamic_cast<FFileStream*>(fileStream);
            done = file && file->sync() && done;
        }
    }
    FStream* closing = fileStream;
    fileStream = nullptr;
    if (FNFileSystem* files = FNFileSystem::instance())
        done = files->closeFile(closing) && done;
    else
        closing->releaseRef();
    return done;
}

// ---------------------------------------------------------------------------
// AudioBlockAccessStream

AudioBlockAccessStream::AudioBlockAccessStream(AudioFile* file, FStream* stream)
    : AudioFileAccessStream(file, stream), blocks(acquireBlockBuffers(file))
{
}

AudioBlockAccessStream::~AudioBlockAccessStream()
{
    // Only the set is given back here; the base destructor, which runs next, closes the file
    // stream.
    giveBackBlockBuffers(blocks);
}

// Copies block by block. With blocks of 1000 bytes and bytePosition 2500, the first pass takes
// bytes from offset 500 of block 2 and the next starts at block 3.
int32 AudioBlockAccessStream::read(int32 frames, void* buffer)
{
    const int64 size = frameSize();
    if (frames <= 0 || size <= 0 || !buffer || !fileStream) return kNoAccess;
    frames = clampToLength(frames, getPosition());
    int64 bytes = frames * size;
    const int64 start = bytePosition;
    auto* target = static_cast<unsigned char*>(buffer);
    while (bytes > 0)
    {
        const int32 index = static_cast<int32>(bytePosition / blocks->blockSize);
        // Held through the copy, because another stream of the file could replace the block.
        // Taking it anew for each block lets other readers in between.
        FGuard guard(blocks->lock);
        AudioBlockBuffer* block = blocks->getBlock(index, fileStream);
        if (!block) return kNoAccess;
        const int64 offset = bytePosition % blocks->blockSize;
        const int64 available = static_cast<int64>(block->memory.getFill()) - offset;
        const int64 n = std::min(bytes, available);
        if (n <= 0) break;
        std::memcpy(target, static_cast<const unsigned char*>(block->memory.getData()) + offset, n);
        target += n;
        bytePosition += n;
        bytes -= n;
    }
    return static_cast<int32>((bytePosition - start) / size);
}

int32 AudioBlockAccessStream::readInPlace(int32 frames, AudioBytesSink& sink)
{
    const int64 size = frameSize();
    // A frame that spans two blocks is put together here.
    unsigned char spanning[256];
    // Larger frames would not fit the buffer for spanning frames; the caller gets kNotInPlace
    // before anything has moved.
    if (size <= 0 || size > static_cast<int64>(sizeof spanning)) return kNotInPlace;
    if (frames <= 0 || !fileStream) return kNoAccess;
    frames = clampToLength(frames, getPosition());
    int32 handed = 0;
    while (handed < frames)
    {
        int64 whole = 0;
        bool taken = true;
        {
            const int32 index = static_cast<int32>(bytePosition / blocks->blockSize);
            FGuard guard(blocks->lock);
            AudioBlockBuffer* block = blocks->getBlock(index, fileStream);
            if (!block) return handed > 0 ? handed : kNoAccess;
            const int64 offset = bytePosition % blocks->blockSize;
            const int64 available = static_cast<int64>(block->memory.getFill()) - offset;
            if (available <= 0) break;
            whole = std::min<int64>(available / size, frames - handed);
            if (whole > 0)
            {
                // The sink runs under the set's lock and sees the block's own memory, so it must
                // have finished with the bytes when it returns. Frames count as handed over even
                // when it answers false, which merely ends the loop.
                taken = sink.take(static_cast<const unsigned char*>(block->memory.getData()) + offset,
                                  static_cast<int32>(whole));
                bytePosition += whole * size;
                handed += static_cast<int32>(whole);
            }
        }
        if (!taken) break;
        if (whole == 0)
        {
            // The block ends inside this frame.
            const int32 got = read(1, spanning);
            if (got != 1) return handed > 0 ? handed : got;
            ++handed;
            if (!sink.take(spanning, 1)) break;
        }
    }
    return handed;
}

int32 AudioBlockAccessStream::write(int32 /*frames*/, const void* /*buffer*/)
{
    // The blocks are shared with other readers and writing would not update them, so this kind of
    // stream refuses it.
    return kNoAccess;
}

int64 AudioBlockAccessStream::setPosition(int64 frame)
{
    // Moves only the stream's own byte position. The file stream is sought when a block has to be
    // loaded, so an unreachable frame shows up in the read and not here.
    bytePosition = frame * frameSize() + dataOffset();
    return frame;
}

int64 AudioBlockAccessStream::getPosition()
{
    const int64 size = frameSize();
    if (size <= 0) return kNoPosition;
    return (bytePosition - dataOffset()) / size;
}

// ---------------------------------------------------------------------------
// The class-level cache operations

void AudioFile::reserveBlockBuffers(int32 readers)
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    state.readerCount = readers;
    const int32 needed = (readers + 1) * AudioBlockCache::kBlocksPerFile;
    const int32 held = state.blocksHeld() + state.pool.count();
    // Buffers in sets count as part of the supply. If 16 are needed while sets hold 6 and the pool
    // 5, the pool is filled to 10. Nothing is given up when there are more than enough.
    if (held < needed)
        state.pool.preallocate(state.pool.count() + needed - held, AudioBlockCache::kBlockMemory);
}

void AudioFile::setBlockReaderCount(int32 readers)
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    state.readerCount = readers;
    state.trim(true);
}

void AudioFile::releaseBlockBuffers(AudioFile* file)
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    if (AudioBlockBuffers* set = state.find(file))
    {
        state.sets.unlink(set);
        set->releaseRef();
    }
}

int32 AudioBlockCache::countSets()
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    return state.sets.count();
}

bool AudioBlockCache::hasSet(AudioFile* file)
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    return state.find(file) != nullptr;
}

int32 AudioBlockCache::blockSizeOf(AudioFile* file)
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    AudioBlockBuffers* set = state.find(file);
    return set ? set->blockSize : 0;
}

std::vector<int32> AudioBlockCache::blockIndicesOf(AudioFile* file)
{
    std::vector<int32> indices;
    CacheState& state = cache();
    FGuard guard(state.lock);
    if (AudioBlockBuffers* set = state.find(file))
    {
        // The set's own lock, taken alone: the cache lock is not held in it.
        set->useCount++;
        state.lock.unlock();
        {
            FGuard blockGuard(set->lock);
            // The indices come in the order the blocks were added, not by position in the file,
            // and a block whose load failed shows as -1.
            for (CmIDLink* link = static_cast<CmIDLink*>(set->blocks.at(0)); link; link = link->getNext())
                indices.push_back(static_cast<AudioBlockBuffer*>(link)->index);
        }
        state.lock.lock();
        set->useCount--;
    }
    return indices;
}

int32 AudioBlockCache::getReaderCount()
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    return state.readerCount;
}

int32 AudioBlockCache::countPooledBuffers()
{
    return cache().pool.count();
}

void AudioBlockCache::sizePool(int32 channelCount)
{
    CacheState& state = cache();
    FGuard guard(state.lock);
    // Sizes the free buffers alone, leaving out those in sets, and does not change the reader
    // count. A negative channel count is treated as zero, which still keeps the buffers of one
    // file.
    const int32 wanted = (std::max(channelCount, 0) + 1) * kBlocksPerFile;
    if (state.pool.count() < wanted)
        state.pool.preallocate(wanted, kBlockMemory);
    else
        state.pool.trim(wanted);
}
