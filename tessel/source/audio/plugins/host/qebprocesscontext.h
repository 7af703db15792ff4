#pragma once
// The musical and transport situation plug-ins receive with every block.
//
// Once per engine block, on the audio thread, the context source fills a
// template record from what its feed reports of the transport and the
// engine; each plug-in operator copies the template and advances the copy to
// its own slice. Continuous engine time is turned into project time through
// a small cache of the transport's time segments, refreshed off the audio
// thread: a ring of five lists, of which the writer fills one the reader is
// not using and then publishes it by its index.

#include "audio/plugins/interface/qebinterfaces.h"

#include <atomic>
#include <vector>

namespace Veltraxon
{
class ITempoTrack;
class ISignatureTrack;
} // namespace Veltraxon

using QebProcessContext = Veltraxon::Qeb::ProcessContext;

// What one fill reads. The tracks are borrowed for the call.
struct QebTransportSnapshot
{
    double sampleRate = 0.0;
    // The transport's mode: 1 offline.
    int32 transportState = 0;
    bool clockRunning = false;
    bool cycleActive = false;
    bool recording = false;
    int64 systemTime = 0;
    int64 positionSamples = 0;
    double leftLocator = 0.0;
    double rightLocator = 0.0;
    // Frames per second and the time-domain format of the time code.
    double timeCodeRate = 0.0;
    int32 timeCodeFormat = 0;
    // The transport's start time in frames of that format.
    double timeCodeOffsetFrames = 0.0;
    Veltraxon::ITempoTrack* tempo = nullptr;
    Veltraxon::ISignatureTrack* signature = nullptr;
};

// A segment of continuous time in project time: start and end in continuous
// seconds minus `offset`.
struct QebTimeSegment
{
    double start = 0.0;
    double end = 0.0;
    double offset = 0.0;
};

class QebContextFeed
{
public:
    virtual ~QebContextFeed() = default;
    // False when there is nothing to read (no transport).
    virtual bool snapshot(QebTransportSnapshot& state) QUIVRA_NONBLOCKING = 0;
    virtual void releaseSnapshot(QebTransportSnapshot&) QUIVRA_NONBLOCKING {}
    // The time transformer's change counter and its segments between two
    // continuous times (not on the audio thread).
    virtual uint32 transformerChanges() = 0;
    // Reads what must not be read on the audio thread, before each refresh.
    virtual void update() {}
    virtual void segments(double from, double to, std::vector<QebTimeSegment>& out) = 0;
};

class QebContextSource
{
public:
    static constexpr int32 kLists = 5;
    static constexpr double kTicksPerQuarter = 480.0;

    QebContextSource();
    QebContextSource(const QebContextSource&) = delete;
    QebContextSource& operator=(const QebContextSource&) = delete;

    // Not owned; null reads nothing.
    void setFeed(QebContextFeed* source) { feed = source; }

    // False, the template unchanged, without a transport or tempo track.
    bool fill() QUIVRA_NONBLOCKING;
    // Copies the template and moves the copy by `seconds` while it runs.
    static bool advance(const QebProcessContext& from, QebProcessContext& copy,
                        double seconds) QUIVRA_NONBLOCKING;
    // Continuous seconds to project seconds through the current segments.
    double mapToProject(double seconds) QUIVRA_NONBLOCKING;
    // Refills the next segment list around `seconds` when the transformer
    // changed or the time moved more than 1.5 s (prefetch side).
    void refresh(double seconds);

    const QebProcessContext& getTemplate() const { return context; }
    QebProcessContext& getTemplate() { return context; }
    int32 getCurrentList() const { return current.load(std::memory_order_acquire); }

private:
    QebProcessContext context;
    QebContextFeed* feed = nullptr;
    std::vector<QebTimeSegment> lists[kLists];
    std::atomic<int32> current{-1};
    std::atomic<bool> busy{false};
    double lastRefresh = -1000.0;
    uint32 lastChanges = 0;
};

class QebProcessRoot;

// The feed of the running program: the global transport and the engine's
// root processor. The transport guards its locators and tracks with a lock,
// so `update` reads them on the prefetch side and the audio thread takes the
// copies; a track that was replaced is released by a later update that finds
// no block between its snapshot and the snapshot's release (a slow block may
// span several updates), and the next track is taken only once it is.
class QebTransportContextFeed : public QebContextFeed
{
public:
    QebTransportContextFeed() = default;
    QebTransportContextFeed(const QebTransportContextFeed&) = delete;
    QebTransportContextFeed& operator=(const QebTransportContextFeed&) = delete;
    ~QebTransportContextFeed() override;

    bool snapshot(QebTransportSnapshot& state) QUIVRA_NONBLOCKING override;
    void releaseSnapshot(QebTransportSnapshot& state) QUIVRA_NONBLOCKING override;
    uint32 transformerChanges() override;
    void segments(double from, double to, std::vector<QebTimeSegment>& out) override;
    void update() override;

    void setRoot(QebProcessRoot* processRoot) { root = processRoot; }

private:
    QebProcessRoot* root = nullptr;
    std::atomic<double> leftLocator{0.0};
    std::atomic<double> rightLocator{0.0};
    std::atomic<Veltraxon::ITempoTrack*> tempo{nullptr};
    std::atomic<Veltraxon::ISignatureTrack*> signature{nullptr};
    Veltraxon::ITempoTrack* retiredTempo = nullptr;
    Veltraxon::ISignatureTrack* retiredSignature = nullptr;
    // Blocks between their snapshot and its release.
    std::atomic<int32> readers{0};
};
