// The colour of a track as its views see it: the default colour without one,
// the automatic colours of new tracks, automation tracks following their
// track, the light-text flag and the undoable colour choice.
#include "model/tracks/mtrackeventcolorcontroller.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "commands/commandtesting.h"
#include "gui/colorsets/ucolorset.h"
#include "model/automation/mautomationnode.h"
#include "model/nodes/mlistnode.h"
#include "model/project/pcolorcontroller.h"
#include "model/project/pcolormenucontroller.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// A project with colours shown and a set of the given colours.
struct ColorProject
{
    // Each colour goes in at its own place in the list, so the palette index equals the position
    // in the argument. With {0xFF0000, 0x00FF00}, index 0 is red and index 1 green, which lets the
    // tests compare bare indexes.
    explicit ColorProject(const std::vector<uint32>& colours)
    {
        FInitializer::runAll();
        tree.root->setInt(MTrackEventColorController::kShowColorsId, 1);
        UColorSet* set = PColorController::instance().getEventColors(tree.root);
        set->removeAll(); // the given colours alone
        for (size_t i = 0; i < colours.size(); ++i)
            set->insertColor(u"Colour", UColor(colours[i]), static_cast<int32>(i));
    }
    ~ColorProject()
    {
        // The mode is set through a static function and outlives this project, so it goes back to
        // 0 here. Otherwise the next test would start with the mode of this one.
        MTrackEventColorController::setAutoColorMode(0);
        // These are the references from the new in addTrack.
        for (MDataNode* node : nodes)
            node->releaseRef();
        // The colour controller is a single instance that knows projects by their root. This runs
        // in the destructor body, before the member tree is destroyed, so the root is still there
        // to be named.
        PColorController::instance().forgetRoot(tree.root);
    }
    // A copy would hold the same node pointers and release them a second time.
    ColorProject(const ColorProject&) = delete;
    ColorProject& operator=(const ColorProject&) = delete;

    // Puts the track at the top level unless a parent is given. The caller gets a plain pointer
    // that it does not release.
    TestTrack* addTrack(MDataNode* into = nullptr, bool autoColor = false)
    {
        auto* node = new MListNode(u"Track");
        nodes.push_back(node);
        auto* track = new TestTrack(node);
        // The mark has to be on the track before its controller is made, because making the
        // controller is what turns the mark into a colour.
        if (autoColor) track->setInt(MTrackEventColorController::kAutoColorId, 1, 3);
        EXPECT_TRUE(Tree::insert(into ? into : tree.top, track));
        return track;
    }
    static MTrackEventColorController* colourOf(MTrackEvent* track)
    {
        // The controller is made on demand and comes back as a general object, so the cast below
        // is unchecked. The first test confirms the class by name.
        CmObject* controller = track->ensureColorController();
        EXPECT_NE(controller, nullptr);
        return static_cast<MTrackEventColorController*>(controller);
    }

    CommandTree tree;
    std::vector<MDataNode*> nodes;
};

int64 colourIndexOf(MTrackEvent* track)
{
    // Starts at -1, the index that stands for no colour. The result of getInt is not looked at, so
    // a track without the attribute is expected to leave this value as it is.
    int64 index = -1;
    track->getInt(MEvent::kColorIndexId, index);
    return index;
}

} // namespace

TEST(TrackEventColorController, ATrackWithoutColourShowsTheDefault)
{
    ColorProject project({0xFF0000, 0x00FF00});
    TestTrack* track = project.addTrack();
    MTrackEventColorController* colour = ColorProject::colourOf(track);
    ASSERT_TRUE(colour->isA("MTrackEventColorController"));
    UValue* index = colour->getValue("color");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->getValue(), -1);
    // The highest index of a set of two colours is 1.
    EXPECT_EQ(index->getMax(), 1);
    EXPECT_TRUE(index->isEnabled());
    EXPECT_TRUE(colour->hasNoColour());
    EXPECT_EQ(colour->getColor().getRGB(), colour->getDefaultColor().getRGB());
    EXPECT_EQ(colour->getValue("colorspec")->getValue(),
              static_cast<int32>(colour->getDefaultColor().getRGB()));

    // The attribute is changed behind the controller's back. The update call below passes the
    // root's notice on by hand, so the check needs no message delivery.
    track->setInt(MEvent::kColorIndexId, 1);
    colour->update(project.tree.root, 1); // the root announces a change
    EXPECT_EQ(index->getValue(), 1);
    EXPECT_EQ(colour->getValue("colorspec")->getValue(), 0x00FF00);
}

TEST(TrackEventColorController, AutomaticColoursFollowTheTrackAbove)
{
    struct Case
    {
        int32 mode;
        int64 above; // -1: no colour
        int64 expected;
    };
    // Mode 0 gives no colour. Mode 1 repeats the index above, so 4 stays 4. Mode 2 adds one, so 5
    // becomes 6, and 11 wraps to 0 because the set holds twelve colours. Without a colour above,
    // modes 1 and 2 both give 9.
    for (const Case& c :
         {Case{0, 3, -1}, Case{1, -1, 9}, Case{1, 4, 4}, Case{2, -1, 9}, Case{2, 11, 0}, Case{2, 5, 6}})
    {
        // All twelve colours are the same grey, since the indexes alone are compared.
        ColorProject project(std::vector<uint32>(12, 0x808080));
        TestTrack* above = project.addTrack();
        if (c.above >= 0) above->setInt(MEvent::kColorIndexId, c.above);
        MTrackEventColorController::setAutoColorMode(c.mode);
        TestTrack* fresh = project.addTrack(nullptr, true);
        // Called for its effect: making the controller gives the new track its colour.
        ColorProject::colourOf(fresh);
        EXPECT_EQ(colourIndexOf(fresh), c.expected) << "mode " << c.mode << " above " << c.above;
        int64 pending = 0;
        // The mark is gone once it has been used, so it cannot colour the track a second time.
        EXPECT_FALSE(fresh->getInt(MTrackEventColorController::kAutoColorId, pending));
    }
}

// "Use Last Applied Color" takes the colour menu's current colour, which the
// start-up makes the controller's finder answer with.
TEST(TrackEventColorController, TheLastAppliedColourIsTheColourMenusCurrentOne)
{
    struct Case
    {
        int32 current; // -1: the menu's default colour, which no palette holds
        int64 expected;
    };
    for (const Case& c : {Case{5, 5}, Case{0, 0}, Case{-1, -1}})
    {
        ColorProject project({0x110000, 0x220000, 0x330000, 0x440000, 0x550000, 0x660000, 0x770000});
        PColorController& colours = PColorController::instance();
        ASSERT_NE(colours.getColorMenu(project.tree.root), nullptr);
        ASSERT_NE(colours.getMenuController(), nullptr);
        // The current colour must be set before the new track's controller is made, as that is
        // when it is read.
        colours.getMenuController()->setCurrentColor(c.current);
        TestTrack* above = project.addTrack();
        // Index 2 matches none of the expected results, so a colour taken from the track above by
        // mistake would show.
        above->setInt(MEvent::kColorIndexId, 2);
        MTrackEventColorController::setAutoColorMode(MTrackEventColorController::kUseLastAppliedColor);
        TestTrack* fresh = project.addTrack(nullptr, true);
        ColorProject::colourOf(fresh);
        EXPECT_EQ(colourIndexOf(fresh), c.expected) << "current colour " << c.current;
        // The menu controller is reached through the single colour controller, so its current
        // colour is put back for the next case.
        colours.getMenuController()->setCurrentColor(-1);
    }
}

TEST(TrackEventColorController, RandomColoursEndWithOneOrNoColour)
{
    // These two sizes leave chance no room: one colour can only give index 0, and an empty set
    // gives -1.
    for (const auto& [count, expected] : {std::pair<int32, int64>{1, 0}, {0, -1}})
    {
        ColorProject project(std::vector<uint32>(static_cast<size_t>(count), 0x404040));
        TestTrack* above = project.addTrack();
        above->setInt(MEvent::kColorIndexId, 0);
        MTrackEventColorController::setAutoColorMode(4);
        TestTrack* fresh = project.addTrack(nullptr, true);
        ColorProject::colourOf(fresh);
        EXPECT_EQ(colourIndexOf(fresh), expected) << count;
    }
    ColorProject many(std::vector<uint32>(3, 0x404040));
    TestTrack* above = many.addTrack();
    above->setInt(MEvent::kColorIndexId, 1);
    MTrackEventColorController::setAutoColorMode(4);
    // The draw is random, so eight rounds check just that the index stays within 0 to 2.
    for (int i = 0; i < 8; ++i)
    {
        TestTrack* fresh = many.addTrack(nullptr, true);
        ColorProject::colourOf(fresh);
        const int64 index = colourIndexOf(fresh);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 3);
        above = fresh;
    }
}

TEST(TrackEventColorController, AutomationTracksFollowTheirTrack)
{
    ColorProject project({0x112233, 0x445566});
    // In mode 1 an ordinary marked track would take a colour of its own, so the -1 expected of the
    // lane below comes from its being an automation track.
    MTrackEventColorController::setAutoColorMode(1);
    TestTrack* track = project.addTrack();
    track->setInt(MEvent::kColorIndexId, 1);
    auto* automation = new MAutomationNode(u"Automation");
    track->setAutomationNode(automation);
    // The node is still used on the next line, so from here on it lives by the reference the track
    // took.
    automation->releaseRef();
    TestTrack* lane = project.addTrack(automation, true);
    MTrackEventColorController* own = ColorProject::colourOf(track);
    MTrackEventColorController* follower = ColorProject::colourOf(lane);
    // The lane's controller hangs under that of the track it automates, and gets its colour from
    // there: index 1 of the set, 0x445566.
    EXPECT_EQ(follower->getParent(), own);
    EXPECT_EQ(follower->getAutoColorIndex(), -1);
    EXPECT_EQ(colourIndexOf(lane), -1); // no automatic colour of its own
    EXPECT_EQ(follower->getColor().getRGB(), 0x445566u);
}

TEST(TrackEventColorController, LightTextBelowTheLuminanceBound)
{
    // 0.299 R + 0.587 G + 0.114 B over 16-bit components: grey 0x6D6D gives
    // 28013, grey 0x6E6E 28270.
    for (const auto& [grey, light] : {std::pair<uint32, int32>{0x6D6D6D, 1}, {0x6E6E6E, 0}})
    {
        // A grey has three equal parts and the weights add up to 1, so its luminance is the 16-bit
        // part itself: 0x6D is 109, and 109 * 257 = 28013. The bound lies between that and 110 *
        // 257 = 28270.
        ColorProject project({grey});
        TestTrack* track = project.addTrack();
        track->setInt(MEvent::kColorIndexId, 0);
        MTrackEventColorController* colour = ColorProject::colourOf(track);
        EXPECT_EQ(colour->getValue("invcolor")->getValue(), light) << std::hex << grey;
        EXPECT_EQ(colour->computeInverse(), light);
    }
    // With colours not shown text is always light.
    ColorProject hidden({0xFFFFFF});
    hidden.tree.root->setInt(MTrackEventColorController::kShowColorsId, 0);
    TestTrack* track = hidden.addTrack();
    track->setInt(MEvent::kColorIndexId, 0);
    // White is far above the bound and would give 0 with colours shown, so the 1 here comes from
    // the switch alone.
    EXPECT_EQ(ColorProject::colourOf(track)->computeInverse(), 1);
    EXPECT_FALSE(ColorProject::colourOf(track)->getValue("color")->isEnabled());
}

TEST(TrackEventColorController, ChoosingAColourIsOneUndoableAction)
{
    ColorProject project({0x102030, 0x405060, 0x708090});
    TestTrack* track = project.addTrack();
    MTrackEventColorController* colour = ColorProject::colourOf(track);
    UValue* index = colour->getValue("color");
    // Setting the value and then passing its notice to update stands for a choice made in a view.
    // The update writes the index to the track through an action.
    index->setValue(2);
    colour->update(index, UValue::kChanged);
    EXPECT_EQ(colourIndexOf(track), 2);
    GActionProcessor* history = project.tree.root->getActionHistory();
    // Stops the test on an empty history, since the last action is used on the next line.
    ASSERT_EQ(history->countUndo(), 1);
    EXPECT_EQ(history->getLastAction()->getTitle(), u"Change Track Color");
    EXPECT_EQ(colour->getValue("colorspec")->getValue(), 0x708090);
    // The value's own later notice of the same colour makes no second action.
    colour->update(index, UValue::kChanged);
    EXPECT_EQ(history->countUndo(), 1);
}

TEST(TrackEventColorController, StartUpInstallsTheMakerAndTheTexts)
{
    FInitializer::runAll();
    const std::vector<std::u16string> expected = {u"Change Track Color",
                                                  u"Auto Track Color Mode",
                                                  u"Project & Mixer",
                                                  u"Editing",
                                                  u"Use Default Event Color",
                                                  u"Use Previous Track Color",
                                                  u"Use Previous Track Color +1",
                                                  u"Use Last Applied Color",
                                                  u"Use Random Track Color"};
    // The counts must agree before the loop, which indexes the expected list by the controller's
    // own count. The texts are fetched by position, so their order is checked as well.
    ASSERT_EQ(MTrackEventColorController::countTexts(), static_cast<int32>(expected.size()));
    for (int32 i = 0; i < MTrackEventColorController::countTexts(); ++i)
        EXPECT_EQ(std::u16string(MTrackEventColorController::getText(i)), expected[static_cast<size_t>(i)]);
    EXPECT_EQ(std::u16string(MTrackEventColorController::getSeparator()), u"|");
    // This track has no node and is in no project; the controller can be made all the same.
    auto* track = new TestTrack;
    CmObject* made = track->ensureColorController();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("MTrackEventColorController"));
    auto* copy = static_cast<MTrackEventColorController*>(made->clone());
    EXPECT_TRUE(copy->isTypeOf("MTrackEventColorController"));
    EXPECT_EQ(copy->getTrack(), track);
    // The copy points at the track, so it goes first.
    copy->releaseRef();
    track->releaseRef();
}
