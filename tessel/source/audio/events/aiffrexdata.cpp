/*
 * Keeps a tempo, a tick base and an ordered slice list, and carries them through a binary stream
 * or an attribute list. Writer and reader of each form must agree on field order or key names,
 * since nothing here stores a version. Both readers empty the slice list before filling it, so an
 * object can be read into again without mixing old and new slices.
 */
#include "audio/events/aiffrexdata.h"

#include "audio/events/streamlimits.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

CM_IMPLEMENT_CLASS(AiffRexData, CmObject, 0);

namespace
{

// Bytes of one stored slice: position, length and PPQ.
constexpr int64 kStoredSliceSize = 4 + 4 + 8;

} // namespace

// A negative capacity counts as 0.
AiffRexData::AiffRexData(int32 capacity) : slices(capacity > 0 ? capacity : 0, 10) {}

AiffRexData::AiffRexData(const AiffRexData& other)
    : CmObject(other), tempo(other.tempo), ppqBase(other.ppqBase), slices(other.slices)
{
}

void AiffRexData::addSlice(int32 position, int32 length, double ppq)
{
    slices.add(Slice{position, length, ppq});
}

// Returns a copy, so changing it leaves the stored slice as it was.
AiffRexData::Slice AiffRexData::getSlice(int32 index) const
{
    const Slice* slice = index >= 0 && index < slices.count() ? slices.at(index) : nullptr;
    return slice ? *slice : Slice{0, 0, 0.0};
}

bool AiffRexData::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    // The class check must come before the cast below.
    if (!other || !other->isA("AiffRexData")) return false;
    const auto* that = static_cast<const AiffRexData*>(other);
    // Equal counts are settled here, so the loop can use one index for both lists.
    if (tempo != that->tempo || ppqBase != that->ppqBase || slices.count() != that->slices.count())
        return false;
    for (int32 i = 0; i < slices.count(); ++i)
    {
        const Slice* a = slices.at(i);
        const Slice* b = that->slices.at(i);
        if (a->position != b->position || a->length != b->length || a->ppq != b->ppq) return false;
    }
    return true;
}

// The count goes ahead of the slices because the reader needs it to know how many follow. Each
// slice takes 16 bytes.
bool AiffRexData::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeDouble(tempo) || !stream->writeInt32(ppqBase) ||
        !stream->writeInt32(slices.count()))
        return false;
    for (int32 i = 0; i < slices.count(); ++i)
    {
        const Slice* slice = slices.at(i);
        if (!stream->writeInt32(slice->position) || !stream->writeInt32(slice->length) ||
            !stream->writeDouble(slice->ppq))
            return false;
    }
    return archive.getError() == 0;
}

// A failed read can leave the object half filled: tempo and base may be new while the list holds
// just the slices read so far. With 40 bytes left after the count, 40 / 16 allows 2 slices, so a
// count of 3 is refused before the loop.
bool AiffRexData::readBinary(FArchive& archive)
{
    slices.removeAll();
    FStream* stream = archive.getStream();
    int32 count = 0;
    if (!stream || !stream->readDouble(tempo) || !stream->readInt32(ppqBase) || !stream->readInt32(count))
        return false;
    // A damaged count asks for no more slices than the bytes hold.
    if (count < 0 || count > bytesLeftToRead(archive) / kStoredSliceSize) return false;
    for (int32 i = 0; i < count; ++i)
    {
        Slice slice{};
        if (!stream->readInt32(slice.position) || !stream->readInt32(slice.length) ||
            !stream->readDouble(slice.ppq))
            return false;
        slices.add(slice);
    }
    return archive.getError() == 0;
}

bool AiffRexData::storeAttributes(FAttributes& list)
{
    // Slices are queued in list order under one shared key, which is how the restore gets them
    // back in sequence.
    if (!list.setFloat("Tempo", tempo) || !list.setInt("PPQBase", ppqBase)) return false;
    for (int32 i = 0; i < slices.count(); ++i)
    {
        const Slice* slice = slices.at(i);
        auto* item = new FAttributes;
        item->setInt("Position", slice->position);
        item->setInt("Length", slice->length);
        item->setFloat("PPQ", slice->ppq);
        if (!list.queueObject("AIFREXSlice", item)) return false;
    }
    return true;
}

bool AiffRexData::restoreAttributes(FAttributes& list)
{
    slices.removeAll();
    // These results are not checked, so a list without these keys does not fail the restore.
    list.getFloat("Tempo", tempo);
    list.getInt("PPQBase", ppqBase);
    while (FAttributes* item = list.nextObject("AIFREXSlice"))
    {
        Slice slice{};
        item->getInt("Position", slice.position);
        item->getInt("Length", slice.length);
        item->getFloat("PPQ", slice.ppq);
        slices.add(slice);
        // The values are copied by now, so the reference to the item can go.
        item->releaseRef();
    }
    return true;
}
