// A clip's cached pitch marks go when its audio changed, and only then; the
// media registry tells its dependants of a change.

#include "audio/events/paudioclip.h"
#include "audio/media/pmediaregistry.h"
#include "audio/warp/ppitchmarkdependencyhandler.h"
#include "audio/warp/ppitchmarklist.h"
#include "base/object/finitializer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Checks how the media registry passes on a change and how one of its dependants, the pitch-mark
// handler, clears the marks cached on a clip. The fixture gives a clip a mark list and keeps a
// second reference to it, so a test can tell from the count whether the clip let go. The registry
// is one shared instance that outlives the tests. Dependants that live on a test's stack are
// therefore taken out again before the test ends, and counts are compared with a starting count.
struct PitchMarkClip
{
    PitchMarkClip()
    {
        marks->retain(); // the test's own, to see the clip's go
        // The clip takes over the creation reference instead of adding one: with the retain above
        // the count is 2, and it drops to 1 when the entry goes.
        clip->setObject(PPitchMarkDependencyHandler::kPitchMarksKey, marks, 1);
        clip->setInt("Stretch Preset", 6);
    }
    ~PitchMarkClip()
    {
        clip->releaseRef();
        marks->releaseRef();
    }
    PitchMarkClip(const PitchMarkClip&) = delete;
    PitchMarkClip& operator=(const PitchMarkClip&) = delete;
    bool hasMarks() const
    {
        return clip->getObject(PPitchMarkDependencyHandler::kPitchMarksKey, "PPitchMarkList") != nullptr;
    }

    PAudioClip* clip = new PAudioClip;
    PPitchMarkList* marks = new PPitchMarkList;
};

struct PitchMarkHeard : WzMedia::IMediumDependend
{
    void mediumChanged(CmObject* medium) override { heard.push_back(medium); }
    std::vector<CmObject*> heard;
};

} // namespace

TEST(PitchMarkDependencyHandler, ProcessedAudioDropsTheMarksOtherChangesKeepThem)
{
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    // The start-up registers the handler (nothing happens when it ran before).
    FInitializer::runAll();
    const int32 before = registry.countMediumDependends();
    // Adding the handler again leaves the count as it was, which shows that the start-up had
    // already put it in.
    registry.addMediumDependend(&PPitchMarkDependencyHandler::instance());
    EXPECT_EQ(registry.countMediumDependends(), before) << "registered once, at start-up";

    PitchMarkClip other;
    // Together 0x2C0: the bits on both sides of 0x100, but not 0x100 itself. A handler that took
    // any set flag for new audio would fail here.
    other.clip->setNodeFlags(0x40 | 0x80 | 0x200);
    registry.mediumChanged(other.clip);
    EXPECT_TRUE(other.hasMarks()) << "a change that is not new audio keeps them";
    EXPECT_EQ(other.marks->getRefCount(), 2);

    PitchMarkClip processed;
    processed.clip->setNodeFlags(MDataNode::kNodeAudioDataChanged);
    EXPECT_EQ(MDataNode::kNodeAudioDataChanged, 0x100u);
    registry.mediumChanged(processed.clip);
    EXPECT_FALSE(processed.hasMarks());
    EXPECT_EQ(processed.marks->getRefCount(), 1) << "the clip's reference went with the entry";
    EXPECT_EQ(processed.clip->getIntOrZero("Stretch Preset"), 6) << "nothing else goes";

    // A clip without marks, a medium that is no node and none at all.
    registry.mediumChanged(processed.clip);
    PPitchMarkList notANode;
    registry.mediumChanged(&notANode);
    registry.mediumChanged(nullptr);
}

TEST(PitchMarkDependencyHandler, TheRegistryTellsEachDependantOnceInOrder)
{
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    PitchMarkHeard first, second;
    const int32 before = registry.countMediumDependends();
    registry.addMediumDependend(&first);
    registry.addMediumDependend(&second);
    registry.addMediumDependend(&first);
    registry.addMediumDependend(nullptr);
    // Four adds raise the count by two, because the repeated dependant and the null are ignored.
    EXPECT_EQ(registry.countMediumDependends(), before + 2);

    auto* clip = new PAudioClip;
    registry.mediumChanged(clip);
    EXPECT_EQ(first.heard, std::vector<CmObject*>{clip});
    EXPECT_EQ(second.heard, std::vector<CmObject*>{clip});

    registry.removeMediumDependend(&first);
    registry.mediumChanged(clip);
    EXPECT_EQ(first.heard.size(), 1u);
    EXPECT_EQ(second.heard.size(), 2u);
    registry.removeMediumDependend(&second);
    EXPECT_EQ(registry.countMediumDependends(), before);
    clip->releaseRef();
}

TEST(PitchMarkDependencyHandler, ADependantRemovedWhileATellGoesOnIsNotCalled)
{
    WzMedia::PMediaRegistry& registry = WzMedia::PMediaRegistry::instance();
    PitchMarkHeard later;
    struct Remover : WzMedia::IMediumDependend
    {
        void mediumChanged(CmObject*) override
        {
            WzMedia::PMediaRegistry::instance().removeMediumDependend(other);
        }
        IMediumDependend* other = nullptr;
    } remover;
    remover.other = &later;
    registry.addMediumDependend(&remover);
    // The order of the two adds matters: the remover has to be told first, so that this one leaves
    // the registry while the same round is still running.
    registry.addMediumDependend(&later);
    auto* clip = new PAudioClip;
    registry.mediumChanged(clip);
    EXPECT_TRUE(later.heard.empty());
    // The other dependant was already taken out during the round, so just the remover is left to
    // remove.
    registry.removeMediumDependend(&remover);
    clip->releaseRef();
}
