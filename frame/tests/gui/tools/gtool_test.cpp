// The tool base (options, cursors, the "ToolConfigure" report, the
// edit-modifier helpers) and the generic tools: the selection tool's click
// table, the size tool's edge cursors, the draw and line tools.

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/editing/gselectmanipulator.h"
#include "gui/editing/gviewer.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/tools/gtool.h"
#include "gui/views/geditmodifierpool.h"
#include "gui/views/udragpack.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Log = std::vector<std::string>;

// A selection that logs what is done to it.
class ToolTestSelection : public GSelectionList
{
public:
    // The log belongs to the viewer, so changes to the selection and the viewer's own begin and
    // end calls land in one sequence.
    ToolTestSelection(CmObject* owner, Log& log) : GSelectionList(owner), log(log) {}
    bool add(CmObject* object) override
    {
        // Logged before the base class acts, so an attempt shows up even if the base class turns
        // it down.
        log.push_back("add " + nameOf(object));
        return GSelectionList::add(object);
    }
    bool remove(CmObject* object) override
    {
        log.push_back("remove " + nameOf(object));
        return GSelectionList::remove(object);
    }
    void removeAll() override
    {
        log.push_back("remove all");
        GSelectionList::removeAll();
    }
    static std::string nameOf(CmObject* object);

private:
    Log& log;
};

// Three plain objects shared by all tests, made on first use and released when the program ends.
// Their addresses stay the same throughout, so tests can tell them apart by pointer.
std::vector<CmObject*>& toolTestObjects()
{
    struct Objects
    {
        std::vector<CmObject*> list{new CmObject, new CmObject, new CmObject};
        ~Objects()
        {
            for (CmObject* object : list)
                object->release();
        }
    };
    static Objects objects;
    return objects.list;
}

// Turns a position in the shared list into a letter: index 0 is "a", index 2 is "c". A pointer
// that is not in the list, null included, gives "?".
std::string ToolTestSelection::nameOf(CmObject* object)
{
    const auto& objects = toolTestObjects();
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] == object) return std::string(1, static_cast<char>('a' + i));
    return "?";
}

// Objects a, b and c lie side by side, 10 wide, 10 high.
class ToolTestViewer : public GViewer
{
public:
    ToolTestViewer() : GViewer(URect(0, 0, 100, 50)) {}
    GSelection* createSelection() override { return new ToolTestSelection(this, log); }
    CmObject* findObjectAt(const Veltraxon::Point& where) override
    {
        // The upper bounds are exclusive, so x = 29 still hits c and x = 30 hits nothing. The
        // check must come before the division below, as it keeps the index within 0 to 2.
        if (where.y < 0 || where.y >= 10 || where.x < 0 || where.x >= 30) return nullptr;
        return toolTestObjects()[static_cast<size_t>(where.x / 10)];
    }
    // Null is recorded too, so a press on empty ground also adds an entry.
    void objectHit(CmObject* object) override { hits.push_back(object); }
    // Must agree with findObjectAt(): b has index 1 and gets (10, 0, 20, 10). For an unknown
    // object the rectangle is left as it was.
    bool getObjectRect(CmObject* object, URect& rect) override
    {
        for (size_t i = 0; i < toolTestObjects().size(); ++i)
            if (toolTestObjects()[i] == object)
            {
                rect = URect(static_cast<int32>(i) * 10, 0, static_cast<int32>(i) * 10 + 10, 10);
                return true;
            }
        return false;
    }
    // These brackets share the selection's log, so even a bracket with no change inside it makes
    // the log non-empty.
    void beginSelectionChange() override { log.push_back("begin"); }
    void endSelectionChange() override { log.push_back("end"); }
    // Writes each message down as text. "ToolConfigure" gains its option tag, and "Interpret"
    // gains the action's name and whether it carries an object, for example "Interpret Open with".
    bool notify(FMessage& message) override
    {
        std::string text = message.getName();
        if (text == "ToolConfigure") text += " " + std::to_string(message.getInt("OptionTag"));
        if (text == "Interpret")
        {
            auto* action = static_cast<GAction*>(message.getObject("Action"));
            text += std::string(" ") + action->getName().text8() +
                    (action->getObject("Object") ? " with" : " without");
        }
        heard.push_back(text);
        return answer;
    }
    // Gives the letters in selection order, so "ba" means that b was selected before a.
    std::string selected()
    {
        std::string text;
        GSelection* selection = getSelection();
        for (int32 i = 0; i < selection->count(); ++i)
            text += ToolTestSelection::nameOf(selection->at(i));
        return text;
    }
    // Prepares a selection and then empties the log, so that later entries come from the tool
    // alone. The names must be letters from a to c, since the index is not checked.
    void select(const std::string& names)
    {
        GSelection* selection = getSelection();
        for (char c : names)
            selection->add(toolTestObjects()[static_cast<size_t>(c - 'a')]);
        log.clear();
    }

    Log log;
    Log heard;
    std::vector<CmObject*> hits;
    // What notify() returns; tests switch it to play a viewer that does or does not handle a
    // message.
    bool answer = false;
};

// The drag query takes no arguments, so a test sets its answer through this flag.
bool toolTestStillDown = false;
bool toolTestDragged()
{
    return toolTestStillDown;
}

class ToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The query is shared by all selection tools. The previous one is kept so that TearDown()
        // can put it back.
        previousQuery = GSelectTool::setDragQuery(&toolTestDragged);
        toolTestStillDown = false;
        drags.clear();
        // Stands in for a real drag: it notes how many objects the pack holds and returns at once.
        UDragPack::setRunner(
            [this](UDragPack& pack)
            {
                drags.push_back(pack.count());
                return 0;
            });
        // The controller is a single shared instance, so keys or a double click left over from
        // another test would change how a press is read.
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
    }
    void TearDown() override
    {
        GSelectTool::setDragQuery(previousQuery);
        UDragPack::setRunner(nullptr);
        UController::instance().setModifiers(0);
        UController::instance().setDoubleClickState(-1);
    }
    // Cursors are shared, so asking for the same number again gives the same pointer and identity
    // is enough to recognise one. Each lookup yields a reference that is released at once, after
    // the comparison. A cursor outside the listed numbers gives -1.
    static int32 cursorNumberOf(UCursor* cursor)
    {
        for (int32 n : {0, 1, 6, 7, 11})
        {
            UCursor* shared = UCursor::getCursor(n);
            const bool same = shared == cursor;
            shared->release();
            if (same) return n;
        }
        return -1;
    }
    static int32 cursorOf(GTool& tool, const Veltraxon::Point& where)
    {
        UCursor* cursor = tool.getCursor(where);
        // The number is worked out while the reference is still held; only then is the cursor
        // released.
        const int32 n = cursorNumberOf(cursor);
        if (cursor) cursor->release();
        return n;
    }

    GSelectTool::DragQuery previousQuery = nullptr;
    std::vector<int32> drags;
};

} // namespace

TEST_F(ToolTest, AToolWithoutOptionsReportsTagZeroUntilTheTagIsMinusOne)
{
    ToolTestViewer viewer;
    GTool tool;
    EXPECT_EQ(tool.getIcon(), nullptr);
    EXPECT_EQ(cursorOf(tool, {0, 0}), 0);
    // The tag is 0 at this point, but no option carries it, so there is no index.
    EXPECT_EQ(tool.getOptionIndex(), -1);
    tool.setViewer(&viewer);
    EXPECT_EQ(viewer.heard, (Log{"ToolConfigure 0"}));
    tool.setOption(-1);
    EXPECT_EQ(viewer.heard, (Log{"ToolConfigure 0", "ToolConfigure -1"}));
    // Detaching and attaching again repeats the report only while the tag is something other than
    // -1.
    tool.setViewer(nullptr);
    tool.setViewer(&viewer);
    EXPECT_EQ(viewer.heard.size(), 2u); // attached with tag -1: nothing
    EXPECT_EQ(tool.getViewer(), &viewer);
}

TEST_F(ToolTest, OptionsTheFirstAddedIsCurrentAndTheFirstOfATagWins)
{
    ToolTestViewer viewer;
    // These two references belong to the test and are given back at its end, whatever the tool
    // does with the cursors.
    UCursor* pencil = UCursor::getCursor(UCursor::kSizeVertical);
    UCursor* other = UCursor::getCursor(UCursor::kSizeHorizontal);
    GTool tool(&viewer);
    tool.addOption(u"Pencil", 10, nullptr, pencil);
    tool.addOption(u"Brush", 20, nullptr, nullptr);
    tool.addOption(u"Pencil again", 10, nullptr, other);
    EXPECT_EQ(tool.getOptionTag(), 10);
    EXPECT_TRUE(viewer.heard.empty()); // constructed without telling the viewer
    EXPECT_EQ(tool.getOptionIndex(), 0);
    // Cursor 7 is the one given with "Pencil". The third option has the same tag 10 but another
    // cursor, so the lookup stops at the first match.
    EXPECT_EQ(cursorOf(tool, {0, 0}), 7);
    tool.setOptionIndex(1);
    EXPECT_EQ(tool.getOptionTag(), 20);
    EXPECT_EQ(cursorOf(tool, {0, 0}), 0); // an option without a cursor
    // There are three options, so index 9 is out of range. The tag stays 20, and the list of
    // reports below has no entry for this call.
    tool.setOptionIndex(9);
    EXPECT_EQ(tool.getOptionTag(), 20);
    // A tag no option has is stored and reported.
    tool.setOption(33);
    EXPECT_EQ(tool.getOptionTag(), 33);
    EXPECT_EQ(tool.getOptionIndex(), -1);
    EXPECT_EQ(tool.getIcon(), nullptr);
    EXPECT_EQ(cursorOf(tool, {0, 0}), 0);
    EXPECT_EQ(viewer.heard, (Log{"ToolConfigure 20", "ToolConfigure 33"}));
    // Mode 9 acts as mode 0; modes 1, 2 and 5 are the shared cursors.
    tool.setOption(10);
    // Each pair is a mode and the cursor number expected for it. Modes 9 and 0 fall back to the
    // cursor of the current option, which is 7 after the tag was set to 10.
    for (auto [mode, cursor] : {std::pair{9, 7}, {0, 7}, {1, 6}, {2, 7}, {5, 11}})
    {
        tool.setCursorMode(mode);
        EXPECT_EQ(cursorOf(tool, {0, 0}), cursor) << mode;
    }
    // The result tells whether the mode changed: the loop ended on 5, so setting 5 again gives
    // false and going to 0 gives true.
    EXPECT_FALSE(tool.setCursorMode(5));
    EXPECT_TRUE(tool.setCursorMode(0));
    pencil->release();
    other->release();
}

TEST_F(ToolTest, DragAndSelectToolModifiersComeFromTheirGroups)
{
    // Without "Drag & Drop" (this program makes the group only at start-up).
    if (!GEditModifierPool::find("Drag & Drop"))
    {
        // These masks apply only while the group does not exist. If it has been made already, its
        // own masks would be returned, so the checks are skipped.
        EXPECT_EQ(GTool::getCopyModifiers(), 2u);
        EXPECT_EQ(GTool::getSharedCopyModifiers(), 3u);
        EXPECT_EQ(GTool::getConstraintModifiers(), 4u);
    }
    // The arguments are the copy, shared copy and constraint masks in that order, as the three
    // getters below read them back.
    GTool::registerDragModifiers(4, 0, 1);
    EXPECT_EQ(GTool::getCopyModifiers(), 4u);
    EXPECT_EQ(GTool::getSharedCopyModifiers(), 0u);
    EXPECT_EQ(GTool::getConstraintModifiers(), 1u);

    const GDragModifierCallback callback(4, 0, 5);
    EXPECT_FALSE(callback.isCopy(0)); // an unassigned 0 is no copy
    EXPECT_TRUE(callback.isCopy(4));
    // The extra key spoils a copy: 6 is the assigned 4 with 2 added.
    EXPECT_FALSE(callback.isCopy(6));
    // The constraint asks only that its own bits are down. 7 contains both the 4 and the 1 of mask
    // 5, while 1 alone lacks the 4.
    EXPECT_TRUE(callback.isConstrained(7));
    EXPECT_FALSE(callback.isConstrained(1));
    // A mask of 0 means unassigned. It must not count as held just because no key is down.
    EXPECT_FALSE(GDragModifierCallback(0, 0, 0).isConstrained(0));

    EXPECT_FALSE(GTool::isSelectToolModifierDown("Unassigned Action"));
    GTool::setSelectToolModifier("Split Event", 2);
    UController::instance().setModifiers(2);
    EXPECT_TRUE(GTool::isSelectToolModifierDown("Split Event"));
    // The whole key state has to match: 3 is the assigned 2 plus one more key, so the modifier
    // does not count as down.
    UController::instance().setModifiers(3);
    EXPECT_FALSE(GTool::isSelectToolModifierDown("Split Event"));
    UController::instance().setModifiers(0);
    // With no key down, an action that was never assigned still must not match.
    EXPECT_FALSE(GTool::isSelectToolModifierDown("Unassigned Action"));
}

TEST_F(ToolTest, TheSelectionToolsClickTable)
{
    struct Case
    {
        const char* what;
        // The letters are selected in this order, and the order matters to the result.
        const char* before;
        int32 x; // 5 a, 15 b, 25 c, 50 empty
        int32 keys;
        // The answer the drag query will give for this press.
        bool dragged;
        // An object toggled on goes to the end, so pressing a with b selected gives "ba".
        const char* after;
        const char* manipulator;
        int32 dragsRun;
        bool touched; // the selection was changed
    };
    const int32 ctrl = UController::kCommand;
    const int32 alt = UController::kOption;
    const int32 shift = UController::kShift;
    // A plain press on one of several selected objects is decided by the drag query: from "abc", a
    // press on b leaves "b" if released but keeps "abc" and runs one drag if dragged. Shift also
    // asks the query, and its drag makes a GSelectManipulator. On empty ground Shift or Ctrl keeps
    // the selection, while Alt alone clears it like a plain press.
    const Case cases[] = {
        {"plain on unselected", "bc", 5, 0, false, "a", "GNullManipulator", 0, true},
        {"plain on selected, released", "abc", 15, 0, false, "b", "GNullManipulator", 0, true},
        {"plain on selected, dragged", "abc", 15, 0, true, "abc", "GNullManipulator", 1, false},
        {"plain on the only selected", "b", 15, 0, false, "b", "GNullManipulator", 0, false},
        {"ctrl toggles off", "ab", 5, ctrl, false, "b", "GNullManipulator", 0, true},
        {"ctrl toggles on", "b", 5, ctrl, false, "ba", "GNullManipulator", 0, true},
        {"ctrl+alt exclusive", "bc", 5, ctrl | alt, false, "a", "GNullManipulator", 0, true},
        {"ctrl+alt on selected", "abc", 5, ctrl | alt, false, "a", "GNullManipulator", 0, true},
        {"shift-drag from object", "b", 5, shift, true, "b", "GSelectManipulator", 0, false},
        {"shift-click toggles", "b", 5, shift, false, "ba", "GNullManipulator", 0, true},
        {"empty with shift keeps", "ab", 50, shift, false, "ab", "GSelectManipulator", 0, false},
        {"empty with ctrl keeps", "ab", 50, ctrl, false, "ab", "GSelectManipulator", 0, false},
        {"empty plain clears", "ab", 50, 0, false, "", "GSelectManipulator", 0, true},
        {"empty with alt clears", "ab", 50, alt, false, "", "GSelectManipulator", 0, true},
    };
    for (const Case& c : cases)
    {
        // A new viewer for each row starts with an empty log, no hits and its own selection.
        ToolTestViewer viewer;
        viewer.select(c.before);
        GSelectTool tool(&viewer);
        UController::instance().setModifiers(c.keys);
        // Has to be set before the press, because the query is asked inside createManipulator().
        toolTestStillDown = c.dragged;
        drags.clear();
        GManipulator* manipulator = tool.createManipulator(&viewer, {c.x, 5});
        ASSERT_NE(manipulator, nullptr) << c.what;
        EXPECT_STREQ(manipulator->className(), c.manipulator) << c.what;
        EXPECT_EQ(viewer.selected(), c.after) << c.what;
        EXPECT_EQ(static_cast<int32>(drags.size()), c.dragsRun) << c.what;
        // Any entry counts as a touch, so a row expecting none also rules out an empty begin and
        // end pair.
        EXPECT_EQ(!viewer.log.empty(), c.touched) << c.what;
        EXPECT_EQ(viewer.hits.size(), 1u) << c.what; // told also of an empty hit
        // The caller owns the manipulator it gets and has to release it.
        manipulator->release();
    }
    // A drag takes every selected object.
    ToolTestViewer viewer;
    viewer.select("abc");
    GSelectTool tool(&viewer);
    toolTestStillDown = true;
    tool.createManipulator(&viewer, {15, 5})->release();
    // One drag ran, and its pack held three objects although the press was on b alone.
    EXPECT_EQ(drags, (std::vector<int32>{3}));
}

// Without a query of its own the tool asks the platform whether a press is a
// drag: the button is held while any press is handled, yet a plain press on
// one of several selected objects released in place (or held still) selects
// that object alone, a Shift press toggles it, and only a press that moves on
// past the drag threshold drags the selection or draws the band.
TEST_F(ToolTest, WithoutAQueryTheGestureTellsAClickFromADrag)
{
    GSelectTool::setDragQuery(nullptr);
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    // Also when an assertion leaves early: the display goes with the test.
    struct Restore
    {
        // This object is declared after the display and so is destroyed before it, which takes the
        // global pointer away while the display still exists. The buttons are reset because the
        // controller is shared with other tests.
        ~Restore()
        {
            UController::instance().setMouseButtons(0);
            UPlatformDisplay::set(nullptr);
        }
    } restore;
    struct Case
    {
        const char* what;
        int32 keys;
        const char* before;
        // With the press at 5, a pointer at 7 has moved 2 and still counts as in place, while 40
        // is 35 away and past the threshold.
        int32 pointerX; // the press is at 5, on a
        // 1 while the button is held, 0 once it has been released.
        uint32_t buttons;
        const char* manipulator;
        const char* after;
        int32 dragsRun;
    };
    const int32 shift = UController::kShift;
    const Case cases[] = {
        {"Shift, released in place", shift, "b", 5, 0, "GNullManipulator", "ba", 0},
        {"Shift, held in place", shift, "b", 7, 1, "GNullManipulator", "ba", 0},
        {"Shift, moved on", shift, "b", 40, 1, "GSelectManipulator", "b", 0},
        {"plain on one of several selected, released in place", 0, "abc", 5, 0, "GNullManipulator", "a", 0},
        {"plain on one of several selected, held in place", 0, "abc", 7, 1, "GNullManipulator", "a", 0},
        {"plain on one of several selected, moved on", 0, "abc", 40, 1, "GNullManipulator", "abc", 1},
    };
    for (const Case& c : cases)
    {
        ToolTestViewer viewer;
        viewer.select(c.before);
        GSelectTool tool(&viewer);
        drags.clear();
        // Sets up a press at (5, 5) with the button down. The display is then told where the
        // pointer has got to and whether the button is still held, and the gap between the two
        // decides between click and drag.
        UController::instance().setMousePosition(5, 5);
        UPlatformController::takeMouseDown(nullptr);
        UController::instance().setMouseButtons(1);
        UController::instance().setModifiers(c.keys);
        display.setPointer(c.pointerX, 5, c.buttons);
        GManipulator* manipulator = tool.createManipulator(&viewer, {5, 5});
        ASSERT_NE(manipulator, nullptr) << c.what;
        EXPECT_STREQ(manipulator->className(), c.manipulator) << c.what;
        EXPECT_EQ(viewer.selected(), c.after) << c.what;
        EXPECT_EQ(static_cast<int32>(drags.size()), c.dragsRun) << c.what;
        manipulator->release();
    }
}

TEST_F(ToolTest, ADoubleClickOpensWithTheObjectOnlyWhenItIsTheOnlyOneSelected)
{
    UController::instance().setDoubleClickState(2);
    // The press is on a both times. With "ab" selected the action names no object; with a alone it
    // does.
    for (auto [before, heard] : {std::pair{"ab", "Interpret Open without"}, {"a", "Interpret Open with"}})
    {
        ToolTestViewer viewer;
        viewer.select(before);
        GSelectTool tool(&viewer);
        // Only what the press itself sends is to be compared.
        viewer.heard.clear();
        viewer.answer = true;
        GManipulator* manipulator = tool.createManipulator(&viewer, {5, 5});
        EXPECT_EQ(viewer.heard, (Log{heard}));
        // The manipulator's finish() passes on the viewer's answer to "Interpret", so the second
        // press, answered with false, gives false.
        EXPECT_TRUE(manipulator->finish());
        manipulator->release();
        viewer.answer = false;
        manipulator = tool.createManipulator(&viewer, {5, 5});
        EXPECT_FALSE(manipulator->finish());
        manipulator->release();
    }
    // No selection at all: not handled.
    struct NoSelectionViewer : ToolTestViewer
    {
        GSelection* createSelection() override { return nullptr; }
    } bare;
    GSelectTool tool(&bare);
    // The double-click state is still set and (5, 5) lies on a, yet without a selection no
    // manipulator is made.
    EXPECT_EQ(tool.createManipulator(&bare, {5, 5}), nullptr);
}

TEST_F(ToolTest, SizeToolCursorsByEdgeMask)
{
    ToolTestViewer viewer;
    struct Case
    {
        uint32 mask;
        int32 x;
        int32 y;
        int32 cursor;
    };
    // The points refer to b, which covers x from 10 to 19 and y from 0 to 9. (11, 1) is therefore
    // near its top left corner, (19, 9) near its bottom right, and x = 50 misses every object.
    // Cursor 0 is the default one.
    const Case cases[] = {
        {15, 11, 1, 0}, {15, 19, 9, 0}, {15, 14, 6, 0}, // every zone a corner
        {5, 11, 1, 7},  {5, 19, 9, 7},                  // left or right over the whole object
        {1, 19, 9, 7},  {10, 11, 1, 7}, {10, 19, 9, 7}, {3, 11, 1, 0}, {5, 50, 5, 0}, // no object
    };
    for (const Case& c : cases)
    {
        GSizeTool tool(&viewer, c.mask);
        EXPECT_EQ(cursorOf(tool, {c.x, c.y}), c.cursor) << c.mask << " at " << c.x << "," << c.y;
    }
    // Without a viewer there is no object to look up, so the default cursor is shown.
    GSizeTool detached(nullptr, 5);
    EXPECT_EQ(cursorOf(detached, {15, 5}), 0);
}

TEST_F(ToolTest, SizeDrawAndLineToolsMakeTheirManipulators)
{
    ToolTestViewer viewer;
    viewer.select("ab");
    GSizeTool size(&viewer, 5);
    EXPECT_EQ(size.getFlags(), GTool::kSelecting);
    // A press on empty ground gives no manipulator.
    EXPECT_EQ(size.createManipulator(&viewer, {50, 5}), nullptr);
    auto* resize = static_cast<GSizeManipulator*>(size.createManipulator(&viewer, {25, 5}));
    ASSERT_NE(resize, nullptr);
    // The press on c, which was not selected, replaced the selection "ab".
    EXPECT_EQ(viewer.selected(), "c");
    EXPECT_EQ(resize->getSizeFlags(), 5u);
    URect old;
    resize->getOldRect(old);
    // The starting rectangle is that of c: index 2 begins at 20 and is 10 wide. The limit checked
    // next equals the viewer's own size.
    EXPECT_EQ(old, URect(20, 0, 30, 10));
    EXPECT_EQ(resize->getLimit(), URect(0, 0, 100, 50));
    resize->release();

    GDrawTool draw(&viewer);
    EXPECT_EQ(draw.getFlags(), GTool::kHover);
    EXPECT_TRUE(draw.snapsPosition());
    EXPECT_EQ(draw.getSelectionKinds(), 1u);
    EXPECT_EQ(cursorOf(draw, {0, 0}), 11);
    for (bool crossHair : {false, true})
    {
        // The switch is global, so it is turned off again after the loop. While it is on, the new
        // manipulator carries one hook.
        UCrossHairCursor::setEnabled(crossHair);
        GManipulator* direct = draw.createManipulator(&viewer, {1, 2});
        EXPECT_TRUE(direct->isA("GDirectManipulator"));
        EXPECT_EQ(direct->countHooks(), crossHair ? 1 : 0);
        direct->release();
    }
    UCrossHairCursor::setEnabled(false);
    GLineTool line(&viewer);
    EXPECT_EQ(cursorOf(line, {0, 0}), 1);
    GManipulator* curve = line.createManipulator(&viewer, {3, 4});
    EXPECT_TRUE(curve->isA("GLineManipulator"));
    curve->release();
    EXPECT_STREQ(line.getName(), "Curve Tool");
    // The second argument adds kHover to the flags, and neither tool needs a viewer for this.
    EXPECT_EQ(GSelectTool(nullptr, true).getFlags(), GTool::kSelecting | GTool::kHover);
    EXPECT_EQ(GSelectTool(nullptr, false).getFlags(), GTool::kSelecting);
}
