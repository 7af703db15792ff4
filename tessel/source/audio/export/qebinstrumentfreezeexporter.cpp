#include "audio/export/qebinstrumentfreezeexporter.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/export/qebopfreezeexporter.h"
#include "audio/files/audiofile.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"

#include <algorithm>
#include <chrono>
#include <cmath>

QebInstrumentFreezeExporter::QebInstrumentFreezeExporter(ASynthSlot& owner, FPath* freezeFolder,
                                                         const std::vector<QEBSynthChannel*>& channels)
    : slot(owner), folder(freezeFolder)
{
    if (folder) folder->addRef();
    // The files are named after the instrument and its rack place.
    Veltraxon::String plugin = slot.pluginName();
    if (plugin.isEmpty()) plugin = Veltraxon::String(u"Instrument");
    baseName.printf(u"%s %d", plugin.text16(), slot.getIndex() + 1);
    baseName.toWideString();
    for (int32 i = 0; i < slot.countOutputs(); ++i)
        for (QEBSynthChannel* channel : channels)
            if (channel && slot.getOutputChannel(i) == channel)
            {
                auto entry = std::make_unique<Output>();
                entry->output = i;
                entry->channel = channel;
                outputs.push_back(std::move(entry));
            }
}

QebInstrumentFreezeExporter::~QebInstrumentFreezeExporter()
{
    for (auto& entry : outputs)
    {
        if (entry->tap)
        {
            // The tap's thread is joined as the tap goes; it writes nothing after.
            if (QebProcessChannel* unit = entry->channel ? entry->channel->getProcessChannel() : nullptr)
                unit->setFreezeExporter(nullptr);
            entry->tap->releaseRef();
            entry->tap = nullptr;
        }
        closeFile(*entry, false);
    }
    if (folder) folder->releaseRef();
}

QebInstrumentFreezeExporter::Output* QebInstrumentFreezeExporter::find(int32 output)
{
    for (auto& entry : outputs)
        if (entry->output == output) return entry.get();
    return nullptr;
}

std::string QebInstrumentFreezeExporter::filePath(int32 output) const
{
    std::string base;
    if (auto* native = dynamic_cast<FNPath*>(folder)) native->toNative(base);
    Veltraxon::String name;
    name.printf(u"%s Freeze %d.wav", baseName.text16() ? baseName.text16() : u"", output + 1);
    name.toMultiByte();
    // A name never leaves the folder.
    std::string file = name.text8() ? name.text8() : "Freeze.wav";
    std::replace(file.begin(), file.end(), '/', '_');
    return base.empty() ? std::string() : base + "/" + file;
}

bool QebInstrumentFreezeExporter::openFile(int32 output, int32 channels, double rate)
{
    Output* entry = find(output);
    const std::string target = filePath(output);
    if (!entry || target.empty() || channels < 1 || rate <= 0.0) return false;
    closeFile(*entry, false);
    const std::string partial = target.substr(0, target.size() - 4) + ".part.wav";
    // Held by the file, which outlives this call.
    auto* path = new FNPath(FNPath::fromNative(partial, FPath::kFile));
    auto* file = new AudioFile(path, true);
    path->releaseRef();
    file->setChannels(static_cast<int16>(channels));
    file->setSampleSize(32);
    file->setSampleFormat(AudioCoding::kFloat);
    file->setSampleRate(static_cast<float>(rate));
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    if (!access)
    {
        file->releaseRef();
        return false;
    }
    auto* accessor = new AudioAccessor(access, 1, true);
    accessor->setSampleSize(32);
    accessor->setSampleFormat(AudioCoding::kFloat);
    entry->file = file;
    entry->accessor = accessor;
    entry->channels = channels;
    entry->failed = false;
    return true;
}

bool QebInstrumentFreezeExporter::writeFrames(int32 output, const float* const* buffers, int32 frames)
{
    Output* entry = find(output);
    if (!entry || !entry->accessor || entry->failed || !buffers || frames < 0) return false;
    entry->interleaved.resize(static_cast<size_t>(frames) * static_cast<size_t>(entry->channels));
    for (int32 f = 0; f < frames; ++f)
        for (int32 c = 0; c < entry->channels; ++c)
            entry->interleaved[static_cast<size_t>(f) * static_cast<size_t>(entry->channels) +
                               static_cast<size_t>(c)] = buffers[c] ? buffers[c][f] : 0.0f;
    if (frames > 0 && entry->accessor->writeFrames(frames, entry->interleaved.data(), false) != frames)
        entry->failed = true;
    return !entry->failed;
}

void QebInstrumentFreezeExporter::closeFile(Output& entry, bool keep)
{
    if (entry.accessor)
    {
        entry.accessor->releaseRef();
        entry.accessor = nullptr;
    }
    if (!entry.file) return;
    if (!keep)
        if (FNFileSystem* files = FNFileSystem::instance()) files->removeFile(entry.file->getPath());
    entry.file->releaseRef();
    entry.file = nullptr;
}

bool QebInstrumentFreezeExporter::writeSilence(int32 output, int64 frames)
{
    Output* entry = find(output);
    if (!entry || frames < 0) return false;
    std::vector<float> silence(4096, 0.0f);
    std::vector<const float*> buffers(static_cast<size_t>(entry->channels), silence.data());
    for (int64 done = 0; done < frames;)
    {
        const int32 count = static_cast<int32>(std::min<int64>(4096, frames - done));
        if (!writeFrames(output, buffers.data(), count)) return false;
        done += count;
    }
    return true;
}

bool QebInstrumentFreezeExporter::completeFile(int32 output)
{
    Output* entry = find(output);
    if (!entry || !entry->file || entry->failed)
    {
        if (entry) closeFile(*entry, false);
        return false;
    }
    FPath* partial = entry->file->getPath();
    partial->addRef();
    // The accessor's end writes the header; only then is the file renamed.
    closeFile(*entry, true);
    const std::string target = filePath(output);
    const std::string finalName = target.substr(target.rfind('/') + 1);
    Veltraxon::String name(finalName.c_str());
    name.toWideString();
    FNFileSystem* files = FNFileSystem::instance();
    FNPath done = FNPath::fromNative(target, FPath::kFile);
    if (files) files->removeFile(&done);
    const bool renamed = files && files->rename(partial, name.text16());
    if (!renamed && files) files->removeFile(partial);
    partial->releaseRef();
    if (!renamed) return false;
    auto* donePath = new FNPath(done);
    auto* frozen = new AudioFile(donePath, false);
    donePath->releaseRef();
    const bool made = slot.createFreezePlayer(output, frozen) != nullptr;
    frozen->releaseRef();
    return made;
}

bool QebInstrumentFreezeExporter::process(int64 /*startPosition*/, int64 /*endPosition*/,
                                          float** channelBuffers, int32 frameCount, CmObject* exportBus)
{
    for (auto& entry : outputs)
        if (static_cast<CmObject*>(entry->tap) == exportBus)
            return writeFrames(entry->output, channelBuffers, frameCount);
    return false;
}

bool QebInstrumentFreezeExporter::render(double start, double length, double renderEnd)
{
    QebProcessRoot* root = QebProcessRoot::instance();
    if (!root || outputs.empty() || length <= 0.0 || renderEnd < start + length || !folder || start < 0.0)
        return false;
    const double rate = root->getSampleRate() > 0.0 ? root->getSampleRate() : 44100.0;
    const int64 from = static_cast<int64>(std::llround(start * rate));
    const int64 to = static_cast<int64>(std::llround(renderEnd * rate));
    if (to <= from) return false;

    // A tap on each output channel, and its file.
    for (auto& entry : outputs)
    {
        QebProcessChannel* unit = entry->channel ? entry->channel->getProcessChannel() : nullptr;
        const int32 width = entry->channel ? entry->channel->getArrangement()->getSpeakerCount() : 0;
        if (!unit || width < 1 || !openFile(entry->output, width, rate)) return false;
        // The player reads file frames as timeline samples: silence up to the range.
        if (!writeSilence(entry->output, from)) return false;
        auto* tap = new QebOpFreezeExporter(u"instrument freeze exporter", this);
        ASpeakerArrangement input(*entry->channel->getArrangement());
        ASpeakerArrangement output(*entry->channel->getArrangement());
        tap->setArrangement(input, output);
        tap->setExportRange(from, to);
        entry->tap = tap;
        unit->setFreezeExporter(tap);
    }
    // The taps take part from the order built on resume.
    root->flushPendingResumes();

    // Nothing plays the blocks in real time: the render steps the engine
    // itself, block by block, from the range's start.
    bool ok = true;
    {
        QEBPreloadThread::PauseGuard pause;
        root->setDisabled(true);
        root->flushPendingResumes();
        root->setOfflinePosition(from);
        while (ok && root->getOfflinePosition() < to)
        {
            for (auto& entry : outputs)
                if (!entry->tap->waitForRoom() || entry->tap->isFailed() || entry->failed) ok = false;
            if (!ok) break;
            // The windows are topped up beside the blocks by the loader
            // threads when it renders on several (whole once half of one is
            // used when on one).
            QEBPreloadThread::instance().loadAhead(root->getOfflinePosition(), root->getOfflineBlockSize(),
                                                     root->getThreadCount());
            root->processOffline();
        }
        // Before the windows are left to the preload thread again.
        QEBPreloadThread::instance().finishLoadAhead();
        // The export threads hand on what the rings still hold.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainTimeoutMs);
        for (auto& entry : outputs)
            ok = ok && entry->tap->waitUntilDrained(deadline);
        root->setDisabled(false);
    }

    for (auto& entry : outputs)
    {
        ok = ok && entry->tap->isDrained() && !entry->tap->isFailed() && !entry->failed;
        entry->tap->finish();
        if (QebProcessChannel* unit = entry->channel->getProcessChannel()) unit->setFreezeExporter(nullptr);
        entry->tap->releaseRef();
        entry->tap = nullptr;
    }
    root->flushPendingResumes();
    if (!ok) return false;
    for (auto& entry : outputs)
        if (!completeFile(entry->output)) return false;
    return true;
}

void QebInstrumentFreezeExporter::getProgressText(Veltraxon::String& caption, Veltraxon::String& text)
{
    caption.assign(u"Freeze Channel");
    text = baseName;
}
