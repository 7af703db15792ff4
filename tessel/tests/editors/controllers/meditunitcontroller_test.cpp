/*
 * Checks the unit controller that keeps a list of edited parts in step with its views, the owning
 * editor, the popup that chooses the current part and the project itself. A second group covers
 * the filters that decide which undo actions and events belong to an editor, and the parameter
 * dialogs, which a scripted runner answers. Most tests build an editor over parts named by
 * letters, change one side and compare the lists on the others. Value changes travel as messages,
 * so many checks need a flush or an idle step first.
 */
#include "tessel/tests/editors/controllers/controllertesting.h"
#include "tessel/tests/model/support/tempotesting.h"

#include "base/actions/gaction.h"
#include "base/values/uvalue.h"
#include "editors/controllers/mcontextlistvalue.h"
#include "editors/controllers/meditorconstructor.h"
#include "editors/controllers/pparamdialog.h"
#include "editors/range/prangeselection.h"
#include "gui/controls/ucheckbox.h"
#include "gui/controls/uvaluebox.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"
#include "model/commands/mcommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/editing/meditmethods.h"
#include "model/events/mpartevent.h"

#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ControllerTesting;

namespace
{

class EditUnitControllerTest : public ControllerTest
{
protected:
    void TearDown() override
    {
        // Null in tests that build no shared editor or have already released it.
        if (editor) editor->releaseRef();
        ControllerTest::TearDown();
    }

    // An editor over the parts with one unit and one event view.
    void makeEditor(const std::u16string& letters)
    {
        // The editor owns the unit and the unit owns the view, so the editor is the one thing to
        // release. An editor from an earlier call is not released here: a test that calls this
        // twice does so itself.
        editor = new MTimeEditController;
        unit = new MEditUnitController(nullptr);
        view = new MTimeViewTesting::TestEventView(URect(0, 0, 400, 100));
        unit->addViewer(view);
        view->releaseRef();
        for (char16 letter : letters)
            unit->addContext(context(letter));
        // The unit joins with its contexts already in place, and the editor takes them over into
        // its own list.
        editor->addUnit(unit);
    }
    // Gives the order of the stored list. The unit's list keeps its order when the current part
    // changes, while the editor's list has the current part in front.
    std::u16string names(const CmLinkedList& list)
    {
        std::u16string out;
        for (int32 i = 0; i < list.count(); ++i)
            out += static_cast<NamedPart*>(static_cast<MContext*>(list.at(i))->getOwner())->name;
        return out;
    }
    // Gives the order in the view, where the current context comes first. With C chosen among B
    // and C, the unit's list reads "BC" and this one "CB".
    std::u16string viewNames()
    {
        std::vector<MContext*> shown;
        view->getContexts(shown);
        std::u16string out;
        for (MContext* c : shown)
            out += static_cast<NamedPart*>(c->getOwner())->name;
        return out;
    }

    MTimeEditController* editor = nullptr;
    // Borrowed from the editor, like the view below, and no longer usable once the editor is
    // released.
    MEditUnitController* unit = nullptr;
    MTimeViewTesting::TestEventView* view = nullptr;
};

std::u16string textOf(const Veltraxon::String& text)
{
    // The length is passed along, so the result does not depend on a terminating zero.
    return std::u16string(text.text16(), static_cast<size_t>(text.length()));
}

} // namespace

TEST_F(EditUnitControllerTest, TheTitleListsTheCurrentPartAndUpToFiveMore)
{
    makeEditor(u"ABCDEFG");
    view->setCurrentContext(context(u'C'));
    Veltraxon::String title;
    unit->buildTitle(title);
    // The list is read from the current part onwards and wraps round at its end: after C come D,
    // E, F, G and then A. That makes five, so B is left out and the dots stand for it.
    EXPECT_EQ(textOf(title), u"C (D, E, F, G, A ...)");

    editor->releaseRef();
    makeEditor(u"ABC");
    unit->buildTitle(title);
    // Two more parts fit, so there are no dots. With no choice made, the first part is the current
    // one.
    EXPECT_EQ(textOf(title), u"A (B, C)");
    editor->releaseRef();
    makeEditor(u"");
    unit->buildTitle(title);
    // The string still held the previous title, so an editor without parts has to clear it, not
    // just leave it alone.
    EXPECT_EQ(textOf(title), u"");
}

// The edited parts bound the editor's time scale, whichever of them is
// current; without a part the scale keeps its own range.
TEST_F(EditUnitControllerTest, TheEditedPartsBoundTheEditorsTimeScale)
{
    struct Case
    {
        const char16* parts;
        bool bounded;
        double start;
        double end;
    };
    // The parts lie ten seconds apart: C begins at 20, E ends at 50 and G runs from 60 to 70. The
    // second row swaps the order to show that the bounds come from all parts and not from the
    // current one.
    const Case cases[] = {
        {u"CE", true, 20.0, 50.0},
        {u"EC", true, 20.0, 50.0},
        {u"G", true, 60.0, 70.0},
        {u"", false, 0.0, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(FString(c.parts).text8()));
        makeEditor(c.parts);
        // Starts from an impossible time, so the last case also shows that both times are written,
        // as 0 and 10, although the calls return false.
        TTime start = TimeEditTesting::seconds(-1.0);
        TTime end = TimeEditTesting::seconds(-1.0);
        EXPECT_EQ(unit->getContentStart(start), c.bounded);
        EXPECT_EQ(unit->getContentEnd(end), c.bounded);
        EXPECT_NEAR(start.seconds(), c.start, 1e-9);
        EXPECT_NEAR(end.seconds(), c.end, 1e-9);
        if (c.bounded)
        {
            editor->updateScaleRange();
            EXPECT_NEAR(editor->getTimeScale()->getOrigin().seconds(), c.start, 1e-9);
            EXPECT_NEAR(editor->getTimeScale()->getEnd().seconds(), c.end, 1e-9);
        }
        editor->releaseRef();
        // Cleared so that TearDown does not release the last editor a second time.
        editor = nullptr;
    }
}

TEST_F(EditUnitControllerTest, ViewsAndOwnerFollowTheListAndThePopupKeepsItsChoice)
{
    makeEditor(u"ABCD");
    EXPECT_EQ(viewNames(), u"ABCD");
    EXPECT_EQ(names(editor->getContexts()), u"ABCD");

    MContextListValue* popup = unit->getContextListValue();
    Listener listener;
    popup->addDependent(&listener);
    // Index 2 is C. The notice of this change is delivered and dropped before the counting starts.
    popup->setValue(2);
    flush();
    listener.senders.clear();

    // Removing a context after the chosen one leaves the popup alone; one
    // before it shifts the index, which the popup announces.
    unit->removeContext(context(u'D'));
    flush();
    EXPECT_EQ(listener.countFrom(popup), 0);
    unit->removeContext(context(u'A'));
    flush();
    EXPECT_EQ(listener.countFrom(popup), 1);
    EXPECT_EQ(names(unit->getContexts()), u"BC");
    // The view made the chosen C current, and the window's list followed.
    EXPECT_EQ(viewNames(), u"CB");
    EXPECT_EQ(names(editor->getContexts()), u"CB");

    // Inserting at the shown index moves the index up: the same part stays
    // chosen.
    popup->setValue(1);
    // C is at index 1. E goes in at that place and pushes C to 2, so the popup must follow to keep
    // naming C.
    unit->insertContext(1, context(u'E'));
    EXPECT_EQ(names(unit->getContexts()), u"BEC");
    EXPECT_EQ(popup->getValue(), 2);
    unit->insertContext(0, context(u'F'));
    EXPECT_EQ(names(unit->getContexts()), u"FBEC");
    // The owner keeps its current context first.
    EXPECT_EQ(editor->getContext(0), context(u'C'));
    EXPECT_EQ(viewNames().size(), 4u);
    // An index beyond the end appends, so G lands behind the four contexts.
    unit->insertContext(99, context(u'G'));
    EXPECT_EQ(names(unit->getContexts()), u"FBECG");
    // The listener lives on the stack and the popup outlives this scope, so the tie is cut here.
    popup->removeDependent(&listener);
}

TEST_F(EditUnitControllerTest, ThePopupChoosesTheCurrentContext)
{
    makeEditor(u"ABC");
    MContextListValue* popup = unit->getContextListValue();
    popup->setValue(2);
    // The popup only announces its new value; the unit makes the context current when that message
    // is delivered.
    flush();
    EXPECT_EQ(view->getFirstContext(), context(u'C'));
    unit->setCurrentContext(context(u'B'));
    flush();
    EXPECT_EQ(popup->getValue(), 1);
    EXPECT_EQ(view->getFirstContext(), context(u'B'));
    EXPECT_EQ(editor->getContext(0), context(u'B'));

    // A context made current in the view itself moves the popup and the
    // window's list along.
    view->setCurrentContext(context(u'A'));
    EXPECT_EQ(popup->getValue(), 0);
    EXPECT_EQ(editor->getContext(0), context(u'A'));

    // The switch for the active part only reaches every event view.
    unit->getEditActiveOnlyValue()->setValue(1);
    flush();
    EXPECT_TRUE(view->isEditActiveContextOnly());
}

TEST_F(EditUnitControllerTest, DeletingTheOnlyPartClosesTheEditorButNotItsHostWindow)
{
    makeEditor(u"A");
    UWindow* editorWindow = editor->createWindow(URect(0, 0, 300, 200), 1);
    UDesktop::addWindow(editorWindow);
    ASSERT_EQ(editor->getWindow(), editorWindow);

    // Nothing changed: nothing to do.
    EXPECT_FALSE(unit->synchronizeContexts());
    // The part leaves its track (the node reports the change, the part's
    // own content is marked as gone with it).
    parts[0]->retain();
    ASSERT_TRUE(unlink(trackNodes[0], parts[0]));
    trackNodes[0]->setFlags(0x2);
    parts[0]->getChildNode()->setFlags(0x8);
    // True means the list changed. The unit's only context is gone, so it asks its own window to
    // close.
    EXPECT_TRUE(unit->synchronizeContexts());
    EXPECT_TRUE(closeRequested(editorWindow));
    // The request is still queued. It is withdrawn because the test goes on to use the window and
    // removes it itself.
    FMessenger::instance()->cancelMessages(static_cast<CmObject*>(editorWindow), nullptr);

    // The same editor embedded in another controller's window leaves it.
    auto* host = new MTimeEditController;
    UWindow* hostWindow = host->createWindow(URect(0, 0, 300, 200), 1);
    UDesktop::addWindow(hostWindow);
    auto* inner = new UView(URect(0, 0, 10, 10));
    hostWindow->addView(inner);
    auto* embedded = new MTimeEditController;
    auto* embeddedUnit = new MEditUnitController(context(u'A'));
    embedded->addUnit(embeddedUnit);
    // The frame ties the embedded unit to a view in the host's window, and that is how the
    // embedded editor comes to report the host's window as its own.
    embeddedUnit->setFrame(inner);
    ASSERT_EQ(embedded->getWindow(), hostWindow);
    // Part A is still out of its track, so this unit loses its only context as well. The window
    // belongs to another controller, so no closing is requested.
    EXPECT_TRUE(embeddedUnit->synchronizeContexts());
    EXPECT_FALSE(closeRequested(hostWindow));
    // The frame is taken away while both sides exist, since the view stays behind in the host's
    // window.
    embeddedUnit->setFrame(nullptr);
    embedded->releaseRef();

    // The marks go and the part returns to its track, which leaves the project as the fixture
    // built it.
    trackNodes[0]->clearFlags(0x2);
    parts[0]->getChildNode()->clearFlags(0x8);
    insert(trackNodes[0], parts[0]);
    FMessenger::instance()->cancelMessages(static_cast<CmObject*>(hostWindow), nullptr);
    UDesktop::removeWindow(hostWindow);
    host->releaseRef();
    UDesktop::removeWindow(editorWindow);
}

TEST_F(EditUnitControllerTest, ASplitPartIsReplacedByItsSegmentsOfTheSameClass)
{
    makeEditor(u"AB");
    ASSERT_EQ(view->getFirstContext(), context(u'A'));
    auto makeSegment = [this](const char16* name, double start)
    {
        auto* node = new MListNode(u"Content");
        auto* segment = new NamedPart(node, name);
        node->setRoot(root);
        // The segment holds its content node, so the reference from new is given back.
        node->releaseRef();
        segment->start = start;
        segment->length = 5.0;
        return segment;
    };
    NamedPart* left = makeSegment(u"L", 0.0);
    NamedPart* right = makeSegment(u"R", 5.0);
    // A segment of another class in the same node is no successor here.
    auto* other = new ViewPart(nullptr);
    // The command puts L in the place of A and adds R and the foreign part beside it. The unit
    // later asks the recorded replacement for the successors of A.
    auto* split = new MReplaceCommand(trackNodes[0], parts[0], left);
    split->addNewEvent(right);
    split->addNewEvent(other);
    split->doIt();
    split->setState(MCommand::kCommandDone);
    trackNodes[0]->setFlags(0x2);
    parts[0]->getChildNode()->setFlags(0x8);

    CmLinkedList successors;
    // All three new events count as successors here. The choice by class is made by the unit,
    // which takes L and R and leaves the ViewPart out.
    ASSERT_TRUE(MReplaceCommand::findReplacement(parts[0], &successors));
    ASSERT_EQ(successors.count(), 3);
    ASSERT_EQ(left->getParentNode(), trackNodes[0]);
    ASSERT_EQ(parts[0]->getParentNode(), nullptr);
    EXPECT_TRUE(unit->synchronizeContexts());
    // A is gone, B stays and the segments follow in the order the command received them.
    EXPECT_EQ(names(unit->getContexts()), u"BLR");
    // The current context moved to the remaining one before A went.
    EXPECT_EQ(view->getFirstContext(), context(u'B'));
    EXPECT_EQ(names(editor->getContexts()), u"BLR");

    trackNodes[0]->clearFlags(0x2);
    parts[0]->getChildNode()->clearFlags(0x8);
    // The contexts of L and R must not stay in the unit when undoing takes the segments out of the
    // track again.
    unit->removeAllContexts();
    EXPECT_EQ(unit->countContexts(), 0);
    EXPECT_EQ(editor->countContexts(), 0);
    split->undoIt();
    split->setState(MCommand::kCommandUndone);
    MReplaceCommand::finishBatch();
    split->releaseRef();
}

TEST_F(EditUnitControllerTest, ARangeChangeMovesTheCursorOnlyInEditMode)
{
    makeEditor(u"A");
    // The view takes the selection over.
    auto* range = new PRangeSelection(view, nullptr);
    view->setSelection(range);
    // The unit has to be registered to hear of range changes. This is undone below, before the
    // view drops the selection and the range with it.
    PRangeSelection::addListener(range, unit);
    UValue* editMode = device->findValueByPath("editMode");
    ASSERT_NE(editMode, nullptr);
    const double before = device->getPosition();

    editMode->setValue(0);
    range->setRange(TimeEditTesting::seconds(5.0), TimeEditTesting::seconds(8.0));
    // The range change is handled in idle time, so the position is read after that. This also
    // gives a wrong move the chance to show in the case where none is expected.
    idle();
    EXPECT_DOUBLE_EQ(device->getPosition(), before);

    editMode->setValue(1);
    range->setRange(TimeEditTesting::seconds(6.0), TimeEditTesting::seconds(9.0));
    idle();
    // The cursor goes to the start of the range, 6 of 6 to 9, and not to its end.
    EXPECT_NEAR(device->getPosition(), 6.0, 1e-6);
    editMode->setValue(0);
    PRangeSelection::removeListener(range, unit);
    view->setSelection(nullptr);
}

TEST_F(EditUnitControllerTest, ReplacingTheCurrentContextMakesARemainingOneCurrentFirst)
{
    makeEditor(u"ABC");
    CmLinkedList remove, add;
    // Two empty lists are no replacement, and the call says so by returning false.
    EXPECT_FALSE(unit->replaceContexts(remove, add));
    remove.add(context(u'A'));
    add.add(context(u'D'));
    ASSERT_TRUE(unit->replaceContexts(remove, add));
    EXPECT_EQ(names(unit->getContexts()), u"BCD");
    // The current A has to go. B, the first one remaining, becomes current before the newcomer D,
    // which joins at the end.
    EXPECT_EQ(view->getFirstContext(), context(u'B'));
    EXPECT_EQ(names(editor->getContexts()).find(u'A'), std::u16string::npos);
}

TEST_F(EditUnitControllerTest, AdoptingASelectionNeverEmptiesTheEditor)
{
    makeEditor(u"AB");
    // Another unit whose selection holds part X, which no context there
    // holds (it shows the tracks): nothing would be added and every own
    // context would go.
    auto* other = new MTimeViewTesting::TestEventView(URect(0, 0, 400, 100));
    other->addContext(rootContext);
    GSelection* selection = other->getSelection();
    selection->add(parts[7]);
    // True although the list stays as it was: the selected event has the right class, but no
    // context of the other view yields it.
    EXPECT_TRUE(unit->adoptSelectedEvents(other, "NamedPart", 0));
    EXPECT_EQ(names(unit->getContexts()), u"AB");
    // Of another class: nothing to adopt.
    EXPECT_FALSE(unit->adoptSelectedEvents(other, "MEvent", 0));
    // Shown through its track's context, X is adopted and A and B go.
    other->addContext(trackContexts[1]);
    EXPECT_TRUE(unit->adoptSelectedEvents(other, "NamedPart", 0));
    EXPECT_EQ(names(unit->getContexts()), u"X");
    selection->removeAll();
    other->releaseRef();
}

TEST(ContextListValue, RangeFollowsTheList)
{
    CmLinkedList list;
    MContextListValue empty(&list);
    // The largest index is the count less one, so an empty list gives -1 and no entry can be
    // chosen. Without a list the value falls back to 0, and its text is left untouched.
    EXPECT_EQ(empty.getMax(), -1);
    MContextListValue none(nullptr);
    EXPECT_EQ(none.getMax(), 0);
    Veltraxon::String text;
    text.assign(u"kept");
    none.toString(text);
    EXPECT_EQ(textOf(text), u"kept");
}

TEST_F(EditUnitControllerTest, APopupThatOutlivesItsControllerNamesNothing)
{
    auto* lone = new MEditUnitController(context(u'A'));
    lone->addContext(context(u'B'));
    UValue* popup = lone->findValue("contextList");
    UValue* only = lone->findValue("editActiveOnly");
    // Keeps both values alive beyond the controller that created them.
    popup->retain();
    only->retain();
    EXPECT_EQ(popup->getMax(), 1);
    lone->releaseRef();
    // Two contexts gave a largest index of 1. When the controller goes it takes its list away from
    // the popup, which then behaves like one made without a list.
    EXPECT_EQ(popup->getMax(), 0);
    // Nobody hears the changes any more.
    popup->setValue(1);
    only->setValue(1);
    flush();
    popup->releaseRef();
    only->releaseRef();
}

TEST_F(EditUnitControllerTest, ThePopupNamesThePartsOfItsContexts)
{
    makeEditor(u"ABC");
    UValue* popup = unit->findValue("contextList");
    EXPECT_EQ(popup->getMin(), 0);
    EXPECT_EQ(popup->getMax(), 2);
    popup->setValue(1);
    Veltraxon::String text;
    popup->toString(text);
    EXPECT_EQ(textOf(text), u"B");
    // The editor's own popup forwards to the active unit's.
    editor->setActiveUnit(unit);
    // The forwarding needs an active unit, which is why one is set first.
    EXPECT_EQ(editor->findValue("contextList")->getMax(), 2);
}

namespace
{

// A command that reports the nodes and events it changed.
class ReportingCommand : public MCommand
{
public:
    // Either container may be null when the caller wants just the other kind, so both are tested
    // before use.
    void collectObjects(CmContainer* nodes, CmContainer* events) override
    {
        for (CmObject* node : changedNodes)
            if (nodes) nodes->add(node);
        for (CmObject* event : changedEvents)
            if (events) events->add(event);
    }
    // Plain pointers without references: the tests report nodes and parts that their projects own.
    std::vector<CmObject*> changedNodes;
    std::vector<CmObject*> changedEvents;
};

// The action takes over the command, so the tests release the action and leave the command alone.
GAction* actionWith(ReportingCommand* command)
{
    auto* action = new GAction("Edit", "Move");
    action->setObject("Command", command, true);
    return action;
}

} // namespace

TEST_F(EditUnitControllerTest, TheUndoFilterKeepsTheActionsOfTheEditedParts)
{
    makeEditor(u"AB");
    // The filter takes the editor and reads its contexts, here A and B, to decide what belongs to
    // it.
    MTimeEditorActionFilter filter(editor);
    struct Case
    {
        const char* what;
        std::function<void(ReportingCommand&)> fill;
        bool accepted;
    };
    // A change can be reported as an event or as a node, so both forms are tried for an edited
    // part and for a foreign one. A command that reports nothing is refused.
    const Case cases[] = {
        {"a note inside an edited part",
         [&](ReportingCommand& c) { c.changedNodes.push_back(parts[0]->getChildNode()); }, true},
        {"an edited part itself", [&](ReportingCommand& c) { c.changedEvents.push_back(parts[1]); }, true},
        {"a part on another track", [&](ReportingCommand& c) { c.changedEvents.push_back(parts[7]); }, false},
        {"the content of a part on another track",
         [&](ReportingCommand& c) { c.changedNodes.push_back(parts[7]->getChildNode()); }, false},
        {"nothing", [](ReportingCommand&) {}, false},
    };
    for (const Case& test : cases)
    {
        auto* command = new ReportingCommand;
        test.fill(*command);
        GAction* action = actionWith(command);
        EXPECT_EQ(filter.accepts(action), test.accepted) << test.what;
        // The same command one level down in a macro.
        auto* outer = new GAction("Edit", "Macro");
        // The macro takes over the action, so releasing the macro frees both. The macro has no
        // command of its own, and the filter has to look into its sub-actions for the answer.
        outer->addSubAction(action);
        EXPECT_EQ(filter.accepts(outer), test.accepted) << test.what << " (nested)";
        outer->releaseRef();
    }
    // An action with neither a command nor sub-actions gives the filter nothing to match.
    auto* bare = new GAction("Edit", "Nothing");
    EXPECT_FALSE(filter.accepts(bare));
    bare->releaseRef();
}

TEST_F(EditUnitControllerTest, TheUndoFilterKeepsTempoChanges)
{
    ModelTesting::TempoProject project;
    ASSERT_NE(project.tempo(), nullptr);
    auto* projectContext = new MEditContext(project.root);
    auto* tempoEditor = new MTimeEditController;
    // The editor holds just the root of its project and no part. The tempo change must be accepted
    // through the project it belongs to.
    tempoEditor->addContext(projectContext);
    MTimeEditorActionFilter filter(tempoEditor);

    auto* tempoChange = new ReportingCommand;
    tempoChange->changedNodes.push_back(project.tempo()->getChildNode());
    GAction* accepted = actionWith(tempoChange);
    EXPECT_TRUE(filter.accepts(accepted));
    accepted->releaseRef();
    // A change elsewhere in another project is not the editor's.
    auto* elsewhere = new ReportingCommand;
    // This track belongs to the fixture's project, not to the one the editor shows.
    elsewhere->changedNodes.push_back(trackNodes[1]);
    GAction* rejected = actionWith(elsewhere);
    EXPECT_FALSE(filter.accepts(rejected));
    rejected->releaseRef();

    tempoEditor->releaseRef();
    projectContext->releaseRef();
}

TEST_F(EditUnitControllerTest, TheConstructorFilterTakesOnlyWhatItsEditorOpensInAnOpenTrack)
{
    auto* shower = new MTimeViewTesting::TestEventView(URect(0, 0, 400, 100));
    shower->addContext(trackContexts[0]);
    shower->addContext(trackContexts[1]);
    auto* part = new MPartEvent;
    ASSERT_TRUE(insert(trackNodes[0], part));
    // The editor of exactly the part class.
    auto* constructor = new MTimeEditorConstructor("MPartEvent", nullptr, nullptr, "audio");
    MConstructorEventFilter filter(constructor, shower);
    MContext* holder = shower->contextOfEvent(part);
    ASSERT_NE(holder, nullptr);
    MEditMethods* methods = holder->getEditMethods();
    // Makes sure that the track itself would take the part, so that the answers below depend on
    // the class and on the holding context.
    ASSERT_TRUE(methods && methods->canInsert(holder, part));
    EXPECT_TRUE(filter.accepts(part));
    // No editor shows the test parts; a constructor of another kind refuses.
    EXPECT_FALSE(filter.accepts(parts[0]));
    MConstructorEventFilter none(nullptr, shower);
    EXPECT_FALSE(none.accepts(part));
    // An event no context of the view holds.
    auto* loose = new MPartEvent;
    EXPECT_FALSE(filter.accepts(loose));
    loose->releaseRef();
    unlink(trackNodes[0], part);
    shower->releaseRef();
    constructor->releaseRef();
}

namespace
{

// Plays the user in the parameter dialogs: `play` sees the dialog, then
// Return (OK) or Escape closes it.
class DialogScript
{
public:
    DialogScript(std::function<void(UModalDialog&)> play, bool confirm)
    {
        // The runner is a global hook and captures this object, so the script has to live as long
        // as dialogs may open. The destructor puts the previous runner back, and a script in an
        // inner scope therefore ends with that scope.
        previous = UModalDialog::setRunner(
            [play, confirm, this](UModalDialog& dialog)
            {
                ++shown;
                style = dialog.getStyle();
                if (play) play(dialog);
                // The key goes through the dialog's own handling, so confirming and cancelling
                // take the same path as for a user.
                dialog.onKeyDown(UKeyCode(0, confirm ? UKeyCode::kReturn : UKeyCode::kEscape, 0));
                return 0;
            });
    }
    ~DialogScript() { UModalDialog::setRunner(std::move(previous)); }
    // Lets a test tell that no dialog came up at all, which the answer alone would not show.
    int32 shown = 0;
    uint32 style = 0;

private:
    UModalDialog::Runner previous;
};

// Goes depth first and puts a view before its children, so the results follow the layout of the
// dialog and can be picked by index. Derived classes are found too; the starting view itself is
// not.
template <typename T>
void collect(UView* view, std::vector<T*>& out)
{
    for (int32 i = 0, n = view->countSubViews(); i < n; ++i)
    {
        UView* child = view->getSubView(i);
        if (auto* found = dynamic_cast<T*>(child)) out.push_back(found);
        collect(child, out);
    }
}

} // namespace

TEST_F(EditUnitControllerTest, RepeatEventsLimitsItsCountAndCancelLeavesNothing)
{
    struct Case
    {
        int32 typed;
        bool confirm;
        int32 count;
        bool shared;
        bool answer;
    };
    // The count is held between 1 and 10000: 20000 becomes 10000, 0 becomes 1, and 7 passes. The
    // last case cancels, and then both results are cleared instead of keeping the 3 that was
    // passed in.
    for (const Case& test : {Case{20000, true, 10000, true, true}, Case{0, true, 1, true, true},
                             Case{7, true, 7, true, true}, Case{7, false, 0, false, false}})
    {
        DialogScript script(
            [&](UModalDialog& dialog)
            {
                std::vector<UValueBox*> boxes;
                std::vector<UCheckBox*> checks;
                collect(&dialog, boxes);
                collect(&dialog, checks);
                // A fatal assertion leaves just this function. The runner still presses the key
                // afterwards, so the dialog closes.
                ASSERT_EQ(boxes.size(), 1u);
                ASSERT_EQ(checks.size(), 1u);
                // The box starts with the count the caller passed in.
                EXPECT_EQ(boxes[0]->getValue()->getValue(), 3);
                boxes[0]->getValue()->setValue(test.typed);
                checks[0]->getValue()->setValue(1);
            },
            test.confirm);
        int32 count = 3;
        bool shared = false;
        EXPECT_EQ(PParamDialog::askRepeatEvents(count, shared), test.answer) << test.typed;
        EXPECT_EQ(script.shown, 1);
        EXPECT_EQ(script.style & UModalDialog::kDialogStyleBits, UModalDialog::kDialogStyleBits);
        EXPECT_EQ(count, test.count) << test.typed;
        EXPECT_EQ(shared, test.shared) << test.typed;
    }
}

TEST_F(EditUnitControllerTest, LockFlagsComeFromThePreferenceWithoutADialog)
{
    // Without the preference a dialog asks; its boxes start from the flags.
    {
        DialogScript script(
            [](UModalDialog& dialog)
            {
                std::vector<UCheckBox*> checks;
                collect(&dialog, checks);
                ASSERT_EQ(checks.size(), 3u);
                // The boxes stand in a fixed order: the first is the position flag given by the
                // caller, and the third adds the flag for the other attributes.
                EXPECT_EQ(checks[0]->getValue()->getValue(), 1);
                EXPECT_EQ(checks[1]->getValue()->getValue(), 0);
                checks[2]->getValue()->setValue(1);
            },
            true);
        int32 flags = PParamDialog::kPositionLocked;
        EXPECT_TRUE(PParamDialog::askLockFlags(flags));
        EXPECT_EQ(script.shown, 1);
        EXPECT_EQ(flags, PParamDialog::kPositionLocked | PParamDialog::kOthersLocked);
    }
    {
        DialogScript script(nullptr, false);
        int32 flags = PParamDialog::kSizeLocked;
        EXPECT_FALSE(PParamDialog::askLockFlags(flags));
        // Cancelling leaves the flags as they were, unlike the repeat dialog, which clears its
        // results.
        EXPECT_EQ(flags, PParamDialog::kSizeLocked);
    }

    // The manager is global, so the one in place is kept and set again before the test's own is
    // released.
    GPreferenceManager* previous = GPreferenceManager::instance();
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    auto* value = new UIntValue(0, 7);
    value->setValue(PParamDialog::kSizeLocked | PParamDialog::kOthersLocked);
    auto* preference = new GPreferenceValue(GPreferenceValue::kNumber, u"Lock Event Attributes", value);
    // The path to the preference ends with a null entry, as the array carries no length.
    const char16* editing[] = {u"Editing", nullptr};
    ASSERT_TRUE(manager->addPreference(preference, editing));
    {
        DialogScript script(nullptr, true);
        int32 flags = 0;
        EXPECT_TRUE(PParamDialog::askLockFlags(flags));
        // With flags at 0 the stored value is used and no dialog opens, though the script stands
        // ready to confirm one.
        EXPECT_EQ(script.shown, 0);
        EXPECT_EQ(flags, PParamDialog::kSizeLocked | PParamDialog::kOthersLocked);
        // Flags given: the dialog asks.
        flags = PParamDialog::kPositionLocked;
        EXPECT_TRUE(PParamDialog::askLockFlags(flags));
        EXPECT_EQ(script.shown, 1);
    }
    GPreferenceManager::setInstance(previous);
    manager->releaseRef();
}
