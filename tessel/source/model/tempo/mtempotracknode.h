#pragma once
// The node that holds the tempo events and the accessor through which every
// change of them goes.
//
// Queries of the tempo map come from any thread (the transport's timer, the
// audio engine, the displays) while the GUI thread edits the events, which
// may grow and reallocate the node's array under a reader. So readers never
// touch the events: whenever a writing accessor ends with changed events, the
// node recomputes the start times and publishes an immutable copy of the map
// (positions, seconds per quarter, functions, start times) through one atomic
// pointer. A reader counts itself in, loads the pointer, converts and counts
// itself out, which takes no lock and never allocates. A replaced copy is
// kept until the GUI thread sees no reader counted in after the exchange,
// and freed there.

#include "model/access/maccessor.h"
#include "model/nodes/marraynode.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <vector>

class MTempoEvent;

// One published state of the tempo map. Never changed once published.
struct MTempoMap
{
    std::vector<double> positions;
    std::vector<double> startTimes;
    std::vector<float> secondsPerQuarter;
    std::vector<int32> functions;

    int32 count() const { return static_cast<int32>(positions.size()); }

    // The conversions of the map without rehearsal mode; an empty map is 120
    // BPM everywhere.
    float getTempo(double ppq) const QUIVRA_NONBLOCKING;
    double ppqToSeconds(double ppq) const QUIVRA_NONBLOCKING;
    double secondsToPpq(double seconds) const QUIVRA_NONBLOCKING;
    // The event governing a position: the first exactly at it, else the last
    // before it, else the first.
    int32 findByPosition(double ppq) const QUIVRA_NONBLOCKING;
    // The event governing a time: the last whose start time is not after it.
    int32 findByTime(double seconds) const QUIVRA_NONBLOCKING;
    // Seconds from the position of event a to `ppq` inside the ramp that ends
    // at event a + 1.
    double rampTime(int32 a, double ppq) const QUIVRA_NONBLOCKING;
};

class MTempoTrackNode : public MArrayNode
{
    CM_DECLARE_CLASS(MTempoTrackNode, MArrayNode)

    explicit MTempoTrackNode(const char16* name = nullptr);
    // A copy of the events; publishes its own map.
    MTempoTrackNode(const MTempoTrackNode& other);
    ~MTempoTrackNode() override;

    MAccessor* createAccessor(int32 mode) override;
    // Tempo events enter and leave only through the track's accessors and commands.
    bool removeEvent(MEvent* /*event*/) override { return false; }
    bool insertEvent(MEvent* /*event*/) override { return false; }
    bool readBinary(FArchive& archive) override;
    bool restoreAttributes(FAttributes& list) override;

    // Recomputes every start time, gives the first event its start flags and
    // takes them from the others, then publishes the map. GUI thread.
    void recompute();

    // Counts a reader in for its life and holds the map published last.
    class Reader
    {
    public:
        explicit Reader(const MTempoTrackNode& node) QUIVRA_NONBLOCKING;
        ~Reader() QUIVRA_NONBLOCKING;
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const MTempoMap& map() const QUIVRA_NONBLOCKING { return *current; }

    private:
        const MTempoTrackNode& node;
        const MTempoMap* current;
    };

private:
    void publish(MTempoMap* map);
    void freeRetired();

    std::atomic<const MTempoMap*> published{nullptr};
    mutable std::atomic<int32> readers{0};
    std::vector<const MTempoMap*> retired;
};

// Its end refreshes the start times when a writing accessor changed events.
class MTempoTrackAccessor : public MArrayAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MTempoTrackAccessor, MArrayAccessor)

    MTempoTrackAccessor(MTempoTrackNode* node, int32 mode) : MArrayAccessor(node, mode) {}
    MTempoTrackAccessor(const MTempoTrackAccessor& other) = default;
    ~MTempoTrackAccessor() override;
};
