#include "audio/preview/paudiopreviewer.h"

#include "audio/preview/audiostreamplayer.h"
#include "audio/streams/audioaccessor.h"
#include "base/notify/fhostclasses.h"

#include <algorithm>
#include <vector>

constinit const Veltraxon::FUID Veltraxon::IAudioPreviewer::iid =
    Veltraxon::FUID::fromHex("5B0E7C2A91D34F6A8C1E2B7D4F9A0C63");

namespace
{

Veltraxon::IAudioPreviewer* gInstalled = nullptr;

Veltraxon::FUnknown* previewerGetter()
{
    return PAudioPreviewer::getInstance();
}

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
    static PAudioPreviewer* own = nullptr;
    Veltraxon::IAudioPreviewer* answer = gInstalled;
    if (!answer)
    {
        // Lives until the program ends.
        if (!own) own = new PAudioPreviewer;
        answer = own;
    }
    answer->addRef();
    return answer;
}

void PAudioPreviewer::install(Veltraxon::IAudioPreviewer* previewer)
{
    gInstalled = previewer;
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
    if (!stream || to <= from) return false;
    int64 frames = to - from;
    if (length >= 0) frames = std::min(frames, length);
    stream->retain();
    cancel.store(false);
    running.store(true);
    playedBefore.store(0);
    worker = std::thread([this, stream, from, frames] { run(stream, from, frames); });
    return true;
}

void PAudioPreviewer::run(AudioStream* stream, int64 from, int64 frames)
{
    AudioStreamPlayer* made = AudioStreamPlayer::create(stream->getChannels());
    if (made)
    {
        player.store(made);
        AudioAccessor reader(stream, AudioCoding::kRead, 1);
        AudioAccessor writer(made, 15, 1);
        if (reader.isValid() && writer.isValid())
        {
            floatFormat(reader);
            floatFormat(writer);
            reader.setPosition(from);
            const int32 channels = std::max<int32>(1, stream->getChannels());
            std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
            int64 left = frames;
            while (left > 0 && !cancel.load() && made->isRunning())
            {
                const int32 count = static_cast<int32>(std::min<int64>(kBlockFrames, left));
                const int32 read = reader.readFrames(count, block.data());
                if (read <= 0) break;
                const float factor = gain.load();
                if (factor != 1.0f)
                    for (size_t i = 0; i < static_cast<size_t>(read) * channels; ++i)
                        block[i] *= factor;
                if (writer.writeFrames(read, block.data(), read == left) <= 0) break;
                left -= read;
            }
            if (!cancel.load()) made->waitUntilPlayed(true);
        }
        playedBefore.store(made->getPlayedFrames());
        // Released by join, on the thread that stops: `stop` may still be
        // telling it to stop.
    }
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
