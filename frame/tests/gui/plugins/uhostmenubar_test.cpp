// Host classes of plug-ins: menu items through IHostMenuBar, the list and
// the comparer, reached through the plug-in context's host classes.
#include "gui/plugins/uhostmenubar.h"

#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "gui/application/gapplication.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/imenu.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/plugins/uplugincontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// The tests reach the host classes as a plug-in does, by asking the plug-in context for an
// interface identifier, and then check what the calls did to real host objects. The fixture hangs
// a menu with known items into the controller singleton, and the menu tests insert through
// IHostMenuBar and read the titles back. The list and comparer tests need no menu and use small
// stack objects that count their references. Registrars must run before the first createInstance,
// and the singletons are put back in TearDown because later tests share them.
class HostMenuBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FHostClasses::runRegistrars();
        application = new GApplication(GApplication::kNoPlatform, u"Quivra");
        bar = new UMenuBar;
        menu = new UMenu(u"Plug-ins");
        // The markers are the items titled exactly "~-~", at index 1 and index 4, so their
        // ordinals are 0 and 1. The title with a trailing blank at index 3 tests that the
        // comparison is exact.
        for (const char16* title : {u"First", u"~-~", u"Second", u"~-~ ", u"~-~", u"Last"})
            menu->addCommandItem(title, 0, nullptr);
        bar->addMenu(menu);
        UController::instance().setMenuBar(bar);
        void* obj = nullptr;
        UPluginContext::instance().createInstance(IHostMenuBar::iid.toTUID(), &obj);
        host = static_cast<IHostMenuBar*>(obj);
    }
    void TearDown() override
    {
        if (host) host->release();
        // The quit flag lives in the controller singleton, and while it is set removals do
        // nothing, so it must not stay set for the next test.
        UController::instance().setQuitRequested(false);
        // The controller lets go of the menu bar before the bar's own reference is released.
        UController::instance().setMenuBar(nullptr);
        bar->release();
        delete application;
        // Commands are registered with a global manager, and the check that "Three" is unknown
        // depends on a clean category.
        GCommandManager::instance().removeCommands("HostMenuBar");
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (int32 i = 0; i < menu->getItemCount(); ++i)
        {
            String title(menu->getItem(i)->getTitle());
            out.push_back(title.text8() ? title.text8() : "");
        }
        return out;
    }
    GApplication* application = nullptr;
    UMenuBar* bar = nullptr;
    UMenu* menu = nullptr;
    IHostMenuBar* host = nullptr;
};

// Counts its references; a plug-in object with two interfaces.
class HostListElement : public FUnknown
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<FUnknown*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    // Reaching zero deletes nothing, so the object can live on the stack and its count can still
    // be read.
    uint32 release() override { return static_cast<uint32>(--references); }
    int references = 1;
};

// It has an address of its own but forwards queries and counting to its owner. Asking it for
// FUnknown therefore gives the owner's pointer, which is how two faces of one object can be
// recognised.
class HostListSecondFace : public FUnknown
{
public:
    explicit HostListSecondFace(HostListElement& owner) : owner(owner) {}
    tresult queryInterface(const TUID iid, void** obj) override { return owner.queryInterface(iid, obj); }
    uint32 addRef() override { return owner.addRef(); }
    uint32 release() override { return owner.release(); }
    HostListElement& owner;
};

} // namespace

TEST_F(HostMenuBarTest, ItemsGoAtTheMarkersAndCarryTheirIdentifier)
{
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->insertCommandItem(7, "plug-INS", "At Second Marker", 1, "HostMenuBar", "One"), kResultOk)
        << "the menu's title in other letter case";
    // The "~-~ " item is no marker: ordinal 1 is the marker at index 4.
    EXPECT_EQ(titles(), (std::vector<std::string>{"First", "~-~", "Second", "~-~ ", "At Second Marker", "~-~",
                                                  "Last"}));
    // Ordinal 2 would need a third marker. The largest 32-bit identifier also tests the item's
    // name, which must be the unsigned number 4294967295 and not -1.
    EXPECT_EQ(host->insertCommandItem(0xFFFFFFFF, "Plug-ins", "Appended", 2, "HostMenuBar", "Two"), kResultOk);
    EXPECT_EQ(titles().back(), "Appended") << "no third marker: appended";
    UCommandMenuItem* last = menu->getItem(menu->getItemCount() - 1);
    EXPECT_TRUE(last->getName() == "4294967295");
    // The new item took index 4 and pushed its marker to index 5, so the marker can be used again.
    EXPECT_TRUE(menu->getItem(4)->getName() == "7");
    GCommand* command = GCommandManager::instance().findCommand("HostMenuBar", "One");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->getFlags(), GCommand::kEnabled) << "flags 3 become 1";

    const int32 before = menu->getItemCount();
    // The menu is looked up before anything is created: a wrong title leaves the item count as it
    // was and registers no command.
    EXPECT_EQ(host->insertCommandItem(8, "Nowhere", "X", 0, "HostMenuBar", "Three"), kInvalidArgument);
    EXPECT_EQ(menu->getItemCount(), before);
    EXPECT_EQ(GCommandManager::instance().findCommand("HostMenuBar", "Three"), nullptr)
        << "no command for an unknown menu";
}

TEST_F(HostMenuBarTest, OneRemovalTakesEveryItemOfTheIdentifierUnlessQuitting)
{
    void* obj = nullptr;
    ASSERT_EQ(UPluginContext::instance().createInstance(IHostMenuBar::iid.toTUID(), &obj), kResultOk);
    auto* other = static_cast<IHostMenuBar*>(obj);
    EXPECT_NE(other, host) << "a new object per request";
    host->insertCommandItem(42, "Plug-ins", "Mine", 0, "HostMenuBar", "Mine");
    // Identifier 42 is used through two separate host objects, so the removal below must go by
    // identifier and not by which object inserted the item. The ordinal -1 names no marker, and
    // the item goes to the end.
    other->insertCommandItem(42, "Plug-ins", "Theirs", -1, "HostMenuBar", "Theirs");
    host->insertCommandItem(43, "Plug-ins", "Kept", -1, "HostMenuBar", "Kept");
    const int32 count = menu->getItemCount();

    UController::instance().setQuitRequested(true);
    EXPECT_EQ(host->removeCommandItems(42), kResultOk);
    EXPECT_EQ(menu->getItemCount(), count) << "nothing removed while quitting";
    UController::instance().setQuitRequested(false);
    EXPECT_EQ(host->removeCommandItems(42), kResultOk);
    // One call takes both items with 42, and the item with 43 stays as the last.
    EXPECT_EQ(menu->getItemCount(), count - 2);
    EXPECT_EQ(titles().back(), "Kept");
    other->release();
}

TEST_F(HostMenuBarTest, WithoutApplicationOrMenuBarTheAnswerIsFour)
{
    UController::instance().setMenuBar(nullptr);
    EXPECT_EQ(host->insertCommandItem(1, "Plug-ins", "X", 0, "HostMenuBar", "X"), 4);
    EXPECT_EQ(host->removeCommandItems(1), 4);
    // The pointer starts with a value that is not null, so the check shows that a failed query
    // writes null.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(host->queryInterface(IMenuBar::iid.toTUID(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    UController::instance().setMenuBar(bar);
    ASSERT_EQ(host->queryInterface(IMenuBar::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IMenuBar*>(bar));
    // The query handed out a reference to the bar, which is returned here; the fixture still holds
    // its own.
    static_cast<IMenuBar*>(obj)->release();

    // Having some application is not enough: the insertion is refused with a plain UApplication
    // and again with none, though the menu bar is in place both times.
    delete application;
    application = nullptr;
    auto* plain = new UApplication(UApplication::kNoPlatform, u"Plain");
    EXPECT_EQ(host->insertCommandItem(1, "Plug-ins", "X", 0, "HostMenuBar", "X"), 4)
        << "an application that is no document application";
    delete plain;
    EXPECT_EQ(host->insertCommandItem(1, "Plug-ins", "X", 0, "HostMenuBar", "X"), 4) << "no application";
    // An application is put back so that TearDown finds the same state as after the other tests.
    application = new GApplication(GApplication::kNoPlatform, u"Quivra");
}

TEST(HostListTest, ElementsAreHeldOnceEachAndCopiesHoldTheirOwn)
{
    HostListElement a, b;
    {
        UHostList list;
        EXPECT_EQ(list.getAt(-1), nullptr);
        EXPECT_EQ(list.getAt(0), nullptr);
        list.add(&a);
        list.add(&b);
        list.add(&a);
        list.add(nullptr);
        EXPECT_EQ(list.getCount(), 3);
        // Each entry holds a reference of its own: the first one plus two entries for the same
        // object make 3. The copy adds two more for this object and one for the other.
        EXPECT_EQ(a.references, 3);
        EXPECT_EQ(list.getAt(3), nullptr);
        {
            UHostList copy(list);
            EXPECT_EQ(a.references, 5);
            EXPECT_EQ(b.references, 3);
        }
        EXPECT_EQ(a.references, 3) << "the copy released its own";
        // The entries a, b, a become b, a, and one reference is given back.
        list.remove(&a);
        EXPECT_EQ(list.getCount(), 2);
        EXPECT_EQ(list.getAt(0), &b) << "only the first occurrence went";
        EXPECT_EQ(list.getAt(1), &a);
        EXPECT_EQ(a.references, 2);
        HostListElement stranger;
        // Removing an object that is not in the list must not release it, or its owner's count
        // would end up too low.
        list.remove(&stranger);
        EXPECT_EQ(stranger.references, 1);
        EXPECT_EQ(list.getCount(), 2);
    }
    EXPECT_EQ(a.references, 1) << "destruction released each element once";
    EXPECT_EQ(b.references, 1);
}

TEST(HostComparerTest, IdentityThroughTheRootAndOrderOfHostObjects)
{
    FHostClasses::runRegistrars();
    void* obj = nullptr;
    ASSERT_EQ(UPluginContext::instance().createInstance(IComparer::iid.toTUID(), &obj), kResultOk);
    auto* comparer = static_cast<IComparer*>(obj);
    EXPECT_EQ(comparer, static_cast<IComparer*>(&UComparer::instance())) << "one static comparer";
    // Both calls answer 1 because the comparer is a static object whose lifetime does not depend
    // on counting.
    EXPECT_EQ(comparer->addRef(), 1u);
    EXPECT_EQ(comparer->release(), 1u);

    HostListElement plug;
    HostListSecondFace face(plug);
    // The two addresses differ. Both are asked for FUnknown, and the answers are the same pointer.
    EXPECT_EQ(comparer->isEqual(&plug, &face), kResultOk) << "two faces of one plug-in object";
    EXPECT_EQ(plug.references, 1) << "the answers were released";
    HostListElement other;
    EXPECT_EQ(comparer->isEqual(&plug, &other), kResultFalse);

    auto* first = new UHostList;
    auto* second = new UHostList;
    EXPECT_EQ(comparer->isEqual(static_cast<IList*>(first), static_cast<IList*>(first)), kResultOk);
    EXPECT_EQ(comparer->isEqual(static_cast<IList*>(first), static_cast<IList*>(second)), kResultFalse);
    int32 order = 99;
    // A missing result pointer is refused, and so is an object that is not the host's, even when
    // the other one is. The 99 then shows that a refused call writes nothing.
    EXPECT_EQ(comparer->compare(static_cast<IList*>(first), static_cast<IList*>(second), nullptr), kInvalidArgument);
    EXPECT_EQ(comparer->compare(&plug, static_cast<IList*>(second), &order), kInvalidArgument);
    EXPECT_EQ(order, 99) << "nothing touched";
    EXPECT_EQ(comparer->compare(static_cast<IList*>(first), static_cast<IList*>(first), &order), kResultOk);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(comparer->compare(static_cast<IList*>(first), static_cast<IList*>(second), &order), kResultOk);
    // No fixed order is expected between two new lists; the comparer only has to report what the
    // objects' own compare says.
    EXPECT_EQ(order, first->compare(second));
    first->release();
    second->release();
}
