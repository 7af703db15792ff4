/*
 * Builds a small project tree of tracks, folders, parts and automation tracks, and checks the
 * order in which MTrackWalker visits it, how a task's answers steer the walk, and what the
 * collecting and finding tasks bring back. The tests build a fresh WalkProject and hand a task to
 * walk or walkNode, where RecordingTask notes the name of each visited event and the owner in its
 * context. The returned bool says whether the walk ran to its end, so a finder that succeeds makes
 * it false. The expected lists follow the insertion order in WalkProject, so a change to that tree
 * has to be carried into several tests.
 */
#include "model/tracks/mtrackwalk.h"

#include "base/containers/cmlinkedlist.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mtracklist.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// A small track kind: a name, a folder flag, an automation node and a channel.
class WalkTrack : public TestTrack
{
    CM_DECLARE_CLASS(WalkTrack, TestTrack)

    explicit WalkTrack(std::string name = "", MDataNode* node = nullptr, bool folder = false)
        : TestTrack(node), name(std::move(name)), folder(folder)
    {
    }
    // The copy starts without automation and connected. The destructor releases both, so copying
    // the bare pointers would release the same reference twice.
    WalkTrack(const WalkTrack& other) : TestTrack(other), name(other.name), folder(other.folder) {}
    ~WalkTrack() override
    {
        if (automation) automation->releaseRef();
        if (connected) connected->releaseRef();
    }

    bool isFolder() const override { return folder; }
    // A connected data object hides the one from TestTrack, which lets a test give a track a
    // channel after the tree is built.
    MTrack* getTrack() const override { return connected ? connected : TestTrack::getTrack(); }
    MAutomationNode* getAutomationNode() const override { return automation; }

    std::string name;
    bool folder;
    // Owned: the tests assign a newly made node directly, and its creation reference is given up
    // in the destructor.
    MAutomationNode* automation = nullptr;
    // A track data object that replaces the test's own, owned.
    MTrack* connected = nullptr;
};
CM_IMPLEMENT_CLASS(WalkTrack, TestTrack, 1);

// A track data object with a channel.
class ChannelTrackData : public MTrack
{
    CM_DECLARE_CLASS_NO_RECORD(ChannelTrackData, MTrack)

    explicit ChannelTrackData(CmObject* channel = nullptr) : channel(channel) {}
    ChannelTrackData(const ChannelTrackData& other) = default;
    CmObject* getChannel() const override { return channel; }

    // Borrowed: no reference is taken or released here, and the tests pass the address of a local
    // object.
    CmObject* channel;
};

// A named event that is not a track (a part of a track).
class WalkPart : public TimedEvent
{
    CM_DECLARE_CLASS(WalkPart, TimedEvent)

    explicit WalkPart(std::string name = "", double start = 0.0)
        : TimedEvent(start, 1.0), name(std::move(name))
    {
    }
    WalkPart(const WalkPart& other) = default;

    std::string name;
};
CM_IMPLEMENT_CLASS(WalkPart, TimedEvent, 1);

// The class name is checked before each unchecked cast. An event of neither class gives "?", which
// is how the root shows up among the owners.
std::string nameOf(MEvent* event)
{
    if (event->isA("WalkTrack")) return static_cast<WalkTrack*>(event)->name;
    if (event->isA("WalkPart")) return static_cast<WalkPart*>(event)->name;
    return "?";
}

// Records every visit and answers what the test says for a name.
class RecordingTask : public MTraversalTask
{
public:
    // Without an answer function each visit returns kContinue, so the whole tree is walked.
    explicit RecordingTask(std::function<int32(const std::string&)> answer = nullptr)
        : answer(std::move(answer))
    {
    }

    int32 visit(MEvent* event, MContext* context) override
    {
        const std::string name = nameOf(event);
        visited.push_back(name);
        // "-" stands for no context or a context without an owner, which keeps it apart from the
        // "?" of an owner without a known name.
        owners.push_back(context && context->getOwner() ? nameOf(context->getOwner()) : "-");
        return answer ? answer(name) : kContinue;
    }

    std::function<int32(const std::string&)> answer;
    std::vector<std::string> visited;
    std::vector<std::string> owners;
};

// A project:
//   one (parts p1, p2; automation a1)
//   folder (tracks: inner (part p3), deeper folder (track deepest);
//           automation fa)
//   three
struct WalkProject
{
    WalkProject()
    {
        one = addTrack(tree.top, "one", new MPartNode);
        Tree::insert(one->getChildNode(), new WalkPart("p1", 0.0));
        Tree::insert(one->getChildNode(), new WalkPart("p2", 1.0));
        one->automation = new MAutomationNode(u"Automation");
        // Automation tracks are WalkTracks too, so a1 and fa count as tracks for the collectors,
        // unlike the parts.
        addTrack(one->automation, "a1", nullptr);

        folder = addTrack(tree.top, "folder", new MTrackList(u"Folder"), true);
        inner = addTrack(folder->getChildNode(), "inner", new MPartNode);
        Tree::insert(inner->getChildNode(), new WalkPart("p3", 2.0));
        deeper = addTrack(folder->getChildNode(), "deeper", new MTrackList(u"Deeper"), true);
        addTrack(deeper->getChildNode(), "deepest", nullptr);
        folder->automation = new MAutomationNode(u"Automation");
        addTrack(folder->automation, "fa", nullptr);

        three = addTrack(tree.top, "three", nullptr);
    }

    static WalkTrack* addTrack(MDataNode* node, const char* name, MDataNode* content, bool isFolder = false)
    {
        auto* track = new WalkTrack(name, content, isFolder);
        // The creation reference is dropped once the track has the node. The track has to hold its
        // own, since the constructor goes on inserting through getChildNode().
        if (content) content->releaseRef();
        Tree::insert(node, track);
        return track;
    }

    Tree tree;
    WalkTrack* one;
    WalkTrack* folder;
    WalkTrack* inner;
    WalkTrack* deeper;
    WalkTrack* three;
};

} // namespace

TEST(MTrackWalk, AWalkGoesDepthFirstContentBeforeAutomation)
{
    WalkProject project;
    RecordingTask task;
    EXPECT_TRUE(MTrackWalker::walk(task, project.tree.top));
    EXPECT_EQ(task.visited, (std::vector<std::string>{"one", "p1", "p2", "a1", "folder", "inner", "p3",
                                                      "deeper", "deepest", "fa", "three"}));
}

TEST(MTrackWalk, TheTaskSteersTheWalk)
{
    struct Case
    {
        const char* name;
        std::function<int32(const std::string&)> answer;
        bool completes;
        std::vector<std::string> visited;
    };
    // In the first case "one" answers kSkip, so p1, p2 and a1 stay out, and "folder" then stops
    // the walk before "three". In the third, kSkipContent on "one" leaves out only p1 and p2,
    // while a1 is still visited.
    const Case cases[] = {
        {"stop at the second track",
         [](const std::string& n) { return n == "folder" ? MTraversalTask::kStop : MTraversalTask::kSkip; },
         false,
         {"one", "folder"}},
        {"skipping a folder hides its tracks and automation",
         [](const std::string& n)
         { return n == "folder" ? MTraversalTask::kSkip : MTraversalTask::kContinue; },
         true,
         {"one", "p1", "p2", "a1", "folder", "three"}},
        {"skipping content still enters the automation",
         [](const std::string& n)
         { return n == "one" ? MTraversalTask::kSkipContent : MTraversalTask::kSkip; },
         true,
         {"one", "a1", "folder", "three"}},
        {"a stop deep inside ends the walk",
         [](const std::string& n) { return n == "p3" ? MTraversalTask::kStop : MTraversalTask::kContinue; },
         false,
         {"one", "p1", "p2", "a1", "folder", "inner", "p3"}},
    };
    for (const Case& item : cases)
    {
        WalkProject project;
        RecordingTask task(item.answer);
        EXPECT_EQ(MTrackWalker::walkNode(project.tree.top, nullptr, task), item.completes) << item.name;
        EXPECT_EQ(task.visited, item.visited) << item.name;
    }
}

TEST(MTrackWalk, WithAContextEveryLevelSeesItsOwner)
{
    WalkProject project;
    MContext rootContext(project.tree.root);
    RecordingTask task;
    EXPECT_TRUE(MTrackWalker::walkNode(project.tree.top, &rootContext, task));
    ASSERT_EQ(task.owners.size(), task.visited.size());
    // Read side by side with the visit order: p1, p2 and a1 belong to "one", p3 to "inner",
    // "deepest" to "deeper". An automation track has the track that carries the automation as its
    // owner, so fa gives "folder" even though it comes after the deeper levels.
    const std::vector<std::string> expected{"?",     "one",    "one",    "one",    "?", "folder",
                                            "inner", "folder", "deeper", "folder", "?"};
    EXPECT_EQ(task.owners, expected) << "the root owns the top level";

    RecordingTask bare;
    MTrackWalker::walk(bare, project.tree.top);
    // walk is given no context here, so each visit has to record "-".
    EXPECT_EQ(bare.owners, std::vector<std::string>(bare.visited.size(), "-"));
}

TEST(MTrackWalk, CollectorsFindTracksAndFolders)
{
    WalkProject project;
    CmLinkedList tracks;
    MTrackEventCollector collectTracks(tracks);
    EXPECT_TRUE(MTrackWalker::walk(collectTracks, project.tree.top));
    std::vector<std::string> names;
    for (int32 i = 0; i < tracks.count(); ++i)
        names.push_back(nameOf(static_cast<MEvent*>(tracks.at(i))));
    // The collected order is the visit order with p1, p2 and p3 left out.
    EXPECT_EQ(names,
              (std::vector<std::string>{"one", "a1", "folder", "inner", "deeper", "deepest", "fa", "three"}));

    CmLinkedList folders;
    MFolderTrackCollector collectFolders(folders);
    EXPECT_TRUE(MTrackWalker::walk(collectFolders, project.tree.top));
    ASSERT_EQ(folders.count(), 2);
    EXPECT_EQ(folders.at(0), project.folder);
    EXPECT_EQ(folders.at(1), project.deeper);
}

TEST(MTrackWalk, TracksAreFoundByTheirDataObjectOrChannel)
{
    WalkProject project;
    MTrackEventFromTrack fromTrack(project.inner->getTrack());
    // False means that the finder stopped the walk at its hit, while a search without a hit runs
    // through the tree and returns true.
    EXPECT_FALSE(MTrackWalker::walk(fromTrack, project.tree.top));
    EXPECT_EQ(fromTrack.result, project.inner);

    // This data object belongs to no track in the tree, so the result has to stay null.
    auto* stranger = new TestTrackData;
    MTrackEventFromTrack missing(stranger);
    EXPECT_TRUE(MTrackWalker::walk(missing, project.tree.top));
    EXPECT_EQ(missing.result, nullptr);
    stranger->release();

    CmObject channel;
    CmObject otherChannel;
    // The track takes over the creation reference and releases it in its destructor. The channels
    // are declared after the project and so are destroyed before it, which works because
    // ChannelTrackData never releases its channel.
    project.three->connected = new ChannelTrackData(&channel);
    project.one->connected = new ChannelTrackData(&otherChannel);

    // "one" is visited first and has a channel as well, so finding "three" shows that the channel
    // itself is compared, not merely its presence.
    MTrackEventFromDevice fromDevice(&channel);
    EXPECT_FALSE(MTrackWalker::walk(fromDevice, project.tree.top));
    EXPECT_EQ(fromDevice.result, project.three);
    CmObject unused;
    MTrackEventFromDevice nowhere(&unused);
    EXPECT_TRUE(MTrackWalker::walk(nowhere, project.tree.top));
    EXPECT_EQ(nowhere.result, nullptr);
}
