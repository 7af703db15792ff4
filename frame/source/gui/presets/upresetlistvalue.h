#pragma once
// A value over a list of the preset pool, standing in until the values and
// commands layer exists. Its number is the index of an entry. Storing asks
// the storage (IPresetStorage) to make the object to keep from a source (a
// device node, an attribute list) and adds it to the list under a name that
// the name callback (IPresetNameCallback) answers or, without one, that the
// user is asked for.

#include "base/values/uvalue.h"

class FPresetList;

namespace Veltraxon
{

class IPresetStorage : public FUnknown
{
public:
    // The object to keep for the source, with a reference for the caller; null
    // when there is nothing to store.
    virtual CmObject* createPresetObject(CmObject* source) = 0;
    // A further operation of the storage; the stores here answer 0.
    virtual int32 reservedStorageQuery() = 0;

    static const FUID iid;

protected:
    ~IPresetStorage() = default;
};

class IPresetNameCallback : public FUnknown
{
public:
    // The name of the preset being stored; null when the user is to be asked.
    virtual const char16* getPresetName() = 0;

    static const FUID iid;

protected:
    ~IPresetNameCallback() = default;
};

} // namespace Veltraxon

class UPresetListValue : public UIntValue
{
    CM_DECLARE_CLASS_NO_RECORD(UPresetListValue, UIntValue)

    // The number when no entry is chosen (a new value, a restored project).
    static constexpr int32 kNoPreset = -1;

    // Holds a reference to the list; the storage is not held. Starts at
    // kNoPreset.
    UPresetListValue(FPresetList* list, Veltraxon::IPresetStorage* storage);
    UPresetListValue(const UPresetListValue& other);
    UPresetListValue& operator=(const UPresetListValue&) = delete;
    ~UPresetListValue() override;

    FPresetList* getList() const { return list; }
    // Not held.
    void setNameCallback(Veltraxon::IPresetNameCallback* callback) { nameCallback = callback; }

    // Stores the state of the source as a new entry at the end of the list and
    // selects it. False when there is no list or storage, the user declined
    // to name it, or the storage made nothing.
    bool store(CmObject* source);

private:
    FPresetList* list;
    Veltraxon::IPresetStorage* storage;
    Veltraxon::IPresetNameCallback* nameCallback = nullptr;
};
