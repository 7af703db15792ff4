/*
 * Tests drive MTimeEditController by its methods and, for commands, by messages whose "Answer"
 * field is read back, then check the visible range, the contexts, the project's flags or the bound
 * tracks. A fixture builds a fresh controller on top of the shared project and transport set-up
 * and releases it before that set-up goes. Changes of values travel as notices, so tests that look
 * at their effect on the project or a track call flush() between the change and the check. The bar
 * arithmetic is static and is tested without the fixture, against a signature track made of plain
 * numbers. Helper classes in the unnamed namespaces stand in for a unit, a signature track and a
 * command handler, and record or compute just what the checks need.
 */
#include "tessel/tests/editors/controllers/controllertesting.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "editors/info/pselectioninfoview.h"
#include "editors/timeedit/pzoomhistory.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/windows/uwindowmanager.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tracks/trackloophandler.h"
#include "transport/time/isignaturetrack.h"
#include "transport/transport/tgtransport.h"

#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace ControllerTesting;

namespace
{

// A unit that records the notices it hears and the thread they came on.
class RecordingUnit : public MEditUnitController
{
public:
    explicit RecordingUnit(MEditContext* context) : MEditUnitController(context) {}
    // The notice is recorded before the base class reacts to it, so an entry exists whatever the
    // base class does with the notice.
    void update(CmObject* sender, int32 code) override
    {
        heard.push_back(sender);
        threads.push_back(std::this_thread::get_id());
        MEditUnitController::update(sender, code);
    }
    // Grows in step with `threads`: entry i of both belongs to the same notice. Clear both
    // together, or the indexes drift apart.
    std::vector<CmObject*> heard;
    std::vector<std::thread::id> threads;
};

// A signature of `numerator`/`denominator` from 0 on, in ticks (1920 to a
// whole note).
class FixedSignature : public Veltraxon::ISignatureTrack
{
public:
    FixedSignature(int16 numerator, int16 denominator) : numerator(numerator), denominator(denominator) {}
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void**) override
    {
        return Veltraxon::kNoInterface;
    }
    // The references are not counted, so an instance can live on the stack or as a local and must
    // outlive the calls it is passed to.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Length of one bar in ticks. 1920 / denominator is an integer division: 7/8 gives 7 * 240 =
    // 1680. A denominator of 0 would divide by zero, so a beat then counts as a whole note and 5/0
    // gives 9600.
    double bar() const { return double(numerator) * (denominator ? double(1920 / denominator) : 1920.0); }
    bool getBarInfo32(double, Veltraxon::BarBeatPosition32&) override { return false; }
    double barToPpq32(int32 b, int32, double) override { return b * bar(); }
    int32 setSignature32(int32, int16, int16) override { return 0; }
    // Hands the position back unsnapped, so a snapped result in the tests comes from the
    // controller's own arithmetic on getBarInfo().
    int64 snapToBar32(int32 p, int32, int32) override { return p; }
    bool isChangePending() override { return false; }
    // Bars count from 0 and a bar line belongs to the bar it starts: in 4/4, tick 4800 gives bar 2
    // from 3840 to 5760, and tick 3840 gives the same bar.
    bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override
    {
        // The cast below truncates towards zero, so ticks just before 0 would land in bar 0.
        // Refusing them also gives the tests a position without bar info.
        if (position < 0.0) return false;
        info.bar = static_cast<int64>(position / bar());
        info.barStart = static_cast<int64>(double(info.bar) * bar());
        info.barEnd = static_cast<int64>(double(info.bar + 1) * bar());
        info.numerator = numerator;
        info.denominator = denominator;
        return true;
    }
    double barToPpq(int64 b, int32, double) override { return double(b) * bar(); }
    int32 setSignature(int64, int16, int16) override { return 0; }
    int64 snapToBar(int64 p, int32, int32) override { return p; }
    bool isChangePending64() override { return false; }
    int16 numerator;
    int16 denominator;
};

class MTimeEditControllerTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // After the transport: the controller depends on the global one.
        editor = new MTimeEditController;
    }
    void TearDown() override
    {
        // The test for null lets a test release the editor early, provided it sets the pointer to
        // nullptr. The editor goes before the base fixture takes down the transport it depends on.
        if (editor) editor->releaseRef();
        ControllerTest::TearDown();
    }
    // The fixture owns one reference, given back in TearDown().
    MTimeEditController* editor = nullptr;
};

// Sends one command to `receiver` directly, past the command manager, and returns what it wrote
// under "Answer". The tests expect 1 for a command that is taken and -1 for one that is refused.
// The action is not released here and is passed with 1, while objects a test keeps for itself are
// passed with 0.
int32 answerOf(CmObject& receiver, const char8* message, const char8* category, const char8* name)
{
    FMessage request(message);
    auto* action = new GAction(category, name);
    request.setObject("Action", action, 1);
    receiver.notify(request);
    return request.getInt("Answer");
}

} // namespace

// Follows the context list through adding, inserting, reordering and removing, and checks that the
// root stays bound as long as one context is left.
TEST_F(MTimeEditControllerTest, ContextListBindsTheRootOfItsFirstContextUntilItIsEmpty)
{
    EXPECT_EQ(editor->getRoot(), nullptr);
    ASSERT_TRUE(editor->addContext(context(u'A')));
    // The first context binds its root: the deepest zoom is 20 pixels a
    // sample.
    EXPECT_EQ(editor->getRoot(), root);
    EXPECT_DOUBLE_EQ(root->getSampleRate(), 44100.0);
    // 44100 samples a second at 20 pixels a sample make 882000 pixels a second, so one pixel
    // covers 1/882000 s.
    EXPECT_DOUBLE_EQ(editor->getTimeScale()->getMinZoom(), 1.0 / 882000.0);

    // Inserting before the current context appends; elsewhere it goes in
    // front; a missing or foreign `before` changes nothing.
    ASSERT_TRUE(editor->addContext(context(u'B')));
    EXPECT_TRUE(editor->insertContext(context(u'C'), context(u'A')));
    // With A as the current context the list goes from A B to A B C, since C is appended, and then
    // to A D B C, since D goes in front of B.
    EXPECT_TRUE(editor->insertContext(context(u'D'), context(u'B')));
    EXPECT_FALSE(editor->insertContext(context(u'E'), nullptr));
    EXPECT_FALSE(editor->insertContext(context(u'E'), context(u'G')));
    std::u16string order;
    for (int32 i = 0; i < editor->countContexts(); ++i)
        order += static_cast<NamedPart*>(editor->getContext(i)->getOwner())->name;
    EXPECT_EQ(order, u"ADBC");
    EXPECT_TRUE(editor->moveContextToFront(context(u'C')));
    // The order is now C A D B. G was not added to the editor, so moving it must fail.
    EXPECT_EQ(editor->getContext(0), context(u'C'));
    EXPECT_FALSE(editor->moveContextToFront(context(u'G')));

    // The root's changes reach the controller while it is bound, not after.
    const int32 held = root->getRefCount();
    for (char16 letter : {u'A', u'B', u'C'})
        EXPECT_TRUE(editor->removeContext(context(letter)));
    // D alone remains, and it was not the context that bound the root: the binding hangs on the
    // list being non-empty, not on a particular context.
    EXPECT_EQ(editor->getRoot(), root);
    EXPECT_TRUE(editor->removeContext(context(u'D')));
    EXPECT_FALSE(editor->removeContext(context(u'D')));
    EXPECT_EQ(editor->getRoot(), nullptr);
    // The binding holds one reference to the root, and removing the last context gives it back. A
    // count still equal to `held` would mean the root is leaked.
    EXPECT_EQ(root->getRefCount(), held - 1);
}

// The editor's list mirrors the contexts of its units: those present when the unit is added, those
// the unit gains or loses later, and the rest when the unit goes.
TEST_F(MTimeEditControllerTest, UnitsBringTheirContextsAndTakeThemAlong)
{
    auto* unit = new MEditUnitController(context(u'A'));
    unit->addContext(context(u'B'));
    editor->addUnit(unit);
    EXPECT_EQ(editor->countContexts(), 2);
    // The unit tells its owner first.
    unit->addContext(context(u'C'));
    EXPECT_EQ(editor->countContexts(), 3);
    unit->removeContext(context(u'A'));
    EXPECT_EQ(editor->getContext(0), context(u'B'));
    EXPECT_TRUE(editor->removeUnit(unit));
    // B and C were still the unit's, so the editor is left with none.
    EXPECT_EQ(editor->countContexts(), 0);
}

TEST_F(MTimeEditControllerTest, ValuesStartFromTheirPreferencesWithTheirDefaults)
{
    FDefaults* defaults = editor->getDefaults();
    ASSERT_NE(defaults, nullptr);
    int32 stored = 0;
    // If a key were already stored, the checks below would read that value instead of the built-in
    // default, so the test stops here.
    ASSERT_FALSE(defaults->getInt("Show Part Border", stored));
    ASSERT_FALSE(defaults->getInt("Solo Editor", stored));
    EXPECT_EQ(editor->findValue("showPartBorders")->getValue(), 1);
    EXPECT_EQ(editor->findValue("soloButton")->getValue(), 0);
    EXPECT_EQ(editor->findValue("editActiveOnly")->getValue(), 0);
    // The snap mode is the editors' snapper's own value, also of a new one.
    auto* snapper = new PSnapper(editor);
    editor->setSnapper(snapper);
    // The pointer is used again below, so the editor has to hold a reference of its own by now.
    snapper->releaseRef();
    ASSERT_NE(snapper->getModeValue(), nullptr);
    EXPECT_EQ(editor->findValue("snapMode"), snapper->getModeValue());

    // Stored from the values that exist, read back by a new editor.
    editor->findValue("soloButton")->setValue(1);
    editor->findValue("showPartBorders")->setValue(0);
    editor->saveEditorDefaults(defaults);
    // Built after the save because a controller takes its starting values from the preferences.
    // Both stored values differ from the defaults (solo 0, borders 1), so a save that did nothing
    // would show.
    auto* second = new MTimeEditController;
    EXPECT_EQ(second->findValue("soloButton")->getValue(), 1);
    EXPECT_EQ(second->findValue("showPartBorders")->getValue(), 0);
    second->releaseRef();
    // Both editors read the same preferences, so keys left behind would change the starting values
    // of editors created later.
    for (const char8* key : {"Solo Editor", "Show Part Border", "ActiveContext Only"})
        defaults->removeValue(key);
}

// Three cases in a fixed order: no solo value yet, a value that is on, a value that is off. The
// first must run before getSoloValue() is called.
TEST_F(MTimeEditControllerTest, ActivatingWithoutASoloValueTurnsTheEditorSoloOff)
{
    editor->addContext(context(u'A'));
    CmLinkedList soloed;
    soloed.add(context(u'A'));
    // Edit solo shows as a flag on the content node of the part, so the test reads it there and
    // not from the editor.
    MDataNode* node = context(u'A')->getContentNode();

    root->setEditSolo(true, &soloed);
    ASSERT_TRUE(node->getNodeFlags() & MDataNode::kNodeEditSolo);
    editor->activate(true);
    EXPECT_FALSE(node->getNodeFlags() & MDataNode::kNodeEditSolo);

    // A solo value that is on solos the edited parts; one that is off
    // leaves the project as it is.
    editor->getSoloValue()->setValue(1);
    flush();
    // Solo is cleared by hand after the flush has delivered the value's own change. The flag found
    // after activate() can then only come from activate().
    root->setEditSolo(false, nullptr);
    editor->activate(true);
    EXPECT_TRUE(node->getNodeFlags() & MDataNode::kNodeEditSolo);
    editor->getSoloValue()->setValue(0);
    flush();
    EXPECT_FALSE(node->getNodeFlags() & MDataNode::kNodeEditSolo);
    // The project is soloed again behind the editor's back. The value is off but exists, so
    // activating must not clear the flag, unlike in the first case.
    root->setEditSolo(true, &soloed);
    editor->activate(true);
    EXPECT_TRUE(node->getNodeFlags() & MDataNode::kNodeEditSolo);
}

// Storing and restoring are each tried with the layout switch off and on. With it off, the
// attributes stay empty and existing attributes are ignored.
TEST_F(MTimeEditControllerTest, SwitchesAreStoredAndRestoredOnlyDuringLayoutWork)
{
    editor->getSoloValue()->setValue(1);
    editor->getEditActiveOnlyValue()->setValue(1);
    editor->getShowPartBorderValue()->setValue(1);
    FAttributes outside;
    editor->storeAttributes(outside);
    int64 value = 0;
    EXPECT_FALSE(outside.getInt64("Solo", value));
    EXPECT_FALSE(outside.getInt64("ShowPartBorders", value));

    // The switch is static and not tied to this editor. It is on around a single call and off
    // again at once, so that the calls that follow run as ordinary ones.
    UWindowManager::setApplyingLayout(true);
    FAttributes layout;
    editor->storeAttributes(layout);
    UWindowManager::setApplyingLayout(false);
    for (const char8* key : {"Solo", "EditActiveContextOnly", "ShowPartBorders"})
    {
        value = 0;
        EXPECT_TRUE(layout.getInt64(key, value)) << key;
        EXPECT_EQ(value, 1) << key;
    }

    auto* other = new MTimeEditController;
    // Both values are forced to 0 first. The part borders start as 1 by default, so without this a
    // restore that did nothing would look like a success.
    other->getSoloValue()->setValue(0);
    other->getShowPartBorderValue()->setValue(0);
    other->restoreAttributes(layout);
    EXPECT_EQ(other->getSoloValue()->getValue(), 0);
    EXPECT_EQ(other->getShowPartBorderValue()->getValue(), 0);
    UWindowManager::setApplyingLayout(true);
    other->restoreAttributes(layout);
    UWindowManager::setApplyingLayout(false);
    EXPECT_EQ(other->getSoloValue()->getValue(), 1);
    EXPECT_EQ(other->getShowPartBorderValue()->getValue(), 1);
    other->releaseRef();
}

TEST_F(MTimeEditControllerTest, ZoomAndModelCommands)
{
    editor->addContext(context(u'A'));
    // Without a selection range the zoom to the selection is refused.
    EXPECT_EQ(answerOf(*editor, "CanInterpret", "Zoom", "Zoom to Selection Horizontally"), -1);

    // A cycle marker number of 0 or none does nothing and answers 1.
    markers.cycles.push_back({100.0, 200.0});
    TTime left, right;
    editor->getVisibleRange(left, right);
    // Cycle marker 1 exists, so the view stays put because of the number and not for want of a
    // marker. "x" does not read as a number and is treated like none.
    for (const char8* name : {"Zoom Cycle Marker", "Zoom Cycle Marker 0", "Zoom Cycle Marker x"})
    {
        EXPECT_EQ(answerOf(*editor, "Interpret", "Zoom", name), 1) << name;
        TTime l, r;
        editor->getVisibleRange(l, r);
        EXPECT_DOUBLE_EQ(l.seconds(), left.seconds()) << name;
        EXPECT_DOUBLE_EQ(r.seconds(), right.seconds()) << name;
    }

    // "ModelCompare": the owner under "Model" or among "Models".
    FMessage single("ModelCompare");
    single.setObject("Model", parts[0], 0);
    editor->notify(single);
    EXPECT_EQ(single.getInt("Answer"), 1);
    // Passed with 0 below, so the test keeps its reference, changes the array between the messages
    // and releases it at the end.
    auto* models = new CmArray(4, 4);
    models->add(parts[3]);
    models->add(parts[0]);
    FMessage many("ModelCompare");
    many.setObject("Models", models, 0);
    editor->notify(many);
    // The owner is the second entry, so a comparison with just the first one would fail here.
    EXPECT_EQ(many.getInt("Answer"), 1);
    models->removeAll();
    models->add(parts[3]);
    FMessage none("ModelCompare");
    none.setObject("Models", models, 0);
    editor->notify(none);
    // With the owner gone from the list the answer is 0: the question was understood and the
    // result is no, as against -1 for a refused command.
    EXPECT_EQ(none.getInt("Answer"), 0);
    models->releaseRef();

    FMessage bare("Interpret");
    // An "Interpret" without an "Action" object must be answered as refused.
    editor->notify(bare);
    EXPECT_EQ(bare.getInt("Answer"), -1);
}

TEST_F(MTimeEditControllerTest, ZoomToSelectionShowsTheSelectedEventsAndZoomLastGoesBack)
{
    // One unit whose event view shows the first track's parts; its content
    // reaches far enough to scroll to any of them.
    struct LongUnit : MEditUnitController
    {
        LongUnit() : MEditUnitController(nullptr) {}
        // Content up to 1800 s is much longer than any range the test shows, so the end of the
        // content does not limit the zoom or the scrolling.
        bool getContentEnd(TTime& time) override
        {
            time.setTime(seconds(1800.0));
            return true;
        }
    };
    auto* unit = new LongUnit;
    auto* view = new MTimeViewTesting::TestEventView(URect(0, 0, 400, 100));
    unit->addViewer(view);
    view->releaseRef();
    unit->addContext(trackContexts[0]);
    editor->addUnit(unit);
    auto* window = new UWindow(URect(0, 0, kWidth, kHeight), u"editor");
    window->addView(editor->createMainView(URect(0, 0, kWidth, kHeight)));
    window->show();
    FMessage open("Before Open");
    // Both tests that use the zoom history send this once the window is shown and before they read
    // the history.
    editor->notify(open);
    ASSERT_TRUE(editor->setVisibleRange(seconds(0.0), seconds(600.0), true, false, 0));
    TTime left, right;
    // Read back instead of assuming 0 to 600 s, because later comparisons are against what the
    // controller really shows.
    editor->getVisibleRange(left, right);

    // C (20 to 30 s) and E (40 to 50 s), selected out of order.
    GSelection* selection = view->getSelection();
    // E goes in before C, so the zoom has to take the earliest start and the latest end and cannot
    // rely on the order of selection.
    selection->add(parts[4]);
    selection->add(parts[2]);
    for (const char8* name : {"Zoom to Selection", "Zoom to Selection Horizontally"})
    {
        // Both command names start from the same view, so the second round does not inherit the
        // zoom of the first.
        ASSERT_TRUE(editor->setVisibleRange(left, right, true, false, 0));
        EXPECT_EQ(answerOf(*editor, "CanInterpret", "Zoom", name), 1) << name;
        TTime l, r;
        editor->getVisibleRange(l, r);
        EXPECT_DOUBLE_EQ(l.seconds(), left.seconds()) << name << ": asking changes nothing";
        const int32 recorded = editor->getZoomHistory()->count();
        EXPECT_EQ(answerOf(*editor, "Interpret", "Zoom", name), 1) << name;
        // One zoom makes exactly one history entry; two would make "Zoom Last" stop halfway.
        EXPECT_EQ(editor->getZoomHistory()->count(), recorded + 1) << name;
        editor->getVisibleRange(l, r);
        // From 20 to 50 s with a twentieth of the width on either side.
        EXPECT_NEAR(l.seconds(), 18.5, 0.1) << name;
        // The selection is 30 s wide and a twentieth of that is 1.5 s, so the view runs from 20 -
        // 1.5 to 50 + 1.5 s.
        EXPECT_NEAR(r.seconds(), 51.5, 0.1) << name;
        EXPECT_EQ(answerOf(*editor, "Interpret", "Zoom", "Zoom Last"), 1) << name;
        editor->getVisibleRange(l, r);
        EXPECT_NEAR(l.seconds(), left.seconds(), 0.5) << name << ": the zoom before is in the history";
        EXPECT_NEAR(r.seconds(), right.seconds(), 0.5) << name;
    }
    selection->removeAll();
    // Being allowed depends on the current selection, so the command is refused again once the
    // selection is empty.
    EXPECT_EQ(answerOf(*editor, "CanInterpret", "Zoom", "Zoom to Selection"), -1);
    window->hide();
    window->releaseRef();
}

TEST_F(MTimeEditControllerTest, ZoomToEventAndToACycleMarkerAreRecordedLikeTheOtherZooms)
{
    // One unit over part C (20 to 30 s); cycle marker 1 spans 100 to 160 s.
    struct LongUnit : MEditUnitController
    {
        explicit LongUnit(MEditContext* context) : MEditUnitController(context) {}
        bool getContentEnd(TTime& time) override
        {
            time.setTime(seconds(1800.0));
            return true;
        }
    };
    // The test selects nothing; the range expected of "Zoom to Event" is that of the unit's one
    // context.
    auto* unit = new LongUnit(context(u'C'));
    auto* view = new MTimeViewTesting::TestEventView(URect(0, 0, 400, 100));
    unit->addViewer(view);
    view->releaseRef();
    editor->addUnit(unit);
    // Command names count markers from 1, so "Zoom Cycle Marker 1" means this first entry and
    // number 2 does not exist.
    markers.cycles.push_back({100.0, 160.0});
    auto* window = new UWindow(URect(0, 0, kWidth, kHeight), u"editor");
    window->addView(editor->createMainView(URect(0, 0, kWidth, kHeight)));
    window->show();
    FMessage open("Before Open");
    editor->notify(open);
    ASSERT_NE(editor->getZoomHistory(), nullptr);

    struct Case
    {
        const char8* name;
        double from, to, tolerance; // the margin of "Zoom Cycle Marker" is a twentieth on each side
    };
    // The event is shown without a margin, 20 to 30 s. The marker is 60 s wide, a twentieth is 3
    // s, and the view becomes 97 to 163 s.
    for (const Case& c :
         {Case{"Zoom to Event", 20.0, 30.0, 0.05}, Case{"Zoom Cycle Marker 1", 97.0, 163.0, 0.2}})
    {
        ASSERT_TRUE(editor->setVisibleRange(seconds(0.0), seconds(600.0), true, false, 0));
        TTime left, right;
        editor->getVisibleRange(left, right);
        const int32 recorded = editor->getZoomHistory()->count();
        EXPECT_EQ(answerOf(*editor, "Interpret", "Zoom", c.name), 1) << c.name;
        TTime l, r;
        editor->getVisibleRange(l, r);
        EXPECT_NEAR(l.seconds(), c.from, c.tolerance) << c.name;
        EXPECT_NEAR(r.seconds(), c.to, c.tolerance) << c.name;
        EXPECT_EQ(editor->getZoomHistory()->count(), recorded + 1)
            << c.name << ": the zoom before is recorded";
        EXPECT_EQ(answerOf(*editor, "Interpret", "Zoom", "Zoom Last"), 1) << c.name;
        editor->getVisibleRange(l, r);
        EXPECT_NEAR(l.seconds(), left.seconds(), 0.5) << c.name << ": \"Zoom Last\" goes back";
        EXPECT_NEAR(r.seconds(), right.seconds(), 0.5) << c.name;
    }
    // A marker that does not exist records nothing.
    const int32 recorded = editor->getZoomHistory()->count();
    EXPECT_EQ(answerOf(*editor, "Interpret", "Zoom", "Zoom Cycle Marker 2"), 1);
    // The answer was 1 although nothing moved: it says the command was taken, not that the view
    // changed. An entry here would make the next "Zoom Last" go back to the same view.
    EXPECT_EQ(editor->getZoomHistory()->count(), recorded);
    window->hide();
    window->releaseRef();
}

TEST_F(MTimeEditControllerTest, TheInfoViewShowsTimesInTheRulersDomain)
{
    auto* window = new UWindow(URect(0, 0, kWidth, kHeight), u"editor");
    editor->addUnit(new MEditUnitController(context(u'A')));
    window->addView(editor->createMainView(URect(0, 0, kWidth, kHeight)));
    PTimeScale* scale = editor->getTimeScale();
    ASSERT_NE(scale, nullptr);
    // The scale's domain changes before each view is made, so the second round fails if the info
    // view took a fixed domain or that of the first round.
    for (int32 type : {int32(TTimeDomain::kFrames25), int32(TTimeDomain::kSeconds)})
    {
        scale->setDomain(TTimeDomain(type, 1.0));
        UView* made = editor->createInfoView(URect(5, 6, 305, 26));
        ASSERT_NE(made, nullptr);
        // ASSERT leaves the test before the static_cast below could treat another class as a
        // PSelectionInfoView.
        ASSERT_TRUE(made->isA("PSelectionInfoView"));
        auto* info = static_cast<PSelectionInfoView*>(made);
        EXPECT_EQ(info->getTimeDomain().getType(), type);
        EXPECT_TRUE(info->getTimeDomain() == scale->getDomain()) << type;
        EXPECT_EQ(info->getFrameRect(), URect(5, 6, 305, 26));
        // The view was not added to a window, so the test gives back the reference itself.
        info->releaseRef();
    }
    window->releaseRef();
}

TEST_F(MTimeEditControllerTest, OpenCloseEditorClosesAnEditorWindow)
{
    editor->addContext(context(u'A'));
    UWindow* editorWindow = editor->createWindow(URect(0, 0, 300, 200), 1);
    ASSERT_NE(editorWindow, nullptr);
    // The window is put on the desktop by hand, since the command is about an editor that is open
    // in a window of its own.
    UDesktop::addWindow(editorWindow);
    ASSERT_EQ(editor->getWindow(), editorWindow);
    EXPECT_EQ(answerOf(*editor, "CanInterpret", "Edit", "Open/Close Editor"), 1);
    // "CanInterpret" just asks, so it must not start closing the window.
    EXPECT_FALSE(closeRequested(editorWindow));
    EXPECT_EQ(answerOf(*editor, "Interpret", "Edit", "Open/Close Editor"), 1);
    EXPECT_TRUE(closeRequested(editorWindow));
    // The close has been requested and may still be queued. Cancelling the messages for this
    // window keeps the request from being carried out after the test has taken the window off the
    // desktop.
    FMessenger::instance()->cancelMessages(static_cast<CmObject*>(editorWindow), nullptr);
    UDesktop::removeWindow(editorWindow);
}

namespace
{

// Takes every "Interpret" it is offered and notes the action.
class CommandWitness : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Both messages are answered with 1, so a sender that asks first is told to go ahead, but
        // only "Interpret" is recorded.
        const bool interpret = message.isMessage("Interpret");
        if (!interpret && !message.isMessage("CanInterpret")) return false;
        // Gives null when the object is absent or is no GAction; the message is then left to other
        // handlers.
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action) return false;
        if (interpret) performed.push_back(utf8Of(action->getCategory()) + "/" + utf8Of(action->getName()));
        return GCommandManager::answer(message, 1);
    }
    // Entries have the form "category/name", in the order the commands arrive.
    std::vector<std::string> performed;
};

} // namespace

// The same command that closes an editor window turns, in an editor on the project itself, into a
// new command "Open" of category "Edit", sent through the command manager, where the witness picks
// it up.
TEST_F(MTimeEditControllerTest, OpenCloseEditorInTheProjectWindowOpensTheSelection)
{
    // The editor edits the project itself (its context has no enclosing one).
    editor->addContext(rootContext);
    CommandWitness witness;
    GCommandManager::instance().addHandler(&witness);
    EXPECT_EQ(answerOf(*editor, "Interpret", "Edit", "Open/Close Editor"), 1);
    // Removed before the ASSERT below, which returns on failure and would leave the shared manager
    // with a pointer to a local that is gone.
    GCommandManager::instance().removeHandler(&witness);
    ASSERT_EQ(witness.performed.size(), 1u);
    EXPECT_EQ(witness.performed[0], "Edit/Open");
}

TEST_F(MTimeEditControllerTest, TheSetUpPutsTheTimeScaleOnTheGivenTempoAndSignatureTracks)
{
    // The project window's editor: the project's tracks as its time domain,
    // then its set-up; a musical display follows them.
    auto* tempo = new MTempoTrackEvent(90.f);
    auto* signature = new MSignatureTrackEvent(3, 4);
    auto* other = new MTempoTrackEvent(120.f);
    auto* otherSignature = new MSignatureTrackEvent(4, 4);
    PTimeScale* scale = editor->getTimeScale();
    ASSERT_NE(scale, nullptr);
    // The scale starts on other tracks, at 120 and 4/4 against 90 and 3/4, so that both the switch
    // and its absence can be seen.
    scale->setTracks(other, otherSignature);
    scale->setDomain(TTimeDomain(other, otherSignature));
    ASSERT_TRUE(scale->getDomain().isMusical());

    // This just notes the tracks in the controller; setUp() carries them to the scale.
    editor->setTimeDomain(tempo, signature);
    EXPECT_EQ(scale->getTempoTrack(), static_cast<Veltraxon::ITempoTrack*>(other))
        << "only the set-up applies it";
    editor->setUp();
    EXPECT_EQ(scale->getTempoTrack(), static_cast<Veltraxon::ITempoTrack*>(tempo));
    EXPECT_EQ(scale->getSignatureTrack(), static_cast<Veltraxon::ISignatureTrack*>(signature));
    // A musical domain holds its own pointers to the tracks. They must change together with the
    // scale's, or the display would go on counting bars by the old ones.
    EXPECT_EQ(scale->getDomain().getTempoTrack(), static_cast<Veltraxon::ITempoTrack*>(tempo));
    EXPECT_EQ(scale->getDomain().getSignatureTrack(), static_cast<Veltraxon::ISignatureTrack*>(signature));
    EXPECT_EQ(editor->getSetUpCount(), 1);

    // Without both tracks the set-up leaves the scale alone.
    editor->setTimeDomain(other, nullptr);
    // One track is missing, so the set-up must not apply the other either: the tempo track stays
    // the one from before.
    editor->setUp();
    EXPECT_EQ(scale->getTempoTrack(), static_cast<Veltraxon::ITempoTrack*>(tempo));
    // The editor's time scale refers to the tracks, so the editor goes first and the tracks after
    // it. Setting the pointer to nullptr keeps TearDown() from releasing the editor a second time.
    editor->releaseRef();
    editor = nullptr;
    for (CmObject* track : std::initializer_list<CmObject*>{tempo, signature, other, otherSignature})
        track->releaseRef();
}

TEST(TimeEditBars, ScrollSnappingAndRangeRounding)
{
    FixedSignature four(4, 4);
    const double bar = 1920.0;
    struct Snap
    {
        double ticks;
        // Mode 0 goes to the nearest bar line, 1 to the line before, 2 to the next line; another
        // number, such as 7, leaves the position as it is.
        int32 mode;
        double expected;
    };
    const Snap snaps[] = {
        {bar * 2.5, 0, bar * 3}, // the exact middle goes to the next line
        {bar * 2.4, 0, bar * 2}, {bar * 2.6, 0, bar * 3},   {bar * 2.5, 1, bar * 2},
        {bar * 2.5, 2, bar * 3}, {bar * 2.5, 7, bar * 2.5},
    };
    for (const Snap& snap : snaps)
    {
        // -1 is no possible result here, so a call that returns true without writing the result is
        // noticed.
        double result = -1.0;
        ASSERT_TRUE(MTimeEditController::snapTicksToBar(four, snap.ticks, snap.mode, result));
        EXPECT_DOUBLE_EQ(result, snap.expected) << snap.ticks << " mode " << snap.mode;
    }
    double unused = 0.0;
    // The signature track has no bar info before 0, and the function passes that failure on.
    EXPECT_FALSE(MTimeEditController::snapTicksToBar(four, -5.0, 0, unused));

    // 4/4 whose second bar is cut short by a change to 3/4 at tick 2880:
    // the next bar line after a position in it is the change, not a whole
    // 4/4 bar on.
    struct ShortBar : FixedSignature
    {
        ShortBar() : FixedSignature(4, 4) {}
        bool getBarInfo(double position, Veltraxon::BarBeatPosition& info) override
        {
            if (!FixedSignature::getBarInfo(position, info)) return false;
            // Bar 1 now runs from 1920 to 2880. The bars after it are not moved, so the positions
            // tried below stay inside this bar.
            if (info.bar == 1) info.barEnd = 2880;
            return true;
        }
    } cut;
    // The middle of the short bar is 2400, so 2500 goes up to 2880 and 2300 down to 1920. With a
    // full bar the middle would be 2880 and 2500 would go down.
    const Snap cutSnaps[] = {
        {2700.0, 2, 2880.0}, {2500.0, 0, 2880.0}, {2300.0, 0, 1920.0}, {2700.0, 1, 1920.0}};
    for (const Snap& snap : cutSnaps)
    {
        double result = -1.0;
        ASSERT_TRUE(MTimeEditController::snapTicksToBar(cut, snap.ticks, snap.mode, result));
        EXPECT_DOUBLE_EQ(result, snap.expected) << snap.ticks << " mode " << snap.mode << " in the short bar";
    }

    struct Round
    {
        double start, end;
        // The numbers differ in meaning from those of the snapping above: 0 widens to whole bars,
        // 1 shrinks to them and 2 takes the nearest line for each end.
        int32 mode;
        double expectedStart, expectedEnd;
    };
    const Round rounds[] = {
        // mode 2: both ends to the same line make one bar from it
        {bar * 1.9, bar * 2.2, 2, bar * 2, bar * 3},
        {bar * 1.2, bar * 1.7, 2, bar * 1, bar * 2},
        {bar * 1.4, bar * 3.6, 2, bar * 1, bar * 4},
        // mode 0: the end's bar counts when the end lies after its start
        {bar * 1.5, bar * 3.0, 0, bar * 1, bar * 3},
        {bar * 1.5, bar * 3.2, 0, bar * 1, bar * 4},
        // mode 1: whole bars inside, one bar for neighbouring bars
        {bar * 1.5, bar * 4.5, 1, bar * 2, bar * 4},
        {bar * 1.0, bar * 4.5, 1, bar * 1, bar * 4},
        {bar * 1.5, bar * 2.5, 1, bar * 1, bar * 2},
    };
    for (const Round& round : rounds)
    {
        // Start and end are changed in place, so copies are passed and the table keeps its input
        // for the failure text.
        double start = round.start, end = round.end;
        // No anchor, no minimum width, and a cursor at 0, which lies in none of the ranges and so
        // does not affect the choice of bar.
        ASSERT_TRUE(MTimeEditController::roundTicksToBars(four, start, end, round.mode, nullptr, false, 0.0));
        EXPECT_DOUBLE_EQ(start, round.expectedStart) << round.start << " mode " << round.mode;
        EXPECT_DOUBLE_EQ(end, round.expectedEnd) << round.end << " mode " << round.mode;
    }
    // Mode 1 over two neighbouring bars takes the cursor's when it is one of them.
    double start = bar * 1.5, end = bar * 2.5;
    MTimeEditController::roundTicksToBars(four, start, end, 1, nullptr, false, bar * 2.2);
    // Shrinking 1.5 to 2.5 bars gives 2 to 2, which is empty. One bar has to be chosen: bar 1 in
    // the table above, and bar 2 here because the cursor is at 2.2.
    EXPECT_DOUBLE_EQ(start, bar * 2);
    EXPECT_DOUBLE_EQ(end, bar * 3);

    // The minimum width: numerator x (1920 / denominator), 1920 for 0.
    struct Minimum
    {
        int16 numerator, denominator;
        double width;
    };
    // 3 * 480 = 1440 and 7 * 240 = 1680. For 5/0 the width is 1920 as a whole, not five times
    // that, so it cannot be taken from the signature's bar(), which gives 9600.
    for (const Minimum& minimum : {Minimum{3, 4, 1440.0}, Minimum{7, 8, 1680.0}, Minimum{5, 0, 1920.0}})
    {
        FixedSignature signature(minimum.numerator, minimum.denominator);
        double from = 9000.0, to = 9100.0;
        // With true the range is widened to the minimum and not rounded to bar lines: in 3/4, 9000
        // to 9100 becomes 8330 to 9770, centred on 9050.
        ASSERT_TRUE(MTimeEditController::roundTicksToBars(signature, from, to, 0, nullptr, true, 0.0));
        EXPECT_DOUBLE_EQ(to - from, minimum.width) << minimum.numerator << "/" << minimum.denominator;
        EXPECT_DOUBLE_EQ((from + to) * 0.5, 9050.0);
        // A wider range is left alone.
        double wideFrom = 1000.0, wideTo = 1000.0 + minimum.width + 1.0;
        MTimeEditController::roundTicksToBars(signature, wideFrom, wideTo, 0, nullptr, true, 0.0);
        EXPECT_DOUBLE_EQ(wideFrom, 1000.0);
    }
    // An anchor keeps its relative place; with a width of 0 it counts as none.
    const double anchor = 9025.0;
    // The anchor lies 25 of 100 ticks into the range, a quarter. A quarter of 1920 is 480, so the
    // range becomes 8545 to 10465 and 9025 is still a quarter in.
    double from = 9000.0, to = 9100.0;
    MTimeEditController::roundTicksToBars(four, from, to, 0, &anchor, true, 0.0);
    EXPECT_DOUBLE_EQ(from, anchor - 0.25 * 1920.0);
    EXPECT_DOUBLE_EQ(to, from + 1920.0);
    // Without a width the anchor's relative place would be a division by zero. The range is
    // centred on its own position instead, 8040 to 9960.
    from = to = 9000.0;
    MTimeEditController::roundTicksToBars(four, from, to, 0, &anchor, true, 0.0);
    EXPECT_DOUBLE_EQ(from, 9000.0 - 960.0);
    EXPECT_DOUBLE_EQ(to, 9000.0 + 960.0);
}

TEST_F(MTimeEditControllerTest, TheCursorWrapsIntoTheActiveTrackLoop)
{
    editor->addContext(context(u'A'));
    TrackLoopHandler* loop = tracks[0]->getLoopHandler();
    ASSERT_NE(loop, nullptr);
    editor->displayTransportPosition(13.0);
    EXPECT_DOUBLE_EQ(editor->getCursorTime().seconds(), 13.0);
    loop->set(true, 4.0, 8.0);
    ASSERT_TRUE(loop->isActive());
    // The loop is 4 s long, so 13 shows as 5, 4 as 4, 8 as 4 and 7.5 as 7.5. The start belongs to
    // the loop and the end does not.
    for (double position : {13.0, 4.0, 8.0, 7.5})
    {
        editor->displayTransportPosition(position);
        const double shown = editor->getCursorTime().seconds();
        EXPECT_GE(shown, 4.0) << position;
        EXPECT_LT(shown, 8.0) << position;
        // The shown time may differ from the position by whole loop lengths only; for 13 the
        // difference is -8.
        EXPECT_NEAR(std::fmod(shown - position, 4.0), 0.0, 1e-9) << position;
    }
    loop->set(false, -1.0, -1.0);
    editor->displayTransportPosition(13.0);
    // With the loop off the cursor follows the transport again, beyond the old loop end.
    EXPECT_DOUBLE_EQ(editor->getCursorTime().seconds(), 13.0);
}

TEST_F(MTimeEditControllerTest, TheLoopControlsEditTheFirstTracksLoop)
{
    editor->addContext(context(u'A'));
    TrackLoopHandler* loop = tracks[0]->getLoopHandler();
    loop->set(true, 4.0, 8.0);
    // The node carries the name and class that a window description would give, and createView()
    // picks the control by the name.
    FViewNode node(0, "loopLeftTime", "TTimeControl", URect(0, 0, 80, 16));
    UView* control = editor->createView("loopLeftTime", &node);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isA("TTimeControl"));
    EXPECT_DOUBLE_EQ(editor->getLoopLeftValue()->getTime().seconds(), 4.0);
    EXPECT_DOUBLE_EQ(editor->getLoopRightValue()->getTime().seconds(), 8.0);
    // The loop was set before the control was made, so the three values must have been filled from
    // the track and not by a later change.
    EXPECT_EQ(editor->getLoopValue()->getValue(), 1);

    // The shown times and the switch go back to the track.
    editor->getLoopLeftValue()->setTime(TimeEditTesting::seconds(2.0), true);
    // The track gets the new time by way of a notice, so it is checked after the flush.
    flush();
    EXPECT_DOUBLE_EQ(loop->getLoopStart(nullptr), 2.0);
    editor->getLoopValue()->setValue(0);
    flush();
    EXPECT_FALSE(loop->isActive());
    // Switching the loop off must keep its range, so that switching it on again finds the same
    // end.
    EXPECT_DOUBLE_EQ(loop->getLoopEnd(nullptr), 8.0);
    control->releaseRef();
}

TEST_F(MTimeEditControllerTest, TransportChangesFromAnotherThreadArriveOnTheGuiThread)
{
    auto* unit = new RecordingUnit(context(u'A'));
    editor->addUnit(unit);
    // Notices left over from adding the unit are delivered and then dropped, so the counts and
    // indexes below start from the transport change alone.
    flush();
    unit->heard.clear();
    unit->threads.clear();

    // Direct notices on the GUI thread go through at once.
    transport->changed(1);
    // ASSERT, because the next line reads entry 0 and would run past the end of an empty list.
    ASSERT_EQ(unit->heard.size(), 1u);
    EXPECT_EQ(unit->heard[0], static_cast<CmObject*>(transport));

    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            transport->deferChanged(1);
            done = true;
        });
    // After the join no other thread touches `heard`, so it can be read without a lock, and a
    // notice delivered on the worker would already be counted.
    worker.join();
    ASSERT_TRUE(done);
    // Nothing reaches the unit on the worker; the GUI thread's idle pass
    // delivers the notice.
    EXPECT_EQ(unit->heard.size(), 1u);
    flush();
    ASSERT_EQ(unit->heard.size(), 2u);
    EXPECT_EQ(unit->heard[1], static_cast<CmObject*>(transport));
    // The test itself runs on the GUI thread, so its own id is the expected one. The worker's id
    // here would mean the notice was passed on directly.
    EXPECT_EQ(unit->threads[1], std::this_thread::get_id());
}
