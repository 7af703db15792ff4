#pragma once
// FAttributeListImp is the attribute list handed to plug-ins: a framework
// object answering IAttributeList2 over one string-keyed list. It works on a
// list of its own or on one that a caller lends it (and keeps owning).
// Asking the host classes for either attribute list interface makes a fresh,
// empty instance.

#include "base/object/cmobject.h"
#include "base/values/fattributelist.h"

class CmBuffer;
class CmOrderedArray;

namespace Veltraxon
{

class IAttributeList : public FUnknown
{
public:
    virtual bool setInt(const char8* key, int64 value) = 0;
    // 0 when the key is absent.
    virtual int64 getInt(const char8* key) = 0;
    // False, value untouched, when the key is absent.
    virtual bool getInt(const char8* key, int64& value) = 0;
    virtual bool setFloat(const char8* key, double value) = 0;
    virtual double getFloat(const char8* key) = 0;
    virtual bool getFloat(const char8* key, double& value) = 0;
    // Stores a copy.
    virtual bool setString(const char8* key, const char16* text) = 0;
    // Valid while the entry is unchanged; null when absent.
    virtual const char16* getString(const char8* key) = 0;
    virtual bool hasAttribute(const char8* key) = 0;
    virtual bool removeAttribute(const char8* key) = 0;
    virtual bool isEmpty() = 0;
    // Copies the numbers and texts into the other list; answers the number of
    // entries of this one.
    virtual int32 copyTo(IAttributeList* other) = 0;

    static const FUID iid;

protected:
    ~IAttributeList() = default;
};

class IAttributeList2 : public IAttributeList
{
public:
    // A copy of the bytes; false for a null key or data or a size of 0.
    virtual bool setBinary(const char8* key, const void* data, uint32 size) = 0;
    // The bytes stored under the key, valid while the entry is unchanged.
    virtual bool getBinary(const char8* key, const void** data, uint32* size) = 0;
    // Null unless the key holds at least `minimumSize` bytes.
    virtual const void* getBinaryData(const char8* key, uint32 minimumSize) = 0;
    // A framework object is referred to (never released by the list); any
    // other object hands its reference to the list. Null removes the key.
    virtual bool setObject(const char8* key, FUnknown* object) = 0;
    // No reference added.
    virtual FUnknown* getObject(const char8* key) = 0;

    static const FUID iid;

protected:
    ~IAttributeList2() = default;
};

} // namespace Veltraxon

class FAttributeListImp : public CmObject, public Veltraxon::IAttributeList2
{
    CM_DECLARE_CLASS_IDENTITY(FAttributeListImp, CmObject)

    using Holder = FAttributeList<FStringIDAttribute, char const*, CmOrderedArray>;

    // Works on `holder`, which stays the caller's; null makes a list of its own.
    explicit FAttributeListImp(Holder* holder = nullptr);
    FAttributeListImp(const FAttributeListImp&) = delete;
    FAttributeListImp& operator=(const FAttributeListImp&) = delete;
    ~FAttributeListImp() override;
    // Lists are not copied.
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    bool setInt(const char8* key, int64 value) override;
    int64 getInt(const char8* key) override;
    bool getInt(const char8* key, int64& value) override;
    bool setFloat(const char8* key, double value) override;
    double getFloat(const char8* key) override;
    bool getFloat(const char8* key, double& value) override;
    bool setString(const char8* key, const char16* text) override;
    const char16* getString(const char8* key) override;
    bool hasAttribute(const char8* key) override;
    bool removeAttribute(const char8* key) override;
    bool isEmpty() override;
    int32 copyTo(Veltraxon::IAttributeList* other) override;
    bool setBinary(const char8* key, const void* data, uint32 size) override;
    bool getBinary(const char8* key, const void** data, uint32* size) override;
    const void* getBinaryData(const char8* key, uint32 minimumSize) override;
    bool setObject(const char8* key, Veltraxon::FUnknown* object) override;
    Veltraxon::FUnknown* getObject(const char8* key) override;

    Holder& getHolder() { return *holder; }

    // A new, empty list's interface part with one reference: what the host
    // classes answer for either attribute list identifier.
    static Veltraxon::FUnknown* createInstance();

private:
    CmBuffer* bufferOf(const char8* key);

    Holder* holder;
    bool ownsHolder;
};
