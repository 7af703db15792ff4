#pragma once
// FNewArchive, the tagged binary archive of object graphs (undo snapshots,
// deep copies, presets, settings files).
//
// The format describes itself so that data outlives the program version that
// wrote it. Each record starts with an int32 tag:
//   0                     a null object
//   -1                    class record: name, int16 version, int32 size, data
//   -2                    ancestor declaration: name, int16 version; the
//                         record's next tag follows
//   0x80000000 + offset   class reference to the record or declaration at
//                         offset: int32 size, data
//   positive              back-reference to the object whose size field lies
//                         at that offset
// A class is named once per archive together with every ancestor not named yet,
// so a base class's loader can still ask for the version its own part was
// written with. Every object carries the byte size of its data, so a reader
// skips objects of classes it does not know and re-aligns after an object that
// read less or more than was written. Offsets count from where the archive
// began in the stream, so an archive may sit anywhere inside a larger stream.

#include "base/archive/farchive.h"

#include <vector>

class FAddressTable;
class FFileType;

// An object read with `shared` true, found again by the offset of its size
// field. The archive holds one reference of its own and `releaseCount` more
// handed over by keepObject.
struct FLoadedCmObject
{
    uint32 offset = 0;
    CmObject* object = nullptr;
    uint16 releaseCount = 0;

    bool operator==(const FLoadedCmObject& other) const { return offset == other.offset; }
    bool operator<(const FLoadedCmObject& other) const { return offset < other.offset; }
    bool operator>(const FLoadedCmObject& other) const { return offset > other.offset; }
};

// A class record or ancestor declaration read so far; `cls` is null (and
// `version` -1) for a class this program does not know.
struct FLoadedFClass
{
    uint32 offset = 0;
    FClass* cls = nullptr;
    int16 version = 0;

    bool operator==(const FLoadedFClass& other) const { return offset == other.offset; }
    bool operator<(const FLoadedFClass& other) const { return offset < other.offset; }
    bool operator>(const FLoadedFClass& other) const { return offset > other.offset; }
};

class FNewArchive : public FArchive
{
public:
    // The stream must support tell and seek and stand where the archive data
    // begins; it is left wherever the last operation ended.
    FNewArchive(FStream* stream, bool writing);
    // Releases the objects it read with `shared` true and what keepObject
    // handed over; objects returned by readObject belong to their callers.
    ~FNewArchive() override;

    using FArchive::readObject;
    using FArchive::writeObject;

    bool writeObject(CmObject* object, bool shared) override;
    CmObject* readObject(const char* className, bool shared) override;
    int32 getClassVersion(const char* className) override;
    bool keepObject(CmObject* object) override;
    bool writeClass(FClass* cls) override;
    FClass* readClass() override;

    // Reading: how many bytes remain of the object being read (of the
    // archive's data outside every object), so that a reader of a stored
    // count takes no more than is there. 0 when nothing remains.
    int64 bytesLeft();

    // The file type of archive files, "Veltraxon BIN File" with the extension
    // "bin".
    static const FFileType& getBinaryFileType();

    // One object kept in a named file of the program's settings folder, its
    // own data without a record around it; `name` is a leaf name, ".bin" is
    // appended when missing.
    // Loads from the settings folder, else from the copy shipped with the
    // program; false, with the object untouched, when neither opens.
    static bool loadFile(const char16* name, CmObject* object);
    // Replaces the file only when the whole object was written, so a failed save
    // keeps the previous copy.
    static bool saveFile(const char16* name, CmObject* object);
    static bool removeFile(const char16* name);
    static bool fileExists(const char16* name);

private:
    struct ClassHeader
    {
        int32 tag = 0;
        int32 version = 0;
        int32 size = 0;
    };

    bool writeClassHeader(FClass* cls);
    bool writeSizedName(const char* name);
    // Reads a sized class name; false when it cannot be read.
    bool readSizedName(char* buffer, int32 capacity);
    // Reads one class header. `inPlace` reads a record met again through a class
    // reference only to learn its class: it stores no code and skips nothing.
    FClass* readClassHeader(ClassHeader& header, bool inPlace);
    // Moves over an object's data; false (with -98) when the data cannot be
    // there.
    bool skipData(int32 size);
    int64 position();
    // The current position as an offset in the archive's data.
    uint32 offsetHere() { return static_cast<uint32>(position() - startOffset); }
    // The first table entry at an offset, or null.
    const FLoadedFClass* findClass(uint32 offset) const;
    FLoadedCmObject* findObject(uint32 offset);
    // Enters a read object or class behind the entries with its offset.
    void addLoaded(const FLoadedCmObject& entry);
    void addLoaded(const FLoadedFClass& entry);
    void enterWritten(const void* address, int32 offset);
    bool findWritten(const void* address, int32& offset) const;

    // Where the archive began in the stream; every stored offset counts from
    // here.
    int64 startOffset = 0;
    // Reading: where the stream ends, so that no stored size can ask for more
    // than the stream holds.
    int64 streamEnd = 0;
    // Reading: the objects read with `shared` true and the classes read, both
    // ordered by offset. Entries arrive in stream order, so adding appends, and
    // the blocks grow geometrically: reading stays linear in the object count.
    std::vector<FLoadedCmObject> loadedObjects;
    std::vector<FLoadedFClass> loadedClasses;
    // Writing: the offset of every class and shared object written.
    FAddressTable* writtenItems = nullptr;
    // Writing: shared objects are held until the archive goes, so that an object
    // freed during the save cannot leave its address to a later object, which
    // would then be written as a back-reference to the wrong record.
    std::vector<CmObject*> heldObjects;
};
