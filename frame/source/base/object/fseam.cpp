/*
 * Maintains the lock-free list of declared seams and the mark of whether each is filled; records
 * are pushed at the head and never unlinked.
 */
#include "base/object/fseam.h"

#include <cstring>

namespace
{
// Constant-initialised: records may enlist from any static initialiser.
constinit std::atomic<FSeam*> seamListHead{nullptr};
} // namespace

void FSeam::setInstalled(bool state) QUIVRA_NONBLOCKING
{
    enlist();
    installed.store(state, std::memory_order_release);
}

bool FSeam::enlist() QUIVRA_NONBLOCKING
{
    // The exchange lets just one caller link the record.
    if (listed.exchange(true, std::memory_order_acq_rel)) return true;
    FSeam* head = seamListHead.load(std::memory_order_acquire);
    // The link is set before the record is published, and again on each retry, because a failed
    // exchange reloads head.
    do
        next = head;
    while (!seamListHead.compare_exchange_weak(head, this, std::memory_order_acq_rel, std::memory_order_acquire));
    return true;
}

const FSeam* FSeam::getFirst()
{
    return seamListHead.load(std::memory_order_acquire);
}

const FSeam* FSeam::find(const char* name)
{
    if (!name) return nullptr;
    for (const FSeam* seam = getFirst(); seam; seam = seam->getNext())
        if (std::strcmp(seam->getName(), name) == 0) return seam;
    return nullptr;
}
