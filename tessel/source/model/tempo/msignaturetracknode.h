#pragma once
// The node of the signature events, its accessor and the signature command.
//
// Signatures keep the bars that follow them: inserting or removing a
// signature, or changing one, moves the later signatures so that each keeps
// its bar index. As with the tempo map, readers on other threads never touch
// the events: every writing accessor that changed them publishes an
// immutable copy of the signatures (MSignatureMap) through one atomic
// pointer, and bar queries answer from it.

#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/nodes/mlistnode.h"
#include "platform/threads/nonblocking.h"
#include "transport/time/isignaturetrack.h"

#include <atomic>
#include <vector>

class MTimeSignatureEvent;

// Bars of n / d: n beats of 1920 / d ticks; a bar that would have no length
// (a denominator of 0 or above 1920, a numerator below 1) counts 1920 ticks.
int64 signatureBarLength(int32 numerator, int32 denominator) QUIVRA_NONBLOCKING;
int64 signatureBeatLength(int32 numerator, int32 denominator) QUIVRA_NONBLOCKING;

// One state of the bar grid: signatures in position order.
struct MSignatureMap
{
    std::vector<int64> positions;
    std::vector<int16> numerators;
    std::vector<int16> denominators;

    int32 count() const { return static_cast<int32>(positions.size()); }
    // False on an empty map and for positions whose tick count cannot be
    // held in 64 bits (not-a-number included). `governing` receives the
    // index of the signature in force.
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info,
                    int32* governing) const QUIVRA_NONBLOCKING;
    // 2^63 on an empty map.
    double barToPpq(int64 bar, int32 beat, double tick) const QUIVRA_NONBLOCKING;
    int64 snapToBar(int64 position, int32 mode, int32 threshold) const QUIVRA_NONBLOCKING;

    static MSignatureMap of(const MListNode& node);
};

class MSignatureTrackNode : public MListNode
{
    CM_DECLARE_CLASS(MSignatureTrackNode, MListNode)

    explicit MSignatureTrackNode(const char16* name = nullptr);
    MSignatureTrackNode(const MSignatureTrackNode& other);
    ~MSignatureTrackNode() override;

    MAccessor* createAccessor(int32 mode) override;
    bool removeEvent(MEvent* /*event*/) override { return false; }
    bool insertEvent(MEvent* /*event*/) override { return false; }
    bool readBinary(FArchive& archive) override;
    bool restoreAttributes(FAttributes& list) override;

    // Publishes the signatures as they stand. GUI thread.
    void publish();

    class Reader
    {
    public:
        explicit Reader(const MSignatureTrackNode& node) QUIVRA_NONBLOCKING;
        ~Reader() QUIVRA_NONBLOCKING;
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const MSignatureMap& map() const QUIVRA_NONBLOCKING { return *current; }

    private:
        const MSignatureTrackNode& node;
        const MSignatureMap* current;
    };

private:
    std::atomic<const MSignatureMap*> published{nullptr};
    mutable std::atomic<int32> readers{0};
    std::vector<const MSignatureMap*> retired;
};

// Inserting and removing keep later signatures on their bars.
class MSignatureTrackAccessor : public MListAccessor
{
    CM_DECLARE_CLASS_NO_RECORD(MSignatureTrackAccessor, MListAccessor)

    MSignatureTrackAccessor(MSignatureTrackNode* node, int32 mode) : MListAccessor(node, mode) {}
    MSignatureTrackAccessor(const MSignatureTrackAccessor& other) = default;
    ~MSignatureTrackAccessor() override;

    bool insert(MEvent* event) override;
    bool remove(MEvent* event) override;
};

// Changes the numerator and denominator of one signature, moving the later
// signatures so that they keep their bars; do and undo swap.
class MTimeSignatureCommand : public MCommand
{
    CM_DECLARE_CLASS(MTimeSignatureCommand, MCommand)

    MTimeSignatureCommand() = default;
    // `block`: sub-numerators 1 to 3 and flags, or null; kept only when it
    // differs from the event's own.
    MTimeSignatureCommand(MTimeSignatureEvent* event, MDataNode* node, int16 numerator, int16 denominator,
                          const int16* block = nullptr);
    MTimeSignatureCommand(const MTimeSignatureCommand& other) = default;

    void collectObjects(CmContainer* nodes, CmContainer* events) override;
    void doIt() override;
    void undoIt() override { doIt(); }
    bool uniteWith(MCommand* newer) override;

    bool hasBlock() const { return withBlock; }

private:
    MTimeSignatureEvent* event = nullptr;
    MDataNode* node = nullptr;
    int16 numerator = 4;
    int16 denominator = 4;
    bool withBlock = false;
    int16 block[4] = {0, 0, 0, 0};
};
