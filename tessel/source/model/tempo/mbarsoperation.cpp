#include "model/tempo/mbarsoperation.h"

#include "base/containers/cmlinkedlist.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mbarsrecord.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/mtrackactions.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetracknode.h"
#include "model/tempo/mtempocommands.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtempotracknode.h"
#include "model/tracks/mtrackwalk.h"

#include <cmath>
#include <vector>

namespace
{

constexpr double kAt = 0.0001;
// Marks a track that a reinterpretation holds in seconds for the time being.
constexpr uint32 kLockedToTime = 0x68634454;

bool near(double a, double b)
{
    return std::fabs(a - b) <= kAt;
}

int64 rounded(double ppq)
{
    return static_cast<int64>(std::floor(ppq + 0.5));
}

// Switches the tracks between the musical domain of the project and seconds,
// so that their material keeps its absolute time while the tempo changes.
// Locking takes every track other than the tempo and signature tracks that
// counts in the musical domain and marks it; unlocking takes the marked ones.
// The walk only collects: converting opens writing accessors, which must not
// wait for the walk's own read lock.
class DomainSwitch : public MTraversalTask
{
public:
    DomainSwitch(MRoot* root, bool lock)
        : root(root), lock(lock), musical(root->getTempoTrack(), root->getSignatureTrack())
    {
    }
    ~DomainSwitch() override
    {
        for (const Entry& entry : entries)
            entry.context->releaseRef();
    }
    DomainSwitch(const DomainSwitch&) = delete;
    DomainSwitch& operator=(const DomainSwitch&) = delete;

    int32 visit(MEvent* event, MContext* context) override
    {
        if (!event->isTrack()) return kSkip;
        MDataNode* node = event->getChildNode();
        if (node && node->isA("MTrackList")) return kContinue; // a folder: its tracks follow
        if (!context || !node || event == root->getTempoTrackEvent() ||
            event == root->getSignatureTrackEvent())
            return kSkipContent;
        int64 marked = 0;
        const bool take =
            lock ? node->getDomain() == musical : event->getInt(kLockedToTime, marked) && marked == 1;
        if (take) entries.push_back({event, new MContext(*context)});
        return kSkipContent;
    }

    // Adds the conversions to the macro (on the map as it stands now).
    void apply(MMacroCommand* macro)
    {
        CmLinkedList visited;
        for (const Entry& entry : entries)
        {
            if (lock)
                entry.track->setInt(kLockedToTime, 1);
            else
                entry.track->removeAttribute(kLockedToTime);
            entry.track->changeDomain(entry.context, macro, lock ? TTimeDomain::secondsDomain : musical,
                                      visited);
        }
    }

private:
    struct Entry
    {
        MEvent* track;
        MContext* context;
    };
    MRoot* root;
    bool lock;
    TTimeDomain musical;
    std::vector<Entry> entries;
};

// Runs a range action over every track: a track that has nothing to do
// does not end the walk for the others.
class EveryTrack : public MTraversalTask
{
public:
    explicit EveryTrack(MTrackAction& action) : action(action) {}
    int32 visit(MEvent* event, MContext* context) override
    {
        const int32 answer = action.visit(event, context);
        return answer == kStop ? kSkipContent : answer;
    }

private:
    MTrackAction& action;
};

void addSignature(MMacroCommand* macro, MDataNode* node, double ppq, int32 numerator, int32 denominator)
{
    macro->add(new MInsertCommand(
        new MTimeSignatureEvent(rounded(ppq), static_cast<int16>(numerator), static_cast<int16>(denominator)),
        node));
}

// The new signature for bars [f, t); answers the change of their length in
// ticks. The signature in force at the old end resumes after them, so the
// later bars keep their signatures and the later signatures their bars.
int64 reinterpretSignatures(MSignatureTrackEvent* track, MMacroCommand* macro, int64 f, int64 t, int32 n,
                            int32 d)
{
    MDataNode* node = track->getSignatureNode();
    const int64 length = (static_cast<int64>(n) * 1920) / d;
    int64 change = 0;
    for (int64 bar = f; bar < t; ++bar)
    {
        const double p = track->barToPpq(bar, 0, 0.0);
        Veltraxon::BarBeatPosition info;
        MTimeSignatureEvent* governing = nullptr;
        if (!track->getBarInfo(p, info, governing)) continue;
        change += length - signatureBarLength(info.numerator, info.denominator);
        const bool atBar = governing && near(governing->getStart(), p);
        if (bar == f)
        {
            if (atBar)
                macro->add(
                    new MTimeSignatureCommand(governing, node, static_cast<int16>(n), static_cast<int16>(d)));
            else
                addSignature(macro, node, p, n, d);
        }
        else if (atBar)
        {
            // The first bar's signature governs the rest of the range.
            macro->add(new MRemoveCommand(governing, node));
        }
    }
    const double oldEnd = track->barToPpq(t, 0, 0.0);
    bool atOldEnd = false;
    for (int32 i = 0, count = track->countEvents(); i < count; ++i)
        if (near(track->eventAt(i)->getStart(), oldEnd)) atOldEnd = true;
    Veltraxon::BarBeatPosition after;
    if (!atOldEnd && track->getBarInfo(oldEnd, after))
        addSignature(macro, node, track->barToPpq(f, 0, 0.0) + static_cast<double>((t - f) * length),
                     after.numerator, after.denominator);
    return change;
}

// Each bar of [f, t) becomes `length` ticks long and is played faster or
// slower by the same ratio, so that it keeps its duration; the tempo events
// after the bars move with them by the total change and the tempo in force
// at the old end resumes at the new end.
void retimeTempo(MTempoTrackEvent* tempo, MSignatureTrackEvent* signatures, MMacroCommand* macro, int64 f,
                 int64 t, int32 n, int32 d, int64 change)
{
    MDataNode* node = tempo->getTempoNode();
    const int64 length = (static_cast<int64>(n) * 1920) / d;
    const double start = signatures->barToPpq(f, 0, 0.0);
    const double oldEnd = signatures->barToPpq(t, 0, 0.0);
    const double newEnd = start + static_cast<double>(length * (t - f));
    const float tempoAtOldEnd = tempo->getTempo(oldEnd);
    std::vector<MTempoEvent*> events;
    for (int32 i = 0, count = tempo->countEvents(); i < count; ++i)
        events.push_back(tempo->eventAt(i));

    for (int64 i = 0; i < t - f; ++i)
    {
        const double s = signatures->barToPpq(f + i, 0, 0.0);
        const double e = signatures->barToPpq(f + i + 1, 0, 0.0);
        Veltraxon::BarBeatPosition info;
        if (!signatures->getBarInfo(s, info)) continue;
        const double ratio = static_cast<double>(length) /
                             static_cast<double>(signatureBarLength(info.numerator, info.denominator));
        const double newStart = start + static_cast<double>(length * i);
        MTempoEvent* before = nullptr;
        for (MTempoEvent* event : events)
            if (event->getStart() <= s || near(event->getStart(), s)) before = event;
        if (!before || !near(before->getStart(), s))
        {
            const int32 function = before ? before->getFunctionValue() : MTempoEvent::kJump;
            macro->add(new MInsertCommand(
                new MTempoEvent(newStart, static_cast<float>(tempo->getTempo(s) * ratio), function), node));
        }
        for (MTempoEvent* event : events)
        {
            const double position = event->getStart();
            if ((position < s && !near(position, s)) || position >= e || near(position, e)) continue;
            macro->add(new MMoveInsideCommand(event, node, position - s + newStart, 0, -1));
            macro->add(new MSetTempoCommand(event, node, static_cast<float>(event->getBpm() * ratio)));
        }
    }
    bool atOldEnd = false;
    for (MTempoEvent* event : events)
    {
        const double position = event->getStart();
        if (position < oldEnd && !near(position, oldEnd)) continue;
        if (near(position, oldEnd)) atOldEnd = true;
        macro->add(new MMoveInsideCommand(event, node, position + static_cast<double>(change), 0, -1));
    }
    if (!atOldEnd)
        macro->add(new MInsertCommand(new MTempoEvent(newEnd, tempoAtOldEnd, MTempoEvent::kJump), node));
}

bool reinterpret(MRoot* root, MSignatureTrackEvent* track, int64 f, int64 t, int32 n, int32 d)
{
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    if (!tempo) return false;
    auto* all = new MMacroCommand;

    auto* lock = new MMacroCommand;
    DomainSwitch locking(root, true);
    root->forEachTrack(locking, true, false);
    locking.apply(lock);
    MCommand::perform(lock);
    all->add(lock);

    // Built on the map as it stands, then run.
    auto* changes = new MMacroCommand;
    const int64 change = reinterpretSignatures(track, changes, f, t, n, d);
    if (change != 0) retimeTempo(tempo, track, changes, f, t, n, d, change);
    MCommand::perform(changes);
    all->add(changes);

    // Back to the musical domain on the new map, inside the same undo step:
    // undoing it gives the material its earlier ticks and seconds and the
    // tracks their domains.
    auto* unlock = new MMacroCommand;
    DomainSwitch unlocking(root, false);
    root->forEachTrack(unlocking, true, false);
    unlocking.apply(unlock);
    MCommand::perform(unlock);
    all->add(unlock);

    const bool pushed =
        MCommand::pushPerformed(all, MBarsOperation::titleOf(MBarsOperation::kReinterpret), root, true);
    all->releaseRef();
    return pushed;
}

} // namespace

const char16* MBarsOperation::titleOf(int32 operation)
{
    switch (operation)
    {
    case kInsert:
        return u"Insert Bars";
    case kDelete:
        return u"Delete Bars";
    case kReplace:
        return u"Replace Bars";
    case kReinterpret:
        return u"Reinterpret Bars";
    default:
        return nullptr;
    }
}

bool MBarsOperation::run(MSignatureTrackEvent* track, int64 firstBar, int64 count, int32 operation,
                         int32 numerator, int32 denominator)
{
    MDataNode* node = track ? track->getSignatureNode() : nullptr;
    MRoot* root = node ? node->getRoot() : nullptr;
    MTempoTrackEvent* tempo = root ? root->getTempoTrackEvent() : nullptr;
    const char16* title = titleOf(operation);
    if (!tempo || !title || count < 1 || numerator < 1 || denominator < 1 || denominator > 1920) return false;
    const int64 f = firstBar;
    const int64 t = firstBar + count;
    if (operation == kReinterpret) return reinterpret(root, track, f, t, numerator, denominator);

    const double start = track->barToPpq(f, 0, 0.0);
    const double newEnd =
        start + static_cast<double>(((static_cast<int64>(numerator) * 1920) / denominator) * count);
    const double oldEnd = track->barToPpq(t, 0, 0.0);
    const double startSeconds = tempo->ppqToSeconds(start);
    const double newEndSeconds = tempo->ppqToSeconds(newEnd);
    const double oldEndSeconds = tempo->ppqToSeconds(oldEnd);

    MBarsRecord record;
    record.firstBar = f;
    record.endBar = t;
    record.numerator = numerator;
    record.denominator = denominator;
    MCommandPreparer preparer(root, nullptr, false);
    auto visit = [&](bool insert, double from, double length)
    {
        if (insert)
        {
            MInsertTimeAction action(&preparer, from, length, false);
            action.bars = &record;
            EveryTrack walk(action);
            root->forEachTrack(walk, true, true);
        }
        else
        {
            MDeleteTimeAction action(&preparer, from, length, false);
            action.bars = &record;
            EveryTrack walk(action);
            root->forEachTrack(walk, true, true);
        }
    };
    switch (operation)
    {
    case kInsert:
        record.mode = MBarsRecord::kInsert;
        visit(true, startSeconds, newEndSeconds - startSeconds);
        break;
    case kDelete:
        record.mode = MBarsRecord::kDelete;
        visit(false, startSeconds, oldEndSeconds - startSeconds);
        break;
    default:
        record.mode = MBarsRecord::kReplace;
        if (!(oldEnd > newEnd))
            visit(true, oldEndSeconds, newEndSeconds - oldEndSeconds);
        else
            visit(false, newEndSeconds, oldEndSeconds - newEndSeconds);
        break;
    }
    return preparer.commit(title);
}
