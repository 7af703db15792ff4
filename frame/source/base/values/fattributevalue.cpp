/*
 * Keeps one value of changing kind in a union, with a flags word that tells which member is live
 * and who must free it. Setters other than the text ones share one path: clear() releases the old
 * content by the old flags, the new member is written, and setFlags() records the new kind beside
 * the kept entry flags. Text goes through storeText(), which can reuse the string already held,
 * and a text getter may turn borrowed text into an owned copy. The keyed subclasses put their key
 * before the value in the archive and compare by that key alone.
 */
#include "base/values/fattributevalue.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "base/object/cmuid.h"

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(FAttributeValue, CmObject, 0);
CM_IMPLEMENT_CLASS(FStringIDAttribute, FAttributeValue, 0);
CM_IMPLEMENT_CLASS(FIntIDAttribute, FAttributeValue, 0);

namespace
{

// Returns a new string for the caller to release, or null for null text, so that null stays
// distinct from empty text. Only `wide` tells how the untyped pointer is read, so it must match
// the real character width.
CmString* newString(const void* text, bool wide)
{
    if (!text) return nullptr;
    return wide ? new CmString(static_cast<const char16*>(text))
                : new CmString(static_cast<const char8*>(text));
}

// Reduces a comparison result of any size to its sign: 7 becomes 1, -3 becomes -1.
int32 attributeSign(int32 value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------
// FAttributeValue

FAttributeValue::FAttributeValue(int32 entryArgument)
    : flags(static_cast<uint16>(((entryArgument & 1) ? kEntryFlag1 : 0) |
                                ((entryArgument & 2) ? kEntryFlag2 : 0)))
{
    // The integer is as wide as the widest member, so zeroing it blanks the whole union, pointers
    // included.
    value.integer = 0;
}

// Flags start at 0 and are rebuilt per kind, because the copy's ownership can differ from the
// source's. A source without a kind yields value 0 and the entry flags alone.
FAttributeValue::FAttributeValue(const FAttributeValue& other) : CmObject(other), flags(0)
{
    value.integer = 0;
    const uint16 ownership = other.flags & kOwnershipMask;
    switch (other.getKind())
    {
    case kInteger:
    case kFloat:
    case kPointer:
        value = other.value;
        flags = other.getKind();
        break;
    case kText:
        // Borrowed text stays borrowed: both values point at the same characters and neither frees
        // them.
        if (other.flags & kShared)
        {
            value.text = other.value.text;
            flags = static_cast<uint16>(kText | kShared | (other.flags & kWide));
        }
        else
        {
            const bool wide = (other.flags & kWide) != 0;
            // A null source string stays null in the copy, while kind and width are still taken
            // over.
            if (CmString* source = other.value.string)
                value.string = wide ? new CmString(source->text16()) : new CmString(source->text8());
            flags = static_cast<uint16>(kText | (other.flags & kWide));
        }
        break;
    case kObject:
        // An owned object is cloned, so each value releases its own. A shared one gains a
        // reference, and one without ownership bits is copied as a bare pointer.
        if (ownership & kOwned)
        {
            value.object = other.value.object ? other.value.object->clone() : nullptr;
            flags = kObject | kOwned;
        }
        else
        {
            value.object = other.value.object;
            flags = static_cast<uint16>(kObject | ownership);
            if ((ownership & kShared) && value.object) value.object->retain();
        }
        break;
    case kInterface:
    {
        FUnknown* source = other.value.unknown;
        if ((ownership & kOwned) && source)
        {
            void* answer = nullptr;
            if (source->queryInterface(IDuplicable::iid, &answer) == kResultOk && answer)
            {
                auto* duplicable = static_cast<IDuplicable*>(answer);
                FUnknown* copy = duplicable->duplicate();
                // Drops the reference the query gave. The duplicate's own reference is kept
                // without an addRef, hence kOwned below.
                duplicable->release();
                if (copy)
                {
                    value.unknown = copy;
                    flags = kInterface | kOwned;
                    // Leaves the switch, so the sharing fallback below is skipped.
                    break;
                }
            }
        }
        // Not duplicable: the copy shares the very interface.
        value.unknown = source;
        // An owned source of 288 (256 + 32) gives a copy of 272 (256 + 16), since the copy adds
        // its own reference on the next line. Ownership 0 stays 0 and adds none.
        flags = static_cast<uint16>(kInterface | ((ownership & kOwned) ? uint16(kShared) : ownership));
        if ((flags & kShared) && source) source->addRef();
        break;
    }
    default:
        break;
    }
    // Added last because the cases above assign the flags outright.
    flags |= other.flags & kEntryMask;
}

FAttributeValue::~FAttributeValue()
{
    clear();
}

// Chooses what to release by the current flags, so it has to run before setFlags() replaces them.
// A second call finds null pointers and releases nothing.
void FAttributeValue::clear()
{
    const Value held = value;
    // Zeroed before anything is released: a release may reach back into this value.
    value.integer = 0;
    switch (getKind())
    {
    case kObject:
        // Either ownership bit stands for one reference to give back; with neither, the pointer is
        // simply dropped.
        if ((flags & kOwnershipMask) && held.object) held.object->releaseRef();
        break;
    case kInterface:
        if ((flags & kOwnershipMask) && held.unknown) held.unknown->release();
        break;
    case kText:
        // For text kShared means borrowed, so here the bit prevents the release instead of asking
        // for it.
        if (!(flags & kShared) && held.string) held.string->releaseRef();
        break;
    default:
        break;
    }
}

void FAttributeValue::setInt(int64 number)
{
    clear();
    value.integer = number;
    setFlags(kInteger);
}

void FAttributeValue::setFloat(double number)
{
    clear();
    value.number = number;
    setFlags(kFloat);
}

void FAttributeValue::setObject(CmObject* object, uint16 ownership)
{
    // Without this test, clear() could free the very object that is about to be stored.
    if (isKind(kObject) && value.object == object) return;
    clear();
    // Stray bits in the argument would otherwise alter the kind or the entry flags.
    ownership &= kOwnershipMask;
    value.object = object;
    setFlags(kObject | ownership);
    // With kOwned the caller's reference is kept as it is, so only kShared needs a new one to
    // balance the release in clear().
    if ((ownership & kShared) && object) object->retain();
}

void FAttributeValue::setUnknown(FUnknown* unknown, uint16 ownership)
{
    if (isKind(kInterface) && value.unknown == unknown) return;
    clear();
    ownership &= kOwnershipMask;
    value.unknown = unknown;
    setFlags(kInterface | ownership);
    if ((ownership & kShared) && unknown) unknown->addRef();
}

// The pointer is never freed here: clear() has no case for this kind and only zeroes it.
void FAttributeValue::setPointer(void* pointer)
{
    clear();
    value.pointer = pointer;
    setFlags(kPointer);
}

void FAttributeValue::setString8(const char8* text, bool borrow)
{
    storeText(text, false, borrow);
}

void FAttributeValue::setString16(const char16* text, bool borrow)
{
    storeText(text, true, borrow);
}

// Common path of both text setters. Null text that is not borrowed still makes this a text value,
// with a null string.
void FAttributeValue::storeText(const void* text, bool wide, bool borrow)
{
    if (holdsOwnedText())
    {
        if (borrow || !text)
        {
            if (CmString* old = value.string)
            {
                // Detached before the release, in the same order as in clear().
                value.string = nullptr;
                old->releaseRef();
            }
            value.text = borrow ? text : nullptr;
        }
        else if (value.string)
        {
            // The string already held takes the new text instead of a new one.
            if (wide)
                value.string->assign(static_cast<const char16*>(text));
            else
                value.string->assign(static_cast<const char8*>(text));
        }
        else
            value.string = newString(text, wide);
    }
    else
    {
        // Borrowed text frees nothing; any other kind is cleared first.
        if (!isKind(kText)) clear();
        if (borrow)
            value.text = text;
        else
            value.string = newString(text, wide);
    }
    // Set last, since the branches above still test the old flags. Borrowed 16-bit text gives 8 +
    // 16 + 1024 = 1048, plus any entry flags.
    setFlags(static_cast<uint16>(kText | (borrow ? kShared : 0) | (wide ? kWide : 0)));
}

void FAttributeValue::makeOwned()
{
    if (!holdsBorrowedText()) return;
    const bool wide = (flags & kWide) != 0;
    // The borrowed pointer is read as an argument before the result overwrites the same union
    // slot.
    value.string = newString(value.text, wide);
    setFlags(static_cast<uint16>(kText | (wide ? kWide : 0)));
}

const char8* FAttributeValue::getString8()
{
    if (holdsBorrowedText())
    {
        if (!(flags & kWide)) return static_cast<const char8*>(value.text);
        // Dropping the borrowed bit makes the owned test below succeed, so the new string delivers
        // the other width.
        makeOwned();
    }
    if (holdsOwnedText()) return value.string ? value.string->text8() : nullptr;
    if (isKind(kObject) && value.object && value.object->isA("CmString"))
        return static_cast<CmString*>(value.object)->text8();
    return nullptr;
}

// Mirror of getString8(). Borrowed 8-bit text changes its flags from 24 to 8 here, which is why
// the getter is not const.
const char16* FAttributeValue::getString()
{
    if (holdsBorrowedText())
    {
        if (flags & kWide) return static_cast<const char16*>(value.text);
        makeOwned();
    }
    if (holdsOwnedText()) return value.string ? value.string->text16() : nullptr;
    if (isKind(kObject) && value.object && value.object->isA("CmString"))
        return static_cast<CmString*>(value.object)->text16();
    return nullptr;
}

// Reading a number from borrowed 8-bit text also leaves that text owned, because it passes through
// getString(). Text that does not parse gives 0, just like a real "0".
int64 FAttributeValue::getInt()
{
    if (isKind(kInteger)) return value.integer;
    int64 number = 0;
    const char16* text = getString();
    if (text && ConstString::scanInt64(text, number, true)) return number;
    return 0;
}

double FAttributeValue::getFloat()
{
    if (isKind(kFloat)) return value.number;
    double number = 0.0;
    const char16* text = getString();
    if (text && ConstString::scanFloat(text, number, true)) return number;
    return 0.0;
}

void* FAttributeValue::getPointer() const
{
    return isKind(kPointer) ? value.pointer : nullptr;
}

// Borrowed text answers from the kWide bit, owned text from the string itself. A null owned string
// is therefore not wide, even with flags 1032 (8 + 1024).
bool FAttributeValue::isWideText() const
{
    if (holdsBorrowedText()) return (flags & kWide) != 0;
    if (holdsOwnedText()) return value.string && value.string->isWide();
    if (isKind(kObject) && value.object && value.object->isA("CmString"))
        return static_cast<const CmString*>(value.object)->isWide();
    return false;
}

CmObject* FAttributeValue::getObject() const
{
    return isKind(kObject) ? value.object : nullptr;
}

FUnknown* FAttributeValue::getUnknown() const
{
    return isKind(kInterface) ? value.unknown : nullptr;
}

bool FAttributeValue::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt16u(flags)) return false;
    switch (getKind())
    {
    case kObject:
        archive.writeObject(value.object, false);
        break;
    case kInterface:
    {
        // Inline, not as an object record: the class identifier and the state.
        auto* wrapper = new CmDelegatingUnknown(value.unknown);
        const bool written = wrapper->writeBinary(archive);
        // Released before the result is tested, so a failed write does not leak the wrapper.
        wrapper->release();
        if (!written) return false;
        break;
    }
    case kText:
        if (flags & kShared) return false;
        archive.writeObject(value.string, false);
        break;
    case kInteger:
        stream->writeInt64(value.integer);
        break;
    case kFloat:
        stream->writeDouble(value.number);
        break;
    default:
        return false;
    }
    return archive.getError() == 0;
}

bool FAttributeValue::readBinary(FArchive& archive)
{
    // The old content must go while the old flags still describe it. If the flags then cannot be
    // read, the value is left empty under its old kind.
    clear();
    FStream* stream = archive.getStream();
    uint16 stored = 0;
    if (!stream || !stream->readInt16u(stored) || archive.getError() != 0) return false;
    flags = stored;
    value.integer = 0;
    switch (getKind())
    {
    case kObject:
        value.object = archive.readObject("CmObject", false);
        // The object read has no other holder: a plain value would lose it.
        if (!(flags & kOwnershipMask)) flags |= kOwned;
        return archive.getError() == 0;
    case kText:
        // Text read is always a string of this value's own, never borrowed.
        value.string = static_cast<CmString*>(archive.readObject("CmString", false));
        // Were the stored bit kept, clear() would take the string for borrowed text and never
        // release it.
        flags &= static_cast<uint16>(~kShared);
        return archive.getError() == 0;
    case kInterface:
    {
        auto* wrapper = new CmDelegatingUnknown;
        const bool restored = wrapper->readBinary(archive);
        value.unknown = wrapper->getDelegate();
        // Gives this value a reference of its own before the wrapper is released.
        if (value.unknown) value.unknown->addRef();
        // Stored flags 256 become 288, so that clear() gives back the reference just added.
        if (!(flags & kOwnershipMask)) flags |= kOwned;
        wrapper->release();
        return restored;
    }
    case kInteger:
        return stream->readInt64(value.integer);
    case kFloat:
        return stream->readDouble(value.number);
    // Kind bits that match no case, such as two kinds at once, fail here with the stored flags
    // already in place.
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// FStringIDAttribute

FStringIDAttribute::FStringIDAttribute(const char8* key, int32 entryArgument)
    : FAttributeValue(entryArgument), key(key ? key : "")
{
}

bool FStringIDAttribute::isEqual(const CmObject* other) const
{
    if (!other || !other->isA("FStringIDAttribute")) return false;
    return key.compareAt(0, static_cast<const FStringIDAttribute*>(other)->key) == 0;
}

// Objects of another class are left to the base comparison, since they have no key to compare
// with.
int32 FStringIDAttribute::compare(const CmObject* other) const
{
    if (!other || !other->isA("FStringIDAttribute")) return CmObject::compare(other);
    return attributeSign(key.compareAt(0, static_cast<const FStringIDAttribute*>(other)->key));
}

bool FStringIDAttribute::readBinary(FArchive& archive)
{
    // A key that fails to read ends the call before the old value is cleared.
    if (!key.readBinary(archive)) return false;
    return FAttributeValue::readBinary(archive);
}

bool FStringIDAttribute::writeBinary(FArchive& archive)
{
    if (!key.writeBinary(archive)) return false;
    return FAttributeValue::writeBinary(archive);
}

// ---------------------------------------------------------------------------
// FIntIDAttribute

FIntIDAttribute::FIntIDAttribute(uint32 id, int32 entryArgument) : FAttributeValue(entryArgument), id(id) {}

bool FIntIDAttribute::isEqual(const CmObject* other) const
{
    return other && other->isA("FIntIDAttribute") && static_cast<const FIntIDAttribute*>(other)->id == id;
}

int32 FIntIDAttribute::compare(const CmObject* other) const
{
    if (!other || !other->isA("FIntIDAttribute")) return CmObject::compare(other);
    const uint32 otherId = static_cast<const FIntIDAttribute*>(other)->id;
    // Compared rather than subtracted: 4294967295 against 1 gives 1, while the difference taken as
    // a signed 32-bit number would be -2.
    return id == otherId ? 0 : (id > otherId ? 1 : -1);
}

bool FIntIDAttribute::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->readInt32u(id)) return false;
    return FAttributeValue::readBinary(archive);
}

bool FIntIDAttribute::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32u(id)) return false;
    return FAttributeValue::writeBinary(archive);
}
