#pragma once
// FVFileSystem, a view of one folder or of one archive file as a file system of
// its own, addressed by paths relative to its root.
//
// A view over a native folder keeps a copy of the folder's path (`root`) and
// forwards every operation to the native file system after translating the
// path: the view's "/Sounds/a.wav" becomes "<root>Sounds/a.wav" and back. A
// view over a file asks the handler registered for the file's type for a file
// system (an opened packed resource file, a content pack) and forwards to it
// with the paths unchanged. Writing operations need the view to be writable;
// a view without a base answers every operation with the contract's default.
//
// Handlers sit in one global list in the order of registration; the first
// whose type matches decides, even when it cannot open the file. They are
// registered at start-up only, so the list takes no lock.

#include "base/files/ffilesystem.h"

#include <vector>

class FFileType;
class FNPath;

class FVFileSystem : public FFileSystem
{
    CM_DECLARE_CLASS_IDENTITY(FVFileSystem, FFileSystem)

    enum Flags : uint8
    {
        kAlwaysSet = 1,
        kWritable = 2
    };

    // Takes over the reference to `base` (may be null).
    FVFileSystem(FFileSystem* base, bool readOnly);
    // Mounts a native folder, or a file through the handler of its type.
    FVFileSystem(FPath* path, bool readOnly);
    FVFileSystem(const FVFileSystem&) = delete;
    FVFileSystem& operator=(const FVFileSystem&) = delete;
    ~FVFileSystem() override;

    // Views are not copied: null.
    CmObject* clone() const override { return nullptr; }

    // FFileSystem
    FStream* createFile(FPath* path, int32 mode, int* error) override;
    FStream* openFile(FPath* path, int32 mode, int* error) override;
    bool closeFile(FStream* stream) override;
    bool removeFile(FPath* path) override;
    bool exists(FPath* path) override;
    bool rename(FPath* path, const char16* newName) override;
    bool move(FPath* source, FPath* destination, bool updateSource) override;
    // The destination as the caller gave it (a new reference) when the base
    // copied, else null. Not refused for a read-only view: the base decides.
    FPath* copyFile(FPath* source, FPath* destination, UProgressHook* progress, int* error) override;
    FPath* askForNewFolder(const char16* prompt, FPath* start) override;
    // Always null.
    FPath* askForFolder(const char16* prompt, FPath* start) override;
    bool createFolder(FPath* path) override;
    bool setCurrentFolder(FPath* path) override;
    // Without a base the name is emptied.
    bool getVolumeName(FPath* path, Veltraxon::String& name) override;
    bool removeFolder(FPath* path, bool recursive) override;
    bool getFileDates(FPath* path, CmTime& modified, CmTime& created) override;
    int64 getFileSize(FPath* path) override;
    int64 getStreamSize(FStream* stream) override;
    bool makeLegalName(Veltraxon::String& name, char16 replacement) override;
    // An FVFileIterator over an existing folder of the view, else null.
    FFileIterator* newIterator(FPath* folder, bool resolveAliases) override;

    // Own operations, in slot order.
    // True when the view has a base file system.
    virtual bool isValid();
    virtual void setWritable(bool writable);
    // The path in the base file system's terms; a new reference.
    virtual FPath* toInnerPath(FPath* path);
    // The path in the view's terms; a new reference.
    virtual FPath* toOuterPath(FPath* innerPath);

    FPath* getMountPath() const { return mountPath; }
    FFileSystem* getBase() const { return base; }
    FNPath* getRoot() const { return root; }
    uint8 getFlags() const { return flags; }

private:
    bool isWritable() const { return (flags & kWritable) != 0; }
    // A file stream of the base gets a reference of the view while it is out.
    FStream* adopt(FStream* stream);
    // Drops the view's reference when it holds one to the stream.
    void dropAdopted(FStream* stream);

    FPath* mountPath = nullptr;
    FFileSystem* base = nullptr;
    FNPath* root = nullptr;
    uint8 flags = kAlwaysSet;
    // The file streams the view holds a reference to; only those get one
    // dropped when closed.
    std::vector<FStream*> adopted;
};

// Makes the file system for a file of the handler's type: a new reference, or
// null when the file cannot be opened.
using FVfsCreateFunction = FFileSystem* (*)(FPath* path);

class FVfsHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(FVfsHandler, CmObject)

    FVfsHandler(FFileType* fileType, FVfsCreateFunction create) : fileType(fileType), create(create) {}

    CmObject* clone() const override { return new FVfsHandler(fileType, create); }

    FFileType* getFileType() const { return fileType; }
    FVfsCreateFunction getCreateFunction() const { return create; }

    // The first handler whose type matches `type`, or null.
    static FVfsHandler* find(const FFileType& type);

private:
    FFileType* fileType;
    FVfsCreateFunction create;
};

// Appends a handler at the tail of the global list. Called from start-up
// initializers; `fileType` must live for the whole run.
void registerVfsHandler(FFileType* fileType, FVfsCreateFunction create);

// Walks a folder of a view and hands out the entries in the view's terms.
class FVFileIterator : public FFileIterator
{
    CM_DECLARE_CLASS_IDENTITY(FVFileIterator, FFileIterator)

    // `view` must outlive the iterator.
    FVFileIterator(FVFileSystem* view, FPath* folder, bool resolveAliases);
    FVFileIterator(const FVFileIterator&) = delete;
    FVFileIterator& operator=(const FVFileIterator&) = delete;
    ~FVFileIterator() override;

    CmObject* clone() const override { return nullptr; }

    // Null before the first next() and past the end.
    FPath* current() override;
    FPath* next() override;
    void reset() override;

private:
    FVFileSystem* view;
    FFileIterator* inner = nullptr;
    FPath* currentPath = nullptr;
    FPath* innerFolder = nullptr;
};
