/*
 * Hands out the items of queued lists one at a time and settles who frees them. Each next
 * operation gets its index from takeNextIndex, which advances the read position within the bounds
 * of the virtual count. Objects and nested lists sit in a reference-counted array whose ownership
 * flag governs their references, while the text list does the same by hand with its own flag.
 * Copying a list also copies its read position, so a copy goes on reading where the source stood.
 */
#include "base/archive/fattrlist.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"

#include <cstring>

CM_IMPLEMENT_CLASS(FAttrList, CmObject, 0);
CM_IMPLEMENT_CLASS(FObjectList, FAttrList, 0);
CM_IMPLEMENT_CLASS(FSubList, FAttrList, 0);
CM_IMPLEMENT_CLASS(FIntList, FAttrList, 0);
CM_IMPLEMENT_CLASS(FFloatList, FAttrList, 0);
CM_IMPLEMENT_CLASS(FStringList, FAttrList, 0);

namespace
{

// The list that receives the array holds its reference and gives it back with releaseRef in its
// destructor.
CmArray* newItemArray(bool owning)
{
    auto* array = new CmArray(0, 10);
    array->ownership = owning ? 1 : 0;
    return array;
}

} // namespace

// ---------------------------------------------------------------------------
// FAttrList

int32 FAttrList::takeNextIndex()
{
    // With 2 items, successive calls give 0, 1, -1 and then 0 again. The count is asked on each
    // call, so items appended during a loop are still reached, and a position set out of range
    // counts as the end.
    if (position < 0 || position >= count())
    {
        position = 0;
        return -1;
    }
    return position++;
}

// ---------------------------------------------------------------------------
// FObjectList

FObjectList::FObjectList(bool owning) : items(newItemArray(owning)) {}

FObjectList::FObjectList(const FObjectList& other) : FAttrList(other), items(new CmArray(0, 10))
{
    // copyFrom takes the other's ownership and clones the items when it owns them.
    items->copyFrom(*other.items);
}

FObjectList::~FObjectList()
{
    items->releaseRef();
}

int32 FObjectList::count() const
{
    return items->count();
}

bool FObjectList::isOwning() const
{
    return items->ownership == 1;
}

bool FObjectList::add(CmObject* object)
{
    if (!object) return false;
    FAttrListDetail::makeRoom(*items);
    return items->add(object);
}

CmObject* FObjectList::at(int32 index) const
{
    return items->at(index);
}

CmObject* FObjectList::next()
{
    const int32 index = takeNextIndex();
    return index < 0 ? nullptr : items->at(index);
}

// ---------------------------------------------------------------------------
// FSubList

FSubList::FSubList() : items(newItemArray(true)) {}

FSubList::FSubList(const FSubList& other) : FAttrList(other), items(new CmArray(0, 10))
{
    items->copyFrom(*other.items);
}

FSubList::~FSubList()
{
    items->releaseRef();
}

int32 FSubList::count() const
{
    return items->count();
}

bool FSubList::add(FAttributes* list)
{
    if (!list) return false;
    FAttrListDetail::makeRoom(*items);
    return items->add(list);
}

FAttributes* FSubList::at(int32 index) const
{
    return static_cast<FAttributes*>(items->at(index));
}

FAttributes* FSubList::next()
{
    const int32 index = takeNextIndex();
    return index < 0 ? nullptr : at(index);
}

// ---------------------------------------------------------------------------
// FIntList, FFloatList

int64 FIntList::at(int32 index) const
{
    const int64* item = items.at(index);
    // A stored 0 looks the same as an index outside the list; compare the index with count() to
    // tell them apart.
    return item ? *item : 0;
}

bool FIntList::next(int64& value)
{
    const int32 index = takeNextIndex();
    if (index < 0) return false;
    // takeNextIndex has just checked the index against count(), so the element exists and the
    // pointer needs no null test.
    value = *items.at(index);
    return true;
}

double FFloatList::at(int32 index) const
{
    const double* item = items.at(index);
    return item ? *item : 0.0;
}

bool FFloatList::next(double& value)
{
    const int32 index = takeNextIndex();
    if (index < 0) return false;
    value = *items.at(index);
    return true;
}

// ---------------------------------------------------------------------------
// FStringList

FStringList::FStringList(const FStringList& other) : FAttrList(other), items(0, 10), owning(other.owning)
{
    // Each owning list frees only its own copies.
    for (int32 i = 0; i < other.items.count(); ++i)
    {
        // A referring copy shares these addresses, so the texts must outlive both lists.
        const char16* text = *other.items.at(i);
        if (!owning)
            items.add(text);
        else if (char16* copy = copyText(text); copy && !items.add(copy))
            delete[] copy;
    }
}

FStringList::~FStringList()
{
    if (!owning) return;
    for (int32 i = 0; i < items.count(); ++i)
        delete[] * items.at(i);
}

char16* FStringList::copyText(const char16* text)
{
    if (!text) return nullptr;
    size_t length = 0;
    while (text[length])
        ++length;
    // One unit more for the terminator: a text of 2 units takes a block of 3, and the copy below
    // moves all 3.
    auto* copy = new char16[length + 1];
    std::memcpy(copy, text, (length + 1) * sizeof(char16));
    return copy;
}

bool FStringList::add(const char16* text)
{
    if (!text) return false;
    if (!owning)
    {
        FAttrListDetail::makeRoom(items);
        return items.add(text);
    }
    return adopt(copyText(text));
}

// The block is used up whatever the answer: stored on true, freed on false, also when the append
// itself fails. The caller must not touch it after false.
bool FStringList::adopt(char16* block)
{
    if (!block) return false;
    if (owning) FAttrListDetail::makeRoom(items);
    if (owning && items.add(block)) return true;
    delete[] block;
    return false;
}

const char16* FStringList::at(int32 index) const
{
    const char16* const* item = items.at(index);
    return item ? *item : nullptr;
}

const char16* FStringList::next()
{
    const int32 index = takeNextIndex();
    return index < 0 ? nullptr : *items.at(index);
}

bool FStringList::makeOwned()
{
    if (owning) return true;
    // Entries are replaced in place, so indices and the read position stay valid. The flag is set
    // only afterwards, because from then on the destructor frees each stored text; the callers'
    // originals are left to them.
    for (int32 i = 0; i < items.count(); ++i)
    {
        const char16** item = items.at(i);
        *item = copyText(*item);
    }
    owning = true;
    return true;
}
