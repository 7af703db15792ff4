// The track controller: the views it builds for a header row (meters above
// all), its values and conditions, the header's switches, the lock value,
// the automation track switch, the timebase change and its cache rule.
#include "editors/tracklist/ptrackcontroller.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ulearnobserver.h"
#include "editors/tracklist/mtracktemplatescontroller.h"
#include "editors/tracklist/ptrackheaderviews.h"
#include "gui/controls/uvuview.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/udrawport.h"
#include "gui/text/utexteditorbuffer.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistcollection.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtrackeventcolorcontroller.h"
#include "tessel/tests/editors/tracklist/trackheadertesting.h"
#include "testsupport/referenceimage.h"

#include <string>
#include <vector>

using namespace TrackHeaderTesting;
using Veltraxon::Rect;

namespace
{

// Each test gets its own controller for the track that TrackHeaderTest provides. Views are built
// by the controller and handed to the test with a reference, which made gathers for TearDown. The
// base must therefore be set up first and torn down last.
class TrackControllerTest : public TrackHeaderTest
{
protected:
    void SetUp() override
    {
        TrackHeaderTest::SetUp();
        controller = new PTrackController(track);
    }
    void TearDown() override
    {
        for (UView* view : made)
            view->releaseRef();
        made.clear();
        if (controller) controller->releaseRef();
        TrackHeaderTest::TearDown();
    }

    // Builds a view the way the header description does: from a node with a name, a frame and
    // options. The node lives just for this call. An unknown name or an unsuitable kind gives
    // null, and then nothing is recorded for release.
    UView* make(const char* name, const Rect& rect, const char* options = nullptr,
                int32 kind = FViewNode::kView)
    {
        FViewNode node(kind, name, "", URect(rect));
        if (options) node.setAttribute("options", options);
        UView* view = controller->createSubObject(&node);
        if (view) made.push_back(view);
        return view;
    }
    UVuView* makeMeter(int32 width, const char* options = nullptr)
    {
        return dynamic_cast<UVuView*>(make("meter", Rect(0, 0, width, 30), options));
    }
    // A changed meter count is told by deferred notices, so existing meter views are rebuilt when
    // these are delivered. The controller watches the proxy, so its notice has to be flushed as
    // well as that of the count.
    void flushMeterCount()
    {
        FDependencies::instance()->flushDeferred(&channel->getVuCount());
        FDependencies::instance()->flushDeferred(&channel->getVuCountProxy());
    }
    // Sends a header action as the Interpret message. Action and message live on the stack, which
    // works because the controller answers within the call: 1 for an action it takes, 0 for one it
    // leaves to others.
    int32 interpret(const char* name)
    {
        GAction action("Track", name);
        FMessage message("Interpret");
        message.setObject("Action", &action, 0);
        return controller->handleNotify(message);
    }
    void setNotes(const std::u16string& text)
    {
        auto* notes = new UTextEditorBuffer(true);
        notes->setText16(text.c_str(), static_cast<int32>(text.size()));
        ASSERT_TRUE(track->setObject(MEventController::kNotepadId, notes, 1));
    }

    PTrackController* controller = nullptr;
    std::vector<UView*> made;
};

struct MeterShape
{
    Rect frame;
    const char* level;
    const char* peak;
};

// Checks a container from left to right, in the order of its sub views. Level and peak are paths
// in the channel and are compared by address: a meter must be bound to the channel's own value,
// not to one that happens to hold the same number. An empty list asks for a container without
// meters.
void expectMeters(QEBChannel* channel, UVuView* container, const std::vector<MeterShape>& expected)
{
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->countSubViews(), static_cast<int32>(expected.size()));
    for (int32 i = 0; i < container->countSubViews(); ++i)
    {
        SCOPED_TRACE(i);
        auto* meter = dynamic_cast<UBarScale*>(container->getSubView(i));
        ASSERT_NE(meter, nullptr);
        const MeterShape& shape = expected[static_cast<size_t>(i)];
        EXPECT_EQ(meter->getFrameRect(), shape.frame);
        EXPECT_EQ(meter->getValue(), channel->findValueByPath(shape.level));
        EXPECT_EQ(meter->getMaximumValue(), channel->findValueByPath(shape.peak));
        EXPECT_EQ(meter->getStyle(), UBarScale::kVertical);
        EXPECT_EQ(meter->getAttachment(), UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
    }
}

struct TouchRecorder : ULearnObserver
{
    // Keeps the editing state along with the value, because the state has to be read at the moment
    // of the touch; once the action is done, the edit is closed again.
    void valueTouched(UValue* value) override { touches.push_back({value, value->isEditing()}); }
    struct Touch
    {
        UValue* value;
        bool editing;
    };
    std::vector<Touch> touches;
};

// A controller that counts its destruction and can be put into the state of
// an automation-track switch.
int gDestroyed = 0;
class ProbeController : public PTrackController
{
public:
    using PTrackController::PTrackController;
    ~ProbeController() override { ++gDestroyed; }
    void beginSwitch() { controlFlags = static_cast<uint16>(controlFlags | kAutomationSwitch); }
};

} // namespace

TEST_F(TrackControllerTest, MeterLayoutFollowsCountWidthAndOptions)
{
    struct Case
    {
        const char* what;
        int32 count;
        int32 width;
        const char* options;
        std::vector<MeterShape> meters;
    };
    // Two separate meters share the width with a gap of one pixel, each (width - 1) / 2 wide,
    // rounded down. In 41 pixels that is 20: 0 to 20 and 21 to 41. In 40 it is 19, with the second
    // at 20 to 39 and one pixel left over. In a single pixel the width would be 0, and the
    // combined meter stands in.
    const Case cases[] = {
        {"two in one pixel: combined", 2, 1, nullptr, {{Rect(0, 0, 1, 30), "allMeter", "allMeterMax"}}},
        {"two in 40 pixels",
         2,
         40,
         nullptr,
         {{Rect(0, 0, 19, 30), "meter0", "meterMax0"}, {Rect(20, 0, 39, 30), "meter1", "meterMax1"}}},
        {"two in 41 pixels",
         2,
         41,
         nullptr,
         {{Rect(0, 0, 20, 30), "meter0", "meterMax0"}, {Rect(21, 0, 41, 30), "meter1", "meterMax1"}}},
        {"two in 42 pixels: the spare pixel stays right",
         2,
         42,
         nullptr,
         {{Rect(0, 0, 20, 30), "meter0", "meterMax0"}, {Rect(21, 0, 41, 30), "meter1", "meterMax1"}}},
        {"one, not simple: its own meter", 1, 10, nullptr, {{Rect(0, 0, 10, 30), "meter0", "meterMax0"}}},
        {"two, simple: combined", 2, 40, "simple", {{Rect(0, 0, 40, 30), "allMeter", "allMeterMax"}}},
        {"three: combined", 3, 40, nullptr, {{Rect(0, 0, 40, 30), "allMeter", "allMeterMax"}}},
        {"none", 0, 40, nullptr, {}},
    };
    EXPECT_EQ(static_cast<CmObject*>(controller->getChannel()), static_cast<CmObject*>(channel));
    EXPECT_NE(controller->getChannel()->findValueByPath("allMeter"), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        setMeterCount(c.count);
        EXPECT_EQ(channel->getVuCountProxy().getValue(), c.count);
        // The count is set before the container is built, and building reads it, so no flush is
        // needed here, unlike when the count changes under existing views.
        expectMeters(channel, makeMeter(c.width, c.options), c.meters);
    }
}

TEST_F(TrackControllerTest, MeterOptionsAreReadFromTheDescriptionAndOnlyForViews)
{
    setMeterCount(2);
    EXPECT_EQ(makeMeter(40)->getMeterFlags(), 0);
    EXPECT_EQ(makeMeter(40, "simple")->getMeterFlags(), UVuView::kSimple);
    EXPECT_EQ(makeMeter(40, "usebackcolor")->getMeterFlags(), UVuView::kUseBackColor);
    EXPECT_EQ(makeMeter(40, "simple usebackcolor")->getMeterFlags(),
              UVuView::kSimple | UVuView::kUseBackColor);
    // The name alone is not enough: a control node called meter builds nothing. That is why five
    // containers are counted at the end, four from the flag checks and one for the back colour.
    EXPECT_EQ(make("meter", Rect(0, 0, 40, 30), nullptr, FViewNode::kControl), nullptr);
    // The back-colour painter goes to the meters of that option.
    auto* meter = static_cast<UBarScale*>(makeMeter(40, "usebackcolor")->getSubView(0));
    ASSERT_NE(meter, nullptr);
    // The engine's channels ask for the logarithmic meter.
    EXPECT_TRUE(meter->isA("UVuBarScale"));
    EXPECT_EQ(controller->getMeterViews().count(), 5);
}

TEST_F(TrackControllerTest, AChangedMeterCountRebuildsEveryMeterView)
{
    setMeterCount(1);
    UVuView* first = makeMeter(40);
    // The narrow view shows that a rebuild uses each view's own width: 9 pixels give two meters of
    // (9 - 1) / 2 = 4, at 0 to 4 and 5 to 9.
    UVuView* second = makeMeter(9);
    expectMeters(channel, first, {{Rect(0, 0, 40, 30), "meter0", "meterMax0"}});
    ASSERT_EQ(controller->getVuCountValue(), &channel->getVuCountProxy());

    setMeterCount(2);
    flushMeterCount();
    expectMeters(channel, first,
                 {{Rect(0, 0, 19, 30), "meter0", "meterMax0"}, {Rect(20, 0, 39, 30), "meter1", "meterMax1"}});
    expectMeters(channel, second,
                 {{Rect(0, 0, 4, 30), "meter0", "meterMax0"}, {Rect(5, 0, 9, 30), "meter1", "meterMax1"}});

    // A header view that goes takes its meters out of the rebuild.
    auto* row = new UView(Rect(0, 0, 100, 30));
    row->addView(second);
    // detachView looks below the view it gets, so handing over the row is enough to drop the meter
    // container inside it. The other container stays registered.
    controller->detachView(row);
    EXPECT_EQ(controller->getMeterViews().count(), 1);
    setMeterCount(3);
    flushMeterCount();
    expectMeters(channel, first, {{Rect(0, 0, 40, 30), "allMeter", "allMeterMax"}});
    // Still the two meters from the count of 2. A container that took part in the rebuild would
    // have one combined meter at a count of 3.
    EXPECT_EQ(second->countSubViews(), 2);
    // made still holds second and releases it in TearDown. It has to leave the row first, or the
    // row would give up that same reference when it goes.
    row->removeView(second);
    row->releaseRef();
    controller->detachView(nullptr);
    EXPECT_EQ(controller->getMeterViews().count(), 0);
}

TEST_F(TrackControllerTest, ViewsOnlyCodeBuildsComeByDescriptionName)
{
    auto* name = dynamic_cast<MEventContrastNameView*>(make("TrackNameView++", Rect(0, 0, 80, 16)));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getEvent(), track);
    EXPECT_EQ(name->getFrameRect(), Rect(0, 0, 80, 16));

    UView* id = make("TrackControlID", Rect(0, 0, 10, 10), "AudioTrack");
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id->className(), "UView");
    EXPECT_EQ(std::u16string(id->getTitle().text16()), u"AudioTrack");

    FViewNode alignNode(FViewNode::kView, "TrackControlAlignView", "", URect(0, 0, 50, 20));
    // make() has no way to pass an attachment, so this node is built by hand and its view is
    // released by hand below. The description's attach flags must arrive as the view's own.
    alignNode.setAttach(FViewNode::kAttachLeft | FViewNode::kAttachBottom);
    UView* align = controller->createSubObject(&alignNode);
    ASSERT_NE(dynamic_cast<PTrackControlAlignView*>(align), nullptr);
    EXPECT_EQ(align->getAttachment(), UView::kAttachLeft | UView::kAttachBottom);
    align->releaseRef();

    auto* tip = dynamic_cast<MEventNotepadTipView*>(make("MEventNotepadTipView", Rect(0, 0, 12, 12)));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->getEvent(), track);
    // The notepad editor itself is the event controller's.
    EXPECT_NE(make("notepad", Rect(0, 0, 100, 60)), nullptr);
    EXPECT_EQ(make("noSuchElement", Rect(0, 0, 10, 10)), nullptr);
}

TEST_F(TrackControllerTest, NotepadCharsCountsOnlyVisibleText)
{
    UValue* chars = controller->getValue("notepadchars");
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(controller->getValue("notepadchars"), chars);
    EXPECT_EQ(controller->findValue("notepadchars"), chars);
    EXPECT_EQ(controller->getValue("solo"), nullptr);
    EXPECT_EQ(chars->getValue(), 0);
    struct Case
    {
        const char16* notes;
        int32 expected;
    };
    // The value is a switch and not a length: the text with mic 2 gives 1, just as a single x
    // does, while line ends and tabs alone give 0.
    for (const Case& c : {Case{u"\n\r\t\n\t", 0}, Case{u"  mic 2 ", 1}, Case{u"", 0}, Case{u"x", 1}})
    {
        SCOPED_TRACE(testing::Message() << c.expected);
        setNotes(c.notes);
        make("MEventNotepadTipView", Rect(0, 0, 12, 12));
        EXPECT_EQ(chars->getValue(), c.expected);
    }
    // The notepad editor's trigger brings the value up to date as the user types.
    setNotes(u"\t\n");
    UValue trigger;
    trigger.setTag(PTrackController::kNotepadTriggerTag);
    // The controller knows the editor's trigger by its tag, so a local value with that tag can
    // stand for it. No tip view is built in this part; the update alone has to look at the text
    // again.
    controller->update(&trigger, 1);
    EXPECT_EQ(chars->getValue(), 0);
    setNotes(u"verse 2");
    controller->update(&trigger, 1);
    EXPECT_EQ(chars->getValue(), 1);
}

TEST_F(TrackControllerTest, LockedValueSetsTheThreeLockBitsTogether)
{
    // The mute flag lies in the same flag word. It is set beforehand to show that neither locking
    // nor unlocking touches it.
    track->setMuted(true);
    UValue* locked = controller->getValue("locked");
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->getValue(), 0);
    locked->editValue(1);
    EXPECT_EQ(track->getFlags() & PTrackController::kLockBits, PTrackController::kLockBits);
    EXPECT_TRUE(track->isLocked());
    EXPECT_NE(track->getFlags() & MEvent::kMuted, 0u);
    locked->editValue(0);
    EXPECT_EQ(track->getFlags() & PTrackController::kLockBits, 0u);
    EXPECT_NE(track->getFlags() & MEvent::kMuted, 0u);
    // The preset controls follow the lock.
    auto* presets = static_cast<MTrackTemplatesController*>(controller->getSubController("tracktemplates"));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(controller->getSubController("tracktemplates"), presets);
    locked->editValue(1);
    EXPECT_FALSE(presets->findValue("applyTrackTemplate")->isEnabled());
    locked->editValue(0);
    EXPECT_TRUE(presets->findValue("reloadTrackTemplate")->isEnabled());
}

// What a view over the track list hears once the project is active: the
// root's notice and the list's, with the content mark the time views redraw
// on (they read it while the notice runs).
class LockNoticeListener : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(LockNoticeListener, CmObject)
    LockNoticeListener(CmObject* root, MDataNode* list) : root(root), list(list) {}
    CmObject* clone() const override { return nullptr; }
    // Counts notices of a change from the root and from the list, and separately those during
    // which the list carried its content mark. The mark is read inside the call because it need
    // not last beyond the notice. Other senders and codes are passed over.
    void update(CmObject* sender, int32 code) override
    {
        if (code != 1 || (sender != root && sender != list)) return;
        const bool mark = (list->getFlags() & MDataNode::kChangeContent) != 0;
        int32& count = sender == root ? rootMarked : listMarked;
        if (mark) ++count;
        ++(sender == root ? rootHeard : listHeard);
    }
    void reset() { rootHeard = rootMarked = listHeard = listMarked = 0; }
    CmObject* root;
    MDataNode* list;
    int32 rootHeard = 0, rootMarked = 0, listHeard = 0, listMarked = 0;
};

TEST_F(TrackControllerTest, ALockChangeTellsTheTrackListWithItsContentMark)
{
    root->markActivated();
    MDataNode* list = track->getParentNode();
    ASSERT_NE(list, nullptr);
    auto* listener = new LockNoticeListener(root, list);
    root->addDependent(listener);
    list->addDependent(listener);
    UValue* locked = controller->getValue("locked");
    ASSERT_NE(locked, nullptr);
    FDependencies::instance()->flushDeferred(nullptr);
    for (int32 value : {1, 0})
    {
        SCOPED_TRACE(value);
        listener->reset();
        locked->editValue(value);
        FDependencies::instance()->flushDeferred(nullptr);
        EXPECT_EQ(listener->rootHeard, 1);
        EXPECT_EQ(listener->rootMarked, 1);
        EXPECT_EQ(listener->listHeard, 1);
        EXPECT_EQ(listener->listMarked, 1);
        EXPECT_EQ(track->isLocked(), value != 0);
    }
    // A frozen track keeps its bits: its value jumps back and nothing changed.
    track->setTrackFlags(MTrackEvent::kTrackLocked, true);
    // Freezing may send notices of its own. They are delivered before the counters are reset, so a
    // count above 0 afterwards can come just from the refused edit.
    FDependencies::instance()->flushDeferred(nullptr);
    listener->reset();
    locked->editValue(1);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(track->getFlags() & PTrackController::kLockBits, 0u);
    EXPECT_EQ(listener->listHeard, 0);
    track->setTrackFlags(MTrackEvent::kTrackLocked, false);
    FDependencies::instance()->flushDeferred(nullptr);
    list->removeDependent(listener);
    root->removeDependent(listener);
    listener->releaseRef();
}

TEST_F(TrackControllerTest, LockedValueOfAFrozenTrackJumpsBackAndLeavesTheBits)
{
    track->setTrackFlags(MTrackEvent::kTrackLocked, true);
    UValue* locked = controller->getValue("locked");
    // A frozen track counts as locked although its lock bits are clear, so the value reads 1 while
    // the check of the bits below gives 0. The value is therefore not a plain mirror of the bits.
    EXPECT_EQ(locked->getValue(), 1);
    const uint32 flags = track->getFlags();
    locked->editValue(0);
    EXPECT_EQ(locked->getValue(), 1);
    EXPECT_EQ(track->getFlags(), flags);
    EXPECT_EQ(flags & PTrackController::kLockBits, 0u);

    // Freezing disables the lock value; thawing enables it again.
    controller->syncFrozenState();
    EXPECT_NE(controller->getControlFlags() & PTrackController::kFrozenControls, 0);
    EXPECT_FALSE(locked->isEnabled());
    track->setTrackFlags(MTrackEvent::kTrackLocked, false);
    controller->syncFrozenState();
    EXPECT_EQ(controller->getControlFlags() & PTrackController::kFrozenControls, 0);
    EXPECT_TRUE(locked->isEnabled());
}

TEST_F(TrackControllerTest, InterpretTogglesTheChannelSwitchesMuteInsideAnEdit)
{
    struct Case
    {
        const char* action;
        int32 tag;
        bool bracketed;
    };
    TouchRecorder recorder;
    ULearnObserver* previous = UValue::getLearnObserver();
    // The learn observer is global and recorder is a local, so the former observer has to be back
    // before the test ends.
    UValue::setLearnObserver(&recorder);
    for (const Case& c :
         {Case{"Solo", 1028, false}, Case{"Solo Defeat", 8203, false}, Case{"Mute", 1027, true},
          Case{"Record Enable", 4002, false}, Case{"Monitor", 4001, false}})
    {
        SCOPED_TRACE(c.action);
        UValue* value = channel->getParameterByTag(c.tag);
        ASSERT_NE(value, nullptr);
        const int32 before = value->getValue();
        recorder.touches.clear();
        EXPECT_EQ(interpret(c.action), 1);
        EXPECT_EQ(value->getValue(), before == 0 ? 1 : 0);
        ASSERT_FALSE(recorder.touches.empty());
        bool anyEditing = false;
        for (const TouchRecorder::Touch& touch : recorder.touches)
            if (touch.value == value && touch.editing) anyEditing = true;
        // For Mute alone a touch must arrive while the value is being edited; for the other four
        // no touch may. The check after it makes sure that the edit was closed again.
        EXPECT_EQ(anyEditing, c.bracketed);
        EXPECT_FALSE(value->isEditing());
        EXPECT_EQ(interpret(c.action), 1);
        EXPECT_EQ(value->getValue(), before);
    }
    UValue::setLearnObserver(previous);
    // Other actions are not the header's.
    EXPECT_EQ(interpret("Freeze"), 0);
}

TEST_F(TrackControllerTest, InterpretWithoutAChannelAnswersButTogglesNothing)
{
    // A controller without a track has no channel. The action still counts as the header's, so the
    // answer is 1, and the missing channel must be tolerated in the toggle and in the condition.
    auto* alone = new PTrackController(nullptr);
    GAction action("Track", "Mute");
    FMessage message("Interpret");
    message.setObject("Action", &action, 0);
    EXPECT_EQ(alone->handleNotify(message), 1);
    EXPECT_EQ(alone->getChannel(), nullptr);
    EXPECT_FALSE(alone->checkCondition("showmeter"));
    alone->releaseRef();
}

TEST_F(TrackControllerTest, ConditionsOfTheHeaderDescription)
{
    EXPECT_FALSE(controller->checkCondition("showmeter"));
    setMeterCount(2);
    EXPECT_TRUE(controller->checkCondition("showmeter"));
    EXPECT_FALSE(controller->checkCondition("showtrackcolors"));
    root->setInt(MTrackEventColorController::kShowColorsId, 1);
    EXPECT_TRUE(controller->checkCondition("showtrackcolors"));
    EXPECT_FALSE(controller->checkCondition("automationVisible"));
    EXPECT_TRUE(controller->checkCondition("showsRemote"));
    for (const char* never : {"switchableTrackDomain", "devicepanels", "quickcontrols", "anything"})
        EXPECT_FALSE(controller->checkCondition(never)) << never;
}

TEST_F(TrackControllerTest, SameAutomationTrackTwiceSwitchesNothing)
{
    auto* lists = new PTrackListCollection;
    root->setTrackListCollection(lists);
    // The root keeps its own reference from here on, so lists stays usable until the root lets go
    // of it at the end.
    lists->releaseRef();
    lists->addTrackList(new PTrackList(root, 0));
    lists->rebuildAll();
    ASSERT_NE(lists->findEntry(track), nullptr);
    auto* content = new MListNode(u"Volume");
    auto* data = new ChannelTrackData(nullptr);
    auto* volume = new HeaderTrack(content, data);
    auto* pan = new HeaderTrack(content, data);
    data->releaseRef();
    content->releaseRef();

    controller->setAutomationController(volume);
    EXPECT_TRUE(controller->checkCondition("automationVisible"));
    EXPECT_NE(controller->getSubController("automation"), nullptr);
    FMessage same("SetAutomationTrack");
    same.setObject("Track", volume, 0);
    // Naming the track that is shown already gives -1 and leaves the rows of the lists in place,
    // so nothing is built again without need.
    EXPECT_EQ(controller->handleNotify(same), -1);
    EXPECT_NE(lists->findEntry(track), nullptr);

    // Volume starts with 0x600 and must end with neither bit; pan starts with 0x200 and must end
    // with 0x400 alone. The switch thus clears both bits on the old track, and on the new one sets
    // 0x400 and clears 0x200.
    volume->setTrackFlags(0x400 | 0x200, true);
    pan->setTrackFlags(0x200, true);
    FMessage other("SetAutomationTrack");
    other.setObject("Track", pan, 0);
    EXPECT_EQ(controller->handleNotify(other), 1);
    EXPECT_EQ(volume->getTrackFlags() & 0x600, 0u);
    EXPECT_EQ(pan->getTrackFlags() & 0x600, 0x400u);
    // The lists let go of the track's rows, to build them again around the new lane.
    EXPECT_EQ(lists->findEntry(track), nullptr);
    EXPECT_NE(controller->getControlFlags() & PTrackController::kAutomationSwitch, 0);
    // The next retain ends the switch.
    controller->retain();
    EXPECT_EQ(controller->getControlFlags() & PTrackController::kAutomationSwitch, 0);
    controller->releaseRef();

    controller->setAutomationController(nullptr);
    root->setTrackListCollection(nullptr);
    volume->releaseRef();
    pan->releaseRef();
}

TEST_F(TrackControllerTest, RefusedTimebaseChangeShowsTheAlert)
{
    std::vector<std::u16string> alerts;
    // The presenter lambda captures nothing, so it reaches the local vector through a static
    // pointer.
    static std::vector<std::u16string>* shown = nullptr;
    shown = &alerts;
    UAlert::Presenter previous = UAlert::setPresenter(
        [](const UAlert::Request& request) -> int32
        {
            shown->push_back(request.text ? request.text : u"");
            return 1;
        });
    track->refuseDomain = true;
    controller->toggleTimebase(true);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0],
              u"Timebase can not be changed because there are shared copies used on other tracks!");
    EXPECT_EQ(track->domainChanges, 1);

    track->refuseDomain = false;
    controller->toggleTimebase(false);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(track->domainChanges, 2);
    // A frozen track's timebase stays.
    track->setTrackFlags(MTrackEvent::kTrackLocked, true);
    controller->toggleTimebase(true);
    // Still 2: the frozen track is not even asked, unlike the refused change above, which raised
    // the count to 1.
    EXPECT_EQ(track->domainChanges, 2);
    UAlert::setPresenter(previous);
}

TEST_F(TrackControllerTest, TheTrackMakesItsControllerAndReleasingToTheCacheDropsIt)
{
    // getController hands out a reference and peekController does not. With the cache's own
    // reference there are three after the second call: the first release leaves two and the entry
    // stays, the next leaves just the cache's, and then the entry is dropped.
    CmObject* made = track->getController();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("PTrackController"));
    EXPECT_EQ(track->peekController(), made);
    CmObject* again = track->getController();
    EXPECT_EQ(again, made);
    again->releaseRef();
    EXPECT_EQ(track->peekController(), made);
    // Down to the cache's own reference: the entry goes, and the controller with it.
    made->releaseRef();
    EXPECT_EQ(track->peekController(), nullptr);
}

TEST_F(TrackControllerTest, DuringAnAutomationSwitchReleasesOnlyCountButZeroStillDestroys)
{
    gDestroyed = 0;
    auto* probe = new ProbeController(track);
    // The track takes over the reference from new. With the row's there are two; the release
    // leaves one, at which the cache would otherwise drop the entry, but during the switch the
    // entry has to survive.
    ASSERT_TRUE(track->setObject(MEvent::kControllerId, probe, 1, 3));
    probe->retain(); // a header row's
    probe->beginSwitch();
    probe->releaseRef();
    EXPECT_EQ(track->peekController(), probe);
    EXPECT_EQ(gDestroyed, 0);
    // The entry goes while the switch is under way: the last release destroys it.
    track->removeAttribute(MEvent::kControllerId);
    EXPECT_EQ(gDestroyed, 1);

    auto* second = new ProbeController(track);
    ASSERT_TRUE(track->setObject(MEvent::kControllerId, second, 1, 3));
    // The same steps with the switch ended in between: retain makes two and clears the flag, so
    // the release back to one drops the entry and the controller goes with it, bringing the count
    // to 2.
    second->beginSwitch();
    second->retain(); // ends the switch
    second->releaseRef();
    EXPECT_EQ(track->peekController(), nullptr);
    EXPECT_EQ(gDestroyed, 2);
}

namespace
{

// Fills its area, as a row background does.
class RowBackground : public UView
{
public:
    explicit RowBackground(const Rect& frame) : UView(frame) {}
    bool draw(const Rect& update) override
    {
        {
            // The inner block ends the port before the base class draws. The background has to be
            // painted first, or it would cover the sub views.
            UDrawPort port(this);
            port.setBrush(UBrush(UColor(uint32(0x303848))));
            port.fillRect(Rect(0, 0, getWidth(), getHeight()));
        }
        return UView::draw(update);
    }
};

} // namespace

TEST_F(TrackControllerTest, HeaderRowsDrawNameAndMetersAsTheReferences)
{
    struct Case
    {
        const char* picture;
        bool selected;
        int32 count;
        const char* options;
        float levels[2];
    };
    // The first row shows two meters of their own, at 0.25 and 0.75. In the second, simple forces
    // the combined meter, which follows allMeter and so gets its level set separately further
    // down.
    const Case cases[] = {
        {"trackheader-two-meters", false, 2, nullptr, {0.25f, 0.75f}},
        {"trackheader-selected-combined", true, 2, "simple usebackcolor", {0.5f, 0.5f}},
    };
    auto* name = new UStringValue(u"Lead Vocal");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.picture);
        track->setSelected(c.selected);
        setMeterCount(c.count);
        for (int32 i = 0; i < c.count; ++i)
        {
            // The meter hands out a reference of its own.
            UValue* level = channel->getMeter().getMeterValue(i);
            static_cast<UFloatValue*>(level)->setFloat(c.levels[i]);
            level->releaseRef();
        }
        static_cast<UFloatValue*>(&channel->getAllMeter())->setFloat(c.levels[1]);
        auto* row = new RowBackground(Rect(0, 0, 200, 40));
        auto* field = new MEventContrastNameView(Rect(4, 12, 150, 28), name, track);
        row->addView(field);
        FViewNode alignNode(FViewNode::kView, "TrackControlAlignView", "", URect(160, 0, 200, 40));
        UView* align = controller->createSubObject(&alignNode);
        ASSERT_NE(align, nullptr);
        FViewNode meterNode(FViewNode::kView, "meter", "", URect(8, 4, 32, 36));
        if (c.options) meterNode.setAttribute("options", c.options);
        UView* meter = controller->createSubObject(&meterNode);
        ASSERT_NE(meter, nullptr);
        // meter goes into align and align into the row. Their references pass to the parent views,
        // so they are not put in made, and the test has just the row to release.
        align->addView(meter);
        row->addView(align);
        window->addView(row);

        Platform::Surface* surface = window->getBackBuffer();
        surface->fill(0xFF000000);
        row->draw(Rect(0, 0, 200, 40));
        surface->flush();
        Platform::Image picture;
        ASSERT_TRUE(surface->toImage(picture));
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, c.picture), "");

        // The controller drops its hold on the meter container while the row still exists;
        // otherwise a later count change would rebuild meters that are no longer shown.
        controller->detachView(row);
        window->removeView(row);
        row->releaseRef();
    }
    name->releaseRef();
}

TEST_F(TrackControllerTest, RowsAndValuesThatOutliveTheirPartnersStaySafe)
{
    // A row that goes without detaching its meters: the next count change
    // rebuilds a container nobody shows, and nothing dangles.
    setMeterCount(1);
    auto* row = new UView(Rect(0, 0, 100, 30));
    FViewNode meterNode(FViewNode::kView, "meter", "", URect(0, 0, 40, 30));
    UView* meter = controller->createSubObject(&meterNode);
    ASSERT_NE(meter, nullptr);
    row->addView(meter);
    row->releaseRef();
    setMeterCount(2);
    flushMeterCount();
    controller->rebuildAllMeters();
    EXPECT_EQ(controller->getMeterViews().count(), 1);

    // A control bound to the lock value keeps it past the controller.
    UValue* locked = controller->getValue("locked");
    locked->retain();
    UValue* apply = static_cast<MTrackTemplatesController*>(controller->getSubController("tracktemplates"))
                        ->findValue("applyTrackTemplate");
    apply->retain();
    // Both values are held by the test, so they live on when the controller goes. Setting the
    // pointer to null keeps TearDown from releasing it again.
    controller->releaseRef();
    controller = nullptr;
    // Edits after the controller's end must reach no track: the lock bits stay clear, and neither
    // value may call back into the deleted controller.
    locked->editValue(1);
    apply->editValue(1);
    EXPECT_EQ(track->getFlags() & PTrackController::kLockBits, 0u);
    locked->releaseRef();
    apply->releaseRef();
}
