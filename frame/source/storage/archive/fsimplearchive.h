#pragma once
// FSimpleArchive, the compact binary archive (LAN messages, framework
// documents, device settings).
//
// Classes and shared objects are numbered from 1 in the order in which they
// first occur, in one index space, and referred to by that number afterwards.
// Each record starts with an int32 tag:
//   0                    a null object
//   -1                   class record: name (sized string), int16 version,
//                        then the object's data
//   0x80000000 + index   class reference: the object's data
//   positive             back-reference to the shared object with that index
// No sizes and no ancestors are stored, so a reader must know every class and
// read exactly what the writer wrote: an unknown class stops reading there.
// Because the data may come from another computer, the reader remembers which
// kind of item each index names and refuses a reference to the wrong kind, and
// it bounds every stored length before it reads it.

#include "base/archive/farchive.h"
#include "base/object/cmobject.h"

#include <vector>

class FAddressTable;

// An address as an object, ordered by its value (the key type of an index
// table ordered by address).
class FPointer : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FPointer, CmObject)

    explicit FPointer(const void* pointer = nullptr) : pointer(pointer) {}

    // 0 equal, 1 when the other's address is lower, -1 when it is higher.
    int32 compare(const CmObject* other) const override;

    const void* getPointer() const { return pointer; }

private:
    const void* pointer;
};

// An index as an object.
class FIndex : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FIndex, CmObject)

    explicit FIndex(int32 index = 0) : index(index) {}

    int32 getIndex() const { return index; }

private:
    int32 index;
};

// One numbered item met while reading. `kind` tells a class entry from an
// object entry, so that a reference of one kind cannot reach the other.
struct FLoaded
{
    enum Kind : uint8
    {
        kEmpty = 0,
        kClass,
        kObject
    };

    // A class entry's version (sign-extended from 16 bits); 0 for an object.
    int32 version = 0;
    // FClass* of a class entry (null for a class this program does not know),
    // CmObject* of an object entry (null once its load failed).
    void* pointer = nullptr;
    Kind kind = kEmpty;
};

class FSimpleArchive : public FArchive
{
public:
    FSimpleArchive(FStream* stream, bool writing);
    // Releases the references the archive holds on the objects it wrote or read
    // with `shared` true; objects returned by readObject stay with their callers.
    ~FSimpleArchive() override;

    using FArchive::readObject;
    using FArchive::writeObject;

    // False on a reading archive, after an error, and when the object's own
    // save answers false (which stores -98).
    bool writeObject(CmObject* object, bool shared) override;
    CmObject* readObject(const char* className, bool shared) override;
    bool writeClass(FClass* cls) override;
    // The class of one class header, or null for a null record, an unknown
    // class, a reference to nothing and on failure; `version` is not changed.
    FClass* readClass() override;

    // Longest class name accepted in a sized string, not counting its zero.
    static constexpr int32 kMaxNameBytes = 1024;

private:
    struct ClassHeader
    {
        int32 tag = 0;
        int32 version = 0;
    };

    int32 assignIndex(const void* pointer);
    int32 findIndex(const void* pointer) const;
    bool writeClassHeader(FClass* cls);
    FClass* readClassHeader(ClassHeader& header);
    bool readSizedName(char* buffer, int32 capacity);

    // Writing: the index the next class or shared object receives.
    int32 nextIndex = 1;
    // Reading: element 0 is empty; one entry per class record and shared object.
    std::vector<FLoaded>* loadedItems = nullptr;
    // Writing: the index of every class and shared object written.
    FAddressTable* writtenIndices = nullptr;
    // Shared objects written or read are held until the archive goes: a written
    // object freed during the save cannot leave its address to a later object
    // (which would be written as a back-reference to the wrong record), and a
    // back-reference read later cannot reach an object the caller released.
    std::vector<CmObject*> heldObjects;
};
