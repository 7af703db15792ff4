#include "audio/preview/paudiopreviewer.h"

#include "audio/preview/audiostreamplayer.h"
#include "audio/preview/qebrenderer.h"
#include "audio/streams/audioaccessor.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"

#include <algorithm>
#include <chrono>
#include <vector>

constinit const Veltraxon::FUID Veltraxon::IAudioPreviewer::iid =
    Veltraxon::FUID::fromHex("5B0E7C2A91D34F6A8C1E2B7D4F9A0C63");

Veltraxon::IAudioPreviewer* findAudioPreviewer()
{
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(Veltraxon::IAudioPreviewer::iid);
    if (!unknown) return nullptr;
    void* face = nullptr;
    if (unknown->queryInterface(Veltraxon::IAudioPreviewer::iid, &face) != Veltraxon::kResultOk)
        face = nullptr;
    unknown->release();
    return static_cast<Veltraxon::IAudioPreviewer*>(face);
}

namespace
{

Veltraxon::IAudioPreviewer* gInstalled = nullptr;
PAudioPreviewer* gProgramPreviewer = nullptr;

Veltraxon::FUnknown* previewerGetter()
{
    return PAudioPreviewer::getInstance();
}

// The program's own previewer, from start-up to shut-down.
void installProgramPreviewer()
{
    if (gProgramPreviewer) return;
    gProgramPreviewer = new PAudioPreviewer;
    PAudioPreviewer::install(gProgramPreviewer);
}

void releaseProgramPreviewer()
{
    if (!gProgramPreviewer) return;
    if (gInstalled == gProgramPreviewer) PAudioPreviewer::install(nullptr);
    gProgramPreviewer->stop();
    gProgramPreviewer->releaseRef();
    gProgramPreviewer = nullptr;
}

FInitializer gPreviewerStart(&installProgramPreviewer, "PAudioPreviewer");
FTerminator gPreviewerEnd(&releaseProgramPreviewer, "PAudioPreviewer");

void registerPreviewer()
{
    FHostClasses::registerClass(Veltraxon::IAudioPreviewer::iid, &previewerGetter);
}

struct PreviewerRegistration
{
    PreviewerRegistration() { FHostClasses::addRegistrar(&registerPreviewer); }
} gPreviewerRegistration;

constexpr int32 kBlockFrames = 4096;

void floatFormat(AudioAccessor& accessor)
{
    accessor.setSampleFormat(AudioCoding::kFloat);
    accessor.setSampleSize(32);
    accessor.setFrameFormat(0);
}

} // namespace

PAudioPreviewer::PAudioPreviewer()
{
    volume.setFloatValue(1.0f, false);
    volume.setImmediateNotify(true);
    volume.addDependent(this);
}

PAudioPreviewer::~PAudioPreviewer()
{
    stop();
    volume.removeDependent(this);
}

void PAudioPreviewer::update(CmObject* sender, int32 code)
{
    if (sender == &volume)
        gain.store(volume.getFloatValue());
    else
        CmObject::update(sender, code);
}

tresult PAudioPreviewer::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioPreviewer::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAudioPreviewer*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

Veltraxon::IAudioPreviewer* PAudioPreviewer::getInstance()
{
    Veltraxon::IAudioPreviewer* answer = gInstalled;
    if (answer) answer->addRef();
    return answer;
}

QUIVRA_SEAM(pAudioPreviewerInstallSeam, "PAudioPreviewer::install", "tessel_audio");

Veltraxon::IAudioPreviewer* PAudioPreviewer::install(Veltraxon::IAudioPreviewer* previewer)
{
    pAudioPreviewerInstallSeam.setInstalled(previewer != nullptr);
    Veltraxon::IAudioPreviewer* before = gInstalled;
    gInstalled = previewer;
    return before;
}

void PAudioPreviewer::setClient(CmObject* newClient)
{
    if (client == newClient) return;
    client = newClient;
    changed(1);
}

bool PAudioPreviewer::play(AudioStream* stream, int64 from, int64 to, int64 length)
{
    stop();
    if (!stream || to <= from || from < 0) return false;
    int64 frames = to - from;
    if (length >= 0) frames = std::min(frames, length);
    if (frames <= 0) return false;
    return start(stream, from, from + frames, 0);
}

bool PAudioPreviewer::scrub(AudioStream* stream, int64 from)
{
    stop();
    if (!stream || from < 0) return false;
    const int64 end = stream->getFrameCount();
    if (from >= end) return false;
    return start(stream, from, end, kScrubGrain);
}

bool PAudioPreviewer::setPosition(int64 frame)
{
    if (!running.load() || frame < 0) return false;
    seekTo.store(frame);
    return true;
}

bool PAudioPreviewer::start(AudioStream* stream, int64 from, int64 end, int64 grain)
{
    AudioStreamPlayer* made = AudioStreamPlayer::create(stream->getChannels());
    if (!made) return false;
    auto* renderer = new AStreamRenderer(stream, from, end - from, this, false);
    auto* writer = new AudioAccessor(made, 15, 1);
    if (!renderer->hasAccessor() || !writer->isValid())
    {
        renderer->releaseRef();
        writer->releaseRef();
        made->releaseRef();
        return false;
    }
    floatFormat(*writer);
    stream->retain();
    player.store(made);
    cancel.store(false);
    seekTo.store(-1);
    running.store(true);
    playedBefore.store(0);
    worker = std::thread([=, this] { run(stream, renderer, writer, from, end, grain); });
    return true;
}

void PAudioPreviewer::run(AudioStream* stream, AStreamRenderer* renderer, AudioAccessor* writer, int64 from,
                          int64 end, int64 grain)
{
    AudioStreamPlayer* made = player.load();
    // A grain at a time while scrubbing; else all up to the end.
    auto budgetFrom = [&](int64 position)
    { return std::max<int64>(0, grain > 0 ? std::min(grain, end - position) : end - position); };
    int64 left = budgetFrom(from);
    int64 at = from;
    const int32 channels = std::max<int32>(1, stream->getChannels());
    std::vector<float> planes(static_cast<size_t>(kBlockFrames) * channels);
    std::vector<float*> buffers;
    for (int32 c = 0; c < channels; ++c)
        buffers.push_back(planes.data() + static_cast<size_t>(c) * kBlockFrames);
    std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
    while (!cancel.load() && made->isRunning())
    {
        if (const int64 moved = seekTo.exchange(-1); moved >= 0)
        {
            at = std::min(moved, end);
            renderer->seek(at);
            left = budgetFrom(at);
        }
        if (left <= 0)
        {
            if (grain <= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const int32 count = static_cast<int32>(std::min<int64>(kBlockFrames, left));
        const int64 before = renderer->getPosition();
        const bool filled = renderer->fill(at, at + count, static_cast<int16>(channels), buffers.data());
        const int32 read = filled ? static_cast<int32>(renderer->getPosition() - before) : 0;
        if (read <= 0)
        {
            if (grain <= 0) break;
            left = 0;
            continue;
        }
        const float factor = gain.load();
        for (int32 f = 0; f < read; ++f)
            for (int32 c = 0; c < channels; ++c)
                block[static_cast<size_t>(f) * channels + c] = buffers[c][f] * factor;
        if (writer->writeFrames(read, block.data(), grain <= 0 && read == left) <= 0) break;
        left -= read;
        at += read;
    }
    if (!cancel.load() && grain <= 0) made->waitUntilPlayed(true);
    playedBefore.store(made->getPlayedFrames());
    renderer->releaseRef();
    writer->releaseRef();
    // The player is released by join, on the thread that stops: `stop` may
    // still be telling it to stop.
    stream->releaseRef();
    running.store(false);
    deferChanged(1);
}

void PAudioPreviewer::join()
{
    if (worker.joinable()) worker.join();
    if (AudioStreamPlayer* done = player.exchange(nullptr)) done->releaseRef();
}

void PAudioPreviewer::stop()
{
    cancel.store(true);
    if (AudioStreamPlayer* current = player.load()) current->stop();
    join();
}

int32 PAudioPreviewer::getState()
{
    return running.load() ? kPlaying : 0;
}

int64 PAudioPreviewer::getSamplesPlayed()
{
    if (running.load())
        if (AudioStreamPlayer* current = player.load()) return current->getPlayedFrames();
    return playedBefore.load();
}
