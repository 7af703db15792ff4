/*
 * Checks how the component registry picks a view factory for an object in a context. The first
 * pass takes factories registered for the object's own class; a second pass takes those for the
 * class or one of its bases, in order of registration. The factories below answer View objects
 * that carry a maker name, and madeBy turns such an answer into a string and gives the object
 * back, so an expectation reads as the name of the factory that won. The registry is shared by the
 * tests, so those that register factories make a context name of their own first.
 */
#include "base/components/fviewcomponent.h"

#include "componenttesting.h"

#include <gtest/gtest.h>

using namespace componenttesting;

namespace
{

// Each factory answers an object naming itself, and counts its calls.
class View : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(View, CmObject)
    explicit View(const char* maker) : maker(maker) {}
    const char* maker;
};

// Only baseView and nullView count. The counters keep their values between tests, so a test sets
// them to zero just before the call it measures.
int gBaseCalls = 0;
int gNullCalls = 0;

CmObject* baseView(CmObject*, CmObject*)
{
    ++gBaseCalls;
    return new View("base");
}
CmObject* derivedView(CmObject*, CmObject*)
{
    return new View("derived");
}
CmObject* leafView(CmObject*, CmObject*)
{
    return new View("leaf");
}
CmObject* nullView(CmObject*, CmObject*)
{
    ++gNullCalls;
    return nullptr;
}

std::string madeBy(CmObject* view)
{
    // The cast holds because the factories here make nothing but View objects. The name is copied
    // out before release, which may destroy the view.
    if (!view) return "null";
    std::string maker = static_cast<View*>(view)->maker;
    view->release();
    return maker;
}

} // namespace

TEST(FViewComponentTest, ClassRecordAndIdentity)
{
    FViewComponent component("Base", "Inspector View", baseView);
    EXPECT_STREQ(component.className(), "FViewComponent");
    EXPECT_TRUE(component.isA("CmObject"));
    EXPECT_STREQ(component.getClassName(), "Base");
    EXPECT_STREQ(component.getContextName(), "Inspector View");
    auto* copy = static_cast<FViewComponent*>(component.clone());
    EXPECT_STREQ(copy->getClassName(), "Base");
    EXPECT_EQ(copy->getCreateFunction(), &baseView);
    copy->release();

    // An instance made from the class name alone has an empty class name and no create function,
    // and createView must then answer null.
    CmObject* made = FClassRegistry::instance()->createInstance("FViewComponent");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(static_cast<FViewComponent*>(made)->getClassName(), "");
    EXPECT_EQ(static_cast<FViewComponent*>(made)->createView(nullptr, nullptr), nullptr);
    made->release();
}

TEST(FViewComponentTest, OwnClassFactoryWinsOverBaseClassFactory)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    std::string context = uniqueName("Own");
    registry->registerFactory("Base", context.c_str(), baseView);
    registry->registerFactory("Derived", context.c_str(), derivedView);
    // The context with "z" appended differs only at its end, so a lookup that compared just the
    // beginning of the names would mix the two up.
    registry->registerFactory("Leaf", (context + "z").c_str(), leafView);

    Derived derived;
    Leaf leaf;
    Base base;
    EXPECT_EQ(madeBy(registry->createView(&derived, nullptr, context.c_str())), "derived");
    EXPECT_EQ(madeBy(registry->createView(&base, nullptr, context.c_str())), "base");
    // No factory of its own: the first registered for one of its bases.
    EXPECT_EQ(madeBy(registry->createView(&leaf, nullptr, context.c_str())), "base");
    EXPECT_EQ(madeBy(registry->createView(&leaf, nullptr, (context + "z").c_str())), "leaf");
    EXPECT_EQ(madeBy(registry->createView(&base, nullptr, (context + "z").c_str())), "null");
    EXPECT_EQ(madeBy(registry->createView(&derived, nullptr, "No Such Context")), "null");
    EXPECT_EQ(registry->createView(nullptr, nullptr, context.c_str()), nullptr);

    // Index 1 counts on from the exact pass into the inheritance pass.
    EXPECT_EQ(madeBy(registry->createView(&derived, nullptr, context.c_str(), 1)), "base");
    // The inheritance pass counts the object's own class too. The sequence for Derived is
    // therefore derived (exact), base, derived again, and index 3 finds nothing.
    EXPECT_EQ(madeBy(registry->createView(&derived, nullptr, context.c_str(), 2)), "derived");
    EXPECT_EQ(madeBy(registry->createView(&derived, nullptr, context.c_str(), 3)), "null");
}

TEST(FViewComponentTest, ExactFactoryAnsweringNullIsAskedAgainInTheInheritancePass)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    std::string context = uniqueName("Null");
    registry->registerFactory("Derived", context.c_str(), nullView);
    registry->registerFactory("Base", context.c_str(), baseView);

    Derived derived;
    gNullCalls = 0;
    // The exact pass calls nullView and gets null. The inheritance pass then starts at the first
    // match in registration order, which is nullView again, and that second null is final:
    // baseView is not reached.
    EXPECT_EQ(madeBy(registry->createView(&derived, nullptr, context.c_str())), "null");
    EXPECT_EQ(gNullCalls, 2);

    // With a base factory first, the null exact answer falls back to it.
    std::string other = uniqueName("Fallback");
    registry->registerFactory("Base", other.c_str(), baseView);
    registry->registerFactory("Derived", other.c_str(), nullView);
    gNullCalls = 0;
    gBaseCalls = 0;
    EXPECT_EQ(madeBy(registry->createView(&derived, nullptr, other.c_str())), "base");
    // Here the inheritance pass meets baseView first, so nullView is called by the exact pass
    // alone.
    EXPECT_EQ(gNullCalls, 1);
    EXPECT_EQ(gBaseCalls, 1);
}

TEST(FViewComponentTest, CountsFactoriesOfTheClassAndItsBasesInOneContext)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    std::string context = uniqueName("Count");
    registry->registerFactory("Base", context.c_str(), baseView);
    registry->registerFactory("Derived", context.c_str(), derivedView);
    registry->registerFactory("Leaf", context.c_str(), leafView);
    registry->registerFactory("Derived", (context + "z").c_str(), derivedView);
    registry->registerFactory("Unrelated", context.c_str(), derivedView);

    Leaf leaf;
    Derived derived;
    Base base;
    // Leaf counts its own factory and those of Derived and Base. "Unrelated" is no base of it, and
    // the "z" registration belongs to another context.
    EXPECT_EQ(registry->countViews(&leaf, context.c_str()), 3);
    EXPECT_EQ(registry->countViews(&derived, context.c_str()), 2);
    EXPECT_EQ(registry->countViews(&base, context.c_str()), 1);
    EXPECT_EQ(registry->countViews(&base, (context + "z").c_str()), 0);
    EXPECT_EQ(registry->countViews(&leaf, (context + "z").c_str()), 1);
}
