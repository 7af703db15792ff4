// The logical editor's condition and action lists over a preset built in
// code: the rows the preset gives them, what each cell draws, the menus a
// click opens and what a choice changes, the bracket edits, the selection
// rule, and the cell editors' values reaching the lists.

#include "midi/logical/plogicaleditlistdefs.h"

#include "base/containers/cmlinkedlist.h"
#include "base/notify/fdependencies.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/controls/ucontrol.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"
#include "midi/logical/lemenuselector.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpreset.h"
#include "midi/views/pbarrange.h"
#include "platform/display/display.h"
#include "platform/graphics/surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace LogicalListTests
{

using Veltraxon::Rect;
using Veltraxon::String;

// What a line does with the lists: a title, operators past the end code,
// the kind word it was given, and a parameter control over its own values.
template <class Base>
class Probe : public Base
{
public:
    // Both parameters span 0 to 127 and start at different values, so a cell that draws 11 must
    // have read parameter 1 and one that draws 22 parameter 2.
    explicit Probe(int32 op)
    {
        this->setOperatorCode(op);
        this->setParameters(new LeUIntValue(0, 127), new LeUIntValue(0, 127));
        this->getParameter1()->setValue(11);
        this->getParameter2()->setValue(22);
    }
    void title(String& text) const override { text.assign(u"Probe"); }
    // The menu stops at 221, so the codes before it give the three entries Equal, Unequal and All
    // Types. The 202 behind it is there to show up as a fourth entry should the end code be
    // overrun.
    void operators(std::vector<int32>& codes) const override { codes = {200, 201, 214, 221, 202}; }
    // Stores the code as a real line would and keeps the kind word, which the menu test compares
    // with the preset's event kind mask.
    void setOperator(int32 kind, int32 code) override
    {
        this->setOperatorCode(code);
        kindGiven = kind;
    }
    // Each request is noted before a control is made, so an empty columnsAsked proves that a click
    // never got as far as asking for an editor. Column 3 stands for parameter 1 and any other
    // column for parameter 2.
    CmObject* createParameterControl(int32 column) override
    {
        columnsAsked.push_back(column);
        if (makeSelector)
        {
            auto* selector = new Selector;
            selector->bind(column == 3 ? this->getParameter1() : this->getParameter2());
            return selector;
        }
        return new UControl(Rect(0, 0, 40, 16), nullptr,
                            column == 3 ? this->getParameter1() : this->getParameter2());
    }

    // A selector whose menu chooses 5 at once.
    class Selector : public LeMenuSelector
    {
    public:
        // Lets the probe attach the parameter after the selector has been built without arguments.
        void bind(UValue* value) { setValue(value); }
        // Edits the value during the mouse press itself and opens no menu, so the test needs no
        // popup runner. The point is recorded first to show where the list pressed.
        bool onMouseDown(const Veltraxon::Point& where) override
        {
            pressedAt.push_back(where);
            if (UValue* value = getValue()) value->editValue(5);
            return true;
        }
        // Static because the selector is already gone from the view when the test looks at the
        // presses. It is shared by the selectors of one Probe type, so a test has to clear it
        // before it clicks.
        static inline std::vector<Veltraxon::Point> pressedAt;
    };

    // Stays -1 until setOperator is called.
    int32 kindGiven = -1;
    std::vector<int32> columnsAsked;
    bool makeSelector = false;
};

using ValueProbe = Probe<leValue1Target>;
using HistoryProbe = Probe<leHistoryTarget>;
using VariableProbe = Probe<leVariableTypeTarget>;

// An action line that counts two parameters for its operations except 312, which takes one. That
// gives the fixture a line with both parameter cells filled and one whose last cell is empty.
class ActionProbe : public leActionTargetValue2
{
public:
    ActionProbe(CmObject* preset, int32 operation) : leActionTargetValue2(preset, operation, 3.0, 4.0) {}
    bool operations(std::vector<int32>& codes) const override
    {
        // 355 ends the menu here, so 304 and 306 are offered as "add" and "Subtract" and the 307
        // behind it must stay out.
        codes = {304, 306, 355, 307};
        return true;
    }
    void setOperation(int32 kind, int32 code) override
    {
        operation = code;
        kindGiven = kind;
    }
    int32 parameterCount(int32 op) const override { return op == 312 ? 1 : 2; }
    // The action list has no bracket column in front, so its parameters sit in columns 2 and 3
    // where the condition list has them in 3 and 4.
    CmObject* createParameterControl(int32 column) override
    {
        return new UControl(Rect(0, 0, 40, 16), nullptr, column == 2 ? getParameter1() : getParameter2());
    }
    // Counts change notices, message 1, that come from the second parameter; notices from other
    // senders or with other messages are passed over.
    void update(CmObject* sender, int32 message) override
    {
        if (sender == getParameter2() && message == 1) ++secondChanged;
    }
    int32 kindGiven = -1;
    int32 secondChanged = 0;
};

// The texts a drawing leaves, by the rectangles they were drawn in.
class TextPort : public UDrawPort
{
public:
    explicit TextPort(UView* view) : UDrawPort(view) {}
    // Records the text and then still draws it, so the base port's work is not lost. Cells that
    // draw without drawString leave no entry here, which is why the bar range cell is tested by
    // its pixels instead.
    void drawString(const char16* text, const Rect& r, int32 alignFlags, int32 inset) override
    {
        drawn.push_back({utf8Of(String(text)), alignFlags, inset});
        UDrawPort::drawString(text, r, alignFlags, inset);
    }
    struct Drawn
    {
        std::string text;
        int32 align;
        int32 inset;
    };
    std::vector<Drawn> drawn;
};

// What a menu showed, and the answer the user gives.
struct ShownMenu
{
    // Titles and check marks describe the latest menu, since they are refilled at each showing,
    // while the shown counter adds up over all menus answered with the same record.
    std::vector<std::string> titles;
    std::vector<bool> checked;
    Veltraxon::Point where;
    int32 shown = 0;
};

// ( ( ( Value1 = ) AND LastEvent = ) ) OR Value1 AllTypes, with an action of
// each count of parameters.
class LogicalListTest : public ::testing::Test
{
protected:
    // The eleven tokens land at positions 0 to 10: three opening brackets at 0 to 2, the first
    // line at 3, its closing bracket at 4, AND at 5, the second line at 6, two closing brackets at
    // 7 and 8, OR at 9 and the third line at 10. The position checks and the code lists in the
    // tests count on this layout.
    void SetUp() override
    {
        // The display has to be in place before the window is made and shown.
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 700, 200), u"lists");
        window->show();
        preset = new logicalPreset;
        // Turns the bracket switch on; with 0 the bracket cells open no menu.
        preset->getExpertValue()->setValue(1);
        first = new ValueProbe(200);
        last = new HistoryProbe(200);
        third = new ValueProbe(214);
        CmLinkedList& tokens = preset->getConditions();
        for (int32 code : {101, 101, 101})
            tokens.append(new leToken(code));
        tokens.append(first);
        tokens.append(new leToken(102));
        tokens.append(new leToken(103));
        tokens.append(last);
        tokens.append(new leToken(102));
        tokens.append(new leToken(102));
        tokens.append(new leToken(104));
        tokens.append(third);
        action = new ActionProbe(preset, 304);
        preset->getActions().append(action);
        preset->getActions().append(new ActionProbe(preset, 312));
    }
    // The order matters. The popup runner refers to locals of a test body that has already
    // returned, so it goes first. The views go before the window and the preset they were built
    // over, and the display is unset last, while the member behind it still exists.
    void TearDown() override
    {
        UMenu::setPopupRunner(nullptr);
        for (UMatrixView* view : views)
        {
            window->removeView(view);
            view->releaseRef();
        }
        window->hide();
        window->releaseRef();
        preset->releaseRef();
        UPlatformDisplay::set(nullptr);
    }

    // A list over the preset; the view decides nothing about selection.
    template <class Definition>
    Definition* show(int32 columns, int32 top)
    {
        // The caller gets a plain pointer and does not release it. It is good only as long as the
        // view is, because the list goes when its view is released.
        auto* definition = new Definition(preset);
        auto* list = new UColumnList(0);
        for (int32 i = 0; i < columns; ++i) list->addColumn(80, u"", 20);
        auto* view = new UMatrixView(Rect(10, top, 690, top + 90), 0, definition, list, 0, 0);
        window->addView(view);
        view->setRowHeight(16);
        // The column count tells the two lists apart: eight columns take their rows from the
        // conditions, four from the actions. The count is read at this moment, so changes to the
        // preset that should show in it belong before the call.
        view->setRowCount(columns > 4 ? preset->countConditionRows() : preset->getActions().count());
        views.push_back(view);
        return definition;
    }
    // The eight columns are opening brackets, target, operator, parameter 1, parameter 2, bar
    // range, closing brackets and logic. The action list's four are target, operation and the two
    // parameters.
    PLogicalEditFilterListDef* conditions() { return show<PLogicalEditFilterListDef>(8, 0); }
    PLogicalEditActionListDef* actions() { return show<PLogicalEditActionListDef>(4, 100); }

    // The user answers `choose` (an index) to every menu.
    void answer(ShownMenu& menu, int32 choose, std::function<void()> whileOpen = nullptr)
    {
        // The menu record is held by reference and must outlive the clicks it answers, while the
        // index and the callback are copied. A later call replaces the runner, so a test can
        // change its answer halfway.
        UMenu::setPopupRunner(
            [&menu, choose, whileOpen](UMenu& shown, const UPoint& where)
            {
                ++menu.shown;
                menu.where = where;
                menu.titles.clear();
                menu.checked.clear();
                for (int32 i = 0; i < shown.getItemCount(); ++i)
                {
                    menu.titles.push_back(utf8Of(shown.getItem(i)->getTitle()));
                    menu.checked.push_back(shown.getItem(i)->isChecked());
                }
                // Runs before the answer is returned, which is the one moment a test can see the
                // state the list keeps while its menu is open.
                if (whileOpen) whileOpen();
                // The runner answers with an item's tag, not its index, so the index is translated
                // here. A negative index stands for a menu closed without a choice.
                return choose < 0 ? -1 : shown.getItem(choose)->getTag();
            });
    }

    static URect cell(UMatrixDef* definition, int32 column, int32 row)
    {
        return definition->getView()->getCellRect(column, row);
    }
    // A click on a row already selected.
    static bool click(UMatrixDef* definition, int32 column, int32 row)
    {
        // Selecting the row first matters: a click on an unselected row ends with the selection
        // and would never reach the cell's own action.
        definition->getView()->setSelectedRow(row);
        return definition->cellClicked(cell(definition, column, row), column, row, false);
    }
    static std::vector<std::string> texts(UMatrixDef* definition, int32 column, int32 row)
    {
        // A new port for each call keeps the texts of one cell apart from those of another, so an
        // empty result means that this cell drew no string.
        TextPort port(definition->getView()->getMatrixClient());
        definition->drawCell(port, cell(definition, column, row), column, row);
        std::vector<std::string> out;
        for (const auto& each : port.drawn)
            out.push_back(each.text);
        return out;
    }
    // Flattens the condition list into codes so that a whole edit can be compared at once.
    // Condition lines appear as -1, and testing for them first also keeps the cast to leToken away
    // from objects that are not one.
    std::vector<int32> codes() const
    {
        std::vector<int32> out;
        CmIterator* each = preset->getConditions().newIterator();
        while (CmObject* token = each->next())
            out.push_back(token->isA("leConditionTarget") ? -1 : static_cast<leToken*>(token)->getCode());
        // The iterator belongs to the caller of newIterator.
        delete each;
        return out;
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    logicalPreset* preset = nullptr;
    // These point at objects handed to the preset's lists, and the fixture releases only the
    // preset. Once a test has replaced a line, the matching pointer no longer tells what the
    // preset holds.
    ValueProbe* first = nullptr;
    HistoryProbe* last = nullptr;
    ValueProbe* third = nullptr;
    ActionProbe* action = nullptr;
    std::vector<UMatrixView*> views;
};

// ---------------------------------------------------------------------------
// The rows the preset gives

TEST_F(LogicalListTest, RowsCarryTheirBracketsLogicAndTokenPositions)
{
    ASSERT_EQ(preset->countConditionRows(), 3);
    // Where a row has no opening bracket, the position for 101 is that of the line itself, as with
    // 6 in the second row. Where it has no closing bracket, the position for 102 is the one after
    // the line: 11 in the last row, one past the last token. Both are the places where a new
    // bracket would be inserted.
    const struct
    {
        CmObject* line;
        int32 opening, closing, logic, linePosition, openPosition, closePosition;
    } rows[] = {{first, 3, 1, 103, 3, 0, 4}, {last, 0, 2, 104, 6, 6, 7}, {third, 0, 0, 0, 10, 10, 11}};
    for (int32 row = 0; row < 3; ++row)
    {
        SCOPED_TRACE(row);
        const logicalPreset::ConditionRow got = preset->getConditionRow(row);
        EXPECT_EQ(got.line, rows[row].line);
        EXPECT_EQ(got.opening, rows[row].opening);
        EXPECT_EQ(got.closing, rows[row].closing);
        EXPECT_EQ(got.logic, rows[row].logic);
        EXPECT_EQ(preset->getTokenPosition(row, -1), rows[row].linePosition);
        EXPECT_EQ(preset->getTokenPosition(row, 101), rows[row].openPosition);
        EXPECT_EQ(preset->getTokenPosition(row, 102), rows[row].closePosition);
    }
    // Rows outside the list are answered, not trapped: a null line, or -1 for a position, both
    // past the end and below zero.
    EXPECT_EQ(preset->getConditionRow(3).line, nullptr);
    EXPECT_EQ(preset->getTokenPosition(3, -1), -1);
    EXPECT_EQ(preset->getTokenPosition(-1, 101), -1);
}

TEST_F(LogicalListTest, ReplacingALineKeepsItsPlaceAndGivesItTheContext)
{
    // The slots are filled before the replacement so that the new line can only show 42 if the
    // preset's context was handed to it.
    preset->getContext()[0] = 1;
    preset->getContext()[5] = 42;
    ASSERT_TRUE(preset->replaceConditionLine(1, 4005));
    const logicalPreset::ConditionRow row = preset->getConditionRow(1);
    ASSERT_NE(row.line, nullptr);
    EXPECT_TRUE(row.line->isA("leChannelTarget"));
    EXPECT_EQ(row.line->getContext()[5], 42);
    // The brackets and the OR around the line are tokens of their own, so exchanging the line
    // leaves them alone.
    EXPECT_EQ(row.closing, 2);
    EXPECT_EQ(row.logic, 104);
    // 4016 closes the list of targets and is no target itself, so it is refused like a row that
    // does not exist.
    EXPECT_FALSE(preset->replaceConditionLine(1, 4016));
    EXPECT_FALSE(preset->replaceConditionLine(7, 4005));

    ASSERT_TRUE(preset->replaceActionLine(1, 4005));
    EXPECT_TRUE(preset->getActions().at(1)->isA("leActionTargetChannel"));
    // A new action line must also know its preset, as the lines built by hand do through their
    // constructor.
    EXPECT_EQ(static_cast<leActionBase*>(preset->getActions().at(1))->getPreset(), preset);
    EXPECT_EQ(preset->getActions().at(0), action);
    EXPECT_FALSE(preset->replaceActionLine(2, 4005));
}

TEST_F(LogicalListTest, TheTargetsOfferedFollowTheEditorValue)
{
    // The first two lists are collected before the editor value changes and the other two after
    // it, so the order of these calls decides which editor each list describes.
    std::vector<int32> midi;
    std::vector<int32> midiActions;
    preset->getConditionTargetCodes(midi);
    preset->getActionTargetCodes(midiActions);
    preset->getDomainValue()->setValue(1);
    std::vector<int32> project;
    std::vector<int32> projectActions;
    preset->getConditionTargetCodes(project);
    preset->getActionTargetCodes(projectActions);
    for (const auto* list : {&midi, &midiActions, &project, &projectActions})
    {
        // The end code is part of the list that is returned. Whoever builds a menu from it has to
        // stop there, which leaves one entry fewer than there are codes.
        ASSERT_FALSE(list->empty());
        EXPECT_EQ(list->back(), 4016);
    }
    auto offers = [](const std::vector<int32>& list, int32 code)
    { return std::find(list.begin(), list.end(), code) != list.end(); };
    EXPECT_TRUE(offers(midi, 4009));
    EXPECT_FALSE(offers(project, 4009));
    EXPECT_TRUE(offers(project, 4010));
    EXPECT_TRUE(offers(projectActions, 4012));
    EXPECT_FALSE(offers(midiActions, 4012));
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(LogicalListTest, ParameterCellsFollowTheOperatorAndTheKindOfLine)
{
    // The same operator counts differently by kind of line. Equal takes one parameter on a value
    // line but two on a last event or variable line, and All Types goes from none to one on a last
    // event line.
    const struct
    {
        const char* name;
        std::function<leConditionTarget*()> make;
        int32 expected;
    } cases[] = {
        {"all types", [] { return new ValueProbe(214); }, 0},
        {"inside cycle", [] { return new ValueProbe(218); }, 0},
        {"equal", [] { return new ValueProbe(200); }, 1},
        {"inside range", [] { return new ValueProbe(207); }, 2},
        {"inside bar range", [] { return new ValueProbe(206); }, 2},
        {"last event, equal", [] { return new HistoryProbe(200); }, 2},
        {"last event, all types", [] { return new HistoryProbe(214); }, 1},
        {"variable, equal", [] { return new VariableProbe(200); }, 2},
    };
    PLogicalEditFilterListDef* list = conditions();
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        // The new line goes into the third row's slot, found anew each time through its position,
        // so the tokens around it stay put and the list under test can be kept for all cases.
        preset->getConditions().replaceAt(preset->getTokenPosition(2, -1), each.make());
        EXPECT_EQ(list->parameterCount(2), each.expected);
        // The drawing must agree with the count: with 1, column 3 has a text and column 4 none;
        // with 0 both are empty.
        EXPECT_EQ(texts(list, 3, 2).empty(), each.expected < 1);
        EXPECT_EQ(texts(list, 4, 2).empty(), each.expected < 2);
    }
}

TEST_F(LogicalListTest, ConditionCellsDrawBracketsTitleOperatorParametersAndLogic)
{
    PLogicalEditFilterListDef* list = conditions();
    using Texts = std::vector<std::string>;
    EXPECT_EQ(texts(list, 0, 0), Texts{"((("});
    EXPECT_EQ(texts(list, 1, 0), Texts{"Probe"});
    EXPECT_EQ(texts(list, 2, 0), Texts{"Equal"});
    EXPECT_EQ(texts(list, 3, 0), Texts{"11"});
    // Parameter 2 holds 22 here too, but Equal on a value line uses one parameter, so the cell
    // stays blank. The last event line below draws both.
    EXPECT_TRUE(texts(list, 4, 0).empty());
    EXPECT_EQ(texts(list, 6, 0), Texts{")"});
    EXPECT_EQ(texts(list, 7, 0), Texts{"And"});
    EXPECT_EQ(texts(list, 3, 1), Texts{"11"});
    EXPECT_EQ(texts(list, 4, 1), Texts{"22"});
    EXPECT_EQ(texts(list, 6, 1), Texts{"))"});
    EXPECT_EQ(texts(list, 7, 1), Texts{"Or"});
    EXPECT_EQ(texts(list, 2, 2), Texts{"All Types"});
    // Nothing follows the last row, so it has no logic to show.
    EXPECT_TRUE(texts(list, 7, 2).empty());
    EXPECT_TRUE(texts(list, 0, 2).empty());

    // One port takes both cells this time, so the entries come in drawing order: the parameter,
    // set to the right, and then the title, set to the left.
    TextPort port(list->getView()->getMatrixClient());
    list->drawCell(port, cell(list, 3, 0), 3, 0);
    list->drawCell(port, cell(list, 1, 0), 1, 0);
    ASSERT_EQ(port.drawn.size(), 2u);
    EXPECT_EQ(port.drawn[0].align, UDrawDevice::kAlignRight);
    EXPECT_EQ(port.drawn[1].align, UDrawDevice::kAlignLeft);
    EXPECT_EQ(port.drawn[0].inset, 3);
    // Row 3 is one past the end, and the refusal is reported through the return value.
    EXPECT_FALSE(list->drawCell(port, cell(list, 1, 3), 1, 3));
}

TEST_F(LogicalListTest, ActionCellsDrawTargetOperationAndTheParametersItTakes)
{
    PLogicalEditActionListDef* list = actions();
    using Texts = std::vector<std::string>;
    EXPECT_EQ(texts(list, 0, 0), Texts{"Value 2"});
    EXPECT_EQ(texts(list, 1, 0), Texts{"add"});
    // For the parameters only the number of texts is checked, not how the values 3.0 and 4.0 are
    // written.
    EXPECT_EQ(texts(list, 2, 0).size(), 1u);
    EXPECT_EQ(texts(list, 3, 0).size(), 1u);
    EXPECT_EQ(texts(list, 1, 1), Texts{"Set to fixed value"});
    EXPECT_EQ(texts(list, 2, 1).size(), 1u);
    EXPECT_TRUE(texts(list, 3, 1).empty());
}

// ---------------------------------------------------------------------------
// Clicks

TEST_F(LogicalListTest, AClickOnAnUnselectedRowOnlySelectsIt)
{
    // The runner would pick the first entry of any menu, so a menu opened by mistake would show
    // both in the counter and in the changed preset.
    PLogicalEditFilterListDef* list = conditions();
    ShownMenu menu;
    answer(menu, 0);
    const std::vector<int32> before = codes();
    for (int32 column = 0; column < 8; ++column)
    {
        SCOPED_TRACE(column);
        // The click moves the selection to row 0, so row 2 has to be selected again for every
        // column or the next click would meet a selected row.
        list->getView()->setSelectedRow(2);
        EXPECT_TRUE(list->cellClicked(cell(list, column, 0), column, 0, false));
        EXPECT_TRUE(list->getView()->isRowSelected(0));
        EXPECT_FALSE(list->getView()->isRowSelected(2));
    }
    EXPECT_EQ(menu.shown, 0);
    EXPECT_EQ(codes(), before);
    EXPECT_TRUE(first->columnsAsked.empty());
    EXPECT_EQ(first->getOperator(), 200);

    PLogicalEditActionListDef* actionList = actions();
    for (int32 column = 0; column < 4; ++column)
    {
        actionList->getView()->setSelectedRow(1);
        EXPECT_TRUE(actionList->cellClicked(cell(actionList, column, 0), column, 0, false));
        EXPECT_TRUE(actionList->getView()->isRowSelected(0));
    }
    EXPECT_EQ(menu.shown, 0);
    EXPECT_EQ(action->getOperation(), 304);
}

TEST_F(LogicalListTest, ParameterClicksOnALineWithoutParametersDoNothing)
{
    PLogicalEditFilterListDef* list = conditions();
    // An inert cell still reports the click as handled; only a row that does not exist, like row 5
    // at the end of this test, gives false.
    EXPECT_TRUE(click(list, 3, 2));
    EXPECT_TRUE(click(list, 4, 2));
    EXPECT_TRUE(third->columnsAsked.empty());
    EXPECT_EQ(list->getView()->getEditControl(), nullptr);
    // Only one parameter: column 4 is inert, column 3 edits.
    EXPECT_TRUE(click(list, 4, 0));
    EXPECT_TRUE(first->columnsAsked.empty());
    EXPECT_TRUE(click(list, 3, 0));
    EXPECT_EQ(first->columnsAsked, std::vector<int32>{3});
    EXPECT_NE(list->getView()->getEditControl(), nullptr);
    EXPECT_EQ(list->getEditRow(), 0);
    EXPECT_FALSE(list->cellClicked(cell(list, 3, 5), 3, 5, false));
}

TEST_F(LogicalListTest, MenusListTheCodesBeforeTheEndCodeAtTheCellsLowerLeft)
{
    PLogicalEditFilterListDef* list = conditions();
    ShownMenu menu;
    answer(menu, 1);
    int32 heard = 0;
    // Counts the list's change notices, message 1. It lives on the stack, so it must be taken off
    // the list again before the test ends.
    struct Counter : CmObject
    {
        explicit Counter(int32& heard) : heard(heard) {}
        void update(CmObject*, int32 message) override { heard += message == 1 ? 1 : 0; }
        int32& heard;
    } counter(heard);
    list->addDependent(&counter);

    ASSERT_TRUE(click(list, 2, 0));
    EXPECT_EQ(menu.titles, (std::vector<std::string>{"Equal", "Unequal", "All Types"}));
    // No entry is marked, not even Equal, the operator the line has at that moment.
    EXPECT_EQ(menu.checked, (std::vector<bool>{false, false, false}));
    // The cell's rectangle is in the matrix client's coordinates while the menu is placed in
    // global ones, so the corner is converted before it is compared.
    Veltraxon::Point corner(cell(list, 2, 0).left, cell(list, 2, 0).bottom);
    list->getView()->getMatrixClient()->localToGlobal(corner);
    EXPECT_EQ(menu.where.x, corner.x);
    EXPECT_EQ(menu.where.y, corner.y);
    // The answer is index 1, the second entry, so the operator goes from 200 to 201.
    EXPECT_EQ(first->getOperator(), 201);
    EXPECT_EQ(first->kindGiven, preset->getEventKindMask());
    EXPECT_EQ(heard, 1);

    std::vector<int32> offered;
    preset->getConditionTargetCodes(offered);
    ASSERT_TRUE(click(list, 1, 0));
    // One entry fewer than codes, because the end code at the back is not offered.
    EXPECT_EQ(menu.titles.size(), offered.size() - 1);
    EXPECT_EQ(menu.titles[1], "Length");
    const logicalPreset::ConditionRow replaced = preset->getConditionRow(0);
    // Choosing a target replaces the whole line, so from here on the fixture's first pointer no
    // longer stands for row 0. The three opening brackets stay.
    EXPECT_TRUE(replaced.line->isA("leLengthTarget"));
    EXPECT_EQ(replaced.opening, 3);
    // Each of the two choices has told the dependents exactly once.
    EXPECT_EQ(heard, 2);

    PLogicalEditActionListDef* actionList = actions();
    ASSERT_TRUE(click(actionList, 1, 0));
    EXPECT_EQ(menu.titles, (std::vector<std::string>{"add", "Subtract"}));
    EXPECT_EQ(action->getOperation(), 306);
    ASSERT_TRUE(click(actionList, 0, 0));
    EXPECT_EQ(menu.titles[1], "Length");
    EXPECT_TRUE(preset->getActions().at(0)->isA("leActionTargetLength"));
    list->removeDependent(&counter);
}

TEST_F(LogicalListTest, ChoosingNothingChangesNothing)
{
    PLogicalEditFilterListDef* list = conditions();
    ShownMenu menu;
    answer(menu, -1);
    const std::vector<int32> before = codes();
    // These four columns are the ones that open a menu on this row. The count of four below shows
    // that each really opened, so the unchanged codes are due to the cancelled choice and not to a
    // click that went nowhere.
    for (int32 column : {0, 1, 2, 6})
        EXPECT_TRUE(click(list, column, 0));
    EXPECT_EQ(menu.shown, 4);
    EXPECT_EQ(codes(), before);
    EXPECT_EQ(preset->getConditionRow(0).line, first);
    EXPECT_EQ(first->getOperator(), 200);
}

TEST_F(LogicalListTest, TheLogicCellTogglesOnEveryRowButTheLast)
{
    PLogicalEditFilterListDef* list = conditions();
    // Row 0 starts with AND, 103, and row 1 with OR, 104, so the two clicks cover both directions
    // and the third brings row 0 back.
    EXPECT_TRUE(click(list, 7, 0));
    EXPECT_EQ(preset->getConditionRow(0).logic, 104);
    EXPECT_TRUE(click(list, 7, 1));
    EXPECT_EQ(preset->getConditionRow(1).logic, 103);
    EXPECT_TRUE(click(list, 7, 0));
    EXPECT_EQ(preset->getConditionRow(0).logic, 103);
    const std::vector<int32> before = codes();
    // The last row has no logic token to flip, and the click must not add one.
    EXPECT_TRUE(click(list, 7, 2));
    EXPECT_EQ(codes(), before);
    EXPECT_TRUE(texts(list, 7, 2).empty());
}

TEST_F(LogicalListTest, BracketMenusSetTheCountAndHoldTheBusyFlagWhileOpen)
{
    PLogicalEditFilterListDef* list = conditions();
    ShownMenu menu;
    bool busyWhileOpen = false;
    answer(menu, 2, [this, &busyWhileOpen] { busyWhileOpen = preset->isBusy(); });

    // "((" on a row with three.
    ASSERT_TRUE(click(list, 0, 0));
    // The index of an entry equals the number of brackets it sets, so answer 2 means "((" and
    // answer 0 removes them all.
    EXPECT_EQ(menu.titles, (std::vector<std::string>{"All Off", "(", "((", "((("}));
    EXPECT_TRUE(busyWhileOpen);
    EXPECT_FALSE(preset->isBusy());
    EXPECT_EQ(preset->getConditionRow(0).opening, 2);
    // Going from three brackets to two takes one 101 off the front: eleven tokens become ten and
    // the rest keep their order.
    EXPECT_EQ(codes(), (std::vector<int32>{101, 101, -1, 102, 103, -1, 102, 102, 104, -1}));

    // "All Off" among the closing brackets of a row with two.
    answer(menu, 0);
    ASSERT_TRUE(click(list, 6, 1));
    EXPECT_EQ(menu.titles, (std::vector<std::string>{"All Off", ")", "))", ")))"}));
    EXPECT_EQ(preset->getConditionRow(1).closing, 0);
    // Both closing brackets of the second row are gone, but the single one of the first row,
    // before the AND, stays: the edit is confined to its own row.
    EXPECT_EQ(codes(), (std::vector<int32>{101, 101, -1, 102, 103, -1, 104, -1}));

    // Brackets where a row has none go straight before or after its line.
    answer(menu, 3);
    // The closing brackets are set first and the opening ones second, so the later insertion moves
    // the line and its new closing brackets along. Eight tokens grow by three and three to
    // fourteen.
    ASSERT_TRUE(click(list, 6, 2));
    ASSERT_TRUE(click(list, 0, 2));
    EXPECT_EQ(codes(),
              (std::vector<int32>{101, 101, -1, 102, 103, -1, 104, 101, 101, 101, -1, 102, 102, 102}));

    // Cancelled: the flag still goes.
    answer(menu, -1, [this, &busyWhileOpen] { busyWhileOpen = preset->isBusy(); });
    // The flag is still true from the first menu, so without this reset the check below would pass
    // even if the callback did not run.
    busyWhileOpen = false;
    ASSERT_TRUE(click(list, 0, 0));
    EXPECT_TRUE(busyWhileOpen);
    EXPECT_FALSE(preset->isBusy());
}

TEST_F(LogicalListTest, WithTheBracketSwitchOffBracketCellsChangeNothing)
{
    // Answer 0 would clear the brackets if a menu came up, so the unchanged codes and the count of
    // zero together show that the cells are locked.
    preset->getExpertValue()->setValue(0);
    PLogicalEditFilterListDef* list = conditions();
    ShownMenu menu;
    answer(menu, 0);
    const std::vector<int32> before = codes();
    EXPECT_TRUE(click(list, 0, 0));
    EXPECT_TRUE(click(list, 6, 1));
    EXPECT_EQ(menu.shown, 0);
    EXPECT_EQ(codes(), before);
}

// ---------------------------------------------------------------------------
// The cell editors' values

TEST_F(LogicalListTest, AnEditorsValueReportsWithItsColumnsTagAndRefreshesThePreset)
{
    PLogicalEditFilterListDef* list = conditions();
    ASSERT_TRUE(click(list, 4, 1));
    auto* editor = static_cast<UControl*>(list->getView()->getEditControl());
    ASSERT_NE(editor, nullptr);
    // Column 4 edits the line's own second parameter object and not a copy, so an edit changes the
    // line directly.
    ASSERT_EQ(editor->getValue(), last->getParameter2());
    EXPECT_EQ(editor->getValue()->getTag(), PLogicalEditListDef::kParameter2Tag);
    EXPECT_EQ(list->getEditRow(), 1);

    int32 heard = 0;
    struct Counter : CmObject
    {
        explicit Counter(int32& heard) : heard(heard) {}
        void update(CmObject*, int32 message) override { heard += message == 1 ? 1 : 0; }
        int32& heard;
    } counter(heard);
    // Joined after the click, so that what is counted can come only from the edit. The context is
    // changed and the dirty rows are emptied here for the same reason.
    list->addDependent(&counter);
    preset->getContext()[9] = 77;
    list->getView()->takeDirtyRows();
    list->getView()->setFocusRow(1);
    editor->getValue()->editValue(40);
    // The edit reaches the list with the value's change notice.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(heard, 1);
    // The refresh hands the context to the lines in general, not just to the edited one: the first
    // row's line has the new value as well.
    EXPECT_EQ(last->getContext()[9], 77);
    EXPECT_EQ(first->getContext()[9], 77);
    const std::vector<int32> dirty = list->getView()->takeDirtyRows();
    EXPECT_NE(std::find(dirty.begin(), dirty.end(), 1), dirty.end());

    // Other tags and other notices go unheard.
    preset->getContext()[9] = 78;
    // Two notices that must be ignored, one for each half of the condition: the right message with
    // a foreign tag, then a known tag with another message. The context stays at 77 although the
    // preset already holds 78.
    UIntValue other(0, 10);
    other.setTag(17);
    list->update(&other, 1);
    other.setTag(PLogicalEditListDef::kParameter1Tag);
    list->update(&other, 3);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(first->getContext()[9], 77);
    list->removeDependent(&counter);

    // The tag is given by the column that was clicked, so the same line now reports with the first
    // parameter's tag.
    ASSERT_TRUE(click(list, 3, 1));
    EXPECT_EQ(static_cast<UControl*>(list->getView()->getEditControl())->getValue()->getTag(),
              PLogicalEditListDef::kParameter1Tag);
}

TEST_F(LogicalListTest, AMenuSelectorOpensAtOnceAndGoesAgain)
{
    PLogicalEditFilterListDef* list = conditions();
    // Makes the line hand out a selector instead of a plain control, so the whole edit, from
    // opening to removal, has to happen within the one click.
    first->makeSelector = true;
    ValueProbe::Selector::pressedAt.clear();
    preset->getContext()[2] = 6;
    ASSERT_TRUE(click(list, 3, 0));
    // The choice refreshed the preset before the selector went.
    EXPECT_EQ(last->getContext()[2], 6);
    ASSERT_EQ(ValueProbe::Selector::pressedAt.size(), 1u);
    // The press is given at the selector's own origin and not at the place of the click.
    EXPECT_EQ(ValueProbe::Selector::pressedAt[0].x, 0);
    EXPECT_EQ(ValueProbe::Selector::pressedAt[0].y, 0);
    EXPECT_EQ(first->getParameter1()->getValue(), 5);
    EXPECT_EQ(list->getView()->getEditControl(), nullptr);
    // The value no longer reports to the list.
    EXPECT_NE(first->getParameter1()->getOwner(), list);
}

TEST_F(LogicalListTest, TheActionListRedrawsTheEditRowOnTheDisplayTags)
{
    PLogicalEditActionListDef* list = actions();
    ASSERT_TRUE(click(list, 3, 0));
    // Opening the second parameter's editor already sends one change notice for it, before
    // anything has been edited.
    EXPECT_EQ(action->secondChanged, 1);
    EXPECT_EQ(list->getEditRow(), 0);
    auto* editor = static_cast<UControl*>(list->getView()->getEditControl());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getValue()->getTag(), PLogicalEditListDef::kParameter2Tag);

    UIntValue display(0, 10);
    // With either tag the list marks just the row being edited, here row 0. The dirty rows are
    // taken beforehand so that marks left by the click or the previous round don't count.
    for (int32 tag : {1000, 1001})
    {
        SCOPED_TRACE(tag);
        list->getView()->takeDirtyRows();
        display.setTag(tag);
        list->update(&display, 1);
        EXPECT_EQ(list->getView()->takeDirtyRows(), std::vector<int32>{0});
    }
    display.setTag(1002);
    preset->getContext()[3] = 9;
    list->update(&display, 1);
    // The line checked is a condition: a refresh started from the action list reaches the
    // condition lines too.
    EXPECT_EQ(first->getContext()[3], 9);
    // Column 3 of a line whose operation takes one parameter is inert.
    list->getView()->setSelectedRow(1);
    // The click is taken but opens nothing, so the edit row is still 0 from the editor opened
    // earlier.
    EXPECT_TRUE(list->cellClicked(cell(list, 3, 1), 3, 1, false));
    EXPECT_EQ(list->getEditRow(), 0);
}

// Whether a drawing of the cell leaves any ink on paper.
bool inkedCell(UMatrixDef* definition, UWindow* window, int32 column, int32 row)
{
    // White paper goes in first, so any pixel of another colour inside the cell must come from
    // drawCell. The right and bottom edges are not part of the cell and are left out of the scan.
    UMatrixClient* client = definition->getView()->getMatrixClient();
    const URect cell = definition->getView()->getCellRect(column, row);
    Platform::Surface* paper = window->getBackBuffer();
    paper->fill(0xFFFFFFFF);
    {
        // The port lives in a block of its own so that it is finished before the pixels are read.
        UDrawPort port(client);
        definition->drawCell(port, cell, column, row);
    }
    for (int32 y = cell.top; y < cell.bottom; ++y)
        for (int32 x = cell.left; x < cell.right; ++x)
        {
            // The scan runs in the client's coordinates but the back buffer is laid out in the
            // window's, so every point is converted before the lookup.
            Veltraxon::Point p(x, y);
            client->toWindowCoords(p);
            if (paper->getPixel(p.x, p.y) != 0xFFFFFFFF) return true;
        }
    return false;
}

TEST_F(LogicalListTest, TheBarRangeCellDrawsAndEditsOnlyTheBarRangeTests)
{
    PLogicalEditFilterListDef* list = conditions();
    EXPECT_FALSE(inkedCell(list, window, 5, 0)) << "an equality test has no bar range";
    EXPECT_TRUE(click(list, 5, 0));
    EXPECT_EQ(list->getView()->getEditControl(), nullptr);

    // 206 is one of the bar range tests, so the same cell that was blank and inert for Equal now
    // draws and opens an editor.
    auto* inside = new ValueProbe(206);
    preset->getConditions().replaceAt(preset->getTokenPosition(0, -1), inside);
    inside->getParameter1()->setValue(0);
    inside->getParameter2()->setValue(100);
    EXPECT_TRUE(inkedCell(list, window, 5, 0));
    ASSERT_TRUE(click(list, 5, 0));
    UView* editor = list->getView()->getEditControl();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isA("PBarRange"));
    auto* bar = static_cast<PBarRange*>(editor);
    // One control edits both ends: its main value is the second parameter, the end, and its start
    // value the first.
    EXPECT_EQ(bar->getValue(), inside->getParameter2());
    EXPECT_EQ(bar->getStartValue(), inside->getParameter1());
    EXPECT_EQ(bar->getMode(), PBarRange::kSignatureBar);
    // In this column the second parameter reports with the first parameter's tag, unlike in column
    // 4. The tag therefore says that an edit came from the list's editor, not which parameter it
    // was.
    EXPECT_EQ(bar->getValue()->getTag(), PLogicalEditListDef::kParameter1Tag);
    EXPECT_EQ(list->getEditRow(), 0);

    // The end's edit reaches the list: it refreshes the preset.
    preset->getContext()[4] = 31;
    bar->getValue()->editValue(200);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(inside->getContext()[4], 31);

    // The list goes first; the values it depended on live on unharmed.
    UMatrixView* view = views.back();
    // The view is taken out of the fixture's list first, because TearDown would otherwise remove
    // and release it a second time.
    views.pop_back();
    window->removeView(view);
    view->releaseRef();
    // The line and its parameters belong to the preset and outlive the list. This change and the
    // flush would reach the destroyed list if it had not let go of the value.
    inside->getParameter2()->setValue(300);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(inside->getParameter2()->getOwner(), nullptr);
}

TEST_F(LogicalListTest, AListGoneFirstLeavesItsValuesReportingToNoOne)
{
    PLogicalEditFilterListDef* list = conditions();
    ASSERT_TRUE(click(list, 3, 0));
    UValue* value = first->getParameter1();
    // While its editor is open, the value names the list as its owner, and that link has to be cut
    // when the list goes.
    ASSERT_EQ(value->getOwner(), list);
    UMatrixView* view = views.back();
    views.pop_back();
    window->removeView(view);
    view->releaseRef();
    // The owner must be null before the edit below, which would otherwise report through a pointer
    // to the destroyed list.
    EXPECT_EQ(value->getOwner(), nullptr);
    value->editValue(3);
}

} // namespace LogicalListTests
