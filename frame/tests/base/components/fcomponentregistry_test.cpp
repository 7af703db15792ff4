#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/ustringlistvalue.h"

#include "componenttesting.h"

#include <gtest/gtest.h>

using namespace componenttesting;
using Veltraxon::FUID;

namespace
{

CmObject* createBase(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new Base;
}
CmObject* createDerived(Veltraxon::FUnknown*, FComponentDescription*)
{
    return new Derived;
}
CmObject* createNothing(Veltraxon::FUnknown*, FComponentDescription*)
{
    return nullptr;
}

Veltraxon::FUnknown* gContext = nullptr;
CmObject* createRememberingContext(Veltraxon::FUnknown* context, FComponentDescription*)
{
    gContext = context;
    return new Base;
}

class FComponentRegistryTest : public ::testing::Test
{
protected:
    FComponentRegistry* registry = FComponentRegistry::instance();

    // Names of the category's run in order.
    std::vector<std::string> namesOf(const char* category)
    {
        std::vector<std::string> names;
        for (int32 i = 0; FComponentDescription* description = registry->getDescription(category, i); ++i)
            names.push_back(description->getName8());
        return names;
    }
};

} // namespace

TEST_F(FComponentRegistryTest, KeepsEachCategoryInExactNameOrder)
{
    std::string category = uniqueName("Order");
    std::string other = category + "b";
    for (const char* name : {"beta", "Zeta", "alpha", "Beta"})
        ASSERT_TRUE(registry->registerComponent(category.c_str(), name, 1, createBase));
    ASSERT_TRUE(registry->registerComponent(other.c_str(), "alpha", 1, createBase));

    // Upper case sorts before lower case.
    EXPECT_EQ(namesOf(category.c_str()), (std::vector<std::string>{"Beta", "Zeta", "alpha", "beta"}));
    EXPECT_EQ(registry->countComponents(category.c_str()), 4);
    EXPECT_EQ(registry->countComponents(other.c_str()), 1);
    EXPECT_EQ(registry->getDescription(category.c_str(), 4), nullptr);
    EXPECT_EQ(registry->getDescription(category.c_str(), -1), nullptr);
    EXPECT_STREQ(registry->getComponentName(category.c_str(), 1), "Zeta");
    EXPECT_EQ(registry->getComponentName(category.c_str(), 9), nullptr);
}

TEST_F(FComponentRegistryTest, FindsNamesIgnoringCaseButNeverCategories)
{
    std::string category = uniqueName("Case");
    std::string upper = category + "X";
    std::string lower = category + "x";
    ASSERT_TRUE(registry->registerComponent(upper.c_str(), "Reverb", 1, createBase));
    ASSERT_TRUE(registry->registerComponent(lower.c_str(), "Delay", 1, createBase));

    FComponentDescription* found = registry->findDescription(upper.c_str(), "rEVERB");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->getName8(), "Reverb");
    EXPECT_EQ(registry->findDescription(lower.c_str(), "Reverb"), nullptr);
    EXPECT_EQ(registry->findDescription(upper.c_str(), "Delay"), nullptr);
    EXPECT_EQ(registry->findDescription(upper.c_str(), "Reverb2"), nullptr);
    EXPECT_EQ(registry->findDescription(upper.c_str(), "Rever"), nullptr);
    EXPECT_EQ(registry->countComponents(upper.c_str()), 1);
    EXPECT_EQ(registry->countComponents(lower.c_str()), 1);
    EXPECT_EQ(registry->countComponents((category + "X ").c_str()), 0);

    CmObject* object = registry->createComponent(nullptr, upper.c_str(), "REVERB");
    ASSERT_NE(object, nullptr);
    object->release();
    EXPECT_EQ(registry->createComponent(nullptr, lower.c_str(), "reverb"), nullptr);
}

TEST_F(FComponentRegistryTest, DuplicatesStayAndTheNearerOneIsFound)
{
    // In the middle of a run the later registration goes behind the earlier.
    std::string category = uniqueName("Dup");
    registry->registerComponent(category.c_str(), "A", 1, createBase);
    registry->registerComponent(category.c_str(), "M", 1, createBase);
    registry->registerComponent(category.c_str(), "Z", 1, createBase);
    registry->registerComponent(category.c_str(), "M", 0x7FFFFFFF, createBase);
    EXPECT_EQ(registry->countComponents(category.c_str()), 4);
    EXPECT_EQ(registry->findDescription(category.c_str(), "M")->getCardinality(), 1);

    // At the end of the list too.
    std::string tail = uniqueName("~Tail");
    registry->registerComponent(tail.c_str(), "M", 1, createBase);
    registry->registerComponent(tail.c_str(), "M", 0x7FFFFFFF, createBase);
    EXPECT_EQ(registry->countComponents(tail.c_str()), 2);
    EXPECT_EQ(registry->findDescription(tail.c_str(), "M")->getCardinality(), 1);

    // A pair that sorts before every other description: the later one goes in
    // front. Each round of a repeated run sorts before the rounds before it.
    static size_t rounds = 0;
    std::string head = std::string(++rounds, '\x01') + uniqueName("Head");
    registry->registerComponent(head.c_str(), "A", 1, createBase);
    registry->registerComponent(head.c_str(), "B", 1, createBase);
    registry->registerComponent(head.c_str(), "A", 0x7FFFFFFF, createBase);
    ASSERT_EQ(registry->getDescriptions().at(0), registry->getDescription(head.c_str(), 0));
    EXPECT_EQ(registry->countComponents(head.c_str()), 3);
    EXPECT_EQ(registry->findDescription(head.c_str(), "A")->getCardinality(), 0x7FFFFFFF);
}

TEST_F(FComponentRegistryTest, UnknownLookupsGiveNullZeroFalseOrOne)
{
    std::string category = uniqueName("Few");
    const char id[16] = {'F', 'e', 'w', 1};
    registry->registerComponent(category.c_str(), "One", 0x7FFFFFFF, createBase, id);
    EXPECT_EQ(registry->getCardinality(category.c_str(), 0), 0x7FFFFFFF);
    EXPECT_EQ(registry->getCardinality(category.c_str(), 99), 1);
    EXPECT_EQ(registry->getCardinality("No Such Category", 0), 1);
    EXPECT_EQ(registry->countComponents("No Such Category"), 0);
    EXPECT_EQ(registry->findById(FUID(0x12345678, 1, 2, 3)), nullptr);
    EXPECT_EQ(registry->getNameById(FUID(0x12345678, 1, 2, 3)), nullptr);
    EXPECT_FALSE(registry->isActiveById(FUID(0x12345678, 1, 2, 3)));
    EXPECT_STREQ(registry->getNameById(FUID(id)), "One");
    EXPECT_TRUE(registry->isActiveById(FUID(id)));
    EXPECT_EQ(registry->createComponentByIndex(nullptr, category.c_str(), 5), nullptr);
    EXPECT_EQ(registry->createComponentById(nullptr, FUID(0x12345678, 1, 2, 3)), nullptr);
}

TEST_F(FComponentRegistryTest, FindsByNumberOnlyOnceNumbersWereHandedOut)
{
    std::string category = uniqueName("Number");
    registry->registerComponent(category.c_str(), "A", 1, createBase);
    registry->registerComponent(category.c_str(), "B", 1, createBase);
    FComponentDescription* b = registry->getDescription(category.c_str(), 1);
    EXPECT_EQ(registry->findByNumber(category.c_str(), -2), nullptr);
    int32 number = b->getUniqueNumber();
    EXPECT_EQ(registry->findByNumber(category.c_str(), number), b);
    EXPECT_EQ(registry->findByNumber((category + "z").c_str(), number), nullptr);
}

TEST_F(FComponentRegistryTest, CreatesByIndexIdAndCheckedClass)
{
    std::string category = uniqueName("Create");
    const char id[16] = {'C', 'r', 'e', 'a', 't', 'e', 2};
    registry->registerComponent(category.c_str(), "Base", 1, createBase);
    registry->registerComponent(category.c_str(), "Derived", 1, createDerived, id);
    registry->registerComponent(category.c_str(), "Nothing", 1, createNothing);

    CmObject* object = registry->createComponentByIndex(nullptr, category.c_str(), 1);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className(), "Derived");
    object->release();

    object = registry->createComponentById(nullptr, FUID(id));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->className(), "Derived");
    object->release();

    Veltraxon::FUnknown* unknown = registry->createInstanceById(FUID(id), true);
    ASSERT_NE(unknown, nullptr);
    unknown->release();

    object = registry->createCheckedComponent("Base", nullptr, category.c_str(), "Derived");
    ASSERT_NE(object, nullptr);
    object->release();
    EXPECT_EQ(registry->createCheckedComponent("Leaf", nullptr, category.c_str(), "Derived"), nullptr);
    EXPECT_EQ(registry->createCheckedComponentByIndex("Derived", nullptr, category.c_str(), 0), nullptr);
    object = registry->createCheckedComponentById("CmObject", nullptr, FUID(id));
    ASSERT_NE(object, nullptr);
    object->release();
    EXPECT_EQ(registry->createComponent(nullptr, category.c_str(), "Nothing"), nullptr);
    EXPECT_EQ(registry->createCheckedComponent("CmObject", nullptr, category.c_str(), "Nothing"), nullptr);
}

TEST_F(FComponentRegistryTest, FindsTheDescriptionForAnObjectsClassOrNearestRunBase)
{
    std::string category = uniqueName("ForObject");
    registry->registerComponent(category.c_str(), "Base", 1, createRememberingContext);
    registry->registerComponent(category.c_str(), "CmObject", 1, createRememberingContext);
    registry->registerComponent(category.c_str(), "Derived", 1, createRememberingContext);

    Derived derived;
    Leaf leaf;
    Base base;
    EXPECT_STREQ(registry->findDescriptionForObject(&derived, category.c_str())->getName8(), "Derived");
    // Of several base classes the one first in the run wins, not the nearest.
    EXPECT_STREQ(registry->findDescriptionForObject(&leaf, category.c_str())->getName8(), "Base");
    EXPECT_STREQ(registry->findDescriptionForObject(&base, category.c_str())->getName8(), "Base");
    EXPECT_EQ(registry->findDescriptionForObject(&base, (category + "z").c_str()), nullptr);
    EXPECT_EQ(registry->findDescriptionForObject(nullptr, category.c_str()), nullptr);

    gContext = nullptr;
    CmObject* object = registry->createComponentByClass(&leaf, category.c_str());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(gContext, static_cast<Veltraxon::FUnknown*>(&leaf));
    object->release();
}

TEST_F(FComponentRegistryTest, ComponentFactoryCreatesByNameOrThirtyTwoDigitClassId)
{
    std::string category = uniqueName("Uid");
    const char id[16] = {0x12, 0x34, 0x56, 0x78, char(0x9A), char(0xBC), char(0xDE), char(0xF0),
                         0x0F, 0x1E, 0x2D, 0x3C, 0x4B,       0x5A,       0x69,       0x78};
    registry->registerComponent(category.c_str(), "Thing", 1, createDerived, id);
    Veltraxon::IComponentFactory* factory = registry;

    struct Case
    {
        const char* text;
        bool creates;
    };
    const Case cases[] = {
        {"123456789ABCDEF00F1E2D3C4B5A6978", true},
        {"123456789abcdef00f1e2d3c4b5a6978", true},
        {"123456789ABCDEF00F1E2D3C4B5A697", false},
        {"123456789ABCDEF00F1E2D3C4B5A69781", false},
        {"123456789ABCDEF00F1E2D3C4B5A69 8", false},
        {"G23456789ABCDEF00F1E2D3C4B5A6978", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        Veltraxon::FUnknown* object = factory->createInstance("UID", c.text);
        EXPECT_EQ(object != nullptr, c.creates) << c.text;
        if (object) object->release();
    }
    EXPECT_EQ(factory->createInstance("UID", nullptr), nullptr);
    // "UID" is exact; other spellings are plain categories.
    EXPECT_EQ(factory->createInstance("uid", "123456789ABCDEF00F1E2D3C4B5A6978"), nullptr);

    Veltraxon::FUnknown* object = factory->createInstance(category.c_str(), "thing");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<Derived*>(CmObject::castFromUnknown(object, "Derived"))->getRefCount(), 1);
    object->release();
    EXPECT_EQ(factory->createInstance(category.c_str(), "Other"), nullptr);
    EXPECT_EQ(factory->countClasses(category.c_str()), 1);
    EXPECT_STREQ(factory->getClassName(category.c_str(), 0), "Thing");
}

TEST_F(FComponentRegistryTest, ComponentFactoryIsAnUncountedStaticInterface)
{
    Veltraxon::IComponentFactory* factory = registry;
    void* answer = nullptr;
    EXPECT_EQ(factory->queryInterface(Veltraxon::IComponentFactory::iid.toTUID(), &answer),
              Veltraxon::kResultOk);
    EXPECT_EQ(answer, static_cast<void*>(factory));
    answer = nullptr;
    EXPECT_EQ(factory->queryInterface(Veltraxon::FUnknown::iid.toTUID(), &answer), Veltraxon::kResultOk);
    EXPECT_EQ(answer, static_cast<void*>(factory));
    answer = factory;
    EXPECT_EQ(factory->queryInterface(Veltraxon::IHostClasses::iid.toTUID(), &answer),
              Veltraxon::kNoInterface);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(factory->addRef(), 1u);
    EXPECT_EQ(factory->release(), 1u);
    EXPECT_EQ(factory->release(), 1u);

    // Start-up offers it to plug-ins as a host class.
    FHostClasses::runRegistrars();
    EXPECT_EQ(FHostClasses::getInstance(Veltraxon::IComponentFactory::iid.toTUID()),
              static_cast<Veltraxon::FUnknown*>(factory));
    EXPECT_EQ(static_cast<Veltraxon::IComponentFactory*>(registry),
              static_cast<Veltraxon::IComponentFactory*>(FComponentRegistry::instance()));
}

TEST_F(FComponentRegistryTest, AvailabilityIsReadWhenAddedAndSavedBack)
{
    std::string category = uniqueName("Avail");
    std::string group;
    FComponentRegistry::getAvailabilityGroup(category.c_str(), group);
    EXPECT_EQ(group, "Components\\Category " + category + "\\Available");
    FDefaultPool::instance()->setInt(group.c_str(), "Off", 0);
    FDefaultPool::instance()->setInt(group.c_str(), "On", 7);

    TestApplication application;
    registry->registerComponent(category.c_str(), "Off", 1, createBase);
    registry->registerComponent(category.c_str(), "On", 1, createBase);
    registry->registerComponent(category.c_str(), "Unknown", 1, createBase);
    ASSERT_EQ(application.added.size(), 3u);
    EXPECT_STREQ(application.added[0]->getName8(), "Off");

    FComponentDescription* off = registry->findDescription(category.c_str(), "Off");
    FComponentDescription* on = registry->findDescription(category.c_str(), "On");
    FComponentDescription* unknown = registry->findDescription(category.c_str(), "Unknown");
    EXPECT_FALSE(off->isAvailable());
    EXPECT_TRUE(on->isAvailable());
    EXPECT_TRUE(unknown->isAvailable());

    on->setAvailable(false);
    registry->saveAvailability(category.c_str());
    int32 value = -1;
    for (const char* name : {"Off", "On"})
    {
        value = -1;
        ASSERT_TRUE(FDefaultPool::instance()->getInt(group.c_str(), name, value));
        EXPECT_EQ(value, 0) << name;
    }
    ASSERT_TRUE(FDefaultPool::instance()->getInt(group.c_str(), "Unknown", value));
    EXPECT_EQ(value, 1);

    // A successful creation makes a component available again.
    CmObject* object = registry->createComponent(nullptr, category.c_str(), "Off");
    ASSERT_NE(object, nullptr);
    object->release();
    EXPECT_TRUE(off->isAvailable());
}

TEST_F(FComponentRegistryTest, MenusAndNameListsListTheRunOrNothing)
{
    std::string category = uniqueName("Menu");
    const char id[16] = {0x01, 0x23, 0x45, 0x67, char(0x89), char(0xAB), char(0xCD), char(0xEF),
                         0x01, 0x23, 0x45, 0x67, char(0x89), char(0xAB), char(0xCD), char(0xEF)};
    registry->registerComponent(category.c_str(), "Second", 1, createBase);
    registry->registerComponent(category.c_str(), "First", 1, createBase, id);
    Base target;

    // The menu is the GUI layer's to build: without it there is none.
    EXPECT_EQ(registry->createMenu(category.c_str(), &target), nullptr);

    UStringListValue* names = registry->createNameList(category.c_str());
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->count(), 2);
    EXPECT_EQ(std::u16string(names->getStringAt(0)), u"First");
    EXPECT_EQ(std::u16string(names->getStringAt(1)), u"Second");
    names->release();

    EXPECT_EQ(registry->createNameList((category + "z").c_str()), nullptr);
}

TEST_F(FComponentRegistryTest, ReleaseInstanceOfAnUnlistedObjectReleasesOnce)
{
    auto* object = new Base;
    object->addRef();
    registry->releaseInstance(object);
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
    registry->releaseInstance(nullptr);
}
