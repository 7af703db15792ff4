#pragma once
// Walks over folders on the computer's disks.
//
// FNFileIterator lists one folder. The names are read once when the folder is
// set, in the order the file system returns them, without pipes, devices and
// sockets; each entry is examined only when it is asked for, so a walk costs
// one folder read and one `stat` per entry. The path handed out is one object
// reused for every entry (no allocation per entry): a caller that keeps an
// entry copies it. Entries that vanish or cannot be examined are passed over;
// a symbolic link whose target is missing is an entry of kind 2 (alias or
// link). Other modules reach the iterator through `Veltraxon::IFileIterator`,
// which the iterator answers with an interface part of its own (the contract's
// `next` and `reset` and the interface's have the same names but other
// results, so one class cannot carry both).
//
// FNFolderWalker walks whole trees by chaining iterators: depth first, all
// entries of a folder before any of its sub-folders, and the sub-folders of
// one folder in the reverse of their listing order. It hands out every entry,
// hidden ones too, but descends only into visible folders (not into links
// whose target is missing, aliases or packages). Links to folders are followed,
// so the walker remembers each folder it has walked by device and inode and
// never walks one twice: a link loop ends.

#include "base/containers/cmlinkedlist.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnpath.h"
#include "platform/files/folderlist.h"

#include <cstdint>
#include <set>
#include <utility>

class CmContainer;

class FNFileIterator : public FFileIterator
{
    CM_DECLARE_CLASS_NO_RECORD(FNFileIterator, FFileIterator)

    // Nothing to iterate until `setFolder`.
    FNFileIterator();
    // Lists the folder at once; a folder that cannot be read gives no entries.
    FNFileIterator(FNPath* folder, bool resolveAliases);
    // Same folder (its own reference), copies of both paths, the same position
    // and its own copy of the listing.
    FNFileIterator(const FNFileIterator& other);
    FNFileIterator& operator=(const FNFileIterator& other) = delete;
    ~FNFileIterator() override;

    // Answers Veltraxon::IFileIterator with the interface part, adding a reference.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // The entry at the position, null at the end; calling it twice gives the
    // same entry. The path belongs to the iterator and changes at the next call.
    FPath* current() override;
    // `current()`, then one step on.
    FPath* next() override;
    // Back to the first entry; the folder is not read again.
    void reset() override;

    // Takes the folder (a reference to it) and lists it.
    void setFolder(FNPath* folder, bool resolveAliases);

    // The interface part; adds no reference.
    Veltraxon::IFileIterator* getInterface() { return &face; }

    bool getResolveAliases() const { return resolveAliases; }

private:
    class Face : public Veltraxon::IFileIterator
    {
    public:
        explicit Face(FNFileIterator& owner) : owner(owner) {}

        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        uint32 addRef() override;
        uint32 release() override;
        tresult setFolder(Veltraxon::IPath2* folder, bool resolveAliases) override;
        Veltraxon::IPath2* next() override;
        tresult reset() override;

    private:
        FNFileIterator& owner;
    };

    // Fills `entry` from the listing entry at `index`; false when it is to be
    // passed over.
    bool examineCurrent();

    Face face{*this};
    FNPath entry;
    FNPath aliasTarget;
    bool resolveAliases = false;
    // 1-based position in the listing of the next entry to look at.
    int32 index = 1;
    // The number of listed names, -1 when the folder could not be read.
    int32 count = 0;
    Platform::FolderList listing;
};

class FNFolderWalker
{
public:
    // With a root (the walker takes over the caller's reference), below it;
    // with null, below every mounted volume of the kinds 2 to 64 (mask 126).
    explicit FNFolderWalker(FPath* root);
    // Below the root folders of the mounted volumes of the kinds in the mask.
    explicit FNFolderWalker(int32 kindMask);
    // Below each path of the container (a reference is taken to each); an empty
    // or null container means every volume as above.
    explicit FNFolderWalker(CmContainer* roots);
    FNFolderWalker(const FNFolderWalker&) = delete;
    FNFolderWalker& operator=(const FNFolderWalker&) = delete;
    ~FNFolderWalker();

    static constexpr int32 kAllVolumes = 126;

    // Appends a root, taking over the caller's reference.
    void addRoot(FNPath* root);
    // Appends the root folders of the mounted volumes of the kinds in the mask.
    void addVolumes(int32 kindMask);
    // Starts over at the roots.
    void reset();
    // The next entry anywhere below the roots, null at the end. The path belongs
    // to the walker and changes at the next call.
    FPath* next();

private:
    // Drops the current iterator and its folder.
    void dropFolder();
    // Takes the next pending folder that exists and was not walked yet.
    bool enterNextFolder();

    FNFileIterator* iterator = nullptr;
    // Folders still to walk, used as a stack (owning).
    CmLinkedList pending;
    // The folders the walk starts from (owning).
    CmLinkedList roots;
    // The folder `iterator` walks.
    FNPath* folder = nullptr;
    // Device and inode of every folder walked since the last reset.
    std::set<std::pair<uint64_t, uint64_t>> visited;
};
