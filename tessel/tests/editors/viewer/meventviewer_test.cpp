// The event viewer itself: the context a press in empty space makes current,
// the drag feedback a drag gets, the vertical range filter, drops from
// elsewhere and the part borders in the view and the ruler.
#include "tessel/tests/editors/viewer/viewertesting.h"

#include "editors/range/prangeselection.h"
#include "editors/viewer/mtrackeditunit.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "gui/tools/gtool.h"
#include "gui/views/udragpack.h"
#include "model/events/meventfilter.h"
#include "model/transfer/mtransfermatrix.h"

using namespace ViewerTesting;

namespace
{

// The drop tests further down build on this fixture too, so its cleanup also runs for them.
class EventViewerTest : public ViewerTest
{
protected:
    void TearDown() override
    {
        // The modifiers sit in the one controller instance that the tests share. Without this
        // reset, the 1 set by the shift drop tests would still be held down in the next test.
        UController::instance().setModifiers(0);
        ViewerTest::TearDown();
    }
};

// Accepts what the test says.
class SwitchFilter : public MEventFilter
{
public:
    // The answer is read at each call, so a test can flip it after the filter has been combined
    // with another one.
    bool accepts(MEvent*) override { return answer; }
    bool answer = true;
};

} // namespace

TEST_F(EventViewerTest, APressInEmptySpaceMakesThePartThereCurrentBeforeTheToolSeesIt)
{
    addSecondPart();
    auto* tool = new GTool;
    viewer()->setTool(tool);
    // This gives up only the reference that came with new. The presses below still need the tool,
    // which from here on is held by the viewer.
    tool->releaseRef();
    ASSERT_EQ(viewer()->getFirstContext(), partContext);
    // Empty space at 35 s lies in the second part.
    viewer()->onMouseDown(Point(pixelOf(35.0), 55));
    // The viewer notes the current context once per press. Checking the count first keeps the
    // index below valid and shows that the press was seen exactly once.
    ASSERT_EQ(viewer()->pressContexts.size(), 1u);
    EXPECT_EQ(viewer()->pressContexts[0], secondContext);
    // An event of the first part under the press brings that part back.
    addNote(2.0, 2.0, 3);
    // The first part starts at 10 s, so the note at 2 s with length 2 covers 12 s to 14 s, and 13
    // s on row 3 hits its middle.
    viewer()->onMouseDown(Point(pixelOf(13.0), yOf(3)));
    EXPECT_EQ(viewer()->pressContexts.back(), partContext);
    // With one context a press changes nothing.
    viewer()->removeContext(secondContext);
    // This is the same spot that switched to the second part above. With that context removed, the
    // newest entry has to stay with the first part.
    viewer()->onMouseDown(Point(pixelOf(35.0), 55));
    EXPECT_EQ(viewer()->pressContexts.back(), partContext);
}

TEST_F(EventViewerTest, ADragGetsTheFeedbackOfItsKind)
{
    std::vector<NoteEvent*> notes;
    // The notes lie end to end on row 3, starting from 0.0 s to 2.0 s in the part. There are 21
    // because 20 is the largest selection that still gets the move feedback, so both sides of the
    // limit can be tested.
    for (int32 i = 0; i < 21; ++i)
        notes.push_back(addNote(0.1 * i, 0.1, 3));
    auto* snapper = static_cast<PSnapper*>(viewer()->getSnapper());
    ASSERT_NE(snapper, nullptr);
    // The cast above is unchecked, so the class is confirmed here before setMode is called through
    // the pointer.
    ASSERT_TRUE(snapper->isA("PSnapper"));
    using Kind = MEventViewer::DragFeedbackKind;
    struct Case
    {
        const char* what;
        int32 selected;
        bool plainOption;
        bool shuffle;
        bool foreign;
        bool asked; // a feedback of the viewer's is asked for
        // Compared only when asked is true. In the two plain rows the value is a mere filler.
        Kind kind;
    };
    // The shuffle row deliberately has 21 events and the plain option as well. Each of these alone
    // turns the move feedback off, so the row shows that shuffle is decided ahead of both.
    const Case cases[] = {
        {"20 selected: move", 20, false, false, false, true, MEventViewer::kMoveFeedback},
        {"21 selected: plain", 21, false, false, false, false, MEventViewer::kMoveFeedback},
        {"option 0x400: plain", 1, true, false, false, false, MEventViewer::kMoveFeedback},
        {"shuffle", 21, true, true, false, true, MEventViewer::kShuffleFeedback},
        {"from elsewhere: insert", 1, false, false, true, true, MEventViewer::kInsertFeedback},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GSelection* selection = viewer()->getSelection();
        selection->removeAll();
        for (int32 i = 0; i < c.selected; ++i)
            selection->add(notes[static_cast<size_t>(i)]);
        // Option and snapper mode are written in both directions on every pass, so no row inherits
        // a setting from the one before.
        viewer()->setOption(MEventViewer::kNoMoveFeedback, c.plainOption);
        snapper->setMode(c.shuffle ? PSnapper::kShuffle : PSnapper::kGrid);
        viewer()->feedbackKinds.clear();
        // The source view tells the viewer's own drag from a foreign one: a null source makes the
        // last row an insert.
        auto* pack = new UDragPack(selection, c.foreign ? nullptr : viewer(), 0);
        EXPECT_TRUE(viewer()->onDragEnter(Point(pixelOf(10.5), yOf(3)), pack));
        // The pack gets a feedback in the plain rows too; they differ only in that the viewer is
        // not asked for one of its own kinds.
        EXPECT_NE(pack->getFeedback(), nullptr);
        if (c.asked)
        {
            ASSERT_EQ(viewer()->feedbackKinds.size(), 1u);
            EXPECT_EQ(viewer()->feedbackKinds[0], c.kind);
        }
        else
            EXPECT_TRUE(viewer()->feedbackKinds.empty());
        pack->releaseRef();
    }
    snapper->setMode(PSnapper::kGrid);
}

TEST_F(EventViewerTest, TheVerticalRangeFilterTestsTheMirroredRowUnlessValuesGrowDownward)
{
    NoteEvent* seven = addNote(1.0, 1.0, 7);
    NoteEvent* two = addNote(2.0, 1.0, 2);
    auto* range = new PRangeSelection(viewer(), nullptr);
    // Both notes, at 11 s and 12 s, lie inside this time span, so only the row can tell them
    // apart.
    range->setRange(seconds(10.0), seconds(20.0));
    range->selectRows(2, 2);
    viewer()->setSelection(range);

    MEventFilter* filter = nullptr;
    viewer()->installVerticalRangeFilter(filter, partContext);
    ASSERT_NE(filter, nullptr);
    // maxValue 9: value 7 is row 2.
    EXPECT_TRUE(filter->accepts(seven));
    EXPECT_FALSE(filter->accepts(two));

    viewer()->setOption(MEventViewer::kValuesTopDown, true);
    // The pointer is both input and output: a filter found in it gets combined with the new one.
    // Clearing it keeps the mirrored filter from the first half out of this check.
    filter = nullptr;
    viewer()->installVerticalRangeFilter(filter, partContext);
    ASSERT_NE(filter, nullptr);
    // Without mirroring the row is the value itself, so the answers swap: 2 is on the selected
    // row, while 7 is not.
    EXPECT_FALSE(filter->accepts(seven));
    EXPECT_TRUE(filter->accepts(two));

    // A filter already there: both must accept.
    SwitchFilter existing;
    filter = &existing;
    viewer()->installVerticalRangeFilter(filter, partContext);
    // The caller's pointer now leads to a different filter, which still consults the earlier one.
    // That is why flipping the answer below takes effect without installing again.
    ASSERT_NE(filter, &existing);
    EXPECT_TRUE(filter->accepts(two));
    existing.answer = false;
    EXPECT_FALSE(filter->accepts(two));

    // Mirroring by a negative maxValue installs nothing.
    viewer()->setOption(MEventViewer::kValuesTopDown, false);
    viewer()->maxValueAnswer = -1;
    filter = nullptr;
    viewer()->installVerticalRangeFilter(filter, partContext);
    EXPECT_EQ(filter, nullptr);
    // Neither does a locked axis.
    viewer()->maxValueAnswer = 9;
    // The maximum is valid again at this point, so the lock alone can be the reason that nothing
    // is installed.
    viewer()->setVerticalLocked(true);
    viewer()->installVerticalRangeFilter(filter, partContext);
    EXPECT_EQ(filter, nullptr);
}

// ---------------------------------------------------------------------------
// Drops

namespace
{

// Supplies one note at 11 s to 12 s on row 3, a transfer matrix made from it, and a separate view
// that acts as the source of the drags.
class ViewerDropTest : public EventViewerTest
{
protected:
    void SetUp() override
    {
        EventViewerTest::SetUp();
        original = addNote(1.0, 1.0, 3);
        select({original});
        matrix = viewer()->buildTransferMatrix(viewer()->getSelection());
        ASSERT_NE(matrix, nullptr);
        // The matrix is already built, so the drops can start with nothing selected in the viewer.
        viewer()->getSelection()->removeAll();
        elsewhere = new UView(URect(0, 0, 10, 10));
    }
    void TearDown() override
    {
        if (matrix) matrix->release();
        elsewhere->releaseRef();
        EventViewerTest::TearDown();
    }
    // The caller owns the returned pack and has to release it after the drop.
    UDragPack* packOf(std::initializer_list<CmObject*> objects)
    {
        auto* pack = new UDragPack(nullptr, elsewhere, 0);
        for (CmObject* object : objects)
            pack->add(object);
        return pack;
    }

    NoteEvent* original = nullptr;
    MTransferMatrix* matrix = nullptr;
    UView* elsewhere = nullptr;
};

} // namespace

TEST_F(ViewerDropTest, ADropFromElsewherePastesAtTheSnappedTimeAsOneInsertStep)
{
    UDragPack* pack = packOf({matrix});
    const Point at(pixelOf(15.3), yOf(6));
    // The expected time is asked from the viewer before the drop, with the same height, so the
    // test does not depend on a particular grid.
    const double snapped = viewer()->snapSeconds(15.3, at.y, nullptr, 0);
    EXPECT_EQ(viewer()->onDrop(at, pack), 2);
    pack->releaseRef();
    std::vector<MEvent*> events = eventsOf(content);
    ASSERT_EQ(events.size(), 2u);
    // Picks whichever event is not the original, so the order in the content does not matter.
    MEvent* pasted = events[0] == original ? events[1] : events[0];
    EXPECT_NEAR(partContext->getEventStart(pasted), snapped, 1e-9);
    // The copied note came from row 3; the paste moves it to the row under the pointer.
    EXPECT_EQ(pasted->getVertical(), 6);
    EXPECT_EQ(history()->countUndo(), 1);
    EXPECT_EQ(undoTitle(), "Insert");
    ASSERT_TRUE(history()->undo());
    EXPECT_EQ(eventsOf(content).size(), 1u);
}

TEST_F(ViewerDropTest, AShiftDropChangesNothingOnEmptySpaceOrWithAMatrixOrSeveralObjects)
{
    UController::instance().setModifiers(1);
    auto* other = new NoteEvent(0.0, 1.0, 0);
    struct Case
    {
        const char* what;
        std::vector<CmObject*> objects;
        Point at;
    };
    // Each row breaks one condition: no event under the pointer, a matrix instead of a plain
    // object, or two entries in the pack. The point at 11.5 s on row 3 does hit the original note.
    const Case cases[] = {
        {"empty space", {other}, Point(pixelOf(15.0), yOf(6))},
        {"a matrix on an event", {matrix}, Point(pixelOf(11.5), yOf(3))},
        {"two objects on an event", {other, other}, Point(pixelOf(11.5), yOf(3))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built by hand because packOf takes an initializer list, which cannot be made from a
        // vector at run time.
        auto* pack = new UDragPack(nullptr, elsewhere, 0);
        for (CmObject* object : c.objects)
            pack->add(object);
        EXPECT_EQ(viewer()->onDrop(c.at, pack), 0);
        pack->releaseRef();
        EXPECT_EQ(eventsOf(content).size(), 1u);
        EXPECT_EQ(history()->countUndo(), 0);
    }
    // The object goes into packs of several rows, so the test keeps its own reference until the
    // loop is over.
    other->releaseRef();
}

// ---------------------------------------------------------------------------
// Part borders

TEST_F(EventViewerTest, WithoutPartBordersThereAreNoLinesNoTabsAndTheGridCoversTheView)
{
    int32 left = 0, right = 0;
    EXPECT_FALSE(viewer()->getPartBorders(left, right));
    URect leftTab, rightTab;
    EXPECT_FALSE(viewer()->computeScaleTabs(controller->getRuler(), leftTab, rightTab));
    const URect all(0, 0, viewer()->getWidth(), viewer()->getHeight());
    viewer()->gridRects.clear();
    UDrawPort port(viewer());
    viewer()->drawGridLayers(port, all);
    ASSERT_EQ(viewer()->gridRects.size(), 1u);
    EXPECT_EQ(viewer()->gridRects[0].left, all.left);
    EXPECT_EQ(viewer()->gridRects[0].right, all.right);
}

TEST_F(EventViewerTest, WithPartBordersTheGridStaysInsideAndTheRulerShowsTabs)
{
    viewer()->setViewerFlag(MTimeView::kPartBordersShown, true);
    int32 left = 0, right = 0;
    ASSERT_TRUE(viewer()->getPartBorders(left, right));
    // The borders are the part's start and end, 10 s and 20 s, as pixels in the viewer.
    EXPECT_EQ(left, pixelOf(10.0));
    EXPECT_EQ(right, pixelOf(20.0));

    const URect all(0, 0, viewer()->getWidth(), viewer()->getHeight());
    viewer()->gridRects.clear();
    UDrawPort port(viewer());
    viewer()->drawGridLayers(port, all);
    ASSERT_EQ(viewer()->gridRects.size(), 1u);
    EXPECT_EQ(viewer()->gridRects[0].left, left);
    EXPECT_EQ(viewer()->gridRects[0].right, right);

    PTimeScaleView* ruler = controller->getRuler();
    URect leftTab, rightTab;
    ASSERT_TRUE(viewer()->computeScaleTabs(ruler, leftTab, rightTab));
    const UFont& font = UScheme::getDefault()->getFont(2);
    UDrawPort rulerPort(ruler);
    rulerPort.setFont(font);
    // An unnamed part is labelled "Event", so the width is that text in the ruler's font plus 8
    // pixels.
    const int32 width = rulerPort.getStringWidth(u"Event") + 8; // the part has no name
    EXPECT_EQ(leftTab.getWidth(), width);
    EXPECT_EQ(rightTab.getWidth(), width);
    EXPECT_EQ(leftTab.bottom, ruler->getHeight() + 1);
    // For example, a ruler 30 high with font size 10 gives a bottom of 31 and a top of 18.
    EXPECT_EQ(leftTab.top, ruler->getHeight() + 1 - font.getSize() - 3);
    EXPECT_EQ(rightTab.top, leftTab.top);
    // The tabs stand inside the part's borders, seen from the ruler.
    Point border(left, 0);
    // The viewer and the ruler have their own coordinates, so the border goes through global ones.
    // Both calls change the point in place.
    viewer()->localToGlobal(border);
    ruler->globalToLocal(border);
    EXPECT_EQ(leftTab.left, border.x);
}

namespace
{

// Takes any object and records what is dropped onto which event.
class DropOnEventMethods : public ViewEditMethods
{
public:
    // Accepting everything leaves the decision to the viewer, so a drop that does not arrive
    // cannot be blamed on the object's type.
    bool canAccept(CmObject*, MContext*) override { return true; }
    bool dropOnEvent(MContext*, MEvent* event, CmObject* dropped) override
    {
        target = event;
        object = dropped;
        return true;
    }
    // Both pointers start null, so a drop that is never passed on fails the comparisons. They are
    // only compared and hold no reference.
    MEvent* target = nullptr;
    CmObject* object = nullptr;
};

} // namespace

TEST_F(ViewerDropTest, AShiftDropOfOneObjectOntoAnEventGoesToTheEditMethods)
{
    DropOnEventMethods dropMethods;
    part->methods = &dropMethods;
    UController::instance().setModifiers(1);
    auto* clip = new NoteEvent(0.0, 1.0, 0);
    auto* pack = new UDragPack(nullptr, elsewhere, 0);
    pack->add(clip);
    EXPECT_EQ(viewer()->onDrop(Point(pixelOf(11.5), yOf(3)), pack), 2);
    pack->releaseRef();
    EXPECT_EQ(dropMethods.target, original);
    EXPECT_EQ(dropMethods.object, clip);
    // The clip was handed to the edit methods and not pasted as an additional event.
    EXPECT_EQ(eventsOf(content).size(), 1u);
    clip->releaseRef();
    // The replacement lives on this test's stack, so the part has to point back to the fixture's
    // methods before it goes out of scope.
    part->methods = &methods;
}

namespace
{

// The in-track editor's unit as its deriving class makes it: the interface's
// reference counting stays with the object that holds it.
class ViewerTrackEditUnit : public MTrackEditUnit
{
public:
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // The counts are fixed because the test keeps the unit on the stack, where no release may
    // delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

// A viewer whose transposition follows the time, so that a passed-on answer
// shows.
class TransposingViewer : public TestViewer
{
public:
    TransposingViewer() : TestViewer(URect(0, 0, 100, 100)) {}
    int16 transposeAt(double seconds, MContext* context) override
    {
        asked = context;
        // The cast cuts off fractions, so 7.0 s answers 7, a value unlike the neutral 0.
        return static_cast<int16>(seconds);
    }
    MContext* asked = nullptr;
};

} // namespace

TEST_F(EventViewerTest, TheTrackEditUnitAsksItsViewerAndAnswersNeutrallyWithoutOne)
{
    ViewerTrackEditUnit unit;
    IEditUnit& asked = unit;
    EXPECT_EQ(asked.maxValue(), -1);
    EXPECT_FALSE(asked.isTransposedDisplay());
    EXPECT_EQ(asked.transposeAt(12.0, partContext), 0);

    unit.setViewer(viewer());
    viewer()->maxValueAnswer = 127;
    EXPECT_EQ(asked.maxValue(), 127);
    // The switch is program-wide, so its value is saved and put back below. It is turned off first
    // so that the viewer's own flag is tested alone.
    const bool global = MEditUnit::isGlobalDisplayTransposed();
    MEditUnit::setGlobalDisplayTransposed(false);
    EXPECT_FALSE(asked.isTransposedDisplay());
    const uint32 flags = viewer()->getViewerFlags();
    viewer()->setViewerFlags(flags | MTimeView::kTransposedValues);
    EXPECT_TRUE(asked.isTransposedDisplay()) << "the viewer's own flag";
    // Takes the viewer's flag away again, so the next answer can only come from the switch.
    viewer()->setViewerFlags(flags);
    MEditUnit::setGlobalDisplayTransposed(true);
    EXPECT_TRUE(asked.isTransposedDisplay()) << "the program-wide switch";
    MEditUnit::setGlobalDisplayTransposed(global);

    auto* transposing = new TransposingViewer;
    unit.setViewer(transposing);
    EXPECT_EQ(asked.transposeAt(7.0, partContext), 7);
    EXPECT_EQ(transposing->asked, partContext);
    // Detached first, so the unit no longer refers to the viewer when the test gives up its
    // reference.
    unit.setViewer(nullptr);
    transposing->releaseRef();
}
