/*
 * Carries plug-in calls over to a string-keyed holder: numbers and texts go straight through,
 * while byte blocks and foreign interfaces are first wrapped in framework objects so that they fit
 * an object entry. Two registrars are handed to the host classes during static initialisation, and
 * both lead to createInstance. Texts and bytes given out by the getters belong to the entries, so
 * replacing or removing an entry ends them.
 */
#include "base/values/fattributelistimp.h"

#include "base/containers/cmorderedarray.h"
#include "base/memory/buffer.h"
#include "base/notify/fhostclasses.h"
#include "base/object/cmuid.h"

using namespace Veltraxon;

// Which identifier names which interface is ours to choose: both are answered
// alike and both make the same kind of object.
QUIVRA_DEFINE_IID(Veltraxon::IAttributeList, "DA76D0E450CA4F1FB5CF917FC146583D");
QUIVRA_DEFINE_IID(Veltraxon::IAttributeList2, "E72A95FBCBBC460EB8DEDE5382F79F25");

namespace
{

void registerAttributeList()
{
    FHostClasses::registerClass(IAttributeList::iid, &FAttributeListImp::createInstance);
}

void registerAttributeList2()
{
    FHostClasses::registerClass(IAttributeList2::iid, &FAttributeListImp::createInstance);
}

[[maybe_unused]] const bool gAttributeListsRegistered = []
{
    FHostClasses::addRegistrar(&registerAttributeList);
    FHostClasses::addRegistrar(&registerAttributeList2);
    return true;
}();

} // namespace

// In the initialisers `holder` means the parameter, so ownsHolder records whether the caller
// passed null before the body fills in the member.
FAttributeListImp::FAttributeListImp(Holder* holder) : holder(holder), ownsHolder(holder == nullptr)
{
    if (!this->holder) this->holder = new Holder;
}

FAttributeListImp::~FAttributeListImp()
{
    if (ownsHolder) delete holder;
}

FUnknown* FAttributeListImp::createInstance()
{
    // The class reaches FUnknown through both of its bases; the cast picks the attribute list
    // side, where a plain conversion would be ambiguous.
    return static_cast<IAttributeList2*>(new FAttributeListImp);
}

tresult FAttributeListImp::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, IAttributeList2::iid) || iidEqual(iid, IAttributeList::iid))
    {
        // The reference belongs to whoever asked. One pointer serves both identifiers because
        // IAttributeList2 extends IAttributeList.
        addRef();
        *obj = static_cast<IAttributeList2*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

bool FAttributeListImp::setInt(const char8* key, int64 value)
{
    return holder->setInt(key, value);
}

int64 FAttributeListImp::getInt(const char8* key)
{
    FStringIDAttribute* entry = holder->find(key);
    return entry ? entry->getInt() : 0;
}

bool FAttributeListImp::getInt(const char8* key, int64& value)
{
    FStringIDAttribute* entry = holder->find(key);
    // Presence alone decides the answer: an entry of another kind still gives true, whereas the
    // holder's own getInt refuses text that is no number.
    if (!entry) return false;
    value = entry->getInt();
    return true;
}

bool FAttributeListImp::setFloat(const char8* key, double value)
{
    return holder->setFloat(key, value);
}

double FAttributeListImp::getFloat(const char8* key)
{
    FStringIDAttribute* entry = holder->find(key);
    return entry ? entry->getFloat() : 0.0;
}

bool FAttributeListImp::getFloat(const char8* key, double& value)
{
    FStringIDAttribute* entry = holder->find(key);
    if (!entry) return false;
    value = entry->getFloat();
    return true;
}

bool FAttributeListImp::setString(const char8* key, const char16* text)
{
    return holder->setWideString(key, text, false);
}

const char16* FAttributeListImp::getString(const char8* key)
{
    FStringIDAttribute* entry = holder->find(key);
    return entry ? entry->getString() : nullptr;
}

bool FAttributeListImp::hasAttribute(const char8* key)
{
    return holder->indexOfKey(key) >= 0;
}

bool FAttributeListImp::removeAttribute(const char8* key)
{
    const int32 index = holder->indexOfKey(key);
    return index >= 0 && holder->list().removeAt(index);
}

bool FAttributeListImp::isEmpty()
{
    // Asks getArray rather than list(), which would make the array just to find it empty.
    return !holder->getArray() || holder->getArray()->isEmpty();
}

int32 FAttributeListImp::copyTo(IAttributeList* other)
{
    CmOrderedArray& entries = holder->list();
    if (!other) return 0;
    const int32 count = entries.count();
    for (int32 i = 0; i < count; ++i)
    {
        auto* entry = static_cast<FStringIDAttribute*>(entries.at(i));
        const char8* key = entry->getKey().text8();
        switch (entry->getKind())
        {
        case FAttributeValue::kFloat:
            other->setFloat(key, entry->getFloat());
            break;
        case FAttributeValue::kText:
            other->setString(key, entry->getString());
            break;
        case FAttributeValue::kInteger:
            other->setInt(key, entry->getInt());
            break;
        default:
            break;
        }
    }
    // Skipped kinds count too: a list of one integer and one byte block passes on one value and
    // answers 2.
    return count;
}

bool FAttributeListImp::setBinary(const char8* key, const void* data, uint32 size)
{
    if (!key || !data || size == 0) return false;
    auto* buffer = new CmBuffer(size);
    buffer->setFillSize(0);
    if (!buffer->put(data, size))
    {
        buffer->release();
        return false;
    }
    // Mode 1 hands the reference from `new` to the entry, so there is no release here.
    return holder->setObject(key, buffer, 1);
}

CmBuffer* FAttributeListImp::bufferOf(const char8* key)
{
    // Byte blocks are ordinary object entries; the class name keeps other objects from being cast
    // to a buffer.
    CmObject* object = holder->getObject(key, "CmBuffer");
    return object ? static_cast<CmBuffer*>(object) : nullptr;
}

bool FAttributeListImp::getBinary(const char8* key, const void** data, uint32* size)
{
    if (!key || !data || !size) return false;
    CmBuffer* buffer = bufferOf(key);
    if (!buffer) return false;
    *data = buffer->getData();
    *size = buffer->getFillSize();
    return true;
}

const void* FAttributeListImp::getBinaryData(const char8* key, uint32 minimumSize)
{
    CmBuffer* buffer = bufferOf(key);
    return buffer && buffer->getFillSize() >= minimumSize ? buffer->getData() : nullptr;
}

bool FAttributeListImp::setObject(const char8* key, FUnknown* object)
{
    if (!key) return false;
    // Succeeds even when the key had no entry.
    if (!object) return holder->setObject(key, nullptr);

    void* answer = nullptr;
    if (object->queryInterface(CmObject::iid, &answer) == kResultOk && answer &&
        static_cast<CmObject*>(answer)->isA("CmObject"))
        return holder->setObject(key, static_cast<CmObject*>(answer), 0);

    // A foreign object: the wrapper takes a reference and the caller's goes.
    auto* wrapper = new CmDelegatingUnknown(object);
    // Must follow the wrapping: a count of 1 rises to 2 there and returns to 1 here, while
    // releasing first would drop it to 0.
    object->release();
    return holder->setObject(key, wrapper, 1);
}

FUnknown* FAttributeListImp::getObject(const char8* key)
{
    // A foreign object comes back as its wrapper, not as the pointer once passed in.
    return holder->getObject(key);
}
