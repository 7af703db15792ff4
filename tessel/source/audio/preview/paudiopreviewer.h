#pragma once
// The host's audio previewer. A stream plays through an AudioStreamPlayer
// on the mixer's preview channel: `play` makes the player, the stream
// renderer and the writer on the caller's thread, so that its answer says
// whether the preview runs; a worker thread then reads the section through
// the renderer, scales it by the volume value and writes it into the
// player; `stop` ends the worker and the player. The played count is the
// player's. The host classes answer the installed previewer under
// IAudioPreviewer's and IAudioPreviewer2's identifiers: the program's
// start-up installs one of these, a test its recording one.
//
// A medium's renderer plays through the mixer's preview channel itself: the
// channel reads it ahead into its time buffer, on this previewer's thread
// and on the engine's prefetch side, and the engine reads that per block.
// Where the mixer lends no preview channel it plays as a stream does. The
// end of a media preview, and the transport's start or stop that ends it,
// reach the previewer as a posted "Stop", handled on the GUI thread:
// neither the read-ahead nor a transport broadcast calls into the preview's
// state.

#include "audio/preview/iaudiopreviewer.h"
#include "base/values/ufloatvalue.h"

#include "transport/transport/itransport.h"

#include <atomic>
#include <thread>

class TTransport;
class QEBMixerDevice;
class QEBPreviewAudioChannel;
class QEBRenderer;
class AStreamRenderer;
class AudioAccessor;
class AudioStreamPlayer;

class PAudioPreviewer : public CmObject, public Veltraxon::IAudioPreviewer2
{
    CM_DECLARE_CLASS_IDENTITY(PAudioPreviewer, CmObject)

    PAudioPreviewer();
    PAudioPreviewer(const PAudioPreviewer&) = delete;
    PAudioPreviewer& operator=(const PAudioPreviewer&) = delete;
    ~PAudioPreviewer() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool play(AudioStream* stream, int64 from, int64 to, int64 length) override;
    bool scrub(AudioStream* stream, int64 from) override;
    bool setPosition(int64 frame) override;
    void stop() override;
    int32 getState() override;
    int64 getSamplesPlayed() override;
    void setClient(CmObject* client) override;
    CmObject* getClient() override { return client; }
    UValue* getVolumeValue() override { return &volume; }
    CmObject* getSubject() override { return this; }

    bool play(CmObject* media, int64 start, int64 length, bool matchEngineRate) override;
    bool setPaused(bool paused) override;
    void setLoop(bool loop) override;
    int64 getPosition() override;
    int64 getStart() override;
    int64 getLength() override;
    bool playSynced(CmObject* media, int64 position) override;
    void setOwner(int32 value) override { owner = value; }
    int32 getOwner() override { return owner; }
    bool setContextMode(bool context) override;

    // "Stop": stops, and answers it handled.
    bool notify(FMessage& message) override;
    // The transport whose start and stop end previews (not held). Null
    // follows none.
    void setTransport(TTransport* transport);
    // The program's previewer follows the global transport while a media
    // preview plays; it may go before the previewer.
    void followGlobalTransport(bool follow);

    // Bits of the preview's flags.
    enum PreviewFlag : int32
    {
        kFlagPlaying = 1,
        kFlagSynced = 2,
        kFlagLoop = 4,
        kFlagPaused = 16,
        kFlagContextRequest = 32,
        kFlagContext = 64,
    };
    int32 getPreviewFlags() const { return previewFlags.load(); }
    // The running preview (or the one being made) plays in context.
    bool isContextMode() const { return (previewFlags.load() & kFlagContext) != 0; }
    // No context renderer could be made: the preview plays on its own.
    void clearContextMode() { setFlags(0, kFlagContextRequest | kFlagContext); }

    // The volume value's changes reach the playing worker.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The frames of a scrub grain.
    static constexpr int64 kScrubGrain = 2048;

    // The previewer the host classes answer (one reference for the caller);
    // null before one is installed.
    static Veltraxon::IAudioPreviewer* getInstance();
    // Not held; answers the one installed before.
    static Veltraxon::IAudioPreviewer* install(Veltraxon::IAudioPreviewer* previewer);

private:
    // Hears the transport's start and stop; a member of its own, since the
    // listener's stop and the previewer's differ.
    class TransportListener final : public ITransport
    {
    public:
        explicit TransportListener(PAudioPreviewer& owner) : previewer(owner) {}
        bool start() override;
        bool stop() override;
        bool locate(const TTime&) override { return true; }
        bool setLocators(const TTime&, const TTime&) override { return true; }

    private:
        PAudioPreviewer& previewer;
    };

    bool start(AudioStream* stream, int64 from, int64 end, int64 grain);
    void run(AudioStream* stream, AStreamRenderer* renderer, AudioAccessor* writer, int64 from, int64 end,
             int64 grain);
    // Starts the worker over the renderer (held by the previewer until the
    // preview ends); false when no player takes it.
    bool startRenderer(QEBRenderer* made, int64 from);
    // Plays the renderer through the mixer's preview channel, whose
    // read-ahead this previewer's thread drives; false when the mixer lends
    // none.
    bool startOnChannel(QEBMixerDevice& mixer, QEBRenderer* made, int64 from);
    // Samples of the output stage behind the preview channel.
    int64 outputDelay() const;
    void runRenderer(QEBRenderer* made, AudioAccessor* writer, int32 channels, int64 from);
    // Ends the running preview without a notice: the worker, the player, the
    // renderer and any "Stop" still waiting for them.
    void endCurrent();
    void join();
    // From a transport broadcast, whichever thread it comes on.
    void transportRunning(bool runs);
    void postStop();
    void joinGlobal();
    void leaveGlobal();
    void setFlags(int32 on, int32 off);
    bool exportRenders() const;

    UFloatValue volume{0.0f, 1.0f};
    CmObject* client = nullptr;
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{false};
    std::atomic<AudioStreamPlayer*> player{nullptr};
    std::atomic<int64> playedBefore{0};
    std::atomic<int64> seekTo{-1};
    std::atomic<float> gain{1.0f};
    // The media preview's renderer, held while it plays; null for the
    // stream previews of IAudioPreviewer.
    QEBRenderer* renderer = nullptr;
    std::atomic<int32> previewFlags{0};
    // The position inside the section that played frame 0 stands for.
    std::atomic<int64> positionBase{0};
    int32 owner = 0;
    TTransport* transport = nullptr;
    // Hears what the worker plays, for its recorder; held until the join.
    QEBPreviewAudioChannel* heldChannel = nullptr;
    // The channel a renderer plays through (held), or null.
    QEBPreviewAudioChannel* channel = nullptr;
    TTransport* global = nullptr;
    bool followGlobal = false;
    TransportListener transportListener{*this};
};
