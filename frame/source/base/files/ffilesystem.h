#pragma once
// The file system contract and the folder iterator contract.
//
// Every file system of the program (the native one, folder and archive views,
// file archives, resource files, a plug-in's resources) derives from
// FFileSystem and overrides only what it supports; every other operation keeps
// a default that answers failure (false, null, 0), so a caller can use any file
// system through this contract and treat false and null as "not done". Files
// and folders are named by path objects, which the callee never takes over;
// streams handed out are the caller's until it gives them back through
// `closeFile` of the same file system.
//
// FFileIterator is the base of every walk over the entries of one folder. An
// iterator keeps its folder path alive (not its file system) and is owned and
// deleted by the caller that asked for it. The paths it hands out belong to it
// and change at the next call.
//
// The shared routines copy one file between any two file systems in blocks
// with progress reporting (`copyBetween`), copy the entries of a folder
// (`copyAll`) and count the entries below a folder (`countFiles`).

#include "base/object/cmobject.h"

class FPath;
class FStream;
class CmTime;
class UProgressHook;
class FFileIterator;

namespace Veltraxon
{
class String;
class IPath2;

// The folder iterator handed to other modules and plug-ins. Asking the host
// classes for it makes a new empty iterator of the native file system.
class IFileIterator : public FUnknown
{
public:
    // Takes the folder and lists it: kResultOk, or kInvalidArgument when the
    // path is no native path (the iterator is then unchanged).
    virtual tresult setFolder(IPath2* folder, bool resolveAliases) = 0;
    // The path interface of the next entry, or null at the end. No reference is
    // added: the path belongs to the iterator and changes at the next call.
    virtual IPath2* next() = 0;
    // Back to the first entry without reading the folder again; kResultOk.
    virtual tresult reset() = 0;

    static const FUID iid;

protected:
    ~IFileIterator() = default;
};

} // namespace Veltraxon

class FFileSystem : public CmObject
{
    CM_DECLARE_CLASS(FFileSystem, CmObject)

    FFileSystem() = default;
    FFileSystem(const FFileSystem& other) = default;
    ~FFileSystem() override = default;

    // Open modes: bit 1 reading, bit 2 update, bit 8 as bit 2, bit 32
    // unbuffered. Readers open with kReadMode, writers create with kWriteMode.
    static constexpr int32 kReadMode = 5;
    static constexpr int32 kWriteMode = 2;

    // A new file opened for writing; `error` (may be null) receives the
    // platform's error number when opening fails.
    virtual FStream* createFile(FPath* path, int32 mode, int* error);
    // A stream on an existing file.
    virtual FStream* openFile(FPath* path, int32 mode, int* error);
    // Closes and gives back a stream this file system opened.
    virtual bool closeFile(FStream* stream);
    virtual bool removeFile(FPath* path);
    virtual bool exists(FPath* path);
    // A new leaf name in the same folder.
    virtual bool rename(FPath* path, const char16* newName);
    // With `updateSource` the source path names the destination afterwards.
    virtual bool move(FPath* source, FPath* destination, bool updateSource);
    // The destination on success (a new reference for the caller), null on
    // failure. By default `copyBetween` within this file system, never
    // replacing.
    virtual FPath* copyFile(FPath* source, FPath* destination, UProgressHook* progress, int* error);
    // A folder chosen in a folder dialog, created when missing; new reference.
    virtual FPath* askForNewFolder(const char16* prompt, FPath* start);
    // An existing folder chosen in a folder dialog; new reference.
    virtual FPath* askForFolder(const char16* prompt, FPath* start);
    virtual bool createFolder(FPath* path);
    virtual bool setCurrentFolder(FPath* path);
    virtual bool getVolumeName(FPath* path, Veltraxon::String& name);
    virtual bool removeFolder(FPath* path, bool recursive);
    // The last content change and the creation date. The default answers true
    // and leaves both dates untouched.
    virtual bool getFileDates(FPath* path, CmTime& modified, CmTime& created);
    virtual int64 getFileSize(FPath* path);
    // The length of a stream this file system opened.
    virtual int64 getStreamSize(FStream* stream);
    // Holds its place in the table; no file system answers anything but false.
    virtual bool reservedQuery();
    // Rewrites a leaf name so that this file system accepts it. The default
    // accepts every name and answers true.
    virtual bool makeLegalName(Veltraxon::String& name, char16 replacement);
    // An iterator over the entries of a folder (owned by the caller), or null.
    virtual FFileIterator* newIterator(FPath* folder, bool resolveAliases);
    // The entries below a folder: folders count when `countFolders`, and are
    // descended into when `recursive`; `totalSize` (may be null) adds the sizes
    // of the files counted. One body for every file system.
    virtual int32 countFiles(FPath* folder, bool countFolders, bool recursive, int64* totalSize);

    // Copies one file in blocks of kCopyBlockSize bytes. Null when the source
    // is missing, when the destination exists and `replace` is false, or when
    // the copy fails or is cancelled (the partial destination is removed then);
    // else `destination`. A destination that is a symbolic link is never
    // written through, whatever `replace` says.
    static FPath* copyBetween(FFileSystem* sourceSystem, FPath* source, FFileSystem* destinationSystem,
                              FPath* destination, UProgressHook* progress, bool replace, int* error);
    // Copies every entry of `newIterator(folder, true)` of the source to the
    // same path in the destination, replacing what is there; folders are not
    // descended into. True when every copy succeeded (or there was nothing to
    // iterate).
    static bool copyAll(FFileSystem* sourceSystem, FPath* folder, FFileSystem* destinationSystem,
                        UProgressHook* progress);

    static constexpr int32 kCopyBlockSize = 65536;
};

class FFileIterator : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FFileIterator, CmObject)

    // Takes one reference to the folder (none for null).
    explicit FFileIterator(FPath* folder = nullptr);
    // The copy takes its own reference to the same folder.
    FFileIterator(const FFileIterator& other);
    FFileIterator& operator=(const FFileIterator& other) = delete;
    ~FFileIterator() override;

    // The entry at the position, null past the end; the path belongs to the
    // iterator and stays valid until the next call.
    virtual FPath* current();
    // The entry at the position, after which the position advances; null past
    // the end.
    virtual FPath* next();
    // Back to the first entry.
    virtual void reset();

    FPath* getFolder() const { return folder; }

protected:
    // Replaces the folder, taking a reference to the new one first.
    void setFolderPath(FPath* newFolder);

    FPath* folder;
};
