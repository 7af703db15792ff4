/*
 * Sums the blocks of any number of sources into the output channels of a bus. Adding or removing a
 * source rebuilds the link and mix tables, and connectBuffers sets the output targets. For each
 * block, process gathers the source buffers for the engine position, mixes them, tells the sources
 * their block is used up and then lets child buses add onto the same outputs. In the early mode,
 * sources are instead summed one by one as takeEarly reports them, and process only finishes the
 * rest. Around this sit latency alignment, the clearing and refreshing of routes, and two storage
 * forms.
 */
#include "audio/buses/qebopbus.h"

#include "audio/buffers/abufferpool.h"
#include "audio/dsp/brisolde.h"
#include "audio/engine/qebmpframesplit.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

CM_IMPLEMENT_CLASS(QebOpBus, QebOperator, 1);
CM_IMPLEMENT_CLASS(QebOpChildBus, QebOpBus, 1);

namespace
{

// The next bus identifier; touched only on the GUI thread.
int32 gNextBusId = 1;

constexpr int32 kRestoredIdModulus = 1000000;
// A routing value stores 10000 for a refused feedback loop; no bus may carry it.
constexpr int32 kRefusedRouteId = 10000;

// With the counter at 10000 the caller gets 10001 and the counter ends at 10002. The check sits
// here because noteRestoredBusId can leave the counter on 10000, after a restored 9999.
int32 takeBusId()
{
    if (gNextBusId == kRefusedRouteId) ++gNextBusId;
    return gNextBusId++;
}

// Child buses nest in the binary form; stored data never goes deeper than a
// child of a child, and a damaged stream must not recurse without end.
constexpr int32 kMaxBinaryNesting = 8;
// Counted per thread, so streams read on different threads do not add to each other's depth.
thread_local int32 tBinaryNesting = 0;

// These strings are the stored format: changing one makes the value saved under it unreadable. The
// older name key is only read, as a fallback.
const char8* const kNameKey = "Name";
const char8* const kOlderNameKey = "DeviceNode Name";
const char8* const kBusIdKey = "Bus UID";
const char8* const kBusKindKey = "Bus Type";
const char8* const kInputArrangementKey = "Input Arrangement";
const char8* const kOutputArrangementKey = "Output Arrangement";
const char8* const kChildBusKey = "Child Bus";

} // namespace

// ---------------------------------------------------------------------------
// Identifiers

int32 QebOpBus::getNextBusId()
{
    return gNextBusId;
}

void QebOpBus::setNextBusId(int32 next)
{
    gNextBusId = next;
}

// Keeps new buses clear of restored ones. With the counter at 5, a restored 2000012 leaves the
// remainder 12 and moves the counter to 13, while a restored 3 changes nothing.
void QebOpBus::noteRestoredBusId(int32 id)
{
    // A signed remainder: a retired (negative) identifier never moves the counter.
    const int32 remainder = id % kRestoredIdModulus;
    if (remainder >= gNextBusId) gNextBusId = remainder + 1;
}

// Each construction uses up an identifier, even for a bus about to be restored, whose number is
// then overwritten by the stored one.
QebOpBus::QebOpBus(const char16* nodeName, int32 kind)
    : QebOperator(nodeName), busKind(kind), busId(takeBusId())
{
}

QebOpBus::~QebOpBus()
{
    // Children go first, while this bus is still whole. A child that loses its last reference here
    // clears its own routes in its own destructor.
    removeAllChildBuses();
    clearRoutesToBus();
    // Sources hold the bus by a plain pointer; those the routes did not
    // detach must not reach it once it is gone.
    std::vector<QebBusSource*> remaining;
    // The pointers are copied out first: a busGone that ended in removeSource would rebuild links
    // under a loop running over it.
    for (const SourceLink& link : links)
        remaining.push_back(link.source);
    for (QebBusSource* source : remaining)
        if (source) source->busGone(this);
    freeMixTables();
}

int32 QebOpBus::getBusKind() const
{
    return busKind;
}

int32 QebOpBus::getBusId() const
{
    return busId;
}

void QebOpBus::setBusId(int32 id)
{
    busId = id;
}

// Turns 7 into -7, so a search for 7 no longer finds the bus while the number can still be read
// from it. A second call changes nothing.
void QebOpBus::retireBusId()
{
    if (busId > 0) busId = -busId;
}

void QebOpBus::setBusTag(int32 value)
{
    busTag = value;
}

int32 QebOpBus::getBusTag() const
{
    return busTag;
}

// ---------------------------------------------------------------------------
// Arrangement and tables

bool QebOpBus::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    // Input and output both get the union of the two arrangements, so channel c means the same
    // speaker on either side. Left and right in with left, right and centre out makes both sides
    // three channels wide.
    ASpeakerArrangement joined;
    joined.unite(input, output);
    if (const ASpeakerArrangement* current = getOutputArrangement(0); current && joined.isSameAs(*current))
        return true;
    // The tables are dropped before the channel count changes and rebuilt afterwards, as there is
    // one list and one count per output channel. An unchanged arrangement returns earlier and
    // keeps them.
    freeMixTables();
    setInputArrangement(0, joined);
    setOutputArrangement(0, joined);
    allocateMixTables();
    return true;
}

void QebOpBus::freeMixTables()
{
    mixCounts.clear();
    mixLists.clear();
}

void QebOpBus::allocateMixTables()
{
    freeMixTables();
    const int32 channels = getMainOutputChannels();
    const size_t listLength = sources.size();
    mixCounts.assign(static_cast<size_t>(std::max(channels, 0)), 0);
    // Each list has room for one pointer per source, which is the most a block can add to a
    // channel, so the collecting code writes without a bounds check. Three sources on a stereo bus
    // give two lists of three. Without sources the lists are null and the counts stay 0.
    for (int32 c = 0; c < channels; ++c)
        mixLists.push_back(listLength > 0 ? std::make_unique<const float*[]>(listLength) : nullptr);
}

// Resolves the casts once here so that the audio code need not repeat them per block. links and
// taken run parallel to sources: a source that is no QebBusSource still gets an entry, with a null
// pointer, because the same index is used in all three.
void QebOpBus::rebuildSourceTables()
{
    freeMixTables();
    links.clear();
    taken.reset();
    if (!sources.empty())
    {
        taken = std::make_unique<uint8[]>(sources.size());
        std::fill(taken.get(), taken.get() + sources.size(), uint8(0));
        for (QebOperator* source : sources)
        {
            auto* busSource = dynamic_cast<QebBusSource*>(source);
            links.push_back({busSource, dynamic_cast<QebOpOutputPatcher*>(source),
                             busSource ? busSource->handOverLine() : nullptr});
        }
    }
    allocateMixTables();
}

// ---------------------------------------------------------------------------
// Sources

int32 QebOpBus::addSource(QebOperator* source)
{
    // Returns 0 for a source that was added, or the one-based position of an equal one already
    // held. An equal source is not added again, which keeps its signal from being summed twice.
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i] == source || (sources[i] && sources[i]->isEqual(source)))
            return static_cast<int32>(i) + 1;
    sources.push_back(source);
    rebuildSourceTables();
    return 0;
}

int32 QebOpBus::removeSource(QebOperator* source)
{
    auto equal = std::find_if(sources.begin(), sources.end(),
                              [source](QebOperator* held)
                              { return held == source || (held && held->isEqual(source)); });
    if (equal == sources.end()) return 0;
    // The very object goes, when it is held; otherwise the equal one.
    auto same = std::find(sources.begin(), sources.end(), source);
    // When X at 0 equals Y at 1 and Y is passed in, the first search finds 0 but the identity
    // search finds 1, so Y goes and the result is 2. A result of 0 means nothing was held.
    const auto index = static_cast<int32>((same != sources.end() ? same : equal) - sources.begin());
    sources.erase(sources.begin() + index);
    rebuildSourceTables();
    return index + 1;
}

QebOperator* QebOpBus::ownSourceAt(int32 index) const
{
    return index >= 0 && index < ownSourceCount() ? sources[static_cast<size_t>(index)] : nullptr;
}

int32 QebOpBus::sourceCount() const
{
    // Counts entries, including those that are no QebBusSource. sourceAtIndex and sourceOperatorAt
    // number the sources the same way: the bus's own first, then child by child.
    int32 count = ownSourceCount();
    for (int32 i = 0; i < childBusCount(); ++i)
        if (QebOpBus* child = childBusAt(i)) count += child->sourceCount();
    return count;
}

QebBusSource* QebOpBus::sourceAtIndex(int32 index) const
{
    if (index < 0) return nullptr;
    if (index < ownSourceCount()) return links[static_cast<size_t>(index)].source;
    // With 2 own sources and a first child holding 3, index 6 becomes 4 here, misses in that child
    // and becomes 1, which is the second source of the next child.
    index -= ownSourceCount();
    for (int32 i = 0; i < childBusCount(); ++i)
    {
        QebOpBus* child = childBusAt(i);
        if (!child) continue;
        if (QebBusSource* found = child->sourceAtIndex(index)) return found;
        index -= child->sourceCount();
        // The index fell inside this child, but the entry there has no QebBusSource. Stopping
        // keeps a negative index from being carried into the next child.
        if (index < 0) return nullptr;
    }
    return nullptr;
}

QebOperator* QebOpBus::sourceOperatorAt(int32 index) const
{
    if (index < 0) return nullptr;
    if (index < ownSourceCount()) return ownSourceAt(index);
    index -= ownSourceCount();
    for (int32 i = 0; i < childBusCount(); ++i)
    {
        const QebOpBus* child = childBusAt(i);
        if (!child) continue;
        // The range is tested before descending, so a null answer cannot be mistaken for a miss,
        // and operators that are no QebBusSource are found too.
        if (index < child->sourceCount()) return child->sourceOperatorAt(index);
        index -= child->sourceCount();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Child buses

int32 QebOpBus::childBusCount() const
{
    return static_cast<int32>(childBuses.size());
}

QebOpBus* QebOpBus::childBusAt(int32 index) const
{
    return index >= 0 && index < static_cast<int32>(childBuses.size())
               ? childBuses[static_cast<size_t>(index)]
               : nullptr;
}

QebOpBus* QebOpBus::createChildBus(const char16* childName, const ASpeakerArrangement& arrangement)
{
    auto* child = new QebOpChildBus(childName, busKind);
    ASpeakerArrangement common;
    // A child gets only speakers the parent also has, since it writes into the parent's buffers.
    // With an empty arrangement passed in, as both restore paths do, the child starts without
    // speakers until its stored state sets them.
    if (const ASpeakerArrangement* own = getInputArrangement(0)) common.intersect(arrangement, *own);
    child->setArrangement(common, common);
    // The child is entered both here and in the node tree; removeChildBus undoes both and then
    // releases the reference that came from new.
    childBuses.push_back(child);
    addChild(child);
    return child;
}

void QebOpBus::removeChildBus(QebOpBus* child)
{
    if (!child) return;
    auto found = std::find(childBuses.begin(), childBuses.end(), child);
    // A bus that is no child of this one is left alone, its reference included. After a successful
    // removal the caller's pointer may be dangling.
    if (found == childBuses.end()) return;
    childBuses.erase(found);
    removeChild(child);
    child->releaseRef();
}

void QebOpBus::removeAllChildBuses()
{
    while (!childBuses.empty())
        removeChildBus(childBuses.back());
}

bool QebOpBus::containsBus(const QebOpBus* bus) const
{
    // Null never matches, so the route code can pass an unset target straight in. The search
    // covers this bus and its direct children, not deeper levels.
    if (!bus) return false;
    if (bus == this) return true;
    for (QebOpBus* child : childBuses)
        if (child == bus) return true;
    return false;
}

QebOpBus* QebOpBus::findBusWithId(int32 busId)
{
    // 0 counts as no bus and is refused before comparing, even if a bus carries that number.
    if (busId == 0) return nullptr;
    if (getBusId() == busId) return this;
    for (int32 i = 0, n = childBusCount(); i < n; ++i)
        if (QebOpBus* child = childBusAt(i); child && child->getBusId() == busId) return child;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Engine

void QebOpBus::start()
{
    if (!isEnabled()) return;
    for (const SourceLink& link : links)
        if (QebBusSource* source = link.source) source->busStarted();
    QebOperator::start();
}

void QebOpBus::stop()
{
    if (!isEnabled()) return;
    for (const SourceLink& link : links)
        if (QebBusSource* source = link.source) source->busStopped();
    QebOperator::stop();
}

bool QebOpBus::connectBuffers(ABufferPool* pool)
{
    allocateBufferSets();
    selectAllTables();
    float* const discard = discardBuffer();
    for (int32 c = 0; c < getMainOutputChannels(); ++c)
    {
        float* buffer = pool ? pool->request(this) : nullptr;
        // A channel without a pool buffer writes into the discard buffer, so the mix still has a
        // valid target.
        if (out.current[0]) out.current[0][c] = buffer ? buffer : discard;
        out.flags[0][c] = 1;
    }
    // Children come after the loop above because they copy this bus's output pointers; connected
    // earlier, they would pick up the previous ones.
    for (QebOpBus* child : childBuses)
        child->connectBuffers(pool);
    return true;
}

// Fills one entry per channel, null where the source does not use that channel. When it returns
// false the entries are untouched and must not be read.
bool QebBusSource::takeBlock(int64 position, int32 channels, const float** buffers) QUIVRA_NONBLOCKING
{
    int32 set = 0;
    if (!findBlock(position, set)) return false;
    for (int32 c = 0; c < channels; ++c)
        buffers[c] = isBlockChannelUsed(c) ? blockBufferAt(set, c) : nullptr;
    return true;
}

// Appends each source's buffers for the current engine position to the channel lists and returns
// whether anything was listed. It relies on the counts being 0 on entry, and the callers reset
// them once they have mixed.
bool QebOpBus::collectSources() QUIVRA_NONBLOCKING
{
    const int64 position = root ? root->getEnginePosition() : 0;
    const int32 channels = std::min(getMainOutputChannels(), static_cast<int32>(mixCounts.size()));
    // Each source's hand-over was written in this block, on another core when
    // the channel ran there: the lines are asked for all at once rather than
    // met one after the other in the walk below.
    for (const SourceLink& link : links)
        if (link.line) __builtin_prefetch(link.line);
    // One call per source and block; wider buses than the table ask channel by channel.
    constexpr int32 kTakenChannels = 32;
    if (channels > kTakenChannels) return collectWideSources(position, channels);
    // The tables in locals: the atomics of the hand-over would otherwise
    // have every member read again for every source.
    uint8* const takenFlags = taken.get();
    const float** lists[kTakenChannels];
    int32 counts[kTakenChannels];
    for (int32 c = 0; c < channels; ++c)
    {
        lists[c] = mixLists[static_cast<size_t>(c)].get();
        counts[c] = mixCounts[static_cast<size_t>(c)];
    }
    const float* buffers[kTakenChannels];
    bool listed = false;
    const SourceLink* const link = links.data();
    const size_t sourceCount = links.size();
    for (size_t i = 0; i < sourceCount; ++i)
    {
        takenFlags[i] = 0;
        QebBusSource* source = link[i].source;
        if (!source) continue;
        // An output patcher is called directly, without the virtual hops.
        QebOpOutputPatcher* patcher = link[i].patcher;
        const bool found = patcher ? patcher->takeBlock(position, channels, buffers)
                                   : source->takeBlock(position, channels, buffers);
        if (!found) continue;
        // Set as soon as a block is found, even if none of its channels is used: such a block
        // still has to be consumed.
        takenFlags[i] = 1;
        for (int32 c = 0; c < channels; ++c)
        {
            if (!buffers[c]) continue;
            // Compact lists without gaps: if the second of three sources leaves channel 0 unused,
            // that list holds the first and third, and its count is 2.
            lists[c][counts[c]++] = buffers[c];
            listed = true;
        }
    }
    // Written back only now, as the loop counted in locals; the mix reads the members.
    for (int32 c = 0; c < channels; ++c)
        mixCounts[static_cast<size_t>(c)] = counts[c];
    return listed;
}

// Does the same as collectSources for buses of more than 32 channels, whose buffers do not fit the
// local tables. It asks each source channel by channel and counts directly in the members.
bool QebOpBus::collectWideSources(int64 position, int32 channels) QUIVRA_NONBLOCKING
{
    bool listed = false;
    for (size_t i = 0; i < links.size(); ++i)
    {
        taken[i] = 0;
        QebBusSource* source = links[i].source;
        if (!source) continue;
        int32 set = 0;
        if (!source->findBlock(position, set)) continue;
        taken[i] = 1;
        for (int32 c = 0; c < channels; ++c)
        {
            if (!source->isBlockChannelUsed(c)) continue;
            const float* buffer = source->blockBufferAt(set, c);
            if (!buffer) continue;
            mixLists[static_cast<size_t>(c)][mixCounts[static_cast<size_t>(c)]++] = buffer;
            listed = true;
        }
    }
    return listed;
}

void QebOpBus::mixRange(const float* const* buffers, int32 count, float* target, int32 from,
                        int32 to) QUIVRA_NONBLOCKING
{
    // The running sums of a chunk of frames stay in the first-level cache
    // while each source is read along the chunk, four sources a pass: a
    // source is then a run of lines that the processor fetches ahead. Eight
    // frames of every source in turn were as many scattered reads as there
    // are sources, which missed the caches once a bus had more than a few.
    // The chunk is long because each jump to the next sources starts new
    // streams the prefetcher has to find again: with hundreds of sources
    // no longer in the cache, 2,048 frames read them a quarter faster than
    // 256 did. Each frame is still summed from 0 in the order of the list;
    // the chunk is written once all its sources are read, so a source that
    // is the target itself reads its own samples.
    constexpr int32 kChunk = 2048;
    // Eight frames a step, which -O2 turns into whole vectors.
    constexpr int32 kLanes = 8;
    alignas(64) float sums[kChunk];
    for (int32 start = from; start < to; start += kChunk)
    {
        const int32 n = std::min(kChunk, to - start);
        // With 100 frames in the chunk, whole is 96 and the plain loops add the last 4.
        const int32 whole = n / kLanes * kLanes;
        int32 k = 0;
        if (count > 0)
        {
            // The first source is stored rather than added, which saves clearing the sums. Adding
            // it to 0.0f still matters: it turns a negative zero into a positive one, as a sum
            // begun at 0 would.
            const float* s = buffers[0] + start;
            for (int32 j = 0; j < whole; j += kLanes)
                for (int32 l = 0; l < kLanes; ++l)
                    sums[j + l] = 0.0f + s[j + l];
            for (int32 j = whole; j < n; ++j)
                sums[j] = 0.0f + s[j];
            k = 1;
        }
        else
            std::fill(sums, sums + n, 0.0f);
        // Seven buffers go as one, then four, then two singly. The brackets add them strictly left
        // to right, so rounding matches adding one source at a time.
        for (; k + 4 <= count; k += 4)
        {
            const float* a = buffers[k] + start;
            const float* b = buffers[k + 1] + start;
            const float* c = buffers[k + 2] + start;
            const float* d = buffers[k + 3] + start;
            for (int32 j = 0; j < whole; j += kLanes)
                for (int32 l = 0; l < kLanes; ++l)
                    sums[j + l] = (((sums[j + l] + a[j + l]) + b[j + l]) + c[j + l]) + d[j + l];
            for (int32 j = whole; j < n; ++j)
                sums[j] = (((sums[j] + a[j]) + b[j]) + c[j]) + d[j];
        }
        for (; k < count; ++k)
        {
            const float* s = buffers[k] + start;
            for (int32 j = 0; j < whole; j += kLanes)
                for (int32 l = 0; l < kLanes; ++l)
                    sums[j + l] += s[j + l];
            for (int32 j = whole; j < n; ++j)
                sums[j] += s[j];
        }
        std::copy(sums, sums + n, target + start);
    }
}

bool QebOpBus::sourcesLieAcrossTargets() const QUIVRA_NONBLOCKING
{
    const int32 channels = std::min(getMainOutputChannels(), static_cast<int32>(mixCounts.size()));
    for (int32 c = 0; c < channels; ++c)
    {
        const float* target = outputBufferAt(0, c);
        if (!target) continue;
        const float* const* list = mixLists[static_cast<size_t>(c)].get();
        // With a block of 512 frames, a buffer starting 256 frames after the target overlaps it
        // and gives true. One starting 512 after it only touches, and the target itself is
        // excluded, since mixRange copes with that.
        for (int32 k = 0; k < mixCounts[static_cast<size_t>(c)]; ++k)
            if (list[k] != target && list[k] < target + blockSize && target < list[k] + blockSize) return true;
    }
    return false;
}

// Mixes frames from..to of every channel, as the callback for the frame split. It only reads the
// lists and counts and writes its own stretch of each target, so calls with separate stretches can
// run side by side.
void QebOpBus::mixFrames(void* context, int32 from, int32 to) QUIVRA_NONBLOCKING
{
    auto* bus = static_cast<QebOpBus*>(context);
    const int32 channels = std::min(bus->getMainOutputChannels(), static_cast<int32>(bus->mixCounts.size()));
    for (int32 c = 0; c < channels; ++c)
    {
        float* target = bus->outputBufferAt(0, c);
        if (!target) continue;
        const int32 count = bus->mixCounts[static_cast<size_t>(c)];
        // Parts begin on even frames: the alternating zeros keep their signs.
        if (count == 0)
            Brisolde::instance().fillAlternating(to - from, target + from, 0.0f);
        else
            mixRange(bus->mixLists[static_cast<size_t>(c)].get(), count, target, from, to);
    }
}

void QebOpBus::consumeTaken() QUIVRA_NONBLOCKING
{
    // Belongs after the mix, which still reads the buffers that were handed over. Clearing the
    // flag keeps a second call from consuming the same block again.
    uint8* const takenFlags = taken.get();
    const SourceLink* const link = links.data();
    const size_t sourceCount = links.size();
    for (size_t i = 0; i < sourceCount; ++i)
        if (takenFlags[i])
        {
            if (QebOpOutputPatcher* patcher = link[i].patcher)
                patcher->consumeBlock();
            else
                link[i].source->consumeBlock();
            takenFlags[i] = 0;
        }
}

// ---------------------------------------------------------------------------
// The early hand-over

namespace
{

// The largest bus that takes early: as many channels as one call lists.
constexpr int32 kEarlyChannels = 32;

// One source's channel onto its sum, each frame as the mix-down adds it,
// four frames a step in whole vectors: a loop straight from one buffer into
// the other stays scalar at -O2, since they might overlap.
using EarlyLanes = float __attribute__((vector_size(16)));

// Adds one source channel to a running sum in the target. For the first source the old target
// content, left from an earlier block, is ignored instead of added. Ten frames make two vector
// steps and two single ones.
void addEarly(float* target, const float* source, int32 frames, bool first) QUIVRA_NONBLOCKING
{
    constexpr int32 kLanes = static_cast<int32>(sizeof(EarlyLanes) / sizeof(float));
    const int32 whole = frames / kLanes * kLanes;
    const EarlyLanes zero = {};
    for (int32 j = 0; j < whole; j += kLanes)
    {
        EarlyLanes sum;
        EarlyLanes add;
        // Copying through memcpy allows buffers that are not aligned to 16 bytes.
        std::memcpy(&add, source + j, sizeof add);
        if (first)
            sum = zero + add;
        else
        {
            std::memcpy(&sum, target + j, sizeof sum);
            sum += add;
        }
        std::memcpy(target + j, &sum, sizeof sum);
    }
    for (int32 j = whole; j < frames; ++j)
        target[j] = (first ? 0.0f : target[j]) + source[j];
}

} // namespace

bool QebOpBus::mayTakeSourcesEarly() const
{
    // Compares the exact type because a derived bus may mix differently: the child bus, for one,
    // adds onto its parent instead of writing its own sum. The channel limit also fits earlySums,
    // which keeps one bit per channel in 32 bits.
    return typeid(*this) == typeid(QebOpBus) && childBuses.empty() &&
           getMainOutputChannels() <= kEarlyChannels;
}

void QebOpBus::takeSourcesEarly(uint32 generation)
{
    // A generation of 0 switches the early mode off. Zeroing earlyBlockGeneration makes the next
    // beginEarlyBlock start afresh, as it can no longer equal a generation in use.
    earlyGeneration = generation;
    earlyUnit = generation != 0 ? findUnit() : nullptr;
    earlyBlockGeneration = 0;
    earlyNext = 0;
    earlySums = 0;
}

bool QebOpBus::takesEarly() const QUIVRA_NONBLOCKING
{
    // The stored generation has to match the root's current one. Once the root moves on, the bus
    // falls back to collecting its sources in process until takeSourcesEarly is called again.
    return earlyGeneration != 0 && root && earlyGeneration == root->getHandOverGeneration() &&
           childBuses.empty();
}

void QebOpBus::beginEarlyBlock(int64 position) QUIVRA_NONBLOCKING
{
    // Whichever of takeEarly and processEarly comes first in a block resets the progress; later
    // calls at the same position carry on from it. The generation is compared too, so progress
    // made under an older one is not continued at an equal position.
    if (earlyBlockGeneration == earlyGeneration && earlyPosition == position) return;
    earlyBlockGeneration = earlyGeneration;
    earlyPosition = position;
    earlyNext = 0;
    earlySums = 0;
}

// Takes the sources from earlyNext up to but not including end, in list order, so the sums round
// as in the ordinary mix. earlyNext outlives the call, which keeps a source from being added twice
// in a block.
void QebOpBus::takeEarlyUpTo(size_t end, int64 position) QUIVRA_NONBLOCKING
{
    const int32 channels =
        std::min({getMainOutputChannels(), static_cast<int32>(mixCounts.size()), kEarlyChannels});
    float* targets[kEarlyChannels];
    for (int32 c = 0; c < channels; ++c)
        targets[c] = outputBufferAt(0, c);
    const float* buffers[kEarlyChannels];
    const SourceLink* const link = links.data();
    for (end = std::min(end, links.size()); earlyNext < end; ++earlyNext)
    {
        const SourceLink& at = link[earlyNext];
        if (!at.source) continue;
        const bool found = at.patcher ? at.patcher->takeBlock(position, channels, buffers)
                                      : at.source->takeBlock(position, channels, buffers);
        // A source without a block at this position is passed over and not asked again in this
        // block. Reporting a source therefore presumes that those ahead of it in the list have
        // handed over theirs.
        if (!found) continue;
        for (int32 c = 0; c < channels; ++c)
        {
            if (!buffers[c] || !targets[c]) continue;
            const uint32 bit = uint32{1} << c;
            // The channel's bit is still clear for its first source, which then overwrites the
            // target; the following ones add. With bits 0 and 2 set, earlySums is 5 and channel 1
            // has had no source yet.
            addEarly(targets[c], buffers[c], blockSize, (earlySums & bit) == 0);
            earlySums |= bit;
        }
        // Consumed straight away, as its samples are already in the sum; the ordinary path has to
        // wait until the whole list is mixed.
        if (at.patcher)
            at.patcher->consumeBlock();
        else
            at.source->consumeBlock();
    }
}

void QebOpBus::takeEarly(const QebOperator* source) QUIVRA_NONBLOCKING
{
    if (!takesEarly()) return;
    // A bus held out of its block for a change is not touched; its block
    // does nothing either.
    if (earlyUnit && earlyUnit->isWaiting()) return;
    const int64 position = root->getEnginePosition();
    beginEarlyBlock(position);
    // Starts at earlyNext, so a source already covered does nothing. With four sources, reporting
    // index 2 takes 0 to 2, a later report of index 1 finds no match, and index 3 is left to its
    // own report or to processEarly.
    for (size_t i = earlyNext; i < links.size(); ++i)
        if (sources[i] == source)
        {
            takeEarlyUpTo(i + 1, position);
            return;
        }
}

bool QebOpBus::processEarly() QUIVRA_NONBLOCKING
{
    const int64 position = root->getEnginePosition();
    beginEarlyBlock(position);
    // Picks up the sources that were not reported, which is all of them if takeEarly did nothing
    // in this block.
    takeEarlyUpTo(links.size(), position);
    // As the whole block's mix-down: nothing listed leaves the outputs as
    // they are, a channel without a source is silence.
    if (earlySums == 0) return false;
    const int32 channels =
        std::min({getMainOutputChannels(), static_cast<int32>(mixCounts.size()), kEarlyChannels});
    for (int32 c = 0; c < channels; ++c)
        if (float* target = outputBufferAt(0, c); target && (earlySums & (uint32{1} << c)) == 0)
            Brisolde::instance().fillAlternating(blockSize, target, 0.0f);
    return true;
}

// Returns whether this bus or a child had anything to mix. On false the outputs may still hold an
// earlier block, so a caller that needs silence has to clear them.
bool QebOpBus::process() QUIVRA_NONBLOCKING
{
    if (takesEarly() && getMainOutputChannels() <= kEarlyChannels) return processEarly();
    bool signal = collectSources();
    // With child buses present the mix goes on even without sources of its own: it fills each
    // channel with silence, so that the children add onto this block and not onto the last one.
    if (!signal && childBuses.empty())
    {
        // Sources found without used channels still took their block.
        consumeTaken();
        return false;
    }
    // Split by frames across the threads of the phase where the engine
    // offers it; whole on this thread otherwise, and always when a buffer
    // lies across the target shifted, which only frame by frame in order
    // sums as the mix-down does.
    if (!sourcesLieAcrossTargets())
        QebMpFrameSplit::run(root ? root->getBlockSchedule() : nullptr, this, blockSize, &QebOpBus::mixFrames,
                             this);
    else
    {
        Brisolde& primitives = Brisolde::instance();
        const int32 channels = std::min(getMainOutputChannels(), static_cast<int32>(mixCounts.size()));
        for (int32 c = 0; c < channels; ++c)
        {
            float* target = outputBufferAt(0, c);
            const int32 count = mixCounts[static_cast<size_t>(c)];
            if (!target) continue;
            if (count == 0)
                primitives.fillAlternating(blockSize, target, 0.0f);
            else
                primitives.mixDown(blockSize, mixLists[static_cast<size_t>(c)].get(), target, count, 1.0f);
        }
    }
    // The next block appends from the count, so a leftover would mix old pointers again and in
    // time run past the end of the list. The reset waits for the mix, which reads the counts.
    for (int32& count : mixCounts)
        count = 0;
    consumeTaken();
    // Children run last because they add onto the outputs that the mix above overwrites; run
    // earlier, their signal would be lost.
    for (QebOpBus* child : childBuses)
        if (child->process()) signal = true;
    return signal;
}

void QebOpBus::clearOutputs() QUIVRA_NONBLOCKING
{
    Brisolde& primitives = Brisolde::instance();
    for (int32 c = 0; c < getMainOutputChannels(); ++c)
        if (float* target = outputBufferAt(0, c)) primitives.fillAlternating(blockSize, target, 0.0f);
}

bool QebOpBus::hasSignalAbove(float threshold) const QUIVRA_NONBLOCKING
{
    Brisolde& primitives = Brisolde::instance();
    // Stops at the first channel that exceeds the threshold; channels without a buffer count as
    // silent.
    for (int32 c = 0; c < getMainOutputChannels(); ++c)
        if (const float* buffer = outputBufferAt(0, c);
            buffer && primitives.exceeds(blockSize, buffer, threshold))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Delay compensation

int64 QebOpBus::getRequiredLatency()
{
    // Starts from the target of the last pass, so the result cannot fall below it until
    // resetLatencyTarget is called. With a target of 0, sources at 64 and 512 samples and a child
    // at 256, the answer is 512.
    int64 required = latencyTarget;
    for (const SourceLink& link : links)
        if (QebBusSource* source = link.source) required = std::max(required, source->getPathLatency());
    for (QebOpBus* child : childBuses)
        required = std::max(required, child->getRequiredLatency());
    return required;
}

void QebOpBus::applyLatencyTarget(QebCompensationContext& context)
{
    // Every source is brought to the latency asked of the bus; the bus's own
    // latency (a driver port's) lies behind that meeting point.
    latencyTarget = std::max<int64>(context.latency, 0);
    for (const SourceLink& link : links)
        if (QebBusSource* source = link.source)
        {
            QebCompensationContext handed = context;
            // Passes on the clamped value, so a negative latency in the context reaches the
            // sources as 0.
            handed.latency = latencyTarget;
            source->applyLatencyTarget(handed);
        }
    for (QebOpBus* child : childBuses)
        child->applyLatencyTarget(context);
    QebCompensationContext own = context;
    // Asked for 512 samples with 128 of its own, the bus brings its sources to 512 and applies its
    // own compensation at 640.
    own.latency = latencyTarget + getLatencySamples();
    applyDelayCompensation(own);
}

void QebOpBus::resetLatencyTarget()
{
    // A target kept from the last pass would hold every source at a latency
    // that a removed or shortened plug-in no longer needs.
    latencyTarget = 0;
    QebCompensationContext zero;
    applyDelayCompensation(zero);
    // Children are reset too, since getRequiredLatency takes the largest value among them and one
    // old target would hold up the whole bus.
    for (QebOpBus* child : childBuses)
        child->resetLatencyTarget();
}

// ---------------------------------------------------------------------------
// Routes

void QebOpBus::collectRouteOwners(std::vector<IQebChannelRoutes*>& owners) const
{
    for (QebOperator* source : sources)
    {
        QebProcessUnit* unit = source ? source->findUnit() : nullptr;
        auto* routes = dynamic_cast<IQebChannelRoutes*>(unit);
        // A channel can feed the bus through several sources, such as its main output and a send;
        // it is listed once, so its routes are handled once.
        if (routes && std::find(owners.begin(), owners.end(), routes) == owners.end())
            owners.push_back(routes);
    }
}

void QebOpBus::clearRoutesToBus()
{
    std::vector<IQebChannelRoutes*> owners;
    // The owners are gathered before any route is touched, because clearing a route may take a
    // source off this bus and change the list being walked.
    collectRouteOwners(owners);
    for (IQebChannelRoutes* channel : owners)
    {
        if (containsBus(channel->getMainOutputBus())) channel->clearOutputBusSelector();
        for (int32 i = 0; i < channel->slotCount(IQebChannelRoutes::kSends); ++i)
            if (containsBus(channel->slotTargetBus(IQebChannelRoutes::kSends, i)))
                channel->clearSlotBus(IQebChannelRoutes::kSends, i);
        if (containsBus(channel->getListenTargetBus())) channel->setListenBus(nullptr);
        for (int32 i = 0; i < channel->slotCount(IQebChannelRoutes::kOutputs); ++i)
            if (containsBus(channel->slotTargetBus(IQebChannelRoutes::kOutputs, i)))
                channel->clearSlotBus(IQebChannelRoutes::kOutputs, i);
        for (int32 i = 0; i < channel->slotCount(IQebChannelRoutes::kFoldbacks); ++i)
            if (containsBus(channel->slotTargetBus(IQebChannelRoutes::kFoldbacks, i)))
                channel->clearSlotBus(IQebChannelRoutes::kFoldbacks, i);
    }
}

void QebOpBus::refreshRoutesToBus()
{
    // Unlike clearRoutesToBus, this keeps every route and only has the channels renew what refers
    // to the bus. The listen route has no touch call, so the same bus is set again.
    std::vector<IQebChannelRoutes*> owners;
    collectRouteOwners(owners);
    for (IQebChannelRoutes* channel : owners)
    {
        if (containsBus(channel->getSourceBus())) channel->touchInputBusSelector();
        if (containsBus(channel->getMainOutputBus())) channel->touchOutputBusSelector();
        for (int32 i = 0; i < channel->slotCount(IQebChannelRoutes::kSends); ++i)
            if (containsBus(channel->slotTargetBus(IQebChannelRoutes::kSends, i)))
                channel->touchSlotBus(IQebChannelRoutes::kSends, i);
        if (QebOpBus* listen = channel->getListenTargetBus(); containsBus(listen))
            channel->setListenBus(listen);
        for (int32 i = 0; i < channel->slotCount(IQebChannelRoutes::kOutputs); ++i)
            if (containsBus(channel->slotTargetBus(IQebChannelRoutes::kOutputs, i)))
                channel->refreshSlotDestination(IQebChannelRoutes::kOutputs, i);
    }
}

// ---------------------------------------------------------------------------
// Storage

bool QebOpBus::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject(kNameKey, name);
    attributes.setInt(kBusIdKey, busId);
    attributes.setInt(kBusKindKey, busKind);
    // Stands in for an arrangement the bus does not have, so both keys are written either way.
    ASpeakerArrangement empty;
    ASpeakerArrangement* input = getInputArrangement(0);
    ASpeakerArrangement* output = getOutputArrangement(0);
    attributes.storeObject(kInputArrangementKey, input ? input : &empty);
    attributes.storeObject(kOutputArrangementKey, output ? output : &empty);
    // The children share one key and form a list, which restoreAttributes reads back in the same
    // order.
    for (QebOpBus* child : childBuses)
        attributes.queueObjectState(kChildBusKey, child, false);
    return true;
}

bool QebOpBus::restoreAttributes(FAttributes& attributes)
{
    Veltraxon::String text;
    if (attributes.getString(kNameKey, text) || attributes.getString(kOlderNameKey, text))
        setName(text);
    else
        setName(Veltraxon::String());

    int32 id = 0;
    attributes.getInt(kBusIdKey, id);
    busId = id;
    // Moves the counter past the stored number; without this, a bus created later could be given
    // the same one.
    noteRestoredBusId(id);

    int32 kind = kPlain;
    attributes.getInt(kBusKindKey, kind);
    busKind = kind;

    ASpeakerArrangement input;
    ASpeakerArrangement output;
    attributes.restoreObject(kInputArrangementKey, &input);
    attributes.restoreObject(kOutputArrangementKey, &output);
    // Has to come before the children are read, as each of them is checked against this bus's
    // speakers.
    setArrangement(input, output);

    // Clears out existing children so that restoring onto a bus already in use does not leave both
    // sets.
    removeAllChildBuses();
    const int32 children = attributes.getListCount(kChildBusKey);
    for (int32 i = 0; i < children; ++i)
    {
        QebOpBus* child = createChildBus(nullptr, ASpeakerArrangement());
        if (!child) break;
        if (!attributes.restoreNextObject(kChildBusKey, child))
        {
            // The half-made child is removed and the loop ends, but the children restored before
            // it stay and the bus still counts as restored. The binary form treats the same case
            // as a failure.
            removeChildBus(child);
            break;
        }
        dropChildBeyondOwnSpeakers(child);
    }
    return true;
}

void QebOpBus::dropChildBeyondOwnSpeakers(QebOpBus* child)
{
    // Removes a child that has a speaker this bus lacks. Left and right here against left and
    // centre in the child leaves centre over, so the child goes. If either arrangement is missing
    // nothing is left over and it stays. The caller must not use the child afterwards.
    ASpeakerArrangement extra;
    const ASpeakerArrangement* childInput = child->getInputArrangement(0);
    const ASpeakerArrangement* ownInput = getInputArrangement(0);
    if (childInput && ownInput) extra.subtract(*childInput, *ownInput);
    if (extra.getSpeakerCount() > 0) removeChildBus(child);
}

bool QebOpBus::readChildBinary(FArchive& archive)
{
    QebOpBus* child = createChildBus(nullptr, ASpeakerArrangement());
    if (!child)
    {
        // Reads the child's data into a throwaway bus, so the stream still moves past it and
        // whatever follows is read from the right place.
        auto* dummy = new QebOpBus(u"Dummy", kPlain);
        const bool read = dummy->readBinary(archive);
        dummy->releaseRef();
        return read;
    }
    if (!child->readBinary(archive))
    {
        removeChildBus(child);
        return false;
    }
    // Dropping the child here is no failure: its data has been read in full, so the stream stands
    // at the next one.
    dropChildBeyondOwnSpeakers(child);
    return true;
}

// The fields are read in the order in which they lie in the stream: identifier, kind, two
// arrangements, name, format byte, an optional part, then the children. A false result can leave
// the bus partly changed, because values are applied as they arrive.
bool QebOpBus::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;

    int32 id = 0;
    int32 kind = kPlain;
    if (!stream->readInt32(id) || !stream->readInt32(kind)) return false;
    busId = id;
    noteRestoredBusId(id);
    busKind = kind;

    ASpeakerArrangement input;
    ASpeakerArrangement output;
    if (!input.readBinary(archive) || !output.readBinary(archive)) return false;
    setArrangement(input, output);

    FString text;
    if (!text.readBinary(archive)) return false;
    setName(text);

    uint8 format = 0;
    if (!stream->readUInt8(format)) return false;
    if (format == 1)
    {
        // The object is read only to move past it and is released at once.
        if (CmObject* unused = archive.readObject(nullptr)) unused->releaseRef();
    }
    else if (format == 0)
    {
        uint8 next = 0;
        if (stream->readUInt8(next))
        {
            // The byte was only peeked at and is given back. A 0 or 1 is taken as the flag of the
            // optional part, and the data is then read like format 2; any other value is left to
            // be read as part of the child count.
            stream->seek(-1, 1);
            if (next == 0 || next == 1) format = 2;
        }
    }
    // The signed comparison leaves out high bytes: 200 becomes -56, so no flag is read for it.
    if (static_cast<int8>(format) > 1)
    {
        uint8 flag = 0;
        if (!stream->readUInt8(flag)) return false;
        int32 ignored = 0;
        if (flag != 0 && !stream->readInt32(ignored)) return false;
    }

    removeAllChildBuses();
    int32 children = 0;
    if (!stream->readInt32(children)) return false;
    // The outermost bus reads at depth 0 and its children at 1. A bus at depth 8 may still be
    // read, but fails if it has children of its own.
    if (children > 0 && tBinaryNesting >= kMaxBinaryNesting) return false;
    ++tBinaryNesting;
    bool read = true;
    for (int32 i = 0; i < children && read; ++i)
        read = readChildBinary(archive);
    // Reached whether or not a child failed, since the loop ends through its condition; a return
    // from inside it would leave the depth too high for later reads on this thread.
    --tBinaryNesting;
    return read && archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// Child bus

bool QebOpBus::connectToParentBuffers()
{
    allocateBufferSets();
    selectAllTables();
    float* const discard = discardBuffer();
    for (int32 c = 0; c < getMainOutputChannels(); ++c)
    {
        // Every channel first points at the discard buffer and counts as unused, so one that finds
        // no match in the parent stays harmless to write.
        if (out.current[0]) out.current[0][c] = discard;
        out.flags[0][c] = 0;
    }
    auto* parentBus = dynamic_cast<QebOpBus*>(parent);
    const ASpeakerArrangement* own = getOutputArrangement(0);
    const ASpeakerArrangement* theirs = parentBus ? parentBus->getOutputArrangement(0) : nullptr;
    if (!parentBus || !own || !theirs || !out.current[0]) return true;
    for (int32 c = 0; c < own->getSpeakerCount(); ++c)
    {
        // Channels are matched by speaker and not by index. With left, right and centre in the
        // parent and only centre in the child, the child's channel 0 writes into the parent's
        // channel 2.
        const int32 at = theirs->findSpeaker(own->getSpeaker(c)->getType());
        if (at < 0) continue;
        out.current[0][c] = parentBus->outputBufferAt(0, at);
        out.flags[0][c] = parentBus->isOutputUsedAt(0, at) ? 1 : 0;
    }
    return true;
}

// Adds this block's sources to what the parent's buffers already hold, so the parent has to have
// written its own mix first. With nothing listed the buffers are left alone, but blocks that were
// found are still consumed.
bool QebOpBus::addSourcesOntoParent() QUIVRA_NONBLOCKING
{
    if (!collectSources())
    {
        consumeTaken();
        return false;
    }
    Brisolde& primitives = Brisolde::instance();
    const int32 channels = std::min(getMainOutputChannels(), static_cast<int32>(mixCounts.size()));
    for (int32 c = 0; c < channels; ++c)
    {
        int32& count = mixCounts[static_cast<size_t>(c)];
        // An unused channel writes the discard buffer, which nobody reads;
        // skipping it keeps threads that share a block from writing it at once.
        if (count > 0 && isOutputUsedAt(0, c))
            if (float* target = outputBufferAt(0, c))
                primitives.addMixDown(blockSize, mixLists[static_cast<size_t>(c)].get(), target, count, 1.0f);
        // Reset for skipped channels as well, otherwise their lists would keep growing from block
        // to block.
        count = 0;
    }
    consumeTaken();
    return true;
}

QebOpChildBus::QebOpChildBus(const char16* nodeName, int32 kind) : QebOpBus(nodeName, kind) {}

// The pool goes unused: a child has no output buffers of its own and borrows the parent's, so the
// parent must be connected first.
bool QebOpChildBus::connectBuffers(ABufferPool*)
{
    return connectToParentBuffers();
}

bool QebOpChildBus::process() QUIVRA_NONBLOCKING
{
    return addSourcesOntoParent();
}
