#include "audio/engine/qebmpbarrierprocess.h"

#include "audio/engine/qebmpblockwait.h"
#include "audio/engine/qebprocessroot.h"
#include "base/threads/fbarrier.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(QebMpBarrierProcess, QebProcessUnit, 1);
CM_IMPLEMENT_CLASS(QebMpTerminatorBarrierProcess, QebMpBarrierProcess, 1);

namespace
{

int32 currentThreadCount()
{
    const QebProcessRoot* root = QebProcessRoot::instance();
    return root ? std::max(root->getThreadCount(), 1) : 1;
}

bool isBarrier(const QebProcessUnit* unit)
{
    return unit->isA("QebMpBarrierProcess");
}

// The copy of the barrier group at `c` that the k-th thread to reach the
// group draws: the copy itself when k units follow before the next group;
// otherwise that thread waits at a later group instead (the barrier it
// skips waits for one thread fewer), and at the end of the order it draws a
// terminator. Takes the copy out of `work`; null when nothing is left.
QebMpBarrierProcess* takeCopy(QebUnitList& work, std::size_t c, int32 k)
{
    int32 units = 0;
    std::size_t j = c + 1;
    bool afterBarrier = true;
    while (j < work.size())
    {
        QebProcessUnit* next = work[j];
        if (!isBarrier(next))
        {
            afterBarrier = false;
            if (++units == k)
            {
                auto* copy = static_cast<QebMpBarrierProcess*>(work[c]);
                work.erase(work.begin() + static_cast<std::ptrdiff_t>(c));
                return copy;
            }
            ++j;
            continue;
        }
        if (afterBarrier)
        {
            // A further copy of the same group.
            ++j;
            continue;
        }
        // Another group begins before k units: this copy is not needed here.
        auto* skipped = static_cast<QebMpBarrierProcess*>(work[c]);
        skipped->setThreadCount(skipped->getThreadCount() - 1);
        work.erase(work.begin() + static_cast<std::ptrdiff_t>(c));
        c = j - 1;
        j = c + 1;
        units = 0;
        afterBarrier = true;
    }
    // The end of the order: this thread's part ends at a terminator copy.
    // A unit there (an order without terminators) stays where it is, and the
    // copy goes, so that the walk moves on.
    if (!isBarrier(work.back()))
    {
        work.erase(work.begin() + static_cast<std::ptrdiff_t>(c));
        return nullptr;
    }
    auto* last = static_cast<QebMpBarrierProcess*>(work.back());
    work.pop_back();
    return last;
}

} // namespace

QebMpBarrierProcess::QebMpBarrierProcess() : QebMpBarrierProcess(currentThreadCount()) {}

QebMpBarrierProcess::QebMpBarrierProcess(int32 count) : spinNs(QebMpBlockWait::spinNanoseconds(count))
{
    setThreadCount(count);
}

QebMpBarrierProcess::~QebMpBarrierProcess() = default;

bool QebMpBarrierProcess::process() QUIVRA_NONBLOCKING
{
    if (threadCount < 2) return true;
    QebMpBlockWait::meet(*barrier);
    return true;
}

void QebMpBarrierProcess::setThreadCount(int32 count)
{
    threadCount = count;
    barrier = std::make_unique<FBarrier>(std::max(count, 1), spinNs);
}

bool QebMpTerminatorBarrierProcess::isTerminator() const QUIVRA_NONBLOCKING
{
    return true;
}

void QebMpBarrierProcess::finishOrder(QebUnitList& order, QebMpBarrierProcess* terminator, int32 threads,
                                      std::vector<QebMpBarrierProcess*>& dropped)
{
    QebUnitList work;
    work.swap(order);
    std::vector<QebMpBarrierProcess*> barriers;
    for (QebProcessUnit* unit : work)
        if (isBarrier(unit) && std::find(barriers.begin(), barriers.end(), unit) == barriers.end())
            barriers.push_back(static_cast<QebMpBarrierProcess*>(unit));
    if (terminator)
        for (int32 copy = 0; copy < threads; ++copy)
            work.push_back(terminator);

    std::size_t i = 0;
    while (i < work.size())
    {
        if (!isBarrier(work[i]))
        {
            order.push_back(work[i]);
            ++i;
            continue;
        }
        for (int32 k = 1; i < work.size() && isBarrier(work[i]); ++k)
        {
            // The k-th copy goes in front of the k - 1 units appended since
            // the group was reached.
            if (QebMpBarrierProcess* copy = takeCopy(work, i, k))
            {
                const auto size = static_cast<std::ptrdiff_t>(order.size());
                order.insert(order.begin() + std::clamp<std::ptrdiff_t>(size - k + 1, 0, size), copy);
            }
        }
    }

    // Also barriers whose every copy moved on: none of them is in the order.
    for (QebMpBarrierProcess* barrier : barriers)
        if (barrier->getThreadCount() <= 1 && std::find(dropped.begin(), dropped.end(), barrier) == dropped.end())
            dropped.push_back(barrier);
    order.erase(std::remove_if(order.begin(), order.end(),
                               [&](QebProcessUnit* unit) {
                                   return std::find(dropped.begin(), dropped.end(), unit) != dropped.end();
                               }),
                order.end());
}
