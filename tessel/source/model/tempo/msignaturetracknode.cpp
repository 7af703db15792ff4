/*
 * Keeps the time signatures on their bar lines and answers bar queries from an immutable map of
 * them. Edits made through MSignatureTrackAccessor or MTimeSignatureCommand shift the later
 * signatures by whole-bar differences. When a writing accessor is destroyed and the node carries
 * change flags, the node publishes a fresh MSignatureMap. A Reader counts itself in before it
 * loads the map pointer, and publish deletes replaced maps only when it sees that count at zero.
 * All bar maths rests on the two length functions, which work in whole ticks.
 */
#include "model/tempo/msignaturetracknode.h"

#include "base/containers/cmcontainer.h"
#include "model/commands/mwriteaccess.h"
#include "model/tempo/mtempotrackevent.h"

#include <cmath>
#include <limits>

CM_IMPLEMENT_CLASS(MSignatureTrackNode, MListNode, 0);
CM_IMPLEMENT_CLASS(MTimeSignatureCommand, MCommand, 0);

int64 signatureBarLength(int32 numerator, int32 denominator) QUIVRA_NONBLOCKING
{
    // The beat is cut to whole ticks before the multiplication: 6/8 gives 6 x 240 = 1440. A
    // denominator above 1920 gives a beat of 0, which the last line turns into a bar of 1920.
    const int64 beat = denominator > 0 ? 1920 / denominator : 0;
    const int64 bar = static_cast<int64>(numerator) * beat;
    return bar > 0 ? bar : 1920;
}

int64 signatureBeatLength(int32 numerator, int32 denominator) QUIVRA_NONBLOCKING
{
    const int64 beat = denominator > 0 ? 1920 / denominator : 0;
    // A signature without a usable beat counts its whole fallback bar as one beat. The result is
    // thus above 0 for every input, and getBarInfo can divide by it.
    return beat > 0 && numerator > 0 ? beat : signatureBarLength(numerator, denominator);
}

namespace
{

// Reported as the next position after the last signature; being the largest value, it never cuts a
// bar end short.
constexpr int64 kNoNext = std::numeric_limits<int64>::max();

int64 barOf(MEvent* event)
{
    return static_cast<MTimeSignatureEvent*>(event)->barLength();
}

} // namespace

// ---------------------------------------------------------------------------
// Bar maths

bool MSignatureMap::getBarInfo(double position, Veltraxon::BarBeatPosition& info,
                               int32* governing) const QUIVRA_NONBLOCKING
{
    const int32 n = count();
    if (n == 0) return false;
    const bool negative = position < 0.0;
    const double magnitude = std::fabs(position);
    // The small allowance lets a position a rounding error below a whole tick count as that tick:
    // 1919.99999999 belongs to the bar at 1920, not to the one before.
    const double whole = std::floor(magnitude + 0.0000001);
    // Compared before converting: an out-of-range double (or not-a-number)
    // has no integer value.
    if (!(whole + 0.5 < 9223372036854775807.0)) return false;
    const double fraction = magnitude - whole;
    int64 ticks = static_cast<int64>(whole + 0.5);
    if (ticks == 2147483647) ticks = 2147483646;

    if (!negative)
    {
        // Sums the whole bars of the signatures passed so far. With 4/4 at 0 and 3/4 at 3840, tick
        // 4000 leaves the first signature with a counter of 2 and has offset 160 in the second:
        // bar 2, beat 0, tick 160, from 3840 to 5280.
        int64 counter = 0;
        for (int32 i = 0; i < n; ++i)
        {
            const int64 bar = signatureBarLength(numerators[i], denominators[i]);
            const int64 beat = signatureBeatLength(numerators[i], denominators[i]);
            const int64 next = i + 1 < n ? positions[i + 1] : kNoNext;
            if (ticks < next || i + 1 == n)
            {
                const int64 offset = ticks - positions[i];
                const int64 r = offset % bar;
                info.barStart = ticks - r;
                // A signature that starts inside a bar cuts that bar short.
                info.barEnd = info.barStart + bar < next ? info.barStart + bar : next;
                info.bar = counter + offset / bar;
                info.beat = static_cast<int32>(r / beat);
                info.tick = static_cast<double>(r % beat) + fraction;
                info.signaturePosition = positions[i];
                info.nextSignaturePosition = next;
                info.numerator = numerators[i];
                info.denominator = denominators[i];
                if (governing) *governing = i;
                return true;
            }
            counter += (next - positions[i]) / bar;
        }
        return false;
    }
    // Before 0 the first signature extends backwards. The bar start is found
    // from the whole ticks that reach the position, so that bar start + beat
    // index x beat + tick gives the position, fractions included.
    const int64 bar = signatureBarLength(numerators[0], denominators[0]);
    const int64 beat = signatureBeatLength(numerators[0], denominators[0]);
    // Position -1920.5 has 1920 whole ticks, so p is raised to 1921 and the bar starts at -3840.
    // Without the raise the bar would start at -1920, after the position.
    const int64 p = fraction > 0.0000001 ? ticks + (static_cast<double>(ticks) < magnitude ? 1 : 0) : ticks;
    const int64 r = p % bar;
    info.barStart = r == 0 ? -p : -p - (bar - r);
    info.barEnd = info.barStart + bar < 0 ? info.barStart + bar : 0;
    // Bars before 0 count down from -1. For position -100 in 4/4 the bar runs from -1920 to 0 with
    // index -1, and the distance of 1820 gives beat 3, tick 380.
    info.bar = -(p / bar) - (r != 0 ? 1 : 0);
    const double distance = -(whole + fraction) - static_cast<double>(info.barStart);
    const double beatIndex = std::floor(distance / static_cast<double>(beat) + 1e-12);
    info.beat = static_cast<int32>(beatIndex);
    info.tick = distance - beatIndex * static_cast<double>(beat);
    if (info.tick < 0.0) info.tick = 0.0;
    info.signaturePosition = positions[0];
    info.nextSignaturePosition = 0;
    info.numerator = numerators[0];
    info.denominator = denominators[0];
    if (governing) *governing = 0;
    return true;
}

double MSignatureMap::barToPpq(int64 bar, int32 beat, double tick) const QUIVRA_NONBLOCKING
{
    const int32 n = count();
    if (n == 0) return 9223372036854775808.0;
    // With 4/4 at 0 and 3/4 at 3840, bar 3, beat 1 passes two bars and gives 3840 + 1 x 1440 + 480
    // = 5760. A negative bar stops at the first signature and extends it backwards. Beat and tick
    // are added as given, without a limit to the bar.
    int64 counter = 0;
    for (int32 i = 0; i < n; ++i)
    {
        const int64 length = signatureBarLength(numerators[i], denominators[i]);
        const bool last = i + 1 == n;
        const int64 bars = last ? 0 : (positions[i + 1] - positions[i]) / length;
        if (last || counter + bars > bar)
            return static_cast<double>((bar - counter) * length + positions[i]) +
                   static_cast<double>(signatureBeatLength(numerators[i], denominators[i]) * beat) + tick;
        counter += bars;
    }
    return 9223372036854775808.0;
}

int64 MSignatureMap::snapToBar(int64 position, int32 mode, int32 threshold) const QUIVRA_NONBLOCKING
{
    if (position < 0) return 0;
    const int32 n = count();
    if (n == 0) return position;
    int32 e = 0;
    for (int32 i = 0; i < n; ++i)
    {
        if (positions[i] == position) return position;
        if (positions[i] < position) e = i;
    }
    const int64 bar = signatureBarLength(numerators[e], denominators[e]);
    const int64 r = (position - positions[e]) % bar;
    const int64 start = position - r;
    // Mode 0 goes to the nearest bar line, an exact half going down: in 4/4, 2880 becomes 1920 and
    // 2881 becomes 3840. Mode 2 goes up only past the threshold; other modes go down.
    if (mode == 0) return r > bar / 2 ? start + bar : start;
    if (mode == 2) return r > threshold ? start + bar : start;
    return start;
}

MSignatureMap MSignatureMap::of(const MListNode& node)
{
    // This walks the live events, so it must not run on a reader's thread. The three vectors grow
    // together and share one index.
    MSignatureMap map;
    for (CmIDLink* link = node.getEvents().firstEvent(); link; link = link->getNext())
    {
        auto* event = static_cast<MEvent*>(link);
        if (!event->isA("MTimeSignatureEvent")) continue;
        auto* signature = static_cast<MTimeSignatureEvent*>(event);
        map.positions.push_back(signature->getPosition());
        map.numerators.push_back(signature->numeratorValue());
        map.denominators.push_back(signature->denominatorValue());
    }
    return map;
}

// ---------------------------------------------------------------------------
// Node

MSignatureTrackNode::MSignatureTrackNode(const char16* name) : MListNode(name)
{
    // The first map has to exist before a Reader is made, as Reader::map() dereferences the
    // pointer unchecked.
    publish();
}

MSignatureTrackNode::MSignatureTrackNode(const MSignatureTrackNode& other) : MListNode(other)
{
    // The pointer and the retired list are not copied. Two nodes sharing one map would both delete
    // it.
    publish();
}

MSignatureTrackNode::~MSignatureTrackNode()
{
    // The reader count is not consulted here, so no Reader may outlive the node.
    delete published.exchange(nullptr);
    for (const MSignatureMap* map : retired)
        delete map;
}

MAccessor* MSignatureTrackNode::createAccessor(int32 mode)
{
    return new MSignatureTrackAccessor(this, mode);
}

bool MSignatureTrackNode::readBinary(FArchive& archive)
{
    const bool read = MListNode::readBinary(archive);
    // Published after a failed read too, so that the map matches whatever events the list then
    // holds.
    publish();
    return read;
}

bool MSignatureTrackNode::restoreAttributes(FAttributes& list)
{
    const bool read = MListNode::restoreAttributes(list);
    publish();
    return read;
}

void MSignatureTrackNode::publish()
{
    // The exchange must come before the look at the reader count. A Reader that counts itself in
    // after a zero was seen can only load the new map. With a count above zero all replaced maps
    // wait for a later publish.
    const MSignatureMap* old = published.exchange(new MSignatureMap(MSignatureMap::of(*this)));
    if (old) retired.push_back(old);
    if (readers.load() != 0) return;
    for (const MSignatureMap* map : retired)
        delete map;
    retired.clear();
}

MSignatureTrackNode::Reader::Reader(const MSignatureTrackNode& node) QUIVRA_NONBLOCKING : node(node)
{
    // Counting comes first; loading first would let publish delete the map before this reader is
    // seen.
    node.readers.fetch_add(1);
    current = node.published.load();
}

MSignatureTrackNode::Reader::~Reader() QUIVRA_NONBLOCKING
{
    node.readers.fetch_sub(1);
}

// ---------------------------------------------------------------------------
// Accessor

MSignatureTrackAccessor::~MSignatureTrackAccessor()
{
    auto* signatureNode = static_cast<MSignatureTrackNode*>(getNode());
    // Reading accessors, and writers whose node shows no change, leave the published map as it is.
    if ((mode == kWrite || mode == kUnlocked) && signatureNode &&
        (signatureNode->getFlags() & (MDataNode::kChangeStructure | MDataNode::kChangeContent)))
        signatureNode->publish();
}

bool MSignatureTrackAccessor::insert(MEvent* event)
{
    if (!MListAccessor::insert(event)) return false;
    auto* before = static_cast<MEvent*>(event->getPrevious());
    auto* after = static_cast<MEvent*>(event->getNext());
    if (!before || !after || !event->isA("MTimeSignatureEvent") || !before->isA("MTimeSignatureEvent"))
        return true;
    // The bars between the new signature and the next take the new length,
    // so that the next keeps its bar index.
    const int64 gap = static_cast<int64>(after->getStart()) - static_cast<int64>(event->getStart());
    // With 4/4 at 0 and a signature at 7680, a 3/4 inserted at 3840 has two old bars behind it: 2
    // x (1440 - 1920) = -960. The later one moves to 6720, two new bars on.
    const int64 shift = (gap / barOf(before)) * (barOf(event) - barOf(before));
    if (shift == 0) return true;
    // Everything from here to the end of the list must be a signature, as the cast is unchecked.
    for (CmIDLink* link = after; link; link = link->getNext())
    {
        auto* moved = static_cast<MTimeSignatureEvent*>(link);
        moved->setPosition(moved->getPosition() + shift);
    }
    getNode()->setFlags(MDataNode::kChangeContent);
    return true;
}

bool MSignatureTrackAccessor::remove(MEvent* event)
{
    if (!event || !contains(event)) return MListAccessor::remove(event);
    // Neighbours and shift are taken while the event is still linked and in the list.
    auto* before = static_cast<MEvent*>(event->getPrevious());
    auto* after = static_cast<MEvent*>(event->getNext());
    int64 shift = 0;
    if (before && after && event->isA("MTimeSignatureEvent") && before->isA("MTimeSignatureEvent"))
    {
        const int64 gap = static_cast<int64>(after->getStart()) - static_cast<int64>(event->getStart());
        // The reverse of the sum in insert: a gap of 2880 is two 3/4 bars, and 2 x (1920 - 1440) =
        // 960 brings 6720 back to 7680.
        shift = (gap / barOf(event)) * (barOf(before) - barOf(event));
    }
    if (!MListAccessor::remove(event)) return false;
    if (shift == 0) return true;
    for (CmIDLink* link = after; link; link = link->getNext())
    {
        auto* moved = static_cast<MTimeSignatureEvent*>(link);
        moved->setPosition(moved->getPosition() + shift);
    }
    getNode()->setFlags(MDataNode::kChangeContent);
    return true;
}

// ---------------------------------------------------------------------------
// Command

MTimeSignatureCommand::MTimeSignatureCommand(MTimeSignatureEvent* event, MDataNode* node, int16 numerator,
                                             int16 denominator, const int16* given)
    : event(event), node(node), numerator(numerator), denominator(denominator)
{
    if (!given || !event) return;
    int16 own[4];
    event->getBlock(own);
    for (int i = 0; i < 4; ++i)
    {
        block[i] = given[i];
        // One differing entry is enough to keep the whole block; if all are equal, doIt leaves the
        // event's block alone.
        if (given[i] != own[i]) withBlock = true;
    }
}

void MTimeSignatureCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    if (nodes && node) nodes->add(node);
    if (events && event) events->add(event);
}

void MTimeSignatureCommand::doIt()
{
    MWriteAccess access(node);
    if (!access || !event)
    {
        // Nothing was changed, so there is nothing to undo.
        clearFlags(kCommandUndoable);
        return;
    }
    const int16 oldNumerator = event->numeratorValue();
    const int16 oldDenominator = event->denominatorValue();
    if (auto* after = static_cast<MTimeSignatureEvent*>(event->getNext()))
    {
        const int64 oldBar = signatureBarLength(oldNumerator, oldDenominator);
        const int64 newBar = signatureBarLength(numerator, denominator);
        // From 4/4 to 3/4 with the next signature at 3840, two bars give -960 and it moves to
        // 2880. The undo counts two bars of 1440 and moves it back by 960.
        const int64 shift = ((after->getPosition() - event->getPosition()) / oldBar) * (newBar - oldBar);
        if (shift != 0)
            for (CmIDLink* link = after; link; link = link->getNext())
            {
                auto* moved = static_cast<MTimeSignatureEvent*>(link);
                moved->setPosition(moved->getPosition() + shift);
            }
    }
    event->setValues(numerator, denominator);
    if (withBlock)
    {
        int16 own[4];
        event->getBlock(own);
        const int16 swapped[4] = {block[0], block[1], block[2], block[3]};
        event->setBlock(swapped);
        for (int i = 0; i < 4; ++i)
            block[i] = own[i];
    }
    // No change flag is set here directly, so this call has to report the edit, and it comes while
    // the write access is still held.
    node->notifyEventChanged(event, false);
    numerator = oldNumerator;
    denominator = oldDenominator;
}

bool MTimeSignatureCommand::uniteWith(MCommand* newer)
{
    auto* other = static_cast<MTimeSignatureCommand*>(newer);
    return other && other->event == event && other->node == node;
}
