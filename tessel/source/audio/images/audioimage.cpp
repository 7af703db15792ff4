/*
 * Reduces an audio stream to peak entries, one pair of floats per channel for each run of
 * framesPerEntry frames, and caches them in a ".peak" file. Entries lie channel by channel in a
 * list of memory blocks; the blocks give the capacity, while entryCount tells how many entries are
 * filled. AudioImage::ensure is the main path: it uses what is in memory, else loads the file,
 * else builds from the stream and saves. A file is accepted when its header matches the stream,
 * and flags record whether a file exists, whether memory is newer than it and whether a build is
 * running. After an edit, updateAfterEdit shifts the entries and rebuilds just the inserted
 * stretch.
 */
#include "audio/images/audioimage.h"

#include "audio/streams/audioaccessor.h"
#include "base/archive/farchive.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/memory/buffer.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fstream.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/time/cmtime.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/uprogressdialog.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

CM_IMPLEMENT_CLASS(AudioImage, CmObject, 0);

// Entries are kept in memory as the files hold them, little-endian floats.
static_assert(std::endian::native == std::endian::little);

namespace
{

const UTranslatedString gUpdateImageTitle(u"Update Image");
const UTranslatedString gUpdatingImageText(u"Updating Image on \"%s\"");

// Made at start-up, like the other file types, and kept until exit.
[[maybe_unused]] FFileType& gImageTypeAtStartUp = AudioImage::getFileType();

// Each byte is widened to uint32 before the shift; as a promoted int, a top byte of 0x80 or more
// would run into the sign bit.
uint32 getBig32(const uint8* at)
{
    return uint32(at[0]) << 24 | uint32(at[1]) << 16 | uint32(at[2]) << 8 | uint32(at[3]);
}

// Header numbers are stored high byte first, unlike the float entries behind them: 44100 is
// written as 00 00 AC 44.
void putBig32(uint8* at, uint32 value)
{
    at[0] = uint8(value >> 24);
    at[1] = uint8(value >> 16);
    at[2] = uint8(value >> 8);
    at[3] = uint8(value);
}

// Works on single bytes and independently of the locale, so the bytes of non-ASCII characters in a
// UTF-8 name have to agree exactly.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::u16string textOf(const Veltraxon::ConstString& text)
{
    const char16* chars = text.text16();
    return chars ? std::u16string(reinterpret_cast<const char16_t*>(chars)) : std::u16string();
}

// A folder text without trailing separators.
std::u16string trimmed(std::u16string text)
{
    // A lone "/" is kept, so the root folder does not turn into an empty text.
    while (text.size() > 1 && text.back() == u'/')
        text.pop_back();
    return text;
}

std::u16string asciiLowered(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return text;
}

// The last component of a folder text, and everything above it.
std::u16string leafOf(const std::u16string& folder)
{
    const std::size_t slash = folder.rfind(u'/');
    return slash == std::u16string::npos ? folder : folder.substr(slash + 1);
}

std::u16string parentOf(const std::u16string& folder)
{
    const std::size_t slash = folder.rfind(u'/');
    // "/Audio" and a bare "Audio" both have "/" as their parent.
    return slash == std::u16string::npos || slash == 0 ? std::u16string(u"/") : folder.substr(0, slash);
}

std::u16string fullTextOf(FPath* path)
{
    Veltraxon::String full;
    path->getFullPath(full);
    return trimmed(textOf(full));
}

// The folder that holds a file (or folder) path.
std::u16string folderOf(FPath* path)
{
    return trimmed(textOf(path->getFolderPath()));
}

FNFileSystem* fileSystem()
{
    return FNFileSystem::instance();
}

// False for a null path, without a file system or when the dates cannot be read; `seconds` is then
// left unchanged.
bool modificationTime(FPath* path, uint32& seconds)
{
    CmTime modified, created;
    if (!path || !fileSystem() || !fileSystem()->getFileDates(path, modified, created)) return false;
    seconds = modified.getSeconds();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Header

bool AudioImageHeader::isValid() const
{
    // framesPerEntry must be at least 1 because load divides by it. The format is only bounded
    // from above here; matches asks for the same one.
    return std::memcmp(tag, "PIFF", 4) == 0 && version == 1 && format <= kFormat && channels >= 1 &&
           framesPerEntry >= 1;
}

bool AudioImageHeader::matches(const AudioImageHeader& other, bool apart) const
{
    // framesPerEntry is deliberately absent from the comparison: load adopts the value the file
    // was written with.
    if (std::memcmp(tag, other.tag, 4) != 0 || format != other.format || channels != other.channels ||
        frameCount != other.frameCount)
        return false;
    // For an image that is not kept apart from its audio the path does not count, so a folder
    // moved together with its images keeps them valid.
    if (!apart) return true;
    if (pathHash != other.pathHash) return false;
    for (std::size_t i = 0; i < sizeof name; ++i)
    {
        if (asciiLower(name[i]) != asciiLower(other.name[i])) return false;
        // Both names end here, since the bytes were just found equal; whatever follows the
        // terminator is not compared.
        if (name[i] == 0) break;
    }
    return true;
}

// `out` must have room for kSize bytes. The numbers take fixed offsets up to byte 32, where the
// name starts; fromBytes reads the same layout, so both have to change together.
void AudioImageHeader::toBytes(uint8* out) const
{
    std::memset(out, 0, kSize);
    std::memcpy(out, tag, 4);
    out[4] = uint8(version >> 8);
    out[5] = uint8(version);
    out[6] = uint8(uint16(format) >> 8);
    out[7] = uint8(format);
    putBig32(out + 8, dataOffset);
    putBig32(out + 12, channels);
    putBig32(out + 16, frameCount);
    putBig32(out + 20, framesPerEntry);
    putBig32(out + 24, reserved);
    putBig32(out + 28, pathHash);
    std::memcpy(out + 32, name, sizeof name);
}

bool AudioImageHeader::fromBytes(const uint8* in, int64 size)
{
    // A short read is refused before a field is touched. The contents are not judged here;
    // readHeader calls isValid afterwards.
    if (size < kSize) return false;
    std::memcpy(tag, in, 4);
    version = uint16(in[4] << 8 | in[5]);
    format = int16(uint16(in[6] << 8 | in[7]));
    dataOffset = getBig32(in + 8);
    channels = getBig32(in + 12);
    frameCount = getBig32(in + 16);
    framesPerEntry = getBig32(in + 20);
    reserved = getBig32(in + 24);
    pathHash = getBig32(in + 28);
    std::memcpy(name, in + 32, sizeof name);
    // A name field filled to its last byte would otherwise have no terminator.
    name[sizeof name - 1] = 0;
    return true;
}

// Describes the audio by the most exact identity that fits: the full path if it takes at most 63
// UTF-8 bytes, else the file name with a hash of its folder, else just a hash of the full path. An
// 80-byte path ending in "Kick.wav" is stored as "Kick.wav" plus the folder hash. Changing these
// steps makes existing image files that are kept apart stop matching.
AudioImageHeader AudioImageHeader::fromStream(AudioStream* stream, FPath* audioPath)
{
    AudioImageHeader header;
    if (!stream) return header;
    header.channels = static_cast<uint32>(stream->getChannels());
    header.frameCount = static_cast<uint32>(static_cast<uint64>(stream->getFrameCount()));
    FPath* audio = audioPath ? audioPath : stream->getPath();
    if (!audio) return header;
    const std::u16string full = fullTextOf(audio);
    const std::string fullUtf8 = utf8Of(Veltraxon::String(reinterpret_cast<const char16*>(full.c_str())));
    if (fullUtf8.size() <= 63)
    {
        std::memcpy(header.name, fullUtf8.data(), fullUtf8.size());
        return header;
    }
    const std::string leafUtf8 = utf8Of(audio->getName());
    if (leafUtf8.size() <= 63)
    {
        std::memcpy(header.name, leafUtf8.data(), leafUtf8.size());
        header.pathHash = AudioImage::hashPath(reinterpret_cast<const char16*>(folderOf(audio).c_str()));
        return header;
    }
    header.pathHash = AudioImage::hashPath(reinterpret_cast<const char16*>(full.c_str()));
    return header;
}

// ---------------------------------------------------------------------------
// Image

AudioImage::AudioImage()
{
    // The methods here never release a block they take off the list, so the list has to own its
    // blocks before the first one is appended.
    blocks.ownership = 1;
}

AudioImage::AudioImage(AudioStream* stream, FNPath* path, bool loadNow) : AudioImage()
{
    setStream(stream);
    setPath(path);
    if (loadNow && stream && path)
    {
        // load returns at once without this flag, and clears it again when there is no usable
        // file.
        setFlags(kHasFile);
        load();
    }
}

// Takes over the entries of a range of another image without reading audio. framesPerEntry and the
// stream must be set before reserve, which computes the size from both.
AudioImage::AudioImage(AudioStream* stream, AudioImage& source, int32 startFrame, int64 frameCount)
    : AudioImage()
{
    framesPerEntry = source.framesPerEntry;
    setStream(stream);
    const uint32 bytes = reserve(frameCount);
    const uint32 wanted = bytes / 8;
    const uint32 channels = static_cast<uint32>(channelCount());
    // The start is rounded down to a whole entry step: with 256 frames per entry, frame 1000 of a
    // stereo stream begins at entry 2 * 3 = 6.
    const uint32 from = channels * static_cast<uint32>(std::max(startFrame, 0) / std::max(framesPerEntry, 1));
    uint32 copied = 0;
    AudioImageEntryCursor reader(source), writer(*this);
    for (; copied < wanted && from + copied < source.getEntryCount(); ++copied)
    {
        const float* entry = reader.get(from + copied);
        float* target = writer.get(copied);
        if (!entry || !target) break;
        target[0] = entry[0];
        target[1] = entry[1];
    }
    // May be less than was reserved when the source image ends early; the rest of the capacity
    // does not count as filled.
    setEntryCount(copied);
    // Besides marking the entries as not yet in a file, this keeps needsRebuild from asking for a
    // build.
    setFlags(kModified);
}

// Stream and path are shared by reference while the blocks are cloned, so later changes to one
// image's entries do not reach the other.
AudioImage::AudioImage(const AudioImage& other) : CmObject(other), framesPerEntry(other.framesPerEntry)
{
    // Set again because this constructor does not delegate to the default one.
    blocks.ownership = 1;
    setStream(other.stream);
    setPath(other.path);
    entryCount.store(other.getEntryCount());
    flags.store(other.getFlags());
    for (int32 i = 0; i < other.blocks.count(); ++i)
        blocks.append(static_cast<CmBuffer*>(other.blocks.at(i))->clone());
}

AudioImage::~AudioImage()
{
    blocks.removeAll();
    setPath(nullptr);
    setStream(nullptr);
}

void AudioImage::setStream(AudioStream* value)
{
    changedSource();
    // The new stream is retained before the old one is released, so setting the same stream again
    // cannot drop its last reference. setPath keeps the same order.
    if (value) value->retain();
    if (stream) stream->releaseRef();
    stream = value;
}

void AudioImage::setPath(FNPath* value)
{
    if (value) value->retain();
    if (path) path->releaseRef();
    path = value;
}

FFileType& AudioImage::getFileType()
{
    // Made and registered once, on the first call. Being local to the function, it is ready even
    // when another start-up initialiser asks for it first.
    static FFileType* type = []
    {
        auto* made = new FFileType(u"Audio Image File", u"PEAK", u"peak", u"peak");
        made->setMimeTypes(Veltraxon::ConstString(u"application/x-vnd.Veltraxon-Peak"),
                           Veltraxon::ConstString(u""));
        FFileType::registerFileType(made);
        return made;
    }();
    return *type;
}

int32 AudioImage::channelCount() const
{
    // Never below 1, because other methods divide by it; without a stream the image counts as
    // mono.
    const int32 channels = stream ? stream->getChannels() : 1;
    return channels < 1 ? 1 : channels;
}

int32 AudioImage::getFramesCovered() const
{
    // Multiplied in 64 bits before dividing. A partly filled last step counts in full: 1000 mono
    // frames at 256 per entry make 4 entries, reported as 1024 frames.
    return static_cast<int32>(int64(getEntryCount()) * framesPerEntry / channelCount());
}

uint32 AudioImage::bytesNeeded(int64 frames) const
{
    // -1 asks for the whole stream.
    if (frames == -1) frames = stream ? stream->getFrameCount() : 0;
    if (frames <= 0 || framesPerEntry < 1) return 0;
    // Rounded up so that a final partial step gets its entry. 1000 stereo frames at 256 per entry
    // are 4 steps, hence 4 * 2 * 8 = 64 bytes, each entry being two floats.
    const int64 steps = (frames + framesPerEntry - 1) / framesPerEntry;
    return static_cast<uint32>(static_cast<uint64>(steps) * static_cast<uint64>(channelCount()) * 8u);
}

bool AudioImage::needsRebuild() const
{
    // Modified entries are newer than the file, so they are not replaced, whatever their number.
    if (hasFlag(kModified)) return false;
    return uint64(getEntryCount()) * 8 < bytesNeeded(-1);
}

uint32 AudioImage::blockCapacity(int32 index) const
{
    CmObject* block = blocks.at(index);
    return block ? static_cast<CmBuffer*>(block)->getSize() : 0;
}

// Fits the block list to the size needed while keeping the leading blocks and their entries, which
// updateAfterEdit relies on. A block partly needed stays whole. Returns the bytes needed, or 0
// when nothing is needed or memory runs out.
uint32 AudioImage::reserve(int64 frames)
{
    const uint32 need = bytesNeeded(frames);
    uint32 left = need;
    for (int32 i = 0; i < blocks.count();)
    {
        if (left == 0)
        {
            // The next block moves to index i, so i is not advanced.
            blocks.removeAt(i);
            continue;
        }
        const uint32 capacity = blockCapacity(i);
        left = capacity >= left ? 0 : left - capacity;
        ++i;
    }
    while (left > 0)
    {
        auto* block = new CmBuffer(std::min(left, kMaxBlock));
        // An empty buffer here means the allocation failed; all blocks go, so that no partial
        // capacity remains.
        if (block->getSize() == 0)
        {
            block->releaseRef();
            blocks.removeAll();
            return 0;
        }
        left = block->getSize() >= left ? 0 : left - block->getSize();
        blocks.append(block);
    }
    return need;
}

float* AudioImage::getEntry(uint32 index) const
{
    uint32 first = 0;
    for (int32 i = 0; i < blocks.count(); ++i)
    {
        auto* block = static_cast<CmBuffer*>(blocks.at(i));
        // An entry does not span two blocks. Entry numbers agree with the byte stream in the file
        // only while block sizes are multiples of 8.
        const uint32 entries = block->getSize() / 8;
        // With blocks of 100 and 50 entries, index 120 is entry 20 of the second block, at float
        // 40.
        if (index < first + entries) return static_cast<float*>(block->getData()) + (index - first) * 2;
        first += entries;
    }
    // The limit is the capacity of the blocks, not entryCount, so a build can write entries that
    // are not counted yet.
    return nullptr;
}

void AudioImage::setEntry(uint32 index, float positive, float negative)
{
    if (float* entry = getEntry(index))
    {
        entry[0] = positive;
        entry[1] = negative;
    }
}

void AudioImage::copyEntry(uint32 from, uint32 to)
{
    const float* source = getEntry(from);
    float* target = getEntry(to);
    if (!source || !target) return;
    target[0] = source[0];
    target[1] = source[1];
}

// Remembers the block of the last hit and its index range, so that running through the entries
// does not walk the list each time. The block is a plain pointer: a cursor must not be used after
// blocks were removed, which is why build and updateAfterEdit reserve first.
float* AudioImageEntryCursor::get(uint32 index)
{
    if (block && index >= first && index < behind)
        return static_cast<float*>(block->getData()) + (index - first) * 2;
    uint32 start = 0;
    for (int32 i = 0; i < image->blocks.count(); ++i)
    {
        auto* candidate = static_cast<CmBuffer*>(image->blocks.at(i));
        const uint32 entries = candidate->getSize() / 8;
        if (index < start + entries)
        {
            block = candidate;
            first = start;
            behind = start + entries;
            return static_cast<float*>(block->getData()) + (index - first) * 2;
        }
        start += entries;
    }
    // Forgotten after a miss, so the next call searches the list again.
    block = nullptr;
    first = behind = 0;
    return nullptr;
}

void AudioImageEntryCursor::set(uint32 index, float positive, float negative)
{
    if (float* entry = get(index))
    {
        entry[0] = positive;
        entry[1] = negative;
    }
}

// ----- Building -----

bool AudioImage::build(bool showProgress, int64 start, int64 length, const std::atomic<bool>* cancel)
{
    changedSource();
    if (!stream) return false;
    const int64 total = stream->getFrameCount();
    // With nothing built yet, a partial range would leave unfilled entries around it, so the whole
    // stream is taken. A length of 0 means up to the end.
    if (getEntryCount() == 0 && total != 0) start = length = 0;

    auto* accessor = new AudioAccessor(stream, 5, 1);
    if (!accessor->isValid())
    {
        accessor->releaseRef();
        setFlags(kReadError);
        return false;
    }
    accessor->setSampleSize(32);
    accessor->setSampleFormat(AudioCoding::kFloat);
    accessor->setByteOrder(0);

    if (start >= framesPerEntry)
    {
        // The start moves back to an entry border and the length grows by as much, since an entry
        // can only be recomputed from all its frames. Start 1000 and length 100 at 256 per entry
        // become 768 and 332.
        const int64 r = start % framesPerEntry;
        start -= r;
        if (length > 0) length += r;
    }
    else if (start > 0)
    {
        if (length > 0) length += start;
        start = 0;
    }
    if (accessor->setPosition(start) != start)
    {
        accessor->releaseRef();
        setFlags(kReadError);
        return false;
    }

    // While this is set, reset leaves the blocks alone, as the loop below writes into them.
    setFlags(kBuilding);
    const int32 channels = channelCount();
    int64 toDo = total - start;
    // Extends the range past the next entry border: 332 becomes 512. A length already on a border
    // gains one more entry; the end of the stream limits both.
    if (length > 0) toDo = std::min(length + framesPerEntry - (length % framesPerEntry), total - start);
    // Reserves for the whole stream even in a partial build, and before the cursor is made.
    reserve(-1);
    // Each step has one entry per channel, so frame 768 of a stereo stream at 256 per entry is
    // entry 6.
    uint32 index = static_cast<uint32>((start / framesPerEntry) * channels);

    std::vector<float> buffer;
    std::vector<float> positive, negative;
    try
    {
        buffer.resize(static_cast<std::size_t>(kReadFrames) * channels);
        positive.resize(channels);
        negative.resize(channels);
    }
    catch (const std::bad_alloc&)
    {
        // The vectors free themselves; the accessor and the flag have to be undone by hand.
        accessor->releaseRef();
        clearFlags(kBuilding);
        return false;
    }

    UProgressDialog* dialog = nullptr;
    // A window only on the GUI thread: a worker's build shows nothing.
    if (showProgress && UController::isMainThread() && int64(stream->getFrameSize()) * toDo > 2000000)
    {
        dialog = new UProgressDialog(gUpdateImageTitle.getText(), nullptr, UProgressDialog::kTimeLine);
        std::u16string text = textOf(Veltraxon::ConstString(gUpdatingImageText.getText()));
        const std::size_t mark = text.find(u"%s");
        if (mark != std::string::npos)
        {
            FPath* audio = stream->getPath();
            text.replace(mark, 2, audio ? textOf(audio->getName()) : std::u16string());
        }
        dialog->setText(reinterpret_cast<const char16*>(text.c_str()));
        dialog->setMinimum(0);
        dialog->setMaximum(static_cast<int32>(std::min<int64>(toDo, std::numeric_limits<int32>::max())));
        dialog->setProgress(0);
        dialog->show();
    }

    AudioImageEntryCursor cursor(*this);
    int32 n = 0;
    int64 done = 0;
    bool stopped = false;
    while (toDo > 0 && !stopped)
    {
        n = accessor->readFrames(static_cast<int32>(std::min<int64>(toDo, kReadFrames)), buffer.data());
        if (n < 1) break;
        if (cancel && cancel->load(std::memory_order_acquire)) break;
        toDo -= n;
        done += n;
        for (int32 chunk = 0; chunk < n; chunk += framesPerEntry)
        {
            // Once per entry, so that a cancelled build ends within a block.
            if (cancel && cancel->load(std::memory_order_relaxed))
            {
                stopped = true;
                break;
            }
            // The last entry may cover fewer frames. Each read starts a new entry, so entries line
            // up with the stream as long as the reads are multiples of framesPerEntry.
            const int32 frames = std::min(framesPerEntry, n - chunk);
            std::fill(positive.begin(), positive.end(), 0.0f);
            std::fill(negative.begin(), negative.end(), 0.0f);
            const float* frame = buffer.data() + int64(chunk) * channels;
            for (int32 f = 0; f < frames; ++f, frame += channels)
                for (int32 c = 0; c < channels; ++c)
                {
                    const float v = frame[c];
                    // Both peaks are kept as magnitudes: samples 0.25, -0.5 and 0.75 give the
                    // entry (0.75, 0.5), and silence gives (0, 0).
                    if (v > 0.0f)
                        positive[c] = std::max(positive[c], v);
                    else
                        negative[c] = std::max(negative[c], -v);
                }
            for (int32 c = 0; c < channels; ++c)
                cursor.set(index++, positive[c], negative[c]);
        }
        if (dialog)
            dialog->setProgress(static_cast<int32>(std::min<int64>(done, std::numeric_limits<int32>::max())));
    }
    accessor->releaseRef();
    if (dialog)
    {
        // Closing ends the dialog.
        dialog->close();
    }
    if (toDo <= 0 && !stopped)
    {
        // Counted only now that the entries are written. The larger value is kept because a
        // partial build may end in the middle of a longer image.
        setEntryCount(std::max(getEntryCount(), index));
        setFlags(kModified);
        clearFlags(kBuilding);
        return true;
    }
    // n still holds the result of the last read, which tells a read failure from a cancelled
    // build.
    if (n < 0)
    {
        setFlags(kReadError);
        clearFlags(kBuilding);
        return false;
    }
    clearFlags(kBuilding);
    return !(cancel && cancel->load(std::memory_order_acquire));
}

bool AudioImage::updateAfterEdit(int64 start, int64 delta)
{
    changedSource();
    // Without entries there is nothing to shift, so the whole image is built.
    if (getEntryCount() == 0 && stream && stream->getFrameCount() > 0) return build(true, 0, 0, nullptr);
    if (delta == 0) return true;
    const uint32 old = getEntryCount();
    // A cut lowers the count by the entries of the removed frames: 512 stereo frames at 256 per
    // entry are 4. After an insertion the count comes from the stream's length, so the stream must
    // already contain the new frames.
    const uint32 count = delta < 0 ? old - std::min(old, bytesNeeded(-delta) / 8) : bytesNeeded(-1) / 8;
    // False here means that the number of entries did not change; the entries are untouched.
    if (count == old) return false;
    const uint32 first = static_cast<uint32>((start / framesPerEntry) * channelCount());
    const int64 d = int64(count) - int64(old);
    bool result = true;
    if (d < 0)
    {
        // Entries behind the cut move down, copied in ascending order so that none is overwritten
        // before it is read. With old = 20, first = 6 and d = -4, entries 10 to 19 move to 6 to
        // 15.
        const int64 source = int64(first) - d;
        for (int64 k = 0; k < int64(old) - source; ++k)
            copyEntry(static_cast<uint32>(source + k), static_cast<uint32>(first + k));
        // This can only drop whole blocks at the end, so it is not needed for a single block.
        if (blocks.count() > 1) reserve(-1);
    }
    else
    {
        reserve(-1);
        // Entries move up from the last one downwards, as ascending order would overwrite entries
        // still to be copied. With old = 20, first = 6 and d = 4, entry 19 goes to 23 first and
        // entry 6 to 10 last; the build then fills the gap.
        for (int64 k = int64(old) - first - 1; k >= 0; --k)
            copyEntry(static_cast<uint32>(first + k), static_cast<uint32>(first + k + d));
        result = build(true, start, delta, nullptr);
    }
    setEntryCount(count);
    setFlags(kModified);
    return result;
}

// ----- Files -----

uint32 AudioImage::hashPath(const char16* text)
{
    // Each path component is hashed alone and the results are added, so the order of folders does
    // not matter: "a/b" and "b/a" both give 97 + 98 = 195, while "ab" gives 97 * 2 + 98 = 292.
    // Sums wrap in 32 bits.
    uint32 h = 0, total = 0;
    if (!text) return 0;
    for (const char16* c = text; *c; ++c)
    {
        if (*c == u'/')
        {
            total += h;
            h = 0;
            continue;
        }
        // Only ASCII letters are lowered: the hash is part of stored file
        // names and must not follow the process locale.
        char16 lowered = *c >= u'A' && *c <= u'Z' ? char16(*c - u'A' + u'a') : *c;
        // Code units from 0x8000 up count as negative through the cast to int16; dropping it would
        // change the stored names of such paths.
        h = h * 2 + static_cast<uint32>(static_cast<int32>(static_cast<int16>(lowered)));
    }
    return total + h;
}

bool AudioImage::isKeptApart(FPath* folder, FPath* audioPath)
{
    // A missing path counts as not apart, which makes matches ignore the name and the path hash.
    if (!folder || !audioPath) return false;
    const std::u16string audioFolder = folderOf(audioPath);
    const std::u16string imageFolder = fullTextOf(folder);
    if (asciiLowered(audioFolder) == asciiLowered(imageFolder)) return false;
    // Audio in a folder named exactly "Audio" belongs with an image folder beside it:
    // "/Song/Audio/a.wav" and "/Song/Images" are not apart, while "/Samples/a.wav" and
    // "/Song/Images" are.
    if (leafOf(audioFolder) != u"Audio") return true;
    return asciiLowered(parentOf(audioFolder)) != asciiLowered(parentOf(imageFolder));
}

FNPath* AudioImage::makeImagePath(AudioStream* stream, FNPath* folder, FPath* audioPath)
{
    FPath* audio = audioPath;
    // The stream's own path serves only when it is an FNPath; a given audioPath takes precedence.
    if (!audio && stream && stream->getPath() && stream->getPath()->isA("FNPath")) audio = stream->getPath();
    if (!audio || !folder) return nullptr;
    std::u16string name = textOf(audio->getName());
    const std::size_t dot = name.rfind(u'.');
    // Cuts the extension, but not when the dot comes first or a space follows it: "Song.aif"
    // becomes "Song", while "Take 1. final" stays whole.
    if (dot != std::u16string::npos && dot != 0 && name.find(u' ', dot) == std::u16string::npos)
        name.erase(dot);
    if (isKeptApart(folder, audio))
    {
        const std::u16string full = fullTextOf(audio);
        // The full path's hash keeps files of the same name from different folders from normally
        // sharing one image file. It is widened before llabs, so that the smallest int32 also has
        // a positive value.
        const int32 hash = static_cast<int32>(hashPath(reinterpret_cast<const char16*>(full.c_str())));
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02lld", std::llabs(static_cast<long long>(hash)));
        for (const char* d = digits; *d; ++d)
            name.push_back(char16_t(*d));
    }
    // Always the image extension: the path's own rule would leave a name that
    // already ends in a known extension ("Song.aif") without one.
    name += u".peak";
    // Cuts behind the first character rather than at the end, so the hash digits and the extension
    // survive.
    if (name.size() > 1024) name.erase(1, name.size() - 1024);
    auto* result = new FNPath(reinterpret_cast<const char16*>(name.c_str()), *folder, FPath::kFile);
    result->setFileType(getFileType());
    return result;
}

bool AudioImage::readHeader(FNPath* imagePath, AudioImageHeader& header)
{
    FNFileSystem* files = fileSystem();
    if (!imagePath || !files) return false;
    FStream* in = files->openFile(imagePath, FFileSystem::kReadMode, nullptr);
    if (!in) return false;
    uint8 bytes[AudioImageHeader::kSize];
    // A failed seek counts as 0 bytes, which fromBytes refuses; the file is closed either way.
    const int64 got = in->seek(0, 0) == 0 ? in->readRaw(bytes, sizeof bytes) : 0;
    files->closeFile(in);
    return header.fromBytes(bytes, got) && header.isValid();
}

bool AudioImage::isValidImageFile(FNPath* imagePath, AudioStream* stream, FPath* otherAudioPath)
{
    AudioImageHeader header;
    if (!stream || !readHeader(imagePath, header)) return false;
    FNPath folder(*imagePath);
    folder.ascend();
    folder.setKind(FPath::kFolder);
    bool apart = isKeptApart(&folder, stream->getPath());
    if (header.matches(AudioImageHeader::fromStream(stream, nullptr), apart)) return true;
    if (!otherAudioPath) return false;
    // Worked out again because the other audio path may lie in a different folder. The header is
    // then compared with the same stream under that path.
    apart = isKeptApart(&folder, otherAudioPath);
    return header.matches(AudioImageHeader::fromStream(stream, otherAudioPath), apart);
}

AudioImage* AudioImage::findImage(AudioStream* stream, FNPath* folder, FPath* otherAudioPath)
{
    FNPath* current = makeImagePath(stream, folder);
    if (!current) return nullptr;
    AudioImage* image = nullptr;
    // A matching header is enough for an image to be returned. Its entries may still be missing,
    // for example when the audio is newer than the file; ensure then builds them.
    if (isValidImageFile(current, stream))
        image = new AudioImage(stream, current, true);
    else if (otherAudioPath)
    {
        if (FNPath* former = makeImagePath(stream, folder, otherAudioPath))
        {
            if (isValidImageFile(former, stream, otherAudioPath))
            {
                image = new AudioImage(stream, former, true);
                // Found under the former audio name, the file is renamed and its header rewritten,
                // so the next search succeeds under the current name.
                image->renameFileTo(current);
            }
            former->releaseRef();
        }
    }
    current->releaseRef();
    return image;
}

bool AudioImage::load()
{
    changedSource();
    if (!hasFlag(kHasFile)) return false;
    FNFileSystem* files = fileSystem();
    if (!path || !files || !stream)
    {
        clearFlags(kHasFile);
        return false;
    }
    if (!files->exists(path))
    {
        clearFlags(kHasFile);
        return false;
    }
    uint32 imageTime = 0, audioTime = 0;
    // Audio changed after the image was written makes the entries stale; equal times are accepted.
    // The file flag stays set on this return, so a later save writes over the existing file
    // instead of creating one.
    if (!modificationTime(path, imageTime) || !modificationTime(stream->getPath(), audioTime) ||
        audioTime > imageTime)
        return false;
    // Cleared for the checks that follow and set again on success; after a failure the next save
    // creates the file anew.
    clearFlags(kHasFile);

    // The header must describe this stream, so that a forged "frames per
    // entry" cannot ask for more memory than the stream can need.
    if (!isValidImageFile(path, stream)) return false;
    AudioImageHeader header;
    if (!readHeader(path, header)) return false;
    FStream* in = files->openFile(path, FFileSystem::kReadMode, nullptr);
    if (!in) return false;
    const int64 fileSize = files->getStreamSize(in);
    const int64 frames = stream->getFrameCount();
    const int64 steps = frames > 0 ? (frames + header.framesPerEntry - 1) / header.framesPerEntry : 0;
    const int64 needed = steps * channelCount() * 8;
    // Checked before framesPerEntry or the blocks change, so a file that is too short leaves the
    // image's memory as it was. The uint32 limit is there because sizes are kept in 32 bits from
    // here on.
    if (needed > std::numeric_limits<uint32>::max() || needed > fileSize - int64(header.dataOffset))
    {
        files->closeFile(in);
        return false;
    }
    framesPerEntry =
        static_cast<int32>(std::min<uint32>(header.framesPerEntry, std::numeric_limits<int32>::max()));
    // Relies on framesPerEntry having been taken from the header just before.
    const uint32 bytes = reserve(-1);
    if (bytes == 0)
    {
        setEntryCount(0);
        setFlags(kHasFile);
        files->closeFile(in);
        return true;
    }
    if (in->seek(header.dataOffset, 0) != int64(header.dataOffset))
    {
        files->closeFile(in);
        return false;
    }
    uint32 left = bytes;
    for (int32 i = 0; i < blocks.count() && left > 0; ++i)
    {
        auto* block = static_cast<CmBuffer*>(blocks.at(i));
        const uint32 n = std::min(block->getSize(), left);
        if (in->readRaw(block->getData(), n) != n)
        {
            files->closeFile(in);
            return false;
        }
        left -= n;
    }
    // Set after the last block was read in full, so a failed read does not raise the count.
    setEntryCount(bytes / 8);
    setFlags(kHasFile);
    files->closeFile(in);
    return true;
}

// Writes just the counted entries; a last block with spare capacity is cut. False as well when the
// blocks hold less than the count says.
bool AudioImage::writeEntries(FStream* out)
{
    uint32 left = getEntryCount() * 8;
    for (int32 i = 0; i < blocks.count() && left > 0; ++i)
    {
        auto* block = static_cast<CmBuffer*>(blocks.at(i));
        const uint32 n = std::min(block->getSize(), left);
        if (out->writeRaw(block->getData(), n) != n) return false;
        left -= n;
    }
    return left == 0;
}

bool AudioImage::save(bool withEntries)
{
    FNFileSystem* files = fileSystem();
    if (!path || !files) return false;
    // An image with too few entries is not written, so it cannot later pass for a complete one.
    if (withEntries && needsRebuild()) return false;
    FStream* out = nullptr;
    bool entries = withEntries;
    if (hasFlag(kHasFile))
    {
        if (!files->exists(path))
        {
            clearFlags(kHasFile);
            return false;
        }
        out = files->openFile(path, 3, nullptr); // read and write, not shortened
    }
    else
    {
        out = files->createFile(path, FFileSystem::kWriteMode, nullptr);
        // A new file gets the entries even when just the header was asked for.
        entries = true;
    }
    if (!out) return false;
    clearFlags(kFromArchive);
    uint8 bytes[AudioImageHeader::kSize];
    // The header is rewritten on each save from the stream's present path; this is how a rename
    // reaches the file.
    AudioImageHeader::fromStream(stream, nullptr).toBytes(bytes);
    bool written = out->seek(0, 0) == 0 && out->writeRaw(bytes, sizeof bytes) == int64(sizeof bytes);
    if (written && entries) written = writeEntries(out);
    // A failed write leaves no file that counts as this image's: the next
    // ensure builds and writes it again.
    const bool closed = files->closeFile(out);
    if (!written || !closed)
    {
        clearFlags(kHasFile);
        return false;
    }
    // After a header-only save the entries in memory may still differ from the file, so the flag
    // stays.
    if (entries) clearFlags(kModified);
    setFlags(kHasFile);
    return true;
}

bool AudioImage::ensure(bool showProgress, const std::atomic<bool>* cancel)
{
    if (!stream || stream->isWriting()) return false;
    // The cheap sources come first: entries in memory, then the file. A stream still being written
    // is refused above because its length and peaks are not final.
    if (!needsRebuild() || load()) return true;
    if (!build(showProgress, 0, 0, cancel)) return false;
    if (cancel && cancel->load(std::memory_order_acquire)) return false;
    // The result is ignored on purpose of the return value: the entries in memory are complete, so
    // the image is usable even if no file could be written.
    save(true);
    return true;
}

void AudioImage::reset(bool deleteFile)
{
    changedSource();
    // Without deleteFile both the file and its flag remain, so a later load can read the entries
    // back.
    if (hasFlag(kHasFile) && deleteFile)
    {
        if (path && fileSystem() && fileSystem()->exists(path)) fileSystem()->removeFile(path);
        clearFlags(kHasFile);
    }
    // A running build is writing into the blocks, so they must not be freed under it.
    if (hasFlag(kBuilding)) return;
    while (blocks.count() > 1)
        blocks.removeAt(blocks.count() - 1);
    if (blocks.count() == 1) static_cast<CmBuffer*>(blocks.at(0))->setSize(0);
    setEntryCount(0);
    clearFlags(kModified);
}

void AudioImage::followRename()
{
    if (!path || !stream) return;
    FNPath folder(*path);
    folder.ascend();
    folder.setKind(FPath::kFolder);
    // The new name is derived from the stream's path, so the stream must have been renamed before
    // this is called.
    FNPath* renamed = makeImagePath(stream, &folder);
    if (!renamed) return;
    if (!renamed->isEqual(path))
    {
        // A complete file is renamed on disk and gets a fresh header. Otherwise only the stored
        // name changes, for a later save to use.
        if (hasFlag(kHasFile) && !needsRebuild() && fileSystem() && fileSystem()->exists(path))
        {
            if (fileSystem()->rename(path, renamed->getName().text16())) save(false);
        }
        else
            path->setName(renamed->getName().text16());
    }
    renamed->releaseRef();
}

bool AudioImage::renameFileTo(FNPath* imagePath)
{
    if (!path || !stream || !imagePath || !fileSystem()) return false;
    // Takes just the name of `imagePath`; the folder part is not used. The save then makes the
    // header match the stream's present path.
    if (!fileSystem()->rename(path, imagePath->getName().text16())) return false;
    return save(false);
}

bool AudioImage::writeData(FArchive& archive)
{
    FStream* out = archive.getStream();
    if (!out) return false;
    // The record is framesPerEntry, format, version, byte count and the raw entries; readData
    // expects this order. Single write results are not looked at, as the archive's error state is
    // checked at the end.
    out->writeInt32(framesPerEntry);
    out->writeInt16(AudioImageHeader::kFormat);
    out->writeInt16(1);
    out->writeInt32u(getEntryCount() * 8);
    uint32 left = getEntryCount() * 8;
    for (int32 i = 0; i < blocks.count() && left > 0; ++i)
    {
        auto* block = static_cast<CmBuffer*>(blocks.at(i));
        const uint32 n = std::min(block->getSize(), left);
        out->writeRaw(block->getData(), n);
        left -= n;
    }
    return archive.getError() == 0;
}

bool AudioImage::readData(FArchive& archive)
{
    changedSource();
    FStream* in = archive.getStream();
    if (!in) return false;
    int32 perEntry = 0;
    int16 format = 0, version = 0;
    uint32 count = 0;
    if (!in->readInt32(perEntry) || !in->readInt16(format) || !in->readInt16(version) || format != 200 ||
        version != 1 || !in->readInt32u(count) || perEntry < 1)
        return false;
    // Compared before anything is reserved, so that a forged record asks for
    // no memory the stream does not need.
    const int32 kept = framesPerEntry;
    framesPerEntry = perEntry;
    // The stream has to be set beforehand, as it determines the size expected: 1000 stereo frames
    // at 256 per entry allow exactly 64 bytes. Without a stream only an empty record passes.
    if (bytesNeeded(-1) != count)
    {
        framesPerEntry = kept;
        return false;
    }
    const uint32 bytes = reserve(-1);
    if (bytes != count) return false;
    uint32 left = bytes;
    for (int32 i = 0; i < blocks.count() && left > 0; ++i)
    {
        auto* block = static_cast<CmBuffer*>(blocks.at(i));
        const uint32 n = std::min(block->getSize(), left);
        if (in->readRaw(block->getData(), n) != n) return false;
        left -= n;
    }
    setEntryCount(bytes / 8);
    // Replaces all flags instead of adding one, so earlier file and modified marks are dropped.
    flags.store(kFromArchive, std::memory_order_release);
    return archive.getError() == 0;
}

bool AudioImage::writeBinary(FArchive& archive)
{
    // Stores just the path; the entries travel separately through writeData.
    archive.writeObject(path);
    return archive.getError() == 0;
}

bool AudioImage::readBinary(FArchive& archive)
{
    if (CmObject* read = archive.readObject("FNPath"))
    {
        setPath(static_cast<FNPath*>(read));
        // setPath took its own reference, so the one from reading is given up.
        read->releaseRef();
        // Says only that a file is expected; load checks it and clears the flag if it is not
        // there.
        setFlags(kHasFile);
    }
    // A damaged path record is no file: the image is read without one.
    else if (archive.getError() == FArchive::kLoadFailed)
        archive.clearError();
    return archive.getError() == 0;
}
