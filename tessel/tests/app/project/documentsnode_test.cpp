// The media browser's documents node over real arrangements: only the
// application's arrangements become project nodes, each named after its
// project and showing the project's pool, and closing an arrangement lets
// its node go of the project. The node lives in the media layer, but its
// documents are the application's, so its test is here.

#include "media/tree/mediatreenode.h"

#include "tessel/tests/app/project/arrangementtesting.h"

#include "base/containers/cmarray.h"
#include "base/strings/utf8text.h"
#include "gui/application/gapplication.h"
#include "gui/application/gdocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using WzMedia::DocumentsNode;
using WzMedia::Node;
using WzMedia::ProjectNode;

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
        delete application;
        ArrangementTest::TearDown();
    }

    // The project nodes the documents node lists for the open documents.
    static std::vector<ProjectNode*> projectNodes(CmArray& children)
    {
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
        if (node->getDocument() == first) ofFirst = node;
    }
    ASSERT_NE(ofFirst, nullptr);
    EXPECT_EQ(ofFirst->getProjectRoot(), first->getRoot());
    EXPECT_EQ(utf8Of(ofFirst->getName()), utf8Of(first->getRoot()->getName()));

    // The project's pool is the node's one child.
    CmArray pool(0, 10);
    pool.ownership = 1;
    EXPECT_EQ(ofFirst->buildChildren(pool), 2);
    ASSERT_EQ(pool.count(), 1);
    EXPECT_TRUE(pool.at(0)->isA("WzMedia::PoolNode"));

    // Closing the arrangement reaches its node: it lets go of the project.
    first->releaseRef();
    EXPECT_EQ(ofFirst->getProjectRoot(), nullptr);
    pool.removeAll();
    EXPECT_EQ(ofFirst->buildChildren(pool), 2);
    EXPECT_EQ(pool.count(), 0);
    for (ProjectNode* node : nodes)
        if (node != ofFirst && node->getDocument() == second)
            EXPECT_EQ(node->getProjectRoot(), second->getRoot());

    children.removeAll();
    second->releaseRef();
    documents->releaseRef();
}

} // namespace
