// The header column over a project built in code: one row per entry laid out
// by the list's height scale, clicks that select, extend and toggle, a double
// click below the rows that adds a track, header drags that reorder tracks
// (into a folder, before it, refused onto the dragged set) as one undoable
// step with the insertion mark the feedback draws, Tab between the rows' name
// fields, the header area's context menu and a resize with "adjustHeight".

#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "base/components/fcomponentregistry.h"
#include "base/containers/cmarray.h"
#include "editors/tracklist/ptrackview.h"
#include "model/contexts/mcontext.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/graphics/udrawport.h"
#include "gui/menus/umenu.h"
#include "gui/views/usprite.h"
#include "model/commands/mcommand.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"

using namespace TrackListTesting;

namespace
{

// Records the "AddTrack" commands the column fires.
class TrackColumnCommandSink : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret") && !message.isMessage("CanInterpret")) return false;
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action) return false;
        const Veltraxon::String category(action->getCategory());
        if (!(category == "AddTrack")) return false;
        if (message.isMessage("Interpret"))
            fired.push_back(std::string(Veltraxon::String(action->getName()).text8()));
        return GCommandManager::answer(message, 1);
    }
    std::vector<std::string> fired;
};

std::vector<std::string> trackColumnMenuTitles(UMenu& menu)
{
    std::vector<std::string> out;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        out.push_back(item->isSeparator()
                          ? std::string("-")
                          : std::string(Veltraxon::String(item->getTitle().text16()).text8()));
    }
    return out;
}

// A track whose factory makes a track view for states 0 and 1, so that its
// entry notes a change of state, and the header rows of the test tracks.
class RowSwapTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(RowSwapTrack, TestTrack)

    RowSwapTrack(MDataNode* node, MTrack* data) : TestTrack(node, data) {}
    RowSwapTrack(const RowSwapTrack& other) = default;
};

class RowSwapFactory : public TestControlsFactory
{
    CM_DECLARE_CLASS_IDENTITY(RowSwapFactory, TestControlsFactory)

    explicit RowSwapFactory(MTrackEvent* track) : TestControlsFactory(track) {}
    RowSwapFactory(const RowSwapFactory&) = delete;
    ~RowSwapFactory() override
    {
        if (view) view->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }
    Veltraxon::IEditUnit* createView(int32, MContext* context) override
    {
        if (view) view->releaseRef();
        view = new PTrackView(track, context);
        view->addRef();
        return view;
    }
    UView* getView() override
    {
        if (view) view->retain();
        return view;
    }
    PTrackView* view = nullptr;
};

CmObject* trackColumnCreateRowSwapFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* object = dynamic_cast<CmObject*>(context);
    return new RowSwapFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                   : nullptr);
}

} // namespace

class TrackColumnTest : public TrackListTest
{
};

TEST_F(TrackColumnTest, RowsFollowTheListAndTheHeightScale)
{
    TestTrack* a = addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    open();
    ASSERT_EQ(list->count(), 3);
    ASSERT_EQ(column->countRows(), 3);
    // Every row is exactly where its track is in the event area.
    int32 y = 0;
    for (int32 i = 0; i < 3; ++i)
    {
        ASSERT_NE(row(i), nullptr);
        EXPECT_EQ(row(i)->getFrameRect().top, y) << i;
        EXPECT_EQ(row(i)->getFrameRect().getHeight(), entry(i)->getHeight()) << i;
        EXPECT_EQ(entry(i)->getTrackControls(), row(i)) << "the row registered with its entry";
        y += entry(i)->getHeight();
    }
    // A column without any selection selects its first track.
    EXPECT_EQ(selectedRows(), (std::vector<int32>{0}));
    // A height change moves the rows below.
    entry(0)->setRows(4, false);
    list->updateLayout(true);
    EXPECT_EQ(row(0)->getFrameRect().getHeight(), 2 + 4 * 17);
    EXPECT_EQ(row(1)->getFrameRect().top, 2 + 4 * 17);
    // The column is as high as its rows plus one default row, at least the
    // scroll view.
    EXPECT_GE(column->getHeight(), kVisibleHeight);
    // An entry that leaves the list takes its row with it.
    list->removeEntriesOf(a);
    settle();
    EXPECT_EQ(column->countRows(), 2);
    EXPECT_EQ(list->findEntry(a), nullptr);
    EXPECT_EQ(row(0)->getFrameRect().top, 0) << "the rows below move up";
}

// An entry whose edit state changed gets a row of the new kind in place of
// its old one, not beside it.
TEST_F(TrackColumnTest, AnEntryWhoseEditStateChangedGetsOneRowOfTheNewKind)
{
    static bool registered = false;
    if (!registered)
        registered = FComponentRegistry::instance()->registerComponent(
            EditUnitFactory::kCategory, "RowSwapTrack", 0x7FFFFFFF, trackColumnCreateRowSwapFactory);
    addTrack(u"A");
    auto* content = new MListNode(u"B");
    auto* data = new MTrack;
    auto* swapping = new RowSwapTrack(content, data);
    content->releaseRef();
    data->releaseRef();
    swapping->setName(u"B");
    insertTrack(top(), swapping);
    attachController(swapping);
    addTrack(u"C");
    open();
    UView* before = row(1);
    ASSERT_NE(before, nullptr);
    before->retain();
    ASSERT_TRUE(entry(1)->setEditState(1));
    list->updateLayout(false);
    list->changed(0);
    settle();
    EXPECT_EQ(column->countRows(), 3);
    EXPECT_EQ(column->countSubViews(), 3) << "the old row went";
    EXPECT_NE(row(1), before);
    EXPECT_EQ(before->getParent(), nullptr);
    int32 rowsOfEntry = 0;
    for (int32 i = 0; i < entry(1)->countViews(); ++i)
        if (entry(1)->getViewAt(i)->isA("PTrackControls")) ++rowsOfEntry;
    EXPECT_EQ(rowsOfEntry, 1);
    before->releaseRef();
}

TEST_F(TrackColumnTest, ClicksSelectShiftExtendsCommandToggles)
{
    for (const char16* name : {u"1", u"2", u"3", u"4", u"5", u"6"})
        addTrack(name);
    open();
    click(rowPoint(3));
    EXPECT_EQ(selectedRows(), (std::vector<int32>{3})) << "a click selects one track";
    selectOnly(1);
    click(rowPoint(4), UController::kShift);
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1, 2, 3, 4})) << "Shift extends from the first selected";
    click(rowPoint(2), UController::kCommand);
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1, 3, 4})) << "Command deselects a selected track";
    click(rowPoint(5), UController::kCommand);
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1, 3, 4, 5})) << "Command adds an unselected one";
    click(rowPoint(3));
    EXPECT_EQ(selectedRows(), (std::vector<int32>{3})) << "a plain click on a selected track reduces to it";
}

TEST_F(TrackColumnTest, ADoubleClickBelowTheRowsAddsADefaultTrack)
{
    addTrack(u"Only");
    open();
    TrackColumnCommandSink sink;
    GCommandManager::instance().addHandler(&sink);
    const Veltraxon::Point below(50, entry(0)->getHeight() + 20);
    click(below);
    EXPECT_TRUE(sink.fired.empty()) << "a single click into empty space does nothing";
    click(below, 0, true);
    GCommandManager::instance().removeHandler(&sink);
    EXPECT_EQ(sink.fired, (std::vector<std::string>{"Default"}));
}

TEST_F(TrackColumnTest, DroppingOnAFolderRowAboveMovesIntoItOrBeforeIt)
{
    TestFolder* folder = addFolder(u"F");
    folder->setExpanded(true, false);
    addTrack(u"Inner", folder->getChildNode());
    addTrack(u"X");
    TestTrack* moved = addTrack(u"Y");
    open();
    ASSERT_EQ(list->count(), 4); // F, Inner, X, Y
    const int32 yIndex = list->indexOfTrack(moved);
    selectOnly(yIndex);
    int32 folderTop = 0, folderBottom = 0;
    column->getRowBounds(0, folderTop, folderBottom);
    // The lower half of a folder above the dragged track: into the folder,
    // at its top; one undoable step.
    EXPECT_EQ(column->reorder(moved, folderBottom - 2), 1);
    EXPECT_EQ(trackNames(folder->getChildNode()), (std::vector<std::u16string>{u"Y", u"Inner"}));
    EXPECT_EQ(trackNames(top()), (std::vector<std::u16string>{u"F", u"X"}));
    root->getActionHistory()->undo();
    EXPECT_EQ(trackNames(top()), (std::vector<std::u16string>{u"F", u"X", u"Y"}));
    list->rebuild();
    settle();
    // The upper half: before the folder.
    column->getRowBounds(0, folderTop, folderBottom);
    EXPECT_EQ(column->reorder(moved, folderTop + 2), 1);
    EXPECT_EQ(trackNames(top()), (std::vector<std::u16string>{u"Y", u"F", u"X"}));
}

TEST_F(TrackColumnTest, AFolderDroppedOnItsOwnTrackIsRefusedWithTheRefusalMark)
{
    TestFolder* folder = addFolder(u"F");
    folder->setExpanded(true, false);
    addTrack(u"Inner", folder->getChildNode());
    addTrack(u"X");
    open();
    selectOnly(0);
    const Veltraxon::Point inner = rowPoint(1);
    EXPECT_EQ(column->reorder(folder, inner.y), 0);
    EXPECT_EQ(trackNames(top()), (std::vector<std::u16string>{u"F", u"X"}));
    PTrackReorderFeedback feedback(folder, column);
    feedback.begin(inner);
    EXPECT_EQ(feedback.getMark(), PTrackReorderFeedback::kRefusalMark);
    feedback.moveTo(Veltraxon::Point(10, rowPoint(2).y + 4));
    EXPECT_EQ(feedback.getMark(), PTrackReorderFeedback::kLineMark);
    int32 xTop = 0, xBottom = 0;
    column->getRowBounds(2, xTop, xBottom);
    EXPECT_EQ(feedback.getMarkY(), xBottom) << "below the middle of a row after the track: its bottom";
    feedback.end();
    EXPECT_EQ(feedback.getOverlay(), nullptr);
}

TEST_F(TrackColumnTest, TheMarksLookAsTheReferences)
{
    // Refusal: 2 pixels of colour 12; line: 4 pixels of colour 15 with
    // colour 17 inset by one pixel; folder: an arrow of colour 15.
    for (auto [mark, name] : {std::pair{PTrackReorderFeedback::kRefusalMark, "tracklist-mark-refusal"},
                              std::pair{PTrackReorderFeedback::kLineMark, "tracklist-mark-line"},
                              std::pair{PTrackReorderFeedback::kFolderMark, "tracklist-mark-folder"}})
    {
        SCOPED_TRACE(name);
        makeWindow();
        auto* view = new UView(URect(0, 0, 60, 20));
        window->addView(view);
        window->show();
        Platform::Surface* surface = window->getBackBuffer();
        surface->fill(0xFFFFFFFF);
        {
            UDrawPort port(view);
            PTrackReorderFeedback::drawMark(port, URect(0, 0, 60, 20), mark);
        }
        surface->flush();
        Platform::Image whole;
        ASSERT_TRUE(surface->toImage(whole));
        Platform::Image picture;
        ASSERT_TRUE(picture.allocate(60, 20));
        for (int32 y = 0; y < 20; ++y)
            std::memcpy(picture.getRow(y), whole.getRow(y), 60 * 4);
        EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, name), "");
        window->removeView(view);
        view->releaseRef();
    }
}

TEST_F(TrackColumnTest, TabMovesToTheNextNameFieldAndStaysAtTheLast)
{
    addTrack(u"A");
    addTrack(u"B");
    addTrack(u"C");
    open();
    auto nameField = [&](int32 index)
    {
        CmArray controls;
        controls.ownership = 0;
        row(index)->findViewsOfClass("UControl", controls, true);
        for (int32 i = 0; i < controls.count(); ++i)
        {
            auto* control = static_cast<UControl*>(controls.at(i));
            if (control->getValue() == controllerOf(entry(index)->getTrack())->getValue("name"))
                return static_cast<UView*>(control);
        }
        return static_cast<UView*>(nullptr);
    };
    ASSERT_NE(nameField(0), nullptr);
    EXPECT_EQ(column->getNextFocus(nameField(0), true), nameField(1));
    EXPECT_EQ(column->getNextFocus(nameField(1), true), nameField(2));
    EXPECT_EQ(column->getNextFocus(nameField(2), true), nameField(2)) << "the last row keeps it";
    EXPECT_EQ(column->getNextFocus(nameField(1), false), nameField(0));
    EXPECT_EQ(column->getNextFocus(nameField(0), false), nameField(0));
    EXPECT_EQ(column->getNextFocus(row(0), true), nullptr) << "only from a name field";
}

TEST_F(TrackColumnTest, TheAddTrackItemsPutAudioInstrumentAndMidiFirst)
{
    addTrack(u"A");
    open();
    FComponentRegistry* registry = FComponentRegistry::instance();
    std::vector<std::string> registered;
    for (int32 i = 0; i < registry->countComponents("Track Class"); ++i)
        registered.push_back(registry->getComponentName("Track Class", i));
    auto* menu = new UMenu;
    FMessage message("ContextMenu");
    message.setObject("Menu", menu, 0);
    message.setObject("Where", new UPoint(50, list->getTotalHeight() + 30), 1);
    EXPECT_EQ(GCommandManager::ask(column, message), 2);
    std::vector<std::string> commands;
    int32 firstSeparator = -1;
    for (int32 i = 0; i < menu->getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu->getItem(i);
        if (item->isSeparator())
        {
            if (firstSeparator < 0) firstSeparator = i;
            continue;
        }
        if (Veltraxon::String(item->getCommandCategory()) == "AddTrack")
            commands.push_back(std::string(Veltraxon::String(item->getCommandName()).text8()));
    }
    // The three kinds first, in registry order, then a separator, then the
    // others in registry order.
    std::vector<std::string> expected;
    for (const std::string& name : registered)
        if (name == "Audio" || name == "Instrument" || name == "MIDI") expected.push_back(name);
    const size_t firstGroup = expected.size();
    for (const std::string& name : registered)
        if (name != "Audio" && name != "Instrument" && name != "MIDI") expected.push_back(name);
    EXPECT_EQ(commands, expected) << testing::PrintToString(trackColumnMenuTitles(*menu));
    if (firstGroup > 0 && firstGroup < expected.size())
    {
        EXPECT_EQ(firstSeparator, int32(firstGroup));
    }
    menu->releaseRef();

    // On a row the items go into an "Add Track" sub-menu at the top.
    auto* onRow = new UMenu;
    FMessage rowMessage("ContextMenu");
    rowMessage.setObject("Menu", onRow, 0);
    const Veltraxon::Point inside = rowPoint(0);
    rowMessage.setObject("Where", new UPoint(inside.x, inside.y), 1);
    EXPECT_EQ(GCommandManager::ask(column, rowMessage), 2);
    ASSERT_GE(onRow->getItemCount(), 2);
    EXPECT_NE(onRow->getItem(0)->getSubMenu(), nullptr);
    EXPECT_TRUE(onRow->getItem(1)->isSeparator());
    onRow->releaseRef();
}

TEST_F(TrackColumnTest, WithAdjustHeightAResizeScalesTheRowsToFillTheParent)
{
    addTrack(u"A");
    addTrack(u"B");
    collection = new PTrackListCollection;
    list = new PTrackList(root, -1);
    collection->addTrackList(list);
    // Unsnapped: the heights are whole pixels, not whole rows.
    list->setSnapped(false);
    auto* holder = new UView(URect(0, 0, kColumnWidth, 100));
    makeWindow();
    window->addView(holder);
    column = new PTrackControlList(URect(0, 0, kColumnWidth, 100), list);
    column->retain();
    column->setAdjustHeight(true);
    column->setHeightScale(list->getHeightScale());
    column->setAttachment(UView::kAttachAll);
    column->setSizeFollows(true);
    holder->addView(column);
    window->show();
    column->update(list, 0);
    settle();
    holder->setFrameRect(URect(0, 0, kColumnWidth, 200), true);
    settle();
    EXPECT_EQ(entry(0)->getHeight() + entry(1)->getHeight(), 200);
    EXPECT_EQ(column->computeHeight(), 200) << "no extra room with adjustHeight";
}
