// The display optimisation of Dissolve Part: a part is replaced by fragments
// that leave out stretches of more than a few empty bars.

#include "midi/tracks/mmiditrackevent.h"

#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "model/access/maccessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Copies the node's events into a list so that the caller can look one event ahead. A null node,
// or one that gives no accessor, yields an empty list.
std::vector<MEvent*> optimizeEventsOf(MDataNode* node)
{
    std::vector<MEvent*> out;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return out;
    while (MEvent* event = accessor->next())
        out.push_back(event);
    accessor->release();
    return out;
}

// Bar lines of the project in ticks, from its signature track; 4/4 from 0
// without one.
struct OptimizeBars
{
    explicit OptimizeBars(MRoot* root)
        : signature(root ? root->getSignatureTrackEvent() : nullptr),
          musical(root ? TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()) : TTimeDomain())
    {
    }
    double ticks(double seconds) const
    {
        // Fractions of a tick are dropped, so bar lookups work on whole ticks.
        return std::trunc(TTime(TTimeDomain::secondsDomain, seconds).convertTo(musical));
    }
    double seconds(double ticks) const { return TTime(musical, ticks).seconds(); }
    // Mode 1 at or before, 2 at or after.
    double bar(double tickPosition, int32 mode) const
    {
        if (signature) return double(signature->getBarPosition(tickPosition, mode));
        // Counts 1920 ticks to a bar: position 2000 gives 1920 in mode 1 and 3840 in mode 2, while
        // 1920 itself gives 1920 in both.
        const double bars = tickPosition / 1920.0;
        return (mode == 1 ? std::floor(bars) : std::ceil(bars)) * 1920.0;
    }
    // The length of `bars` bars in the signature found at the position. With bars 2, a 3/4
    // signature gives 3 * 1920 / 4 * 2 = 2880 ticks. A signature change inside the gap isn't
    // counted.
    double gapLimit(double tickPosition, int32 bars) const
    {
        MSignatureTrackEvent::SignatureAt at;
        if (signature) at = signature->getSignatureAt(tickPosition);
        return double(int64(at.numerator) * 1920 / std::max<int64>(1, at.denominator) * bars);
    }
    MSignatureTrackEvent* signature;
    TTimeDomain musical;
};

} // namespace

bool MMidiTrackEvent::insertOptimizedParts(MEvent* source, MContext* editContext, MMacroCommand* macro,
                                           int32 bars)
{
    // The destructor runs on each return below, so the early ones mark the node too when there is
    // a macro.
    struct FlagsOnReturn
    {
        MDataNode* node;
        bool active;
        ~FlagsOnReturn()
        {
            if (active && node) node->setFlags(0x3);
        }
    } flagsOnReturn{getChildNode(), macro != nullptr};
    if (!macro || !source || !source->isA("MMidiPartEvent") || !editContext) return false;
    auto* part = static_cast<MMidiPartEvent*>(source);
    std::vector<MEvent*> events = optimizeEventsOf(part->getChildNode());
    if (events.empty()) return false;
    const OptimizeBars grid(editContext->getRoot());
    MContext content(*editContext, part);
    const double partStart = editContext->getEventStart(part);
    const double partEnd = editContext->getEventEnd(part);
    MMidiPartEvent* fragment = nullptr;
    MContext* fragmentContent = nullptr;
    MMidiPartEvent* firstFragment = nullptr;
    bool closedEarly = false;
    // A running maximum over the events: a long note that still sounds keeps the fragment open
    // past shorter notes that start after it.
    double latestEnd = -1e300;
    double lastE = 0.0;
    // Lengths count in the fragment's own domain, from its start.
    auto lengthTo = [&](double endSeconds)
    { return fragmentContent->toLocalTime(endSeconds) - fragmentContent->toLocalTime(editContext->toGlobalTime(fragment->getStart())); };
    // Ends the open fragment and hands it to the macro. Only an insertion is added; the source
    // part isn't removed here. Clearing both pointers makes the next event open a new fragment.
    auto close = [&](double endSeconds)
    {
        fragment->setLength(lengthTo(endSeconds));
        macro->add(new MInsertCommand(fragment, getChildNode()));
        fragmentContent->releaseRef();
        fragment = nullptr;
        fragmentContent = nullptr;
    };
    for (size_t i = 0; i < events.size(); ++i)
    {
        MEvent* event = events[i];
        const double start = content.toGlobalTime(event->getStart());
        const double end = event->getLength() > 0.0 ? content.toGlobalTime(event->getStart() + event->getLength())
                                                    : start;
        latestEnd = std::max(latestEnd, end);
        // The added 0.1 seconds push an end that lies on a bar line to the following one: at 120
        // BPM in 4/4 an end at 2.0 s becomes tick 2016, so e is 3840 and not 1920.
        const double e = grid.bar(grid.ticks(latestEnd + 0.1), 2);
        double n = 0.0;
        // For the last event, or one that isn't an MMidiEvent, n comes from latestEnd and can't
        // pass e, so no gap is found after it.
        if (i + 1 < events.size() && event->isA("MMidiEvent"))
            n = grid.bar(grid.ticks(content.toGlobalTime(events[i + 1]->getStart())), 1);
        else
            n = grid.bar(grid.ticks(latestEnd), 1);
        if (!fragment)
        {
            fragment = new MMidiPartEvent(part->getName(), part->getDomain());
            // Starting on the bar line of its first event drops the empty bars before that event,
            // whatever `bars` says.
            fragment->setStart(editContext->toLocalTime(grid.seconds(grid.bar(grid.ticks(start), 1))));
            fragmentContent = new MContext(*editContext, fragment);
            // Provisional, up to the part's end; close() sets the final length.
            fragment->setLength(lengthTo(partEnd));
            if (!firstFragment) firstFragment = fragment;
        }
        if (CmObject* copy = event->clone())
        {
            auto* copied = static_cast<MEvent*>(copy);
            // Positions go through global time because the copy counts from the fragment's start,
            // not from the source part's.
            copied->setStart(fragmentContent->toLocalTime(start));
            if (event->getLength() > 0.0)
                copied->setLength(fragmentContent->toLocalTime(end) - copied->getStart());
            MAccessor* accessor = fragment->getChildNode()->createAccessor(MAccessor::kWrite);
            if (!accessor || !accessor->insert(copied)) copied->releaseRef();
            if (accessor) accessor->release();
        }
        lastE = e;
        // In 4/4 with bars 2 the limit is 3840. With e at 1920 and n at 7680 the gap is 5760 and
        // the fragment ends at 1920; with n at 5760 it is exactly 3840 and the fragment goes on.
        if (n - e > grid.gapLimit(n, bars))
        {
            close(grid.seconds(e));
            closedEarly = true;
        }
    }
    if (!fragment) return true;
    const double tail = grid.bar(grid.ticks(partEnd), 2);
    // The empty stretch after the last event follows the same limit, so a long silent tail is cut
    // off even when there is just one fragment.
    if (tail - lastE > grid.gapLimit(tail, bars))
    {
        close(grid.seconds(lastE));
        return true;
    }
    const double fragmentStart = editContext->toGlobalTime(fragment->getStart());
    // One fragment that starts where the part does and keeps its tail would only repeat the part,
    // so it is dropped before a command holds it. The tolerance absorbs rounding from the time
    // conversions.
    if (!closedEarly && fragment == firstFragment && std::fabs(fragmentStart - partStart) < 1e-9)
    {
        fragment->releaseRef();
        fragmentContent->releaseRef();
        return false;
    }
    close(partEnd);
    return true;
}

