#pragma once
// Renderers: what a preview plays, block by block, into one float buffer per
// output channel. QEBRenderer holds the section [start, start + length) of
// its source, the position inside it and the loop, finished and synced
// flags; AStreamRenderer plays a section of an audio stream,
// QEBOutputRenderer one of a playlist of segments.
//
// `position` counts frames from the section's start; `seek` takes a frame
// of the stream, so that a section that starts later is sought the same way
// as one that starts at 0.
//
// Threads: the previewer makes, attaches, seeks and flags a renderer on the
// GUI thread while the preview side calls `fill`. `fill` reads files, so it
// is not for the audio thread's own block: it runs where disk reads may wait
// (the preview's worker or the prefetch side). The section and the read
// state are guarded by a lock of the renderer's own; the flags and the
// position are atomic, so that the GUI reads them without it.

#include "audio/channels/iaudiochannel.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/object/cmobject.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <mutex>
#include <vector>

class AudioAccessor;
class AudioFileHandler;
class AudioStream;
class ITransposeContext;
class PAudioClip;
class PAudioSegment;

class QEBRenderer : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QEBRenderer, CmObject)

public:
    enum Flag : int32
    {
        kLoop = 2,
        kFinished = 4,
        // The caller of `fill` gives the position instead of the renderer
        // advancing by itself.
        kSynced = 8,
    };

    // `previewer` is told nothing by the renderer itself and is not held: it
    // is whom the preview side names when the renderer has finished.
    QEBRenderer(int64 start, int64 length, CmObject* previewer);
    QEBRenderer(const QEBRenderer&) = delete;
    QEBRenderer& operator=(const QEBRenderer&) = delete;
    CmObject* clone() const override { return nullptr; }

    // Unless synced: `position` becomes the value.
    virtual void seek(int64 position);
    virtual bool canSeek() { return true; }
    // The arrangement of what it plays; false when it cannot tell.
    virtual bool getArrangement(ASpeakerArrangement& out) = 0;
    // The arrangement of the channel it feeds; `fill` spreads its source's
    // speakers onto these. An empty one takes the source's channels in order.
    virtual void attach(const ASpeakerArrangement& output);
    virtual int64 getContextPosition() { return 0; }
    virtual void setContextTime(int64 /*samples*/) QUIVRA_NONBLOCKING {}
    // `to - from` frames into `count` buffers. False when it cannot deliver
    // (the buffers are then left as they were); a finished renderer answers
    // silence and true.
    virtual bool fill(int64 from, int64 to, int16 count, float** buffers) = 0;

    int64 getPosition() const { return position.load(std::memory_order_acquire); }
    int64 getStart() const;
    int64 getLength() const;
    int32 getFlags() const { return flags.load(std::memory_order_acquire); }
    bool hasFlag(int32 flag) const { return (getFlags() & flag) != 0; }
    void setFlag(int32 flag, bool on);
    bool isFinished() const { return hasFlag(kFinished); }
    CmObject* getPreviewer() const { return previewer; }

protected:
    mutable std::mutex lock;
    std::atomic<int64> position{0};
    int64 start;
    int64 length;
    std::atomic<int32> flags{0};
    CmObject* previewer;
    ASpeakerArrangement arrangement;
};

class AStreamRenderer : public QEBRenderer
{
    CM_DECLARE_CLASS_IDENTITY(AStreamRenderer, QEBRenderer)

public:
    // Frames read from the stream in one refill.
    static constexpr int32 kRefillFrames = 44100;
    // The most output channels a fill maps.
    static constexpr int32 kMaxChannels = 32;

    // A length of 0 or less plays to the end of the stream. With
    // `matchEngineRate` the section is read at the engine's rate (start and
    // length are given at the stream's), and a file that plays by itself
    // plays through its own source.
    AStreamRenderer(AudioStream* stream, int64 start, int64 length, CmObject* previewer,
                    bool matchEngineRate);
    ~AStreamRenderer() override;

    // A frame past the section's end, or no accessor, or synced: ignored. A
    // frame before the start grows the section backwards; a frame before the
    // end makes a finished renderer play on.
    void seek(int64 frame) override;
    bool canSeek() override;
    bool getArrangement(ASpeakerArrangement& out) override;
    void attach(const ASpeakerArrangement& output) override;
    bool fill(int64 from, int64 to, int16 count, float** buffers) override;

    AudioStream* getStream() const { return stream; }
    bool hasDirectSource() const { return directSource != nullptr; }
    bool hasAccessor() const { return accessor != nullptr; }
    // Accessor reads so far: refills, and synced reads.
    int64 getReadCount() const { return reads.load(std::memory_order_relaxed); }

private:
    bool fillDirect(int32 frames, int16 count, float** buffers);
    void fillSynced(int64 from, int32 frames, int16 count, float** buffers);
    void fillFromRefills(int32 frames, int16 count, float** buffers);
    // Which source channel each output takes (-1 silence) for `count`
    // outputs; made again when the count or the arrangement changes.
    const int32* channelMap(int16 count);
    void spread(const float* interleaved, int32 frames, int32 outOffset, int16 count, float** buffers);
    void emptyBuffer()
    {
        available = 0;
        readIndex = 0;
    }

    AudioStream* stream;
    AudioAccessor* accessor = nullptr;
    AudioFileHandler* directSource = nullptr;
    int32 sourceChannels = 1;
    ASpeakerArrangement sourceArrangement;
    std::vector<float> buffer;
    int32 available = 0;
    int32 readIndex = 0;
    int32 map[kMaxChannels] = {};
    int16 mapCount = -1;
    std::atomic<int64> reads{0};
};

// Reads what a playlist's segments hold for a range of playlist time
// (sample t is the time t / the rate) into float buffers: gaps are silence,
// each segment at its offset and volume. Each segment is read through an
// accessor of the reader's own, since the track that owns the segments may
// be reading them through theirs on its loader at the same time.
class QebPlaylistReader
{
public:
    // Reads from at most this many frames at once.
    static constexpr int32 kReadFrames = 8192;

    // The playlist is not held. A rate of 0 or less is the engine's.
    explicit QebPlaylistReader(Veltraxon::IAudioPlaylist* playlist, double rate = 0.0);
    QebPlaylistReader(const QebPlaylistReader&) = delete;
    QebPlaylistReader& operator=(const QebPlaylistReader&) = delete;
    ~QebPlaylistReader();

    // [from, to) into the buffers from `outOffset` on; what no segment
    // covers, or cannot be read, is silence.
    void render(int64 from, int64 to, int16 count, float** buffers, int32 outOffset);
    // Lets go of the accessors of every segment but `kept` (null: all).
    void forgetAllBut(const PAudioSegment* kept);
    int32 countReaders() const { return static_cast<int32>(readers.size()); }
    int64 samples(double seconds) const;
    double getRate() const { return rate; }

private:
    void readSegment(PAudioSegment& segment, int64 frame, int64 frames, int16 count, float** buffers,
                     int32 outOffset);
    AudioAccessor* accessorFor(PAudioSegment& segment);

    Veltraxon::IAudioPlaylist* playlist;
    double rate = 44100.0;
    struct Reader
    {
        PAudioSegment* segment; // held
        AudioAccessor* accessor;
    };
    std::vector<Reader> readers;
    std::vector<float> scratch;
};

// Plays a playlist of segments (the segments of an audio event or part) in
// playlist time: sample t is the playlist's time t / the engine's rate, and
// the section is a range of that time.
class QEBOutputRenderer : public QEBRenderer
{
    CM_DECLARE_CLASS_IDENTITY(QEBOutputRenderer, QEBRenderer)

public:
    static constexpr int32 kReadFrames = QebPlaylistReader::kReadFrames;

    // The playlist is held. A length of 0 or less plays from `start` to the
    // end of its last segment.
    QEBOutputRenderer(Veltraxon::IAudioPlaylist* playlist, int64 start, int64 length, CmObject* previewer);
    ~QEBOutputRenderer() override;

    // As AStreamRenderer's: a sample of playlist time; one before the start
    // grows the section backwards, one past its end is ignored.
    void seek(int64 sample) override;
    // That of its widest segment's stream; false for a playlist without one.
    bool getArrangement(ASpeakerArrangement& out) override;
    // False with fewer than one buffer, and for a count of buffers unlike its
    // arrangement's (the attached one, or its own when that is empty).
    bool fill(int64 from, int64 to, int16 count, float** buffers) override;

    // The end of the last segment, in seconds.
    double getDuration() const { return duration; }
    double getSampleRate() const { return reader.getRate(); }

private:
    int64 samples(double seconds) const { return reader.samples(seconds); }

    Veltraxon::IAudioPlaylist* playlist;
    double duration = 0.0;
    ASpeakerArrangement ownArrangement;
    QebPlaylistReader reader;
};

// Plays a loop file in the project's tempo and key while the transport
// runs: `fill` takes project time, and the renderer answers itself, as a
// playlist, which loop of the file sounds at a time. Loops of `beats` beats
// start on whole beats; with the cycle on they line up with its start. Each
// loop is a warp stream over the file (stretched to the loop's span at the
// project's tempo, pitched by the project's key against the file's root
// key), wrapped in a segment that lies on the loop's time.
//
// The file's warp scale ("Scale", two tabs: frame 0 at beat 0 and the last
// frame at the file's length in beats at its own tempo) and root key
// ("RootKey") sit on a clip of the renderer's own.
//
// Threads: `fill` and the playlist's answers run on the preview side under
// the renderer's lock; `setContextTime` is atomic, `getContextPosition`
// asks only the transport's atomic conversions.
class QebContextPreviewPlaylist : public QEBRenderer, public Veltraxon::IAudioPlaylist
{
    CM_DECLARE_CLASS_IDENTITY(QebContextPreviewPlaylist, QEBRenderer)

public:
    // The warp stream's grain size, precision, overlap and variance.
    static constexpr double kGrainSize = 1740.0;
    static constexpr double kPrecision = 3.0;
    static constexpr double kOverlap = 0.2;
    static constexpr double kVariance = 1.0;
    // Ticks per beat of the loop.
    static constexpr double kTicksPerBeat = 480.0;

    // Null unless the stream is a file read through an accessor whose
    // musical description gives at least one beat, no seconds and a tempo of
    // at least 1, and the global transport has a tempo and a signature track.
    static QebContextPreviewPlaylist* create(CmObject* previewer, AudioStream* stream);

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Not while the transport runs: the project's time places it then.
    bool canSeek() override;
    bool getArrangement(ASpeakerArrangement& out) override;
    // Samples from the start of the loop that holds the context time.
    int64 getContextPosition() override;
    void setContextTime(int64 samples) QUIVRA_NONBLOCKING override;
    // [from, to) of project samples.
    bool fill(int64 from, int64 to, int16 count, float** buffers) override;

    // The loop sounding at `seconds` of project time (negative counts as 0),
    // or, with `previous`, the one after it; one reference for the caller.
    PAudioSegment* getEventAt(double seconds, PAudioSegment* previous) override;

    int32 getBeats() const { return beats; }
    int64 getContextTime() const { return contextTime.load(std::memory_order_acquire); }
    // In beats; 0 without the cycle or for loops shorter than two beats.
    int32 getLoopOffset() const { return loopOffset; }
    PAudioClip* getClip() const { return clip; }
    // The first beat of the loop that holds `beat`.
    int64 loopStartFor(int64 beat) const;
    // The key changes asked; not held. Null asks the program's.
    void setTransposeContext(ITransposeContext* context) { transpose = context; }

protected:
    QebContextPreviewPlaylist(CmObject* previewer, PAudioClip* clip, AudioStream* stream, int32 beats);
    ~QebContextPreviewPlaylist() override;

private:
    // The cycle's alignment, as it stands now.
    void alignToCycle();
    // A warp stream over one loop of the file, `frames` long, at the ratio.
    AudioStream* makeWarpStream(int64 frames, double ratio);
    // The loop that starts at `beat`, as a segment (one reference).
    PAudioSegment* makeLoop(int64 beat);
    double projectRate() const;

    PAudioClip* clip;
    AudioStream* stream;
    int32 beats;
    std::atomic<int64> contextTime{0};
    // Guards the loop offset, the cached loop and the reader; recursive,
    // since a fill asks the playlist, which is itself.
    mutable std::recursive_mutex loopLock;
    int32 loopOffset = 0;
    PAudioSegment* cached = nullptr;
    ITransposeContext* transpose = nullptr;
    QebPlaylistReader reader;
};

// The renderer for a medium: the stream of an audio clip, or the medium
// itself when it is a stream; null for a stream that reports itself invalid.
// With the previewer's context mode asked for, a context renderer is tried
// first; when none can be made the previewer's context mode is cleared.
// A cluster of one segment that covers its whole stream plays that stream.
// A medium without a stream that answers IAudioPlaylist (a segment
// playlist) gets an output renderer; anything else none.
QEBRenderer* createRenderer(CmObject* previewer, CmObject* media, int64 start, int64 length,
                            bool matchEngineRate);
