/*
 * Implements the nodes of the media browser's location tree and keeps the project nodes in step
 * with the open projects. A node climbs its parent pointers to the root to reach the tree
 * controller, while a container asks its children for paths and matches. Parent pointers are not
 * retained, so a container clears them in its children before it goes. Child nodes are handed out
 * through containers whose ownership mode decides who keeps a reference, hence the two adding
 * helpers below. The documents node makes a project node per open arrangement, and that node
 * follows its root's renames and removal by itself.
 */
#include "media/tree/mediatreenode.h"

#include "media/scanner/scanstates.h"
#include "media/tree/mediatreecontroller.h"

#include "audio/media/pmedium.h"
#include "base/containers/cmarray.h"
#include "base/controller/fguihost.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "gui/application/gapplication.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/uicondict.h"
#include "gui/tree/gtree.h"
#include "model/nodes/mdatanode.h"
#include "model/project/mprojectpool.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"

#include <cstring>
#include <string>
#include <vector>

namespace WzMedia
{

// The isA tests in this code name these classes as text, so a class renamed here must be renamed
// in those strings too; the compiler does not notice a mismatch.
CM_IMPLEMENT_CLASS(WzMedia::Node, CmObject, 1);
CM_IMPLEMENT_CLASS(WzMedia::ContainerNode, WzMedia::Node, 1);
CM_IMPLEMENT_CLASS(WzMedia::ContainerFolderNode, WzMedia::ContainerNode, 1);
CM_IMPLEMENT_CLASS(WzMedia::RootNode, WzMedia::ContainerNode, 1);
CM_IMPLEMENT_CLASS(WzMedia::DocumentsNode, WzMedia::Node, 1);
// Made only for a document or a pool, never by name.
FClass ProjectNode::classRecord("WzMedia::ProjectNode", &Node::classRecord, nullptr, sizeof(ProjectNode), 1);
FClass PoolNode::classRecord("WzMedia::PoolNode", &Node::classRecord, nullptr, sizeof(PoolNode), 1);

namespace
{

Veltraxon::String fullTextOf(const FPath& path)
{
    Veltraxon::String text;
    path.getFullPath(text);
    return text;
}

// An object that lives on elsewhere: an owning container of mode 1 takes a
// reference of its own, mode 2 takes it itself and mode 0 only points to it.
void addExisting(CmContainer& container, CmObject* object)
{
    if (container.ownership == 1) object->retain();
    container.add(object);
}

// A new object with its one reference: a container that retains by itself
// gives the maker's reference back; the others keep it.
void addMade(CmContainer& container, CmObject* object)
{
    // In mode 2 the count goes from 1 to 2 with the add and back to 1 with the release. Releasing
    // first would destroy the object before the container held it.
    container.add(object);
    if (container.ownership == 2) object->releaseRef();
}

bool equalIgnoringCase(const Veltraxon::String& a, const Veltraxon::String& b)
{
    return a.length() == b.length() && a.compareAt(0, b, -1, true) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Node

Node::Node(Node* parent) : parent(parent) {}

// The parent is copied as a plain pointer without a reference, so the copy names the same parent
// although that parent may not list it. The display buffer is not copied; the copy has to make its
// own.
Node::Node(const Node& other)
    : CmObject(other), parent(other.parent), name(other.name), title(other.title),
      childState(other.childState), index(other.index)
{
}

Node::~Node() = default;

// Folders sort before everything else, and a node without a path counts as no folder. Titles
// decide only between two nodes of the same sort, so a folder "zoo" comes before a file "abc".
int32 Node::compare(const CmObject* other) const
{
    if (!other || !other->isA("WzMedia::Node")) return CmObject::compare(other);
    const auto* node = static_cast<const Node*>(other);
    const FPath* mine = getPath();
    const FPath* theirs = node->getPath();
    const bool mineIsFolder = mine && mine->isFolder();
    const bool theirsIsFolder = theirs && theirs->isFolder();
    if (mineIsFolder != theirsIsFolder) return mineIsFolder ? -1 : 1;
    return getTitle().compareAt(0, node->getTitle(), -1, true);
}

bool Node::notify(FMessage& message)
{
    if (!message.isMessage(kRedrawMessage)) return false;
    update();
    return true;
}

bool Node::setName(const char16* text, bool translate)
{
    name.assign(text ? text : u"");
    // The name keeps the text as given and the title takes the translation. Without a translation
    // the title is emptied, so that one from an earlier call does not outlive its name. A null
    // text empties both.
    if (translate && text)
        title.assign(UTranslator::global()->translate(text));
    else
        title.assign(u"");
    return true;
}

int32 Node::getIcon(int32 /*kind*/, CmObject*& icon)
{
    icon = nullptr;
    // A null icon with -1 is the answer for no icon; ContainerFolderNode gives 1 when it has one.
    return -1;
}

void Node::collectPaths(CmContainer& container)
{
    // The container gets a clone, so it can outlive the node and its path. A node without a path
    // adds nothing.
    if (FPath* path = getPath()) addMade(container, path->clone());
}

void Node::collectPaths(CmContainer& container, bool /*all*/)
{
    collectPaths(container);
}

int32 Node::buildChildren(CmContainer& /*container*/)
{
    return 0;
}

int32 Node::hasChildren(bool atLeastTwo)
{
    // A state of -1 is passed on as it is, whichever question was asked. Otherwise the state is
    // measured against one or two: a state of 1 answers 1 to the plain question and 0 when at
    // least two are wanted.
    if (childState == -1) return -1;
    return childState >= (atLeastTwo ? 2 : 1) ? 1 : 0;
}

void Node::collectMedia(IMediaReceiver* /*receiver*/, Filter* /*filter*/, bool /*flag*/) {}

Node* Node::getRoot()
{
    return parent ? parent->getRoot() : nullptr;
}

void Node::appendContextMenu(UMenu* /*menu*/) {}

bool Node::canAcceptDrop(CmObject* /*object*/)
{
    return false;
}

bool Node::acceptDrop(CmObject* /*object*/)
{
    return false;
}

// The base node deletes nothing: the whole selection goes to the kept list, with a reference where
// that list owns its items, and the deleted list stays as it was.
void Node::deleteFromDisk(CmContainer& selection, CmContainer& /*deleted*/, CmContainer& kept)
{
    CmIterator* walk = selection.newIterator();
    while (!walk->done())
        if (CmObject* item = walk->next()) addExisting(kept, item);
    delete walk;
}

bool Node::refresh()
{
    return false;
}

// A node that cannot resolve paths itself passes the question to its parent. When the parent is
// the container that is asking, its searching flag ends the round trip with null.
Node* Node::findNode(FPath* path, bool includeHidden, bool flag)
{
    return parent ? parent->findNode(path, includeHidden, flag) : nullptr;
}

bool Node::findNodes(FPath* /*path*/, bool /*includeHidden*/, bool /*flag*/, CmContainer& /*container*/)
{
    return false;
}

bool Node::containsPath(FPath* path, bool deep)
{
    return pathContains(getPath(), path, deep);
}

// Null for a node whose parent chain does not end in a RootNode, for instance after its container
// has gone. The requests below then return false or null and leave the tree alone. The class test
// has to come before the cast, since getRoot promises no more than a Node.
MediaTreeController* Node::getController()
{
    Node* root = getRoot();
    if (!root || !root->isA("WzMedia::RootNode")) return nullptr;
    return static_cast<RootNode*>(root)->getTreeController();
}

bool Node::update()
{
    MediaTreeController* controller = getController();
    return controller && controller->updateNode(this);
}

bool Node::reload()
{
    MediaTreeController* controller = getController();
    return controller && controller->reloadNode(this);
}

bool Node::remove()
{
    MediaTreeController* controller = getController();
    return controller && controller->removeNode(this);
}

bool Node::expand(bool open)
{
    MediaTreeController* controller = getController();
    return controller && controller->expandNode(this, open);
}

bool Node::insertChild(Node* child, bool open)
{
    MediaTreeController* controller = getController();
    return controller && child && controller->insertNode(this, child, open);
}

SubNodesIterator* Node::childEntries()
{
    MediaTreeController* controller = getController();
    return controller ? controller->newChildEntryIterator(this) : nullptr;
}

// Shallow asks whether the path lies directly in the folder, deep whether it is the folder itself
// or anything below it. Case is ignored in both. A missing or empty folder path contains nothing.
bool Node::pathContains(FPath* nodePath, FPath* path, bool deep)
{
    if (!nodePath || !path) return false;
    Veltraxon::String folder = fullTextOf(*nodePath);
    if (folder.isEmpty()) return false;
    const bool endsInSeparator = folder.getChar16(folder.length() - 1) == FPath::kSeparator;
    if (!deep)
    {
        // The holder's text is compared with its closing separator, so "/a/b" becomes "/a/b/"
        // before it is matched against the holder of "/a/b/c.wav".
        if (!endsInSeparator) folder.append(FPath::kSeparator);
        Veltraxon::String holder;
        path->getFolderPath(holder);
        return equalIgnoringCase(folder, holder);
    }
    const Veltraxon::String text = fullTextOf(*path);
    if (text.length() < folder.length() || text.compareAt(0, folder, folder.length(), true) != 0)
        return false;
    // A folder text ending in "/" (the root) has its boundary in itself.
    return text.length() == folder.length() || endsInSeparator ||
           text.getChar16(folder.length()) == FPath::kSeparator;
}

bool Node::nodeCoversPath(Node* node, FPath* path, bool deep)
{
    if (!node) return false;
    if (node->containsPath(path, deep)) return true;
    // A folder node's own path has settled the question, so its children are not built.
    if (node->isA("WzMedia::FolderNode")) return false;
    if (!deep || node->isA("WzMedia::VirtualFolderNode")) return false;
    CmArray children(0, 10);
    // The children may be fresh nodes or ones that a container also holds. Mode 1 suits both: the
    // array takes over the maker's reference or the extra one from addExisting, and gives it back
    // on return.
    children.ownership = 1;
    node->buildChildren(children);
    for (int32 i = 0; i < children.count(); ++i)
    {
        CmObject* child = children.at(i);
        if (child && child->isA("WzMedia::Node") && nodeCoversPath(static_cast<Node*>(child), path, deep))
            return true;
    }
    return false;
}

// Joins the names from below stopAt down to the node with "/", and the titles likewise when
// wanted. For the chain A, B, C with stopAt A the result is "B/C". If stopAt is not above the
// node, the path starts at the topmost parent.
void Node::buildNodePath(Node* node, Veltraxon::String& names, Veltraxon::String* titles, Node* stopAt)
{
    names.assign(u"");
    if (titles) titles->assign(u"");
    if (!node) return;
    std::vector<Node*> chain;
    for (Node* walk = node; walk && walk != stopAt; walk = walk->getParent())
        chain.push_back(walk);
    // Empty only when the node is stopAt itself; it is then named alone instead of giving an empty
    // path.
    if (chain.empty()) chain.push_back(node);
    for (auto step = chain.rbegin(); step != chain.rend(); ++step)
    {
        if (step != chain.rbegin())
        {
            names.append(u'/');
            if (titles) titles->append(u'/');
        }
        names.append((*step)->getName());
        if (titles) titles->append((*step)->getTitle());
    }
}

// The node owns the buffer, and each call frees the one before, so pointers from earlier calls
// must not be used again. The new bytes are zero. A size of zero or less just drops the old buffer
// and returns null.
uint8* Node::makeDisplayBuffer(int32 size)
{
    displayBuffer.reset();
    if (size <= 0) return nullptr;
    displayBuffer.reset(new uint8[static_cast<size_t>(size)]());
    return displayBuffer.get();
}

// ---------------------------------------------------------------------------
// ContainerNode

ContainerNode::ContainerNode(Node* parent) : Node(parent)
{
    children.ownership = 1;
}

ContainerNode::ContainerNode(const ContainerNode& other) : Node(other), children(other.children)
{
    // The clones still name the original as their parent.
    CmIterator* walk = children.newIterator();
    // The cast without a class test relies on the array holding nothing but nodes, which addChild
    // ensures by its parameter type.
    while (!walk->done())
        if (CmObject* child = walk->next()) static_cast<Node*>(child)->setParent(this);
    delete walk;
}

ContainerNode::~ContainerNode()
{
    CmIterator* walk = children.newIterator();
    // Others may still hold a child after the container has gone. Its parent pointer must be
    // cleared before the references are dropped, or a later climb to the root would read a
    // destroyed object.
    while (!walk->done())
        if (CmObject* child = walk->next()) static_cast<Node*>(child)->setParent(nullptr);
    delete walk;
    children.removeAll();
}

// The array takes over the caller's reference: nothing is retained here, so a caller that wants to
// go on holding the child needs a reference of its own.
bool ContainerNode::addChild(Node* child, bool atFront)
{
    if (!child) return false;
    child->setParent(this);
    return atFront ? children.prepend(child) : children.append(child);
}

int32 ContainerNode::buildChildren(CmContainer& container)
{
    CmIterator* walk = children.newIterator();
    while (!walk->done())
        if (CmObject* child = walk->next()) addExisting(container, child);
    delete walk;
    return 0;
}

// Joins the children's paths in their order. Nothing removes duplicates, so two children on the
// same folder add it twice.
void ContainerNode::collectPaths(CmContainer& container)
{
    CmIterator* walk = children.newIterator();
    while (!walk->done())
        if (CmObject* child = walk->next()) static_cast<Node*>(child)->collectPaths(container);
    delete walk;
}

Node* ContainerNode::findNode(FPath* path, bool includeHidden, bool flag)
{
    // A child that does not resolve paths hands the question back up here;
    // asked again while asking, the container has nothing more to say.
    if (searching) return nullptr;
    searching = true;
    Node* found = nullptr;
    CmIterator* walk = children.newIterator();
    while (!found && !walk->done())
        if (CmObject* child = walk->next())
            found = static_cast<Node*>(child)->findNode(path, includeHidden, flag);
    delete walk;
    // The flag must be cleared on the way out, as later searches would otherwise find nothing. It
    // is shared with findNodes, whose children may come back through findNode.
    searching = false;
    return found;
}

// Takes at most one match from each child. True means that the container answers such searches,
// not that something was found, so callers have to look at the list.
bool ContainerNode::findNodes(FPath* path, bool includeHidden, bool flag, CmContainer& container)
{
    if (searching) return true;
    searching = true;
    CmIterator* walk = children.newIterator();
    while (!walk->done())
        if (CmObject* child = walk->next())
            if (Node* found = static_cast<Node*>(child)->findNode(path, includeHidden, flag))
                addExisting(container, found);
    delete walk;
    searching = false;
    return true;
}

// ---------------------------------------------------------------------------
// ContainerFolderNode

ContainerFolderNode::ContainerFolderNode(Node* parent) : ContainerNode(parent)
{
    if (UIconDict* dictionary = UIconDict::getCurrent())
        if ((icon = dictionary->getDefaultDocumentIcon())) icon->retain();
}

ContainerFolderNode::ContainerFolderNode(const ContainerFolderNode& other)
    : ContainerNode(other), icon(other.icon), scanState(other.scanState)
{
    if (icon) icon->retain();
}

ContainerFolderNode::~ContainerFolderNode()
{
    if (icon) icon->releaseRef();
}

// The state is worked out from the children's folders on each call, but the icon is exchanged only
// when that state changes or no icon is there yet. Without scan states the last state stands. The
// answer is the node's own reference; the caller gets none.
int32 ContainerFolderNode::getIcon(int32 /*kind*/, CmObject*& answer)
{
    CmArray paths(0, 10);
    paths.ownership = 1;
    collectPaths(paths);
    int32 state = scanState;
    if (ScanStates* states = ScanStates::getInstance())
    {
        std::vector<std::string> texts;
        for (int32 i = 0; i < paths.count(); ++i)
            if (CmObject* path = paths.at(i); path && path->isA("FPath"))
                texts.push_back(utf8Of(fullTextOf(*static_cast<FPath*>(path))));
        state = states->summaryState(texts);
    }
    if (state != scanState || !icon)
    {
        scanState = state;
        CmObject* made = getFolderIcon(state);
        // Retained before the old icon is released, because both may be the same object and its
        // last reference could go in between.
        if (made) made->retain();
        if (icon) icon->releaseRef();
        icon = made;
    }
    answer = icon;
    return icon ? 1 : -1;
}

// ---------------------------------------------------------------------------
// DocumentsNode

DocumentsNode::DocumentsNode(Node* parent) : Node(parent)
{
    if (UApplication* application = UApplication::current()) name.assign(application->getName());
    if (MProject* projects = MProject::instance())
        listening = projects->addNotification(this) == Veltraxon::kResultOk;
}

// A registration belongs to one object, so the copy signs itself up and keeps its own listening
// flag; the destructor signs off only what was accepted.
DocumentsNode::DocumentsNode(const DocumentsNode& other) : Node(other), Veltraxon::IProjectNotification()
{
    if (MProject* projects = MProject::instance())
        listening = projects->addNotification(this) == Veltraxon::kResultOk;
}

DocumentsNode::~DocumentsNode()
{
    if (listening)
        if (MProject* projects = MProject::instance()) projects->removeNotification(this);
}

tresult DocumentsNode::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IProjectNotification::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IProjectNotification*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Makes new project nodes on each call, unlike ContainerNode, which hands out the ones it holds.
// Two nodes for one project can therefore only be matched by their document, as showsTwice does.
int32 DocumentsNode::buildChildren(CmContainer& container)
{
    GApplication* application = GApplication::current();
    if (!application) return 0;
    for (int32 i = 0; i < application->countDocuments(); ++i)
    {
        GDocument* document = application->getDocument(i);
        if (document && document->isA("PArrangement")) addMade(container, new ProjectNode(document, this));
    }
    return 0;
}

void DocumentsNode::projectActivated(Veltraxon::IProject2* /*project*/) {}

void DocumentsNode::projectDeactivated(Veltraxon::IProject2* /*project*/) {}

void DocumentsNode::projectAdded(Veltraxon::IProject2* project)
{
    // Notifications on other threads are dropped, since the insertion below changes the tree.
    if (!FGuiHost::isMainThread()) return;
    auto* root = static_cast<MRoot*>(CmObject::castFromUnknown(project, "MRoot"));
    GDocument* document = root ? root->getDocument() : nullptr;
    if (!document || !document->isA("PArrangement")) return;
    // The project list names the root only after telling its listeners.
    auto* node = new ProjectNode(document, this, root);
    // Inserting can fill the entry through buildChildren, which lists the new document as well.
    // The count is then 2 and this node is taken out again. The release afterwards gives back the
    // maker's reference in either case.
    if (insertChild(node, false) && showsTwice(document)) node->remove();
    node->releaseRef();
}

bool DocumentsNode::showsTwice(GDocument* document)
{
    // An entry filled for the insertion has listed the project already, by
    // a node made before the project list named the root.
    SubNodesIterator* walk = childEntries();
    if (!walk) return false;
    int32 shown = 0;
    while (CmObject* child = walk->next())
        if (child->isA("WzMedia::ProjectNode") && static_cast<ProjectNode*>(child)->getDocument() == document)
            ++shown;
    delete walk;
    return shown > 1;
}

void DocumentsNode::projectRemoved(Veltraxon::IProject2* /*project*/) {}

tresult DocumentsNode::canCloseProject(Veltraxon::IProject2* /*project*/)
{
    return 0;
}

// ---------------------------------------------------------------------------
// ProjectNode

ProjectNode::ProjectNode(GDocument* document, Node* parent, MRoot* knownRoot)
    : Node(parent), document(document)
{
    attach(knownRoot ? knownRoot : findProjectRoot(document));
    if (root) name.assign(root->getName());
}

ProjectNode::ProjectNode(const ProjectNode& other)
    : Node(other), Veltraxon::IProjectNotification(), document(other.document)
{
    attach(other.root);
}

ProjectNode::~ProjectNode()
{
    detach();
    if (listening)
        if (MProject* projects = MProject::instance()) projects->removeNotification(this);
}

MRoot* ProjectNode::findProjectRoot(GDocument* document)
{
    MProject* projects = document ? MProject::instance() : nullptr;
    if (!projects) return nullptr;
    for (int32 i = 0; i < projects->getRootCount(); ++i)
        if (MRoot* root = projects->getRootAt(i); root && root->getDocument() == document) return root;
    return nullptr;
}

// The change messages need a root, but the project notifications are asked for even without one.
void ProjectNode::attach(MRoot* projectRoot)
{
    if ((root = projectRoot))
    {
        root->addDependent(this);
        if (document) document->addDependent(this);
    }
    if (MProject* projects = MProject::instance())
        listening = projects->addNotification(this) == Veltraxon::kResultOk;
}

// Undoes only the dependencies; the project notifications go on until the destructor. The cleared
// root makes a second call do nothing and lets later notifications pass without effect.
void ProjectNode::detach()
{
    if (!root) return;
    root->removeDependent(this);
    if (document) document->removeDependent(this);
    root = nullptr;
}

tresult ProjectNode::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (obj && Veltraxon::iidEqual(iid, Veltraxon::IProjectNotification::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IProjectNotification*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void ProjectNode::update(CmObject* sender, int32 code)
{
    if (!sender || !root || (sender != root && sender != document))
    {
        Node::update(sender, code);
        return;
    }
    // The root marks a rename in its change record; a renamed document file
    // tells only the document's dependents.
    if (sender == root)
    {
        MDataNode* record = root->getChildNode();
        if (!record || !(record->getFlags() & MDataNode::kChangeName)) return;
    }
    const char16* current = root->getName();
    // A root and its document may both report one rename; the second finds the name already taken
    // over and causes no further redraw.
    if (name == current) return;
    name.assign(current);
    update();
}

int32 ProjectNode::buildChildren(CmContainer& container)
{
    // A root that went without being removed from the list is not touched.
    MProject* projects = MProject::instance();
    // The list is asked about the pointer before the root is used, so the order of these tests
    // must stay.
    if (root && projects && projects->containsRoot(root))
        if (MProjectPool* pool = root->getPool()) addMade(container, new PoolNode(pool, this));
    return 2;
}

void ProjectNode::projectActivated(Veltraxon::IProject2* /*project*/) {}

void ProjectNode::projectDeactivated(Veltraxon::IProject2* /*project*/) {}

void ProjectNode::projectAdded(Veltraxon::IProject2* /*project*/) {}

void ProjectNode::projectRemoved(Veltraxon::IProject2* project)
{
    if (!root || CmObject::castFromUnknown(project, "MRoot") != root) return;
    // The tree may hold the last reference.
    retain();
    // Detaching comes before the removal while the root can still be reached. If the tree held the
    // only reference, the count goes from 1 to 2, back to 1 in remove, and the node is destroyed
    // by the last line.
    detach();
    remove();
    releaseRef();
}

tresult ProjectNode::canCloseProject(Veltraxon::IProject2* /*project*/)
{
    return 0;
}

// ---------------------------------------------------------------------------
// PoolNode

PoolNode::PoolNode(CmObject* pool, Node* parent) : Node(parent), pool(pool)
{
    if (pool) pool->retain();
    setName(u"Pool", true);
}

PoolNode::PoolNode(const PoolNode& other) : Node(other), pool(other.pool)
{
    if (pool) pool->retain();
}

PoolNode::~PoolNode()
{
    if (pool) pool->releaseRef();
}

int32 PoolNode::buildChildren(CmContainer& /*container*/)
{
    return 0;
}

// ---------------------------------------------------------------------------
// SubNodesIterator

namespace
{

// Turns a link of the tree's list into the object its entry shows, so that walkers meet nodes
// instead of entries. Null comes back at the end and also for a link that is no tree entry.
CmObject* payloadOf(CmObject* link)
{
    return link && link->isA("GTreeEntry") ? static_cast<GTreeEntry*>(link)->getDataObject() : nullptr;
}

} // namespace

CmObject* SubNodesIterator::next()
{
    return payloadOf(CmIDLinkedListIterator::next());
}

CmObject* SubNodesIterator::previous()
{
    return payloadOf(CmIDLinkedListIterator::previous());
}

CmObject* SubNodesIterator::current() const
{
    return payloadOf(CmIDLinkedListIterator::current());
}

} // namespace WzMedia
