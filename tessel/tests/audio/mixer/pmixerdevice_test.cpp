/*
 * Exercises a mixer device, its channel selection, automation switches, channel order and groups,
 * mostly through a fixture that holds one device and channels named A, B, C and so on. A typical
 * test flags a prior selection directly on the channels, runs one device operation, and compares
 * the outcome as a short string of channel letters. The selection mode and the group list are
 * shared by all devices, so the fixture clears both around a test. A change of the selection value
 * reaches the channels through a queued message, so tests that wait for it must deliver the queue
 * first. Small local classes supply group-linked parameters, a view with two switches, an
 * automation link and a counter of change notices.
 */
#include "audio/mixer/pmixerdevice.h"

#include "base/actions/gaction.h"
#include "base/archive/fnewarchive.h"
#include "base/controller/icontroller.h"
#include "base/streams/fmemorystream.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fclass.h"
#include "model/devices/channels/pmixergroup.h"
#include "model/devices/channels/psolomanager.h"

#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// A channel whose parameters include the two group value classes, so that
// grouping has tags to link.
class CmixGroupedChannel : public PMixerChannel
{
public:
    // The count is answered here and other selectors go to the shared table lookup. The number 3
    // appears as array bound, as count and as lookup argument, so a new row means changing all
    // three. The base class method is not called.
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override
    {
        // Tags 1025 and 1030 belong to members of the two group value classes and are the ones a
        // group is expected to link. Tag 1026 is a plain integer value that must stay out of the
        // links, which shows that the class of the value decides.
        static const PParamInfo rows[3] = {
            {1025, PPARAM_MEMBER(CmixGroupedChannel, volume), "volume", nullptr, nullptr, 0, 0},
            {1026, PPARAM_MEMBER(CmixGroupedChannel, pan), "pan", nullptr, nullptr, 0, 0},
            {1030, PPARAM_MEMBER(CmixGroupedChannel, trim), "trim", nullptr, nullptr, 0, 0},
        };
        if (selector == kInfoCount) return 3;
        return lookupInfo(this, selector, indexOrTag, name, rows, 3);
    }

    PMixerGroupValue volume;
    UIntValue pan{-64, 63};
    PMixerGroupdBValue trim;
};

// A mixer view that answers its two switches.
class CmixMixerView : public CmObject, public IController
{
public:
    // The three interface methods are forwarded to CmObject, so that a reference taken through the
    // interface and one taken on the object share a single count.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    tresult handleMessage(FMessage* /*message*/) override { return 0; }
    // Matches the path exactly and hands out the address of a member, so a returned value lives no
    // longer than the view. The test compares these addresses to prove that the device asked the
    // view.
    UValue* getValue(const char8* path) override
    {
        if (std::string(path) == "viewInputs") return &inputs;
        if (std::string(path) == "viewOutputs") return &outputs;
        return nullptr;
    }
    bool hasProperty(const char8* /*name*/) override { return false; }
    CmObject* queryValue(const char8* /*name*/) override { return nullptr; }
    UView* createSubView(FViewNode* /*node*/) override { return nullptr; }
    UView* verifyView(UView* view, FViewNode* /*node*/) override { return view; }
    void reservedControllerSlot() override {}

    UValue inputs;
    UValue outputs;
};

class CmixAutomationLink : public CmObject, public IDeviceAutomation
{
public:
    // The link does no automation work: it has no curves or tracks and reports read and write as
    // off. When the device reports a switch as on, that state must therefore come from the
    // channels.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void reserveCurves(int32 /*count*/) override {}
    IAutomationCurveList* getCurveList() QUIVRA_NONBLOCKING override { return nullptr; }
    bool parameterChanged(double /*time*/, PDeviceNode* /*node*/, UValue* /*value*/) override { return true; }
    bool writeValue(double /*time*/, UValue* /*value*/, bool /*isEnd*/) override { return false; }
    void removeAutomationOf(PDeviceNode* /*node*/) override {}
    CmObject* createTrackFor(PDeviceNode* /*node*/) override { return nullptr; }
    void setWrite(bool /*state*/) override {}
    void setRead(bool /*state*/) override {}
    bool isRead() override { return false; }
    bool isWrite() override { return false; }
    bool isIsolated() override { return false; }
    void setIsolated(bool /*state*/) override {}
};

// Runs the queued messages at a point the test chooses, so that the state before and after
// delivery can both be checked. Without a messenger instance it does nothing.
void cmixDeliver()
{
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
}

// A mixer with named channels; the program-wide selection mode and group list
// start and end empty, so no test leaves anything behind for another.
class CmixMixerTest : public ::testing::Test
{
protected:
    CmixMixerTest()
    {
        PMixerDevice::removeAllGroups();
        // A reset leaves the mode at exclusive, not at unset, so the call below it is needed and
        // must come second.
        mixer->resetSelectionMode();
        mixer->setSelectionMode(PMixerDevice::kModeUnset);
    }

    // Groups are removed while the channels they refer to still exist; releasing the device comes
    // last. A test may have put a new device into the member, and it is that one which is released
    // here.
    ~CmixMixerTest() override
    {
        PMixerDevice::removeAllGroups();
        mixer->setSelectionMode(PMixerDevice::kModeUnset);
        mixer->releaseRef();
    }

    // Channels named A, B, C ... in device order, with "mixerIndex" equal
    // to the index.
    void addChannels(int32 count)
    {
        for (int32 i = 0; i < count; ++i)
        {
            auto* channel = new CmixGroupedChannel;
            // Name and index come from the number of channels made so far, not from the loop
            // counter, so a second call carries on. With two channels present, the next is 'A' + 2
            // = "C" with "mixerIndex" 2.
            const char16 name[2] = {static_cast<char16>(u'A' + channels.size()), 0};
            channel->setName(name);
            channel->findValueByPath("mixerIndex")->setValue(static_cast<int32>(channels.size()));
            // The device takes over the reference from the allocation, so the vector below holds
            // borrowed pointers. A test that lets the device go must clear the vector as well. A
            // failed assertion here leaves only this helper, not the calling test.
            ASSERT_TRUE(mixer->addChannel(channel));
            channels.push_back(channel);
        }
    }

    // The names of the selected channels in device order.
    std::string selectedNames()
    {
        std::string names;
        // The index counts selected channels, not device positions, and a null result ends the
        // loop. The first character of each name is enough because the fixture uses one-letter
        // names.
        for (int32 i = 0; PDeviceNode* channel = mixer->getSelectedChannel(i); ++i)
            names += static_cast<char>(static_cast<PMixerChannel*>(channel)->getName().text16()[0]);
        return names;
    }

    // Writes the flag of each channel directly instead of going through selectChannel, so a prior
    // selection can be set up without passing any mode. Letters without a channel are ignored, and
    // an empty string deselects all.
    void selectOnly(const std::string& names)
    {
        for (PMixerChannel* channel : channels)
            channel->setSelected(names.find(static_cast<char>(channel->getName().text16()[0])) !=
                                 std::string::npos);
    }

    // The cast requires that all children of the device are mixer channels, so this must not be
    // used in a test that adds a plain device node.
    std::string deviceOrder()
    {
        std::string names;
        for (int32 i = 0; i < mixer->countChannels(); ++i)
            names +=
                static_cast<char>(static_cast<PMixerChannel*>(mixer->getChannel(i))->getName().text16()[0]);
        return names;
    }

    // A null group gives an empty string, so a missing group shows up as a failed comparison
    // instead of a crash. Characters are narrowed to one byte, which suits the ASCII names used in
    // these tests.
    static std::string groupName(const PMixerGroup* group)
    {
        std::string text;
        for (int32 i = 0; group && i < group->getName().length(); ++i)
            text += static_cast<char>(group->getName().text16()[i]);
        return text;
    }

    // Created with one reference, which the fixture's destructor drops. As a member initializer it
    // runs before the constructor body, which already calls methods on it. A test that releases
    // the device early must store a new one here.
    PMixerDevice* mixer = new PMixerDevice("Mixer");
    std::vector<PMixerChannel*> channels;
};

// ---------------------------------------------------------------------------
// An empty device

TEST_F(CmixMixerTest, EmptyDeviceHasNoSelectionAndNoAutomation)
{
    // With no channels the maximum is 0, not the -1 that count minus one would give. Three
    // channels give 2, as the next test shows.
    EXPECT_EQ(mixer->getSelectionValue()->getMax(), 0);
    EXPECT_EQ(mixer->getSelectedChannel(0), nullptr);
    EXPECT_FALSE(mixer->isReadEnabled());
    EXPECT_FALSE(mixer->isWriteEnabled());
    EXPECT_FALSE(mixer->sortChannels());
    // A null channel must be tolerated and must leave the value at 0.
    mixer->selectChannel(nullptr, true, PMixerDevice::kModeExclusive);
    EXPECT_EQ(mixer->getSelectionValue()->getValue(), 0);
}

// ---------------------------------------------------------------------------
// Selection

TEST_F(CmixMixerTest, SelectionValueFollowsChannelCountAndNames)
{
    addChannels(3);
    UValue* value = mixer->getSelectionValue();
    EXPECT_EQ(value->getMax(), 2);
    value->setValue(1);
    Veltraxon::String text;
    value->toString(text);
    EXPECT_TRUE(text == u"B");
    // Setting the value above queued a selection. Delivering it here keeps the message from still
    // waiting when the test ends.
    cmixDeliver();
}

TEST_F(CmixMixerTest, ChannelValueWithoutDeviceOrMixerChannelShowsTheNumber)
{
    PDeviceChannelValue alone;
    EXPECT_EQ(alone.getMax(), 0);
    Veltraxon::String text;
    alone.toString(text);
    EXPECT_TRUE(text == u"0");

    // A child that is not a mixer channel has no name to show.
    ASSERT_TRUE(mixer->addChannel(new PDeviceNode("Plain", u"Plain")));
    // The plain node sits at device index 0, so channel A comes to index 1 even though its own
    // "mixerIndex" is 0. The value counts device children, which is why the text for 1 is "A" and
    // the text for 0 is just the number.
    addChannels(1);
    // The copy constructor must carry the device along, since both the range and the shown names
    // come from it. Two children give a maximum of 1.
    PDeviceChannelValue copy(*static_cast<PDeviceChannelValue*>(mixer->getSelectionValue()));
    EXPECT_EQ(copy.getDevice(), mixer);
    EXPECT_EQ(copy.getMax(), 1);
    copy.toString(text);
    EXPECT_TRUE(text == u"0");
    copy.setValue(1);
    copy.toString(text);
    EXPECT_TRUE(text == u"A");
}

TEST_F(CmixMixerTest, ModeTableOnChannelB)
{
    // Channels A to E; B is clicked (or C, where said) after a prior selection.
    struct Row
    {
        const char* before;
        int32 mode;
        bool select;
        const char* after;
    };
    // In the range rows the anchor is another selected channel and B is the clicked end. From "E"
    // the channels between are C and D, giving "CDE" without B. In the "AB" row `select` is false,
    // and B is simply taken out, leaving "A".
    const Row rows[] = {
        {"AD", PMixerDevice::kModeExclusive, true, "B"},
        {"AD", PMixerDevice::kModeExclusive, false, "B"}, // exclusive ignores `select`
        {"AD", PMixerDevice::kModeToggle, true, "ABD"},
        {"ABD", PMixerDevice::kModeToggle, false, "AD"},
        {"AB", PMixerDevice::kModeRange, false, "A"},
        {"", PMixerDevice::kModeRange, true, ""},     // no anchor: nothing else
        {"B", PMixerDevice::kModeRange, true, "B"},   // only itself: no anchor
        {"E", PMixerDevice::kModeRange, true, "CDE"}, // towards the anchor behind
        {"D", PMixerDevice::kModeRange, true, "CD"},
        {"A", PMixerDevice::kModeRange, true, "A"}, // nothing between A and B
        {"AD", 7, true, "AD"},                      // unknown modes do nothing
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.before) + " mode " + std::to_string(row.mode));
        // The rows share one set of five channels, made in the first round. Later rows depend on
        // nothing from earlier ones because the selection is set afresh below.
        if (channels.empty()) addChannels(5);
        selectOnly(row.before);
        // Index 1 is channel B in every row; only the prior selection, the mode and the flag vary.
        mixer->selectChannel(channels[1], row.select, row.mode);
        EXPECT_EQ(selectedNames(), row.after);
    }
}

TEST_F(CmixMixerTest, RangeFromAnAnchorBeforeTheClickSelectsBetween)
{
    addChannels(6);
    selectOnly("B");
    // The anchor B is at 1 and the clicked E at 4, so 2 and 3 are added, which are C and D.
    mixer->selectChannel(channels[4], true, PMixerDevice::kModeRange);
    // The clicked channel itself is left as it was.
    EXPECT_EQ(selectedNames(), "BCD");
}

TEST_F(CmixMixerTest, RangeUsesMixerIndexOverDeviceOrder)
{
    addChannels(4);
    // Shown at 0, 5, 1, 2: B is not between A and D although the device
    // order puts it there.
    const int32 positions[] = {0, 5, 1, 2};
    for (int32 i = 0; i < 4; ++i)
        channels[i]->findValueByPath("mixerIndex")->setValue(positions[i]);
    selectOnly("A");
    // A is shown at 0 and D at 2, so the range holds only position 1, which is C. Going by device
    // order would have added B as well and given "ABC".
    mixer->selectChannel(channels[3], true, PMixerDevice::kModeRange);
    EXPECT_EQ(selectedNames(), "AC");
}

TEST_F(CmixMixerTest, ProgramWideModeIsUsedOnceThenExclusive)
{
    addChannels(3);
    selectOnly("A");
    mixer->setSelectionMode(PMixerDevice::kModeToggle);
    // Passing kModeUnset tells the device to take the program-wide mode, here toggle, so C joins
    // A. Taking the mode also clears it, which the check of getSelectionMode below confirms.
    mixer->selectChannel(channels[2], true, PMixerDevice::kModeUnset);
    EXPECT_EQ(selectedNames(), "AC");
    EXPECT_EQ(mixer->getSelectionMode(), PMixerDevice::kModeUnset);
    // Now both the argument and the program-wide mode are unset, and the fallback is exclusive: A
    // and C go, B stays.
    mixer->selectChannel(channels[1], true, PMixerDevice::kModeUnset);
    EXPECT_EQ(selectedNames(), "B");
    EXPECT_EQ(mixer->getSelectionValue()->getValue(), 1);
    // Deselecting leaves the value where it was.
    mixer->selectChannel(channels[1], false, PMixerDevice::kModeToggle);
    EXPECT_EQ(mixer->getSelectionValue()->getValue(), 1);
    // The value still names index 1 although B was deselected. Delivery must not turn that value
    // into a fresh selection of B, so the result stays empty.
    cmixDeliver();
    EXPECT_EQ(selectedNames(), "");
}

// A Command click on a channel's selection value toggles once; the device
// consumes the mode and the next selection is exclusive again. Either order
// of the two cases leaves the next one unaffected (the fixture resets it).
TEST_F(CmixMixerTest, CommandClickOnAChannelTogglesOnceThenExclusive)
{
    // The second round repeats the steps on the same channels, so a mode or selection left over
    // from the first would show up.
    for (int round = 0; round < 2; ++round)
    {
        if (channels.empty()) addChannels(3);
        selectOnly("A");
        // The click handler stores the toggle mode program-wide. The selectChannel call with
        // kModeUnset below then uses it up.
        channels[2]->applyModifiers(&channels[2]->getSelectedValue(), UController::kCommand);
        EXPECT_EQ(mixer->getSelectionMode(), PMixerDevice::kModeToggle);
        mixer->selectChannel(channels[2], true, PMixerDevice::kModeUnset);
        EXPECT_EQ(selectedNames(), "AC");
        EXPECT_EQ(mixer->getSelectionMode(), PMixerDevice::kModeUnset);
        mixer->selectChannel(channels[1], true, PMixerDevice::kModeUnset);
        EXPECT_EQ(selectedNames(), "B");
        // Shift wins over Command; any other value leaves the mode alone.
        channels[0]->applyModifiers(&channels[0]->getSelectedValue(),
                                    UController::kShift | UController::kCommand);
        EXPECT_EQ(mixer->getSelectionMode(), PMixerDevice::kModeRange);
        UValue other;
        channels[0]->applyModifiers(&other, UController::kCommand);
        EXPECT_EQ(mixer->getSelectionMode(), PMixerDevice::kModeRange);
        // No selection consumed the range mode in this round, so it is cleared by hand.
        mixer->setSelectionMode(PMixerDevice::kModeUnset);
    }
}

TEST_F(CmixMixerTest, SelectionModeThroughTheInterfaceIsProgramWide)
{
    Veltraxon::IMixerSelection* selection = nullptr;
    // The query hands out a reference of its own, which is released at the end of the test.
    ASSERT_EQ(mixer->queryInterface(Veltraxon::IMixerSelection::iid, reinterpret_cast<void**>(&selection)),
              Veltraxon::kResultOk);
    auto* other = new PMixerDevice("Other");
    selection->setSelectionMode(PMixerDevice::kModeRange);
    EXPECT_EQ(other->getSelectionMode(), PMixerDevice::kModeRange);
    // Set through one device and reset through another, the mode is seen by both. The reset yields
    // exclusive, which differs from the unset state that the fixture restores.
    other->resetSelectionMode();
    EXPECT_EQ(selection->getSelectionMode(), PMixerDevice::kModeExclusive);
    selection->release();
    other->releaseRef();
}

TEST_F(CmixMixerTest, ModifiersGiveTheMode)
{
    // Shift takes precedence, so Shift with Command gives range rather than toggle. The value 2
    // carries neither key and gives exclusive, just like 0.
    const std::pair<int32, int32> rows[] = {
        {0, PMixerDevice::kModeExclusive},
        {PMixerDevice::kShiftKey, PMixerDevice::kModeRange},
        {PMixerDevice::kCommandKey, PMixerDevice::kModeToggle},
        {PMixerDevice::kShiftKey | PMixerDevice::kCommandKey, PMixerDevice::kModeRange},
        {2, PMixerDevice::kModeExclusive},
    };
    for (const auto& [keys, mode] : rows)
        EXPECT_EQ(PMixerDevice::selectionModeFromModifiers(keys), mode) << keys;
}

TEST_F(CmixMixerTest, ValueChangeComesBackAsDeferredExclusiveSelection)
{
    addChannels(3);
    selectOnly("AB");
    UValue* value = mixer->getParameterByTag(PMixerDevice::kSelectedTag);
    value->setValue(2);
    // The channels follow only when the messenger delivers.
    EXPECT_EQ(selectedNames(), "AB");
    // Delivery runs an exclusive selection of index 2, so A and B are dropped and C alone remains.
    cmixDeliver();
    EXPECT_EQ(selectedNames(), "C");
}

TEST_F(CmixMixerTest, SelectingFromCodeIsNotUndoneByTheDeferredSelection)
{
    addChannels(3);
    mixer->selectChannel(channels[0], true, PMixerDevice::kModeExclusive);
    // This also moves the value to 2. If that move queued a selection as a change from a control
    // does, delivery would reduce "AC" to "C".
    mixer->selectChannel(channels[2], true, PMixerDevice::kModeToggle);
    EXPECT_EQ(mixer->getSelectionValue()->getValue(), 2);
    cmixDeliver();
    EXPECT_EQ(selectedNames(), "AC");
}

TEST_F(CmixMixerTest, QueuedChangeSelectionIsWithdrawnWithTheDevice)
{
    addChannels(2);
    // Leaves a selection message waiting that concerns the device about to go.
    mixer->getParameterByTag(PMixerDevice::kSelectedTag)->setValue(1);
    auto* doomed = mixer;
    // The fixture needs a live device to release at the end, so a new one takes the place of the
    // old. The channels go with the old device, so the borrowed pointers are dropped before it is
    // released.
    mixer = new PMixerDevice("Mixer");
    channels.clear();
    doomed->releaseRef();
    // There is nothing to compare here: the test passes if delivery does not reach the released
    // device.
    cmixDeliver();
}

TEST_F(CmixMixerTest, SelectionValueHeldByAControlOutlivesItsDevice)
{
    addChannels(2);
    UValue* held = mixer->getParameterByTag(PMixerDevice::kSelectedTag);
    // This extra reference plays the part of a control, so the value survives when the device
    // drops its own.
    held->retain();
    auto* doomed = mixer;
    mixer = new PMixerDevice("Mixer");
    channels.clear();
    doomed->releaseRef();
    auto* value = static_cast<PDeviceChannelValue*>(held);
    // The device must cut both links as it goes. The value then behaves like one made without a
    // device: maximum 0 and the number as text.
    EXPECT_EQ(value->getOwner(), nullptr);
    EXPECT_EQ(value->getDevice(), nullptr);
    EXPECT_EQ(value->getMax(), 0);
    Veltraxon::String text;
    value->toString(text);
    EXPECT_TRUE(text == u"0");
    // Setting the value and delivering afterwards must not call into the device that is gone.
    value->setValue(0);
    cmixDeliver();
    held->releaseRef();
}

// ---------------------------------------------------------------------------
// Values by tag and by name

TEST_F(CmixMixerTest, ValuesByTagAndNameAreLinkedToTheDevice)
{
    struct Row
    {
        int32 tag;
        const char8* name;
    };
    // Tag 8199 has no name because it leads to the same value as 8198, which is found as "init".
    const Row rows[] = {
        {4000, "selected"},  {8194, "soloDisplay"},   {8195, "muteDisplay"}, {8196, "copy"},
        {8197, "paste"},     {8198, "init"},          {8199, nullptr},       {8200, "meterFast"},
        {8201, "meterHold"}, {8202, "meterHoldMode"},
    };
    std::vector<UValue*> seen;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.tag);
        UValue* value = mixer->getParameterByTag(row.tag);
        ASSERT_NE(value, nullptr);
        // The solo manager owns its two indicators under tags of its own.
        const bool indicator = row.tag == 8194 || row.tag == 8195;
        EXPECT_EQ(value->getOwner(), indicator ? static_cast<CmObject*>(&PSoloManager::instance()) : mixer);
        // Values normally carry the tag they were asked for. The two indicators differ: 8194
        // returns a value tagged 101 and 8195 one tagged 100, so the tag of a returned value
        // cannot always be used to ask the device again.
        EXPECT_EQ(value->getTag(), row.tag == 8194 ? 101 : row.tag == 8195 ? 100 : row.tag);
        if (row.name)
        {
            EXPECT_EQ(mixer->findValueByPath(row.name), value);
        }
        // The starting value is checked for the tags from 8196 up, which belong to this new
        // device. The selection value and the manager's two indicators are left out.
        if (row.tag >= 8196)
        {
            EXPECT_EQ(value->getValue(), 0);
        }
        seen.push_back(value);
    }
    EXPECT_EQ(seen[5], seen[6]) << "8198 and 8199 are the same value";
    EXPECT_EQ(seen[1], PSoloManager::instance().getSoloDisplay());
    EXPECT_EQ(seen[2], PSoloManager::instance().getMuteDisplay());
    // Compares each pair once. Positions 5 and 6 are the rows for 8198 and 8199, the one pair
    // allowed to be equal.
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t k = i + 1; k < seen.size(); ++k)
            if (i != 5 || k != 6)
            {
                EXPECT_NE(seen[i], seen[k]) << i << " " << k;
            }
    // Names are exact.
    EXPECT_EQ(mixer->findValueByPath("Selected"), nullptr);
    EXPECT_EQ(mixer->findValueByPath("meterhold"), nullptr);
}

TEST_F(CmixMixerTest, SoloIndicatorsStayWithTheManagerWhenADeviceGoes)
{
    UValue* solo = mixer->getParameterByTag(PMixerDevice::kSoloDisplayTag);
    auto* other = new PMixerDevice("Other");
    EXPECT_EQ(other->getParameterByTag(PMixerDevice::kMuteDisplayTag),
              PSoloManager::instance().getMuteDisplay());
    // A device lends out the indicators without owning them, so its end must not clear their owner
    // or free them.
    other->releaseRef();
    EXPECT_EQ(PSoloManager::instance().getMuteDisplay()->getOwner(), &PSoloManager::instance());
    EXPECT_EQ(solo->getOwner(), &PSoloManager::instance());
    // A change now reaches no dead device.
    PSoloManager::instance().getMuteDisplay()->setValue(1);
    // The manager outlives this test, so the indicator is put back to 0.
    PSoloManager::instance().getMuteDisplay()->setValue(0);
}

TEST_F(CmixMixerTest, ViewSwitchesComeFromTheMixerView)
{
    // Without a view the device node's own lookup answers (none here).
    EXPECT_EQ(mixer->findValueByPath("viewInputs"), nullptr);
    EXPECT_EQ(mixer->findValueByPath("viewOutputs"), nullptr);
    auto* view = new CmixMixerView;
    mixer->setMixerView(view);
    EXPECT_EQ(mixer->findValueByPath("viewInputs"), &view->inputs);
    EXPECT_EQ(mixer->findValueByPath("viewOutputs"), &view->outputs);
    // The view is detached before its reference is dropped, so that the device is not left
    // pointing at it.
    mixer->setMixerView(nullptr);
    view->releaseRef();
    // Other names still reach the device node.
    EXPECT_NE(mixer->findValueByPath("writeEnable"), nullptr);
}

TEST_F(CmixMixerTest, NoFeaturesAndNoWindow)
{
    EXPECT_FALSE(mixer->hasProperty("HasPresetValue"));
    EXPECT_FALSE(mixer->hasProperty("Anything"));
    EXPECT_EQ(mixer->createView(0, 0), nullptr);
    EXPECT_EQ(mixer->createView(100, 0), nullptr);
}

// ---------------------------------------------------------------------------
// Automation switches

TEST_F(CmixMixerTest, AutomationSwitchesActOnEveryChannel)
{
    addChannels(3);
    // The switches stay on only for nodes with an automation track.
    auto* link = new CmixAutomationLink;
    for (PMixerChannel* channel : channels)
    {
        // Setting the flags replaces the whole set, so the automation bit is added to the current
        // ones.
        channel->setNodeFlags(channel->getNodeFlags() | PDeviceNode::kAutomationOwner);
        // One link serves all channels. The test keeps the reference from the allocation and drops
        // it only after the channels have let go of the link.
        channel->setAutomationLink(link);
    }
    // The return value is true for switching off as well as on, so it does not tell the resulting
    // state.
    EXPECT_TRUE(mixer->setWriteEnabled(true));
    for (PMixerChannel* channel : channels)
        EXPECT_TRUE(channel->isWriteEnabled());
    EXPECT_TRUE(mixer->isWriteEnabled());
    EXPECT_FALSE(mixer->isReadEnabled());
    EXPECT_TRUE(mixer->setWriteEnabled(false));
    EXPECT_FALSE(mixer->isWriteEnabled());

    // One channel is enough.
    channels[2]->getReadEnableValue()->setValueAndUpdate(1);
    // Reading the device's state asks whether at least one channel is on: only C was switched
    // here. Switching through the device, in contrast, acts on all channels.
    EXPECT_TRUE(mixer->isReadEnabled());
    EXPECT_TRUE(mixer->setReadEnabled(false));
    EXPECT_FALSE(channels[2]->isReadEnabled());
    EXPECT_TRUE(mixer->setReadEnabled(true));
    for (PMixerChannel* channel : channels)
    {
        EXPECT_TRUE(channel->isReadEnabled());
        channel->setAutomationLink(nullptr);
    }
    link->releaseRef();
}

// ---------------------------------------------------------------------------
// Order

TEST_F(CmixMixerTest, OrderChangesMarkTheDeviceAndSortingRestoresOrder)
{
    addChannels(4);
    EXPECT_FALSE(mixer->isOrderDirty());
    // Sorting is ascending: B has 10, D 20, A 30 and C 40, which gives "BDAC".
    const int32 orders[] = {30, 10, 40, 20};
    for (int32 i = 0; i < 4; ++i)
        channels[i]->setOrder(orders[i]);
    EXPECT_TRUE(mixer->isOrderDirty());
    // The result tells whether a channel moved. The dirty mark is cleared either way, so the mark
    // alone does not mean the order is wrong.
    EXPECT_TRUE(mixer->sortChannels());
    EXPECT_FALSE(mixer->isOrderDirty());
    EXPECT_EQ(deviceOrder(), "BDAC");
    // Sorted already: nothing moves.
    EXPECT_FALSE(mixer->sortChannels());
    EXPECT_EQ(deviceOrder(), "BDAC");
    // A channel taken out no longer marks the device.
    PMixerChannel* removed = channels[0];
    ASSERT_TRUE(mixer->removeChannel(removed));
    // Sorting clears any mark the removal may have left, so a mark seen after the next line could
    // only come from the removed channel.
    mixer->sortChannels();
    removed->setOrder(5);
    EXPECT_FALSE(mixer->isOrderDirty());
    // Removing a channel gives its reference back to the caller, who has to release it.
    removed->releaseRef();
    channels.erase(channels.begin());
}

TEST_F(CmixMixerTest, InsertInOrderPutsNewestBeforeEqualOrders)
{
    addChannels(3);
    channels[0]->setOrder(1);
    channels[1]->setOrder(2);
    channels[2]->setOrder(3);
    mixer->sortChannels();
    struct Row
    {
        int32 order;
        const char16* name;
        const char* expected;
    };
    // The expected strings build on each other, since channels from earlier rows stay in the
    // device. A new channel goes before the first one whose order is equal or higher: X with 2
    // lands before B, then Y with 2 lands before X, and W with 0 goes to the front.
    const Row rows[] = {
        {2, u"X", "AXBC"}, // before the old channel of the same order
        {2, u"Y", "AYXBC"},
        {9, u"Z", "AYXBCZ"}, // none higher: appended
        {0, u"W", "WAYXBCZ"},
    };
    for (const Row& row : rows)
    {
        auto* channel = new PMixerChannel;
        channel->setName(row.name);
        channel->setOrder(row.order);
        ASSERT_TRUE(mixer->insertChannelInOrder(channel));
        EXPECT_EQ(deviceOrder(), row.expected);
    }
    // A null channel is refused with false instead of being added.
    EXPECT_FALSE(mixer->insertChannelInOrder(nullptr));
}

// Counts the deferred change notices the channel operations send.
class CmixNoticeMixer : public PMixerDevice
{
public:
    // Only notices with code 1 are counted, and each call is passed on, so the device behaves as
    // it does without the counter.
    void deferChanged(int32 code) override
    {
        if (code == 1) ++notices;
        PMixerDevice::deferChanged(code);
    }
    int32 notices = 0;
};

TEST_F(CmixMixerTest, ChannelOperationsDeferAChangeNoticeOnlyWhenTheyDidSomething)
{
    auto* device = new CmixNoticeMixer;
    auto* first = new PMixerChannel;
    auto* second = new PMixerChannel;
    auto* stranger = new PMixerChannel;
    struct Row
    {
        const char* what;
        bool expected;
        std::function<bool()> operation;
    };
    // The rows must run in this order. After the first two, `second` is at 0 and `first` at 1;
    // removing `second` leaves `first` at 0 for "remove at", and the last row finds the device
    // empty. The operations are stored as lambdas, so none runs before its row is reached.
    const Row rows[] = {
        {"add", true, [&] { return device->addChannel(first); }},
        {"insert", true, [&] { return device->insertChannel(second, 0); }},
        {"add null", false, [&] { return device->addChannel(nullptr); }},
        {"remove a stranger", false, [&] { return device->removeChannel(stranger); }},
        {"remove", true, [&] { return device->removeChannel(second); }},
        {"remove at", true, [&] { return device->removeChannelAt(0); }},
        {"remove at, none left", false, [&] { return device->removeChannelAt(0); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        device->notices = 0;
        EXPECT_EQ(row.operation(), row.expected);
        // Asks for at least one notice, not for an exact number, so an operation may send several.
        EXPECT_EQ(device->notices > 0, row.expected);
    }
    // A removed channel has no owner any more and its reference is back with the test. The
    // stranger was never taken in, so it is released here too.
    EXPECT_EQ(second->getOwner(), nullptr);
    second->releaseRef();
    stranger->releaseRef();
    device->releaseRef();
}

TEST_F(CmixMixerTest, RestoreDoneMakesChannelNamesUnique)
{
    // A load restores each channel's identity as it was stored.
    addChannels(3);
    for (int32 i = 0; i < 3; ++i)
    {
        FAttributes stored;
        stored.setString("IDString", "Audio");
        // The qualified call runs only the base node's part of the restore, which is enough to
        // give all three channels the same identity.
        mixer->getChannel(i)->FNode::restoreAttributes(stored);
    }
    // Makes sure the identities really collide first. Otherwise the checks after restoreDone could
    // pass without proving anything.
    ASSERT_TRUE(mixer->getChannel(0)->isSameID(mixer->getChannel(2)));
    mixer->restoreDone();
    for (int32 i = 0; i < 3; ++i)
        for (int32 k = i + 1; k < 3; ++k)
            EXPECT_FALSE(mixer->getChannel(i)->isSameID(mixer->getChannel(k))) << i << " " << k;
}

// ---------------------------------------------------------------------------
// Groups

TEST_F(CmixMixerTest, GroupingTheSamePairTwiceNamesItGroupAgain)
{
    addChannels(4);
    selectOnly("AB");
    mixer->groupSelectedChannels();
    ASSERT_EQ(PMixerDevice::countGroups(), 1);
    PMixerGroup* first = PMixerDevice::getGroup(0);
    EXPECT_EQ(groupName(first), "Group");
    EXPECT_EQ(channels[0]->getGroup(), first);
    EXPECT_EQ(channels[1]->getGroup(), first);

    // A and B are still selected. Their old group is dissolved before the new one is named, so
    // "Group" is free again and the count stays at 1. The pointer `first` must not be used after
    // this.
    mixer->groupSelectedChannels();
    ASSERT_EQ(PMixerDevice::countGroups(), 1);
    PMixerGroup* again = PMixerDevice::getGroup(0);
    EXPECT_EQ(groupName(again), "Group");
    EXPECT_EQ(again->countChannels(), 2);
    EXPECT_EQ(channels[0]->getGroup(), again);
    EXPECT_EQ(channels[1]->getGroup(), again);

    // Two other channels while "Group" remains.
    selectOnly("CD");
    mixer->groupSelectedChannels();
    ASSERT_EQ(PMixerDevice::countGroups(), 2);
    EXPECT_EQ(groupName(PMixerDevice::getGroup(1)), "Group 1");
    // The channels carry the number of the name the group ended up with,
    // plus one.
    EXPECT_EQ(channels[2]->getGroupNumberValue().getValue(), 2);
    EXPECT_EQ(channels[3]->getGroupNumberValue().getValue(), 2);
    EXPECT_EQ(PMixerDevice::findGroupOfChannel(channels[3]), PMixerDevice::getGroup(1));
    EXPECT_EQ(PMixerDevice::findGroup(Veltraxon::String(u"Group 1")), PMixerDevice::getGroup(1));
    EXPECT_EQ(PMixerDevice::findGroup(Veltraxon::String(u"Group 2")), nullptr);
}

TEST_F(CmixMixerTest, GroupLinksTheTagsOfGroupValues)
{
    addChannels(2);
    selectOnly("AB");
    mixer->groupSelectedChannels();
    ASSERT_EQ(PMixerDevice::countGroups(), 1);
    EXPECT_EQ(PMixerDevice::getGroup(0)->getLinkedValueTags(), (std::vector<int32>{1025, 1030}));
}

TEST_F(CmixMixerTest, LinkAndUnlinkChannelsCommandsAnchorTheNewGroupWhereItStands)
{
    addChannels(3);
    auto* a = static_cast<CmixGroupedChannel*>(channels[0]);
    auto* b = static_cast<CmixGroupedChannel*>(channels[1]);
    a->trim.setNormalized(0.25f);
    b->trim.setNormalized(0.5f);
    // A leftover reference that linking has to replace.
    b->trim.setGroupReference(3.0);
    // Wraps a command in a message of the given kind and sends it to the device. "CanInterpret"
    // merely asks, so the group count must remain 0 after it, while "Interpret" carries the
    // command out.
    auto send = [this](const char8* kind, const char8* name)
    {
        FMessage message(kind);
        message.setObject("Action", new GAction("Mixer", name), 1);
        return mixer->notify(message);
    };
    selectOnly("AB");
    EXPECT_TRUE(send("CanInterpret", PMixerDevice::kLinkChannels));
    EXPECT_EQ(PMixerDevice::countGroups(), 0);
    EXPECT_TRUE(send("Interpret", PMixerDevice::kLinkChannels));
    ASSERT_EQ(PMixerDevice::countGroups(), 1);
    // A's reference is the ratio of the two trims in decibels: 20 * log10(0.25 / 0.5) = -6.0206.
    // B, the higher one, gets 0 in place of its earlier 3.0.
    EXPECT_NEAR(a->trim.getGroupReference(), -6.0206, 1e-3);
    EXPECT_NEAR(b->trim.getGroupReference(), 0.0, 1e-6);

    // Linking the same channels again dissolves the old group first.
    selectOnly("BC");
    EXPECT_TRUE(send("Interpret", PMixerDevice::kLinkChannels));
    ASSERT_EQ(PMixerDevice::countGroups(), 1);
    // A was not selected this time, yet it loses its group, because linking B dissolves the whole
    // group that B was in.
    EXPECT_EQ(a->getGroup(), nullptr);
    EXPECT_EQ(groupName(PMixerDevice::getGroup(0)), "Group");
    // Selecting one member is enough to unlink: the group goes, and B is freed along with C.
    selectOnly("C");
    EXPECT_TRUE(send("Interpret", PMixerDevice::kUnlinkChannels));
    EXPECT_EQ(PMixerDevice::countGroups(), 0);
    EXPECT_EQ(b->getGroup(), nullptr);
}

TEST_F(CmixMixerTest, NothingSelectedMakesNoGroup)
{
    addChannels(2);
    mixer->groupSelectedChannels();
    EXPECT_EQ(PMixerDevice::countGroups(), 0);
    mixer->ungroupSelected();
    EXPECT_EQ(PMixerDevice::countGroups(), 0);
}

TEST_F(CmixMixerTest, TakingTheSecondToLastChannelOutRemovesTheGroup)
{
    addChannels(3);
    selectOnly("ABC");
    mixer->groupSelectedChannels();
    // Passing a default String as the name takes the channel out of its group. Two of three
    // members remain, so the group survives.
    PMixerDevice::setChannelGroup(channels[0], Veltraxon::String());
    ASSERT_EQ(PMixerDevice::countGroups(), 1);
    EXPECT_EQ(channels[0]->getGroup(), nullptr);
    EXPECT_EQ(PMixerDevice::getGroup(0)->countChannels(), 2);

    // This leaves only C in the group. A group that falls below two members by a departure is
    // removed, and C is freed with it.
    PMixerDevice::setChannelGroup(channels[1], Veltraxon::String());
    EXPECT_EQ(PMixerDevice::countGroups(), 0);
    for (PMixerChannel* channel : channels)
        EXPECT_EQ(channel->getGroup(), nullptr);
}

TEST_F(CmixMixerTest, SetChannelGroupJoinsOrCreatesByName)
{
    addChannels(3);
    PMixerDevice::setChannelGroup(channels[0], Veltraxon::String(u"Drums"));
    ASSERT_EQ(PMixerDevice::countGroups(), 1);
    PMixerGroup* drums = PMixerDevice::getGroup(0);
    // A group created by name may start with a single channel. The limit of two applies when a
    // channel leaves, not when a group is made.
    EXPECT_EQ(drums->countChannels(), 1);
    PMixerDevice::setChannelGroup(channels[1], Veltraxon::String(u"Drums"));
    EXPECT_EQ(drums->countChannels(), 2);
    EXPECT_EQ(channels[1]->getGroup(), drums);
    // Joining the group it is in changes nothing.
    PMixerDevice::setChannelGroup(channels[1], Veltraxon::String(u"Drums"));
    EXPECT_EQ(drums->countChannels(), 2);

    // A channel moving on leaves its old group, which goes below two.
    PMixerDevice::setChannelGroup(channels[1], Veltraxon::String(u"Keys"));
    // B's move leaves A alone in "Drums", so that group is removed and `drums` must not be used
    // any more. "Keys" also has one member but has just been created, so it stays.
    ASSERT_EQ(PMixerDevice::countGroups(), 1);
    EXPECT_EQ(groupName(PMixerDevice::getGroup(0)), "Keys");
    EXPECT_EQ(channels[0]->getGroup(), nullptr);
    EXPECT_EQ(channels[1]->getGroup(), PMixerDevice::getGroup(0));
}

TEST_F(CmixMixerTest, UngroupSelectedRemovesTheWholeGroup)
{
    addChannels(4);
    selectOnly("ABC");
    mixer->groupSelectedChannels();
    // B belongs to the group and D to none. Ungrouping removes B's group as a whole, which also
    // frees A and C although they are not selected.
    selectOnly("BD");
    mixer->ungroupSelected();
    EXPECT_EQ(PMixerDevice::countGroups(), 0);
    for (PMixerChannel* channel : channels)
        EXPECT_EQ(channel->getGroup(), nullptr);
}

TEST_F(CmixMixerTest, AddedGroupsGetTheFirstFreeNumber)
{
    const char16* names[] = {u"Bus", u"Bus", u"Bus", u"Bus 1"};
    // A taken name gets the lowest free number appended to the full name as given. The second
    // "Bus" becomes "Bus 1" and the third "Bus 2"; asking for "Bus 1", which is taken, gives "Bus
    // 1 1".
    const char* expected[] = {"Bus", "Bus 1", "Bus 2", "Bus 1 1"};
    for (int32 i = 0; i < 4; ++i)
    {
        // These groups have no channels and still stay in the list, where the fixture removes them
        // at the end.
        auto* group = new PMixerGroup(names[i], {});
        PMixerDevice::addGroup(group);
        EXPECT_EQ(groupName(group), expected[i]);
    }
    // Position 1 holds "Bus 1". The next "Bus" must fill that gap instead of continuing with 3.
    PMixerDevice::removeGroup(PMixerDevice::getGroup(1));
    auto* group = new PMixerGroup(u"Bus", {});
    PMixerDevice::addGroup(group);
    EXPECT_EQ(groupName(group), "Bus 1");
}

// ---------------------------------------------------------------------------
// Classes

TEST_F(CmixMixerTest, ClassesAreCreatableByNameWithTheirParents)
{
    struct Row
    {
        const char* name;
        const char* parent;
    };
    const Row rows[] = {
        {"PMixerDevice", "PDevice"},
        {"PDeviceChannelValue", "UIntValue"},
        {"PMixerGroup", "CmObject"},
        {"PMixerGroupValue", "UFloatValue"},
        {"PMixerGroupdBValue", "UFloatDefValue"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CmObject* object = FClassRegistry::instance()->createInstance(row.name);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->className(), row.name);
        EXPECT_TRUE(object->isA(row.parent));
        // The registry record is checked apart from the object, since its parent link is stored
        // separately from what the instance reports about itself.
        FClass* record = FClassRegistry::instance()->find(row.name);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getParent(), nullptr);
        EXPECT_STREQ(record->getParent()->getName(), row.parent);
        object->releaseRef();
    }
    auto* device = static_cast<PMixerDevice*>(FClassRegistry::instance()->createInstance("PMixerDevice"));
    // Creation by class name passes no device name, so the device falls back to this default
    // identity.
    EXPECT_TRUE(device->getID() == "Noname Device");
    device->releaseRef();
    auto* level =
        static_cast<PMixerGroupValue*>(FClassRegistry::instance()->createInstance("PMixerGroupValue"));
    EXPECT_EQ(level->getMinFloat(), 0.0f);
    EXPECT_EQ(level->getMaxFloat(), 1.0f);
    // span 1, d 0.1: the scale at 0 is 0.1 / -0.9.
    EXPECT_NEAR(level->getScale(), 0.1 / -0.9, 1e-12);
    level->releaseRef();
}

TEST(PMixerGroupValue, TheScaleFollowsTheValueAndTheStoredFormsKeepBoth)
{
    // Range 0..2: span 2, d 0.2, scale = (value + 0.2) / -1.8.
    PMixerGroupValue level;
    // The range is set before the value, because the value is clamped to it and the scale depends
    // on its span. The default maximum is 1.
    level.setFloatMax(2.0f);
    level.setFloat(1.0f);
    EXPECT_NEAR(level.getScale(), 1.2 / -1.8, 1e-7);
    // Setting the scale solves the formula for the value: -0.5 * -1.8 - 0.2 = 0.7. The scale then
    // follows from that value again, as 0.9 / -1.8.
    level.setScale(-0.5);
    EXPECT_NEAR(level.getFloat(), 0.7f, 1e-6);
    EXPECT_NEAR(level.getScale(), 0.9 / -1.8, 1e-7);
    // Clamped to the range.
    level.setFloat(5.0f);
    EXPECT_EQ(level.getFloat(), 2.0f);
    level.setRatio(0.75);

    FMemoryStream stream;
    {
        // The archive lives in its own block, so it is finished with the stream before the stream
        // is rewound for reading.
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(level.writeBinary(archive));
    }
    stream.rewind();
    PMixerGroupValue back;
    // The maximum is set by hand before reading, since the stored value 2 lies outside the default
    // range of 0 to 1.
    back.setFloatMax(2.0f);
    {
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(back.readBinary(archive));
    }
    EXPECT_EQ(back.getFloat(), 2.0f);
    EXPECT_NEAR(back.getScale(), level.getScale(), 1e-12);
    EXPECT_EQ(back.getRatio(), 0.75);

    // The earlier form: an integer value, the scale and the ratio.
    FMemoryStream legacy;
    legacy.writeInt32(1);
    // The stored scale is not kept. The expected result 1.2 / -1.8 comes from the value 1 alone,
    // whereas the ratio 0.5 is taken over as stored.
    legacy.writeDouble(3.0);
    legacy.writeDouble(0.5);
    legacy.rewind();
    PMixerGroupValue old;
    old.setFloatMax(2.0f);
    ASSERT_TRUE(old.readLegacy(legacy));
    EXPECT_EQ(old.getFloat(), 1.0f);
    EXPECT_NEAR(old.getScale(), 1.2 / -1.8, 1e-7);
    EXPECT_EQ(old.getRatio(), 0.5);

    FAttributes attributes;
    level.storeAttributes(attributes);
    PMixerGroupValue restored;
    restored.setFloatMax(2.0f);
    restored.restoreAttributes(attributes);
    EXPECT_EQ(restored.getFloat(), 2.0f);
    EXPECT_EQ(restored.getRatio(), 0.75);
}

TEST_F(CmixMixerTest, CloneOwnsASelectionValueOfItsOwn)
{
    // Changed from its default of 0 so that the clone can be shown to copy the state.
    mixer->getParameterByTag(PMixerDevice::kMeterHoldTag)->setValue(1);
    auto* clone = static_cast<PMixerDevice*>(mixer->clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->getSelectionValue(), mixer->getSelectionValue());
    EXPECT_EQ(clone->getParameterByTag(PMixerDevice::kSelectedTag)->getOwner(), clone);
    EXPECT_EQ(clone->getParameterByTag(PMixerDevice::kMeterHoldTag)->getValue(), 1);
    // Releasing the clone must not disturb the original, whose selection value still has to name
    // the original as owner.
    clone->releaseRef();
    EXPECT_EQ(mixer->getParameterByTag(PMixerDevice::kSelectedTag)->getOwner(), mixer);
}

} // namespace
