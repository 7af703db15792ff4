// The location tree's nodes on their own and in small trees: the answers of
// a node that knows nothing, names and titles, the folder-first order, the
// path tests, containers and their lookups, the root and its controller,
// class identity and copies, the iterator over tree entries, the container
// folder's scan-state icon, and the project and pool nodes over real
// projects of the project list.

#include "media/tree/mediatreenode.h"

#include "media/scanner/scanstates.h"
#include "media/tree/mediatreecontroller.h"

#include "audio/media/pmedium.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fclass.h"
#include "base/strings/utf8text.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/uicondict.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "model/nodes/mdatanode.h"
#include "model/project/mprojectpool.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"

#include "testsupport/testsupport.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using WzMedia::ContainerFolderNode;
using WzMedia::ContainerNode;
using WzMedia::DocumentsNode;
using WzMedia::MediaTreeController;
using WzMedia::Node;
using WzMedia::PoolNode;
using WzMedia::ProjectNode;
using WzMedia::RootNode;
using WzMedia::SubNodesIterator;

std::string text(const Veltraxon::ConstString& value)
{
    return utf8Of(value);
}

// Widens byte by byte, which is right for ASCII alone: a letter that takes two bytes in UTF-8
// would become two wrong characters.
std::u16string wide(const char* ascii)
{
    return std::u16string(ascii, ascii + std::strlen(ascii));
}

// The path comes back with one reference that the caller has to release or hand to an owner, as
// PathNode does with its member.
FNPath* newPath(const char* native, int16 kind)
{
    return new FNPath(FNPath::fromNative(native, kind));
}

// A node that stands for one file or folder, as the file-system nodes do.
class PathNode : public Node
{
public:
    // A null native text makes a node without a path, which the sorting test needs. The name is
    // set untranslated, so name and title read the same.
    PathNode(const char* leaf, const char* native, int16 kind, Node* parent = nullptr)
        : Node(parent), path(native ? newPath(native, kind) : nullptr)
    {
        setName(wide(leaf).c_str(), false);
    }
    // The copy shares the path object and takes a reference for it; otherwise the two destructors
    // would release the same reference twice.
    PathNode(const PathNode& other) : Node(other), path(other.path)
    {
        if (path) path->retain();
    }
    ~PathNode() override
    {
        if (path) path->releaseRef();
    }
    // Copying a container clones its children through this method. Without the override a copied
    // child would be a plain Node without a path, and the copy's collectPaths would come back
    // empty.
    CmObject* clone() const override { return new PathNode(*this); }
    FPath* getPath() const override { return path; }

private:
    FPath* path;
};

// A node that resolves exactly one path, as drive groups do.
class ResolvingNode : public Node
{
public:
    ResolvingNode(const char* native, Node* parent = nullptr)
        : Node(parent), path(newPath(native, FPath::kFolder))
    {
    }
    ~ResolvingNode() override { path->releaseRef(); }
    // Answers for the one equal path and ignores both flags. Unlike a plain node it does not pass
    // the question on to its parent, so a lookup's result shows exactly which child was asked.
    Node* findNode(FPath* asked, bool, bool) override { return asked && *asked == *path ? this : nullptr; }

private:
    FPath* path;
};

// The cast is unchecked, so the container may hold nothing but FNPath objects. The order of the
// list is kept, and the tests compare it.
std::vector<std::string> pathTexts(const CmContainer& container)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < container.count(); ++i)
    {
        std::string native;
        static_cast<FNPath*>(container.at(i))->toNative(native);
        texts.push_back(native);
    }
    return texts;
}

// ---------------------------------------------------------------------------
// What a plain node answers

TEST(MediaTreeNodeTest, APlainNodeAnswersThatItKnowsNothing)
{
    auto* node = new Node;
    // The icon starts as a real object, so the null below shows that getIcon cleared it and did
    // not just leave it alone.
    CmObject* icon = node;
    EXPECT_EQ(node->getIcon(0, icon), -1);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(node->getPath(), nullptr);
    EXPECT_FALSE(node->canRename());
    EXPECT_FALSE(node->canAcceptDrop(node));
    EXPECT_FALSE(node->acceptDrop(node));
    EXPECT_FALSE(node->refresh());
    EXPECT_EQ(node->getRoot(), nullptr);
    EXPECT_EQ(node->getController(), nullptr);
    // Tree services outside a tree do nothing.
    EXPECT_FALSE(node->update());
    EXPECT_FALSE(node->reload());
    EXPECT_FALSE(node->remove());
    EXPECT_FALSE(node->expand(true));
    EXPECT_EQ(node->childEntries(), nullptr);

    CmArray list(0, 10);
    // With ownership 1 the list takes over the reference a new object starts with. That is why
    // nodes added this way are not released by hand in these tests.
    list.ownership = 1;
    auto* before = new Node;
    // One object is already in the list, so the count of 1 below rules out both adding to the list
    // and emptying it.
    list.add(before);
    EXPECT_EQ(node->buildChildren(list), 0);
    node->collectPaths(list);
    node->collectPaths(list, true);
    EXPECT_EQ(list.count(), 1) << "a plain node's children and paths leave the list as it was";
    EXPECT_EQ(list.at(0), before);

    // This node just lends its path. A plain node's findNodes answers false, while a container's
    // answers true even when nothing was found.
    auto* other = new PathNode("a.wav", "/tmp/a.wav", FPath::kFile);
    EXPECT_FALSE(node->findNodes(other->getPath(), true, false, list));
    EXPECT_EQ(node->findNode(other->getPath(), true, false), nullptr);
    EXPECT_FALSE(node->containsPath(other->getPath(), true));
    other->releaseRef();
    node->releaseRef();
}

TEST(MediaTreeNodeTest, TheChildStateAnswersHasChildrenOnlyOnceKnown)
{
    // The state counts children, with -1 for not computed. One child gives 1 for "any" and 0 for
    // "at least two"; five give 1 for both. Unknown stays -1 in both answers, so a caller cannot
    // take it for "no children".
    const struct
    {
        int32 state;
        int32 anyChild;
        int32 atLeastTwo;
    } cases[] = {{-1, -1, -1}, {0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {5, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        Node node;
        EXPECT_EQ(node.getChildState(), -1) << "a new node has not computed its children";
        node.setChildState(c.state);
        EXPECT_EQ(node.hasChildren(false), c.anyChild);
        EXPECT_EQ(node.hasChildren(true), c.atLeastTwo);
    }
}

TEST(MediaTreeNodeTest, DeletingFromDiskKeepsTheWholeSelectionWhateverTheListsHold)
{
    auto* a = new Node;
    auto* b = new Node;
    // The value is the ownership mode of the result lists. deleteFromDisk has to get the
    // references right for each of them.
    for (const uint16 mode : {uint16(0), uint16(1), uint16(2)})
    {
        SCOPED_TRACE(mode);
        CmArray selection(0, 10);
        // The selection takes no references, so the counts below show just the creator's reference
        // and the one of the kept list.
        selection.ownership = 0;
        selection.add(a);
        selection.add(b);
        {
            // The scope ends both result lists before the counts are read again; what remains must
            // be the creator's single reference.
            CmArray deleted(0, 10);
            CmArray kept(0, 10);
            deleted.ownership = kept.ownership = mode;
            // A plain node has nothing on disk to delete, so both selected nodes land in kept, in
            // the selection's order, including b, on which the call was not made.
            a->deleteFromDisk(selection, deleted, kept);
            EXPECT_EQ(deleted.count(), 0);
            ASSERT_EQ(kept.count(), 2);
            EXPECT_EQ(kept.at(0), a);
            EXPECT_EQ(kept.at(1), b);
            EXPECT_EQ(a->getRefCount(), mode == 0 ? 1 : 2) << "an owning list holds one reference of its own";
        }
        EXPECT_EQ(a->getRefCount(), 1) << "and gives it back, nothing more";
        EXPECT_EQ(b->getRefCount(), 1);
    }
    a->releaseRef();
    b->releaseRef();
}

TEST(MediaTreeNodeTest, RedrawIsTheOnlyMessageANodeHandles)
{
    Node node;
    // notify answers whether the node handled the message, so true and false here tell the known
    // message from an unknown one.
    FMessage redraw(Node::kRedrawMessage);
    FMessage other("MenuSelect");
    EXPECT_TRUE(node.notify(redraw));
    EXPECT_FALSE(node.notify(other));
}

// ---------------------------------------------------------------------------
// Names, titles and order

TEST(MediaTreeNodeTest, ATranslatedNameShowsItsTranslationAndAPlainOneItsName)
{
    QuivraTesting::ScopedTranslation translation;
    // The name stays the source text whatever the language; the translation goes into the title
    // alone.
    translation.add(u"Pool", u"Pool (de)");
    Node node;
    EXPECT_TRUE(node.setName(u"Pool", true));
    EXPECT_EQ(text(node.getName()), "Pool");
    EXPECT_EQ(text(node.getTitle()), "Pool (de)");
    EXPECT_TRUE(node.setName(u"Pool", false));
    EXPECT_EQ(text(node.getName()), "Pool");
    EXPECT_EQ(text(node.getTitle()), "Pool") << "the title is cleared, so the name shows";
    // A text without translation shows itself either way.
    node.setName(u"Drums", true);
    EXPECT_EQ(text(node.getTitle()), "Drums");
}

TEST(MediaTreeNodeTest, FoldersSortFirstThenTitlesIgnoringCase)
{
    CmArray nodes(0, 10);
    nodes.ownership = 1;
    nodes.add(new PathNode("aardvark.wav", "/tmp/aardvark.wav", FPath::kFile));
    nodes.add(new PathNode("beta", "/tmp/beta", FPath::kFolder));
    // A node without a path counts as no folder, so it sorts among the files by its title.
    nodes.add(new PathNode("Pathless", nullptr, FPath::kFile));
    nodes.add(new PathNode("Alpha", "/tmp/Alpha", FPath::kFolder));
    std::vector<Node*> order;
    for (int32 i = 0; i < nodes.count(); ++i)
        order.push_back(static_cast<Node*>(nodes.at(i)));
    // The vector borrows its pointers from the owning list above. Folders come first although
    // "aardvark.wav" precedes "Alpha" in the alphabet; inside each group case is ignored, so
    // "Alpha" stands before "beta".
    std::sort(order.begin(), order.end(), [](Node* a, Node* b) { return a->compare(b) < 0; });
    std::vector<std::string> names;
    for (Node* node : order)
        names.push_back(text(node->getName()));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "aardvark.wav", "Pathless"}));

    // Titles, not names, decide; equal titles in another case are equal.
    PathNode upper("x", "/tmp/x", FPath::kFile);
    PathNode lower("y", "/tmp/y", FPath::kFile);
    // The new names replace "x" and "y" as the shown titles. The paths still differ, which shows
    // that compare does not use them to break a tie.
    upper.setName(u"SAME", false);
    lower.setName(u"same", false);
    EXPECT_EQ(upper.compare(&lower), 0);
    // Anything but a node compares as an object.
    CmObject plain;
    // The two directions must be each other's negative, or a sort over mixed objects would have no
    // stable meaning.
    EXPECT_EQ(upper.compare(&plain), plain.compare(&upper) * -1);
}

// ---------------------------------------------------------------------------
// Paths

TEST(MediaTreeNodeTest, PathContainsTellsTheFolderAndBelowFromASiblingOfTheSamePrefix)
{
    // Deep asks for the folder and its whole subtree, flat for direct children alone. The pair
    // "/a/b" and "/a/b" is therefore true when deep and false when flat. "/a/bc" shows that a
    // common prefix is not enough: a separator has to follow the folder's name.
    const struct
    {
        const char* folder;
        const char* path;
        bool deep;
        bool contained;
    } cases[] = {
        {"/a/b", "/a/b", true, true},         // the folder itself
        {"/a/b", "/a/b/c", true, true},       // directly inside
        {"/a/b", "/a/b/c/d.wav", true, true}, // further below
        {"/a/b", "/a/bc", true, false},       // a sibling that starts with the name
        {"/a/b", "/a/bc/d", true, false},
        {"/a/b", "/a", true, false},     // above
        {"/A/B", "/a/b/c", true, true},  // letter case is ignored
        {"/", "/a/b", true, true},       // the root holds everything
        {"/a/b", "/a/b/c", false, true}, // not deep: only what lies directly in it
        {"/a/b", "/a/b/c/d", false, false},
        {"/a/b", "/a/b", false, false},
        {"/a/b", "/a/bc", false, false},
        {"/A/b", "/a/B/c", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.folder) + " " + c.path + (c.deep ? " deep" : " flat"));
        FNPath* folder = newPath(c.folder, FPath::kFolder);
        FNPath* path = newPath(c.path, FPath::kFolder);
        EXPECT_EQ(Node::pathContains(folder, path, c.deep), c.contained);
        // A node answers through its own path.
        PathNode node("n", c.folder, FPath::kFolder);
        EXPECT_EQ(node.containsPath(path, c.deep), c.contained);
        folder->releaseRef();
        path->releaseRef();
    }
    FNPath* some = newPath("/a", FPath::kFolder);
    // A missing folder and a missing path both answer false, in deep as in flat mode.
    EXPECT_FALSE(Node::pathContains(nullptr, some, true));
    EXPECT_FALSE(Node::pathContains(some, nullptr, false));
    some->releaseRef();
}

TEST(MediaTreeNodeTest, ANodeCoversAPathBelowItsChildrenOnlyWhenDeep)
{
    auto* root = new RootNode;
    auto* group = new ContainerNode;
    root->addChild(group);
    group->addChild(new PathNode("b", "/a/b", FPath::kFolder));
    FNPath* inside = newPath("/a/b/c", FPath::kFolder);
    FNPath* outside = newPath("/a/x/c", FPath::kFolder);
    // Root and group have no path of their own. The deep question goes from the root through the
    // group to "/a/b", which contains "/a/b/c"; "/a/x/c" fails at that last step.
    EXPECT_TRUE(Node::nodeCoversPath(root, inside, true));
    EXPECT_FALSE(Node::nodeCoversPath(root, inside, false)) << "not deep, only the node's own path counts";
    EXPECT_FALSE(Node::nodeCoversPath(root, outside, true));
    EXPECT_FALSE(Node::nodeCoversPath(nullptr, inside, true));
    // The group is held by the root's list alone. A reference left over from walking the children
    // would show as 2.
    EXPECT_EQ(group->getRefCount(), 1) << "the children asked are given back";
    inside->releaseRef();
    outside->releaseRef();
    root->releaseRef();
}

TEST(MediaTreeNodeTest, ANodePathRunsFromBelowTheStopDownToTheNode)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Pool", u"Becken");
    auto* root = new RootNode;
    root->setName(u"Media", false);
    auto* group = new ContainerNode;
    group->setName(u"Projects", false);
    root->addChild(group);
    auto* pool = new Node;
    // This is the one translated name in the chain, so the title path differs from the name path
    // in its last part: "Projects" has no translation and shows its name.
    pool->setName(u"Pool", true);
    group->addChild(pool);

    Veltraxon::String names;
    Veltraxon::String titles;
    Node::buildNodePath(pool, names, &titles, root);
    EXPECT_EQ(text(names), "Projects/Pool");
    EXPECT_EQ(text(titles), "Projects/Becken");
    // The strings are filled anew, not appended to: names still holds "Projects/Pool" from the
    // call before. Without a stop the path starts at the topmost node, and a null for the titles
    // leaves them out.
    Node::buildNodePath(pool, names, nullptr, nullptr);
    EXPECT_EQ(text(names), "Media/Projects/Pool");
    Node::buildNodePath(root, names, &titles, root);
    EXPECT_EQ(text(names), "Media") << "the stop itself names itself";
    root->releaseRef();
}

// ---------------------------------------------------------------------------
// Containers, the root and its controller

TEST(MediaTreeNodeTest, AContainerAdoptsItsChildrenAndLetsThemGo)
{
    auto* container = new ContainerNode;
    auto* first = new PathNode("first", "/m/first", FPath::kFolder);
    auto* front = new PathNode("front", "/m/front", FPath::kFolder);
    EXPECT_FALSE(container->addChild(nullptr));
    container->addChild(first);
    // The second argument puts the child in front, so the order is front, then first, although
    // first was added earlier.
    container->addChild(front, true);
    EXPECT_EQ(first->getParent(), container);
    EXPECT_EQ(front->getParent(), container);

    CmArray children(0, 10);
    children.ownership = 1;
    // The list owns its entries, so buildChildren must add a reference for each child. The
    // container keeps its own, which makes two.
    EXPECT_EQ(container->buildChildren(children), 0);
    ASSERT_EQ(children.count(), 2);
    EXPECT_EQ(children.at(0), front);
    EXPECT_EQ(children.at(1), first);
    EXPECT_EQ(first->getRefCount(), 2) << "the list holds a reference of its own";

    CmArray paths(0, 10);
    paths.ownership = 1;
    // The container has no path itself and gathers those of its children in child order. Asking
    // deep changes nothing here, because these children have none below them.
    container->collectPaths(paths);
    EXPECT_EQ(pathTexts(paths), (std::vector<std::string>{"/m/front", "/m/first"}));
    CmArray all(0, 10);
    all.ownership = 1;
    container->collectPaths(all, true);
    EXPECT_EQ(pathTexts(all), pathTexts(paths));

    // A child that outlives its container no longer points to it.
    container->releaseRef();
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(first->getRoot(), nullptr);
    EXPECT_EQ(first->getRefCount(), 1);
}

TEST(MediaTreeNodeTest, PathsAreLookedUpThroughTheChildrenAndFindNodesAnswersTrueEvenForNone)
{
    auto* root = new RootNode;
    auto* one = new ResolvingNode("/one");
    auto* two = new ResolvingNode("/two");
    // A second node for the same path separates the two lookups: findNode stops at the first
    // match, findNodes gathers both.
    auto* twoAgain = new ResolvingNode("/two");
    root->addChild(one);
    root->addChild(two);
    root->addChild(twoAgain);
    auto* leaf = new Node;
    // A plain node hands the question to its parent.
    auto* group = new ContainerNode;
    root->addChild(group);
    group->addChild(leaf);

    FNPath* wanted = newPath("/two", FPath::kFolder);
    FNPath* nowhere = newPath("/three", FPath::kFolder);
    EXPECT_EQ(root->findNode(wanted, true, false), two) << "the first child that knows the path answers";
    EXPECT_EQ(root->findNode(nowhere, true, false), nullptr);
    // The question goes from the leaf to the group and ends there. Were it passed on to the root,
    // the answer would be two.
    EXPECT_EQ(leaf->findNode(wanted, true, false), nullptr)
        << "the group asks only its own children, which do not know it";

    CmArray found(0, 10);
    found.ownership = 0;
    // True says that the container took the question, not that it found something, so a caller has
    // to look at the count.
    EXPECT_TRUE(root->findNodes(nowhere, true, false, found));
    EXPECT_EQ(found.count(), 0);
    EXPECT_TRUE(root->findNodes(wanted, true, false, found));
    ASSERT_EQ(found.count(), 2);
    EXPECT_EQ(found.at(0), two);
    EXPECT_EQ(found.at(1), twoAgain);
    EXPECT_EQ(two->getRefCount(), 1) << "a holding list takes no reference";
    wanted->releaseRef();
    nowhere->releaseRef();
    root->releaseRef();
}

TEST(MediaTreeNodeTest, EveryNodeOfATreeFindsTheRootAndItsController)
{
    // Three levels below the root show that the search follows the parent pointers all the way up
    // and not just one step.
    auto* root = new RootNode;
    auto* group = new ContainerNode;
    auto* inner = new ContainerNode;
    auto* leaf = new Node;
    root->addChild(group);
    group->addChild(inner);
    inner->addChild(leaf);
    for (Node* node : std::vector<Node*>{root, group, inner, leaf})
        EXPECT_EQ(node->getRoot(), root);
    EXPECT_EQ(leaf->getController(), nullptr) << "no controller shows the tree yet";

    auto* controller = new MediaTreeController;
    // The link runs both ways but is counted one way: the controller holds a reference to the
    // root, and the root merely points back to the controller.
    controller->setRootNode(root);
    EXPECT_EQ(controller->getRootNode(), root);
    EXPECT_EQ(root->getTreeController(), controller);
    EXPECT_EQ(leaf->getController(), controller);
    EXPECT_GT(root->getRefCount(), 1) << "the controller holds the root";
    // The creator's reference is given up here, so for a moment the controller alone keeps the
    // root alive.
    root->releaseRef();
    // The controller's end leaves no node pointing at it.
    root->retain();
    controller->releaseRef();
    EXPECT_EQ(root->getTreeController(), nullptr);
    EXPECT_EQ(leaf->getController(), nullptr);
    // Just the reference taken above is left, so the controller gave back what it held.
    EXPECT_EQ(root->getRefCount(), 1);
    root->releaseRef();
}

// ---------------------------------------------------------------------------
// Class identity and copies

TEST(MediaTreeNodeTest, EachClassKnowsItsNameAndItsBasesAndIsRegistered)
{
    GDocument document;
    // A bare object is enough as the pool, since the node only holds it and hands it out here.
    auto* pool = new CmObject;
    auto* documents = new DocumentsNode;
    auto* project = new ProjectNode(&document, nullptr);
    auto* poolNode = new PoolNode(pool, nullptr);
    // Each new node brings one reference, which the loop gives back at the end of its pass. The
    // last two classes cannot be created by name, because their constructors need a document or a
    // pool.
    const struct
    {
        Node* node;
        const char* name;
        std::vector<const char*> bases;
        bool creatable;
    } cases[] = {
        {new Node, "WzMedia::Node", {}, true},
        {new ContainerNode, "WzMedia::ContainerNode", {"WzMedia::Node"}, true},
        {new ContainerFolderNode,
         "WzMedia::ContainerFolderNode",
         {"WzMedia::ContainerNode", "WzMedia::Node"},
         true},
        {new RootNode, "WzMedia::RootNode", {"WzMedia::ContainerNode", "WzMedia::Node"}, true},
        {documents, "WzMedia::DocumentsNode", {"WzMedia::Node"}, true},
        {project, "WzMedia::ProjectNode", {"WzMedia::Node"}, false},
        {poolNode, "WzMedia::PoolNode", {"WzMedia::Node"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.node->className(), c.name);
        // The exact test compares the class's own name, while isA also accepts the bases: a
        // ContainerFolderNode is a ContainerNode by isA but not by isTypeOf.
        EXPECT_TRUE(c.node->isTypeOf(c.name));
        EXPECT_TRUE(c.node->isA(c.name));
        EXPECT_TRUE(c.node->isA("CmObject"));
        for (const char* base : c.bases)
        {
            EXPECT_TRUE(c.node->isA(base)) << base;
            EXPECT_FALSE(c.node->isTypeOf(base)) << "the exact test takes only the class's own name";
        }
        EXPECT_FALSE(c.node->isA("WzMedia::FolderNode"));
        // Looking the class up by name and asking the object must lead to the same record, not to
        // two records with equal contents.
        FClass* record = FClassRegistry::instance()->find(c.name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(c.node->classInfo(), record);
        CmObject* made = record->createInstance();
        EXPECT_EQ(made != nullptr, c.creatable);
        if (made)
        {
            EXPECT_STREQ(made->className(), c.name);
            made->releaseRef();
        }
        CmObject* copy = c.node->clone();
        ASSERT_NE(copy, nullptr);
        // A class that did not override clone would come back as its base, and the name would show
        // it.
        EXPECT_STREQ(copy->className(), c.name);
        copy->releaseRef();
        c.node->releaseRef();
    }
    // The node and its copy have given back their references in the loop, so this ends the pool.
    pool->releaseRef();
}

TEST(MediaTreeNodeTest, ACopyComputesItsOwnSummaryAndEachBufferIsFreedOnce)
{
    auto* parent = new ContainerNode;
    // The node points to the parent but is not in its child list, so the two are released
    // separately at the end.
    auto* node = new Node(parent);
    node->setName(u"Drums", false);
    node->setIndex(7);
    node->setChildState(1);
    uint8* summary = node->makeDisplayBuffer(3);
    ASSERT_NE(summary, nullptr);
    // The bytes are unsigned, so a sum of 0 means that every one of the three is 0.
    EXPECT_EQ(summary[0] + summary[1] + summary[2], 0) << "a new summary starts cleared";
    summary[0] = 1;

    // Position, name and child state are carried over, the buffer is not. With a shared pointer,
    // freeing one node's buffer would leave the other with a dangling one.
    auto* copy = static_cast<Node*>(node->clone());
    EXPECT_EQ(copy->getParent(), parent);
    EXPECT_EQ(text(copy->getName()), "Drums");
    EXPECT_EQ(copy->getIndex(), 7);
    EXPECT_EQ(copy->getChildState(), 1);
    EXPECT_EQ(copy->getDisplayBuffer(), nullptr) << "the copy computes its own summary";
    uint8* own = copy->makeDisplayBuffer(3);
    EXPECT_NE(own, summary);
    EXPECT_EQ(node->getDisplayBuffer(), summary);
    EXPECT_EQ(node->getDisplayBuffer()[0], 1);
    node->freeDisplayBuffer();
    EXPECT_EQ(node->getDisplayBuffer(), nullptr);
    // Made again so that both nodes own a buffer when they are released and their destructors do
    // the freeing.
    node->makeDisplayBuffer(3);
    // Freeing both frees each buffer once (the sanitizer checks).
    copy->releaseRef();
    node->releaseRef();
    parent->releaseRef();
    EXPECT_EQ(Node().getIndex(), -1) << "the tree has not placed a new node";
}

TEST(MediaTreeNodeTest, AContainerCopyOwnsCopiesOfTheChildrenThatPointToIt)
{
    auto* root = new RootNode;
    root->setName(u"Media", false);
    auto* controller = new MediaTreeController;
    controller->setRootNode(root);
    root->addChild(new PathNode("a", "/m/a", FPath::kFolder));
    auto* inner = new ContainerNode;
    // This node lies a level deeper, to show that the copying goes on inside nested containers.
    inner->addChild(new PathNode("b", "/m/b", FPath::kFolder));
    root->addChild(inner);

    auto* copy = static_cast<RootNode*>(root->clone());
    EXPECT_EQ(text(copy->getName()), "Media");
    EXPECT_EQ(copy->getTreeController(), controller) << "a root copy keeps the controller";
    ASSERT_EQ(copy->getChildList().count(), 2);
    auto* copiedA = static_cast<Node*>(copy->getChildList().at(0));
    auto* copiedInner = static_cast<ContainerNode*>(copy->getChildList().at(1));
    // Another object at the same place: the copy must not share children, because a child can
    // point to just one parent.
    EXPECT_NE(copiedA, root->getChildList().at(0));
    EXPECT_EQ(copiedA->getParent(), copy);
    EXPECT_EQ(copiedInner->getParent(), copy);
    ASSERT_EQ(copiedInner->getChildList().count(), 1);
    auto* copiedB = static_cast<Node*>(copiedInner->getChildList().at(0));
    EXPECT_EQ(copiedB->getParent(), copiedInner);
    // Reaching the copied root takes two correct parent pointers, from b to the copied inner
    // container and from there to the copy.
    EXPECT_EQ(copiedB->getRoot(), copy);

    // The original's end leaves the copy whole.
    controller->setRootNode(nullptr);
    root->releaseRef();
    EXPECT_EQ(copiedB->getRoot(), copy);
    CmArray paths(0, 10);
    paths.ownership = 1;
    copy->collectPaths(paths);
    EXPECT_EQ(pathTexts(paths), (std::vector<std::string>{"/m/a", "/m/b"}));
    // The copy has its controller pointer from the cloning alone and was never set as that
    // controller's root, so the pointer is taken out by hand before both are released.
    copy->setTreeController(nullptr);
    copy->releaseRef();
    controller->releaseRef();
}

TEST(MediaTreeNodeTest, APoolNodeAndItsCopyEachHoldThePool)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Pool", u"Becken");
    auto* pool = new CmObject;
    auto* node = new PoolNode(pool, nullptr);
    // The counts follow the holders: 1 for the creator, 2 with the node, 3 with the copy, then
    // back to 2 and 1 as the two nodes go.
    EXPECT_EQ(pool->getRefCount(), 2);
    EXPECT_EQ(text(node->getName()), "Pool");
    EXPECT_EQ(text(node->getTitle()), "Becken");
    CmArray children(0, 10);
    children.ownership = 1;
    EXPECT_EQ(node->buildChildren(children), 0);
    EXPECT_EQ(children.count(), 0);

    auto* copy = static_cast<PoolNode*>(node->clone());
    EXPECT_EQ(copy->getPool(), pool);
    EXPECT_EQ(text(copy->getTitle()), "Becken");
    EXPECT_EQ(pool->getRefCount(), 3);
    node->releaseRef();
    EXPECT_EQ(pool->getRefCount(), 2);
    copy->releaseRef();
    EXPECT_EQ(pool->getRefCount(), 1);
    pool->releaseRef();
}

// ---------------------------------------------------------------------------
// The iterator over tree entries

TEST(MediaTreeNodeTest, TheSubNodesIteratorAnswersTheNodesOfTheEntries)
{
    CmIDLinkedList empty;
    // Over an empty list the iterator is done at once, and every move, last() included, has to
    // answer null and not follow a missing entry.
    SubNodesIterator none(&empty);
    EXPECT_TRUE(none.done());
    EXPECT_EQ(none.next(), nullptr);
    EXPECT_EQ(none.current(), nullptr);
    EXPECT_EQ(none.previous(), nullptr);
    none.last();
    EXPECT_EQ(none.current(), nullptr);

    // Declared before the list of entries and so destroyed after it: the entries point to these
    // nodes on the stack.
    Node a;
    Node b;
    Node c;
    CmIDLinkedList entries;
    entries.ownership = 1;
    for (Node* node : {&a, &b, &c})
        entries.add(new GTreeEntry(nullptr, u"", nullptr, node));
    SubNodesIterator walk(&entries);
    EXPECT_EQ(walk.current(), &a);
    // next() and previous() answer the node they stand on and then step. From a, two calls of
    // next() give a and b and stop at c; two of previous() give c and b and stop at a, so the
    // following next() gives a again.
    EXPECT_EQ(walk.next(), &a);
    EXPECT_EQ(walk.next(), &b);
    EXPECT_EQ(walk.current(), &c);
    EXPECT_EQ(walk.previous(), &c);
    EXPECT_EQ(walk.previous(), &b);
    EXPECT_EQ(walk.next(), &a);
    walk.last();
    // Stepping past c ends the walk. After that next() answers null until first() sets the
    // iterator back.
    EXPECT_EQ(walk.next(), &c);
    EXPECT_TRUE(walk.done());
    EXPECT_EQ(walk.next(), nullptr);
    walk.first();
    EXPECT_FALSE(walk.done());
    EXPECT_EQ(walk.current(), &a);
}

// ---------------------------------------------------------------------------
// The container folder's icon

class ContainerFolderIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests count the references to their own default icon, which another current
        // dictionary would upset.
        if (UIconDict::getCurrent()) GTEST_SKIP() << "another icon dictionary is current";
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        dictionary = new UIconDict;
        folderIcon = new UDIBitmap(UPoint(16, 16), 32);
        // From here on the icon has two holders, the fixture and the dictionary.
        dictionary->setDefaultDocumentIcon(folderIcon);
        // The scan states are the process's shared instance and outlive the test, so TearDown has
        // to reset the folders used here.
        states = WzMedia::ScanStates::getInstance();
        ASSERT_NE(states, nullptr);
        std::filesystem::create_directories(folder.at("lib/drums"));
    }
    void TearDown() override
    {
        // gtest runs TearDown after a skipped SetUp too; at that point neither the dictionary nor
        // the icon or the states exist.
        if (!dictionary) return;
        for (const char* leaf : {"lib/drums", "lib"})
            states->resetFolder(folder.at(leaf), false, false);
        folderIcon->releaseRef();
        dictionary->releaseRef();
        if (ownFiles) ownFiles->releaseRef();
    }

    QuivraTesting::TempFolder folder{"containerfolder"};
    FNFileSystem* ownFiles = nullptr;
    UIconDict* dictionary = nullptr;
    UDIBitmap* folderIcon = nullptr;
    WzMedia::ScanStates* states = nullptr;
};

TEST_F(ContainerFolderIconTest, TheIconFollowsTheCombinedScanStateOfTheSubtree)
{
    auto* node = new ContainerFolderNode;
    auto* inner = new ContainerNode;
    node->addChild(inner);
    inner->addChild(new PathNode("drums", folder.at("lib/drums").c_str(), FPath::kFolder));
    // The state is still the initial 0, because nothing has asked for the icon yet; getIcon is
    // what computes it.
    EXPECT_EQ(node->getScanState(), 0);

    // Without a requester, excluding and including the folder cannot ask for a scan. The requester
    // is shared by the process, so the old one is put back as soon as the states are changed.
    const WzMedia::ScanStates::ScanRequester kept = WzMedia::ScanStates::setScanRequester(nullptr);
    states->excludeFolder(folder.at("lib/drums"), false);
    CmObject* icon = nullptr;
    EXPECT_EQ(node->getIcon(0, icon), 1);
    EXPECT_EQ(node->getScanState(), WzMedia::kScanExcluded) << "the path two levels down counts";
    EXPECT_EQ(icon, WzMedia::getFolderIcon(WzMedia::kScanExcluded));
    // Taken after the first answer: if a repeated call fetched and retained the icon again, the
    // count would grow with each redraw.
    const int32 held = icon->getRefCount();

    // The same state again keeps the icon and its references as they are.
    CmObject* again = nullptr;
    EXPECT_EQ(node->getIcon(0, again), 1);
    EXPECT_EQ(again, icon);
    EXPECT_EQ(icon->getRefCount(), held);

    states->includeFolder(folder.at("lib/drums"), false);
    WzMedia::ScanStates::setScanRequester(kept);
    // The expected state is worked out by the scan states from the same single path. The assertion
    // after it makes sure that the state really changed, or the checks below would pass without
    // testing anything.
    const int32 included = states->summaryState({folder.at("lib/drums")});
    ASSERT_NE(included, WzMedia::kScanExcluded);
    EXPECT_EQ(node->getIcon(0, again), 1);
    EXPECT_EQ(node->getScanState(), included);
    EXPECT_EQ(again, WzMedia::getFolderIcon(included));

    // A copy holds the icon with a reference of its own.
    const int32 before = again->getRefCount();
    auto* copy = static_cast<ContainerFolderNode*>(node->clone());
    EXPECT_EQ(again->getRefCount(), before + 1);
    EXPECT_EQ(copy->getScanState(), included);
    copy->releaseRef();
    EXPECT_EQ(again->getRefCount(), before);
    node->releaseRef();
}

TEST_F(ContainerFolderIconTest, WithoutAnIconForItsStateTheNodeAnswersNone)
{
    auto* node = new ContainerFolderNode;
    const int32 held = folderIcon->getRefCount();
    // The three holders are the fixture, the dictionary and the new node.
    EXPECT_EQ(held, 3) << "the node starts with the dictionary's default icon";
    // Neither the dictionary nor a skin has an icon any more.
    dictionary->setDefaultDocumentIcon(nullptr);
    // Set to a real object so that the null below proves the clearing. The count goes from 3 to 2
    // when the dictionary drops the icon, and to 1 when getIcon makes the node give it up.
    CmObject* icon = folderIcon;
    // An empty subtree's combined state is not the initial one, so the
    // state's icon is asked for, and there is none.
    EXPECT_EQ(node->getIcon(0, icon), -1);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(folderIcon->getRefCount(), 1) << "the default icon was given back";
    node->releaseRef();
}

// ---------------------------------------------------------------------------
// Projects

class ProjectNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FNFileSystem::instance()) ownFiles = new FNFileSystem;
        // A real file is needed because renaming the project renames the file on disk.
        ASSERT_TRUE(QuivraTesting::writeFile(folder.at("Song.qvr"), "project"));
        FNPath* path = newPath(folder.at("Song.qvr").c_str(), FPath::kFile);
        document.setPath(path);
        path->releaseRef();
        root = new MRoot(&document);
        // The node is given just the document and finds the project belonging to it, so the
        // project has to be in the list before a node is made.
        ASSERT_TRUE(projects->addRoot(root));
    }
    void TearDown() override
    {
        // Some tests close the project themselves. The list is shared by the process, so a project
        // left in it would turn up in the next test.
        if (projects->containsRoot(root)) projects->removeRoot(root);
        // Queued updates are dropped before the release, so that none is left for a project that
        // has ended.
        root->clearUpdateQueue();
        root->releaseRef();
        if (ownFiles) ownFiles->releaseRef();
    }

    QuivraTesting::TempFolder folder{"projectnode"};
    FNFileSystem* ownFiles = nullptr;
    MProject* projects = MProject::instance();
    GDocument document;
    MRoot* root = nullptr;
};

TEST_F(ProjectNodeTest, AProjectNodeIsNamedAfterItsProjectAndFollowsItsRenaming)
{
    auto* node = new ProjectNode(&document, nullptr);
    // Nothing but the document was passed in; the node found its project through it.
    EXPECT_EQ(node->getProjectRoot(), root);
    EXPECT_EQ(text(node->getName()), "Song.qvr");
    EXPECT_EQ(text(node->getTitle()), "Song.qvr");

    // This renames the file as well, and the node hears of it without being asked to refresh.
    root->setProjectName(u"Tune.qvr");
    ASSERT_TRUE(std::filesystem::exists(folder.at("Tune.qvr"))) << "the project's file was renamed";
    EXPECT_EQ(text(node->getName()), "Tune.qvr");

    // The root's change record marking a rename is heard as well.
    document.setPath(nullptr);
    document.setTitle(u"Untitled Draft");
    MDataNode* record = root->getChildNode();
    ASSERT_NE(record, nullptr);
    // The flag has to be set while changed() runs, since the node reads it from the record then.
    // It is cleared right after, which makes the next change an ordinary one.
    record->setFlags(MDataNode::kChangeName);
    root->changed(1);
    record->clearFlags(MDataNode::kChangeName);
    EXPECT_EQ(text(node->getName()), "Untitled Draft");
    // Any other change of the root leaves the name.
    document.setTitle(u"Other");
    root->changed(1);
    EXPECT_EQ(text(node->getName()), "Untitled Draft");
    node->releaseRef();
}

TEST_F(ProjectNodeTest, AProjectNodeHearsOnlyThatItsOwnProjectIsAboutToClose)
{
    GDocument otherDocument;
    // This project is never added to the list; it just serves as a project that is not the node's
    // own.
    auto* other = new MRoot(&otherDocument);
    auto* node = new ProjectNode(&document, nullptr);
    Veltraxon::IProject2* mine = static_cast<Veltraxon::IProject2*>(root);
    Veltraxon::IProject2* theirs = static_cast<Veltraxon::IProject2*>(other);
    // The notifications are called directly, including some about the node's own project. None of
    // them may make it let go; that is left to the removal of its own project.
    node->projectActivated(mine);
    node->projectDeactivated(mine);
    node->projectAdded(mine);
    EXPECT_EQ(node->canCloseProject(mine), 0);
    node->projectRemoved(theirs);
    EXPECT_EQ(node->getProjectRoot(), root) << "nothing but its own project's removal reaches it";
    EXPECT_EQ(text(node->getName()), "Song.qvr");

    // Closing the project: the node lets go of it (and leaves its tree).
    node->retain();
    ASSERT_TRUE(projects->removeRoot(root));
    EXPECT_EQ(node->getProjectRoot(), nullptr);
    EXPECT_EQ(node->getRefCount(), 2) << "outside a tree nobody else held it";
    CmArray children(0, 10);
    children.ownership = 1;
    // The return value is 2 with or without a project, so the count alone tells whether there is a
    // pool.
    EXPECT_EQ(node->buildChildren(children), 2);
    EXPECT_EQ(children.count(), 0) << "a closed project shows no pool";
    // A rename after closing reaches nothing.
    root->changed(1);
    // Two releases, for the creation and for the extra reference taken above.
    node->releaseRef();
    node->releaseRef();
    other->clearUpdateQueue();
    other->releaseRef();
}

TEST_F(ProjectNodeTest, TheProjectsPoolIsItsOnlyChildAndWithoutPoolThereIsNone)
{
    auto* node = new ProjectNode(&document, nullptr);
    ASSERT_NE(root->getPool(), nullptr) << "a new project has a pool";
    CmArray children(0, 10);
    children.ownership = 1;
    EXPECT_EQ(node->buildChildren(children), 2);
    ASSERT_EQ(children.count(), 1);
    // Borrowed from the list, which owns the pool node; the pointer is not to be used after
    // removeAll below.
    auto* pool = static_cast<Node*>(children.at(0));
    ASSERT_TRUE(pool->isA("WzMedia::PoolNode"));
    EXPECT_EQ(static_cast<PoolNode*>(pool)->getPool(), root->getPool());
    EXPECT_EQ(pool->getParent(), node);
    EXPECT_EQ(text(pool->getName()), "Pool");
    children.removeAll();

    // The same node is asked again, so the answer must come from the project's present pool and
    // not from an earlier result.
    root->setPool(nullptr);
    EXPECT_EQ(node->buildChildren(children), 2) << "the code is the same without a pool";
    EXPECT_EQ(children.count(), 0);
    node->releaseRef();
}

TEST_F(ProjectNodeTest, InATreeARenamedProjectKeepsItsEntryAndAClosedOneLeavesTheTree)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    // The controller gets scan states of its own instead of the shared ones. They are declared
    // before it and so outlive it.
    WzMedia::ScanStates states(false);
    auto* top = new RootNode;
    auto* group = new ContainerNode;
    group->setName(u"Projects", false);
    top->addChild(group);
    auto* node = new ProjectNode(&document, nullptr);
    // The group takes over the node's first reference, so the test does not release that one
    // itself.
    group->addChild(node);
    auto* controller = new MediaTreeController(&states);
    controller->setRootNode(top);
    // The entries have to be built before findEntry or childEntries can find anything.
    controller->getTree()->fillAll();
    controller->getTree()->setAllOpen(true);

    GTreeEntry* entry = controller->findEntry(node);
    ASSERT_NE(entry, nullptr);
    // The iterator belongs to the caller, hence the delete below. The pool node it answered stays
    // with the tree.
    SubNodesIterator* below = node->childEntries();
    ASSERT_NE(below, nullptr) << "the pool is listed below the project";
    CmObject* pool = below->next();
    delete below;
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->isA("WzMedia::PoolNode"));

    root->setProjectName(u"Tune.qvr");
    EXPECT_EQ(text(node->getName()), "Tune.qvr");
    // The same address means that the entry was not replaced, so whatever the view keeps with it,
    // such as being open, is not lost.
    EXPECT_EQ(controller->findEntry(node), entry) << "renaming updates the entry in place";

    // The tree drops its hold on the node when the project closes, and the node is still asked for
    // its project after that.
    node->retain();
    ASSERT_TRUE(projects->removeRoot(root));
    EXPECT_EQ(controller->findEntry(node), nullptr) << "closing the project removes its node";
    EXPECT_EQ(node->getProjectRoot(), nullptr);
    // The node alone has gone; the group that held it keeps its entry.
    ASSERT_NE(controller->findEntry(group), nullptr);
    node->releaseRef();

    controller->setRootNode(nullptr);
    controller->releaseRef();
    top->releaseRef();
    // Waiting messages are delivered while the display is still registered. The display is a local
    // object, so its registration has to end before the function does.
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    UPlatformDisplay::set(nullptr);
}

TEST_F(ProjectNodeTest, ACopyOfAProjectNodeListensOnItsOwn)
{
    auto* node = new ProjectNode(&document, nullptr);
    auto* copy = static_cast<ProjectNode*>(node->clone());
    EXPECT_EQ(copy->getDocument(), &document);
    EXPECT_EQ(copy->getProjectRoot(), root);
    void* face = nullptr;
    // Asking for the interface adds a reference, which the count of 2 shows and release() gives
    // back.
    ASSERT_EQ(copy->queryInterface(Veltraxon::IProjectNotification::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<Veltraxon::IProjectNotification*>(copy));
    EXPECT_EQ(copy->getRefCount(), 2);
    copy->release();
    // With the original gone, a renaming can reach the copy only if the clone signed itself up as
    // a listener.
    node->releaseRef();
    // The copy still hears the renaming after the original went.
    root->setProjectName(u"Copied.qvr");
    EXPECT_EQ(text(copy->getName()), "Copied.qvr");
    // As with an original node, closing the project may cost a reference, so one more is held for
    // the check after it.
    copy->retain();
    ASSERT_TRUE(projects->removeRoot(root));
    EXPECT_EQ(copy->getProjectRoot(), nullptr);
    copy->releaseRef();
    copy->releaseRef();
}

TEST_F(ProjectNodeTest, TheDocumentsNodeIsNamedAfterTheApplicationAndAsksNothingOfPlainDocuments)
{
    auto* documents = new DocumentsNode;
    CmArray children(0, 10);
    children.ownership = 1;
    EXPECT_EQ(documents->buildChildren(children), 0);
    EXPECT_EQ(children.count(), 0) << "a plain document is no arrangement";
    // A project of a plain document gets no node.
    GDocument plain;
    auto* added = new MRoot(&plain);
    ASSERT_TRUE(projects->addRoot(added));
    EXPECT_TRUE(projects->removeRoot(added));
    // This project is not the fixture's, so its queue and its reference are cleared up here and
    // not in TearDown.
    added->clearUpdateQueue();
    added->releaseRef();
    EXPECT_EQ(documents->canCloseProject(static_cast<Veltraxon::IProject2*>(root)), 0);
    documents->releaseRef();
}

} // namespace
