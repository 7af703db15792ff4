// Collecting the edit contexts of a track's parts: which context covers a
// musical position, no second context for an event, tracks without a
// registered context, and the track walk that goes into folders.

#include "model/contexts/mcontextcollect.h"

#include "model/contexts/mcontext.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mlistnode.h"
#include "support/modeltesting.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ModelTesting;

namespace
{

// A track whose parts are given in seconds; at 120 bpm 1 s is 960 ticks.
TestTrack* m5devAddTrack(Tree& tree, MDataNode* into, const std::vector<std::pair<double, double>>& parts,
                         const char16* name = u"Track")
{
    // The track takes its own reference in the constructor, so the creation reference may go only
    // after that. The node stays usable for the inserts below because the track keeps it alive.
    auto* node = new MListNode(name);
    auto* track = new TestTrack(node);
    node->releaseRef();
    for (const auto& [start, length] : parts)
        Tree::insert(node, new TimedEvent(start, length));
    Tree::insert(into ? into : tree.top, track);
    return track;
}

// The root refers to tracks that come from tempo, so the member order matters: tree is declared
// later and is destroyed first. Swapping the two would destroy the map while the root still refers
// to its tracks.
struct M5devContextTree
{
    M5devContextTree()
    {
        tree.root->tempo = tempo.tempoTrack();
        tree.root->signature = tempo.signatureTrack();
    }

    TempoMap tempo;
    Tree tree;
};

TEST(ContextCollect, OneContextCoversEveryPosition)
{
    M5devContextTree fixture;
    TestTrack* track = m5devAddTrack(fixture.tree, nullptr, {{0.5, 0.5}});
    MEditContext root(fixture.tree.root);
    // inTrack isn't read again, but it has to exist before add(track): the collector takes parts
    // only from a track that has a context opened on it.
    MEditContext inTrack(root, track);
    ContextCollect collector(fixture.tree.root);
    EXPECT_EQ(collector.contextAt(0), nullptr);
    EXPECT_TRUE(collector.isEmpty());
    collector.add(track);
    ASSERT_EQ(collector.count(), 1);
    // A single context answers without regard to its part. That part spans ticks [480, 960), yet
    // -1000 and 100000 find it too.
    for (int32 position : {-1000, 0, 479, 480, 700, 960, 100000})
        EXPECT_EQ(collector.contextAt(position), collector.at(0)) << position;
}

TEST(ContextCollect, APositionFindsThePartThatCoversItOrTheOneBefore)
{
    M5devContextTree fixture;
    // Ticks [480, 960) and [1440, 1680).
    TestTrack* track = m5devAddTrack(fixture.tree, nullptr, {{0.5, 0.5}, {1.5, 0.25}});
    MEditContext root(fixture.tree.root);
    MEditContext inTrack(root, track);
    ContextCollect collector(fixture.tree.root);
    collector.add(track);
    ASSERT_EQ(collector.count(), 2);
    MEditContext* first = collector.at(0);
    MEditContext* second = collector.at(1);
    EXPECT_EQ(first->getOwner(), track->getChildNode()->eventAt(0));

    // A gap belongs to the part before it: 960 and 1439 still give first, and second takes over at
    // 1440, which is 1.5 s * 960. Positions outside both parts go to the one at that end, 100 to
    // first and 5000 to second.
    const struct
    {
        int32 position;
        MEditContext* expected;
    } cases[] = {
        {100, first}, {480, first}, {959, first},   {960, first},   {1200, first},
        {1439, first}, {1440, second}, {1679, second}, {5000, second},
    };
    for (const auto& item : cases)
        EXPECT_EQ(collector.contextAt(item.position), item.expected) << item.position;
}

TEST(ContextCollect, ATrackAddsEachEventOnceAndOnlyWithARegisteredContext)
{
    M5devContextTree fixture;
    TestTrack* registered = m5devAddTrack(fixture.tree, nullptr, {{0.0, 1.0}, {2.0, 1.0}});
    TestTrack* unregistered = m5devAddTrack(fixture.tree, nullptr, {{0.0, 1.0}});
    MEditContext root(fixture.tree.root);
    MEditContext inTrack(root, registered);
    ContextCollect collector(fixture.tree.root);
    // Null and a track without a context add nothing, and neither disturbs the adds that follow.
    collector.add(nullptr);
    collector.add(unregistered);
    EXPECT_TRUE(collector.isEmpty());
    collector.add(registered);
    collector.add(registered);
    EXPECT_EQ(collector.count(), 2);
    EXPECT_TRUE(collector.contains(registered->getChildNode()->eventAt(1)));
    EXPECT_FALSE(collector.contains(unregistered->getChildNode()->eventAt(0)));
    // The contexts stay with the collector alone.
    EXPECT_EQ(collector.at(0)->getRefCount(), 1);
    EXPECT_FALSE(collector.addContext(nullptr));
}

// Writes down the names of the tracks it is handed.
class M5devTrackNames : public TrackIterator
{
public:
    // The null check matters because building a std::u16string from a null pointer is undefined. A
    // track without a name is still listed, as an empty string.
    void add(MEvent* track) override
    {
        const char16* name = track->getName();
        names.push_back(name ? std::u16string(name) : std::u16string());
    }
    std::vector<std::u16string> names;
};

class M5devSkipNamed : public TrackFilter
{
public:
    explicit M5devSkipNamed(std::u16string name) : name(std::move(name)) {}
    bool test(MEvent* track) override { return track->getName() != name; }

private:
    std::u16string name;
};

TEST(ContextCollect, TheTrackWalkGoesIntoFoldersWithoutHandingThemOn)
{
    M5devContextTree fixture;
    m5devAddTrack(fixture.tree, nullptr, {}, u"a");
    // The tree becomes a, outer(b, inner(c), d), e. inner has to go in between b and d, so that
    // the expected list shows the walk returning to outer once inner is done.
    auto* outer = new MFolderTrack(fixture.tree.root, u"outer");
    Tree::insert(fixture.tree.top, outer);
    m5devAddTrack(fixture.tree, outer->getChildNode(), {}, u"b");
    auto* inner = new MFolderTrack(fixture.tree.root, u"inner");
    Tree::insert(outer->getChildNode(), inner);
    m5devAddTrack(fixture.tree, inner->getChildNode(), {}, u"c");
    m5devAddTrack(fixture.tree, outer->getChildNode(), {}, u"d");
    m5devAddTrack(fixture.tree, nullptr, {}, u"e");

    M5devTrackNames all;
    walkTracksOf(all, fixture.tree.root, nullptr);
    EXPECT_EQ(all.names, (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));

    M5devTrackNames filtered;
    M5devSkipNamed skip(u"c");
    walkTracks(filtered, fixture.tree.top, &skip);
    EXPECT_EQ(filtered.names, (std::vector<std::u16string>{u"a", u"b", u"d", u"e"}));
}

TEST(ContextCollect, TheTracksOfTheContextsAreCollectedFromTheRoot)
{
    M5devContextTree fixture;
    auto* folder = new MFolderTrack(fixture.tree.root, u"folder");
    Tree::insert(fixture.tree.top, folder);
    TestTrack* inFolder = m5devAddTrack(fixture.tree, folder->getChildNode(), {{0.0, 1.0}});
    TestTrack* other = m5devAddTrack(fixture.tree, nullptr, {{0.0, 1.0}});
    MEditContext root(fixture.tree.root);
    MEditContext inTrack(root, inFolder);
    // other has a context of its own too, so its absence below can't come from a missing
    // registration. What decides is that the collector holds no part of it.
    MEditContext inOther(root, other);
    ContextCollect collector(fixture.tree.root);
    collector.addContext(new MEditContext(inTrack, inFolder->getChildNode()->eventAt(0)));
    // Gives back the creation reference; the collector took its own when the context was added.
    collector.at(0)->releaseRef();

    TrackArray tracks(collector);
    ASSERT_EQ(tracks.count(), 1);
    EXPECT_EQ(tracks.at(0), inFolder);
    // Adds the parts of the tracks that the present contexts belong to. The only part of inFolder
    // is in already, so the count stays at 1.
    collector.collectContextTracks();
    EXPECT_EQ(collector.count(), 1);
    EXPECT_FALSE(collector.contains(other->getChildNode()->eventAt(0)));
}

} // namespace
