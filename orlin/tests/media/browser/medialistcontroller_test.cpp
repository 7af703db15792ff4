// The media list and its definition: click timing on an injected clock
// (double clicks, edits, slow repeats, the 31-bit wrap, Return), press and
// hold, opening, editing a selection of several media, column widths and
// scroll snapping; the controller's list views and their stored layouts,
// sorting across lists, mirrored selections, scroll groups, the idle work
// and its announcements, the "delete" and "showFamily" values and the type
// entry; the variant drawn in the skin's bitmap fonts, its identity and its
// clone. The lists hold media of files in a temporary folder and ask a real
// media database there.

#include "media/browser/medialistcontroller.h"
#include "media/browser/medialistdef.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/database/mediabase.h"
#include "media/lists/medialist.h"

#include "attributes/attributetesting.h"
#include "frame/tests/gui/skin/skintesting.h"
#include "platform/files/volumes.h"
#include "testsupport/referenceimage.h"
#include "testsupport/testsupport.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmediaregistry.h"
#include "audio/media/pmedium.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/controller/fguihost.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uscrollbar.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{

using WzMedia::MediaListController;
using WzMedia::MediaListDef;

// The time the controller's clock reads. SetUp and click are the places that set it, so no time
// passes between two clicks except what a test gives.
std::atomic<int64> listViewClockNow{0};
int64 listViewClock()
{
    return listViewClockNow.load();
}

// Hears the controller's announcements.
class ListAnnouncements : public CmObject
{
public:
    void update(CmObject* sender, int32 code) override
    {
        // The drag flag and the command are read during the call, because the controller resets
        // both once the announcement is over: afterwards isDragging is false and the command is
        // empty again.
        auto* list = static_cast<MediaListController*>(sender);
        codes.push_back(code);
        if (code == MediaListController::kStartDrag) draggingDuring = list->isDragging();
        if (code == MediaListController::kPerformCommand)
            command = list->getCurrentCategory() + "/" + list->getCurrentCommand();
    }
    std::vector<int32> codes;
    bool draggingDuring = false;
    std::string command;
};

class MediaListViewTest : public AttributeTesting::StandardRegistry
{
protected:
    void SetUp() override
    {
        StandardRegistry::SetUp();
        std::filesystem::create_directories(folder.at("media"));
        // The type defaults are shared by the process, and tests here add and remove attributes in
        // them, so every test starts from a fresh standard set.
        WzMedia::MediaDefaults::destroy();
        WzMedia::MediaDefaults::instance().registerStandardEntries();
        // The loops' list 0 shows the name too (as the last attribute: it
        // still comes first).
        WzMedia::MediaDefaults::instance().findSpecific("Loop", false)->addToMediaList("FileName", 0);
        WzMedia::createMediaResultLimit();
        Platform::setVolumeSources(std::string(QUIVRA_ORLIN_TEST_DATA) + "/database/mountinfo",
                                   folder.at("sys"));
        FNPath where = FNPath::fromNative(folder.at("karnbox.db"), FPath::kFile);
        base = std::make_unique<WzMedia::MediaBase>(&where);
        UPlatformDisplay::set(&display);
        previousClock = UController::setClock(&listViewClock);
        listViewClockNow = 1'000'000;
        controller = new MediaListController;
        controller->setFixedMediaType("Loop");
        controller->addDependent(&heard);
    }
    void TearDown() override
    {
        // heard is a member and must be off the controller's list before either goes. The windows
        // release their views while the controller that serves them still exists, and the
        // controller and the list go before the database they ask.
        controller->removeDependent(&heard);
        for (UWindow* window : windows)
        {
            window->hide();
            window->releaseRef();
        }
        controller->releaseRef();
        if (list) list->releaseRef();
        UController::setClock(previousClock);
        UController::instance().setDoubleClickState(-1);
        UController::instance().setMouseButtons(0);
        WzMedia::StdAttributeHandler::clearCurrentEdit();
        UPlatformDisplay::set(nullptr);
        base.reset();
        Platform::setVolumeSources("", "");
        WzMedia::releaseMediaResultLimit();
        WzMedia::MediaDefaults::destroy();
        StandardRegistry::TearDown();
    }

    // A medium of a file in the temporary folder (made when `exists`).
    WzMedia::PMedium* medium(const std::string& name, double tempo, bool exists = true)
    {
        // The file holds its own name as content. With exists false the path leads nowhere, which
        // makes a medium that counts as not deletable. The caller receives the one reference made
        // here.
        const std::string path = folder.at("media/" + name);
        if (exists) std::ofstream(path) << name;
        auto* attributes = new WzMedia::PAttributes;
        auto* file = new FNPath(FNPath::fromNative(path, FPath::kFile));
        attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(file)), 0);
        // Widens the name byte by byte, which is right for ASCII names alone.
        const std::u16string name16(name.begin(), name.end());
        attributes->setAttribute("FileName", Variant(name16.c_str()), 0);
        attributes->setAttribute("MediaType", Variant("Loop"), 0);
        attributes->setAttribute("MusicalTempo", Variant(tempo), 0);
        auto* made = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
        attributes->release();
        return made;
    }
    // A result list of the names (tempi 120, 110, 100 ...), sorted by the
    // attribute when one is given, given to the controller and taken in by
    // its idle work.
    void showMedia(const std::vector<std::string>& names, const char* sortKey = nullptr, bool descending = false)
    {
        // The controller holds the list it shows.
        if (list) list->releaseRef();
        // The test keeps the creating reference in list until the next call or TearDown.
        list = new WzMedia::MediaList;
        list->setDatabase(base.get());
        if (sortKey) list->setSortKey(sortKey, descending);
        auto* batch = new CmLinkedList;
        // With ownership set, the batch releases its media when it goes: the references from
        // medium are handed to it without a release here.
        batch->ownership = 1;
        // Lowered before each use: the first name gets 110, the second 100 and the third 90.
        double tempo = 120;
        for (const std::string& name : names)
            batch->append(medium(name, tempo -= 10));
        // Queueing alone does not fill the list; the idle pass at the end of this method takes the
        // batch in.
        ASSERT_TRUE(list->enqueueBatch(batch, false));
        batch->releaseRef();
        controller->setMediaList(list);
        idle();
    }
    // What an "Idle" pass does, with the deferred notices delivered first.
    void idle()
    {
        // Notices waiting from earlier changes have to reach the controller before its idle work,
        // and those the work itself raises go out after it. Without the second flush a test could
        // look at views that have not heard yet.
        FDependencies::instance()->flushDeferred();
        FMessage message("Idle");
        controller->notify(message);
        FDependencies::instance()->flushDeferred();
    }
    // A list view of the controller in a window of its own.
    UMatrixView* makeView(const char* name, std::vector<std::pair<const char*, const char*>> attributes = {})
    {
        // The name goes in twice, in the node and as the argument to createView. Null comes back
        // for a name the controller refuses. A window that was made is kept in windows, so that
        // TearDown can hide and release it.
        FViewNode node(0, name, "", URect(0, 0, 300, 160));
        for (const auto& [key, text] : attributes)
            node.setAttribute(key, text);
        UView* made = controller->createView(name, &node);
        if (!made) return nullptr;
        auto* window = new UWindow(Veltraxon::Rect(100, 100, 500, 400), u"media");
        window->addView(made);
        window->show();
        windows.push_back(window);
        return static_cast<UMatrixView*>(made);
    }
    MediaListDef* definition(UMatrixView* view) { return static_cast<MediaListDef*>(view->getDefinition()); }
    // The column number of an attribute in a view.
    int32 columnOf(UMatrixView* view, const char* id)
    {
        // Columns know titles, not attribute ids, so the lookup goes through the handler's display
        // name. The number answered is the column's own and not its position in the layout; -1
        // means the view does not show the attribute.
        UColumn* column = view->getColumnList()->findColumnByName(handler(id)->getDisplayName());
        return column ? column->getNumber() : -1;
    }
    std::vector<std::u16string> titles(UColumnList* layout)
    {
        std::vector<std::u16string> out;
        for (int32 i = 0; layout && i < layout->countColumns(); ++i)
            out.emplace_back(layout->columnAt(i)->getTitle().text16());
        return out;
    }
    std::vector<int32> selectedRows(UMatrixView* view)
    {
        std::vector<int32> rows;
        for (int32 row = 0; row < view->getRowCount(); ++row)
            if (view->isRowSelected(row)) rows.push_back(row);
        return rows;
    }
    std::string nameAt(int32 row)
    {
        Variant value;
        // Read from the result list, not from a view, so it shows the order the sort left.
        list->itemAt(row)->getAttributes()->getAttribute("FileName", value);
        return AttributeTesting::utf8(Veltraxon::String(value.string16));
    }
    bool editing() { return WzMedia::StdAttributeHandler::getCurrentEdit() != nullptr; }
    void endEdit(UMatrixView* view)
    {
        // Both ends of an edit are cleared, the handler's and the view's, so that the next click
        // starts without one.
        WzMedia::StdAttributeHandler::clearCurrentEdit();
        view->setEditControl(nullptr);
    }
    // A click on the cell at the time given.
    bool click(UMatrixView* view, int32 column, int32 row, int64 at, bool byKeyboard = false)
    {
        // The clock is set before the click because the definition reads it there. The cell is
        // clicked directly on the definition, past the window's event handling, and the answer is
        // the definition's own.
        listViewClockNow = at;
        return definition(view)->cellClicked(view->getCellRect(column, row), column, row, byKeyboard);
    }

    QuivraTesting::TempFolder folder{"medialist"};
    std::unique_ptr<WzMedia::MediaBase> base;
    Platform::HeadlessDisplay display;
    FGuiHost::Clock previousClock = nullptr;
    MediaListController* controller = nullptr;
    WzMedia::MediaList* list = nullptr;
    ListAnnouncements heard;
    std::vector<UWindow*> windows;
};

// ---------------------------------------------------------------------------
// The definition

TEST_F(MediaListViewTest, ASecondClickEditsOnlyAfterTheDoubleClickTimeAndOutsideSaveAndSelectMode)
{
    showMedia({"a.wav", "b.wav", "c.wav"});
    UMatrixView* view = makeView("MediaList");
    ASSERT_NE(view, nullptr);
    const int32 tempo = columnOf(view, "MusicalTempo");
    const int32 name = columnOf(view, "FileName");
    ASSERT_GE(tempo, 0);
    ASSERT_GE(name, 0);
    enum Mode
    {
        kNormal,
        kSave,
        kSelect,
        kAllSelected,
    };
    // The table holds the timing limits: up to 300 ms a second click is part of a double click,
    // from 301 it edits. On the name column a repeat at 1500 ms announces the selection instead,
    // while the tempo column still edits at 5000 ms.
    const struct
    {
        int64 elapsed;
        int32 secondRow;
        const char* column;
        Mode mode;
        bool edits;
        int32 announced; // extra announcement of the second click, 0 none
    } cases[] = {
        {300, 1, "tempo", kNormal, false, 0},
        {301, 1, "tempo", kNormal, true, 0},
        {301, 1, "tempo", kSave, false, 0},
        {301, 1, "tempo", kSelect, false, 0},
        {5000, 1, "tempo", kNormal, true, 0},
        {1499, 1, "name", kNormal, true, 0},
        {1500, 1, "name", kNormal, false, MediaListController::kSelectionChanged},
        // Another row of the same column starts the timing again ...
        {400, 2, "tempo", kNormal, false, 0},
        // ... unless all rows were selected.
        {400, 2, "tempo", kAllSelected, true, 0},
    };
    int64 at = 10'000'000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.elapsed << " " << c.column << " row " << c.secondRow << " mode " << c.mode);
        // The modes of the previous case would carry over, so both are cleared first.
        controller->clearFlags(MediaListController::kSaveMode | MediaListController::kSelectMode);
        if (c.mode == kSave) controller->setFlags(MediaListController::kSaveMode);
        if (c.mode == kSelect) controller->setFlags(MediaListController::kSelectMode);
        const int32 column = std::string(c.column) == "name" ? name : tempo;
        view->setSelectedRow(1);
        // A click elsewhere forgets the last one.
        click(view, column == name ? tempo : name, 0, at += 10'000);
        // In the first case the three clicks fall at 10,010,000, 10,020,000 and 10,020,300, so
        // only the last two lie close together.
        click(view, column, 1, at += 10'000);
        // Selecting everything between the clicks puts a mark for all rows in place of the clicked
        // row, so a click on row 2 counts as the second one.
        if (c.mode == kAllSelected) view->selectAll();
        heard.codes.clear();
        click(view, column, c.secondRow, at += c.elapsed);
        EXPECT_EQ(editing(), c.edits);
        std::vector<int32> expected;
        if (c.announced) expected.push_back(c.announced);
        // The idle work the click ran first may have announced the selection.
        std::erase(heard.codes, MediaListController::kSelectionChanged * (c.announced ? 0 : 1));
        // Where no announcement is expected, selection changes have been filtered out above. Where
        // one is expected, the product there is 0 and the filter leaves the announcement in place.
        EXPECT_EQ(heard.codes, expected);
        endEdit(view);
    }
}

TEST_F(MediaListViewTest, TheClickTimingHoldsAcrossTheWrapOfTheMillisecondClock)
{
    showMedia({"a.wav", "b.wav"});
    UMatrixView* view = makeView("MediaList");
    const int32 tempo = columnOf(view, "MusicalTempo");
    view->setSelectedRow(0);
    // 31 bits wrap here: 2^31 - 100, then 350 ms later.
    const int64 wrap = int64(1) << 31;
    // In 31 bits these two times are 2147483548 and 250. A plain subtraction would be negative;
    // counted across the wrap it is 350 ms, over the limit of 300.
    click(view, tempo, 0, wrap - 100);
    click(view, tempo, 0, wrap + 250);
    EXPECT_TRUE(editing()) << "350 ms across the wrap is no double click";
    endEdit(view);
    click(view, tempo, 1, 3 * wrap - 50);
    // The same at an odd multiple of the wrap: 2147483598 and 200 are 250 ms apart, which is still
    // a double click.
    click(view, tempo, 1, 3 * wrap + 200);
    EXPECT_FALSE(editing()) << "250 ms across the wrap is";
    EXPECT_EQ(MediaListDef::elapsedSince(0x7FFFFF9C, 0xFA), 350);
}

TEST_F(MediaListViewTest, ReturnOnTheNameEditsAtOnce)
{
    showMedia({"a.wav", "b.wav"});
    UMatrixView* view = makeView("MediaList");
    const int32 name = columnOf(view, "FileName");
    view->setSelectedRow(1);
    click(view, name, 1, 5'000'000);
    // The answer is false although the key has an effect: it marks the definition, so that the
    // keyboard click that follows edits.
    EXPECT_FALSE(definition(view)->keyDown(UKeyCode(0, UKeyCode::kReturn, 0)));
    // Only 10 ms after the last click, so the timing alone would not allow an edit.
    EXPECT_TRUE(click(view, name, 1, 5'000'010, true));
    EXPECT_TRUE(editing());
    endEdit(view);
    // The mark is used up: the next quick click does not edit.
    click(view, name, 1, 5'000'020);
    EXPECT_FALSE(editing());
    // Enter too, on a row not clicked before.
    EXPECT_FALSE(definition(view)->keyDown(UKeyCode(0, UKeyCode::kEnter, 0)));
    view->setSelectedRow(0);
    EXPECT_TRUE(click(view, name, 0, 5'000'030, true));
    EXPECT_TRUE(editing());
    endEdit(view);
}

TEST_F(MediaListViewTest, HoldingTheButtonOnANameAndMovingStartsADragWhileTheFlagIsSet)
{
    showMedia({"a.wav", "b.wav"});
    UMatrixView* view = makeView("MediaList");
    view->setSelectedRow(0);
    // Takes the announcement of the new selection out of the way before listening.
    idle();
    heard.codes.clear();
    // The button is set down in the controller and on the display alike. The pointer at 400, 400
    // lies below the list, far from the clicked cell, so it counts as moved.
    UController::instance().setMouseButtons(1);
    display.setPointer(400, 400, 1);
    click(view, columnOf(view, "FileName"), 0, 2'000'000);
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kStartDrag});
    EXPECT_TRUE(heard.draggingDuring);
    EXPECT_FALSE(controller->isDragging());
    // Not on another column, and not once the button is up.
    heard.codes.clear();
    click(view, columnOf(view, "MusicalTempo"), 0, 4'000'000);
    display.setPointer(400, 400, 0);
    UController::instance().setMouseButtons(0);
    click(view, columnOf(view, "FileName"), 0, 6'000'000);
    EXPECT_EQ(heard.codes, std::vector<int32>{});
    // A name clicked to hear the file and held on well after (a slow repeat
    // of the click) drags too, rather than only announcing the selection.
    click(view, columnOf(view, "FileName"), 1, 8'000'000);
    heard.codes.clear();
    UController::instance().setMouseButtons(1);
    display.setPointer(400, 400, 1);
    // Without the button, a repeat this late would announce the selection, as in the table of the
    // first test; the held button makes it a drag.
    click(view, columnOf(view, "FileName"), 1, 8'000'000 + MediaListDef::kSlowRepeatTime + 500);
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kStartDrag});
    display.setPointer(400, 400, 0);
    UController::instance().setMouseButtons(0);
}

// A media handler that takes "Navigate"/"Inside" for folders, judged by the
// selection it is handed, as the folder media's handler does. The registry
// keeps it to the process's end: it takes media only while its test runs,
// or it would stand before the handlers of later tests' media (the folder
// media's own among them).
class ListFolderHandler : public WzMedia::IMediaUIHandler
{
public:
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        const bool mine = Veltraxon::iidEqual(iid, WzMedia::IMediaUIHandler::iid);
        *obj = mine ? this : nullptr;
        return mine ? Veltraxon::kResultOk : Veltraxon::kNoInterface;
    }
    // Fixed counts: the handler is a static object, so no number of releases by the registry may
    // lead to its deletion.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    bool canHandle(Veltraxon::FUnknown* medium) override { return active && medium != nullptr; }
    void appendContextMenu(Veltraxon::FUnknown*, UMenu*) override {}
    tresult handleCommand(WzMedia::PMediaSelection* selection, const char* category, const char* name,
                          bool) override
    {
        if (!active || std::string(category) != "Navigate" || std::string(name) != "Inside") return 1;
        // Exactly one selected item can be the folder to look into; a null, empty or multiple
        // selection is answered with 1, not handled.
        CmObject* first = selection && selection->countItems() == 1 ? selection->getItemObject(0) : nullptr;
        void* face = nullptr;
        if (!first || first->queryInterface(WzMedia::IMedium::iid, &face) != Veltraxon::kResultOk) return 1;
        auto* found = static_cast<WzMedia::IMedium*>(face);
        Variant type;
        found->getInfo()->getAttribute("MediaType", type);
        // Balances the reference queryInterface gave. The kind is checked next, before the text is
        // read, since a medium without the attribute leaves no string there.
        found->release();
        return type.getKind() == Variant::kString8 && std::string(type.string8) == "Folder" ? 0 : 1;
    }

    bool active = false;
};

// The handler takes media for the scope's life.
class ListFolderHandlerScope
{
public:
    explicit ListFolderHandlerScope(ListFolderHandler& handler) : handler(handler) { handler.active = true; }
    ~ListFolderHandlerScope() { handler.active = false; }
    ListFolderHandlerScope(const ListFolderHandlerScope&) = delete;
    ListFolderHandlerScope& operator=(const ListFolderHandlerScope&) = delete;

private:
    ListFolderHandler& handler;
};

TEST_F(MediaListViewTest, ADoubleClickOnANameRevealsAFolderChoosesInSelectModeOrOpens)
{
    showMedia({"a.wav", "b.wav", "c.wav"});
    UMatrixView* view = makeView("MediaList");
    const int32 name = columnOf(view, "FileName");
    // Static since the registry keeps the pointer beyond this test; the second static keeps a
    // repeated run from registering it twice.
    static ListFolderHandler folders;
    static bool registered = false;
    if (!registered) WzMedia::PMediaRegistry::instance().addMediaUIHandler(&folders);
    registered = true;
    const ListFolderHandlerScope taking(folders);
    list->itemAt(2)->getAttributes()->setAttribute("MediaType", Variant("Folder"), 0);
    // A folder is revealed. In select mode a single medium is announced as opened, while two media
    // there, or one medium outside that mode, go through the "Media/Open" command and end with
    // kEdited.
    const struct
    {
        std::vector<int32> rows;
        bool selectMode;
        std::vector<int32> codes;
    } cases[] = {
        {{2}, false, {MediaListController::kReveal}},
        {{0}, true, {MediaListController::kMediumOpened}},
        {{0, 1}, true, {MediaListController::kPerformCommand, MediaListController::kEdited}},
        {{0}, false, {MediaListController::kPerformCommand, MediaListController::kEdited}},
    };
    int64 at = 1'000'000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rows.size());
        controller->clearFlags(MediaListController::kSelectMode);
        if (c.selectMode) controller->setFlags(MediaListController::kSelectMode);
        view->deselectAll();
        for (int32 row : c.rows)
            view->selectRow(row);
        // Rebuilds the selection, which the folder handler is asked about, and uses up its
        // announcement before listening.
        idle();
        heard.codes.clear();
        heard.command.clear();
        // Makes the next click a double click whatever the clock says; the state goes back to -1
        // right after it.
        UController::instance().setDoubleClickState(2);
        EXPECT_TRUE(click(view, name, c.rows[0], at += 10'000));
        UController::instance().setDoubleClickState(-1);
        EXPECT_EQ(heard.codes, c.codes);
        if (c.codes[0] == MediaListController::kPerformCommand) EXPECT_EQ(heard.command, "Media/Open");
        EXPECT_FALSE(editing());
    }
    EXPECT_EQ(controller->getCurrentCommand(), "");
}

TEST_F(MediaListViewTest, AnEditOfThreeSelectedMediaChangesAllThreeAndRedrawsTheirRows)
{
    showMedia({"a.wav", "b.wav", "c.wav", "d.wav"});
    UMatrixView* view = makeView("MediaList");
    const int32 tempo = columnOf(view, "MusicalTempo");
    for (int32 row : {0, 2, 3})
        view->selectRow(row);
    // The first click sets the timing and the second, 500 ms later, starts the edit. Rows marked
    // dirty so far are taken away in between, so what is left comes from the edit.
    click(view, tempo, 2, 1'000'000);
    view->takeDirtyRows();
    click(view, tempo, 2, 1'000'500);
    ASSERT_TRUE(editing());
    std::vector<int32> dirty = view->takeDirtyRows();
    for (int32 row : {0, 2, 3})
        EXPECT_NE(std::find(dirty.begin(), dirty.end(), row), dirty.end()) << row;
    // The edit writes to the selection, which writes to each of its media.
    WzMedia::IAttributes* edited = WzMedia::StdAttributeHandler::getCurrentEdit();
    // The edit's target is the selection itself rather than the clicked medium, which is what
    // carries one change to all three.
    EXPECT_EQ(edited, static_cast<WzMedia::IAttributes*>(controller->getSelection()));
    edited->setAttribute("MusicalTempo", Variant(99.0), 0);
    for (int32 row : {0, 1, 2, 3})
    {
        Variant value;
        list->itemAt(row)->getAttributes()->getAttribute("MusicalTempo", value);
        // Rows 0, 2 and 3 now hold 99; row 1 keeps its 100.
        EXPECT_EQ(value.floatValue == 99.0, row != 1) << row;
    }
    // The end of the edit is announced.
    heard.codes.clear();
    FMessage done("editDone");
    // The answer is false although the definition acts on the message by announcing.
    EXPECT_FALSE(definition(view)->notify(done));
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kEdited});
    endEdit(view);
}

TEST_F(MediaListViewTest, AColumnWantsItsWidestCellElseTheAttributesDefaultWidth)
{
    showMedia({"a.wav", "a much longer name of a loop.wav", "mid name.wav"});
    UMatrixView* view = makeView("MediaList");
    const int32 name = columnOf(view, "FileName");
    // The expected width is measured with the same handler and a port of the same view, so it does
    // not depend on the machine's fonts.
    UDrawPort port(view);
    int32 widest = 0;
    for (int32 row = 0; row < list->count(); ++row)
        widest =
            std::max(widest, handler("FileName")->getCellWidth(list->itemAt(row)->getAttributes(), &port));
    EXPECT_GT(widest, 0);
    EXPECT_EQ(definition(view)->getColumnWidth(name), widest);
    EXPECT_EQ(view->getColumnList()->getWidthProvider(), static_cast<IColumnWidth*>(definition(view)));
    // No handler for the column, no list.
    EXPECT_EQ(definition(view)->getColumnWidth(99), -1);
    MediaListDef plain(nullptr, 0);
    EXPECT_EQ(plain.getColumnWidth(name), -1);
    // Nothing to measure: the default width.
    controller->setMediaList(nullptr);
    auto* empty = new WzMedia::MediaList;
    controller->setMediaList(empty);
    // The controller keeps its own reference, so the list stays after this release.
    empty->releaseRef();
    ASSERT_EQ(controller->getMediaList(), empty);
    // The column still has its handler, so the width that follows is the default and not the -1 of
    // an unknown column.
    ASSERT_NE(controller->getHandler(name, 0), nullptr);
    EXPECT_EQ(definition(view)->getColumnWidth(name), WzMedia::defaultColumnWidth("FileName").width);
}

TEST_F(MediaListViewTest, ScrollingSnapsToRowBoundariesAndNotWithoutRows)
{
    showMedia({"a.wav"});
    UMatrixView* view = makeView("MediaList");
    view->setRowHeight(16);
    // With rows of 16, position 37 lies between 32 and 48: backward gives 32, forward 48 and
    // nearest 32, since 5 is less than 11. Exactly halfway, 40 goes on to 48. A position on a
    // boundary stays, and an unknown mode changes nothing.
    const struct
    {
        int32 position;
        int32 mode;
        int32 snapped;
    } cases[] = {
        {37, IScrollSnapper::kBackward, 32}, {37, IScrollSnapper::kForward, 48},
        {37, IScrollSnapper::kNearest, 32},  {40, IScrollSnapper::kNearest, 48},
        {32, IScrollSnapper::kForward, 32},  {37, 7, 37},
    };
    for (const auto& c : cases)
        EXPECT_EQ(definition(view)->snap(c.position, c.mode), c.snapped) << c.position << " mode " << c.mode;
    // The view's vertical scrolling asks the definition.
    auto* vertical = static_cast<UScrollValue*>(view->getScrollValue(true));
    EXPECT_EQ(vertical->getSnapper(), static_cast<IScrollSnapper*>(definition(view)));
    // Without a view (no row height) nothing moves.
    MediaListDef alone(controller, 3);
    EXPECT_EQ(alone.snap(37, IScrollSnapper::kNearest), 37);
}

// ---------------------------------------------------------------------------
// The controller

TEST_F(MediaListViewTest, ListViewsAreNumberedByTheirNamesAndKeepTheirOwnStoredLayouts)
{
    WzMedia::MediaSpecificDefaults* loops = WzMedia::MediaDefaults::instance().findSpecific("Loop", false);
    ASSERT_NE(loops, nullptr);
    loops->addToMediaList("FileName", 2);
    for (int32 n : {0, 1, 2})
    {
        // The three layouts differ in width, 60, 70 and 80, so a view that picked the wrong one
        // would show it.
        UColumnList stored(11);
        stored.addColumn(60 + 10 * n, handler("FileName")->getDisplayName(), 10, UColumnList::noTranslation);
        loops->setColumns(&stored, n);
    }
    showMedia({"a.wav"});
    // The name is matched with its case: a small m is refused like an entirely different name.
    EXPECT_EQ(makeView("mediaList"), nullptr);
    EXPECT_EQ(makeView("Other"), nullptr);
    // No digit means list 0; otherwise the digit is the list's number.
    for (auto [name, n] : {std::pair{"MediaList", 0}, {"MediaList1", 1}, {"MediaList2", 2}})
    {
        SCOPED_TRACE(name);
        UMatrixView* view = makeView(name);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(controller->getView(n), view);
        EXPECT_EQ(definition(view)->getListNumber(), n);
        EXPECT_EQ(view->getRowCount(), 1);
        ASSERT_NE(view->getColumnList(), nullptr);
        EXPECT_EQ(view->getColumnList()->columnAt(0)->getWidth(), 60 + 10 * n);
    }
    // A second view of a list that is shown already is none.
    EXPECT_EQ(makeView("MediaList1"), nullptr);
    // The refused names and the second request for list 1 have added no view.
    EXPECT_EQ(controller->getViewer().count(), 3);
}

TEST_F(MediaListViewTest, TheNameIsTheFirstColumnOfANewLayout)
{
    WzMedia::MediaSpecificDefaults* loops = WzMedia::MediaDefaults::instance().findSpecific("Loop", false);
    // SetUp added the name last, so its place in front comes from building the layout and not from
    // the order of the ids.
    ASSERT_EQ(loops->ids(0).back(), "FileName");
    showMedia({"a.wav"});
    UMatrixView* view = makeView("MediaList");
    const std::vector<std::u16string> shown = titles(view->getColumnList());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), handler("FileName")->getDisplayName());
    EXPECT_EQ(shown.size(), loops->ids(0).size());
    EXPECT_EQ(controller->getHandler(columnOf(view, "FileName"), 0), handler("FileName"));
}

TEST_F(MediaListViewTest, RemovingAnAttributeKeepsTheUsersOrderAndWidthsAndAnAddedOneComesLast)
{
    showMedia({"a.wav"});
    UMatrixView* view = makeView("MediaList");
    UColumnList* layout = view->getColumnList();
    const std::vector<std::u16string> before = titles(layout);
    // Four columns at least, so that the widened, the moved and the removed one are three
    // different columns.
    ASSERT_GE(before.size(), 4u);
    // The user widens the third column and moves the last to the front.
    layout->setColumnWidth(layout->columnAt(2)->getNumber(), 222);
    layout->moveColumn(static_cast<int32>(before.size()) - 1, 0);
    std::vector<std::u16string> reordered = titles(layout);
    // The tag editor takes out the second attribute and adds the comment.
    WzMedia::MediaSpecificDefaults* loops = controller->getTypeEntry();
    ASSERT_NE(loops, nullptr);
    // With four columns A B C D the move made D A B C, so A is the one removed and D B C remain,
    // with the comment after them. C keeps its width of 222.
    const std::u16string removed = reordered[1];
    loops->removeFromMediaList(
        WzMedia::AttributeRegistry::instance().findHandlerByName(removed.c_str(), false)->getId(), 0);
    loops->addToMediaList("MediaComment", 0);
    // Changes to the type's defaults are delivered deferred; without this flush the layout would
    // still be the old one.
    FDependencies::instance()->flushDeferred();
    // The layout is changed in place, which is how the user's order and widths survive.
    EXPECT_EQ(view->getColumnList(), layout);
    std::vector<std::u16string> expected = reordered;
    expected.erase(expected.begin() + 1);
    expected.push_back(handler("MediaComment")->getDisplayName());
    EXPECT_EQ(titles(layout), expected);
    EXPECT_EQ(layout->findColumnByName(before[2].c_str())->getWidth(), 222);
    // The handlers follow the columns.
    for (int32 i = 0; i < layout->countColumns(); ++i)
    {
        UColumn* column = layout->columnAt(i);
        EXPECT_EQ(std::u16string(controller->getHandler(column->getNumber(), 0)->getDisplayName()),
                  std::u16string(column->getTitle().text16()));
    }
}

TEST_F(MediaListViewTest, SortingOneListClearsTheOthersSortsTheWholeResultAndKeepsTheSelection)
{
    WzMedia::MediaDefaults::instance().findSpecific("Loop", false)->addToMediaList("MusicalTempo", 1);
    showMedia({"c.wav", "a.wav", "b.wav"}); // tempi 110, 100, 90
    UMatrixView* first = makeView("MediaList");
    UMatrixView* second = makeView("MediaList1");
    UColumnList* layout0 = first->getColumnList();
    UColumnList* layout1 = second->getColumnList();
    // Setting the column and announcing sortingChanged together do what a click on the header
    // does; the announcement is what triggers the sort. Ascending tempo puts b, with 90, first.
    layout0->setSortingColumn(columnOf(first, "MusicalTempo"));
    layout0->announce(UColumnList::sortingChanged);
    EXPECT_EQ(nameAt(0), "b.wav");
    first->setSelectedRow(0); // b
    idle();
    // The user sorts list 1 by name.
    layout1->setSortingColumn(columnOf(second, "FileName"));
    layout1->announce(UColumnList::sortingChanged);
    // -1 is no sorting column: the mark has moved to the other list's header.
    EXPECT_EQ(layout0->getSortingColumn(), -1);
    EXPECT_EQ(nameAt(0), "a.wav");
    EXPECT_EQ(nameAt(1), "b.wav");
    EXPECT_EQ(nameAt(2), "c.wav");
    // The selection follows the medium, not the row: b moves from row 0 to row 1 and is selected
    // there in both lists.
    EXPECT_EQ(selectedRows(first), std::vector<int32>{1});
    EXPECT_EQ(selectedRows(second), std::vector<int32>{1});
    // Descending.
    layout1->setFlag(UColumnList::descending, true);
    layout1->announce(UColumnList::sortingChanged);
    EXPECT_EQ(nameAt(0), "c.wav");
    EXPECT_EQ(selectedRows(first), std::vector<int32>{1});
    // A change the user did not make (no mark) sorts nothing.
    layout1->setFlag(UColumnList::descending, false);
    layout1->changed(1);
    EXPECT_EQ(nameAt(0), "c.wav");
}

// A query's new result list comes sorted as the one before it: the header
// marks its sort, and its columns still sort it when clicked.
TEST_F(MediaListViewTest, AReplacedListMarksItsOwnSortInTheHeaderAndItsColumnsStillSortIt)
{
    WzMedia::MediaDefaults::instance().findSpecific("Loop", false)->addToMediaList("MusicalTempo", 1);
    showMedia({"c.wav", "a.wav", "b.wav"});
    UMatrixView* view = makeView("MediaList");
    UColumnList* layout = view->getColumnList();
    const int32 tempoColumn = columnOf(view, "MusicalTempo");
    ASSERT_GE(tempoColumn, 0);
    EXPECT_NE(layout->getSortingColumn(), tempoColumn);

    // The new list arrives with its sort set before the controller sees it; the existing layout
    // takes over column and direction from it.
    showMedia({"d.wav", "e.wav", "f.wav"}, "MusicalTempo", true); // tempi 110, 100, 90
    EXPECT_EQ(layout->getSortingColumn(), tempoColumn);
    EXPECT_TRUE(layout->isDescending());
    EXPECT_EQ(nameAt(0), "d.wav");
    EXPECT_EQ(nameAt(2), "f.wav");

    layout->setSortingColumn(columnOf(view, "FileName"));
    layout->setFlag(UColumnList::descending, true);
    layout->announce(UColumnList::sortingChanged);
    EXPECT_EQ(nameAt(0), "f.wav");
    EXPECT_EQ(nameAt(2), "d.wav");
    // Ascending tempo keeps f with 90 in front, then e with 100 and d with 110.
    layout->setSortingColumn(tempoColumn);
    layout->setFlag(UColumnList::descending, false);
    layout->announce(UColumnList::sortingChanged);
    EXPECT_EQ(nameAt(0), "f.wav") << "the slowest first";
}

TEST_F(MediaListViewTest, SelectingInOneListSelectsTheSameRowsInTheOthersWithoutEcho)
{
    showMedia({"a.wav", "b.wav", "c.wav", "d.wav"});
    UMatrixView* first = makeView("MediaList");
    UMatrixView* second = makeView("MediaList1");
    UMatrixView* third = makeView("MediaList2");
    first->selectRow(1);
    first->selectRow(3);
    for (UMatrixView* view : {second, third})
        EXPECT_EQ(selectedRows(view), (std::vector<int32>{1, 3}));
    // The changes start from a different view each time, so the mirroring is tried from all three
    // and not just from the first.
    second->deselectRow(1);
    for (UMatrixView* view : {first, third})
        EXPECT_EQ(selectedRows(view), std::vector<int32>{3});
    third->selectAll();
    for (UMatrixView* view : {first, second})
        EXPECT_EQ(selectedRows(view), (std::vector<int32>{0, 1, 2, 3}));
    EXPECT_EQ(definition(third)->getLastClickRow(), MediaListDef::kAllRowsSelected);
    first->deselectAll();
    for (UMatrixView* view : {second, third})
        EXPECT_TRUE(selectedRows(view).empty());
    // Each change leaves the rebuild to the next idle message.
    first->selectRow(2);
    EXPECT_TRUE(controller->getFlags() & MediaListController::kSelectionPending);
    idle();
    ASSERT_EQ(controller->getSelection()->count(), 1);
    // The selection's one medium is the one the list has in row 2.
    EXPECT_EQ(controller->getSelection()->indexOf(list->getMedium(2)), 0);
}

TEST_F(MediaListViewTest, TwoListsOfOneScrollGroupScrollTogether)
{
    showMedia({"a.wav"});
    UMatrixView* leader = makeView("MediaList", {{"verticalScrollGroup", "0"}});
    UMatrixView* follower =
        makeView("MediaList1", {{"verticalScrollGroup", "0"}, {"verticalScrollBar", "0"}});
    UMatrixView* apart = makeView("MediaList2", {{"verticalScrollBar", "0"}});
    ASSERT_TRUE(leader->hasVerticalScrollBar());
    ASSERT_FALSE(follower->hasVerticalScrollBar());
    // Scrolling together means sharing one scroll value object, which works though the follower
    // has no bar. The third view names no group and gets a value of its own.
    EXPECT_EQ(follower->getScrollValue(true), leader->getScrollValue(true));
    EXPECT_NE(apart->getScrollValue(true), leader->getScrollValue(true));
}

TEST_F(MediaListViewTest, TheIdleWorkRebuildsTheSelectionFirstThenLoadsAndSelectsWhatWasPending)
{
    showMedia({"a.wav", "b.wav"});
    UMatrixView* view = makeView("MediaList");
    view->setSelectedRow(0);
    heard.codes.clear();
    // Nothing while a button is down.
    UController::instance().setMouseButtons(1);
    idle();
    EXPECT_TRUE(heard.codes.empty());
    UController::instance().setMouseButtons(0);
    // More media are coming, one of them wanted.
    controller->addPending(medium("c.wav", 80));
    // The batch brings c.wav as a second object, so the match with the pending one cannot rest on
    // the address.
    auto* batch = new CmLinkedList;
    batch->ownership = 1;
    batch->append(medium("c.wav", 80));
    batch->append(medium("d.wav", 70));
    list->enqueueBatch(batch, false);
    batch->releaseRef();
    idle();
    // One pass does one of the two jobs: this one rebuilds the selection for row 0, and the next
    // loads the batch.
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kSelectionChanged});
    EXPECT_EQ(view->getRowCount(), 2) << "the load waits for the next idle message";
    heard.codes.clear();
    idle();
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kPendingFound});
    EXPECT_EQ(view->getRowCount(), 4);
    EXPECT_EQ(controller->findValue("mediaCount")->getValue(), 4);
    EXPECT_FALSE(controller->hasPending());
    // Row 0 was selected before and stays; c.wav came in as row 2 and was added to it.
    EXPECT_EQ(selectedRows(view), (std::vector<int32>{0, 2}));
    heard.codes.clear();
    // The selection made from the pending media is not announced a second time.
    idle();
    EXPECT_TRUE(heard.codes.empty());
}

// A result that brings new objects for the media already listed, in one
// update with the same rows (what a busy machine's query answer does): the
// selection takes the list's own objects, not the old ones it held.
TEST_F(MediaListViewTest, AResultThatReplacesTheSelectedMediaInPlaceMovesTheSelectionToItsObjects)
{
    showMedia({"a.wav", "b.wav"});
    UMatrixView* view = makeView("MediaList");
    view->setSelectedRow(0);
    idle();
    ASSERT_EQ(controller->getSelection()->count(), 1);
    WzMedia::IMedium* old = controller->getSelection()->getMedium(0);
    ASSERT_EQ(old, list->getMedium(0));
    // Keeps the old object alive, so that its address cannot be reused by a new medium and decide
    // the comparisons below by chance.
    old->addRef();
    // The next query's result, the same media as objects of its own.
    showMedia({"a.wav", "b.wav"});
    // Same number of rows and, below, the same selected row: from the view alone nothing seems to
    // have changed, though the objects behind the rows are new.
    ASSERT_EQ(view->getRowCount(), 2);
    ASSERT_NE(list->getMedium(0), old);
    EXPECT_EQ(selectedRows(view), std::vector<int32>{0});
    idle();
    ASSERT_EQ(controller->getSelection()->count(), 1);
    EXPECT_EQ(controller->getSelection()->getMedium(0), list->getMedium(0))
        << "the selection kept the old result's object, which the list no longer shows";
    old->release();
}

TEST_F(MediaListViewTest, DeleteNeedsEveryFileWritableAndShowFamilyAFamily)
{
    showMedia({"a.wav", "b.wav"});
    UMatrixView* view = makeView("MediaList");
    auto* gone = new CmLinkedList;
    gone->ownership = 1;
    gone->append(medium("missing.wav", 90, false));
    list->enqueueBatch(gone, false);
    gone->releaseRef();
    // Two passes, since one that rebuilds a selection leaves the loading to the next.
    idle();
    idle();
    ASSERT_EQ(view->getRowCount(), 3);
    // Row 1 is now the one with a family, and row 2 the one without a file.
    list->itemAt(1)->getAttributes()->setAttribute("MediaFamily", Variant("drums|0123"), 0);
    UValue* remove = controller->findValue("delete");
    UValue* family = controller->findValue("showFamily");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(family->isEnabled());
    // Deleting asks all selected media: rows 1 and 2 fail because of row 2. Showing a family needs
    // one medium that has one: rows 0 and 1 pass because of row 1. An empty selection allows
    // neither.
    const struct
    {
        std::vector<int32> rows;
        bool deletable;
        bool familyShown;
    } cases[] = {
        {{0}, true, false},
        {{0, 1}, true, true},
        {{1, 2}, false, true},
        {{}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rows.size());
        view->deselectAll();
        for (int32 row : c.rows)
            view->selectRow(row);
        idle();
        EXPECT_EQ(remove->isEnabled(), c.deletable);
        EXPECT_EQ(family->isEnabled(), c.familyShown);
    }
    // A switch that is on stays usable for a selection without a family.
    heard.codes.clear();
    family->setValue(1);
    idle();
    EXPECT_EQ(heard.codes, std::vector<int32>{MediaListController::kShowFamilyOn});
    // Row 0 has no family, and the table above shows that this disables the value while it is off.
    // Switched on it has to stay usable, or it could not be turned off again.
    view->selectRow(0);
    idle();
    EXPECT_TRUE(family->isEnabled());
    family->setValue(0);
    idle();
    EXPECT_EQ(heard.codes.back(), MediaListController::kShowFamilyOff);
}

TEST_F(MediaListViewTest, TheTypeEntryIsTheFixedTypeElseTheListsElseMixed)
{
    WzMedia::MediaDefaults& defaults = WzMedia::MediaDefaults::instance();
    showMedia({"a.wav"});
    controller->setFixedMediaType("Brand New");
    // The false asks without creating. Setting the type has made no entry for it yet; once a view
    // exists and the controller is asked, there is one.
    EXPECT_EQ(defaults.findSpecific("Brand New", false), nullptr);
    ASSERT_NE(makeView("MediaList"), nullptr);
    ASSERT_NE(controller->getTypeEntry(), nullptr);
    EXPECT_EQ(controller->getTypeEntry(), defaults.findSpecific("Brand New", false));
    // The list's own type.
    auto* other = new MediaListController;
    // No type is fixed on this controller, so it goes by its list, whose media are of type "Loop".
    other->setMediaList(list);
    FViewNode node(0, "MediaList", "", URect(0, 0, 100, 100));
    UView* made = other->createView("MediaList", &node);
    EXPECT_EQ(other->getTypeEntry(), defaults.findSpecific("Loop", false));
    // A view that was put in no window is still the caller's to release, and it goes before its
    // controller.
    made->releaseRef();
    other->setMediaList(nullptr);
    other->releaseRef();
    // Neither: "Mixed".
    auto* bare = new MediaListController;
    made = bare->createView("MediaList", &node);
    EXPECT_EQ(bare->getTypeEntry(), defaults.findSpecific("Mixed", false));
    made->releaseRef();
    bare->releaseRef();
}

} // namespace

namespace
{

TEST_F(MediaListViewTest, CommandsGoToTheListCommandsAndMenuEntriesFollowWhetherTheyCanRun)
{
    showMedia({"a.wav", "b.wav", "c.wav"});
    UMatrixView* first = makeView("MediaList");
    UMatrixView* second = makeView("MediaList1");
    // "Select All" through the controller's message entry selects every row of
    // every list, quietly, and leaves the rebuild to the next idle message.
    FMessage selectAll("Interpret");
    // With 1 the message takes over the action's reference, so the test does not release it.
    selectAll.setObject("Action", new GAction("Edit", "Select All"), 1);
    EXPECT_EQ(controller->dispatchMessage(selectAll), 1);
    for (UMatrixView* view : {first, second})
        EXPECT_EQ(selectedRows(view), (std::vector<int32>{0, 1, 2}));
    EXPECT_TRUE(controller->getFlags() & MediaListController::kSelectionPending);
    idle();
    EXPECT_EQ(controller->getSelection()->count(), 3);
    // Entries of a menu: "ShowFamily" needs one medium with a family.
    UMenu menu;
    // Three media are selected and none has a family, so "ShowFamily" is disabled. A command
    // nobody knows still gets its entry, disabled too, which makes the count 4.
    const struct
    {
        const char* category;
        const char* name;
        bool enabled;
    } entries[] = {
        {"Edit", "Select None", true},
        {"MediaList", "ShowFamily", false},
        {"MediaList", "CreateFamily", true},
        {"Media", "Unknown Command", false},
    };
    for (const auto& entry : entries)
        controller->addCommandItem(&menu, entry.category, entry.name, u"entry");
    ASSERT_EQ(menu.getItemCount(), 4);
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(menu.getItem(i)->isEnabled(), entries[i].enabled) << entries[i].name;
    // Anything else is no command of the list.
    FMessage other("Something");
    EXPECT_EQ(controller->dispatchMessage(other), 0);
}

} // namespace

namespace
{

TEST_F(MediaListViewTest, TheListTakesTheSkinsMediaListColours)
{
    UScheme* scheme = UScheme::getDefault();
    ASSERT_NE(scheme, nullptr);
    const UColor select(uint32(0x123456)), stripes(uint32(0xEEF1F5));
    // The colours go in before the view is made. They go into the default scheme, which others use
    // too, so the test takes them out again at the end.
    scheme->setColorEntry("mbMedListMvSelectColor", select);
    scheme->setColorEntry("mbMedListMvStripedRowColor", stripes);
    showMedia({"a.wav"});
    UMatrixView* view = makeView("MediaList");
    // The client's colour 2 is the one for selected rows and colour 8 the one for stripes.
    EXPECT_EQ(view->getMatrixClient()->getColor(2), select);
    EXPECT_EQ(view->getMatrixClient()->getColor(8), stripes);
    scheme->setNamedColor("mbMedListMvSelectColor", nullptr);
    scheme->setNamedColor("mbMedListMvStripedRowColor", nullptr);
}

} // namespace

namespace
{

// A skin whose bitmap fonts draw every letter and digit as a solid block of
// the font's own colour; the bold ones are taller. Its templates hold a
// "MediaList" view naming all four fonts, and views naming only some.
class MediaListBitmapTest : public MediaListViewTest
{
protected:
    struct FontSpec
    {
        const char* name;
        uint32 color;
        int32 height;
    };
    // Tests index this table: 0 and 1 are the normal pair, 2 and 3 the bold one, with the selected
    // font second in each. The four colours differ, so a single pixel tells which font drew it;
    // the heights 6 and 8 tell normal from bold.
    static constexpr FontSpec kFonts[] = {{"lfNormal", 0xFF2040C0, 6},
                                          {"lfSelect", 0xFFC02040, 6},
                                          {"lfBoldNormal", 0xFF20A040, 8},
                                          {"lfBoldSelect", 0xFFA0A020, 8}};

    void SetUp() override
    {
        MediaListViewTest::SetUp();
        // 37 characters at 4 pixels make a picture 148 wide, cut into 37 columns, so a letter is 4
        // pixels wide in each font.
        const std::string chars = "abcdefghijklmnopqrstuvwxyz0123456789.";
        std::string resources;
        for (const FontSpec& font : kFonts)
        {
            const uint32 color = font.color;
            skin.picture(std::string(font.name) + ".png", int32(chars.size()) * 4, font.height,
                         [color](int32, int32) { return color; });
            resources += std::string("<bitmap name=\"") + font.name + "Bitmap\" path=\"" + font.name +
                         ".png\"/>\n<bitmapfont name=\"" + font.name + "\" bitmap=\"" + font.name +
                         "Bitmap\" chars=\"" + chars + "\" columns=\"" + std::to_string(chars.size()) +
                         "\"/>\n";
        }
        auto listTemplate = [](const char* name, const std::string& attributes)
        {
            return std::string("<template name=\"") + name +
                   "\" size=\"0,0,300,160\"><view name=\"MediaList\" size=\"0,0,300,160\" " + attributes +
                   "/></template>\n";
        };
        // These three fonts are the same in all templates; the fourth decides whether the bitmap
        // definition is used. "OneMissing" names a font the resources do not define, and
        // "OneUnnamed" leaves the attribute out.
        const std::string three =
            "bfontNormal=\"lfNormal\" bfontSelect=\"lfSelect\" bfontBoldNormal=\"lfBoldNormal\" ";
        skin.write("skin.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<resources>\n" +
                                   resources + "</resources>\n<templates>\n" +
                                   listTemplate("AllFour", three + "bfontBoldSelect=\"lfBoldSelect\"") +
                                   listTemplate("OneMissing", three + "bfontBoldSelect=\"lfNoSuchFont\"") +
                                   listTemplate("OneUnnamed", three) +
                                   listTemplate("OneEmpty", three + "bfontBoldSelect=\"\"") +
                                   "</templates>\n</skin>\n");
        description = skin.load();
        ASSERT_NE(description, nullptr);
    }
    void TearDown() override
    {
        // The views and the controller that were given the description's nodes go before the
        // description.
        MediaListViewTest::TearDown();
        if (description) description->release();
    }
    FViewNode* listNode(const char* templateName)
    {
        // The node belongs to the description, so callers do not release it; an unknown template
        // gives null.
        FTagNode* found = description->findTemplate(templateName);
        return found ? dynamic_cast<FViewNode*>(found->findChild("MediaList", FViewNode::kView, true))
                     : nullptr;
    }
    // The list view the description's template makes, in a window at the
    // screen's corner.
    UMatrixView* viewOf(const char* templateName, const char* listName = "MediaList")
    {
        FViewNode* node = listNode(templateName);
        if (!node) return nullptr;
        UView* made = controller->createView(listName, node);
        if (!made) return nullptr;
        // The window has the view's size, so a cell's place in the window is its place in the
        // view. It is unlocked below so that draw can paint it on demand.
        auto* window = new UWindow(Veltraxon::Rect(0, 0, 300, 160), u"media");
        window->addView(made);
        window->show();
        window->setUpdateLocked(false);
        windows.push_back(window);
        return static_cast<UMatrixView*>(made);
    }
    Platform::Image draw(UMatrixView* view)
    {
        Platform::Image image;
        // The whole list is invalidated and painted at once, without an event loop. The flush
        // comes before the copy so that drawing still queued gets into the image; without a back
        // buffer the image stays empty.
        view->getMatrixClient()->invalidate();
        UWindow* window = view->getWindow();
        window->updateNow(false);
        Platform::Surface* surface = window->getBackBuffer();
        if (!surface) return image;
        surface->flush();
        surface->toImage(image);
        return image;
    }
    // The leftmost x (window coordinates) in a cell with the colour, -1 when none.
    int32 firstX(const Platform::Image& image, UMatrixView* view, int32 column, int32 row, uint32 color)
    {
        const URect cell = view->getCellRect(column, row);
        Veltraxon::Point corner{cell.left, cell.top};
        view->getMatrixClient()->localToGlobal(corner);
        // Columns of pixels are searched from the left, so the first hit is the leftmost. The
        // answer counts from the cell's edge: a hit at window x 130 in a cell starting at 100
        // gives 30.
        for (int32 x = corner.x; x < corner.x + cell.getWidth(); ++x)
            for (int32 y = corner.y; y < corner.y + cell.getHeight(); ++y)
                if (image.getPixel(x, y) == color) return x - corner.x;
        return -1;
    }

    SkinTesting::SkinFolder skin{"medialistfonts"};
    UIDescription* description = nullptr;
};

// The bold first column in the bold fonts after room for the icon, the other
// columns in the normal ones; the selected row in the selected font of each
// pair.
TEST_F(MediaListBitmapTest, FontsNamedByTheDescriptionDrawTheList)
{
    showMedia({"kick.wav", "snare.wav", "hat.wav"});
    UMatrixView* view = viewOf("AllFour");
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<WzMedia::MediaListBitmapDef*>(view->getDefinition()), nullptr);
    ASSERT_GE(view->getColumnList()->countColumns(), 2);
    const int32 tempo = columnOf(view, "MusicalTempo");
    ASSERT_EQ(columnOf(view, "FileName"), 0);
    ASSERT_GT(tempo, 0);
    // The name and the tempo side by side, the other columns hidden.
    for (int32 i = 0; i < view->getColumnList()->countColumns(); ++i)
    {
        UColumn* column = view->getColumnList()->columnAt(i);
        // Two visible columns of 100 fit into the view's 300, so both are drawn in full.
        column->setWidth(100);
        if (column->getNumber() != 0 && column->getNumber() != tempo)
            column->setFlags(column->getFlags() & ~uint32(UColumn::visible));
    }
    view->setSelectedRow(1);
    const Platform::Image image = draw(view);
    ASSERT_FALSE(image.isEmpty());
    for (int32 row = 0; row < 3; ++row)
    {
        SCOPED_TRACE(row);
        const bool selected = row == 1;
        // The name has to show the bold font of its row's state and neither the other bold font
        // nor the normal one of that state: row 1 looks for colour 3 and for no trace of 2 or 1.
        const int32 name = firstX(image, view, 0, row, kFonts[selected ? 3 : 2].color);
        // The offset counts from the cell's edge, so this says that the letters begin after the
        // icon's room.
        EXPECT_GE(name, WzMedia::MediaListBitmapDef::kIconSpace);
        EXPECT_EQ(firstX(image, view, 0, row, kFonts[selected ? 2 : 3].color), -1);
        EXPECT_EQ(firstX(image, view, 0, row, kFonts[selected ? 1 : 0].color), -1);
        EXPECT_GE(firstX(image, view, tempo, row, kFonts[selected ? 1 : 0].color), 0);
        EXPECT_EQ(firstX(image, view, tempo, row, kFonts[selected ? 0 : 1].color), -1);
        EXPECT_EQ(firstX(image, view, tempo, row, kFonts[selected ? 3 : 2].color), -1);
    }
    // An empty answer means that the picture matches the reference.
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_ORLIN_TEST_DATA, "medialist-bitmapfonts"),
              "");
}

TEST_F(MediaListBitmapTest, WithoutAllFourFontsTheListIsDrawnByItsHandlers)
{
    const struct
    {
        const char* templateName;
        const char* listName;
    } cases[] = {{"OneMissing", "MediaList1"}, {"OneUnnamed", "MediaList2"}, {"OneEmpty", "MediaList3"}};
    // Each case takes a list number of its own, because a list that is shown already is given no
    // second view.
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.templateName);
        UMatrixView* view = viewOf(entry.templateName, entry.listName);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(dynamic_cast<WzMedia::MediaListBitmapDef*>(view->getDefinition()), nullptr);
        EXPECT_TRUE(view->getDefinition()->isA("WzMedia::MediaListDef"));
    }
    // A node made by code has no description to find fonts in.
    WzMedia::MediaListBitmapDef bare(controller, 0);
    FViewNode node(0, "MediaList", "", URect(0, 0, 300, 160));
    node.setAttribute("bfontNormal", "lfNormal");
    EXPECT_FALSE(bare.init(&node));
    EXPECT_FALSE(bare.init(nullptr));
    // The success comes first, so that the failure after it can show that fonts already held are
    // given up: getFont then has none left.
    EXPECT_TRUE(bare.init(listNode("AllFour")));
    EXPECT_FALSE(bare.init(listNode("OneMissing")));
    EXPECT_EQ(bare.getFont(WzMedia::MediaListBitmapDef::kNormal), nullptr);
}

TEST_F(MediaListBitmapTest, TextHeightAndWidthAreTheBoldNormalFontsWhenBoldElseTheNormalOnes)
{
    WzMedia::MediaListBitmapDef definition(controller, 0);
    // init works on the node alone; the definition needs no view for it.
    ASSERT_TRUE(definition.init(listNode("AllFour")));
    EXPECT_EQ(definition.textHeight(0, false), kFonts[0].height);
    EXPECT_EQ(definition.textHeight(0, true), kFonts[2].height);
    // Widths through the definition's measuring slot, which a column's
    // handler asks (the rating lays its stars out by it): the bitmap fonts'
    // 4 pixels a letter, where the base would measure in the scheme's font
    // (and answers 0 outside a view).
    UMatrixDef& slot = definition;
    // Four letters of 4 pixels each make 16, in bold as well: the bold font is taller, not wider.
    EXPECT_EQ(slot.getTextWidth(u"kick", false), 16);
    EXPECT_EQ(slot.getTextWidth(u"kick", true), 16);
    EXPECT_EQ(slot.getTextWidth(nullptr, true), 0);
    WzMedia::MediaListBitmapDef bare(controller, 0);
    EXPECT_EQ(static_cast<UMatrixDef&>(bare).getTextWidth(u"kick", false), 0) << "without fonts";
}

// It answers as its base does, and its clone is a plain definition of the
// same controller, list and click state that outlives the original.
TEST_F(MediaListBitmapTest, TheVariantIsAMediaListDefAndClonesIntoAPlainOne)
{
    showMedia({"a.wav", "b.wav"});
    UMatrixView* view = viewOf("AllFour");
    ASSERT_NE(view, nullptr);
    auto* original = static_cast<MediaListDef*>(view->getDefinition());
    EXPECT_STREQ(original->className(), "WzMedia::MediaListDef");
    EXPECT_TRUE(original->isTypeOf("WzMedia::MediaListDef"));
    EXPECT_TRUE(original->isA("WzMedia::MediaListDef"));
    EXPECT_TRUE(original->isA("UMatrixDef"));
    // The variant does not answer to its own name, so dynamic_cast is how these tests tell it from
    // a plain definition.
    EXPECT_FALSE(original->isA("WzMedia::MediaListBitmapDef"));
    // Leaves row 1 and column 0 as the last click, the values the clone has to carry.
    click(view, 0, 1, 5'000'000);

    CmObject* copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dynamic_cast<WzMedia::MediaListBitmapDef*>(copy), nullptr);
    auto* plain = dynamic_cast<MediaListDef*>(copy);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->className(), "WzMedia::MediaListDef");
    EXPECT_EQ(plain->getController(), controller);
    EXPECT_EQ(plain->getListNumber(), 0);
    EXPECT_EQ(plain->getLastClickRow(), 1);
    EXPECT_EQ(plain->getLastClickColumn(), 0);

    plain->releaseRef();

    // The copy holds the controller of its own: the original and every other
    // reference may go first.
    auto* own = new MediaListController;
    auto* variant = new WzMedia::MediaListBitmapDef(own, 2);
    ASSERT_TRUE(variant->init(listNode("AllFour")));
    auto* kept = static_cast<MediaListDef*>(variant->clone());
    // The test gives up the original and then its own reference to the controller. The clone's is
    // the last one left, so the calls below would touch freed memory if it held none.
    variant->releaseRef();
    own->releaseRef();
    EXPECT_EQ(kept->getController(), own);
    EXPECT_EQ(kept->getController()->getMediaList(), nullptr);
    EXPECT_EQ(kept->getListNumber(), 2);
    kept->releaseRef();
}

} // namespace
