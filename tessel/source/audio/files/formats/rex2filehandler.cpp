/*
 * Decodes sliced drum loops through REX2Library and presents them as ordinary audio files. A
 * handler builds one REX2Document in readHeader, publishes its format and slice markers as
 * attributes, and lends that document to the streams it opens. The document holds the play cursor
 * as well as the library handle, so streams of one handler share a position. Slices are rendered
 * one at a time as read reaches them, and the frame counts in readHeader have to follow the same
 * slice-plus-gap layout. The previewer works without a handler and owns a document of its own.
 */
#include "audio/files/formats/rex2filehandler.h"

#include "audio/files/audiofile.h"
#include "audio/files/formats/aifffilehandler.h"
#include "audio/files/formats/mediainfo.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/notify/uhostlist.h"
#include "base/object/finitializer.h"
#include "base/streams/ffilestream.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Veltraxon;
using namespace AudioCoding;

namespace
{

UTranslatedString gREX2Name(u"REX 2 File");

constexpr double kTicksPerQuarter = 15360.0;

void registerREX2()
{
    FFileType& type = REX2FileHandler::getFileType();
    // getFileType hands out one static object, so the name set here is on the very object
    // registered below.
    type.setName(ConstString(gREX2Name.getText()));
    AudioFile::registerHandler(
        &type, [](AudioFile* file) -> AudioFileHandler* { return new REX2FileHandler(file); }, nullptr,
        AMetaHandler::kReadable | AMetaHandler::kCompressed);
    FFileType::registerFileType(&type);
}

FInitializer gREX2Startup(&registerREX2, "REX2FileHandler", "AIFFFileHandler");
FTerminator gREX2Shutdown(&REX2Library::terminate, "REX2FileHandler");

} // namespace

// Sixty over the beats per minute gives seconds per quarter note, and ticks over 15360 give
// quarters. Tempo 120000 with 61440 ticks at 44100 Hz is 0.5 s × 4 × 44100 = 88200 frames; a
// fraction is cut off.
int64 rex2LoopLength(const REX2Info& info)
{
    // A tempo of 0 would divide by zero below.
    if (info.tempo < 1) return 0;
    const double seconds = 60.0 / (info.tempo / 1000.0) * (info.loopLength / kTicksPerQuarter);
    return static_cast<int64>(std::trunc(seconds * info.sampleRate));
}

// ---------------------------------------------------------------------------
// REX2Document

REX2Document::REX2Document(FStream* stream)
{
    // Counted before the first early return, because the destructor runs for a document without a
    // handle too and takes the count back.
    REX2Library::documentCreated();
    if (!REX2Library::ensureLoaded() || !stream) return;
    const int64 length = stream->isA("FFileStream") ? static_cast<FFileStream*>(stream)->getSize() : -1;
    // The library takes the file whole, its size as a 32-bit count.
    if (length <= 0 || length > 0x7FFFFFFF) return;
    bytes.resize(static_cast<size_t>(length));
    stream->rewind();
    // A short read is a failure: the library is not given a partly filled buffer.
    if (stream->readRaw(bytes.data(), length) != length)
    {
        bytes.clear();
        return;
    }
    if (REX2Library::create(&handle, bytes.data(), static_cast<int32>(length)) != REX2Library::kSuccess)
    {
        handle = 0;
        return;
    }
    // A handle without its info is given back at once, so a non-zero handle also means that info
    // is filled.
    if (REX2Library::getInfo(handle, info) != REX2Library::kSuccess)
    {
        REX2Library::destroy(&handle);
        handle = 0;
    }
}

REX2Document::~REX2Document()
{
    // The handle goes first: documentDestroyed may unload the library, and destroy could then only
    // answer kNotLoaded.
    if (handle) REX2Library::destroy(&handle);
    REX2Library::documentDestroyed();
}

int32 REX2Document::gapFrames() const
{
    // 44100 Hz gives 11025 frames; 22050 Hz gives 5512, the half frame being cut off. Both read
    // and readHeader take the gap from here, which keeps markers and sound in step.
    return static_cast<int32>(static_cast<float>(info.sampleRate) * 0.25f);
}

// ---------------------------------------------------------------------------
// The slice stream

int32 REX2FileAccessStream::read(int32 frames, void* buffer)
{
    if (!document || !document->handle || frames < 0 || !buffer) return -1;
    REX2Document& loop = *document;
    const int32 channels = loop.info.channels == 2 ? 2 : 1;
    auto* out = static_cast<float*>(buffer);
    const int32 gap = loop.gapFrames();
    int32 remaining = frames;
    // Each pass writes silence from a gap, steps to the next slice, or copies rendered frames.
    // inSlice runs through slice and gap together: with 1000 frames and a gap of 11025, it copies
    // up to 1000, stays silent up to 12025, and then the next slice is rendered.
    while (remaining > 0)
    {
        if (loop.inSlice >= loop.sliceLength)
        {
            // Before the first slice the index is -1 and no gap is due, so the stream does not
            // begin with silence.
            const int64 gapLeft = loop.slice >= 0 ? int64(loop.sliceLength) + gap - loop.inSlice : 0;
            if (gapLeft > 0)
            {
                const auto count = static_cast<int32>(std::min<int64>(gapLeft, remaining));
                std::fill(out, out + int64(count) * channels, 0.0f);
                out += int64(count) * channels;
                remaining -= count;
                loop.inSlice += count;
                continue;
            }
            ++loop.slice;
            REX2SliceInfo slice{};
            // The index is tested first, so the library is not asked for a slice past the count. A
            // negative length is refused because it would become a huge size in assign.
            bool rendered =
                loop.slice < loop.info.sliceCount &&
                REX2Library::getSliceInfo(loop.handle, loop.slice, slice) == REX2Library::kSuccess &&
                slice.length >= 0;
            if (rendered)
            {
                loop.left.assign(static_cast<size_t>(slice.length), 0.0f);
                loop.right.assign(channels == 2 ? static_cast<size_t>(slice.length) : 0, 0.0f);
                rendered = REX2Library::renderSlice(loop.handle, loop.slice, slice.length, loop.left.data(),
                                                    channels == 2 ? loop.right.data() : nullptr) ==
                           REX2Library::kSuccess;
            }
            if (!rendered)
            {
                // The stream ends in silence.
                std::fill(out, out + int64(remaining) * channels, 0.0f);
                // A slice that fails midway ends the stream for good: with the index at sliceCount
                // or above, later reads do not try the slices behind it.
                loop.slice = std::max(loop.slice, loop.info.sliceCount);
                loop.sliceLength = 0;
                loop.inSlice = 0;
                break;
            }
            // Set only after a successful render, so frames below sliceLength are present in the
            // buffers. A slice of length 0 goes straight on to its gap.
            loop.sliceLength = slice.length;
            loop.inSlice = 0;
            continue;
        }
        const int32 count = std::min(loop.sliceLength - loop.inSlice, remaining);
        for (int32 i = 0; i < count; ++i)
        {
            *out++ = loop.left[static_cast<size_t>(loop.inSlice + i)];
            if (channels == 2) *out++ = loop.right[static_cast<size_t>(loop.inSlice + i)];
        }
        loop.inSlice += count;
        remaining -= count;
    }
    // Silence past the end counts as well, and read returns the full request, so a caller cannot
    // find the loop's end by waiting for a short read.
    loop.position += frames;
    return frames;
}

int64 REX2FileAccessStream::setPosition(int64 position)
{
    if (!document) return -1;
    if (position == document->position) return position;
    if (position != 0) return -1;
    // Index -1 with length 0 makes the next read step to slice 0 and render it afresh, so the old
    // buffers need no clearing.
    document->slice = -1;
    document->sliceLength = 0;
    document->inSlice = 0;
    document->position = 0;
    return 0;
}

int64 REX2FileAccessStream::getPosition()
{
    return document ? document->position : -1;
}

// ---------------------------------------------------------------------------
// REX2FileHandler

FFileType& REX2FileHandler::getFileType()
{
    static FFileType type(u"REX2 File", u"REX2", u"rx2", u"rx2", u"audio/x-rx2");
    return type;
}

REX2FileHandler::~REX2FileHandler()
{
    delete document;
}

AudioAccessStream* REX2FileHandler::openAccessStream(int32)
{
    // Before a header has been read the document is null, and the stream then answers -1 to its
    // calls.
    return new REX2FileAccessStream(file, document);
}

bool REX2FileHandler::readHeader(FStream* stream)
{
    // The first document is kept, since streams already opened hold a plain pointer to it.
    if (document) return true;
    if (!stream || !stream->isA("FFileStream")) return false;
    auto* made = new REX2Document(stream);
    // Frame arithmetic needs a rate, and the stream one or two channels.
    if (!made->handle || made->info.sampleRate <= 0 || made->info.channels < 1 || made->info.channels > 2)
    {
        delete made;
        return false;
    }
    document = made;
    const REX2Info& info = document->info;
    file->setChannels(info.channels);
    file->setFileFlags(AudioFile::kNeedsCodec);
    WzMedia::IAttributes* attributes = &file->getAttributes();
    // These attributes describe what read delivers, interleaved 32-bit floats, and not the
    // bitDepth of the loop. A stereo frame is 2 × 4 = 8 bytes.
    MediaInfo::setInt(attributes, "AudioFrameSize", int64(info.channels) * 4, AudioFile::kFormatKey);
    MediaInfo::setInt(attributes, "AudioSampleSize", 32, AudioFile::kInfoKey);
    MediaInfo::setInt(attributes, "AudioByteOrder", kLittleEndian, AudioFile::kFormatKey);
    MediaInfo::setFloat(attributes, "AudioSampleRate", info.sampleRate, AudioFile::kInfoKey);
    MediaInfo::setInt(attributes, "AudioSampleFormat", kFloat, AudioFile::kFormatKey);
    MediaInfo::setInt(attributes, "AudioFrameFormat", kInterleaved, AudioFile::kFormatKey);
    file->setRegionLimit(0);

    const int32 gap = document->gapFrames();
    IList* slices = MediaInfo::newObjectList();
    MediaInfo::setObject(attributes, "AudioREXSliceList", slices, AudioFile::kInfoKey);
    int64 start = 0;
    bool complete = true;
    // Marker starts count stream frames, gaps included, while AudioMarkerRefTime keeps the slice's
    // place in ticks. At 44100 Hz, slices of 1000 and 2000 frames start at 0 and 12025, and the
    // total comes to 25050 with the gap behind the last one.
    for (int32 i = 0; i < info.sliceCount; ++i)
    {
        REX2SliceInfo slice{};
        if (REX2Library::getSliceInfo(document->handle, i, slice) != REX2Library::kSuccess)
        {
            complete = false;
            break;
        }
        WzMedia::IAttributes* marker = MediaInfo::newAttributeSet();
        MediaInfo::setFloat(marker, "AudioMarkerStart", static_cast<double>(start), 0);
        MediaInfo::setFloat(marker, "AudioMarkerEnd", slice.length, 0);
        MediaInfo::setFloat(marker, "AudioMarkerRefTime", slice.position, 0);
        slices->add(marker);
        marker->release();
        start += gap + slice.length;
    }
    slices->release();
    // A sum cut short by a failing slice is not published as the length. The markers gathered
    // until then stay, and the header still counts as read.
    if (complete) MediaInfo::setInt(attributes, "MediaFrameCount", start, AudioFile::kInfoKey);
    MediaInfo::setInt(attributes, "ChunkREX", 1, AudioFile::kFormatKey);
    // This is the measured tempo (120000 becomes 120.0), whereas getREXLoopLength calculates with
    // the export tempo.
    MediaInfo::setFloat(attributes, "MusicalTempo", info.originalTempo / 1000.0, 0);
    MediaInfo::setInt(attributes, "MusicalPPQBase", 15360, AudioFile::kFormatKey);
    return true;
}

bool REX2FileHandler::startREXPreview()
{
    // A preview may be the first use of the file, so the header is read on demand; if that brings
    // no document the answer is false.
    if (!document) readInfo();
    return document && REX2Library::startPreview(document->handle) == REX2Library::kSuccess;
}

bool REX2FileHandler::stopREXPreview()
{
    if (!document) return false;
    // The answer is that of the stop alone; the five frames rendered after it are thrown away and
    // their result is ignored.
    const bool stopped = REX2Library::stopPreview(document->handle) == REX2Library::kSuccess;
    float left[5], right[5];
    REX2Library::renderPreviewBatch(document->handle, 5, left, right);
    return stopped;
}

bool REX2FileHandler::renderREXPreview(int32 frames, float** buffers)
{
    if (!document || !buffers || frames < 0) return false;
    // The second buffer is looked up only for stereo, so a mono caller may pass an array of one.
    return REX2Library::renderPreviewBatch(document->handle, frames, buffers[0],
                                           document->info.channels >= 2 ? buffers[1] : nullptr) ==
           REX2Library::kSuccess;
}

int64 REX2FileHandler::getREXLoopLength()
{
    if (!document) readInfo();
    return document ? rex2LoopLength(document->info) : 0;
}

AudioFile* REX2FileHandler::createREXExportFile(FPath* path)
{
    WzMedia::IAttributes* source = &file->getAttributes();
    if (!path || !MediaInfo::has(source, "ChunkREX")) return nullptr;
    // The caller's own path object is changed here, in type and extension, but only once the file
    // is known to carry REX data.
    path->setFileType(AIFFFileHandler::getREXType());
    path->appendExtension(false);
    auto* exported = new AudioFile(path, false);
    exported->takeOverFormat(file, false);
    for (const char* key : {"ChunkREX", "AudioREXSliceList", "MusicalPPQBase"})
        WzMedia::copyAttribute(&exported->getAttributes(), key, source);
    // The "REX File" type is only read by the registry; this file is made to
    // be written.
    exported->setWriteProtection(false);
    return exported;
}

// ---------------------------------------------------------------------------
// REX2Previewer

REX2Previewer::REX2Previewer(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !path) return;
    FStream* stream = files->openFile(path, kRead | kPassOn, nullptr);
    if (!stream) return;
    // The document reads the whole file into memory in its constructor, so the stream can be
    // closed right after.
    if (stream->isA("FFileStream")) document = new REX2Document(stream);
    files->closeFile(stream);
}

REX2Previewer::~REX2Previewer()
{
    delete document;
}

bool REX2Previewer::startPreview()
{
    return document && REX2Library::startPreview(document->handle) == REX2Library::kSuccess;
}

bool REX2Previewer::stopPreview()
{
    if (!document) return false;
    // As in stopREXPreview, the stop's answer is taken before five frames are rendered and
    // dropped.
    const bool stopped = REX2Library::stopPreview(document->handle) == REX2Library::kSuccess;
    float left[5], right[5];
    REX2Library::renderPreviewBatch(document->handle, 5, left, right);
    return stopped;
}

bool REX2Previewer::renderPreview(int32 frames, float** buffers)
{
    if (!document || !buffers || frames < 0) return false;
    return REX2Library::renderPreviewBatch(document->handle, frames, buffers[0],
                                           document->info.channels >= 2 ? buffers[1] : nullptr) ==
           REX2Library::kSuccess;
}
