// Linked channels of a mixer group: levels move by equal decibels from their
// anchors and stop together at full gain, other values are copied, one
// member's edit at a time; and the stored forms of the dB level.

#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/channels/pmixergroupdbvalue.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr int32 kGlinkVolumeTag = 1025;
constexpr int32 kGlinkPanTag = 1026;

// A channel with a dB level and, unless told otherwise, a plain pan value.
class GlinkChannel : public PMixerChannel
{
public:
    explicit GlinkChannel(bool withPan = true) : PMixerChannel("c", nullptr, nullptr, 0), withPan(withPan) {}
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override
    {
        static const PParamInfo rows[2] = {
            {kGlinkVolumeTag, PPARAM_MEMBER(GlinkChannel, volume), "volume", nullptr, nullptr, 0, 0},
            {kGlinkPanTag, PPARAM_MEMBER(GlinkChannel, pan), "pan", nullptr, nullptr, 0, 0},
        };
        const int32 count = withPan ? 2 : 1;
        if (selector == kInfoCount) return count;
        return lookupInfo(this, selector, indexOrTag, name, rows, count);
    }
    double db() const { return PMixerGroupdBValue::positionToDb(volume.getNormalized()); }
    void setDb(double level) { volume.setNormalized(static_cast<float>(std::pow(10.0, level / 20.0) / 2.0)); }

    PMixerGroupdBValue volume;
    UIntValue pan{-64, 63};
    bool withPan;
};

class GlinkTest : public ::testing::Test
{
protected:
    GlinkTest()
    {
        first->setDb(-6.0);
        second->setDb(0.0);
        group = new PMixerGroup(u"Linked", {first, second});
        group->anchorAll(kGlinkVolumeTag);
    }
    ~GlinkTest() override
    {
        UController::instance().setModifiers(0);
        group->releaseRef();
        first->releaseRef();
        second->releaseRef();
    }
    // The first member's fader moved by `delta` dB in one edit.
    int32 moveFirst(double delta)
    {
        first->setDb(-6.0 + delta);
        return group->passLinkedEdit(first, &first->volume, -1.0, false, 0);
    }

    GlinkChannel* first = new GlinkChannel;
    GlinkChannel* second = new GlinkChannel;
    PMixerGroup* group = nullptr;
};

TEST(PMixerGroupdBValue, PositionHalfIsZeroDbAndSilenceAnchorsAtMinus200)
{
    PMixerGroupdBValue level;
    level.setNormalized(0.5f);
    level.storeGroupReference();
    EXPECT_NEAR(level.getGroupReference(), 0.0, 1e-9);
    level.setNormalized(1.0f);
    EXPECT_NEAR(level.getGroupDelta(), PMixerGroupdBValue::kGroupLimitDb, 1e-6);

    level.setFloat(1e-11f);
    level.storeGroupReference();
    EXPECT_EQ(level.getGroupReference(), -200.0);
    // A move of the group by x dB puts it at x - 200 dB.
    level.applyGroupDelta(190.0);
    EXPECT_NEAR(PMixerGroupdBValue::positionToDb(level.getNormalized()), -10.0, 1e-4);
    EXPECT_FALSE(level.limitGroupDelta(300.0) == 300.0);
}

TEST_F(GlinkTest, LevelsMoveByEqualDecibelsAndStopTogetherAtFullGain)
{
    struct Case
    {
        const char* name;
        double move;
        int32 keys;
        double firstDb;
        double secondDb;
    } cases[] = {
        {"+3 dB", 3.0, 0, -3.0, 3.0},
        {"+8 dB stops when the second reaches full gain", 8.0, 0, 0.0205999132, 6.0205999132},
        {"+8 dB with Option: each stops on its own", 8.0, UController::kOption, 2.0, 6.0205999132},
        {"+8 dB with Command: each stops on its own", 8.0, UController::kCommand, 2.0, 6.0205999132},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        first->setDb(-6.0);
        second->setDb(0.0);
        group->anchorAll(kGlinkVolumeTag);
        UController::instance().setModifiers(c.keys);
        EXPECT_EQ(moveFirst(c.move), 0);
        EXPECT_NEAR(first->db(), c.firstDb, 1e-3);
        EXPECT_NEAR(second->db(), c.secondDb, 1e-3);
        // The edit was whole: the group takes the next member's edit.
        EXPECT_EQ(group->getSource(), nullptr);
    }
}

TEST_F(GlinkTest, AnchorOnlyMovesNothingAndTheNextMoveStartsFromThere)
{
    first->setDb(-12.0);
    EXPECT_EQ(group->passLinkedEdit(first, &first->volume, -1.0, true, 0), 0);
    EXPECT_NEAR(second->db(), 0.0, 1e-4);
    EXPECT_NEAR(first->volume.getGroupReference(), -12.0, 1e-4);
    first->setDb(-10.0);
    group->passLinkedEdit(first, &first->volume, -1.0, false, 0);
    EXPECT_NEAR(second->db(), 2.0, 1e-3);
}

TEST_F(GlinkTest, ASecondMembersEditDuringTheFirstsIsRefused)
{
    // The first member's gesture is under way.
    first->volume.setEditingFlag(true);
    EXPECT_EQ(moveFirst(1.0), 0);
    EXPECT_EQ(group->getSource(), first);
    const double before = first->db();
    second->setDb(-20.0);
    EXPECT_EQ(group->passLinkedEdit(second, &second->volume, -1.0, false, 0), -1);
    EXPECT_NEAR(first->db(), before, 1e-6);
    // The partner took over the edit flag; the gesture's last change, outside
    // the edit, ends the member's turn.
    EXPECT_TRUE(second->volume.isEditing());
    first->volume.setEditingFlag(false);
    EXPECT_EQ(moveFirst(2.0), 0);
    EXPECT_EQ(group->getSource(), nullptr);
    second->volume.setEditingFlag(false);
    second->setDb(-1.0);
    EXPECT_EQ(group->passLinkedEdit(second, &second->volume, -1.0, false, 0), 0);
}

TEST_F(GlinkTest, OtherValuesAreCopiedAsIntegersAndMembersWithoutTheTagAreSkipped)
{
    auto* bare = new GlinkChannel(false);
    group->addChannel(bare);
    // Looking a value up binds it to its channel under its tag.
    ASSERT_EQ(first->getParameterByTag(kGlinkPanTag), &first->pan);
    first->pan.setValue(17);
    EXPECT_EQ(group->passLinkedEdit(first, &first->pan, -1.0, false, 0), 0);
    EXPECT_EQ(second->pan.getValue(), 17);
    EXPECT_EQ(bare->getParameterByTag(kGlinkPanTag), nullptr);
    // Anchor-only leaves a plain value alone.
    first->pan.setValue(-3);
    EXPECT_EQ(group->passLinkedEdit(first, &first->pan, -1.0, true, 0), 0);
    EXPECT_EQ(second->pan.getValue(), 17);
    group->removeChannel(bare);
    bare->releaseRef();
}

TEST(PMixerGroupdBValue, StoredFormsKeepOrRecomputeTheAnchor)
{
    struct Case
    {
        const char* name;
        double reserved;
        double anchorAfter;
    } cases[] = {
        {"reserved 0 keeps the stored anchor", 0.0, -4.0},
        {"reserved not 0 recomputes it", 1.0, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMemoryStream stream;
        stream.writeFloat(0.5f);
        stream.writeDouble(-4.0);
        stream.writeDouble(c.reserved);
        stream.rewind();
        PMixerGroupdBValue level;
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(level.readBinary(archive));
        EXPECT_EQ(level.getFloat(), 0.5f);
        EXPECT_NEAR(level.getGroupReference(), c.anchorAfter, 1e-9);
    }

    // Written: the float, the anchor and a reserved 0.
    PMixerGroupdBValue written;
    written.setNormalized(0.25f);
    written.setGroupReference(-9.0);
    FMemoryStream out;
    {
        FNewArchive archive(&out, true);
        ASSERT_TRUE(written.writeBinary(archive));
    }
    out.rewind();
    float value = 0.0f;
    double anchor = 0.0;
    double reserved = 1.0;
    ASSERT_TRUE(out.readFloat(value) && out.readDouble(anchor) && out.readDouble(reserved));
    EXPECT_EQ(value, 0.25f);
    EXPECT_EQ(anchor, -9.0);
    EXPECT_EQ(reserved, 0.0);

    // The earlier form: an integer value and two skipped doubles; the anchor
    // follows the value.
    FMemoryStream legacy;
    legacy.writeInt32(1);
    legacy.writeDouble(-50.0);
    legacy.writeDouble(-60.0);
    legacy.rewind();
    PMixerGroupdBValue old;
    old.setGroupReference(-50.0);
    ASSERT_TRUE(old.readLegacy(legacy));
    EXPECT_EQ(old.getFloat(), 1.0f);
    EXPECT_NEAR(old.getGroupReference(), PMixerGroupdBValue::kGroupLimitDb, 1e-6);
    FMemoryStream cut;
    cut.writeInt32(1);
    cut.rewind();
    EXPECT_FALSE(old.readLegacy(cut));
}

} // namespace
