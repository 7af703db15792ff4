// The test edit unit.

#include "support/testeditunit.h"

#include "model/contexts/mcontext.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

// Checks that TestEditUnit answers from the contexts, flag and editor result set on it, and that
// clone carries these settings over.
TEST(TestEditUnit, ContextsEditabilityAndTheEditorHook)
{
    ModelTesting::TestRoot* root = new ModelTesting::TestRoot;
    auto* first = new MContext(root);
    auto* second = new MContext(root);

    ModelTesting::TestEditUnit unit(root);
    EXPECT_EQ(MEditUnit::fromObject(&unit), &unit) << "the unit is found from the object";
    unit.firstContext = first;
    unit.contextList = {first, second};
    unit.currentContext = second;
    std::vector<MContext*> contexts;
    unit.getContexts(contexts);
    EXPECT_EQ(contexts, (std::vector<MContext*>{first, second}));
    // While editsActiveOnly is off, a context need not be the current one to be editable.
    EXPECT_TRUE(unit.isContextEditable(first));
    unit.editsActiveOnly = true;
    EXPECT_FALSE(unit.isContextEditable(first));
    EXPECT_TRUE(unit.isContextEditable(second));
    unit.openEditorAnswer = 1;
    // The unit passes itself as constructor merely to have a pointer to recognise afterwards.
    EXPECT_EQ(unit.openEditor(nullptr, false, &unit), 1);
    EXPECT_EQ(unit.lastEditorConstructor, &unit);

    // A copy keeps what the test set.
    auto* copy = static_cast<ModelTesting::TestEditUnit*>(unit.clone());
    EXPECT_EQ(copy->contextList, unit.contextList);
    EXPECT_TRUE(copy->editsActiveOnly);
    EXPECT_EQ(copy->currentContext, second);
    EXPECT_EQ(copy->openEditorAnswer, 1);
    copy->releaseRef();

    // The unit and its copy store contexts and root as plain pointers, so the test drops these
    // references itself.
    second->releaseRef();
    first->releaseRef();
    root->releaseRef();
}
