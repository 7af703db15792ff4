// The test edit unit and the defaults of MEditUnit it stands on.

#include "support/testeditunit.h"

#include "model/contexts/mcontext.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

namespace
{

// Only what the interface requires: the defaults of everything else.
class BareEditUnit : public MEditUnit
{
public:
    CmObject* clone() const override { return nullptr; }
    int32 getAvailability() const override { return 1; }
    MRoot* getFirstRoot() const override { return nullptr; }
    void getSelectedEvents(std::vector<MEvent*>&, const char*) const override {}
    MContext* getFirstContext() const override { return first; }
    MContext* getEventContext(MEvent*) const override { return first; }
    MContext* first = nullptr;
};

} // namespace

TEST(TestEditUnit, ContextsEditabilityAndTheEditorHook)
{
    ModelTesting::TestRoot* root = new ModelTesting::TestRoot;
    auto* first = new MContext(root);
    auto* second = new MContext(root);

    BareEditUnit bare;
    std::vector<MContext*> contexts;
    bare.getContexts(contexts);
    EXPECT_TRUE(contexts.empty());
    bare.first = first;
    bare.getContexts(contexts);
    EXPECT_EQ(contexts, std::vector<MContext*>{first});
    EXPECT_TRUE(bare.isContextEditable(second));
    EXPECT_FALSE(bare.isContextEditable(nullptr));
    EXPECT_EQ(bare.findContext(nullptr), first) << "the event's context by default";
    EXPECT_EQ(bare.openEditor(nullptr, true, nullptr), -1);
    EXPECT_EQ(bare.getTimeView(), nullptr);

    ModelTesting::TestEditUnit unit(root);
    unit.firstContext = first;
    unit.contextList = {first, second};
    unit.currentContext = second;
    contexts.clear();
    unit.getContexts(contexts);
    EXPECT_EQ(contexts, (std::vector<MContext*>{first, second}));
    EXPECT_TRUE(unit.isContextEditable(first));
    unit.editsActiveOnly = true;
    EXPECT_FALSE(unit.isContextEditable(first));
    EXPECT_TRUE(unit.isContextEditable(second));
    unit.openEditorAnswer = 1;
    EXPECT_EQ(unit.openEditor(nullptr, false, &unit), 1);
    EXPECT_EQ(unit.lastEditorConstructor, &unit);

    // A copy keeps what the test set.
    auto* copy = static_cast<ModelTesting::TestEditUnit*>(unit.clone());
    EXPECT_EQ(copy->contextList, unit.contextList);
    EXPECT_TRUE(copy->editsActiveOnly);
    EXPECT_EQ(copy->currentContext, second);
    EXPECT_EQ(copy->openEditorAnswer, 1);
    copy->releaseRef();

    second->releaseRef();
    first->releaseRef();
    root->releaseRef();
}
