#include "base/object/cmuid.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/strings/fstring.h"
#include "base/object/fseam.h"

#include <cstring>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IStorable, "BA1A46373C9F46D0A65DBA0EB85DA829");
QUIVRA_DEFINE_IID(Veltraxon::IDuplicable, "D45406B93A2D44439DAD9BA985A1454B");

CM_IMPLEMENT_CLASS(CmUID, CmObject, 0);
CM_IMPLEMENT_CLASS(CmDelegatingUnknown, CmObject, 0);

namespace
{

// The identifier under which an attribute list hands out its plug-in part.
constinit const FUID kAttributesIid = FUID::fromHex("FA1E32F9CA6D46F5A982F956B1191B58");

int uidHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// The plug-in part of an attribute list with a reference added, or null when
// the list offers none: a plug-in is never handed a null list.
IAttributes* pluginPart(FAttributes& list)
{
    void* part = nullptr;
    if (list.queryInterface(kAttributesIid, &part) != kResultOk) return nullptr;
    return static_cast<IAttributes*>(part);
}

tresult storeState(IStorable& storable, FAttributes& list)
{
    IAttributes* part = pluginPart(list);
    if (!part) return kResultFalse;
    tresult result = storable.storeState(part);
    list.release();
    return result;
}

tresult restoreState(IStorable& storable, FAttributes& list)
{
    IAttributes* part = pluginPart(list);
    if (!part) return kResultFalse;
    tresult result = storable.restoreState(part);
    list.release();
    return result;
}

IStorable* storableOf(FUnknown* object)
{
    if (!object) return nullptr;
    void* storable = nullptr;
    if (object->queryInterface(IStorable::iid, &storable) != kResultOk) return nullptr;
    return static_cast<IStorable*>(storable);
}

} // namespace

// ---------------------------------------------------------------------------
// CmUID

void CmUID::toString(String& text) const
{
    char digits[33];
    toString(digits);
    text.assign(digits);
}

bool CmUID::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("CmUID")) return false;
    return static_cast<const FUID&>(*this) == static_cast<const FUID&>(*static_cast<const CmUID*>(other));
}

bool CmUID::readBinary(FArchive& archive)
{
    FString text;
    text.readBinary(archive);
    const char* digits = text.text8();
    const auto n = static_cast<int32>(strnlen(digits, 32));

    char bytes[16];
    toBytes(bytes);
    for (int32 i = 0; i < n; i += 2)
    {
        // An odd length pairs the last digit with the terminator, which counts 0.
        char low = i + 1 < n ? digits[i + 1] : 0;
        bytes[i / 2] = static_cast<char>(uidHexDigit(digits[i]) * 16 + uidHexDigit(low));
    }
    FUID::operator=(bytes);
    return true;
}

bool CmUID::writeBinary(FArchive& archive)
{
    char digits[33];
    toString(digits);
    FString(digits).writeBinary(archive);
    return true;
}

bool CmUID::storeAttributes(FAttributes& attributes)
{
    char digits[33];
    toString(digits);
    char16 wide[33];
    for (int i = 0; i < 33; ++i)
        wide[i] = static_cast<char16>(static_cast<unsigned char>(digits[i]));
    attributes.setString16(kGuidKey, wide, true);
    return true;
}

bool CmUID::restoreAttributes(FAttributes& attributes)
{
    if (const char16* wide = attributes.getString16Ptr(kGuidKey))
    {
        // Only ASCII can be digits; anything else fails the length test below.
        String text(wide);
        if (!text.toMultiByte()) return false;
        return fromString(text.text8());
    }
    // Lists read from text archives may hold the digits as 8-bit text.
    if (const char* narrow = attributes.getString8Ptr(kGuidKey)) return fromString(narrow);
    return false;
}

// ---------------------------------------------------------------------------
// CmDelegatingUnknown

CmDelegatingUnknown::CmDelegatingUnknown(FUnknown* delegate, FModuleBase* module)
    : delegate(delegate), module(module)
{
    if (delegate) delegate->addRef();
    if (module)
        if (CmComponentLayer* layer = CmComponentLayer::current()) layer->addInstance(module);
}

CmDelegatingUnknown::CmDelegatingUnknown(const CmDelegatingUnknown& other)
    : CmObject(other), delegate(other.delegate), module(nullptr)
{
    if (delegate) delegate->addRef();
}

CmDelegatingUnknown::~CmDelegatingUnknown()
{
    if (delegate) delegate->release();
    if (module)
        if (CmComponentLayer* layer = CmComponentLayer::current()) layer->removeInstance(module);
}

tresult CmDelegatingUnknown::queryInterface(const TUID iid, void** obj)
{
    if (!delegate)
    {
        if (obj) *obj = nullptr;
        return kNoInterface;
    }
    return delegate->queryInterface(iid, obj);
}

bool CmDelegatingUnknown::isEqual(const CmObject* other) const
{
    if (other && other->isA("CmDelegatingUnknown"))
        return static_cast<const CmDelegatingUnknown*>(other)->delegate == delegate;
    return CmObject::isEqual(other);
}

void CmDelegatingUnknown::recreateDelegate(const CmUID& classId)
{
    if (delegate)
    {
        delegate->release();
        delegate = nullptr;
    }
    if (CmComponentLayer* layer = CmComponentLayer::current()) delegate = layer->createInstanceById(classId);
}

bool CmDelegatingUnknown::writeBinary(FArchive& archive)
{
    IStorable* storable = storableOf(delegate);
    if (!storable) return false;

    bool result = false;
    auto* state = new FAttributes;
    TUID classId = {};
    if (storeState(*storable, *state) == kResultOk && storable->getClassUID(classId) == kResultOk)
    {
        CmUID(classId).writeBinary(archive);
        result = state->saveToStream(archive);
    }
    state->release();
    storable->release();
    return result;
}

bool CmDelegatingUnknown::readBinary(FArchive& archive)
{
    CmUID classId;
    classId.readBinary(archive);
    recreateDelegate(classId);

    auto* state = new FAttributes;
    // The state block is read even when no object can take it, so that whatever
    // follows in the archive is read from the right place.
    bool loaded = state->loadFromStream(archive);
    bool result = false;
    if (IStorable* storable = storableOf(delegate))
    {
        result = loaded && restoreState(*storable, *state) == kResultOk;
        storable->release();
    }
    state->release();
    return result;
}

bool CmDelegatingUnknown::storeAttributes(FAttributes& attributes)
{
    IStorable* storable = storableOf(delegate);
    if (!storable) return false;

    bool result = false;
    TUID classId = {};
    if (storable->getClassUID(classId) == kResultOk)
    {
        CmUID(classId).storeAttributes(attributes);
        auto* state = new FAttributes;
        if (storeState(*storable, *state) == kResultOk)
        {
            attributes.setObject(kObjectDataKey, state, 1);
            result = true;
        }
        else
            state->release();
    }
    storable->release();
    return result;
}

bool CmDelegatingUnknown::restoreAttributes(FAttributes& attributes)
{
    CmUID classId;
    if (!classId.restoreAttributes(attributes)) return false;
    recreateDelegate(classId);

    IStorable* storable = storableOf(delegate);
    if (!storable) return false;
    bool result = false;
    if (auto* state = attributes.getSubAttributes(kObjectDataKey))
        result = restoreState(*storable, *state) == kResultOk;
    storable->release();
    return result;
}

QUIVRA_SEAM(cmComponentLayerInstallSeam, "CmComponentLayer::install", "frame_base");

void CmComponentLayer::install(CmComponentLayer* layer)
{
    cmComponentLayerInstallSeam.setInstalled(layer != nullptr);
    installed = layer;
}
