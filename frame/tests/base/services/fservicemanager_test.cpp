#include "base/services/fservicemanager.h"

#include "base/components/fapplicationhooks.h"
#include "base/components/fmodule.h"
#include "base/containers/cmarray.h"
#include "base/settings/fdefaultpool.h"

#include "servicetesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace servicetesting;
using Veltraxon::FUID;
using Veltraxon::FUnknown;

namespace
{

// Releases through the reference count.
struct Releaser
{
    void operator()(CmObject* object) const { object->release(); }
};
using ManagerPtr = std::unique_ptr<FServiceManager, Releaser>;

// Stands in for any context object.
CmObject gContextA;
CmObject gContextB;

class FServiceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { counters = Counters(); }

    // A manager with one fresh category (context A) besides "Service".
    ManagerPtr makeManager()
    {
        ManagerPtr manager(new FServiceManager);
        category = uniqueName("Services");
        manager->addCategory(category.c_str(), &gContextA);
        return manager;
    }

    std::string category;
};

std::vector<std::string> categoryNames(const FServiceManager& manager)
{
    std::vector<std::string> names;
    for (int32 i = 0; i < manager.getCategories().count(); ++i)
        names.push_back(static_cast<FServiceCategory*>(manager.getCategories().at(i))->getName().text8());
    return names;
}

FServiceCategory* categoryAt(const FServiceManager& manager, int32 index)
{
    return static_cast<FServiceCategory*>(manager.getCategories().at(index));
}

} // namespace

TEST_F(FServiceManagerTest, StartsWithTheServiceCategoryOfTheHostContext)
{
    FUnknown* before = FModule::getHostContext();
    FModule::setHostContext(&gContextB);
    ManagerPtr manager(new FServiceManager);
    FModule::setHostContext(before);

    EXPECT_EQ(categoryNames(*manager), std::vector<std::string>{"Service"});
    EXPECT_EQ(categoryAt(*manager, 0)->getContext(), &gContextB);
    EXPECT_EQ(manager->getPlugs().count(), 0);
    EXPECT_STREQ(manager->className(), "FServiceManager");
    EXPECT_TRUE(manager->isA("FServiceManager"));
    EXPECT_TRUE(manager->isA("CmObject"));
    EXPECT_STREQ(categoryAt(*manager, 0)->className(), "FServiceCategory");
    EXPECT_TRUE(categoryAt(*manager, 0)->isA("CmObject"));
}

TEST_F(FServiceManagerTest, AddCategoryMatchesNamesExactly)
{
    FUnknown* before = FModule::getHostContext();
    FModule::setHostContext(&gContextB);
    ManagerPtr manager(new FServiceManager);

    // A new name without a context takes the host context.
    EXPECT_TRUE(manager->addCategory("Remote", nullptr));
    EXPECT_EQ(categoryAt(*manager, 1)->getContext(), &gContextB);
    // The same name again: the context is replaced only when one is given.
    EXPECT_TRUE(manager->addCategory("Remote", &gContextA));
    EXPECT_TRUE(manager->addCategory("Remote", nullptr));
    EXPECT_EQ(categoryAt(*manager, 1)->getContext(), &gContextA);
    // Another case is another category.
    EXPECT_TRUE(manager->addCategory("remote", &gContextA));
    EXPECT_EQ(categoryNames(*manager), (std::vector<std::string>{"Service", "Remote", "remote"}));
    FModule::setHostContext(before);
}

TEST_F(FServiceManagerTest, PlugsByIdWithTheCategoryContext)
{
    ManagerPtr manager = makeManager();
    FComponentDescription* description = registerService(category, "Sync", createService);
    ASSERT_NE(description, nullptr);

    EXPECT_TRUE(manager->plugServiceById(description->getClassId()));
    EXPECT_EQ(counters.created, 1);
    EXPECT_EQ(counters.initialized, 1);
    EXPECT_EQ(counters.lastContext, &gContextA);
    ASSERT_EQ(manager->getPlugs().count(), 1);
    auto* plug = static_cast<FServicePlug*>(manager->getPlugs().at(0));
    EXPECT_EQ(plug->getClassId(), description->getClassId());
    EXPECT_EQ(manager->getService(description->getClassId()), plug->getService());
    EXPECT_NE(manager->getService(description->getClassId()), nullptr);
}

TEST_F(FServiceManagerTest, PlugByIdOfAPluggedIdCreatesNothing)
{
    ManagerPtr manager = makeManager();
    FComponentDescription* description = registerService(category, "Sync", createService);
    ASSERT_TRUE(manager->plugServiceById(description->getClassId()));

    EXPECT_FALSE(manager->plugServiceById(description->getClassId()));
    EXPECT_EQ(counters.created, 1);
    EXPECT_EQ(counters.initialized, 1);
    EXPECT_EQ(manager->getPlugs().count(), 1);
}

TEST_F(FServiceManagerTest, PlugByIdNeedsAKnownIdInOneOfItsCategories)
{
    ManagerPtr manager = makeManager();
    EXPECT_FALSE(manager->plugServiceById(uniqueId()));

    // Registered, but under a category the manager does not serve.
    FComponentDescription* elsewhere = registerService(uniqueName("Elsewhere"), "Sync", createService);
    EXPECT_FALSE(manager->plugServiceById(elsewhere->getClassId()));
    // Categories compare exactly.
    std::string upper = category;
    for (char& c : upper)
        c = static_cast<char>(toupper(c));
    FComponentDescription* otherCase = registerService(upper, "Sync", createService);
    EXPECT_FALSE(manager->plugServiceById(otherCase->getClassId()));
    EXPECT_EQ(counters.created, 0);
    EXPECT_EQ(manager->getPlugs().count(), 0);
}

TEST_F(FServiceManagerTest, FailedPlugsKeepNothing)
{
    struct Case
    {
        const char* what;
        ComponentCreateFunction create;
        int initialized;
        int terminated;
    };
    const Case cases[] = {
        {"no object", createNothing, 0, 0},
        {"no plug-in base interface", createPlainObject, 0, 0},
        {"failing initialisation", createFailingService, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        counters = Counters();
        ManagerPtr manager = makeManager();
        FComponentDescription* description = registerService(category, "Broken", c.create);
        EXPECT_FALSE(manager->plugServiceById(description->getClassId()));
        EXPECT_EQ(counters.created, 1);
        EXPECT_EQ(counters.initialized, c.initialized);
        EXPECT_EQ(counters.terminated, c.terminated);
        // Every reference is given back: the test service is gone.
        EXPECT_EQ(counters.destroyed, c.initialized);
        EXPECT_EQ(manager->getPlugs().count(), 0);
        EXPECT_EQ(manager->getService(description->getClassId()), nullptr);
    }
}

TEST_F(FServiceManagerTest, UnplugTerminatesAndReleases)
{
    ManagerPtr manager = makeManager();
    FComponentDescription* description = registerService(category, "Sync", createService);
    EXPECT_FALSE(manager->unplugService(description->getClassId()));
    ASSERT_TRUE(manager->plugServiceById(description->getClassId()));

    EXPECT_TRUE(manager->unplugService(description->getClassId()));
    EXPECT_EQ(counters.terminated, 1);
    EXPECT_EQ(counters.destroyed, 1);
    EXPECT_EQ(manager->getPlugs().count(), 0);
    EXPECT_EQ(manager->getService(description->getClassId()), nullptr);
    EXPECT_FALSE(manager->unplugService(description->getClassId()));
    // Unplugged, it can be plugged again.
    EXPECT_TRUE(manager->plugServiceById(description->getClassId()));
}

TEST_F(FServiceManagerTest, AServiceThatRefusesToTerminateStaysPlugged)
{
    ManagerPtr manager = makeManager();
    FComponentDescription* description = registerService(category, "Stubborn", createStubbornService);
    ASSERT_TRUE(manager->plugServiceById(description->getClassId()));

    EXPECT_FALSE(manager->unplugService(description->getClassId()));
    EXPECT_EQ(counters.terminated, 1);
    EXPECT_EQ(counters.destroyed, 0);
    EXPECT_EQ(manager->getPlugs().count(), 1);
    auto* service = static_cast<TestService*>(manager->getService(description->getClassId()));
    ASSERT_NE(service, nullptr);

    // Once it agrees, it goes, and is terminated once more.
    service->terminateResult = Veltraxon::kResultOk;
    EXPECT_TRUE(manager->unplugService(description->getClassId()));
    EXPECT_EQ(counters.terminated, 2);
    EXPECT_EQ(counters.destroyed, 1);
}

TEST_F(FServiceManagerTest, UnplugAllAndReleaseEndEveryService)
{
    for (bool releaseManager : {false, true})
    {
        SCOPED_TRACE(releaseManager ? "release" : "unplugAllServices");
        counters = Counters();
        ManagerPtr manager = makeManager();
        for (ComponentCreateFunction create : {createService, createStubbornService})
            ASSERT_TRUE(manager->plugServiceById(registerService(category, "S", create)->getClassId()));
        if (releaseManager)
            manager.reset();
        else
        {
            EXPECT_TRUE(manager->unplugAllServices());
            EXPECT_EQ(manager->getPlugs().count(), 0);
        }
        // The refusal of the second is not looked at.
        EXPECT_EQ(counters.terminated, 2);
        EXPECT_EQ(counters.destroyed, 2);
    }
}

TEST_F(FServiceManagerTest, PlugAllPlugsTheAvailableAndDisablesFailures)
{
    ManagerPtr manager = makeManager();
    std::string second = uniqueName("More Services");
    manager->addCategory(second.c_str(), &gContextB);
    FComponentDescription* good = registerService(category, "A good", createService);
    FComponentDescription* failing = registerService(category, "B failing", createFailingService);
    FComponentDescription* disabled = registerService(category, "C disabled", createService);
    FComponentDescription* other = registerService(second, "D other", createService);
    disabled->setAvailable(false);

    EXPECT_EQ(manager->plugAllServices(), 2);
    EXPECT_TRUE(good->isAvailable());
    EXPECT_FALSE(failing->isAvailable());
    EXPECT_FALSE(disabled->isAvailable());
    EXPECT_NE(manager->getService(good->getClassId()), nullptr);
    EXPECT_NE(manager->getService(other->getClassId()), nullptr);
    EXPECT_EQ(manager->getService(disabled->getClassId()), nullptr);
    // The last service plugged got the context of its own category.
    EXPECT_EQ(counters.lastContext, &gContextB);

    // It does not look at what is plugged already.
    EXPECT_EQ(manager->plugAllServices(), 2);
    EXPECT_EQ(manager->getPlugs().count(), 4);
}

TEST_F(FServiceManagerTest, CollectsDescriptionsCategoryByCategory)
{
    ManagerPtr manager = makeManager();
    std::string second = uniqueName("More Services");
    manager->addCategory(second.c_str(), nullptr);
    FComponentDescription* b = registerService(category, "b", createService);
    FComponentDescription* later = registerService(second, "a", createService);
    FComponentDescription* a = registerService(category, "a", createService);

    CmArray descriptions;
    manager->collectServiceDescriptions(descriptions);
    ASSERT_EQ(descriptions.count(), 3);
    EXPECT_EQ(descriptions.at(0), a);
    EXPECT_EQ(descriptions.at(1), b);
    EXPECT_EQ(descriptions.at(2), later);
}

TEST_F(FServiceManagerTest, SavesTheAvailabilityOfEveryCategory)
{
    ManagerPtr manager = makeManager();
    FComponentDescription* on = registerService(category, "On", createService);
    FComponentDescription* off = registerService(category, "Off", createService);
    off->setAvailable(false);
    manager->saveServiceAvailability();

    std::string group;
    FComponentRegistry::getAvailabilityGroup(category.c_str(), group);
    int32 value = -1;
    ASSERT_TRUE(FDefaultPool::instance()->getInt(group.c_str(), on->getName8(), value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(FDefaultPool::instance()->getInt(group.c_str(), off->getName8(), value));
    EXPECT_EQ(value, 0);
}

TEST_F(FServiceManagerTest, ShowsTheServiceNameAsStartStatus)
{
    struct Hooks : FApplicationHooks
    {
        void showStartStatus(const char16_t* text) override { shown.push_back(text ? text : u"(null)"); }
        std::vector<std::u16string> shown;
    } hooks;
    FApplicationHooks* before = FApplicationHooks::current();
    FApplicationHooks::install(&hooks);
    ManagerPtr manager = makeManager();
    FComponentDescription* description = registerService(category, "Sync", createService);
    hooks.shown.clear();
    bool plugged = manager->plugServiceById(description->getClassId());
    FApplicationHooks::install(before);

    EXPECT_TRUE(plugged);
    EXPECT_EQ(hooks.shown, std::vector<std::u16string>{u"Sync"});
}

TEST_F(FServiceManagerTest, AClonesPlugsDoNotOwnTheServices)
{
    ManagerPtr manager = makeManager();
    FComponentDescription* description = registerService(category, "Sync", createService);
    ASSERT_TRUE(manager->plugServiceById(description->getClassId()));

    ManagerPtr copy(static_cast<FServiceManager*>(manager->clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(categoryNames(*copy), categoryNames(*manager));
    EXPECT_NE(copy->getCategories().at(1), manager->getCategories().at(1));
    EXPECT_EQ(categoryAt(*copy, 1)->getContext(), &gContextA);
    ASSERT_EQ(copy->getPlugs().count(), 1);
    EXPECT_EQ(copy->getService(description->getClassId()), nullptr);
    EXPECT_FALSE(copy->plugServiceById(description->getClassId()));

    copy.reset();
    EXPECT_EQ(counters.terminated, 0);
    EXPECT_EQ(counters.destroyed, 0);
    EXPECT_NE(manager->getService(description->getClassId()), nullptr);
}

TEST_F(FServiceManagerTest, TheGlobalManagerIsMadeOnce)
{
    FServiceManager* global = FServiceManager::createInstance();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(FServiceManager::createInstance(), global);
    EXPECT_EQ(FServiceManager::instance(), global);
}
