// The browser controllers' fixed patterns: the browser's faces count on one
// reference count and answer one another; it makes its sub-controllers
// into its controller list, takes a configuration through its browser
// face, is made by class name and by the host classes, and copies onto
// sub-controllers of its own. The select controllers, the apply state and
// the browser's window factory answer their identity and copy as listed.

#include "media/browser/inspectorcontroller.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/mediabrowserfactory.h"
#include "media/browser/medialistcontroller.h"
#include "media/browser/medialistdef.h"
#include "media/browser/selectcontroller.h"
#include "media/filters/valuelistfiltercontroller.h"

#include "audio/media/mediabrowserconfiguration.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fclass.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/windows/uwindowmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace
{

using WzMedia::IKarnbox;
using WzMedia::MediaBrowserConfiguration;
using WzMedia::MediaBrowserController;

// Asks any face for the browser face. A successful query adds a reference, so every non-null
// answer must be paired with one release() by the caller. Null comes back both for a null argument
// and for an object that refuses the interface, and then nothing is owed.
IKarnbox* karnboxOf(Veltraxon::FUnknown* unknown)
{
    void* face = nullptr;
    if (!unknown || unknown->queryInterface(IKarnbox::iid, &face) != Veltraxon::kResultOk) return nullptr;
    // The query wrote an IKarnbox pointer into the void pointer, so it may only be cast back to
    // that same type. With several bases, a cast to another one would give a wrong address.
    return static_cast<IKarnbox*>(face);
}

// Lets a test adapt to the classes linked into the program: a class without a registry record
// can't be made by name.
bool registered(const char* className)
{
    return FClassRegistry::instance()->find(className) != nullptr;
}

} // namespace

TEST(MediaBrowserControllerFaces, TheBrowserFaceAnswersTheSameObjectThroughEveryFace)
{
    // Made on the heap because the test ends by dropping the last reference, which destroys the
    // object.
    auto* browser = new MediaBrowserController;
    IKarnbox* direct = karnboxOf(static_cast<IKarnbox*>(browser));
    ASSERT_EQ(direct, static_cast<IKarnbox*>(browser));
    void* controllerFace = nullptr;
    ASSERT_EQ(browser->queryInterface(IController::iid, &controllerFace), Veltraxon::kResultOk);
    auto* controller = static_cast<IController*>(controllerFace);
    // This query takes a reference of its own although its result is only compared; the second
    // direct->release() below gives it back.
    EXPECT_EQ(karnboxOf(controller), direct) << "asked through its controller face";
    // One from construction, one for direct, one for controller and one from the comparison just
    // above: 1 + 3 = 4. A face with a separate count would show less here.
    EXPECT_EQ(browser->getRefCount(), 4) << "one count for every face";
    // A sub-controller found through the controller face is the browser's own.
    EXPECT_EQ(controller->queryValue("inspector"), static_cast<CmObject*>(browser->getInspector()));
    // Two releases through the same pointer are right, since both browser-face queries answered
    // this address. With the controller's release the count goes 4, 3, 2, 1.
    direct->release();
    direct->release();
    controller->release();
    EXPECT_EQ(browser->getRefCount(), 1);
    static_cast<IKarnbox*>(browser)->release(); // the last one, through the browser face
}

TEST(MediaBrowserControllerFaces, ItsIdentityEndsInTheEditController)
{
    MediaBrowserController browser;
    EXPECT_STREQ(browser.className(), "WzMedia::MediaBrowserController");
    // isA accepts the class itself and its ancestors, while isTypeOf below accepts the exact class
    // name only.
    for (const char* name : {"WzMedia::MediaBrowserController", "GEditController", "FController", "CmObject"})
        EXPECT_TRUE(browser.isA(name)) << name;
    EXPECT_TRUE(browser.isTypeOf("WzMedia::MediaBrowserController"));
    EXPECT_FALSE(browser.isTypeOf("WzMedia::MediaBrowserControllers")) << "a longer name never matches";
    // A shorter name that is a prefix of the real one must fail as well, so the comparison has to
    // cover both strings to their ends.
    EXPECT_FALSE(browser.isTypeOf("WzMedia::MediaBrowser"));
    EXPECT_FALSE(browser.isA("WzMedia::PPreviewContainer"));
}

TEST(MediaBrowserControllerSubControllers, TheListHoldsEachOnceWithTheOnlyReference)
{
    MediaBrowserController browser;
    struct Expected
    {
        const char* name;
        const char* className;
        // When false, the lookup must answer null rather than an empty placeholder.
        bool made; // the tree and the filter controllers only where the program has them
    };
    const Expected expected[] = {
        {"mediaTree", "WzMedia::MediaTreeController", registered("WzMedia::MediaTreeController")},
        {"inspector", "WzMedia::InspectorController", true},
        {"mediaList", "WzMedia::MediaListController", true},
        {"filter", "WzMedia::FilterController", registered("WzMedia::FilterController")},
        {"mediaPreview", "WzMedia::PPreviewContainer", true},
    };
    int32 made = 0;
    for (const Expected& each : expected)
    {
        SCOPED_TRACE(each.name);
        FController* found = browser.findSubController(each.name);
        if (!each.made)
        {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        // Counted while walking the table so that the total can be checked afterwards: 3 with
        // neither optional class registered, 5 with both.
        ++made;
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->className(), each.className);
        EXPECT_EQ(found->getRefCount(), 1) << "the list's reference alone";
    }
    // Catches what the lookups by name can't: a controller listed twice or one the table doesn't
    // know.
    EXPECT_EQ(browser.countSubControllers(), made);
    // The browser doesn't find itself under this name; it is the name by which a select controller
    // hands out its browser.
    EXPECT_EQ(browser.findSubController("mediaBrowser"), nullptr);
    EXPECT_EQ(browser.findSubController(""), nullptr);
    EXPECT_EQ(browser.findSubController(nullptr), nullptr);
    // The getters and the list must lead to the same objects, otherwise a caller of one would work
    // on a different controller than a caller of the other.
    EXPECT_EQ(browser.findSubController("inspector"), static_cast<FController*>(browser.getInspector()));
    EXPECT_EQ(browser.findSubController("mediaList"), static_cast<FController*>(browser.getMediaList()));
    EXPECT_EQ(browser.findSubController("mediaPreview"), static_cast<FController*>(browser.getMediaPreview()));
}

namespace
{

// Holds a browser weakly, as an import waiting for its files does: on the
// browser's notice of its end (code 2) it forgets the browser and stays
// registered.
class WeakBrowserHolder : public CmObject
{
public:
    using CmObject::update;
    // Records every code before looking at the sender, so that a notice from an unexpected object
    // shows up in the list too. Only code 2 from the held browser clears the pointer; comparing
    // addresses is enough, the sender isn't dereferenced.
    void update(CmObject* sender, int32 code) override
    {
        heard.push_back(code);
        if (code == 2 && sender == browser) browser = nullptr;
    }
    CmObject* clone() const override { return nullptr; }

    CmObject* browser = nullptr;
    // Kept as a list rather than a flag so that a repeated notice is visible: {2} is one end, {2,
    // 2} would be two.
    std::vector<int32> heard;
};

} // namespace

// The allocator may put a new browser where a closed one was: the dependents
// of the closed one (freed since, in the program) must not hear the new one.
TEST(MediaBrowserControllerEnd, ItsDependentsHearNothingOfALaterBrowserAtItsAddress)
{
    // Own storage makes the address reuse certain instead of leaving it to the allocator. The
    // alignment is needed because a plain byte array promises none for the class.
    alignas(MediaBrowserController) unsigned char storage[sizeof(MediaBrowserController)];
    auto* first = new (storage) MediaBrowserController;
    auto* holder = new WeakBrowserHolder;
    holder->browser = first;
    first->addDependent(holder);
    // An object made by placement new is ended by calling its destructor; delete would try to free
    // the stack array. The holder gets its notice during this call.
    first->~MediaBrowserController();
    EXPECT_EQ(holder->heard, std::vector<int32>{2});
    EXPECT_EQ(holder->browser, nullptr);

    auto* second = new (storage) MediaBrowserController;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    // If the first browser's end had left the holder registered under this address, this
    // destructor would reach it and heard would become {2, 2}.
    second->~MediaBrowserController();
    EXPECT_EQ(holder->heard, std::vector<int32>{2}) << "the end of the second browser is not the holder's business";
    holder->releaseRef();
}

TEST(MediaBrowserControllerConfiguration, TheBrowserFaceTakesAConfigurationAndIgnoresAnythingElse)
{
    auto* browser = new MediaBrowserController;
    // Lives on the stack with its one initial reference, so whoever keeps more than a copy of it
    // would hold a dangling pointer after the test.
    MediaBrowserConfiguration given("TrackPresets");
    given.folder = "/presets";
    given.fixedMediaType = "TrackPreset";
    IKarnbox* face = karnboxOf(static_cast<IKarnbox*>(browser));
    // The cast picks the configuration's interface face, which is what the browser's face accepts.
    face->setConfiguration(static_cast<WzMedia::IKarnboxConfiguration*>(&given));
    EXPECT_EQ(browser->getConfiguration().name, "TrackPresets");
    EXPECT_EQ(browser->getConfiguration().folder, "/presets");
    EXPECT_EQ(given.getRefCount(), 1) << "a copy is kept, not the caller's";
    // Another browser is no configuration, nor is nothing.
    auto* other = new MediaBrowserController;
    // A valid object of the wrong kind. The call must leave the earlier configuration in place and
    // give back any reference it took while asking, hence the count of 1 below.
    face->setConfiguration(static_cast<IKarnbox*>(other));
    face->setConfiguration(nullptr);
    EXPECT_EQ(browser->getConfiguration().name, "TrackPresets");
    EXPECT_EQ(other->getRefCount(), 1);
    other->releaseRef();
    // Gives back the reference from karnboxOf; the one from construction goes with releaseRef() on
    // the next line.
    face->release();
    browser->releaseRef();
}

namespace
{

// An observer of the browser's locations, counting on its own count.
class LocationWatcher : public WzMedia::IMediaLocationObserver, public CmObject
{
public:
    // Answers the observer interface itself and leaves every other identifier to CmObject. The
    // reference is added before the pointer is handed out, as the caller will release it.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (!Veltraxon::iidEqual(iid, IMediaLocationObserver::iid)) return CmObject::queryInterface(iid, obj);
        addRef();
        *obj = static_cast<IMediaLocationObserver*>(this);
        return Veltraxon::kResultOk;
    }
    // This and release() forward to CmObject's count, so that references taken through the
    // observer face and through the object add up in one place. With two counts, one side could
    // destroy the object while the other still held it.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    // Ignores the location and gives a fixed answer; the test needs the watcher only for its
    // interface.
    int32 onLocationChanged(const char16*, CmContainer&, bool, bool, const std::atomic<bool>*) override
    {
        return kNothingCached;
    }
};

} // namespace

TEST(MediaBrowserControllerObservers, OnlyObjectsWithTheObserverFaceBecomeLocationObservers)
{
    auto* watcher = new LocationWatcher;
    // The conversion starts from the watcher's interface pointer and returns a counted one: 1 from
    // construction + 1 for the caller = 2.
    WzMedia::IMediaLocationObserver* observer =
        MediaBrowserController::toLocationObserver(static_cast<WzMedia::IMediaLocationObserver*>(watcher));
    EXPECT_EQ(observer, static_cast<WzMedia::IMediaLocationObserver*>(watcher));
    EXPECT_EQ(watcher->getRefCount(), 2) << "the caller's reference";
    observer->release();
    watcher->releaseRef();
    auto* browser = new MediaBrowserController;
    // The browser has no observer face, so the answer is null and its count must still be 1
    // afterwards.
    EXPECT_EQ(MediaBrowserController::toLocationObserver(static_cast<IKarnbox*>(browser)), nullptr);
    EXPECT_EQ(browser->getRefCount(), 1);
    browser->releaseRef();
    EXPECT_EQ(MediaBrowserController::toLocationObserver(nullptr), nullptr);
}

TEST(MediaBrowserControllerCreation, TheRegistryAndTheHostClassesMakeNewBrowsers)
{
    FClass* record = FClassRegistry::instance()->find("WzMedia::MediaBrowserController");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->getParent(), nullptr);
    // The registry names CmObject as the direct parent, although isA also accepts GEditController
    // and FController. The record's parent and the identity answers are separate information and
    // must not be derived from each other.
    EXPECT_STREQ(record->getParent()->getName(), "CmObject");
    CmObject* made = record->createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->className(), "WzMedia::MediaBrowserController");
    // The registry returns a plain CmObject pointer; the dynamic cast shows that a real edit
    // controller stands behind it, not just a matching name.
    EXPECT_NE(dynamic_cast<GEditController*>(made), nullptr);
    made->releaseRef();

    // Has to run before getInstance(), so that the makers are entered by the time a class is asked
    // for by interface.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* first = FHostClasses::getInstance(IKarnbox::iid);
    Veltraxon::FUnknown* second = FHostClasses::getInstance(IKarnbox::iid);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "a new browser every time";
    EXPECT_EQ(karnboxOf(first), first) << "answered through its browser face";
    // first carries two references, one from getInstance() and one from the karnboxOf comparison
    // above; second has only the former.
    first->release();
    first->release();
    second->release();
}

TEST(MediaBrowserControllerCopies, ACopyKeepsTheConfigurationWithSubControllersOfItsOwn)
{
    MediaBrowserConfiguration given("AddTrack");
    given.folder = "/content";
    auto* original = new MediaBrowserController(given);
    FMessage reset("Reset State");
    // Sent before cloning, so that the original has state beyond its configuration which the copy
    // must take over.
    original->notify(reset);
    auto* copy = static_cast<MediaBrowserController*>(original->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getRefCount(), 1);
    EXPECT_EQ(copy->getMessages(), std::vector<std::string>{"Reset State"});
    // Shared sub-controllers would let an edit in one browser show up in the other.
    EXPECT_NE(copy->getInspector(), original->getInspector());
    EXPECT_NE(copy->getMediaPreview(), original->getMediaPreview());
    EXPECT_EQ(copy->countSubControllers(), original->countSubControllers());
    // The original goes before the copy's configuration is read: the remaining checks pass only if
    // the copy doesn't lean on anything the original owned.
    original->releaseRef();
    EXPECT_EQ(copy->getConfiguration().name, "AddTrack");
    EXPECT_EQ(copy->getConfiguration().folder, "/content");
    EXPECT_EQ(copy->findSubController("inspector")->getRefCount(), 1);
    copy->releaseRef();
}

// ---------------------------------------------------------------------------
// The select controllers and the window factory

TEST(SelectControllers, TheirIdentityAsksTheParentsInTurn)
{
    WzMedia::SelectController select;
    EXPECT_STREQ(select.className(), "WzMedia::SelectController");
    for (const char* name : {"WzMedia::SelectController", "WzMedia::SelectControllerBase", "FController", "CmObject"})
        EXPECT_TRUE(select.isA(name)) << name;
    // The parent's name passes isA above but fails here, where only the object's own class counts.
    EXPECT_FALSE(select.isTypeOf("WzMedia::SelectControllerBase"));
    WzMedia::SelectControllerBase base;
    EXPECT_STREQ(base.className(), "WzMedia::SelectControllerBase");
    EXPECT_FALSE(base.isA("WzMedia::SelectController"));
    EXPECT_FALSE(base.isTypeOf("WzMedia::SelectControllerBase2"));
}

TEST(SelectControllers, ACopyClonesTheValuesOntoItselfAndHoldsTheBrowserToo)
{
    // Must outlive both controllers, because they keep this pointer without counting it.
    MediaBrowserConfiguration configuration("SelectTrackTemplates");
    auto* original = new WzMedia::SelectController(&configuration);
    EXPECT_EQ(original->findSubController("other"), nullptr);
    // The first request makes the browser and later ones return the same object. Other names, such
    // as "other" above, answer null.
    FController* browser = original->findSubController("mediaBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(original->findSubController("mediaBrowser"), browser) << "made once";
    // Set before cloning so that the copy has a value to inherit that can be told apart from the 0
    // set later.
    original->findValue("select")->setValue(1);
    auto* copy = static_cast<WzMedia::SelectController*>(original->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "WzMedia::SelectController");
    EXPECT_EQ(copy->getConfiguration(), &configuration) << "the caller's, not counted";
    EXPECT_EQ(copy->getBrowser(), original->getBrowser());
    // One reference for the original and one for the copy. The browser is shared, unlike the
    // values, which are cloned.
    EXPECT_EQ(browser->getRefCount(), 2);
    UValue* copied = copy->findValue("select");
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, original->findValue("select"));
    EXPECT_EQ(copied->getController(), static_cast<CmObject*>(copy)) << "edits reach the copy";
    original->findValue("select")->setValue(0);
    EXPECT_EQ(copied->getValue(), 1) << "the copy keeps its value";
    ASSERT_NE(copy->findValue("tree"), nullptr);
    original->releaseRef();
    // Releasing the original takes away only its own share, 2 - 1 = 1, and the copy keeps the
    // browser alive.
    EXPECT_EQ(browser->getRefCount(), 1);
    EXPECT_EQ(copy->findSubController("mediaBrowser"), browser);
    copy->releaseRef();
}

TEST(MediaBrowserFactory, ItsIdentifierIsItsSecondNameAndItsCopyKeepsBoth)
{
    auto* factory = new WzMedia::MediaBrowserFactory(FString(u"Media Browser"), FString("MediaBrowser"));
    EXPECT_STREQ(factory->className(), "MediaBrowserFactory");
    EXPECT_TRUE(factory->isA("UWindowFactory"));
    EXPECT_FALSE(factory->isTypeOf("MediaBrowserFactoryX"));
    EXPECT_STREQ(factory->getID(), "MediaBrowser");
    // Holds even without a context or window to look at, so callers may pass null for both.
    EXPECT_TRUE(factory->ownsWindowForContext(nullptr, nullptr));
    auto* copy = static_cast<WzMedia::MediaBrowserFactory*>(factory->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(utf8Of(copy->getName()), "Media Browser");
    EXPECT_STREQ(copy->getID(), "MediaBrowser");
    // Removal comes before the release, so that the window manager can't be left with a pointer to
    // a destroyed factory. The copy gets the same treatment below.
    UWindowManager::instance()->removeFactory(factory);
    factory->releaseRef();
    // Asked again after the original is gone: the identifier's text must belong to the copy.
    EXPECT_STREQ(copy->getID(), "MediaBrowser");
    UWindowManager::instance()->removeFactory(copy);
    copy->releaseRef();
    WzMedia::MediaBrowserFactory nameless{FString(), FString()};
    // An empty identifier is reported as null, not as an empty string, so callers must check
    // before using it as text.
    EXPECT_EQ(nameless.getID(), nullptr);
    // Needed for a stack object too, before it goes out of scope.
    UWindowManager::instance()->removeFactory(&nameless);
}

TEST(MediaBrowserClassIdentity, TheListAndInspectorClassesAnswerTheirNamesAndParents)
{
    auto* list = new WzMedia::MediaListController;
    auto* definition = new WzMedia::MediaListDef(list, 0);
    auto* bitmap = new WzMedia::MediaListBitmapDef(list, 1);
    auto* inspector = new WzMedia::InspectorController;
    WzMedia::MatrixViewer viewer;
    struct Row
    {
        const CmObject* object;
        const char* name;
        std::vector<const char*> accepted;
        // A class name that isA must reject, picked from a neighbouring class so that a too
        // generous answer is noticed.
        const char* refused;
    };
    const Row rows[] = {
        {list, "WzMedia::MediaListController", {"FController", "CmObject"}, "UMatrixDef"},
        {definition, "WzMedia::MediaListDef", {"UMatrixDef", "CmObject"}, "FController"},
        // The bitmap variant is a list definition by every identity answer.
        {bitmap, "WzMedia::MediaListDef", {"UMatrixDef", "CmObject"}, "WzMedia::MediaListBitmapDef"},
        {inspector, "WzMedia::InspectorController", {"FController", "CmObject"}, "WzMedia::MediaListController"},
        {&viewer, "WzMedia::MatrixViewer", {"CmObject"}, "FController"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.object->className(), row.name);
        EXPECT_TRUE(row.object->isTypeOf(row.name));
        EXPECT_FALSE(row.object->isTypeOf((std::string(row.name) + "2").c_str())) << "a longer name never matches";
        EXPECT_TRUE(row.object->isA(row.name));
        // Ancestors further up are listed as well as the direct parent, so a break anywhere in the
        // chain fails here.
        for (const char* parent : row.accepted) EXPECT_TRUE(row.object->isA(parent)) << parent;
        EXPECT_FALSE(row.object->isA(row.refused));
    }
    // Both definitions were made with the list, so they are released before it. The viewer is a
    // stack object and needs no release.
    bitmap->releaseRef();
    definition->releaseRef();
    inspector->releaseRef();
    list->releaseRef();
}
