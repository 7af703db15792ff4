#pragma once
// The location tree's nodes of the file system: files, folders, volumes, the
// "File system" root with its three drive groups, virtual folders that merge
// several real folders under one name, and the node of the user's content
// folders.
//
// Folders list their children from the disk when expanded; entries the file
// system marks invisible and folders the scan states leave out are never
// listed. Below a virtual folder every folder is a virtual folder again, so
// folders of one name from several content folders (compared ignoring case)
// show once with the union of their contents.
//
// Changes on disk reach the nodes through the file-system monitor: a virtual
// folder that watches its folders (the user content) hears every change
// below them, finds the node of the changed path among the nodes the tree has
// loaded and brings that node in line (a rename updates the node in place).
// Nodes that are not in a tree, and nodes of folders the tree has not loaded,
// are left alone.
//
// Listing, names of volumes, icons of folders and volumes, location texts and
// change handling need the media database's file-system cache and the native
// file system; without them they do nothing. Everything runs on the GUI
// thread; the nodes take no lock of their own.
//
// Containers handed to `deleteFromDisk` receive the nodes as they are (their
// ownership mode decides about references); containers of `buildChildren`
// and `collectPaths` take over one reference to each node or path.

#include "media/tree/mediatreenode.h"
#include "storage/files/fnmonitor.h"

#include "base/containers/cmarray.h"
#include "base/convert/uobjectfilter.h"

class FileSystemChange;
class FNPath;

namespace Veltraxon
{
class String;
}

namespace WzMedia
{

// Registers folders with the file-system monitor for its node.
class FSListenerNode : public IFileSystemListener
{
public:
    FSListenerNode() = default;
    // The count is copied, but the copy registers nothing of its own.
    FSListenerNode(const FSListenerNode& other) : watchCount(other.watchCount) {}
    FSListenerNode& operator=(const FSListenerNode&) = delete;
    // Unregisters every folder.
    virtual ~FSListenerNode();

    // Watches a native folder; false for anything else or without a monitor.
    virtual bool addWatch(FPath* path);
    // Null: every folder of this listener.
    virtual void removeWatch(FPath* path);
    int32 getWatchCount() const { return watchCount; }

protected:
    int32 watchCount = 0;
};

class FileNode : public Node
{
    CM_DECLARE_CLASS(WzMedia::FileNode, Node)

    // The context-menu command "Delete from Disk".
    static constexpr int32 kDeleteFromDiskTag = 666;

    // Takes over the caller's reference to the path; named after its leaf.
    explicit FileNode(FPath* path = nullptr, Node* parent = nullptr);
    // A clone of the path, the same icon with a reference of its own.
    FileNode(const FileNode& other);
    FileNode& operator=(const FileNode&) = delete;
    ~FileNode() override;

    // "MenuSelect" of "Delete from Disk" fires the command "Edit"/"Delete".
    bool notify(FMessage& message) override;
    // Renames the file on disk first; false, and the name kept, when the
    // name is no single file name or the rename fails.
    bool setName(const char16* text, bool translate) override;
    bool canRename() const override { return true; }
    int32 getIcon(int32 kind, CmObject*& icon) override;
    FPath* getPath() const override { return path; }
    void appendContextMenu(UMenu* menu) override;
    // Moves the paths of the selected file nodes to the Trash after asking;
    // volume roots are never deleted.
    void deleteFromDisk(CmContainer& selection, CmContainer& deleted, CmContainer& kept) override;

    // Added operation.
    virtual void updateNameFromPath();

    // Takes over the reference; the icon is asked for again.
    void setPath(FPath* newPath);

protected:
    FPath* path = nullptr;
    CmObject* icon = nullptr;
};

class FolderNode : public FileNode, public FSListenerNode
{
    CM_DECLARE_CLASS(WzMedia::FolderNode, FileNode)

    // Takes over the reference to the path; named by nodeNameOfPath.
    explicit FolderNode(FPath* path = nullptr, Node* parent = nullptr);
    FolderNode(const FolderNode& other) = default;

    bool canRename() const override { return true; }
    // The folder icon of its scan state, asked anew each time.
    int32 getIcon(int32 kind, CmObject*& icon) override;
    int32 buildChildren(CmContainer& container) override;
    // Looks for the first sub-folder (any entry when files are shown) once.
    int32 hasChildren(bool atLeastTwo) override;
    bool canAcceptDrop(CmObject* object) override;
    bool acceptDrop(CmObject* object) override;
    bool refresh() override { return false; }

    // Added operation: one change on disk below a watched folder.
    virtual void onFileSystemChange(FileSystemChange* change);
    void fileSystemChanged(FileSystemChange* change) override { onFileSystemChange(change); }

    bool getShowFiles() const { return showFiles; }
    void setShowFiles(bool state) { showFiles = state; }

protected:
    bool showFiles = false;
};

class VolumeNode : public FolderNode
{
    CM_DECLARE_CLASS(WzMedia::VolumeNode, FolderNode)

    // Reports that it has children until listed.
    explicit VolumeNode(FPath* path = nullptr, Node* parent = nullptr);
    VolumeNode(const VolumeNode& other) = default;

    // A volume keeps its name.
    bool setName(const char16* text, bool translate) override;
    bool canRename() const override { return false; }
    // The volume's icon; recomputed with the scan state only for volumes
    // that are neither ejectable nor discs.
    int32 getIcon(int32 kind, CmObject*& icon) override;
    // The folder's listing; on a volume root without the start-up disk's
    // "Volumes" folder.
    int32 buildChildren(CmContainer& container) override;
    // Deletes nothing and reports nothing.
    void deleteFromDisk(CmContainer& selection, CmContainer& deleted, CmContainer& kept) override;

    int32 getScanState() const { return scanState; }

protected:
    int32 scanState = 0;
};

class VirtualFolderNode : public Node, public FSListenerNode
{
    CM_DECLARE_CLASS(WzMedia::VirtualFolderNode, Node)

    explicit VirtualFolderNode(Node* parent = nullptr);
    // Clones of the folders, the same flags, state and icon.
    VirtualFolderNode(const VirtualFolderNode& other);
    VirtualFolderNode& operator=(const VirtualFolderNode&) = delete;
    ~VirtualFolderNode() override;

    // The folder icon of the combined scan state of all its folders.
    int32 getIcon(int32 kind, CmObject*& icon) override;
    // The only folder when it has exactly one.
    FPath* getPath() const override;
    // All its folders.
    void collectPaths(CmContainer& container) override;
    // The content folders only, unless `all`.
    void collectPaths(CmContainer& container, bool all) override;
    // The content folders' listings and the shown folders, merged by name.
    int32 buildChildren(CmContainer& container) override;
    // A folder medium for each shown folder the scan states include.
    void collectMedia(IMediaReceiver* receiver, Filter* filter, bool flag) override;
    bool canAcceptDrop(CmObject* object) override;
    bool acceptDrop(CmObject* object) override;
    void deleteFromDisk(CmContainer& selection, CmContainer& deleted, CmContainer& kept) override;
    // Through its folders, among the nodes the tree shows; `flag` looks at
    // loaded nodes only, else nodes on the way are expanded.
    Node* findNode(FPath* path, bool includeHidden, bool flag) override;
    bool containsPath(FPath* path, bool deep) override;

    // Added operations, in slot order. Both take over the reference.
    virtual void addContentFolder(FPath* path);
    virtual void addFolder(FPath* path);
    virtual void removeFolder(FPath* path);
    virtual bool hasSinglePath() const;
    // Changes below the watched folders are brought into the tree.
    void fileSystemChanged(FileSystemChange* change) override;

    const CmArray& getContentFolders() const { return contentFolders; }
    const CmArray& getFolders() const { return folders; }
    bool isDeletable() const { return deletable; }
    void setDeletable(bool state) { deletable = state; }
    bool areChildrenDeletable() const { return childrenDeletable; }
    void setChildrenDeletable(bool state) { childrenDeletable = state; }
    bool watchesFolders() const { return watchFolders; }
    void setWatchFolders(bool state) { watchFolders = state; }
    bool getShowFiles() const { return showFiles; }
    void setShowFiles(bool state) { showFiles = state; }
    int32 getScanState() const { return scanState; }

protected:
    void folderAdded(FPath* path);

    bool deletable = false;
    bool childrenDeletable = true;
    bool watchFolders = true;
    bool showFiles = false;
    int32 scanState = 0;
    CmArray contentFolders{0, 10};
    CmArray folders{0, 10};
    CmObject* icon = nullptr;
};

// The user's content folders, kept in step with the content manager.
class UserContentNode : public VirtualFolderNode
{
    CM_DECLARE_CLASS(WzMedia::UserContentNode, VirtualFolderNode)

    explicit UserContentNode(Node* parent = nullptr);
    // Depends on the content manager on its own.
    UserContentNode(const UserContentNode& other);
    ~UserContentNode() override;

    using Node::update;
    // The content manager's change: folders no longer listed go, new ones
    // come, then a deferred change of the node.
    void update(CmObject* sender, int32 code) override;
};

// The "File system" root with its drive groups.
class FileSystemNode : public ContainerNode
{
    CM_DECLARE_CLASS(WzMedia::FileSystemNode, ContainerNode)

    static constexpr const char16* kName = u"File system";

    explicit FileSystemNode(Node* parent = nullptr);
    // Clones of the groups (ContainerNode's copy), the same showFiles.
    FileSystemNode(const FileSystemNode& other) = default;

    bool getShowFiles() const { return showFiles; }
    // Handed on to the drive groups and their volumes.
    void setShowFiles(bool state);

protected:
    bool showFiles = false;
};

// One group of volumes below "File system".
class DrivesContainerNode : public Node
{
    CM_DECLARE_CLASS(WzMedia::DrivesContainerNode, Node)

    // Volume kinds of the native file system.
    static constexpr int32 kLocalDisks = 2;
    static constexpr int32 kRemovableMedia = 4 | 8;
    static constexpr int32 kNetworkDrives = 32;
    static constexpr int32 kArchiveDrives = 64;

    // Lists the volumes at once.
    DrivesContainerNode(const char16* name = nullptr, const char16* title = nullptr, int32 kindMask = 0,
                        Node* parent = nullptr);
    // Clones of the volume nodes.
    DrivesContainerNode(const DrivesContainerNode& other);
    DrivesContainerNode& operator=(const DrivesContainerNode&) = delete;
    ~DrivesContainerNode() override;

    using Node::collectPaths;
    void collectPaths(CmContainer& container) override;
    // Its volume nodes; answers 3.
    int32 buildChildren(CmContainer& container) override;
    // Lists the volumes again; true.
    bool refresh() override;
    // By the volume that holds the path, walked down among the loaded nodes
    // (`flag`) or expanding on the way.
    Node* findNode(FPath* path, bool includeHidden, bool flag) override;

    // Empties the list and makes a volume node for each mounted volume of
    // the group's kinds.
    void rebuildVolumes();
    const CmLinkedList& getVolumes() const { return volumes; }
    int32 getKindMask() const { return kindMask; }
    int32 getShowFiles() const { return showFiles; }
    // Also the volumes' own.
    void setShowFiles(int32 state);

protected:
    int32 showFiles = 0;
    CmLinkedList volumes;
    int32 kindMask = 0;
};

// The node for a path below `parent`: a virtual folder for a folder below a
// virtual folder, a folder node for any other folder, a file node for a file.
// The node holds a clone; the caller receives the only reference.
Node* createChildNode(FPath* path, Node* parent);
// The listing's form: null when the entry is not shown.
Node* makeChildNode(FPath* path, Node* parent, bool includeFiles);
// Adds a node for every shown entry of the folder, in the file system's order.
void listFolderChildren(FPath* folder, CmContainer& container, Node* parent, bool includeFiles);
// Brings the children a tree shows of a folder or virtual folder node in line
// with the disk.
void refreshFolderNode(Node* node);
bool showsFiles(Node* node);
// The name a folder node shows: a volume root's volume name, else the leaf.
bool nodeNameOfPath(FPath* path, Veltraxon::String& name);
// "File system/<group>/<volume>/<path on the volume>"; false outside a
// volume or without the file-system cache.
bool locationTextOfPath(FPath* path, Veltraxon::String& out);
bool canDropOnFolder(CmObject* object);
// Copies (or moves, after asking) what was dropped into the folder.
bool copyIntoFolder(CmObject* dropped, FPath* folder);
// Whether the path is the root folder of a mounted volume.
bool isVolumeRoot(FPath* path);

} // namespace WzMedia

// Dragging a file or folder node hands over its path.
class FileNodeToPathFilter : public UObjectFilter
{
    CM_DECLARE_CLASS_NO_RECORD(FileNodeToPathFilter, UObjectFilter)

    explicit FileNodeToPathFilter(const char8* sourceClass = "WzMedia::FileNode");

    bool canConvert(CmObject* object) override;
    CmObject* convert(CmObject* object) override;
};
