// The media browser's documents node over real arrangements: only the
// application's arrangements become project nodes, each named after its
// project and showing the project's pool, and closing an arrangement lets
// its node go of the project. The node lives in the media layer, but its
// documents are the application's, so its test is here.

#include "media/scanner/scanstates.h"
#include "media/tree/mediatreecontroller.h"
#include "media/tree/mediatreenode.h"

#include "tessel/tests/app/project/arrangementtesting.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "gui/application/gapplication.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{

using WzMedia::DocumentsNode;
using WzMedia::Node;
using WzMedia::ProjectNode;

// The fixture makes sure a GApplication exists, and the tests open and close real PArrangement
// objects to compare what the documents node reports with what is open. The first two tests drive
// the nodes directly, through buildChildren or a ProjectNode made by hand. DocumentsTreeTest puts
// the same node under a tree controller and reads the result back from the tree's entries. Other
// documents may already be open, so the tests compare with a list or count taken beforehand.
// Arrangements must be released before TearDown, where the base fixture checks that the project
// list has its former root count.
class DocumentsNodeTest : public ArrangementTesting::ArrangementTest
{
protected:
    void SetUp() override
    {
        ArrangementTest::SetUp();
        if (!GApplication::current()) application = new GApplication(GApplication::kNoPlatform, u"Quivra");
        ASSERT_NE(GApplication::current(), nullptr);
    }
    void TearDown() override
    {
        // Null when SetUp found an application already running, and deleting null does nothing, so
        // a shared application survives the test.
        delete application;
        ArrangementTest::TearDown();
    }

    // The project nodes the documents node lists for the open documents.
    static std::vector<ProjectNode*> projectNodes(CmArray& children)
    {
        // The vector holds plain pointers without references, so its nodes are usable only as long
        // as something else, here the array passed in, keeps them.
        std::vector<ProjectNode*> nodes;
        for (int32 i = 0; i < children.count(); ++i)
        {
            CmObject* child = children.at(i);
            EXPECT_TRUE(child->isA("WzMedia::ProjectNode"));
            nodes.push_back(static_cast<ProjectNode*>(child));
        }
        return nodes;
    }

    GApplication* application = nullptr;
};

TEST_F(DocumentsNodeTest, EachOpenArrangementIsAProjectNodeNamedAfterItsProject)
{
    auto* documents = new DocumentsNode;
    EXPECT_EQ(utf8Of(documents->getName()), utf8Of(GApplication::current()->getName()));

    CmArray before(0, 10);
    before.ownership = 1;
    EXPECT_EQ(documents->buildChildren(before), 0);
    // Baseline for documents open before this test: with 0 of them the later count must be 2, with
    // 1 it must be 3. A listed plain document would push it one higher.
    const int32 already = before.count();

    auto* first = new PArrangement(nullptr);
    auto* second = new PArrangement(nullptr);
    GDocument plain;
    CmArray children(0, 10);
    children.ownership = 1;
    EXPECT_EQ(documents->buildChildren(children), 0);
    ASSERT_EQ(children.count(), already + 2) << "the plain document is no arrangement";
    std::vector<ProjectNode*> nodes = projectNodes(children);
    ProjectNode* ofFirst = nullptr;
    for (ProjectNode* node : nodes)
    {
        EXPECT_EQ(node->getParent(), documents);
        EXPECT_NE(node->getDocument(), &plain);
        // Matched by document, not by position, so the test does not depend on the order in which
        // nodes are listed.
        if (node->getDocument() == first) ofFirst = node;
    }
    ASSERT_NE(ofFirst, nullptr);
    EXPECT_EQ(ofFirst->getProjectRoot(), first->getRoot());
    EXPECT_EQ(utf8Of(ofFirst->getName()), utf8Of(first->getRoot()->getName()));

    // The project's pool is the node's one child.
    CmArray pool(0, 10);
    pool.ownership = 1;
    // The result is not a child count: it is 2 here with one pool node, and 2 again below when the
    // closed project yields none.
    EXPECT_EQ(ofFirst->buildChildren(pool), 2);
    ASSERT_EQ(pool.count(), 1);
    EXPECT_TRUE(pool.at(0)->isA("WzMedia::PoolNode"));

    // Closing the arrangement reaches its node: it lets go of the project.
    first->releaseRef();
    EXPECT_EQ(ofFirst->getProjectRoot(), nullptr);
    // Emptied first, because the pool node from the earlier call would otherwise still be counted
    // in the check for 0.
    pool.removeAll();
    EXPECT_EQ(ofFirst->buildChildren(pool), 2);
    EXPECT_EQ(pool.count(), 0);
    for (ProjectNode* node : nodes)
    {
        if (node != ofFirst && node->getDocument() == second)
        {
            EXPECT_EQ(node->getProjectRoot(), second->getRoot());
        }
    }

    // The project nodes name the documents node as their parent, so they go before it does.
    children.removeAll();
    second->releaseRef();
    documents->releaseRef();
}

TEST_F(DocumentsNodeTest, AnArrangementSavedUnderAnotherNameRenamesItsNode)
{
    auto* documents = new DocumentsNode;
    auto* arrangement = new PArrangement(nullptr);
    // Remembered because the test makes its own root the active one. It may be null, hence the
    // check before it is activated again at the end.
    MRoot* before = MProject::instance()->getActiveRoot();
    ASSERT_TRUE(MProject::instance()->activateRoot(arrangement->getRoot()));
    auto* node = new ProjectNode(arrangement, documents);
    // A copy of the text, so it can still be compared after the path has changed.
    const std::string untitled = utf8Of(node->getName());

    auto* saved = new FNPath(FNPath::fromNative(temp.at("Saved.qpr"), FPath::kFile));
    arrangement->setPath(saved);
    saved->releaseRef();
    // The project tells of its new name once its changes are handed out.
    EXPECT_EQ(utf8Of(node->getName()), untitled);
    FDependencies::instance()->flushDeferred();
    // The name is the last part of the path with its extension; the temporary folder does not
    // show.
    EXPECT_EQ(utf8Of(node->getName()), "Saved.qpr");

    node->releaseRef();
    arrangement->releaseRef();
    if (before) MProject::instance()->activateRoot(before);
    documents->releaseRef();
}

// The documents node shown by a tree controller.
class DocumentsTreeTest : public DocumentsNodeTest
{
protected:
    void SetUp() override
    {
        DocumentsNodeTest::SetUp();
        // The display is registered by address and is a member of the fixture, so TearDown has to
        // unregister it before the fixture is destroyed.
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        top = new WzMedia::RootNode;
        documents = new DocumentsNode;
        top->addChild(documents);
        controller = new WzMedia::MediaTreeController(&states);
        controller->setRootNode(top);
    }
    void TearDown() override
    {
        // The controller drops the root before either is released. The documents node gets no
        // release of its own, since SetUp handed it to the root node.
        controller->setRootNode(nullptr);
        controller->releaseRef();
        top->releaseRef();
        // Messages still queued are delivered while the display and the application exist; both
        // are gone a few lines later.
        if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
        UPlatformDisplay::set(nullptr);
        DocumentsNodeTest::TearDown();
    }
    void fill()
    {
        controller->getTree()->fillAll();
        controller->getTree()->setAllOpen(true);
    }
    // The project nodes below the documents node's entry, by document.
    std::vector<GDocument*> shownDocuments() const
    {
        std::vector<GDocument*> shown;
        GTreeEntry* entry = controller->findEntry(documents);
        // An entry that is missing or has no sub-entries gives an empty list, so the callers need
        // no case for a tree not yet filled.
        if (!entry || !entry->getSubEntries()) return shown;
        WzMedia::SubNodesIterator walk(entry->getSubEntries());
        while (CmObject* object = walk.next())
            if (object->isA("WzMedia::ProjectNode"))
                shown.push_back(static_cast<ProjectNode*>(object)->getDocument());
        return shown;
    }

    // The shown project node of the document, null for none.
    ProjectNode* shownNode(GDocument* document) const
    {
        GTreeEntry* entry = controller->findEntry(documents);
        if (!entry || !entry->getSubEntries()) return nullptr;
        WzMedia::SubNodesIterator walk(entry->getSubEntries());
        while (CmObject* object = walk.next())
            if (object->isA("WzMedia::ProjectNode") &&
                static_cast<ProjectNode*>(object)->getDocument() == document)
                return static_cast<ProjectNode*>(object);
        return nullptr;
    }

    Platform::HeadlessDisplay display;
    WzMedia::ScanStates states{false};
    WzMedia::RootNode* top = nullptr;
    DocumentsNode* documents = nullptr;
    WzMedia::MediaTreeController* controller = nullptr;
};

TEST_F(DocumentsTreeTest, AnOpenedProjectIsInsertedClosedAndAClosedOneLeaves)
{
    // The documents entry has to be filled before the project opens, so that the new node can only
    // come from the notice of opening and not from a later fill.
    fill();
    const std::vector<GDocument*> before = shownDocuments();
    auto* opened = new PArrangement(nullptr);
    std::vector<GDocument*> shown = shownDocuments();
    ASSERT_EQ(shown.size(), before.size() + 1);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), opened), 1);
    ProjectNode* node = shownNode(opened);
    ASSERT_NE(node, nullptr);
    GTreeEntry* entry = controller->findEntry(node);
    ASSERT_NE(entry, nullptr);
    // fill() had opened the entries present at that time; a node inserted afterwards does not take
    // over that state.
    EXPECT_FALSE(entry->hasFlags(GTreeEntry::kOpen)) << "inserted closed";
    EXPECT_EQ(node->getParent(), documents);
    EXPECT_EQ(node->getProjectRoot(), opened->getRoot());

    opened->releaseRef();
    // Compares the whole list, order included. The closed arrangement is not touched again, only
    // the addresses of the remaining documents count.
    EXPECT_EQ(shownDocuments(), before) << "closing the project removed its node";
}

TEST_F(DocumentsTreeTest, AProjectAddedOffTheGuiThreadIsLeftToTheNextFill)
{
    fill();
    const std::vector<GDocument*> before = shownDocuments();
    auto* opened = new PArrangement(nullptr);
    ASSERT_EQ(shownDocuments().size(), before.size() + 1);
    // The same notice from a worker thread inserts nothing.
    Veltraxon::IProject2* project = opened->getRoot();
    std::thread worker([this, project] { documents->projectAdded(project); });
    // Joined before the tree is read, so the count is taken after the notice has finished, and the
    // project stays alive while the worker uses it.
    worker.join();
    EXPECT_EQ(shownDocuments().size(), before.size() + 1);
    opened->releaseRef();
}

TEST_F(DocumentsTreeTest, AProjectOpenedBeforeTheDocumentsWereListedIsShownOnce)
{
    // The tree shows the root, but the documents entry was never filled.
    GTreeEntry* entry = controller->findEntry(documents);
    ASSERT_NE(entry, nullptr);
    // Precondition of the case: with the entry already filled, opening the project would take the
    // insertion path tested above.
    ASSERT_FALSE(entry->hasFlags(GTreeEntry::kFilled));
    auto* opened = new PArrangement(nullptr);
    fill();
    const std::vector<GDocument*> shown = shownDocuments();
    // A count of 1 rules out both errors: 0 if the fill missed the project, 2 if the notice and
    // the fill had each added it.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), opened), 1);
    opened->releaseRef();
}

} // namespace
