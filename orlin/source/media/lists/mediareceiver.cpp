#include "media/lists/mediareceiver.h"

#include "base/containers/cmcontainer.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/controller/fguihost.h"

#include <ctime>

QUIVRA_DEFINE_IID(WzMedia::IMediaReceiverCancelHook, "2B7D0E5F94A14C6E8D3A1F6B07C9E452");
QUIVRA_DEFINE_IID(WzMedia::IMediaBatchTarget, "8E1C6A3D5B2F4079A6D4E0B9C3F7A815");
QUIVRA_DEFINE_IID(WzMedia::IMediaReceiver, "D4A92F0C17E6485BB3C8065E2A9F1D73");

namespace
{
} // namespace

namespace WzMedia
{

MediaReceiverImp::MediaReceiverImp(IMediaBatchTarget* target, uint32 clientId, int32 batchSize, bool incremental)
    : incremental(incremental), startTime(static_cast<int64>(std::time(nullptr))), target(target),
      clientId(clientId), batchSize(batchSize)
{
    if (target) target->addRef();
}

MediaReceiverImp::~MediaReceiverImp()
{
    if (cancelHooks) cancelHooks->release();
    if (target) target->release();
}

tresult MediaReceiverImp::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMediaReceiver::iid))
    {
        addRef();
        *obj = static_cast<IMediaReceiver*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

IMediaBatchTarget* MediaReceiverImp::takeTarget()
{
    FGuard guard(lock);
    if (target) target->addRef();
    return target;
}

void MediaReceiverImp::receive(CmContainer* collection)
{
    if (!collection) return;
    IMediaBatchTarget* list = finished ? nullptr : takeTarget();
    if (!list)
    {
        collection->releaseRef();
        return;
    }
    // The batch comes sorted as the target shows its media.
    auto* batch = new MediaListImp(false);
    MediaListImp::SortLevel levels[3];
    list->getSortLevels(levels);
    // Empty, the batch counts as sorted: each medium goes to its place.
    batch->setSortLevels(levels);
    for (int32 i = 0; i < collection->count(); ++i)
    {
        CmObject* element = collection->at(i);
        void* face = nullptr;
        if (!element || element->queryInterface(IMedium::iid, &face) != Veltraxon::kResultOk || !face) continue;
        auto* medium = static_cast<IMedium*>(face);
        batch->addMedium(medium);
        medium->release();
    }
    collection->releaseRef();

    // Finished meanwhile: nothing more reaches the target.
    const bool accepted = !finished && list->enqueueBatch(batch);
    batch->release();
    if (!accepted)
    {
        if (!finished)
        {
            done = true;
            FGuard guard(lock);
            if (target == list)
            {
                target = nullptr;
                list->release();
            }
        }
        list->release();
        return;
    }
    if (incremental)
    {
        bool changedList = false;
        bool morePending = true;
        while (morePending)
        {
            morePending = false;
            if (list->update(morePending)) changedList = true;
        }
        if (changedList) list->deferChange(101);
    }
    list->release();
}

void MediaReceiverImp::finish()
{
    FGuard guard(lock);
    if (cancelHooks)
        for (int32 i = 0; i < cancelHooks->getCount(); ++i)
        {
            Veltraxon::FUnknown* entry = cancelHooks->getAt(i);
            void* face = nullptr;
            if (!entry || entry->queryInterface(IMediaReceiverCancelHook::iid, &face) != Veltraxon::kResultOk ||
                !face)
                continue;
            auto* hook = static_cast<IMediaReceiverCancelHook*>(face);
            hook->cancel();
            hook->release();
        }
    finished = true;
    done = true;
    if (target) target->close();
}

void MediaReceiverImp::reset()
{
    finished = false;
    done = false;
}

// Producers call these on their own threads; the receiver's dependents are
// GUI objects, so off the GUI thread the busy change reaches them deferred.
void MediaReceiverImp::announceBusyChange()
{
    if (FGuiHost::isMainThread())
        changed(1);
    else
        deferChanged(1);
}

void MediaReceiverImp::beginWork()
{
    ++workCount;
    announceBusyChange();
}

void MediaReceiverImp::endWork()
{
    if (--workCount == 0)
        if (IMediaBatchTarget* list = takeTarget())
        {
            list->deferChange(1);
            list->release();
        }
    announceBusyChange();
}

void MediaReceiverImp::addCancelHook(IMediaReceiverCancelHook* hook)
{
    if (!hook) return;
    FGuard guard(lock);
    if (!cancelHooks) cancelHooks = UHostList::make();
    cancelHooks->add(hook);
}

void MediaReceiverImp::removeCancelHook(IMediaReceiverCancelHook* hook)
{
    FGuard guard(lock);
    if (cancelHooks && hook) cancelHooks->remove(hook);
}

DummyReceiver::DummyReceiver() : startTime(static_cast<int64>(std::time(nullptr))) {}

tresult DummyReceiver::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IMediaReceiver::iid))
    {
        addRef();
        *obj = static_cast<IMediaReceiver*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void DummyReceiver::receive(CmContainer* collection)
{
    if (collection) collection->releaseRef();
}

} // namespace WzMedia
