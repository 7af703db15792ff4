#pragma once
// FFileArchive, a file system whose files and folders live inside one archive
// file.
//
// The archive's folder tree is kept in memory as FFileArchiveNode objects; the
// derived class (the packed resource file) reads its directory into that tree
// and writes archive files, since the base has no file layout of its own. The
// archive file itself is only ever read: an entry is read through a window on
// it, and every change (a new or rewritten entry) goes to a cache file in a
// cache folder of this archive object under the temporary folder, or to an
// outside file named for the entry. Node states only grow: a removed entry
// stays in the tree (iteration lists it) but can no longer be opened, and an
// entry whose content moved out stays out.
//
// Entry names come from archive files made elsewhere and become parts of
// extraction and cache paths, so a name is only accepted when it is one plain
// path component (see isValidEntryName); the tree's depth is bounded, so no
// walk over it recurses without limit.

#include "base/containers/cmdlinkedlist.h"
#include "base/files/ffilesystem.h"
#include "base/files/fpath.h"
#include "base/progress/uprogresshook.h"

#include <atomic>

class FNPath;
class FStream;
class FFileArchive;
namespace Veltraxon
{
class String;
class FUID;
} // namespace Veltraxon

// One file or folder of an archive. The packed resource file supplies the
// concrete class.
class FFileArchiveNode : public CmILink
{
    CM_DECLARE_ABSTRACT_CLASS(FFileArchiveNode, CmILink)

    enum State : int32
    {
        kRemoved = 1,
        // The content lives in an outside file (the named content file, else
        // the cache file).
        kContentOutside = 2
    };

    FFileArchiveNode();
    // Copies the state and the content file; the copy has no parent and no
    // children.
    FFileArchiveNode(const FFileArchiveNode& other);
    FFileArchiveNode& operator=(const FFileArchiveNode&) = delete;
    // Releases the children and the content file.
    ~FFileArchiveNode() override;

    // Another node with the same name (ignoring case) and folder kind.
    bool isEqual(const CmObject* other) const override;
    // Folders before files, then by name ignoring case.
    int32 compare(const CmObject* other) const override;

    // Virtual operations in slot order.
    virtual bool isFolder() const = 0;
    virtual void getDisplayName(Veltraxon::String& name) const = 0;
    virtual void getName(Veltraxon::String& name) const = 0;
    virtual void setName(const char16* name) = 0;
    // Position of the first data byte in the archive file.
    virtual int64 getOffset() const = 0;
    // Bytes the entry occupies in the archive file.
    virtual int64 getStoredSize() const = 0;
    // Bytes of the content once read.
    virtual int64 getOriginalSize() const = 0;

    // Sets the child's parent and appends it; the list takes over the caller's
    // reference.
    void addChild(FFileArchiveNode* child);
    FFileArchiveNode* getParent() const { return parent; }
    const CmILinkedList& getChildren() const { return children; }
    // The child of that name (ignoring case), the first one added; with
    // `foldersOnly` only folders count.
    FFileArchiveNode* findChild(const Veltraxon::String& name, bool foldersOnly) const;

    int32 getState() const { return state; }
    bool hasState(int32 bits) const { return (state & bits) != 0; }
    void addState(int32 bits) { state |= bits; }

    FPath* getContentFile() const { return contentFile; }
    // Takes one reference to `file` (null clears it) and releases the earlier one.
    void setContentFile(FPath* file);

    // Levels below the root (the root is 0).
    int32 getDepth() const;

protected:
    FFileArchiveNode* parent = nullptr;
    CmILinkedList children;
    int32 state = 0;
    FPath* contentFile = nullptr;
};

// Forwards every operation to a target hook, which it does not own.
class UProgressProxyHook : public UProgressHook
{
public:
    explicit UProgressProxyHook(UProgressHook* target) : target(target) {}

    bool isActive() const override;
    bool isCanceled() const override;
    void begin() override;
    void end() override;
    void setText(const char16* text) override;
    void setCancelFlag(bool* flag) override;
    bool* getCancelFlag() const override;
    void setMinimum(int32 value) override;
    void setMaximum(int32 value) override;
    void setProgress(int32 value) override;
    int32 getProgress() const override;
    void advance(int32 amount) override;
    void setIndeterminate(bool state) override;
    bool isIndeterminate() const override;
    int32 getScale() const override;

protected:
    UProgressHook* target;
};

// Reports one file's progress (0 to n) onto an outer display, from the value
// the display had when the file started, without touching its range or text.
class UFileArchiveLocalHook : public UProgressProxyHook
{
public:
    explicit UFileArchiveLocalHook(UProgressHook* target);

    void setText(const char16*) override {}
    void setMinimum(int32) override {}
    void setMaximum(int32) override {}
    void setProgress(int32 value) override;
    int32 getProgress() const override;

private:
    int32 baseValue;
};

class FFileArchive : public FFileSystem
{
    CM_DECLARE_CLASS_IDENTITY(FFileArchive, FFileSystem)

    // Every entry stream opens a read handle of its own on the archive file.
    static constexpr int32 kOwnHandles = 2;
    // Cache file paths above this many characters are refused.
    static constexpr int32 kMaxCachePathLength = 1024;
    // Folder levels below the root; deeper trees are refused.
    static constexpr int32 kMaxDepth = 128;

    // Keeps a clone of the path (null: none); nothing is opened.
    explicit FFileArchive(FPath* archivePath);
    // Adds one reference to the stream.
    explicit FFileArchive(FStream* stream);
    FFileArchive(const FFileArchive&) = delete;
    FFileArchive& operator=(const FFileArchive&) = delete;
    // Closes what it opened, releases the tree, the path or the given stream,
    // and removes the cache folder with its content.
    ~FFileArchive() override;

    // Archives are not copied this way: null.
    CmObject* clone() const override { return nullptr; }

    // FFileSystem
    FStream* createFile(FPath* path, int32 mode, int* error) override;
    FStream* openFile(FPath* path, int32 mode, int* error) override;
    bool closeFile(FStream* stream) override;
    bool removeFile(FPath* path) override;
    bool exists(FPath* path) override;
    bool rename(FPath* path, const char16* newName) override;
    bool getFileDates(FPath* path, CmTime& modified, CmTime& created) override;
    int64 getFileSize(FPath* path) override;
    int64 getStreamSize(FStream* stream) override;
    FFileIterator* newIterator(FPath* folder, bool resolveAliases) override;

    // Own virtual operations, in slot order.
    // Builds an archive file from a folder; false here.
    virtual bool packFolder(FPath* folder, int16 options, UProgressHook* progress,
                            const Veltraxon::FUID* engineId);
    // Opens the archive file (or checks the given stream); derived classes
    // read the directory after calling it.
    virtual bool open();
    // Writes the archive with its changes; false here.
    virtual bool saveChanges(uint8 options, FPath* destination, UProgressHook* progress);
    // Closes a stream this archive opened and releases the tree; false when
    // closing the file reported a failure (written data that did not reach
    // the disk).
    virtual bool close();
    // Maps the files of the folder beside the archive file (named like it
    // without extension) onto the entries.
    virtual bool mapOverlayFolder(bool addMissing);
    virtual bool extractFile(FPath* entry, FNPath* folder, UProgressHook* progress);
    virtual bool extractFolder(FPath* entryFolder, FNPath* folder, UProgressHook* progress);
    // The entry reads from `file` from now on (null clears the named file).
    virtual bool setEntryFile(FPath* entry, FPath* file);
    // A new node of the derived class's type; null here.
    virtual FFileArchiveNode* newNode(bool isFolder);
    // A window on the archive file over the node's stored bytes.
    virtual FStream* openEntryStream(FFileArchiveNode* node);

    // Every entry below the root into `folder`.
    bool extractAll(FNPath* folder, UProgressHook* progress);
    // A text listing of the tree.
    void dump(FStream* out);

    FFileArchiveNode* findNode(FPath* path) const;
    // Finds or creates the nodes of the path; null for a path with a name that
    // is no valid entry name or that is too deep.
    FFileArchiveNode* createNodes(FPath* path);
    // The node's entry path: folder text from the root ("/"), its name and kind.
    void nodeToPath(FFileArchiveNode* node, FPath& out) const;

    // One plain path component: not empty, not "." or "..", and without "/",
    // "\\" or a zero character.
    static bool isValidEntryName(const Veltraxon::String& name);

    FPath* getArchivePath() const { return archivePath; }
    FStream* getStream() const { return stream; }
    FFileArchiveNode* getRootNode() const { return rootNode; }
    int32 getFlags() const { return flags; }
    void setFlags(int32 value) { flags = value; }
    int32 getOpenEntryStreams() const { return openEntryStreams.load(); }
    // The cache folder, null until it was needed.
    FNPath* getCacheFolder() const { return cacheFolder; }

protected:
    // The outside file of a node with state 2 (its content file, else its
    // cache file), or its cache file to be made; a new reference, or null.
    FPath* getCacheFile(FFileArchiveNode* node, bool makeFolder);
    // Makes the cache folder path (and the folder) on first need.
    FNPath* needCacheFolder();
    // Copies the entry's content to `destination` in the native file system;
    // false also when the copy came out shorter or longer than the content.
    bool copyEntryOut(FFileArchiveNode* node, FNPath* destination, UProgressHook* progress, int* error);
    // Replaces the tree (releases the old one).
    void setRootNode(FFileArchiveNode* node);
    // Hands the tree over without releasing it.
    FFileArchiveNode* takeRootNode();
    // The size of the open archive stream, -1 when it cannot be told.
    int64 getArchiveLength();

    FPath* archivePath = nullptr;
    FStream* stream = nullptr;
    FFileArchiveNode* rootNode = nullptr;
    FNPath* cacheFolder = nullptr;
    int32 flags = 0;
    std::atomic<int32> openEntryStreams{0};

private:
    bool extractChildren(FFileArchiveNode* node, FNPath* folder, UProgressHook* progress, bool* cancelFlag);
    // Whether the stream is one this archive opened through the native file
    // system (and must close through it).
    bool ownsStream() const { return archivePath != nullptr; }
};

// Walks the children of one folder of an archive.
class FFileArchiveIterator : public FFileIterator
{
    CM_DECLARE_CLASS_IDENTITY(FFileArchiveIterator, FFileIterator)

    // The folder node may be null: then nothing is listed.
    FFileArchiveIterator(FFileArchive* archive, FPath* folder, FFileArchiveNode* folderNode);
    // The same folder, standing on its first child.
    FFileArchiveIterator(const FFileArchiveIterator& other);
    FFileArchiveIterator& operator=(const FFileArchiveIterator&) = delete;
    ~FFileArchiveIterator() override;

    CmObject* clone() const override { return new FFileArchiveIterator(*this); }

    FPath* current() override;
    FPath* next() override;
    void reset() override;

private:
    FFileArchive* archive;
    FFileArchiveNode* folderNode;
    CmIterator* position = nullptr;
    FPath entryPath;
};
