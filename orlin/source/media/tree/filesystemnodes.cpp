/*
 * Builds the browser tree's nodes for files, folders, volumes and merged virtual folders, and
 * keeps them in step with the disk. Children are made on demand: buildChildren goes through
 * listFolderChildren and makeChildNode, which filter out what is not shown. Changes from the
 * monitor reach fsNodesApplyChange, which finds the node by its path text and adds, removes,
 * renames or refreshes it. Paths are compared as POSIX text without a trailing slash, and listings
 * need both the file system and the scan cache. Nodes own their path objects, while icons are
 * shared by reference.
 */
#include "media/tree/filesystemnodes.h"

#include "media/browser/foldermedium.h"
#include "media/browser/mediafileoperations.h"
#include "media/content/contentmanager.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanstates.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/convert/uconverter.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/uicondict.h"
#include "gui/menus/umenu.h"
#include "media/lists/mediareceiver.h"

#include <string>
#include <vector>

namespace
{

using namespace WzMedia;

const UTranslatedString fsNodesDeleteFromDisk(u"Delete from Disk");
const UTranslatedString fsNodesLocalHarddisks(u"Local Harddisks");
const UTranslatedString fsNodesRemoveableMedia(u"Removeable Media");
const UTranslatedString fsNodesNetworkDrives(u"Network Drives");

// Containers handed in by the tree: mode 1 holds a reference of its own,
// mode 2 takes one itself, mode 0 only points.
void fsNodesAddExisting(CmContainer& container, CmObject* object)
{
    // Without this extra reference the container would later give back one that belongs to the
    // object's present owner.
    if (container.ownership == 1) object->retain();
    container.add(object);
}

// A new object with its one reference, which a retaining container gives back.
void fsNodesAddMade(CmContainer& container, CmObject* object)
{
    container.add(object);
    // In the other modes the first reference stays with the container (mode 1) or with the caller
    // (mode 0), so nothing is released here.
    if (container.ownership == 2) object->releaseRef();
}

// The media database's cache is what makes a file system browsable here.
bool fsNodesReady()
{
    return FNFileSystem::instance() && FileSystemCache::getInstance();
}

// The scan states live in the cache. Null when there is no cache, which callers take as no icon,
// no child or no exclusion.
ScanStates* fsNodesStates()
{
    FileSystemCache* cache = FileSystemCache::getInstance();
    return cache ? &cache->getScanStates() : nullptr;
}

// The POSIX text of a native path without a trailing "/" (the root keeps it).
bool fsNodesText(const FPath* path, std::string& text)
{
    // The cast also covers null, so a missing path and a path of another kind both give false and
    // an empty text.
    auto* native = dynamic_cast<const FNPath*>(path);
    text.clear();
    if (!native || !native->toNative(text) || text.empty()) return false;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return true;
}

// A path without native text gives an empty string here instead of reporting a failure.
std::string fsNodesText(const FPath* path)
{
    std::string text;
    fsNodesText(path, text);
    return text;
}

// The rest of `path` below `folder`, false when it does not lie inside.
bool fsNodesInside(const std::string& folder, const std::string& path, std::string& rest)
{
    // The size test also means that a folder does not lie inside itself.
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    if (folder == "/")
    {
        rest = path.substr(1);
        return true;
    }
    // The character after the prefix must be a slash: /a/b/c lies inside /a/b with the rest c,
    // while /a/bc does not, although its text begins alike.
    if (path[folder.size()] != '/') return false;
    rest = path.substr(folder.size() + 1);
    return true;
}

// /a/b gives /a, /a gives /, the root gives itself again, and a text without a slash gives an
// empty one.
std::string fsNodesParentText(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

FNPath* fsNodesFolderPath(const std::string& text)
{
    return new FNPath(FNPath::fromNative(text, FPath::kFolder));
}

// Equal lengths are required first, so that a name is not taken for a longer one that begins with
// it; the comparison then ignores case.
bool fsNodesSameText(const Veltraxon::ConstString& first, const Veltraxon::ConstString& second)
{
    return first.length() == second.length() && first.compareAt(0, second, -1, true) == 0;
}

// Whether the node stands for the folder or file of the text.
bool fsNodesHolds(Node* node, const std::string& text)
{
    // Folder and volume nodes are file nodes too and are compared here by their one path. A
    // virtual folder matches by any folder it merges, so a search can reach it through several
    // paths.
    if (node->isA("WzMedia::FileNode")) return fsNodesText(static_cast<FileNode*>(node)->getPath()) == text;
    if (!node->isA("WzMedia::VirtualFolderNode")) return false;
    auto* folder = static_cast<VirtualFolderNode*>(node);
    for (const CmArray* list : {&folder->getContentFolders(), &folder->getFolders()})
        for (int32 i = 0; i < list->count(); ++i)
            if (fsNodesText(static_cast<FPath*>(list->at(i))) == text) return true;
    return false;
}

// A null iterator means that the children are not loaded yet. The iterator serves only this test,
// and deleting null does nothing.
bool fsNodesLoaded(Node* node)
{
    SubNodesIterator* entries = node->childEntries();
    delete entries;
    return entries != nullptr;
}

// Down the tree's loaded entries from `from`, one level for each text (the
// full path of that level). Without `loadedOnly`, a node whose children the
// tree has not loaded yet is expanded first.
Node* fsNodesWalk(Node* from, const std::vector<std::string>& levels, bool loadedOnly)
{
    if (!loadedOnly)
    {
        // The start needs an entry of its own: its ancestors' children are
        // loaded from the top down first.
        std::vector<Node*> above;
        // Inserted at the front, so that the topmost ancestor is expanded first.
        for (Node* each = from->getParent(); each; each = each->getParent())
            above.insert(above.begin(), each);
        for (Node* each : above)
            if (!fsNodesLoaded(each)) each->expand(true);
    }
    Node* at = from;
    // With no levels the start itself is the answer. Otherwise a level without a matching child
    // ends the walk with null, not with the nearest ancestor.
    for (const std::string& level : levels)
    {
        SubNodesIterator* entries = at->childEntries();
        if (!entries && !loadedOnly)
        {
            at->expand(true);
            entries = at->childEntries();
        }
        if (!entries) return nullptr;
        Node* next = nullptr;
        while (CmObject* object = entries->next())
            if (object->isA("WzMedia::Node") && fsNodesHolds(static_cast<Node*>(object), level))
            {
                next = static_cast<Node*>(object);
                break;
            }
        // The node found belongs to the tree, so it outlives the iterator.
        delete entries;
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

// The full texts of each level from `base` down to `base/rest`.
std::vector<std::string> fsNodesLevels(const std::string& base, const std::string& rest)
{
    std::vector<std::string> levels;
    std::string prefix = base;
    size_t start = 0;
    // The base is not part of the result. Base /a with rest b/c gives /a/b and /a/b/c; base / with
    // rest b gives /b. An empty rest gives no level at all, and the empty component in b//c is
    // skipped.
    while (start <= rest.size())
    {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start)
        {
            const std::string component = rest.substr(start, end - start);
            prefix = prefix == "/" ? "/" + component : prefix + "/" + component;
            levels.push_back(prefix);
        }
        start = end + 1;
    }
    return levels;
}

// The virtual folder among the node's loaded children named like `name`
// (ignoring case).
VirtualFolderNode* fsNodesVirtualChildNamed(Node* node, const FString& name)
{
    SubNodesIterator* entries = node->childEntries();
    if (!entries) return nullptr;
    VirtualFolderNode* found = nullptr;
    while (CmObject* object = entries->next())
        if (object->isA("WzMedia::VirtualFolderNode") &&
            fsNodesSameText(static_cast<Node*>(object)->getName(), name))
        {
            found = static_cast<VirtualFolderNode*>(object);
            break;
        }
    delete entries;
    return found;
}

// Puts a node made for a path below `parent` into the tree: below a virtual
// folder a folder of a name already shown joins that node.
void fsNodesInsert(Node* parent, Node* child)
{
    // makeChildNode returns null for entries that are not shown, so null is accepted. A child that
    // is given passes its reference to this function, whichever way it ends.
    if (!child) return;
    if (parent->isA("WzMedia::VirtualFolderNode") && child->isA("WzMedia::VirtualFolderNode"))
    {
        auto* made = static_cast<VirtualFolderNode*>(child);
        if (VirtualFolderNode* shown = fsNodesVirtualChildNamed(parent, made->getName());
            shown && made->getPath())
        {
            // The shown node gets a copy of the path, because the made node is dropped together
            // with its own.
            shown->addContentFolder(static_cast<FPath*>(made->getPath()->clone()));
            shown->update();
            child->releaseRef();
            return;
        }
    }
    // The reference from making the node is given back once the tree has the child.
    parent->insertChild(child, false);
    child->releaseRef();
}

// A path that appeared has three outcomes: a folder already shown is refreshed, a loaded parent
// gets a new child, and a parent not yet loaded only forgets its answer about children. Without a
// node for the parent nothing changes. The searches pass true as the last argument, which keeps
// fsNodesWalk from expanding the tree.
void fsNodesAdded(Node* self, const std::string& text, bool folder)
{
    FNPath* path = new FNPath(FNPath::fromNative(text, folder ? FPath::kFolder : FPath::kFile));
    if (Node* existing = self->findNode(path, true, true))
    {
        // Written again, or a watched root after the kernel lost changes:
        // the shown listing is compared with the disk.
        if (existing->isA("WzMedia::FolderNode") || existing->isA("WzMedia::VirtualFolderNode"))
            refreshFolderNode(existing);
        path->releaseRef();
        return;
    }
    FNPath* parentPath = fsNodesFolderPath(fsNodesParentText(text));
    Node* parent = self->findNode(parentPath, true, true);
    parentPath->releaseRef();
    if (parent && (parent->isA("WzMedia::FolderNode") || parent->isA("WzMedia::VirtualFolderNode")))
    {
        if (fsNodesLoaded(parent))
        {
            // makeChildNode copies the path, so it is still released below; a hidden or excluded
            // entry gives null and changes nothing.
            fsNodesInsert(parent, makeChildNode(path, parent, showsFiles(parent)));
        }
        else
        {
            // Listed when expanded; only the answer to hasChildren is stale.
            parent->setChildState(-1);
            parent->update();
        }
    }
    path->releaseRef();
}

void fsNodesRemoved(Node* self, const std::string& text)
{
    // The kind of the removed entry does not matter: nodes are found by their text, so a folder
    // path also finds a file node.
    FNPath* path = fsNodesFolderPath(text);
    Node* node = self->findNode(path, true, true);
    if (node && node->isA("WzMedia::VirtualFolderNode"))
    {
        auto* folder = static_cast<VirtualFolderNode*>(node);
        // A merged folder only loses this one path and stays as long as another remains. The node
        // that received the change stays in the tree even when it is empty.
        folder->removeFolder(path);
        if (folder->getContentFolders().isEmpty() && folder->getFolders().isEmpty() && node != self)
            node->remove();
        else
            node->update();
    }
    else if (node)
    {
        node->remove();
    }
    path->releaseRef();
}

// Renames in place only when the parent folder is the same and the node stands for this one path;
// the node then keeps its place in the tree. Anything else becomes a removal of the old text
// followed by an addition of the new one. So /a/x to /a/y is renamed in place, and /a/x to /b/x is
// not.
void fsNodesMoved(Node* self, const std::string& text, const std::string& oldText, bool folder)
{
    FNPath* oldPath = new FNPath(FNPath::fromNative(oldText, folder ? FPath::kFolder : FPath::kFile));
    Node* node = self->findNode(oldPath, true, true);
    // A move to another folder leaves one listing and joins another; so
    // does one folder of several that a virtual folder merges.
    const bool merged = node && node->isA("WzMedia::VirtualFolderNode") &&
                        !static_cast<VirtualFolderNode*>(node)->hasSinglePath();
    if (!node || merged || fsNodesParentText(text) != fsNodesParentText(oldText))
    {
        oldPath->releaseRef();
        // Without a node for the old path there is nothing to remove, and the new path is simply
        // added.
        if (node) fsNodesRemoved(self, oldText);
        fsNodesAdded(self, text, folder);
        return;
    }
    FNPath* newPath = new FNPath(FNPath::fromNative(text, folder ? FPath::kFolder : FPath::kFile));
    if (node->isA("WzMedia::FileNode"))
    {
        auto* file = static_cast<FileNode*>(node);
        // The new path takes the kind of the old one. This has to happen before setPath, which
        // releases the old path object.
        newPath->setKind(file->getPath() ? file->getPath()->getKind() : newPath->getKind());
        file->setPath(newPath);
        file->updateNameFromPath();
    }
    else if (node->isA("WzMedia::VirtualFolderNode"))
    {
        auto* virtualFolder = static_cast<VirtualFolderNode*>(node);
        virtualFolder->removeFolder(oldPath);
        const bool empty =
            virtualFolder->getContentFolders().isEmpty() && virtualFolder->getFolders().isEmpty();
        // Clearing the name lets addContentFolder take it from the new path, since folderAdded
        // names only nameless nodes. A name that differs from the old folder's is kept.
        if (empty && fsNodesSameText(node->getName(), Veltraxon::String(oldPath->getName())))
            node->setName(u"", false);
        virtualFolder->addContentFolder(newPath);
    }
    else
    {
        newPath->releaseRef();
    }
    oldPath->releaseRef();
    node->update();
    // The nodes below still name the old folder: the listing is made anew.
    if (fsNodesLoaded(node)) node->reload();
}

// A change reported by the monitor, below a folder `self` watches.
void fsNodesApplyChange(Node* self, FileSystemChange* change)
{
    // A node without a controller ignores the change, as does one without a file system or scan
    // cache.
    if (!change || !fsNodesReady() || !self->getController()) return;
    // The new path wins, so for a rename the text is the target, while the old path is read
    // separately below.
    FNPath* reported = change->getNewPath() ? change->getNewPath() : change->getPath();
    std::string text;
    if (!fsNodesText(reported, text)) return;
    const bool folder = reported->isFolder();
    switch (change->getKind())
    {
    // Kind 0 leads to a comparison of the folder's whole listing instead of a single change.
    case 0:
    {
        FNPath* path = fsNodesFolderPath(text);
        if (Node* node = self->findNode(path, true, true)) refreshFolderNode(node);
        path->releaseRef();
        break;
    }
    case FileSystemChange::kWritten:
        fsNodesAdded(self, text, folder);
        break;
    case FileSystemChange::kRemoved:
        fsNodesRemoved(self, text);
        break;
    case FileSystemChange::kRenamed:
    {
        std::string oldText;
        // A rename without a readable old path can only be shown as an addition.
        if (fsNodesText(change->getOldPath(), oldText))
            fsNodesMoved(self, text, oldText, folder);
        else
            fsNodesAdded(self, text, folder);
        break;
    }
    default:
        break;
    }
}

// The paths of every folder of a virtual folder, content folders first.
void fsNodesAllFolders(const VirtualFolderNode& node, std::vector<FPath*>& paths)
{
    // The pointers stay owned by the node, so one of them must not be used after removeFolder has
    // taken it out.
    for (const CmArray* list : {&node.getContentFolders(), &node.getFolders()})
        for (int32 i = 0; i < list->count(); ++i)
            paths.push_back(static_cast<FPath*>(list->at(i)));
}

// The flag is shared by the calls for both lists, so one removal takes out at most one folder:
// when the first list had it, the second is left alone.
void fsNodesRemoveEqual(CmArray& list, const std::string& text, bool& removed)
{
    for (int32 i = 0; !removed && i < list.count(); ++i)
        if (fsNodesText(static_cast<FPath*>(list.at(i))) == text)
        {
            list.removeAt(i);
            removed = true;
        }
}

// A file or folder that the user may delete: never a volume's root.
bool fsNodesDeletable(CmObject* item)
{
    if (!item || !item->isA("WzMedia::FileNode") || item->isA("WzMedia::VolumeNode")) return false;
    FPath* path = static_cast<FileNode*>(item)->getPath();
    // A plain folder node can stand for a volume's root too, so the path is tested as well as the
    // class.
    return path && !isVolumeRoot(path);
}

bool fsNodesInList(const CmContainer& list, FPath* path)
{
    const std::string text = fsNodesText(path);
    for (int32 i = 0; i < list.count(); ++i)
        if (fsNodesText(static_cast<FPath*>(list.at(i))) == text) return true;
    return false;
}

void fsNodesRegisterFilters()
{
    UConverter* converter = UConverter::instance();
    // Lets dropped file and folder nodes be turned into paths, which canDropOnFolder and
    // copyIntoFolder ask the converter for.
    converter->addObjectFilter(new FileNodeToPathFilter("WzMedia::FileNode"));
    converter->addObjectFilter(new FileNodeToPathFilter("WzMedia::FolderNode"));
    if (UIconDict* icons = UIconDict::getCurrent(); icons && !icons->getIconByName("Harddisk", 0))
        icons->loadVolumeIcons();
}

FInitializer gFileNodeToPathFilter(&fsNodesRegisterFilters, "FileNodeToPathFilter");

} // namespace

namespace WzMedia
{

// The isA tests name these classes as text, namespace included, so a renamed class needs its tests
// changed too.
CM_IMPLEMENT_CLASS(FileNode, Node, 1);
CM_IMPLEMENT_CLASS(FolderNode, FileNode, 1);
CM_IMPLEMENT_CLASS(VolumeNode, FolderNode, 1);
CM_IMPLEMENT_CLASS(VirtualFolderNode, Node, 1);
CM_IMPLEMENT_CLASS(UserContentNode, VirtualFolderNode, 1);
CM_IMPLEMENT_CLASS(FileSystemNode, ContainerNode, 1);
CM_IMPLEMENT_CLASS(DrivesContainerNode, Node, 1);

// ----- FSListenerNode -----

FSListenerNode::~FSListenerNode()
{
    // Null stands for all paths. If a derived destructor has already done this, the count is 0 and
    // the monitor is not asked again.
    removeWatch(nullptr);
}

// The count goes up only after a watch was handed to the monitor, so it tells whether a node is
// watching at all and whether there is anything to remove.
bool FSListenerNode::addWatch(FPath* path)
{
    auto* native = dynamic_cast<FNPath*>(path);
    FNMonitor* monitor = FNMonitor::getMonitor();
    if (!native || !monitor) return false;
    monitor->addListenerPath(this, native);
    ++watchCount;
    return true;
}

void FSListenerNode::removeWatch(FPath* path)
{
    if (watchCount <= 0) return;
    // The count falls even when there is no monitor any more, and null clears it whatever its
    // value.
    if (FNMonitor* monitor = FNMonitor::getMonitor()) monitor->removeListener(this, path);
    watchCount = path ? watchCount - 1 : 0;
}

// ----- FileNode -----

FileNode::FileNode(FPath* path, Node* parent) : Node(parent), path(path)
{
    // The node takes over the path object and releases it in its destructor, so the caller gives
    // its reference away.
    updateNameFromPath();
}

// The path is cloned, so each copy can replace or release its own; the icon is shared and needs
// one more reference.
FileNode::FileNode(const FileNode& other)
    : Node(other), path(other.path ? static_cast<FPath*>(other.path->clone()) : nullptr), icon(other.icon)
{
    if (icon) icon->retain();
}

FileNode::~FileNode()
{
    if (icon) icon->releaseRef();
    if (path) path->releaseRef();
}

// The title is emptied along with the name, so that one belonging to the old name does not linger.
void FileNode::updateNameFromPath()
{
    name = FString();
    if (path) name.assign(path->getName());
    title = FString();
}

// Takes over the new path. It must not be the path object already held, which is released first.
// The icon is dropped because another path may have another one; getIcon fetches it again.
void FileNode::setPath(FPath* newPath)
{
    if (path) path->releaseRef();
    path = newPath;
    if (icon) icon->releaseRef();
    icon = nullptr;
}

bool FileNode::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect") && message.getInt("Tag") == kDeleteFromDiskTag)
    {
        // The browser routes the command to the selection's deleteFromDisk.
        GCommandManager& manager = GCommandManager::instance();
        GCommand* command = manager.findCommand("Edit", "Delete");
        // The command may not exist yet, in which case it is made here.
        if (!command) command = manager.createCommand("Edit", "Delete");
        if (command) command->execute();
        return GCommandManager::answer(message, 1);
    }
    return Node::notify(message);
}

bool FileNode::setName(const char16* text, bool /*translate*/)
{
    // A name that is no single entry name would move the item or make one
    // elsewhere.
    if (!path || !text || !isSingleFileName(text)) return false;
    // The disk is renamed first: if that fails, name, title and icon stay as they were.
    if (!renameMediaFile(path, text)) return false;
    name = FString();
    name.assign(text);
    title = FString();
    // Another extension may show another icon.
    if (icon) icon->releaseRef();
    icon = nullptr;
    return true;
}

// Fetched on the first request and then kept. The caller gets the node's pointer without a
// reference of its own; 1 means there is an icon, -1 that there is none.
int32 FileNode::getIcon(int32 /*kind*/, CmObject*& result)
{
    if (!icon && path) icon = UIconDict::iconFor(path, 0);
    result = icon;
    return icon ? 1 : -1;
}

void FileNode::appendContextMenu(UMenu* menu)
{
    // The cast fails for a missing path as well, so such nodes, paths of other kinds and volume
    // roots get no delete item.
    if (!menu || !dynamic_cast<FNPath*>(path) || isVolumeRoot(path)) return;
    menu->addCommandItem(fsNodesDeleteFromDisk.getText(), kDeleteFromDiskTag, this);
}

// Collects the deletable items, deletes all their paths in one call and then sorts the nodes by
// what was really removed. Other items go straight to kept. A partial failure splits the
// selection: of two files with only one removed, one node lands in deleted and the other in kept.
void FileNode::deleteFromDisk(CmContainer& selection, CmContainer& deleted, CmContainer& kept)
{
    CmLinkedList paths;
    paths.ownership = 1;
    std::vector<FileNode*> asked;
    CmIterator* walk = selection.newIterator();
    while (CmObject* item = walk->next())
    {
        if (fsNodesDeletable(item))
        {
            auto* node = static_cast<FileNode*>(item);
            // A copy, because the list owns its elements while the node needs its path for the
            // comparison afterwards.
            paths.add(node->getPath()->clone());
            asked.push_back(node);
        }
        else
        {
            fsNodesAddExisting(kept, item);
        }
    }
    delete walk;
    if (asked.empty()) return;
    CmLinkedList removed;
    removed.ownership = 0;
    deletePaths(paths, &removed);
    for (FileNode* node : asked)
        fsNodesAddExisting(fsNodesInList(removed, node->getPath()) ? deleted : kept, node);
}

// ----- FolderNode -----

FolderNode::FolderNode(FPath* path, Node* parent) : FileNode(path, parent)
{
    Veltraxon::String shown;
    // The base constructor has set the plain name of the path. A volume's root is shown under the
    // volume's name instead, which nodeNameOfPath supplies when the file system is ready.
    if (path && nodeNameOfPath(path, shown))
    {
        name = FString();
        name.assign(shown);
    }
}

// Not kept in the node, unlike a file's icon: the scan state can change between two requests, so
// the icon is chosen anew each time. No reference is added for the caller.
int32 FolderNode::getIcon(int32 /*kind*/, CmObject*& result)
{
    result = nullptr;
    ScanStates* states = fsNodesStates();
    std::string text;
    if (!states || !fsNodesText(path, text)) return -1;
    result = getFolderIcon(states->getState(text) & kScanStateMask);
    return result ? 1 : -1;
}

int32 FolderNode::buildChildren(CmContainer& container)
{
    listFolderChildren(path, container, this, showFiles);
    return 0;
}

int32 FolderNode::hasChildren(bool atLeastTwo)
{
    // -1 means not known yet; other values are left to the base class and cost no access to the
    // disk.
    if (childState != -1) return Node::hasChildren(atLeastTwo);
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !files || !fsNodesReady())
    {
        childState = 0;
        return 0;
    }
    // This answer stands unless the loop meets an entry that would be shown.
    childState = 0;
    FFileIterator* entries = files->newIterator(path, false);
    while (FPath* entry = entries ? entries->next() : nullptr)
    {
        // Only what the listing would show counts.
        const bool folder = entry->isFolder() || files->folderExists(entry);
        if (!folder && !showFiles) continue;
        // A trial node applies the same filter as the listing. It is dropped at once, and the
        // first success ends the reading of what may be a long folder.
        if (Node* child = makeChildNode(entry, this, showFiles))
        {
            child->releaseRef();
            childState = 1;
            break;
        }
    }
    if (entries) entries->releaseRef();
    return childState;
}

bool FolderNode::canAcceptDrop(CmObject* object)
{
    return canDropOnFolder(object);
}

bool FolderNode::acceptDrop(CmObject* object)
{
    return copyIntoFolder(object, path);
}

void FolderNode::onFileSystemChange(FileSystemChange* change)
{
    fsNodesApplyChange(this, change);
}

// ----- VolumeNode -----

VolumeNode::VolumeNode(FPath* path, Node* parent) : FolderNode(path, parent)
{
    // Claims children without reading the disk, so that hasChildren need not list the volume.
    // buildChildren corrects this to 0 when the listing adds nothing.
    childState = 1;
}

// Refuses every new name, so neither the node nor the volume changes.
bool VolumeNode::setName(const char16* /*text*/, bool /*translate*/)
{
    return false;
}

int32 VolumeNode::getIcon(int32 /*kind*/, CmObject*& result)
{
    result = nullptr;
    FNFileSystem* files = FNFileSystem::instance();
    ScanStates* states = fsNodesStates();
    std::string text;
    if (!files || !states || !fsNodesText(path, text)) return -1;
    const int32 kind = files->getVolumeKind(path);
    // True only when neither bit is set: for a kind of 1 the masked value is 0, for a kind of 4 it
    // is 4. Only such volumes follow the scan state.
    const bool fixed = (kind & (4 | 8)) == 0;
    if (fixed)
    {
        const int32 state = states->getState(text) & kScanStateMask;
        // A changed state drops the kept icon, so that the step below fetches the one for the new
        // state.
        if (state != scanState || !icon)
        {
            scanState = state;
            if (icon) icon->releaseRef();
            icon = nullptr;
        }
    }
    if (!icon)
    {
        icon = getVolumeIcon(path, scanState);
        if (icon) icon->retain();
    }
    result = icon;
    return icon ? 1 : -1;
}

int32 VolumeNode::buildChildren(CmContainer& container)
{
    // The container may already hold other entries; only those from this index on come from this
    // volume.
    const int32 before = container.count();
    FolderNode::buildChildren(container);
    if (container.count() == before) childState = 0;
    if (!isVolumeRoot(path)) return 0;
    // The start-up disk's folder of other volumes' mount points.
    for (int32 i = before; i < container.count(); ++i)
    {
        auto* child = static_cast<Node*>(container.at(i));
        if (child && child->getName() == u"Volumes")
        {
            // The loop ends after this one hit, as the removal shifts the later indexes.
            container.removeAt(i);
            break;
        }
    }
    return 0;
}

// Does nothing and fills neither list, so a volume cannot be deleted through its node.
void VolumeNode::deleteFromDisk(CmContainer& /*selection*/, CmContainer& /*deleted*/, CmContainer& /*kept*/)
{
}

// ----- VirtualFolderNode -----

VirtualFolderNode::VirtualFolderNode(Node* parent) : Node(parent)
{
    // Both lists own their paths: what is added passes to the node, and what is removed is
    // released.
    contentFolders.ownership = 1;
    folders.ownership = 1;
    if (UIconDict* icons = UIconDict::getCurrent())
        if ((icon = icons->getDefaultDocumentIcon())) icon->retain();
}

VirtualFolderNode::VirtualFolderNode(const VirtualFolderNode& other)
    : Node(other), FSListenerNode(other), deletable(other.deletable),
      childrenDeletable(other.childrenDeletable), watchFolders(other.watchFolders),
      showFiles(other.showFiles), scanState(other.scanState), icon(other.icon)
{
    // Set before the clones are added, because the mode decides who holds them.
    contentFolders.ownership = 1;
    folders.ownership = 1;
    for (int32 i = 0; i < other.contentFolders.count(); ++i)
        contentFolders.add(other.contentFolders.at(i)->clone());
    for (int32 i = 0; i < other.folders.count(); ++i)
        folders.add(other.folders.at(i)->clone());
    if (icon) icon->retain();
}

VirtualFolderNode::~VirtualFolderNode()
{
    // The monitor must not call back into a half-destroyed node.
    removeWatch(nullptr);
    if (icon) icon->releaseRef();
}

int32 VirtualFolderNode::getIcon(int32 /*kind*/, CmObject*& result)
{
    result = nullptr;
    ScanStates* states = fsNodesStates();
    if (!states) return -1;
    std::vector<FPath*> paths;
    fsNodesAllFolders(*this, paths);
    std::vector<std::string> texts;
    for (FPath* each : paths)
        if (std::string text; fsNodesText(each, text)) texts.push_back(text);
    // One state sums up all the folders. The icon is exchanged only when that state changed or
    // when folderAdded dropped it.
    const int32 state = states->summaryState(texts);
    if (state != scanState || !icon)
    {
        scanState = state;
        if (icon) icon->releaseRef();
        icon = getFolderIcon(scanState);
        if (icon) icon->retain();
    }
    result = icon;
    return icon ? 1 : -1;
}

FPath* VirtualFolderNode::getPath() const
{
    // With no folder or with several there is no single answer, hence null. The path returned
    // stays the node's own.
    if (!hasSinglePath()) return nullptr;
    return static_cast<FPath*>(contentFolders.isEmpty() ? folders.at(0) : contentFolders.at(0));
}

void VirtualFolderNode::collectPaths(CmContainer& container)
{
    collectPaths(container, true);
}

// The container gets clones, so later changes to the node's folders do not touch them. Without
// `all`, only the content folders are given.
void VirtualFolderNode::collectPaths(CmContainer& container, bool all)
{
    for (int32 i = 0; i < contentFolders.count(); ++i)
        fsNodesAddMade(container, contentFolders.at(i)->clone());
    if (!all) return;
    for (int32 i = 0; i < folders.count(); ++i)
        fsNodesAddMade(container, folders.at(i)->clone());
}

int32 VirtualFolderNode::buildChildren(CmContainer& container)
{
    // Watching starts with the first listing. The count keeps a later listing from registering the
    // same folders twice, and folders added afterwards are watched by folderAdded.
    if (watchFolders && watchCount == 0)
    {
        std::vector<FPath*> paths;
        fsNodesAllFolders(*this, paths);
        for (FPath* each : paths)
            addWatch(each);
    }
    CmLinkedList made;
    // Only points: each child still has the one reference from making it, which the loop below
    // passes to the container or gives back.
    made.ownership = 0;
    // Content folders show what is inside them, while the other folders appear as children
    // themselves.
    for (int32 i = 0; i < contentFolders.count(); ++i)
        listFolderChildren(static_cast<FPath*>(contentFolders.at(i)), made, this, showFiles);
    for (int32 i = 0; i < folders.count(); ++i)
        if (Node* child = makeChildNode(static_cast<FPath*>(folders.at(i)), this, showFiles)) made.add(child);

    // Folders of one name, ignoring case, are one node of all their folders.
    std::vector<VirtualFolderNode*> shown;
    for (int32 i = 0; i < made.count(); ++i)
    {
        auto* child = static_cast<Node*>(made.at(i));
        if (child->isA("WzMedia::VirtualFolderNode"))
        {
            VirtualFolderNode* same = nullptr;
            // Content folders /a and /b that each hold a folder Loops give one node Loops with the
            // paths /a/Loops and /b/Loops. Files of the same name are not merged.
            for (VirtualFolderNode* each : shown)
                if (fsNodesSameText(each->getName(), child->getName())) same = each;
            if (same)
            {
                if (FPath* single = child->getPath())
                    same->addContentFolder(static_cast<FPath*>(single->clone()));
                child->releaseRef();
                continue;
            }
            shown.push_back(static_cast<VirtualFolderNode*>(child));
        }
        fsNodesAddMade(container, child);
    }
    return 0;
}

// Hands over one medium for each entry of `folders` that the scan does not exclude and the filter
// accepts; content folders are left out. With the flag set the receiver hears nothing; otherwise
// it is called once, even with an empty array.
void VirtualFolderNode::collectMedia(IMediaReceiver* receiver, Filter* filter, bool flag)
{
    if (flag || !receiver) return;
    ScanStates* states = fsNodesStates();
    auto* media = new CmArray(0, 10);
    media->ownership = 1;
    for (int32 i = 0; i < folders.count(); ++i)
    {
        auto* folder = static_cast<FPath*>(folders.at(i));
        std::string text;
        if (!fsNodesText(folder, text)) continue;
        if (states && (states->getState(text) & kScanStateMask) == kScanExcluded) continue;
        auto* medium = new FolderMedium(static_cast<FPath*>(folder->clone()));
        // An accepted medium passes to the owning array, a refused one is released here.
        if (!filter || filter->matches(medium->getInfo()))
            media->add(medium);
        else
            medium->releaseRef();
    }
    receiver->receive(media);
}

bool VirtualFolderNode::canAcceptDrop(CmObject* object)
{
    // A merged folder refuses drops, since it offers no single target to copy into.
    return hasSinglePath() && canDropOnFolder(object);
}

bool VirtualFolderNode::acceptDrop(CmObject* object)
{
    return hasSinglePath() && copyIntoFolder(object, getPath());
}

// Deletes all the folders that a selected deletable node merges. Each node then gives up the paths
// really removed, and only one left without any folder goes to deleted: with /a/Loops removed and
// /b/Loops not, the node stays and keeps /b/Loops.
void VirtualFolderNode::deleteFromDisk(CmContainer& selection, CmContainer& deleted, CmContainer& kept)
{
    CmLinkedList paths;
    paths.ownership = 1;
    std::vector<VirtualFolderNode*> asked;
    CmIterator* walk = selection.newIterator();
    while (CmObject* item = walk->next())
    {
        if (!item->isA("WzMedia::VirtualFolderNode"))
        {
            fsNodesAddExisting(kept, item);
            continue;
        }
        auto* node = static_cast<VirtualFolderNode*>(item);
        if (!node->deletable) continue;
        std::vector<FPath*> own;
        fsNodesAllFolders(*node, own);
        for (FPath* each : own)
            paths.add(each->clone());
        asked.push_back(node);
    }
    delete walk;
    if (paths.isEmpty()) return;
    CmLinkedList removed;
    removed.ownership = 0;
    deletePaths(paths, &removed);
    for (VirtualFolderNode* node : asked)
    {
        // removeFolder ignores paths that the node does not hold, so the whole list can be offered
        // to each node.
        for (int32 i = 0; i < removed.count(); ++i)
            node->removeFolder(static_cast<FPath*>(removed.at(i)));
        if (node->contentFolders.isEmpty() && node->folders.isEmpty()) fsNodesAddExisting(deleted, node);
    }
}

// Tries the node's folders in turn: an equal text is this node, and a path inside a folder is
// followed level by level. With folder /a and path /a/b/c the walk gets /a/b and /a/b/c. When one
// folder leads nowhere the next is tried, since one may lie inside another.
Node* VirtualFolderNode::findNode(FPath* path, bool /*includeHidden*/, bool flag)
{
    std::string text;
    if (!getController() || !fsNodesText(path, text)) return nullptr;
    std::vector<FPath*> own;
    fsNodesAllFolders(*this, own);
    for (FPath* each : own)
    {
        const std::string folder = fsNodesText(each);
        if (folder == text) return this;
        std::string rest;
        if (!fsNodesInside(folder, text, rest)) continue;
        if (Node* found = fsNodesWalk(this, fsNodesLevels(folder, rest), flag)) return found;
    }
    return nullptr;
}

bool VirtualFolderNode::containsPath(FPath* path, bool deep)
{
    std::vector<FPath*> own;
    fsNodesAllFolders(*this, own);
    for (FPath* each : own)
        if (pathContains(each, path, deep)) return true;
    return false;
}

// Called after the path has joined one of the lists. Only a nameless node takes a name here, so
// the first folder names it and later ones do not.
void VirtualFolderNode::folderAdded(FPath* path)
{
    if (name.isEmpty())
    {
        Veltraxon::String shown;
        if (nodeNameOfPath(path, shown)) name.assign(shown);
    }
    // The icon follows the new set of folders on the next request.
    if (icon) icon->releaseRef();
    icon = nullptr;
    // A positive count means that the node is already watching, so the new folder has to be
    // watched from now on too.
    if (watchCount > 0) addWatch(path);
}

// Takes over the path, so the caller must not release it afterwards; null is ignored.
void VirtualFolderNode::addContentFolder(FPath* path)
{
    if (!path) return;
    contentFolders.add(path);
    folderAdded(path);
}

// Takes over the path as addContentFolder does, but the folder will appear as a child itself
// instead of showing its contents here.
void VirtualFolderNode::addFolder(FPath* path)
{
    if (!path) return;
    folders.add(path);
    folderAdded(path);
}

void VirtualFolderNode::removeFolder(FPath* path)
{
    std::string text;
    if (!fsNodesText(path, text)) return;
    // The path may be the held one itself, which the removal releases.
    path->retain();
    bool removed = false;
    fsNodesRemoveEqual(contentFolders, text, removed);
    fsNodesRemoveEqual(folders, text, removed);
    // Only a folder it held was watched.
    if (removed && watchCount > 0) removeWatch(path);
    path->releaseRef();
}

bool VirtualFolderNode::hasSinglePath() const
{
    // Counts both lists together: one content folder plus one other folder is not a single path.
    return contentFolders.count() + folders.count() == 1;
}

void VirtualFolderNode::fileSystemChanged(FileSystemChange* change)
{
    fsNodesApplyChange(this, change);
}

// ----- UserContentNode -----

UserContentNode::UserContentNode(Node* parent) : VirtualFolderNode(parent)
{
    ContentManager& manager = ContentManager::instance();
    // Undone in the destructor; otherwise the manager would go on notifying a deleted node.
    manager.addDependent(this);
    for (const std::string& folder : manager.userContent)
        addContentFolder(fsNodesFolderPath(folder));
}

// The base copy brings the folders along, but the manager knows only the other node, so this one
// has to register itself.
UserContentNode::UserContentNode(const UserContentNode& other) : VirtualFolderNode(other)
{
    ContentManager::instance().addDependent(this);
}

UserContentNode::~UserContentNode()
{
    ContentManager::instance().removeDependent(this);
}

// Brings the content folders in line with the manager's list by changing only the difference, so
// folders that stay are not touched. With /a and /b held and /b and /c listed, /a is removed, /b
// stays and /c is added. Other senders and other codes are ignored.
void UserContentNode::update(CmObject* sender, int32 code)
{
    ContentManager& manager = ContentManager::instance();
    if (sender != &manager || code != ContentManager::kUserContentChanged) return;
    std::vector<std::string> listed(manager.userContent.begin(), manager.userContent.end());
    // From the end, so that a removal does not shift the folders still to be visited.
    for (int32 i = contentFolders.count() - 1; i >= 0; --i)
    {
        auto* folder = static_cast<FPath*>(contentFolders.at(i));
        bool stays = false;
        for (const std::string& each : listed)
            stays = stays || fsNodesText(folder) == each;
        if (!stays) removeFolder(folder);
    }
    for (const std::string& each : listed)
    {
        FNPath* path = fsNodesFolderPath(each);
        // For a folder already held, the path made for the comparison is given back; otherwise the
        // node takes it over.
        if (fsNodesInList(contentFolders, path))
            path->releaseRef();
        else
            addContentFolder(path);
    }
    deferChanged(1);
}

// ----- FileSystemNode -----

FileSystemNode::FileSystemNode(Node* parent) : ContainerNode(parent)
{
    setName(kName, true);
    // Each group gets a fixed name and a translated title; its mask selects the volumes it lists.
    addChild(new DrivesContainerNode(u"Local Harddisks", fsNodesLocalHarddisks.getText(),
                                     DrivesContainerNode::kLocalDisks, this));
    addChild(new DrivesContainerNode(u"Removeable Media", fsNodesRemoveableMedia.getText(),
                                     DrivesContainerNode::kRemovableMedia, this));
    addChild(new DrivesContainerNode(u"Network Drives", fsNodesNetworkDrives.getText(),
                                     DrivesContainerNode::kNetworkDrives, this));
}

// The groups pass the setting on to their volumes. This method rebuilds no listing itself.
void FileSystemNode::setShowFiles(bool state)
{
    showFiles = state;
    for (int32 i = 0; i < children.count(); ++i)
        if (children.at(i)->isA("WzMedia::DrivesContainerNode"))
            static_cast<DrivesContainerNode*>(children.at(i))->setShowFiles(state ? 1 : 0);
}

// ----- DrivesContainerNode -----

DrivesContainerNode::DrivesContainerNode(const char16* groupName, const char16* text, int32 kindMask,
                                         Node* parent)
    : Node(parent), kindMask(kindMask)
{
    volumes.ownership = 1;
    if (groupName) name.assign(groupName);
    if (text) title.assign(text);
    if (kindMask) rebuildVolumes();
}

DrivesContainerNode::DrivesContainerNode(const DrivesContainerNode& other)
    : Node(other), showFiles(other.showFiles), kindMask(other.kindMask)
{
    volumes.ownership = 1;
    for (int32 i = 0; i < other.volumes.count(); ++i)
    {
        // The clone must name this group as its parent, not the one it was copied from.
        auto* copy = static_cast<Node*>(other.volumes.at(i)->clone());
        copy->setParent(this);
        volumes.add(copy);
    }
}

DrivesContainerNode::~DrivesContainerNode()
{
    // Other holders may have references to the volumes, which can then outlive the group; clearing
    // the parent keeps them from pointing at a deleted node.
    for (int32 i = 0; i < volumes.count(); ++i)
        static_cast<Node*>(volumes.at(i))->setParent(nullptr);
}

void DrivesContainerNode::setShowFiles(int32 state)
{
    showFiles = state;
    for (int32 i = 0; i < volumes.count(); ++i)
        static_cast<VolumeNode*>(volumes.at(i))->setShowFiles(state != 0);
}

// Drops all volume nodes and makes new ones, so a pointer to an old node is good after this call
// only if its holder has a reference.
void DrivesContainerNode::rebuildVolumes()
{
    UWaitCursor wait;
    for (int32 i = 0; i < volumes.count(); ++i)
        static_cast<Node*>(volumes.at(i))->setParent(nullptr);
    volumes.removeAll();
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return;
    CmLinkedList roots;
    // Only points: each root path passes to its VolumeNode, which releases it.
    roots.ownership = 0;
    files->getVolumes(&roots, kindMask);
    for (int32 i = 0; i < roots.count(); ++i)
    {
        auto* volume = new VolumeNode(static_cast<FPath*>(roots.at(i)), this);
        volume->setShowFiles(showFiles != 0);
        volumes.add(volume);
    }
}

void DrivesContainerNode::collectPaths(CmContainer& container)
{
    for (int32 i = 0; i < volumes.count(); ++i)
        if (FPath* path = static_cast<Node*>(volumes.at(i))->getPath())
            fsNodesAddMade(container, path->clone());
}

int32 DrivesContainerNode::buildChildren(CmContainer& container)
{
    // The volumes stay with this group as well, so the container gets a reference of its own where
    // its mode calls for one.
    for (int32 i = 0; i < volumes.count(); ++i)
        fsNodesAddExisting(container, volumes.at(i));
    return 3;
}

// Picks up volumes that came or went since the last reading, and answers true in every case.
bool DrivesContainerNode::refresh()
{
    rebuildVolumes();
    return true;
}

// Finds the volume first, then walks down from this group with the volume's root as the first
// level. /Volumes/USB/Music looks for a volume named USB; if its path is /Volumes/USB, the levels
// are /Volumes/USB and /Volumes/USB/Music. If a volume named Disk has the path /, then
// /Volumes/Disk/Users becomes the levels / and /Users.
Node* DrivesContainerNode::findNode(FPath* path, bool /*includeHidden*/, bool flag)
{
    FNFileSystem* files = FNFileSystem::instance();
    std::string text;
    if (!files || !getController() || !fsNodesText(path, text) || text[0] != '/') return nullptr;
    std::string root;
    std::string rest;
    static const std::string kMountFolder = "/Volumes/";
    if (text.compare(0, kMountFolder.size(), kMountFolder) == 0)
    {
        // The volume by its name, then the path on it.
        const std::string inner = text.substr(kMountFolder.size());
        const size_t slash = inner.find('/');
        Veltraxon::String volumeName;
        // Without a further slash the position is npos, and substr takes the whole text as the
        // name.
        volumeName.fromUtf8(inner.substr(0, slash).c_str());
        volumeName.toWideString();
        rest = slash == std::string::npos ? std::string() : inner.substr(slash + 1);
        // Stops at the first volume of that name. Only this group's volumes are searched, so a
        // volume shown in another group gives null here.
        for (int32 i = 0; i < volumes.count() && root.empty(); ++i)
        {
            auto* volume = static_cast<Node*>(volumes.at(i));
            if (fsNodesSameText(volume->getName(), volumeName)) root = fsNodesText(volume->getPath());
        }
        if (root.empty()) return nullptr;
    }
    else
    {
        FNPath* volumeRoot = files->getVolumeRoot(path);
        if (!volumeRoot) return nullptr;
        root = fsNodesText(volumeRoot);
        volumeRoot->releaseRef();
        // A path equal to the root leaves the rest empty, which gives the root as the only level.
        if (text != root && !fsNodesInside(root, text, rest)) return nullptr;
    }
    std::vector<std::string> levels{root};
    for (const std::string& level : fsNodesLevels(root, rest))
        levels.push_back(level);
    return fsNodesWalk(this, levels, flag);
}

// ----- Functions -----

Node* createChildNode(FPath* path, Node* parent)
{
    if (!path) return nullptr;
    auto* copy = static_cast<FPath*>(path->clone());
    FNFileSystem* files = FNFileSystem::instance();
    // A path not marked as a folder may still name one, so the disk is asked as well.
    const bool folder = copy->isFolder() || (files && files->folderExists(copy));
    if (folder && parent && parent->isA("WzMedia::VirtualFolderNode"))
    {
        auto* above = static_cast<VirtualFolderNode*>(parent);
        auto* node = new VirtualFolderNode(parent);
        // Both flags come from the parent's setting for its children, so a branch inherits it at
        // every depth.
        node->setDeletable(above->areChildrenDeletable());
        node->setChildrenDeletable(above->areChildrenDeletable());
        node->setShowFiles(above->getShowFiles());
        // With this off, listing the child registers no watches for it.
        node->setWatchFolders(false);
        node->addContentFolder(copy);
        return node;
    }
    if (folder) return new FolderNode(copy, parent);
    return new FileNode(copy, parent);
}

// The common filter of listings, refreshes and hasChildren; null means not shown. Files need
// includeFiles and must not be hidden, while folders must be accepted by the scan states. The
// caller owns the one reference of the result.
Node* makeChildNode(FPath* path, Node* parent, bool includeFiles)
{
    FNFileSystem* files = FNFileSystem::instance();
    ScanStates* states = fsNodesStates();
    if (!path || !files || !states) return nullptr;
    const bool folder = path->isFolder() || files->folderExists(path);
    if (!folder)
    {
        if (!includeFiles || files->isHidden(path)) return nullptr;
    }
    else
    {
        // Hidden folders and the folders the media scan leaves out.
        std::string text;
        if (!fsNodesText(path, text) || !states->accept(text)) return nullptr;
    }
    return createChildNode(path, parent);
}

// Appends the shown entries of one level. A missing folder, file system or scan cache leaves the
// container as it was.
void listFolderChildren(FPath* folder, CmContainer& container, Node* parent, bool includeFiles)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!folder || !files || !fsNodesReady()) return;
    if (!folder->isFolder() && !files->folderExists(folder)) return;
    FFileIterator* entries = files->newIterator(folder, false);
    if (!entries) return;
    while (FPath* entry = entries->next())
        if (Node* child = makeChildNode(entry, parent, includeFiles)) fsNodesAddMade(container, child);
    entries->releaseRef();
}

// Compares the shown children with the disk and changes only the difference, so nodes that stay
// are not made anew. Paths found on the disk are crossed out as children claim them; a child that
// claims none is removed, and the paths left over become new nodes. With A and B shown and B and C
// on the disk, A goes, B stays and C is added.
void refreshFolderNode(Node* node)
{
    FNFileSystem* files = FNFileSystem::instance();
    // Children not loaded yet are read from the disk when the node is expanded, so there is
    // nothing to compare.
    if (!node || !files || !fsNodesReady() || !node->getController() || !fsNodesLoaded(node)) return;
    // What the disk holds now.
    std::vector<FPath*> folders;
    CmLinkedList extra;
    extra.ownership = 1;
    if (node->isA("WzMedia::VirtualFolderNode"))
    {
        auto* virtualFolder = static_cast<VirtualFolderNode*>(node);
        for (int32 i = 0; i < virtualFolder->getContentFolders().count(); ++i)
            folders.push_back(static_cast<FPath*>(virtualFolder->getContentFolders().at(i)));
        for (int32 i = 0; i < virtualFolder->getFolders().count(); ++i)
            extra.add(virtualFolder->getFolders().at(i)->clone());
    }
    else if (node->isA("WzMedia::FileNode") && node->getPath())
    {
        folders.push_back(node->getPath());
    }
    CmLinkedList found;
    found.ownership = 1;
    for (FPath* folder : folders)
    {
        FFileIterator* entries = files->newIterator(folder, false);
        while (FPath* entry = entries ? entries->next() : nullptr)
            found.add(entry->clone());
        if (entries) entries->releaseRef();
    }
    for (int32 i = 0; i < extra.count(); ++i)
        found.add(extra.at(i)->clone());

    // The shown children against it.
    std::vector<Node*> gone;
    SubNodesIterator* entries = node->childEntries();
    while (CmObject* object = entries ? entries->next() : nullptr)
    {
        if (!object->isA("WzMedia::Node")) continue;
        auto* child = static_cast<Node*>(object);
        CmLinkedList own;
        own.ownership = 1;
        child->collectPaths(own, true);
        // A child without any path cannot be compared and stays.
        if (own.isEmpty()) continue;
        bool any = false;
        for (int32 i = 0; i < own.count(); ++i)
        {
            auto* each = static_cast<FPath*>(own.at(i));
            bool listed = false;
            for (int32 j = 0; j < found.count() && !listed; ++j)
                if (fsNodesText(static_cast<FPath*>(found.at(j))) == fsNodesText(each))
                {
                    // Crossed out so that it is not inserted again below. The loop condition ends
                    // the search right after this, before the shifted indexes matter.
                    found.removeAt(j);
                    listed = true;
                }
            if (listed)
                any = true;
            else if (child->isA("WzMedia::VirtualFolderNode"))
                static_cast<VirtualFolderNode*>(child)->removeFolder(each);
        }
        // One folder still on the disk is enough to keep a merged child.
        if (!any) gone.push_back(child);
    }
    delete entries;
    // Done only after the walk, since removing a child would change the list under the iterator.
    for (Node* child : gone)
        child->remove();
    const bool withFiles = showsFiles(node);
    // What is left may include hidden or excluded entries, for which makeChildNode gives null and
    // fsNodesInsert does nothing.
    for (int32 i = 0; i < found.count(); ++i)
        fsNodesInsert(node, makeChildNode(static_cast<FPath*>(found.at(i)), node, withFiles));
}

// Volumes are folder nodes too and answer with their own setting; file nodes, groups and null
// answer false.
bool showsFiles(Node* node)
{
    if (!node) return false;
    if (node->isA("WzMedia::FolderNode")) return static_cast<FolderNode*>(node)->getShowFiles();
    if (node->isA("WzMedia::VirtualFolderNode")) return static_cast<VirtualFolderNode*>(node)->getShowFiles();
    return false;
}

// Compares the text of the path with that of its volume's root. A missing path, file system or
// root answers false, and the root object obtained here has to be released.
bool isVolumeRoot(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    std::string text;
    if (!files || !fsNodesText(path, text)) return false;
    FNPath* root = files->getVolumeRoot(path);
    if (!root) return false;
    const bool same = fsNodesText(root) == text;
    root->releaseRef();
    return same;
}

bool nodeNameOfPath(FPath* path, Veltraxon::String& result)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !fsNodesReady()) return false;
    if (isVolumeRoot(path))
    {
        // A volume without a usable name is shown by the text of its path instead.
        if (files->getVolumeName(path, result) && !result.isEmpty()) return true;
        std::string text;
        fsNodesText(path, text);
        result.fromUtf8(text.c_str());
        result.toWideString();
        return true;
    }
    result.assign(path->getName());
    return true;
}

bool locationTextOfPath(FPath* path, Veltraxon::String& out)
{
    std::string text;
    // The result is written only on success, so a caller's text survives a failure.
    if (!fsNodesReady() || !getLocationText(path, text)) return false;
    out.fromUtf8(text.c_str());
    out.toWideString();
    return true;
}

// Null, paths and virtual folders are accepted without asking; anything else needs a filter that
// can make a path of it.
bool canDropOnFolder(CmObject* object)
{
    if (!object || object->isA("FPath") || object->isTypeOf("WzMedia::VirtualFolderNode")) return true;
    UConverter* converter = UConverter::instance();
    return converter && converter->canConvert(object, "FPath");
}

// True means that the drop was dealt with, even if nothing was copied: a missing target or object
// ends quietly. False is returned only when there is no converter.
bool copyIntoFolder(CmObject* dropped, FPath* folder)
{
    UConverter* converter = UConverter::instance();
    if (!converter) return false;
    auto* target = dynamic_cast<FNPath*>(folder);
    if (!target || !dropped) return true;
    std::vector<CmObject*> objects;
    if (dropped->isA("CmContainer"))
    {
        auto* list = static_cast<CmContainer*>(dropped);
        for (int32 i = 0; i < list->count(); ++i)
            objects.push_back(list->at(i));
    }
    else
    {
        objects.push_back(dropped);
    }
    // Content folders behind a virtual folder are copied, never moved away.
    bool copyOnly = false;
    // One virtual folder among the objects switches the whole transfer to copying, including files
    // dropped along with it.
    for (CmObject* object : objects)
        copyOnly = copyOnly || object->isTypeOf("WzMedia::VirtualFolderNode");
    FileTransfer transfer(target, copyOnly ? FileTransfer::kCopy : FileTransfer::kUndecided);
    for (CmObject* object : objects)
    {
        if (object->isA("FNPath"))
        {
            transfer.addSource(static_cast<FPath*>(object));
        }
        else if (object->isTypeOf("WzMedia::VirtualFolderNode"))
        {
            std::vector<FPath*> paths;
            fsNodesAllFolders(*static_cast<VirtualFolderNode*>(object), paths);
            for (FPath* each : paths)
                transfer.addSource(each);
        }
        else if (CmObject* converted = converter->convert(object, "FNPath"))
        {
            if (converted->isA("FNPath")) transfer.addSource(static_cast<FPath*>(converted));
            // The converted path was made for this call, so its reference is given back here.
            converted->releaseRef();
        }
    }
    // Started after all sources are collected, so that one transfer covers the whole drop.
    transfer.run();
    return true;
}

} // namespace WzMedia

FileNodeToPathFilter::FileNodeToPathFilter(const char8* sourceClass) : UObjectFilter(sourceClass, "FPath") {}

// Tests null, then the class, then the path, so convert can rely on having a path to clone.
bool FileNodeToPathFilter::canConvert(CmObject* object)
{
    return object && object->isA("WzMedia::FileNode") && static_cast<WzMedia::FileNode*>(object)->getPath();
}

CmObject* FileNodeToPathFilter::convert(CmObject* object)
{
    if (!canConvert(object)) return nullptr;
    // A copy: whoever takes the drop may rename or move its path object.
    return static_cast<WzMedia::FileNode*>(object)->getPath()->clone();
}
