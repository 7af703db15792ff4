/*
 * Runs matrix values against real matrix views in a window and reads the outcome from pixels,
 * dirty rows, selection and scroll position. The cells come from a source owned by the test, which
 * the value's definition asks for texts and states and writes edits back to. That source lives on
 * the stack, so a test either clears it from the value or ends the view and the value before it
 * goes out of scope. The last test drives a value from a loaded module, which reaches it through
 * interface pointers alone, and compares the log it returns.
 */
#include "gui/values/umatrixvalue.h"

#include "base/notify/fhostclasses.h"
#include "base/values/uvalue.h"
#include "gui/text/utextedit.h"
#include "platform/modules/bundle.h"
#include "testsupport/testsupport.h"

#include "../views/matrixtesting.h"

#include <map>
#include <string>

using MatrixTesting::ClientPixels;
using Veltraxon::tresult;

namespace
{

// Cells by "row:column"; counts its references.
class CellSource : public Veltraxon::IMatrixCellSource
{
public:
    virtual ~CellSource() = default;
    // Offers no interface at all, so the matrix has to work with the pointer given to `setSource`.
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    // Never deletes, because the object is on the stack; the count starts at 0 and only shows
    // whether the matrix gave back what it took.
    uint32 release() override { return uint32(--references); }
    tresult getCellText(int32 row, const char8* column, const char16*& text) override
    {
        auto found = texts.find(key(row, column));
        // A missing cell leaves `text` untouched, so the caller must look at the result before
        // using it.
        if (found == texts.end()) return Veltraxon::kResultFalse;
        // Points into the map's own string: it holds until this cell is written again or the
        // source ends, while adding other cells does not move it.
        text = found->second.c_str();
        return Veltraxon::kResultOk;
    }
    tresult setCellText(int32 row, const char8* column, const char16* text) override
    {
        texts[key(row, column)] = text;
        return Veltraxon::kResultOk;
    }
    tresult getCellState(int32 row, const char8* column, bool& state) override
    {
        // The lookup creates an absent cell as false, so a box that was never set reads as off.
        state = states[key(row, column)];
        return Veltraxon::kResultOk;
    }
    tresult setCellState(int32 row, const char8* column, bool state) override
    {
        states[key(row, column)] = state;
        ++stateWrites;
        return Veltraxon::kResultOk;
    }
    // Row 1 of column "on" gives "1:on". The row's digits end at the first colon, so two different
    // cells cannot share a key.
    static std::string key(int32 row, const char8* column) { return std::to_string(row) + ":" + column; }

    std::map<std::string, std::u16string> texts;
    std::map<std::string, bool> states;
    int references = 0;
    int stateWrites = 0;
};

class MatrixValueTest : public ScrollTesting::ScrollFixture
{
protected:
    // A matrix view in the window over the value's definition.
    UMatrixView* show(UMatrixValue* value, int32 columnCount, int32 height = 160)
    {
        auto* columns = new UColumnList(3);
        // Each column is 60 wide, which the pixel tests count on: two columns cover x from 0 to
        // 119.
        for (int32 i = 0; i < columnCount; ++i)
            columns->addColumn(60, nullptr, -1, 0);
        // A reference for the view, beside the one the value keeps, since either may end first.
        value->getDefinition()->retain();
        auto* view = new UMatrixView(Veltraxon::Rect(0, 0, 200, height), UMatrixView::kRowSelection,
                                     value->getDefinition(), columns, -1, 0);
        // Fixes the arithmetic of the tests: row n starts at n * 16, and a view 48 high shows
        // three rows.
        view->setRowHeight(16);
        window->addView(view);
        return view;
    }
};

TEST_F(MatrixValueTest, WithoutASourceCellsAreEmptyAndClicksIgnored)
{
    auto* value = new UMatrixValue;
    UPlugMatrixDef* definition = value->getDefinition();
    // Both columns carry the edit option 0x10000, so a refused click is due to the absent source
    // and not to a read-only column.
    definition->addColumn("name", UPlugColDef::kText | 0x10000, 1, nullptr);
    definition->addColumn("on", UPlugColDef::kCheckBox | 0x10000, 0, nullptr);
    UMatrixView* view = show(value, 2);
    value->setRowCount(3);
    for (int32 column : {0, 1})
        EXPECT_FALSE(definition->cellClicked(view->getCellRect(column, 0), column, 0, false)) << column;
    EXPECT_EQ(view->getEditControl(), nullptr);
    ClientPixels pixels(view->getMatrixClient());
    pixels.drawAll();
    const uint32 background = definition->getColor(0).getRGB();
    // y = 8 is the middle of row 0, and the steps of three cross both columns.
    for (int32 x = 0; x < 120; x += 3)
        EXPECT_EQ(pixels.at(x, 8), background) << x;
    value->releaseRef();
}

TEST_F(MatrixValueTest, ACounterShowsTheRowNumberFromOne)
{
    CellSource source;
    // The same rows once counted and once as texts that say the numbers.
    auto* counted = new UMatrixValue;
    counted->getDefinition()->addColumn("n", UPlugColDef::kCounter, 1, nullptr);
    auto* written = new UMatrixValue;
    written->getDefinition()->addColumn("n", UPlugColDef::kText, 1, nullptr);
    // Row 0 gets "1" and row 2 gets "3"; one character is enough only while there are fewer than
    // ten rows.
    for (int32 row = 0; row < 3; ++row)
        source.texts[CellSource::key(row, "n")] = std::u16string(1, char16(u'1' + row));
    counted->setSource(&source);
    written->setSource(&source);
    UMatrixView* first = show(counted, 1);
    counted->setRowCount(3);
    UMatrixView* second = show(written, 1);
    written->setRowCount(3);
    ClientPixels a(first->getMatrixClient()), b(second->getMatrixClient());
    a.drawAll();
    b.drawAll();
    int ink = 0;
    // Three rows of 16 by one column of 60, the whole area both pictures fill.
    for (int32 y = 0; y < 48; ++y)
        for (int32 x = 0; x < 60; ++x)
        {
            EXPECT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
            // Two blank pictures would also be equal, so pixels that differ from the background
            // are counted as well.
            ink += a.at(x, y) != counted->getDefinition()->getColor(0).getRGB() ? 1 : 0;
        }
    EXPECT_GT(ink, 0) << "something was drawn";
    // The views stay in the window and keep the definitions after this body ends, so the source
    // must be taken out while it still exists.
    counted->setSource(nullptr);
    written->setSource(nullptr);
    counted->releaseRef();
    written->releaseRef();
}

TEST_F(MatrixValueTest, ClickingACheckBox)
{
    // 0x30000 is the edit bit 0x10000 together with 0x20000, which makes a single mouse click
    // insufficient; the keyboard still flips the box.
    const struct
    {
        const char* what;
        uint32 options;
        bool byKeyboard;
        bool flips;
    } cases[] = {
        {"without edit", 0, false, false},
        {"with edit", 0x10000, false, true},
        {"double click only, single click", 0x30000, false, false},
        {"double click only, by key", 0x30000, true, true},
    };
    for (const auto& c : cases)
    {
        CellSource source;
        auto* value = new UMatrixValue;
        value->getDefinition()->addColumn("on", UPlugColDef::kCheckBox | c.options, 0, nullptr);
        value->setSource(&source);
        UMatrixView* view = show(value, 1);
        value->setRowCount(3);
        // Discards the rows marked during the setup, so that the next call reports only what the
        // click marked.
        view->takeDirtyRows();
        value->getDefinition()->cellClicked(view->getCellRect(0, 1), 0, 1, c.byKeyboard);
        EXPECT_EQ(source.states[CellSource::key(1, "on")], c.flips) << c.what;
        // A flip redraws its own row 1 and no other; a refused click redraws nothing.
        EXPECT_EQ(view->takeDirtyRows(), c.flips ? std::vector<int32>({1}) : std::vector<int32>()) << c.what;
        // View and value are both given up inside the loop, which ends the definition and its hold
        // on `source` before the next case.
        window->removeView(view);
        view->releaseRef();
        value->releaseRef();
        EXPECT_EQ(source.references, 0) << c.what << ": the source went with the definition";
    }
}

TEST_F(MatrixValueTest, EditingATextCellWritesItBack)
{
    CellSource source;
    source.texts[CellSource::key(2, "name")] = u"old";
    auto* value = new UMatrixValue;
    value->getDefinition()->addColumn("name", UPlugColDef::kText | 0x10000, 1, nullptr);
    value->setSource(&source);
    UMatrixView* view = show(value, 1);
    value->setRowCount(4);
    view->setFocusRow(2);
    view->setFocusColumn(0);
    ASSERT_TRUE(value->getDefinition()->cellClicked(view->getCellRect(0, 2), 0, 2, false));
    // The cast gives null both for no edit control and for one of another kind.
    auto* edit = dynamic_cast<UTextEdit*>(view->getEditControl());
    ASSERT_NE(edit, nullptr);
    UValue* text = edit->getValue();
    ASSERT_TRUE(text && text->isA("UStringValue"));
    EXPECT_EQ(std::u16string(static_cast<UStringValue*>(text)->getString().text16()), u"old");
    static_cast<UStringValue*>(text)->setString(u"new");
    // Delivers the change to the definition by hand, so the write-back can be checked at once
    // without waiting for a notification.
    value->getDefinition()->update(text, UValue::kChanged);
    EXPECT_EQ(source.texts[CellSource::key(2, "name")], u"new");
    value->setSource(nullptr);
    value->releaseRef();
}

TEST_F(MatrixValueTest, RowsSelectionAndTheIntegerFace)
{
    auto* value = new UMatrixValue;
    EXPECT_EQ(value->getFirstSelected(), -1) << "no view";
    value->setRowCount(6);
    EXPECT_EQ(value->getRowCount(), 6) << "kept until a view comes";
    // Only three of the six rows fit into a height of 48, which leaves room to scroll further
    // down.
    UMatrixView* view = show(value, 2, 48);
    EXPECT_EQ(view->getRowCount(), 6) << "the view takes the kept count";
    EXPECT_EQ(value->getFirstSelected(), -1);
    EXPECT_EQ(value->getValue(), -1);
    value->select(3);
    EXPECT_EQ(value->getFirstSelected(), 3);
    // Drops the marks left by `select`, so the next reading belongs to `setRowCount` alone.
    view->takeDirtyRows();
    value->setRowCount(6);
    EXPECT_TRUE(value->isSelected(3)) << "the same count keeps the selection";
    // The single entry -1 stands for all rows.
    EXPECT_EQ(view->takeDirtyRows(), std::vector<int32>({-1})) << "and redraws everything";
    // Setting the maximum that was read keeps the rows.
    value->setMax(value->getMax());
    // If one of the two calls meant the last index and the other the count, this would drift to 5
    // or 7.
    EXPECT_EQ(value->getRowCount(), 6);
    // A row far beyond the count is ignored.
    value->deselect(0x7FFFFFFF);
    value->select(0x7FFFFFFF);
    EXPECT_EQ(value->getFirstSelected(), 3);
    // An unknown column scrolls to column 0 of the row.
    value->showCell("nowhere", 5);
    UController::instance().idle();
    // Six rows take 96 pixels and 48 are visible, so bringing row 5 fully into view moves the
    // client up by 48.
    EXPECT_EQ(view->getMatrixClient()->getFrameRect().top, -(6 * 16 - 48));
    EXPECT_EQ(view->getMatrixClient()->getFrameRect().left, 0);
    // Here -1 clears the whole selection and is not taken as a row.
    value->deselect(-1);
    EXPECT_EQ(value->getFirstSelected(), -1);
    value->releaseRef();
}

// The host object a plug-in module is handed: it answers the host classes.
class MatrixTestHost : public FHostClasses
{
public:
    virtual ~MatrixTestHost() = default;
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // A fixed answer is enough, as the host lives on the test's stack and no count decides its
    // life.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

TEST_F(MatrixValueTest, APlugInReachesTheMatrixThroughItsVtable)
{
    // Has to come before the module asks for an instance, so that the host classes are registered
    // by then.
    FHostClasses::runRegistrars();
    Platform::Bundle bundle;
    ASSERT_TRUE(bundle.open(QuivraTesting::besideProgram(QUIVRA_TEST_MODULES) + "/QvMatrixPlug.bundle"));
    // The exports have C linkage, so their plain names are looked up. Nothing checks these casts:
    // the signatures must be kept equal to the module's by hand.
    auto create = reinterpret_cast<Veltraxon::FUnknown* (*)(Veltraxon::IHostClasses*)>(bundle.lookup("qvMatrixCreate"));
    auto run = reinterpret_cast<int (*)(Veltraxon::FUnknown*, char*, int)>(bundle.lookup("qvMatrixRun"));
    ASSERT_TRUE(create && run);
    MatrixTestHost host;
    Veltraxon::FUnknown* face = create(&host);
    ASSERT_NE(face, nullptr);
    // Leads from the interface pointer back to the host object, whose definition the test needs;
    // `face` remains the pointer to release.
    auto* value = static_cast<UMatrixValue*>(CmObject::castFromUnknown(face, "UMatrixValue"));
    ASSERT_NE(value, nullptr);
    value->getDefinition()->addColumn("name", UPlugColDef::kText, 1, nullptr);
    UMatrixView* view = show(value, 1, 32);
    // Zero-filled, and the module copies at most 511 characters, so the text stays terminated.
    char log[512] = {};
    EXPECT_EQ(run(face, log, sizeof log), 0);
    // The first number after a word is the call's answer, a second one the state read back:
    // "select 0 1" is a success with row 2 selected. "held 1" and "released 0" show the matrix
    // taking one reference on the module's source and returning it.
    EXPECT_EQ(std::string(log), "source 0;rows 0 4;refresh 0;select 0 1;first 2;deselect 0 0;show 0;"
                                "held 1;released 0;");
    EXPECT_EQ(view->getRowCount(), 4);
    UController::instance().idle();
    // Four rows take 64 pixels and 32 are visible, so the client moves up by 32; the unknown
    // column falls back to column 0.
    EXPECT_EQ(view->getMatrixClient()->getFrameRect().top, -(4 * 16 - 32)) << "row 3 shown";
    face->release();
}

} // namespace
