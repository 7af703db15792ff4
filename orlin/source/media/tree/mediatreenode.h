#pragma once
// The nodes of the media browser's location tree.
//
// `Node` is what the tree controller and its informer ask about any location:
// its name and title, icon, folder paths, children, context-menu items, drops
// and deletion, and how a file-system path is found below it. The base gives
// the answers of a node that knows none of these; the file-system nodes (in
// filesystemnodes.h) and the classes here override what they know.
//
// A node is reference counted and starts with one reference for its maker. A
// container owns its children (it takes over the reference handed to
// `addChild`) and each child keeps an uncounted pointer to its parent, cleared
// when the container goes. The root knows its tree controller (uncounted, set
// by the controller's `setRootNode`); every other node finds it through its
// parents, so a node that is not in a tree has no controller and its tree
// services (`update`, `insertChild`, ...) do nothing.
//
// The project nodes follow the project list: the documents node adds a node
// for each project opened, and a project node removes itself from the tree
// when its project is about to close and follows its renaming.
//
// Containers handed to the nodes are filled by their mode: an owning one
// (mode 1 or 2) ends up with one reference of its own for each element; mode 0
// only points to nodes that live on, and new objects (paths, nodes made for
// the call) come with the reference the caller then gives back.
//
// `collectPaths` has two overloads that are both virtual: a class overriding
// one brings the other in with `using Node::collectPaths;`.

#include "base/containers/cmdlinkedlist.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/fstring.h"
#include "model/root/iproject.h"

#include <memory>

class CmContainer;
class FPath;
class GDocument;
class MRoot;
class UMenu;

namespace WzMedia
{

class Filter;
class IMediaReceiver;
class MediaTreeController;
class SubNodesIterator;

class Node : public CmObject
{
    CM_DECLARE_CLASS(WzMedia::Node, CmObject)

    // The `notify` message that makes the node's tree entry redraw.
    static constexpr const char8* kRedrawMessage = "redraw";

    explicit Node(Node* parent = nullptr);
    // The same parent, index and child state, copies of name and title; no
    // display buffer (the copy computes its own).
    Node(const Node& other);
    Node& operator=(const Node&) = delete;
    ~Node() override;

    // Folder paths before other nodes, then titles ignoring letter case;
    // anything but a node compares as a CmObject.
    int32 compare(const CmObject* other) const override;
    // "redraw" updates the node's tree entry and is handled.
    bool notify(FMessage& message) override;
    // CmObject's change notice, which the tree service `update()` hides.
    using CmObject::update;

    // ----- Own virtual operations, in slot order -----
    virtual const FString& getName() const { return name; }
    // The title, else the name.
    virtual const FString& getTitle() const { return title.isEmpty() ? name : title; }
    // The title becomes the translation of the text with `translate`, else
    // empty (the name is shown).
    virtual bool setName(const char16* text, bool translate);
    virtual bool canRename() const { return false; }
    // 1 with an icon (borrowed), -1 and null without one.
    virtual int32 getIcon(int32 kind, CmObject*& icon);
    // The node's folder or file; borrowed, null when it has none.
    virtual FPath* getPath() const { return nullptr; }
    // Adds copies of the node's paths.
    virtual void collectPaths(CmContainer& container);
    // The same as collectPaths(container) unless a class tells them apart.
    virtual void collectPaths(CmContainer& container, bool all);
    // Adds the children (see the container rule above); answers
    // the child-list code the informer hands to the tree.
    virtual int32 buildChildren(CmContainer& container);
    // -1 while the child state is not known, else whether it is at least 1
    // (at least 2 with `atLeastTwo`).
    virtual int32 hasChildren(bool atLeastTwo);
    virtual void collectMedia(IMediaReceiver* receiver, Filter* filter, bool flag);
    // The root of the node's tree, null when the node is in none.
    virtual Node* getRoot();
    virtual void appendContextMenu(UMenu* menu);
    virtual bool canAcceptDrop(CmObject* object);
    virtual bool acceptDrop(CmObject* object);
    // The nodes of `selection` this node deletes go to `deleted`, the ones
    // it leaves alone to `kept`: the base deletes nothing.
    virtual void deleteFromDisk(CmContainer& selection, CmContainer& deleted, CmContainer& kept);
    // True when the node rebuilt its children itself.
    virtual bool refresh();
    // The node of a file-system path (borrowed): asked of the parent here.
    virtual Node* findNode(FPath* path, bool includeHidden, bool flag);
    // Adds the nodes of the path to the container; false here.
    virtual bool findNodes(FPath* path, bool includeHidden, bool flag, CmContainer& container);
    virtual bool containsPath(FPath* path, bool deep);

    // ----- Tree services, through the controller of the node's tree -----
    // Null when the node is in no tree.
    MediaTreeController* getController();
    bool update();
    bool reload();
    bool remove();
    bool expand(bool open);
    // The tree takes its own reference to the child; the caller keeps its own.
    bool insertChild(Node* child, bool open);
    // Over the node's loaded child entries (the caller deletes it); null
    // outside a tree or before the children are loaded.
    SubNodesIterator* childEntries();

    // Deep: `path` is `nodePath` or lies below it; else `path` lies directly
    // in `nodePath`. Letter case is ignored; false when either is missing.
    static bool pathContains(FPath* nodePath, FPath* path, bool deep);
    // Whether the node or, when deep, a node below it holds the path. A
    // folder node answers for itself only, as does a virtual folder when deep.
    static bool nodeCoversPath(Node* node, FPath* path, bool deep);
    // The names (and titles, when given) of the nodes from below `stopAt`
    // (the top when null) down to `node`, joined by "/"; just the node's own
    // when node is stopAt.
    static void buildNodePath(Node* node, Veltraxon::String& names, Veltraxon::String* titles, Node* stopAt);

    // ----- Fields -----
    Node* getParent() const { return parent; }
    void setParent(Node* node) { parent = node; }
    int32 getChildState() const { return childState; }
    void setChildState(int32 state) { childState = state; }
    // Set by the tree; -1 in a new node.
    int32 getIndex() const { return index; }
    void setIndex(int32 value) { index = value; }
    // The informer's cached summary of the node; null until made.
    uint8* getDisplayBuffer() const { return displayBuffer.get(); }
    // A zeroed block of `size` bytes in place of the old one.
    uint8* makeDisplayBuffer(int32 size);
    // Frees the block, so that the summary is computed again.
    void freeDisplayBuffer() { displayBuffer.reset(); }

protected:
    Node* parent = nullptr;
    FString name;
    FString title;
    // -1: not computed yet; otherwise kept by the subclasses.
    int32 childState = -1;
    int32 index = -1;
    std::unique_ptr<uint8[]> displayBuffer;
};

// A node with a list of children it owns.
class ContainerNode : public Node
{
    CM_DECLARE_CLASS(WzMedia::ContainerNode, Node)

    explicit ContainerNode(Node* parent = nullptr);
    // The list is copied as CmLinkedList copies an owning list (clones of
    // the children), and the clones are adopted by the copy.
    ContainerNode(const ContainerNode& other);
    // The children lose their parent, then the list releases them.
    ~ContainerNode() override;

    using Node::collectPaths;
    int32 buildChildren(CmContainer& container) override;
    void collectPaths(CmContainer& container) override;
    // The first child's answer that is not null. A child that hands the
    // question back to its parent gets null, not an endless round.
    Node* findNode(FPath* path, bool includeHidden, bool flag) override;
    // Every child's answer; true also when nothing was found.
    bool findNodes(FPath* path, bool includeHidden, bool flag, CmContainer& container) override;

    // Takes over the caller's reference; false for null.
    bool addChild(Node* child, bool atFront = false);
    const CmLinkedList& getChildList() const { return children; }

protected:
    CmLinkedList children;

private:
    // Set while the children are asked for a path (see findNode).
    bool searching = false;
};

// A container whose icon shows the combined scan state of its folders.
class ContainerFolderNode : public ContainerNode
{
    CM_DECLARE_CLASS(WzMedia::ContainerFolderNode, ContainerNode)

    explicit ContainerFolderNode(Node* parent = nullptr);
    // The same icon (a reference of its own) and scan state.
    ContainerFolderNode(const ContainerFolderNode& other);
    ~ContainerFolderNode() override;

    // The folder icon of the combined scan state of the subtree's paths,
    // made again only when the state changed.
    int32 getIcon(int32 kind, CmObject*& icon) override;

    int32 getScanState() const { return scanState; }

protected:
    CmObject* icon = nullptr;
    int32 scanState = 0;
};

// The top of a location tree; it knows the tree controller.
class RootNode : public ContainerNode
{
    CM_DECLARE_CLASS(WzMedia::RootNode, ContainerNode)

    RootNode() = default;
    // The same controller.
    RootNode(const RootNode& other) = default;

    Node* getRoot() override { return this; }

    MediaTreeController* getTreeController() const { return controller; }
    // Not counted; the controller sets it and clears it when it goes.
    void setTreeController(MediaTreeController* value) { controller = value; }

protected:
    MediaTreeController* controller = nullptr;
};

// The application's open projects: a project node for each.
class DocumentsNode : public Node, public Veltraxon::IProjectNotification
{
    CM_DECLARE_CLASS(WzMedia::DocumentsNode, Node)

    // Named after the application; listens to the project list.
    explicit DocumentsNode(Node* parent = nullptr);
    // Listens to the project list on its own.
    DocumentsNode(const DocumentsNode& other);
    ~DocumentsNode() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // A new project node for each open arrangement; answers 0.
    int32 buildChildren(CmContainer& container) override;

    // ----- IProjectNotification -----
    void projectActivated(Veltraxon::IProject2* project) override;
    void projectDeactivated(Veltraxon::IProject2* project) override;
    // On the GUI thread only: an arrangement's project gets a node below
    // this one (closed), unless the entry filled for it lists it already.
    void projectAdded(Veltraxon::IProject2* project) override;
    void projectRemoved(Veltraxon::IProject2* project) override;
    tresult canCloseProject(Veltraxon::IProject2* project) override;

private:
    // Whether two of the entries below show the document's project.
    bool showsTwice(GDocument* document);

    bool listening = false;
};

// One open project; its only child is the project's pool.
class ProjectNode : public Node, public Veltraxon::IProjectNotification
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ProjectNode, Node)
    CmObject* clone() const override { return new ProjectNode(*this); }
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

public:
    // Named after the document's project (`root` when given, else the
    // project list's root of the document) and dependent on the project and
    // the document while they live; listens to the project list.
    ProjectNode(GDocument* document, Node* parent, MRoot* root = nullptr);
    // The same document; depends and listens on its own.
    ProjectNode(const ProjectNode& other);
    ProjectNode& operator=(const ProjectNode&) = delete;
    ~ProjectNode() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    using Node::update;
    // A rename of the project (the root's change record marked renamed, or
    // the document's notice after its file was renamed) renames the node and
    // updates its entry.
    void update(CmObject* sender, int32 code) override;

    // A pool node when the project has a pool; answers 2 in any case.
    int32 buildChildren(CmContainer& container) override;

    // ----- IProjectNotification -----
    void projectActivated(Veltraxon::IProject2* project) override;
    void projectDeactivated(Veltraxon::IProject2* project) override;
    void projectAdded(Veltraxon::IProject2* project) override;
    // The node's own project is about to close: the node leaves the tree.
    void projectRemoved(Veltraxon::IProject2* project) override;
    tresult canCloseProject(Veltraxon::IProject2* project) override;

    GDocument* getDocument() const { return document; }
    // The project of the document; null once it is closing.
    MRoot* getProjectRoot() const { return root; }

    // The open project of a document, from the project list; null for none.
    static MRoot* findProjectRoot(GDocument* document);

private:
    void attach(MRoot* projectRoot);
    void detach();

    GDocument* document = nullptr;
    MRoot* root = nullptr;
    bool listening = false;
};

// A project's media pool.
class PoolNode : public Node
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::PoolNode, Node)
    CmObject* clone() const override { return new PoolNode(*this); }
    FClass* classInfo() const override { return &classRecord; }
    static FClass classRecord;

public:
    // Keeps a reference to the pool; shows the translation of "Pool".
    PoolNode(CmObject* pool, Node* parent);
    // The same pool, with a reference of its own.
    PoolNode(const PoolNode& other);
    PoolNode& operator=(const PoolNode&) = delete;
    ~PoolNode() override;

    // No children; answers 0.
    int32 buildChildren(CmContainer& container) override;

    CmObject* getPool() const { return pool; }

private:
    CmObject* pool = nullptr;
};

// Over a list of tree entries, answering the node each entry shows instead
// of the entry.
class SubNodesIterator : public CmIDLinkedListIterator
{
public:
    explicit SubNodesIterator(const CmIDLinkedList* list) : CmIDLinkedListIterator(list) {}

    CmObject* next() override;
    CmObject* previous() override;
    CmObject* current() const override;
};

} // namespace WzMedia
