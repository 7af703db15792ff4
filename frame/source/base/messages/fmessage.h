#pragma once
// FMessage: a name and a list of keyed values (text of either width, 64-bit
// integers, doubles, framework objects, plug-in interfaces, raw pointers).
// Objects handle messages in CmObject::notify; the messenger queues them for
// later delivery. Plug-ins see a message through its IMessage2 part.
//
// The values live in a string-keyed attribute list, made on the first value
// set, so a message that only carries a name costs one pointer. How each kind
// of value is held, released and converted is FAttributeValue's business.
//
// Binary form: the name as an FString record, a signed 32-bit count, then each
// value that is neither transient (entry flag 64) nor a raw pointer, in list
// order, in the keyed value's own binary form.

#include "base/messages/imessage.h"
#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class CmOrderedArray;
class FAttributeValue;
class FStringIDAttribute;
template <class TAttribute, class TKey, class TArray>
class FAttributeList;

class FMessage : public CmObject, public Veltraxon::IMessage2
{
    CM_DECLARE_CLASS(FMessage, CmObject)

    using AttributeList = FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>;

    FMessage();
    explicit FMessage(const char8* name);
    // Same name, a copy of every value (owned objects cloned).
    FMessage(const FMessage& other);
    FMessage& operator=(const FMessage&) = delete;
    ~FMessage() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // Slots 26 to 40. Setters answer kResultOk, or kResultFalse for a null key.
    tresult setString8(const char8* key, const char8* text) override;
    const char8* getString8(const char8* key) override;
    tresult setString16(const char8* key, const char16* text) override;
    const char16* getString16(const char8* key) override;
    tresult setUnknown(const char8* key, Veltraxon::FUnknown* unknown) override;
    Veltraxon::FUnknown* getUnknown(const char8* key) override;
    bool isMessage(const char8* name) override;
    const char8* getName() override;
    tresult setName(const char8* name) override;
    tresult setInt(const char8* key, int64 value) override;
    tresult getInt(const char8* key, int64& value) override;
    tresult setFloat(const char8* key, double value) override;
    tresult getFloat(const char8* key, double& value) override;
    tresult setString16Entry2(const char8* key, const char16* text) override
    {
        return setString16(key, text);
    }
    const char16* getString16Entry2(const char8* key) override { return getString16(key); }

    bool hasAttribute(const char8* key) const;
    bool removeAttribute(const char8* key);
    // Mode 0 stores the pointer only, 1 takes over the caller's reference, 2
    // adds the message's own. A null object removes the key.
    bool setObject(const char8* key, CmObject* object, int32 mode);
    // The object of an object value, or the framework object behind an
    // interface value; no reference added.
    CmObject* getObject(const char8* key) const;
    // Stores a copy of a value of another list under the key, its entry flags
    // included (a replaced value goes).
    bool setValue(const char8* key, const FAttributeValue& value);
    // The pointer of a raw-pointer value, else null.
    void* getPointer(const char8* key) const;
    // The value, or 0 / 0.0 when the key is missing.
    int64 getInt(const char8* key);
    double getFloat(const char8* key);

private:
    // The key's entry, made (empty) when missing; null for a null key.
    FStringIDAttribute* entryFor(const char8* key);
    FStringIDAttribute* findEntry(const char8* key) const;
    // Adds an entry, replacing one of the same key.
    void addEntry(FStringIDAttribute* entry);

    FString name;
    AttributeList* attributes = nullptr;
};
