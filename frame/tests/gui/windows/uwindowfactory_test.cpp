// Window factories: registration order, reopening a window from a state,
// and the plug-ins' face of the window manager with a plug-in's factory.

#include "base/archive/fattributes.h"
#include "base/notify/fhostclasses.h"
#include "gui/views/iwindow.h"

#include "windowmanagertesting.h"

#include <cstring>

using WindowManagerTesting::TestFactory;
using WindowManagerTesting::TestWindow;
using WindowManagerTesting::WindowManagerFixture;

namespace
{

class WindowFactoryTest : public WindowManagerFixture
{
};

// Both factories claim the same titles and share one identifier, so the lookup by name and the
// lookup by window could each find either. The first registered must win both, and opening from a
// state must reach it too: made is 1 for the first and 0 for the second.
TEST_F(WindowFactoryTest, TheFirstOfTwoFactoriesWithOneIdentifierWins)
{
    TestFactory* first = addFactory("Shared", u"ours");
    TestFactory* second = addFactory("Shared", u"ours");
    EXPECT_EQ(manager->findFactory("Shared"), first);
    EXPECT_EQ(manager->findFactoryForWindow(openDocument(URect(0, 0, 50, 50), u"ours w")), first);
    EXPECT_EQ(manager->findFactory("Other"), nullptr);
    auto* state = new UWindowState("Shared");
    // An empty attribute list is enough to open from. A state with no list at all counts as
    // nothing to restore.
    state->setState(new FAttributes);
    EXPECT_NE(state->openWindow(nullptr), nullptr);
    EXPECT_EQ(first->made, 1);
    EXPECT_EQ(second->made, 0);
    state->releaseRef();
}

TEST_F(WindowFactoryTest, OpeningRestoresUnderTheUpdateLockMarksTheStateAndShows)
{
    TestFactory* factory = addFactory("Ours", u"ours");
    FAttributes state;
    state.setObject("Position", new UPoint(321, 123), 1);
    // The factory is called directly, without a state object or the manager, so visibility,
    // position and the settings mark checked below come from openWindow itself.
    UWindow* window = factory->openWindow(&state, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->hasState(UWindow::kSettingsApplied));
    UPoint where;
    window->getPosition(where);
    EXPECT_EQ(where.x, 321);

    // A window whose updates were locked before stays locked, undrawn.
    class LockedFactory : public TestFactory
    {
    public:
        using TestFactory::TestFactory;
        // Locks the window before openWindow gets it back, so the lock is already there when the
        // restoring begins. openWindow must not undo a lock it did not set.
        UWindow* createWindow(CmObject* context) override
        {
            UWindow* made = TestFactory::createWindow(context);
            made->setUpdateLocked(true);
            return made;
        }
    };
    auto* locked = new LockedFactory("Locked", u"locked");
    UWindow* kept = locked->openWindow(&state, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->isUpdateLocked());
    EXPECT_FALSE(kept->hasState(UWindow::kDrawn));
    // This factory was made here and not by addFactory, so the test takes it out of the manager
    // and drops its own reference itself.
    manager->removeFactory(locked);
    locked->releaseRef();
}

// A plug-in's factory: its windows are the host's UWindows (or, when told,
// an object that is no window).
class PlugFactory : public Veltraxon::IWindowFactory
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The count is only recorded, and release deletes nothing, because the tests keep these
    // factories on the stack.
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    const char8* getID() override { return id; }
    tresult ownsWindow(Veltraxon::IWindow* window, Veltraxon::FUnknown*) override
    {
        // Without the null check a null window would equal the initial null in owned and be
        // claimed.
        return window && window == owned ? Veltraxon::kResultOk : Veltraxon::kResultFalse;
    }
    Veltraxon::FUnknown* createWindow(Veltraxon::FUnknown*) override
    {
        if (answerNoWindow) return static_cast<Veltraxon::IAttributes*>(new FAttributes);
        auto* window = new TestWindow(URect(0, 0, 40, 40), u"plug");
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        // The extra reference goes with the returned interface, so the caller has one to give back
        // besides the one the desktop needs.
        window->addRef();
        return window->getIWindow();
    }
    const char8* id = "PlugWindows";
    Veltraxon::IWindow* owned = nullptr;
    bool answerNoWindow = false;
    // Starts at 1 for the test's own hold. A value of 2 after registering therefore means exactly
    // one reference taken by the host.
    uint32 references = 1;
};

TEST_F(WindowFactoryTest, PlugInsRegisterAndUnregisterTheirFactoriesThroughTheHostClass)
{
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* first = FHostClasses::getInstance(Veltraxon::IWindowManager::iid);
    Veltraxon::FUnknown* second = FHostClasses::getInstance(Veltraxon::IWindowManager::iid);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second) << "a new manager face per request";
    second->release();
    Veltraxon::IWindowManager* face = nullptr;
    // The queried interface carries its own reference, so it stays valid after first is released
    // and needs a release of its own at the end.
    ASSERT_EQ(first->queryInterface(Veltraxon::IWindowManager::iid, reinterpret_cast<void**>(&face)),
              Veltraxon::kResultOk);
    first->release();

    PlugFactory plug;
    EXPECT_EQ(face->registerWindowFactory(&plug), Veltraxon::kResultOk);
    EXPECT_EQ(face->registerWindowFactory(nullptr), Veltraxon::kResultOk);
    EXPECT_EQ(plug.references, 2u) << "the wrapper holds the plug-in's factory";
    auto* wrapper = static_cast<UPlugWindowFactory*>(manager->findFactory("PlugWindows"));
    ASSERT_NE(wrapper, nullptr);

    UWindow* window = wrapper->createWindow(nullptr);
    ASSERT_NE(window, nullptr);
    // owned is still null here, so the plug-in disowns even a window it made itself. Ownership is
    // asked of the plug-in, not remembered by the wrapper.
    EXPECT_FALSE(wrapper->ownsWindowForContext(window, nullptr));
    plug.owned = window->getIWindow();
    EXPECT_TRUE(wrapper->ownsWindowForContext(window, nullptr)) << "0 means yes";
    FAttributes state;
    EXPECT_TRUE(wrapper->storeWindow(window, &state, nullptr));
    plug.answerNoWindow = true;
    EXPECT_EQ(wrapper->createWindow(nullptr), nullptr) << "an object that is no UWindow is no window";

    EXPECT_EQ(face->unregisterWindowFactory(&plug), Veltraxon::kResultOk);
    EXPECT_EQ(manager->findFactory("PlugWindows"), nullptr);
    EXPECT_EQ(plug.references, 1u);
    EXPECT_EQ(face->unregisterWindowFactory(&plug), Veltraxon::kResultFalse) << "no longer registered";

    // A factory without an identifier owns nothing and is never found.
    PlugFactory anonymous;
    anonymous.id = nullptr;
    face->registerWindowFactory(&anonymous);
    EXPECT_EQ(face->unregisterWindowFactory(&anonymous), Veltraxon::kResultFalse);
    // plug.owned still names this window, but plug is unregistered and the anonymous factory owns
    // nothing, so no factory answers for it.
    EXPECT_EQ(manager->findFactoryForWindow(window), nullptr);
    face->release();
    // Its wrapper goes with the manager, while the factory still lives.
    UWindowManager::destroyInstance();
    EXPECT_EQ(anonymous.references, 1u);
    // destroyInstance left the fixture's pointer dangling. It is fetched again so that whatever
    // runs after the test body finds a live manager.
    manager = UWindowManager::instance();
}

} // namespace
