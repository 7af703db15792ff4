#pragma once
// CmUID makes a 16-byte identifier a framework object, so that it can live in
// containers and be stored in archives and attribute lists (always as its 32
// upper-case hexadecimal digits).
//
// CmDelegatingUnknown makes any plug-in interface pointer a framework object:
// it holds the pointer (the delegate) and forwards every interface query to it,
// so lists and archives that only know CmObject can carry plug-in objects. It
// stores the delegate as its class identifier plus the delegate's own state
// (asked through IStorable) and restores it by creating a new object of that
// class through the component registry.

#include "base/object/cmobject.h"

class FModuleBase;

namespace Veltraxon
{

class IAttributes;
class String;

// What a plug-in object offers to have its state stored and restored.
class IStorable : public FUnknown
{
public:
    virtual tresult getClassUID(TUID classId) = 0;
    virtual tresult storeState(IAttributes* attributes) = 0;
    virtual tresult restoreState(IAttributes* attributes) = 0;

    static const FUID iid;

protected:
    ~IStorable() = default;
};

// What a plug-in object offers to be copied.
class IDuplicable : public FUnknown
{
public:
    // A copy with one reference for the caller, or null.
    virtual FUnknown* duplicate() = 0;

    static const FUID iid;

protected:
    ~IDuplicable() = default;
};

} // namespace Veltraxon

class CmUID : public CmObject, public Veltraxon::FUID
{
    CM_DECLARE_CLASS(CmUID, CmObject)

    CmUID() = default;
    explicit CmUID(const Veltraxon::TUID bytes) : Veltraxon::FUID(bytes) {}
    CmUID(uint32 w1, uint32 w2, uint32 w3, uint32 w4) : Veltraxon::FUID(w1, w2, w3, w4) {}
    CmUID(const CmUID& other) : CmObject(other), Veltraxon::FUID(other) {}
    CmUID& operator=(const CmUID& other)
    {
        Veltraxon::FUID::operator=(other);
        return *this;
    }
    ~CmUID() override = default;

    using Veltraxon::FUID::toString;
    // Assigns the 32-digit text.
    void toString(Veltraxon::String& text) const;

    // Another CmUID with the same 16 bytes.
    bool isEqual(const CmObject* other) const override;
    // The digits as a string record. Reading never fails on malformed text: bad
    // characters count 0, text beyond 32 characters is ignored, and bytes the
    // text does not reach keep their values.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The digits as 16-bit text under "GUID"; restoring needs exactly 32.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    static constexpr const char* kGuidKey = "GUID";
};

// What a delegating unknown needs of the component layer above it: making a
// plug-in object by class identifier and the instance count of a loadable
// module. The component registry installs itself here when it is made; until
// then no class can be made and module counts are left alone.
class CmComponentLayer
{
public:
    // A new object of the class with one reference for the caller, or null.
    virtual Veltraxon::FUnknown* createInstanceById(const Veltraxon::FUID& classId) = 0;
    virtual void addInstance(FModuleBase* module) = 0;
    virtual void removeInstance(FModuleBase* module) = 0;

    static CmComponentLayer* current() { return installed; }
    static void install(CmComponentLayer* layer);

protected:
    ~CmComponentLayer() = default;

private:
    static inline CmComponentLayer* installed = nullptr;
};

class CmDelegatingUnknown : public CmObject
{
    CM_DECLARE_CLASS(CmDelegatingUnknown, CmObject)

    // Takes a reference on the delegate; the module, when given, counts this
    // wrapper as an instance for as long as it lives, which keeps it loaded.
    explicit CmDelegatingUnknown(Veltraxon::FUnknown* delegate = nullptr, FModuleBase* module = nullptr);
    // Same delegate, own reference; no module.
    CmDelegatingUnknown(const CmDelegatingUnknown& other);
    CmDelegatingUnknown& operator=(const CmDelegatingUnknown&) = delete;
    ~CmDelegatingUnknown() override;

    // Every identifier goes to the delegate, those of CmObject and FUnknown
    // included; without a delegate nothing is supported.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // Other wrappers are equal when they hold the same delegate.
    bool isEqual(const CmObject* other) const override;
    // Binary: the class identifier as a string record, then the delegate's
    // state as one attribute list. Attributes: "GUID" and the sub-list "ObjData".
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // No reference added.
    Veltraxon::FUnknown* getDelegate() const { return delegate; }

    static constexpr const char* kObjectDataKey = "ObjData";

private:
    // Releases the delegate and makes a new one of the class `classId` (null
    // when no component has it).
    void recreateDelegate(const CmUID& classId);

    Veltraxon::FUnknown* delegate;
    FModuleBase* module;
};
