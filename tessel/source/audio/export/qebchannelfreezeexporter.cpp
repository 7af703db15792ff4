#include "audio/export/qebchannelfreezeexporter.h"

#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/export/qebopfreezeexporter.h"
#include "audio/files/audiofile.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/strings/fstring.h"
#include "gui/dialogs/ualert.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{

// Silence and gaps are written in pieces of this many frames.
constexpr int32 kSilenceChunk = 4096;

int64 framesOf(double seconds, double rate)
{
    return static_cast<int64>(std::llround(seconds * rate));
}

} // namespace

QebChannelFreezeExporter::QebChannelFreezeExporter(FPath* target, QEBChannel* frozen)
    : path(target), channel(frozen)
{
    if (path) path->addRef();
}

QebChannelFreezeExporter::~QebChannelFreezeExporter()
{
    closeFile();
    if (file) file->releaseRef();
    file = nullptr;
    if (path) path->releaseRef();
}

// ---------------------------------------------------------------------------
// The file

bool QebChannelFreezeExporter::createFile(int32 channels, double sampleRate)
{
    if (file) file->releaseRef();
    file = new AudioFile(path, true);
    file->setChannels(channels);
    file->setSampleSize(32);
    file->setSampleFormat(AudioCoding::kFloat);
    file->setSampleRate(static_cast<float>(sampleRate));
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    if (!access) return false;
    std::lock_guard<std::mutex> guard(writerLock);
    writer = new AudioAccessor(access, 1, true);
    writer->setSampleSize(32);
    writer->setSampleFormat(AudioCoding::kFloat);
    channelCount = channels;
    written.store(0);
    writeFailed.store(false);
    return true;
}

// Called with the writer lock held.
bool QebChannelFreezeExporter::writeSilence(int64 frames)
{
    if (!writer) return false;
    std::vector<float> zeros(static_cast<size_t>(kSilenceChunk) * static_cast<size_t>(channelCount), 0.0f);
    while (frames > 0)
    {
        const auto piece = static_cast<int32>(std::min<int64>(frames, kSilenceChunk));
        if (writer->writeFrames(piece, zeros.data(), true) != piece) return false;
        frames -= piece;
        written.fetch_add(piece);
    }
    return true;
}

void QebChannelFreezeExporter::closeFile()
{
    std::lock_guard<std::mutex> guard(writerLock);
    // The accessor owns the access stream: releasing it completes the file.
    if (writer) writer->releaseRef();
    writer = nullptr;
}

void QebChannelFreezeExporter::fail(const char16* text)
{
    errorText = text ? text : u"";
    closeFile();
    if (file)
    {
        file->deleteFiles();
        file->releaseRef();
        file = nullptr;
    }
    Veltraxon::String message;
    Veltraxon::String name(channel ? channel->getName() : Veltraxon::String(u""));
    name.toWideString();
    message.printf(u"%s\n%s", text ? text : u"", name.text16() ? name.text16() : u"");
    message.toWideString();
    UAlert::showMessage(message.text16(), u"OK");
}

// ---------------------------------------------------------------------------
// Rendering

bool QebChannelFreezeExporter::render(double start, double length, double end)
{
    errorText.clear();
    QebProcessChannel* unit = channel ? channel->getProcessChannel() : nullptr;
    QebProcessRoot* root = unit ? unit->getRoot() : nullptr;
    if (!path || !root)
    {
        fail(u"Freeze is not possible: the channel has no processing.");
        return false;
    }
    const double rate = root->getSampleRate();
    const int64 from = framesOf(start, rate);
    const int64 to = framesOf(std::max(end, start + length), rate);
    if (!(length > 0.0) || from < 0 || to <= from)
    {
        fail(u"Freeze is not possible: the range is empty.");
        return false;
    }
    endFrame = to;

    auto* exporter = new QebOpFreezeExporter(u"channel freeze exporter", this);
    exporter->setExportRange(from, to);
    unit->setFreezeExporter(exporter);
    // The unit's new operator takes part from the order built on resume.
    root->flushPendingResumes();

    const int32 channels = exporter->getMainInputChannels();
    bool ok = channels > 0 && createFile(channels, rate);
    if (!ok)
    {
        unit->setFreezeExporter(nullptr);
        exporter->releaseRef();
        root->flushPendingResumes();
        fail(u"Could not create the freeze file.");
        return false;
    }
    // The timeline before the range: silence, so that file frames are samples.
    {
        std::lock_guard<std::mutex> guard(writerLock);
        ok = writeSilence(from);
    }

    if (ok)
    {
        // Nothing plays the blocks in real time, so the read-ahead cannot
        // keep up on its own: the render loads the windows itself, with the
        // preload thread's passes held meanwhile: beside the blocks on the
        // loader threads when it renders on several, whole once half of one
        // is used when on one.
        QEBPreloadThread::PauseGuard pause;
        root->setDisabled(true);
        root->flushPendingResumes();
        root->setOfflinePosition(from);
        while (ok && root->getOfflinePosition() < to)
        {
            ok = exporter->waitForRoom() && !writeFailed.load();
            if (!ok) break;
            QEBPreloadThread::instance().loadAhead(root->getOfflinePosition(), root->getOfflineBlockSize(),
                                                     root->getThreadCount());
            root->processOffline();
        }
        // Before the windows are left to the preload thread again.
        QEBPreloadThread::instance().finishLoadAhead();
        // The export thread hands on what the ring still holds.
        ok = ok && exporter->waitUntilDrained(std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(kDrainTimeoutMs));
        ok = ok && exporter->isDrained() && !exporter->isFailed() && !writeFailed.load();
        exporter->finish();
        root->setDisabled(false);
    }
    unit->setFreezeExporter(nullptr);
    exporter->releaseRef();
    root->flushPendingResumes();

    // A block past the range may have stopped short of the end: pad it.
    if (ok && written.load() < to)
    {
        std::lock_guard<std::mutex> guard(writerLock);
        ok = writeSilence(to - written.load());
    }
    if (!ok)
    {
        fail(u"Could not write the freeze file.");
        return false;
    }
    closeFile();
    file->releaseRef();
    file = nullptr;

    // The finished file, opened for reading, becomes the player's stream.
    auto* stream = new AudioFile(path);
    if (!stream->isValid() || stream->getFrameCount() != to)
    {
        stream->deleteFiles();
        stream->releaseRef();
        fail(u"Could not write the freeze file.");
        return false;
    }
    channel->createFreezePlayer(stream);
    stream->releaseRef();
    return true;
}

bool QebChannelFreezeExporter::process(int64 startPosition, int64 endPosition, float** channelBuffers,
                                       int32 frameCount, CmObject* /*exportBus*/)
{
    std::lock_guard<std::mutex> guard(writerLock);
    if (!writer || writeFailed.load()) return false;
    const int64 at = written.load();
    // A block behind what is written adds nothing; a gap is silence.
    int32 skip = 0;
    if (startPosition < at) skip = static_cast<int32>(std::min<int64>(at - startPosition, frameCount));
    if (startPosition > at && !writeSilence(startPosition - at))
    {
        writeFailed.store(true);
        return false;
    }
    const int64 last = std::min<int64>(endPosition, endFrame);
    const auto frames = static_cast<int32>(std::max<int64>(0, last - (startPosition + skip)));
    if (frames <= 0) return true;
    interleaved.resize(static_cast<size_t>(frames) * static_cast<size_t>(channelCount));
    for (int32 f = 0; f < frames; ++f)
        for (int32 c = 0; c < channelCount; ++c)
            interleaved[static_cast<size_t>(f) * static_cast<size_t>(channelCount) + static_cast<size_t>(c)] =
                channelBuffers[c] ? channelBuffers[c][skip + f] : 0.0f;
    if (writer->writeFrames(frames, interleaved.data(), true) != frames)
    {
        writeFailed.store(true);
        return false;
    }
    written.fetch_add(frames);
    return true;
}

void QebChannelFreezeExporter::getProgressText(Veltraxon::String& caption, Veltraxon::String& text)
{
    caption.assign(u"Freeze Channel");
    text = channel ? Veltraxon::String(channel->getName()) : Veltraxon::String(u"");
}
