/*
 * Checks which node a track may be moved into and in which order a track, its sub-tracks and its
 * automation are gathered into one flat list. The second half drives the registries that find,
 * apply and make tracks from templates through handlers, hooks and configurators. The tree tests
 * build a small hierarchy on the fixture and compare the gathered elements by pointer. The
 * registries are shared by the whole process and are handed the addresses of local objects here,
 * so a test takes its own entries out before it returns. The shut-down of all registries runs in a
 * child process for the same reason.
 */
#include "editors/tracklist/ptracktreehelpers.h"

#include "tessel/tests/editors/timeview/eventviewtesting.h"
#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "audio/media/pattributes.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "model/automation/mautomationnode.h"
#include "model/tracks/itracktemplatehook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace TrackListTesting;

class TrackTreeTest : public TrackListTest
{
protected:
    // Hangs a new automation node with the given number of lanes on the track. The returned
    // pointer is borrowed and lives as long as the track keeps the node. When `made` is given, the
    // lanes are appended to it in the order of insertion, which is the order the walk is compared
    // with.
    MAutomationNode* addAutomation(MTrackEvent* track, int32 lanes, std::vector<MEvent*>* made = nullptr)
    {
        auto* node = new MAutomationNode(u"Automation");
        EXPECT_TRUE(track->setAutomationNode(node));
        // Gives up the reference from the creation. From here on the track's reference alone keeps
        // the node, so callers must not release it.
        node->releaseRef();
        for (int32 i = 0; i < lanes; ++i)
        {
            auto* lane = new MAutomationTrackEvent;
            insertTrack(node, lane);
            if (made) made->push_back(lane);
        }
        return node;
    }
    // Copies the result of the walk into a vector, so that one comparison covers the number, the
    // identity and the order of the elements.
    static std::vector<MEvent*> collected(MEvent* track)
    {
        CmLinkedList list;
        // The list dies at the end of this function while the tree still holds the tracks, so it
        // may only borrow them.
        list.ownership = 0;
        collectTrackAndSubTracks(track, list);
        std::vector<MEvent*> out;
        for (int32 i = 0; i < list.count(); ++i)
            out.push_back(static_cast<MEvent*>(list.at(i)));
        return out;
    }
};

// The folder's list and the top level are both track lists, so a track may go from one to the
// other. For an automation track the class is not enough: `foreign` is an automation node just as
// `own` is, and still refuses the lane of `own`.
TEST_F(TrackTreeTest, ATrackMovesOnlyIntoANodeOfTheClassThatHoldsItNow)
{
    TestTrack* audio = addTrack(u"Audio");
    TestFolder* folder = addFolder(u"Folder");
    TestTrack* other = addTrack(u"Other");
    std::vector<MEvent*> lanes;
    MAutomationNode* own = addAutomation(audio, 1, &lanes);
    // This node stays without lanes, so a refusal cannot come from anything it already holds.
    MAutomationNode* foreign = addAutomation(other, 0);
    MEvent* lane = lanes[0];
    const struct
    {
        MDataNode* node;
        MEvent* track;
        bool allowed;
        const char* what;
    } cases[] = {
        {folder->getChildNode(), audio, true, "a top-level track into a folder's list"},
        {top(), audio, true, "a top-level track into the top level"},
        {own, audio, false, "a track into an automation node"},
        {foreign, audio, false, "a track into another track's automation node"},
        {own, lane, true, "an automation track within its own node"},
        {foreign, lane, false, "an automation track into another track's node"},
        {top(), lane, false, "an automation track into a track list"},
        {folder->getChildNode(), lane, false, "an automation track into a folder's list"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canMoveTrackIntoNode(c.node, c.track), c.allowed) << c.what;
}

TEST_F(TrackTreeTest, ATrackComesWithItsSubTracksThenItsAutomationDepthFirst)
{
    TestFolder* folder = addFolder(u"F");
    TestTrack* a = addTrack(u"A", folder->getChildNode());
    TestTrack* b = addTrack(u"B", folder->getChildNode());
    std::vector<MEvent*> x, y;
    addAutomation(a, 1, &x);
    addAutomation(folder, 1, &y);
    // A lane follows its own track at once, so `x[0]` stands between `a` and `b`. The folder's
    // lane `y[0]` waits until both children are done.
    EXPECT_EQ(collected(folder), (std::vector<MEvent*>{folder, a, x[0], b, y[0]}));

    // An audio track contributes itself and its automation, not its events.
    TestTrack* audio = addTrack(u"Audio");
    // If the walk took events, this one would show up in the result between the track and its
    // first lane.
    insertTrack(audio->getChildNode(), new EventViewTesting::ViewEvent);
    std::vector<MEvent*> lanes;
    addAutomation(audio, 2, &lanes);
    EXPECT_EQ(collected(audio), (std::vector<MEvent*>{audio, lanes[0], lanes[1]}));
}

// The order of the two insertions carries the test: the event goes in first and the track behind
// it. A walk that merely skipped the event would find one track, one that stops there finds none.
TEST_F(TrackTreeTest, TheWalkOfANodeEndsAtItsFirstElementThatIsNoTrack)
{
    TestTrack* holder = addTrack(u"Holder");
    insertTrack(holder->getChildNode(), new EventViewTesting::ViewEvent);
    insertTrack(holder->getChildNode(), new MAutomationTrackEvent);
    CmLinkedList list;
    list.ownership = 0;
    collectTracksOfNode(holder->getChildNode(), list);
    EXPECT_EQ(list.count(), 0) << "a track after the first event is not reached";
}

// A node whose accessor the test can watch, and a list that throws on its
// second element.
class WatchedList : public MTrackList
{
public:
    // Keeps a reference of its own to the latest accessor, so that its count can still be read
    // after the walk has let go of it. The reference to an earlier accessor is given back, and a
    // null result leaves `last` null.
    MAccessor* createAccessor(int32 mode) override
    {
        MAccessor* made = MTrackList::createAccessor(mode);
        if (made) made->retain();
        if (last) last->releaseRef();
        last = made;
        return made;
    }
    ~WatchedList() override
    {
        // The body of this destructor runs before that of the base class, so the accessor is
        // dropped while the list it belongs to still exists.
        if (last) last->releaseRef();
    }
    MAccessor* last = nullptr;
};

class ThrowingList : public CmLinkedList
{
public:
    bool add(CmObject* object) override
    {
        // The first track passes with a count of 0, the second meets a count of 1 and throws. The
        // walk is thus broken off in the middle, with its accessor still in use.
        if (count() == 1) throw std::runtime_error("full");
        return CmLinkedList::add(object);
    }
};

TEST_F(TrackTreeTest, TheAccessorGoesWhenTheWalkThrows)
{
    // The node stands outside the fixture's tree and belongs to the test, which releases it at the
    // end.
    auto* node = new WatchedList;
    node->setRoot(root);
    addTrack(u"One", node);
    addTrack(u"Two", node);
    ThrowingList list;
    list.ownership = 0;
    EXPECT_THROW(collectTracksOfNode(node, list), std::runtime_error);
    ASSERT_NE(node->last, nullptr);
    // During the walk the accessor has two references, the walk's and the one `WatchedList` took.
    // The exception must cost the first of them, so 2 would mean that the walk left its own
    // behind.
    EXPECT_EQ(node->last->getRefCount(), 1) << "only the test's reference is left";
    node->releaseRef();
}

// ---------------------------------------------------------------------------
// The extraction hook through the host classes

class TestExtractHook : public CmObject
{
public:
    // The factory is a plain function without any state passed to it, so the count has to be
    // static. The test sets it to zero before use.
    static inline int32 made = 0;
};

// The new object carries its creation reference to whoever asked for it, which is why the test
// releases both instances.
Veltraxon::FUnknown* makeTestExtractHook()
{
    ++TestExtractHook::made;
    return new TestExtractHook;
}

TEST(TrackTemplateExtractHookClass, EachRequestMakesANewHook)
{
    static const Veltraxon::FUID kId = Veltraxon::FUID::fromHex("5E0C7A41B2D94F0C8A6E3D21F4B7C980");
    // Unset, whatever an earlier test of the process (a program start-up) set.
    setTrackTemplateExtractHookClass(nullptr, nullptr);
    TestExtractHook::made = 0;
    EXPECT_FALSE(registerTrackTemplateExtractHookClass()) << "nothing set yet";
    setTrackTemplateExtractHookClass(kId.toTUID(), makeTestExtractHook);
    ASSERT_TRUE(registerTrackTemplateExtractHookClass());
    Veltraxon::FUnknown* first = FHostClasses::getInstance(kId.toTUID());
    Veltraxon::FUnknown* second = FHostClasses::getInstance(kId.toTUID());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A shared instance would pass the two null checks above, but it would fail here and leave the
    // count at 1.
    EXPECT_NE(first, second);
    EXPECT_EQ(TestExtractHook::made, 2);
    first->release();
    second->release();
    setTrackTemplateExtractHookClass(nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// The registries

// A track template file of the test: its attributes, its answers, its calls.
class TestTemplateFile : public CmObject, public ITrackTemplateFile
{
public:
    const char* className() const override { return "TestTemplateFile"; }
    CmObject* clone() const override { return nullptr; }
    // Answers to the name of a template file although `className` says otherwise, so code that
    // asks by name takes this object for one. The null check must come first, as `strcmp` accepts
    // no null.
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "PTrackTemplateFile") == 0) || CmObject::isA(name);
    }
    // A null result stands for a template with no attribute list at all, which is a different case
    // from a list that lacks the media type.
    FAttributes* getTemplateAttributes() override { return withAttributes ? &attributes : nullptr; }
    bool apply(CmContainer*, bool) override
    {
        ++applied;
        return true;
    }
    // The answer depends on the number of tracks made: with `makes` at 0 nothing is added and the
    // call reports failure.
    bool createTracks(CmContainer* tracks) override
    {
        for (int32 i = 0; i < makes; ++i)
            tracks->add(new EventViewTesting::ViewEvent);
        return makes > 0;
    }

    FAttributes attributes;
    bool withAttributes = true;
    int32 makes = 1;
    int32 applied = 0;
};

class TestHandler : public ITrackTemplateFileHandler
{
public:
    // Only the pointer is kept, so the text must outlive the handler. The tests pass string
    // literals.
    explicit TestHandler(const char* type) : type(type) {}
    const char* getMediaType() override { return type; }
    void extractAttributes(FPath*, FAttributes&, WzMedia::IAttributes&) override {}
    const char* type;
};

class TestHook : public ITrackTemplateHook
{
public:
    // One switch decides for applying and for creating, whatever the object is. Nothing is added
    // to the container even on success, so these calls test only how the answer is passed on.
    bool applyToTrack(CmObject*, CmContainer*, bool) override { return accepts; }
    bool createTrack(CmObject*, CmContainer*, bool) override { return accepts; }
    bool loadIntoSlot(CmObject*, CmObject*) override { return false; }
    bool accepts = false;
};

TEST(TrackTemplateRegistries, AHandlerIsFoundByTheTemplatesWholeMediaType)
{
    // Media types of their own: the program's handlers serve the real ones.
    TestHandler audio("TrackPreset|TestAudio"), instrument("TrackPreset|TestInstrument");
    MTrackTemplatesManager& handlers = MTrackTemplatesManager::instance();
    handlers.addHandler(&audio);
    handlers.addHandler(&instrument);
    TestTemplateFile file;
    struct Case
    {
        const char* type; // null: no attribute
        ITrackTemplateFileHandler* found;
    };
    // The whole string has to match, including its case: "TrackPreset|testaudio" differs from a
    // registered type by case alone and "TrackPreset" is just its first part, yet both find
    // nothing.
    for (const Case c :
         {Case{"TrackPreset|TestInstrument", &instrument}, Case{"TrackPreset|TestAudio", &audio},
          Case{"TrackPreset|testaudio", nullptr}, Case{"TrackPreset", nullptr},
          Case{"TrackPreset|MIDI", nullptr}, Case{nullptr, nullptr}})
    {
        // The file is reused for each case. Without the removal, the case with no type would still
        // carry "TrackPreset|MIDI" from the one before.
        file.attributes.removeAttribute("MediaType");
        if (c.type) file.attributes.setString("MediaType", c.type);
        EXPECT_EQ(handlers.findForMediaType(&file), c.found) << (c.type ? c.type : "none");
    }
    file.withAttributes = false;
    EXPECT_EQ(handlers.findForMediaType(&file), nullptr) << "no attribute list";
    // Both handlers are locals and the manager outlives the test, so they must be out before the
    // function ends.
    handlers.removeHandler(&audio);
    handlers.removeHandler(&instrument);
}

TEST(TrackTemplateRegistries, ATemplateFileActsItselfAndOtherObjectsGoToTheHooks)
{
    TestHook hook;
    TrackTemplateHooks::add(&hook);
    CmLinkedList tracks;
    auto* plain = new CmLinkedList;
    EXPECT_FALSE(TrackTemplateHooks::apply(plain, &tracks, false)) << "no template and no hook takes it";
    EXPECT_FALSE(TrackTemplateHooks::createTracks(plain, &tracks, false));
    EXPECT_FALSE(TrackTemplateHooks::canHandle(plain, &tracks));
    hook.accepts = true;
    EXPECT_TRUE(TrackTemplateHooks::apply(plain, &tracks, false));
    EXPECT_TRUE(TrackTemplateHooks::createTracks(plain, &tracks, true));
    EXPECT_TRUE(TrackTemplateHooks::canHandle(plain, &tracks));
    plain->releaseRef();

    // With the hook refusing again, a positive answer below can only come from the template file
    // itself.
    hook.accepts = false;
    auto* file = new TestTemplateFile;
    // With no tracks to make, the two modes part: a mere check answers true for a template file,
    // while the real call returns the file's own false.
    file->makes = 0;
    EXPECT_TRUE(TrackTemplateHooks::apply(file, &tracks, false));
    EXPECT_EQ(file->applied, 1);
    EXPECT_TRUE(TrackTemplateHooks::createTracks(file, &tracks, true)) << "a template file could always";
    EXPECT_FALSE(TrackTemplateHooks::createTracks(file, &tracks, false))
        << "its own answer when it makes them";
    EXPECT_EQ(file->getRefCount(), 1) << "the registry gave its reference back";
    file->releaseRef();
    TrackTemplateHooks::remove(&hook);
}

// A hook that makes tracks of paths.
class TrackMakingHook : public TestHook
{
public:
    // Takes objects that are paths and refuses null and all others. The check flag is part of the
    // loop condition, so a check answers true without adding a track.
    bool createTrack(CmObject* object, CmContainer* tracks, bool checkOnly) override
    {
        if (!object || !object->isA("FPath")) return false;
        for (int32 i = 0; !checkOnly && i < makes; ++i)
            tracks->add(new EventViewTesting::ViewEvent);
        return true;
    }
    int32 makes = 1;
};

TEST(TrackTemplateRegistries, AnEventMadeAloneFromAPathRemembersThePath)
{
    TrackMakingHook hook;
    TrackTemplateHooks::add(&hook);
    constexpr uint32 kPathId = fourCharId("STTl");
    // One track stores the path, two store none. Each round makes a new path and a new list, so
    // nothing carries over from the first round to the second.
    for (int32 makes : {1, 2})
    {
        hook.makes = makes;
        auto* path = new FNPath(u"/tmp/preset.trackpreset", FPath::kFile);
        CmLinkedList tracks;
        // Here the list owns its elements, because the hook creates the events and nothing else
        // holds them.
        tracks.ownership = 1;
        ASSERT_TRUE(TrackTemplateHooks::createTracks(path, &tracks, false)) << makes;
        ASSERT_EQ(tracks.count(), makes);
        auto* first = static_cast<MEvent*>(tracks.at(0));
        CmObject* stored = first->getObject(kPathId);
        if (makes == 1)
        {
            ASSERT_NE(stored, nullptr);
            // The test releases its path at the end of the round, so the event needs an equal
            // object of its own and not the same pointer.
            EXPECT_NE(stored, path) << "a copy of its own";
            EXPECT_TRUE(stored->isEqual(path));
        }
        else
            EXPECT_EQ(stored, nullptr) << "two tracks store no path";
        path->releaseRef();
    }
    TrackTemplateHooks::remove(&hook);
}

TEST(TrackTemplateRegistries, ConfiguratorsAreCalledInOrderAndTheShutDownEmptiesEveryRegistry)
{
    TrackTemplateHooks::configureAll(nullptr, nullptr); // none: nothing happens
    // Both recorders write into the same vector through a reference, so it shows the order across
    // them and not just that each was called.
    struct Recorder : ITrackTemplateTrackConfigurator
    {
        explicit Recorder(std::vector<int>& calls, int id) : calls(calls), id(id) {}
        void configure(MEvent*, MContext*) override { calls.push_back(id); }
        std::vector<int>& calls;
        int id;
    };
    std::vector<int> calls;
    Recorder first(calls, 1), second(calls, 2);
    TrackTemplateHooks::addConfigurator(&first);
    TrackTemplateHooks::addConfigurator(&second);
    TrackTemplateHooks::configureAll(nullptr, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    // The shut-down runs in a process of its own, so that the other tests
    // keep the program's start-up state.
    EXPECT_EXIT(
        {
            TestHook hook;
            TestHandler handler("TrackPreset|Audio");
            TrackTemplateHooks::add(&hook);
            MTrackTemplatesManager::instance().addHandler(&handler);
            FInitializer::runAll();
            FTerminator::runAll();
            const bool empty = TrackTemplateHooks::count() == 0 &&
                               TrackTemplateHooks::countConfigurators() == 0 &&
                               MTrackTemplatesManager::instance().countHandlers() == 0;
            std::_Exit(empty ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The recorders go; the hooks the start-up registered stay.
    std::vector<ITrackTemplateHook*> kept;
    // `clear` empties the hooks along with the configurators. Their pointers are therefore saved
    // first and added again afterwards in the same order.
    for (int32 i = 0; i < TrackTemplateHooks::count(); ++i)
        kept.push_back(TrackTemplateHooks::at(i));
    TrackTemplateHooks::clear();
    for (ITrackTemplateHook* each : kept)
        TrackTemplateHooks::add(each);
}

} // namespace
