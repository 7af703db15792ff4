#pragma once
// The one table of the editor commands that an event editor answers: every
// row is sent to the editor's viewer first as "CanInterpret", which must
// leave the document, the selection, the range, the cursors and the view
// exactly as they were, and then as "Interpret", whose answer and new undo
// step the row names.
//
// Each command family keeps its rows in its own test file and registers them
// with a `Table` at static initialisation; the one test in
// commandsnapshot_test.cpp walks every registered table on a fresh fixture
// per row.
//
// The fixture: an editor window (an MTimeEditController with one edit unit
// controller over an event viewer of 10-pixel rows, 10 pixels a second from
// 0 s) on the desktop, over a track with two parts, "A" at 10..20 s and "B"
// at 30..40 s, both shown, "A" current. Notes (global seconds, row): A1
// 11..13 row 2, A2 14..16 row 4, B1 32..34 row 3. The project cursor and the
// editor's cursor stand at 15 s; the locators at 0..4 s, cycle off.

#include "tessel/tests/editors/viewer/viewertesting.h"

#include "base/notify/fdependencies.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/range/prangeselection.h"
#include "gui/windows/uclipboard.h"
#include "gui/windows/udesktop.h"
#include "transport/transport/tgtransport.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace CommandSnapshot
{

using ViewerTesting::NoteEvent;
using ViewerTesting::TestViewer;

// What a row prepares before its action is sent.
enum class Given
{
    kNothing,    // an empty event selection
    kEvents,     // A1 selected
    kAllEvents,  // A1, A2 and B1 selected
    kRange,      // a range selection 12..15 s over every row
    kEmptyRange, // a range selection that holds nothing
};

struct Row
{
    const char8* category;
    const char8* name;
    Given given;
    int32 query;  // what "CanInterpret" answers
    int32 result; // what "Interpret" answers
    // The title of the undo step "Interpret" adds; null when it adds none.
    const char8* undoTitle;
    // Attributes the action carries, when the row needs any.
    void (*dress)(GAction& action) = nullptr;
};

class Table
{
public:
    Table(const char* owner, const Row* first, size_t count) : owner(owner), rows(first, first + count)
    {
        all().push_back(this);
    }
    static std::vector<const Table*>& all()
    {
        static std::vector<const Table*> tables;
        return tables;
    }
    const char* owner;
    std::vector<Row> rows;
};

// The unit's work area is the test viewer, embedded like an editor's lane.
class SnapshotUnit : public MEditUnitController
{
public:
    explicit SnapshotUnit(MEditContext* context) : MEditUnitController(context) {}
    // The editor's time scale spans 0..1800 s, the view as wide.
    bool getContentStart(TTime& time) override
    {
        time.setTime(TimeEditTesting::seconds(0.0));
        return true;
    }
    bool getContentEnd(TTime& time) override
    {
        time.setTime(TimeEditTesting::seconds(1800.0));
        return true;
    }
    UView* createWorkView(const Veltraxon::Rect& rect, int32, int32) override
    {
        auto* frame = new PTimeEditFrame(rect, this);
        URect local(0, 0, rect.right - rect.left, rect.bottom - rect.top);
        viewer = new TestViewer(URect(0, 0, local.getWidth(), 200));
        static_cast<PTimeEditController*>(getController())->embedTimeView(this, frame, viewer, local, 0);
        return frame;
    }
    TestViewer* viewer = nullptr;
};

// Everything a command could change, in comparable form.
struct Snapshot
{
    std::vector<std::string> document; // per node: every event's times, row and flags
    std::vector<std::string> selection;
    std::string range;
    std::string cursors;
    std::string view;
    int32 undoSteps = 0;
    int32 clipboardItems = 0;

    bool operator==(const Snapshot&) const = default;
    std::string describe() const
    {
        std::ostringstream out;
        for (const std::string& line : document)
            out << "  node " << line << "\n";
        out << "  selection";
        for (const std::string& line : selection)
            out << " " << line;
        out << "\n  range " << range << "\n  cursors " << cursors << "\n  view " << view << "\n  undo steps "
            << undoSteps << ", clipboard " << clipboardItems << "\n";
        return out.str();
    }
};

class CommandTest : public TimeEditTesting::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root->history->setClock(&ViewerTesting::historyClock);
        root->setChildNode(top);
        top->setRoot(root);
        track = new MidiPartTesting::PartTestTrack(trackContent);
        insert(top, track);
        trackContent->setRoot(root);
        partA = addPart(contentA, 10.0);
        partB = addPart(contentB, 30.0);
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        contextA = new MEditContext(*trackContext, partA);
        contextB = new MEditContext(*trackContext, partB);
        a1 = addNote(contentA, 1.0, 2.0, 2);
        a2 = addNote(contentA, 4.0, 2.0, 4);
        b1 = addNote(contentB, 2.0, 2.0, 3);

        editor = new MTimeEditController;
        unit = new SnapshotUnit(contextA);
        editor->addUnit(unit);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"editor");
        frame = editor->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->setController(static_cast<CmObject*>(editor));
        window->setModel(partA);
        window->retain();
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        window->show();
        FMessage open("Before Open");
        editor->notify(open);
        ASSERT_NE(viewer(), nullptr);
        if (viewer()->countContexts() == 0) viewer()->addContext(contextA);
        unit->addContext(contextB);
        ASSERT_EQ(viewer()->countContexts(), 2);
        ASSERT_EQ(viewer()->getFirstContext(), contextA);
        viewer()->setViewImage(new MTimeViewTesting::TestImage(viewer()));
        ASSERT_TRUE(editor->setVisibleRange(TimeEditTesting::seconds(0.0), TimeEditTesting::seconds(60.0),
                                            true, false, 0));
        editor->updateScaleRange();
        viewer()->fitWidthToTimeScale();
        device->setCycle(0.0, 4.0);
        placeCursor(15.0);
    }

    void TearDown() override
    {
        if (UClipboard* clipboard = UClipboard::getInstance()) clipboard->clear();
        UDesktop::removeWindow(window);
        window->setController(static_cast<CmObject*>(nullptr));
        EditorTest::TearDown();
        if (editor) editor->releaseRef();
        for (MEditContext* context : {contextB, contextA, trackContext, rootContext})
            context->releaseRef();
        contentA->releaseRef();
        contentB->releaseRef();
        trackContent->releaseRef();
        top->releaseRef();
        root->releaseRef();
        FDependencies::instance()->flushDeferred(nullptr);
    }

    static bool insert(MDataNode* node, MEvent* event)
    {
        MAccessor* accessor = node->createAccessor(MAccessor::kWrite);
        const bool inserted = accessor->insert(event);
        accessor->release();
        return inserted;
    }
    EventViewTesting::ViewPart* addPart(MListNode* content, double start)
    {
        auto* made = new EventViewTesting::ViewPart(content);
        made->start = start;
        made->length = 10.0;
        made->methods = &methods;
        insert(trackContent, made);
        content->setRoot(root);
        return made;
    }
    // Part-local times.
    static NoteEvent* addNote(MDataNode* node, double start, double length, int32 row)
    {
        auto* note = new NoteEvent(start, length, row);
        insert(node, note);
        return note;
    }

    TestViewer* viewer() { return unit->viewer; }

    // The project cursor and the editor's cursor.
    void placeCursor(double seconds)
    {
        device->locate(TimeEditTesting::seconds(seconds), 0);
        // The transport takes the position over in its idle turn.
        if (TGTransport* transport = TGTransport::getGlobal()) transport->waitForCommands();
        UController::instance().onIdle();
        editor->showCursorTime(TimeEditTesting::seconds(seconds));
    }

    PRangeSelection* makeRange(double start, double end)
    {
        auto* range = new PRangeSelection(viewer(), nullptr);
        range->setObjectMode(true);
        if (end > start) range->setRange(TimeEditTesting::seconds(start), TimeEditTesting::seconds(end));
        viewer()->setSelection(range); // the viewer takes the reference over
        return range;
    }

    void prepare(Given given)
    {
        GSelection* selection = viewer()->getSelection();
        switch (given)
        {
        case Given::kNothing:
            break;
        case Given::kEvents:
            selection->add(a1);
            break;
        case Given::kAllEvents:
            for (MEvent* note :
                 {static_cast<MEvent*>(a1), static_cast<MEvent*>(a2), static_cast<MEvent*>(b1)})
                selection->add(note);
            break;
        case Given::kRange:
            makeRange(12.0, 15.0)->setFlag(PRangeSelection::kFullVertical, true);
            break;
        case Given::kEmptyRange:
            makeRange(0.0, 0.0);
            break;
        }
        FDependencies::instance()->flushDeferred(nullptr);
    }

    // The answer of the viewer, as the command manager reads it.
    int32 send(GAction& action, bool interpret)
    {
        FMessage message(interpret ? "Interpret" : "CanInterpret");
        message.setObject("Action", &action, 0);
        return GCommandManager::ask(viewer(), message);
    }

    static std::string number(double value)
    {
        std::ostringstream out;
        out.precision(9);
        out << value;
        return out.str();
    }

    Snapshot take()
    {
        Snapshot shot;
        for (MDataNode* node : {static_cast<MDataNode*>(trackContent), static_cast<MDataNode*>(contentA),
                                static_cast<MDataNode*>(contentB)})
        {
            std::string line;
            MAccessor* accessor = node->createAccessor(MAccessor::kRead);
            accessor->first();
            while (MEvent* event = accessor->next())
                line += "[" + number(event->getStart()) + "+" + number(event->getLength()) + " v" +
                        std::to_string(event->getVertical()) + " f" + std::to_string(event->getFlags()) + "]";
            accessor->release();
            shot.document.push_back(line);
        }
        GSelection* selection = viewer()->peekSelection();
        if (selection)
        {
            shot.selection.push_back("kind " + std::to_string(selection->getSelectionKind()) + " count " +
                                     std::to_string(selection->count()));
            if (selection->getSelectionKind() == GSelection::kObjectSelection)
            {
                CmIterator* walk = selection->newSelectionIterator();
                while (CmObject* object = walk ? walk->next() : nullptr)
                    shot.selection.push_back(nameOf(object));
                delete walk;
            }
        }
        if (auto* range = dynamic_cast<PRangeSelection*>(selection))
            shot.range = number(range->getStart().seconds()) + ".." + number(range->getEnd().seconds()) +
                         " size " + std::to_string(range->size()) + " rows " +
                         std::to_string(range->getSelectedRowCount()) + " full " +
                         std::to_string(range->hasFlag(PRangeSelection::kFullVertical));
        shot.cursors = "project " + number(device->getPosition()) + " editor " +
                       number(editor->getCursorTime().seconds()) + " insert " +
                       number(editor->getInsertCursor().seconds()) + " locators " +
                       number(device->getCycleLeft()) + ".." + number(device->getCycleRight()) + " cycle " +
                       std::to_string(device->isCycleActive());
        TTime left, right;
        editor->getVisibleRange(left, right);
        std::string order;
        std::vector<MContext*> contexts;
        viewer()->getContexts(contexts);
        for (MContext* context : contexts)
            order += context == contextA ? "A" : context == contextB ? "B" : "?";
        shot.view = "contexts " + order + " flags " + std::to_string(viewer()->getViewerFlags()) +
                    " visible " + number(left.seconds()) + ".." + number(right.seconds()) + " locked " +
                    std::to_string(window->isUpdateLocked());
        shot.undoSteps = root->history->countUndo();
        UClipboard* clipboard = UClipboard::getInstance();
        shot.clipboardItems = clipboard ? clipboard->count() : 0;
        return shot;
    }

    std::string nameOf(CmObject* object) const
    {
        if (object == a1) return "A1";
        if (object == a2) return "A2";
        if (object == b1) return "B1";
        return "?";
    }

    std::string undoTitle()
    {
        GAction* last = root->history->getUndoAction();
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }

    EventViewTesting::ViewRoot* root = new EventViewTesting::ViewRoot;
    MListNode* top = new MListNode(u"Tracks");
    MListNode* trackContent = new MListNode(u"Track");
    MListNode* contentA = new MListNode(u"A");
    MListNode* contentB = new MListNode(u"B");
    EventViewTesting::ViewEditMethods methods;
    MidiPartTesting::PartTestTrack* track = nullptr;
    EventViewTesting::ViewPart* partA = nullptr;
    EventViewTesting::ViewPart* partB = nullptr;
    MEditContext* rootContext = nullptr;
    MEditContext* trackContext = nullptr;
    MEditContext* contextA = nullptr;
    MEditContext* contextB = nullptr;
    NoteEvent* a1 = nullptr;
    NoteEvent* a2 = nullptr;
    NoteEvent* b1 = nullptr;
    MTimeEditController* editor = nullptr;
    SnapshotUnit* unit = nullptr;
};

} // namespace CommandSnapshot
