// Value linking, enable groups and controller lists.

#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "gui/values/fcontrollerlist.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/values/uvaluelinker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct EditCounter : CmObject
{
    void update(CmObject* sender, int32 code) override
    {
        if (code == UValue::kChanged) edits.push_back(sender);
    }
    int32 count(CmObject* sender) const
    {
        int32 n = 0;
        for (CmObject* s : edits)
            n += s == sender ? 1 : 0;
        return n;
    }
    std::vector<CmObject*> edits;
};

// Answers a fixed code and records that it saw the message.
struct AnsweringController : FController
{
    explicit AnsweringController(int32 answer) : answer(answer) {}
    int32 dispatchMessage(FMessage& /*message*/) override
    {
        ++seen;
        if (sendBackTo)
        {
            FMessage again("Again");
            sentBackAnswer = sendBackTo->dispatchMessage(again);
        }
        return answer;
    }
    int32 answer;
    int32 seen = 0;
    FControllerList* sendBackTo = nullptr;
    int32 sentBackAnswer = -1;
};

} // namespace

TEST(UValueLinkerTest, LinkedValuesFollowTheMasterAsEdits)
{
    EditCounter controller;
    UIntValue master(0, 100);
    master.setValue(25);
    UIntValue one(0, 100), two(0, 1000), three(-10, 10);
    for (UValue* value :
         {static_cast<UValue*>(&one), static_cast<UValue*>(&two), static_cast<UValue*>(&three)})
        value->setController(&controller, 0, false);

    UValueLinker linker;
    linker.addLinkedValue(&one);
    linker.addLinkedValue(&two);
    EXPECT_EQ(one.getValue(), 0) << "no master, no sync";
    linker.setMaster(&master);
    controller.edits.clear();
    linker.addLinkedValue(&three);
    for (UValue* value :
         {static_cast<UValue*>(&one), static_cast<UValue*>(&two), static_cast<UValue*>(&three)})
    {
        EXPECT_FLOAT_EQ(value->getNormalized(), 0.25f);
        EXPECT_EQ(controller.count(value), 1) << "each signals an edit";
    }
    linker.addLinkedValue(&three);
    EXPECT_EQ(linker.countLinkedValues(), 3);

    // The master's change notice syncs them.
    master.setImmediateNotify(true);
    master.setValue(50);
    EXPECT_EQ(one.getValue(), 50);
    EXPECT_EQ(two.getValue(), 500);
    linker.removeLinkedValue(&two);
    master.setValue(100);
    EXPECT_EQ(one.getValue(), 100);
    EXPECT_EQ(two.getValue(), 500);
}

TEST(UValueLinkerTest, DyingValuesDropOut)
{
    UValueLinker linker;
    UIntValue kept(0, 10);
    auto* master = new UIntValue(0, 10);
    master->setValue(5);
    auto* linked = new UIntValue(0, 10);
    linker.setMaster(master);
    linker.addLinkedValue(linked);
    linker.addLinkedValue(&kept);
    EXPECT_EQ(kept.getValue(), 5);

    // A linked value destroyed without removal leaves the list.
    linked->releaseRef();
    EXPECT_EQ(linker.countLinkedValues(), 1);
    linker.syncLinkedValues();

    master->releaseRef();
    EXPECT_EQ(linker.getMaster(), nullptr);
    kept.setValue(2);
    linker.syncLinkedValues();
    EXPECT_EQ(kept.getValue(), 2) << "without a master syncing does nothing";

    UIntValue next(0, 20);
    next.setValue(20);
    linker.setMaster(&next);
    EXPECT_EQ(kept.getValue(), 10);
    linker.setMaster(nullptr);
}

TEST(UValueEnableGroupTest, RevertUndoesExactlyItsChanges)
{
    UValueContainer container;
    UValue* a = container.addBoolValue(nullptr, 1, "a");
    UValue* b = container.addBoolValue(nullptr, 2, "b");
    UValue* c = container.addBoolValue(nullptr, 3, "c");
    b->setEnabled(false);
    UValueEnableGroup group;
    group.addValues(container);
    group.applyEnabled(false);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(c->isEnabled());
    group.revert();
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(c->isEnabled());
    group.revert();
    EXPECT_TRUE(a->isEnabled());
}

TEST(FControllerListTest, DispatchAnswers)
{
    struct Case
    {
        int32 a, b, c;
        int32 result;
        int32 cSeen;
    } const cases[] = {
        {2, 1, 0, 1, 0}, {2, 0, 0, 2, 1}, {0, 0, 0, 0, 1}, {1, 2, 2, 1, 0}, {0, 2, 0, 2, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.a) + std::to_string(test.b) + std::to_string(test.c));
        auto* a = new AnsweringController(test.a);
        auto* b = new AnsweringController(test.b);
        auto* c = new AnsweringController(test.c);
        FControllerList list;
        list.addController("A", a);
        list.addController("B", b);
        list.addController("C", c);
        FMessage message("Test");
        EXPECT_EQ(list.dispatchMessage(message), test.result);
        EXPECT_EQ(c->seen, test.cSeen);
        // Through the controller interface the answer is handled or not.
        for (AnsweringController* controller : {a, b, c})
            controller->releaseRef();
    }
}

TEST(FControllerListTest, AMessageSentBackDuringDispatchGetsZero)
{
    auto* echo = new AnsweringController(2);
    FControllerList list;
    list.addController("echo", echo);
    echo->sendBackTo = &list;
    FMessage message("Test");
    EXPECT_EQ(list.dispatchMessage(message), 2);
    EXPECT_EQ(echo->sentBackAnswer, 0);
    EXPECT_EQ(echo->seen, 1);
    echo->sendBackTo = nullptr;
    // Not stuck: the next message goes through again.
    EXPECT_EQ(list.dispatchMessage(message), 2);
    echo->releaseRef();
}

TEST(FControllerListTest, EntriesHoldReferencesAndCopiesShareControllers)
{
    auto* a = new AnsweringController(0);
    auto* list = new FControllerList;
    EXPECT_EQ(list->addController("A", a), a);
    EXPECT_EQ(a->getRefCount(), 2);
    auto* copy = static_cast<FControllerList*>(list->clone());
    EXPECT_EQ(a->getRefCount(), 3);
    EXPECT_EQ(copy->getControllerAt(0), static_cast<IController*>(a));
    EXPECT_EQ(copy->getControllerAt(1), nullptr);
    EXPECT_EQ(copy->getControllerAt(-1), nullptr);
    copy->releaseRef();
    list->removeController(a);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(list->countControllers(), 0);
    list->removeController(a);
    list->addController("A", a);
    list->releaseRef();
    EXPECT_EQ(a->getRefCount(), 1);
    a->releaseRef();
}

TEST(FControllerListTest, DottedNames)
{
    auto* inner = new FControllerList;
    auto* leaf = new AnsweringController(0);
    auto* dotted = new AnsweringController(0);
    inner->addController("leaf", leaf);
    FControllerList outer;
    outer.addController("inner", inner);
    outer.addController("inner.leaf", dotted);
    outer.addController("inner.none", dotted);
    outer.addController("", leaf);

    // With the flag clear only an entry of the whole name is found.
    EXPECT_EQ(outer.findSubController("inner.leaf"), static_cast<IController*>(dotted));
    outer.setDottedNames(true);
    EXPECT_EQ(outer.findSubController("inner.leaf"), static_cast<IController*>(leaf));
    // The inner lookup fails: the whole dotted name is looked for instead.
    EXPECT_EQ(outer.findSubController("inner.none"), static_cast<IController*>(dotted));
    EXPECT_EQ(outer.findSubController("inner.missing"), nullptr);
    EXPECT_EQ(outer.findSubController("inner"), static_cast<IController*>(inner));
    EXPECT_EQ(outer.findSubController(""), nullptr);
    EXPECT_EQ(outer.findSubController(nullptr), nullptr);
    EXPECT_EQ(outer.findValue("inner"), nullptr);
    for (CmObject* object :
         {static_cast<CmObject*>(inner), static_cast<CmObject*>(leaf), static_cast<CmObject*>(dotted)})
        object->releaseRef();
}
