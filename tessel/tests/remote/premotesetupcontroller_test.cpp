// The command page of a remote's setup: column widths, the category and
// command menus editing the stored assignments, the reset behind its alert,
// and the container passing "Apply" to its pages.
#include "remotetesting.h"

#include "base/messages/fmessage.h"
#include "gui/dialogs/ualert.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "remote/premote.h"
#include "remote/premotecontrol.h"
#include "remote/premotesetupcontroller.h"
#include "remote/remotetext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace RemoteTesting;
using RemoteText::utf8Of;
using Veltraxon::String;

namespace
{

// A remote with three command buttons. Each button takes three strings of the table: its name, its
// category and its command. "Spare" has the last two empty and so starts without an assignment.
class CsButtonRemote : public PRemote
{
public:
    explicit CsButtonRemote(const char8* name) : PRemote(name)
    {
        static const char8* const table[] = {"Play", "Transport", "Start", "Spare", "", "", "Undo", "Edit", "Undo"};
        // Done in the constructor body because the buttons array doesn't exist yet while the base
        // constructor runs.
        addCommandButtons(buttons, table, 3);
    }
    PRemoteCommandButton buttons[3];
};

using Assignment = std::pair<std::string, std::string>;

// What the user picks in the next pop-ups: the entry with that title, or
// nothing (cancel) for an empty text; each pop-up's titles are kept.
struct MenuPlayer
{
    // Used up from the front, one for each pop-up. Once the list is empty, further pop-ups are
    // cancelled.
    std::vector<std::u16string> picks;
    std::vector<std::vector<std::u16string>> shown;
    // Runs parallel to the titles: checked[n][i] is the mark of the entry titled shown[n][i].
    std::vector<std::vector<bool>> checked;
    UMenu::PopupRunner before;

    // The installed runner captures this object's address, so a player must stay where it was
    // built, and its destructor has to put the former runner back before the address goes stale.
    MenuPlayer()
    {
        before = UMenu::setPopupRunner(
            [this](UMenu& menu, const UPoint&) -> int32
            {
                std::vector<std::u16string> titles;
                std::vector<bool> marks;
                int32 answer = -1;
                // This is a copy, so erasing the front element on the next line leaves it intact.
                const std::u16string pick = picks.empty() ? u"" : picks.front();
                if (!picks.empty()) picks.erase(picks.begin());
                for (int32 i = 0; i < menu.getItemCount(); ++i)
                {
                    UCommandMenuItem* item = menu.getItem(i);
                    // An item's text may be null, which a string can't be built from; it is
                    // recorded as an empty title.
                    const std::u16string title(item->getTitle().text16() ? item->getTitle().text16() : u"");
                    titles.push_back(title);
                    marks.push_back(item->isChecked());
                    // The answer is the item's tag, not its position. The loop runs on after a
                    // match so that the full list of titles is recorded.
                    if (!pick.empty() && title == pick) answer = item->getTag();
                }
                shown.push_back(titles);
                checked.push_back(marks);
                return answer;
            });
    }
    ~MenuPlayer() { UMenu::setPopupRunner(before); }
};

// Answers alerts with a fixed button while it lives. The presenter is a plain function without an
// object, so the answer and the count sit in static variables and two instances at once would
// share them.
struct AlertAnswer
{
    static int32& answer()
    {
        static int32 value = 0;
        return value;
    }
    static int32& asked()
    {
        static int32 value = 0;
        return value;
    }
    static int32 present(const FAlertRequest&)
    {
        ++asked();
        return answer();
    }
    // The former presenter is saved as the new one goes in, and the destructor restores it. The
    // count restarts at zero, so a test block counts just its own alerts.
    explicit AlertAnswer(int32 button) : before(UAlert::setPresenter(&present))
    {
        answer() = button;
        asked() = 0;
    }
    ~AlertAnswer() { UAlert::setPresenter(before); }
    UAlert::Presenter before;
};

class CommandPage : public RemoteStudioTest
{
protected:
    void SetUp() override
    {
        RemoteStudioTest::SetUp();
        GCommandManager& manager = GCommandManager::instance();
        manager.addCommand("Transport", "Start", u"Start");
        manager.addCommand("Transport", "Stop", u"Stop");
        manager.addCommand("Edit", "Undo", u"Undo");
        // Assignments are stored under the remote's name, so a unique name keeps those of one test
        // out of the next.
        name = uniqueName("Command Page Remote");
        remote = new CsButtonRemote(name.c_str());
        remote->activatePorts();
        controller = new PRemoteSetupController(remote);
        matrix = controller->createCommandMatrix(URect(0, 0, 300, 200));
        definition = static_cast<PCommandListDef*>(matrix->getDefinition());
    }
    void TearDown() override
    {
        matrix->releaseRef();
        controller->releaseRef();
        remote->deactivatePorts();
        remote->releaseRef();
        RemoteStudioTest::TearDown();
    }

    Assignment stored(const char8* button)
    {
        CmObject* object = PStudio::getPreferenceObject(name.c_str(), button, "CmObject");
        if (!object || !object->isA("PCommandDesc")) return {"<none>", "<none>"};
        auto* desc = static_cast<PCommandDesc*>(object);
        return {utf8Of(desc->category), utf8Of(desc->command)};
    }
    std::string cell(int32 column, int32 row) { return utf8Of(definition->getCellText(column, row)); }
    // Calls the list definition as a click would, with the cell's own rectangle. Column 1 opens
    // the category menu and column 2 the command menu.
    void click(int32 column, int32 row) { definition->cellClicked(matrix->getCellRect(column, row), column, row, false); }

    std::string name;
    CsButtonRemote* remote = nullptr;
    PRemoteSetupController* controller = nullptr;
    UMatrixView* matrix = nullptr;
    PCommandListDef* definition = nullptr;
};

} // namespace

// The division drops the fraction: for 100, 4/14 gives 28.57 and so 28, and 5/14 gives 35.71 and
// so 35. The three then add up to 98, so a small rest of the width can stay unused.
TEST(PRemoteSetupController, ColumnsTakeFourFiveAndFiveFourteenthsOfTheUsableWidth)
{
    struct Case
    {
        int32 usable;
        int32 widths[3];
    };
    for (const Case& c : {Case{140, {40, 50, 50}}, Case{100, {28, 35, 35}}, Case{13, {3, 4, 4}}})
    {
        int32 widths[3] = {};
        PRemoteSetupController::columnWidths(c.usable, widths);
        EXPECT_EQ(widths[0], c.widths[0]) << c.usable;
        EXPECT_EQ(widths[1], c.widths[1]) << c.usable;
        EXPECT_EQ(widths[2], c.widths[2]) << c.usable;
    }
}

TEST_F(CommandPage, TheListHasARowPerButtonAndColumnsOfTheFramesUsableWidth)
{
    EXPECT_EQ(matrix->getRowCount(), 3);
    // 300 is the width of the frame SetUp gave the matrix; the scroll bar and three more pixels
    // come off before the columns share the rest.
    const int32 usable = 300 - UScheme::current()->getMetric(UScheme::kScrollBarWidth) - 3;
    int32 widths[3];
    PRemoteSetupController::columnWidths(usable, widths);
    UColumnList* columns = matrix->getColumnList();
    ASSERT_EQ(columns->countColumns(), 3);
    for (int32 i = 0; i < 3; ++i) EXPECT_EQ(columns->columnAt(i)->getWidth(), widths[i]) << i;
    EXPECT_EQ(controller->findValue("resetAssignment")->getTag(), PRemoteSetupController::kResetTag);
    EXPECT_EQ(controller->findValue("other"), nullptr);

    // Cells: the name always, category and command title from the pool.
    EXPECT_EQ(cell(0, 0), "Play");
    EXPECT_EQ(cell(1, 0), "Transport");
    EXPECT_EQ(cell(2, 0), "Start");
    EXPECT_EQ(cell(0, 1), "Spare");
    EXPECT_EQ(cell(1, 1), "");
    EXPECT_EQ(cell(2, 1), "");
    String rowName;
    EXPECT_TRUE(definition->getRowName(2, rowName));
    EXPECT_EQ(utf8Of(rowName), "Undo");
    // Rows count from zero, so 3 is the first row past the three buttons.
    EXPECT_FALSE(definition->getRowName(3, rowName));
}

TEST_F(CommandPage, ACategoryForAButtonWithoutAssignmentStoresOneWithAnEmptyCommand)
{
    // Puts an object of the wrong class where the assignment belongs. The page has to treat it as
    // no assignment and replace it, not cast it.
    PStudio::setPreferenceObject(name.c_str(), "Spare", new CmString("not an assignment"));
    MenuPlayer player;
    player.picks = {u"Transport"};
    click(1, 1);
    ASSERT_EQ(player.shown.size(), 1u);
    EXPECT_EQ(player.shown[0].front(), u"Not Assigned");
    EXPECT_EQ(stored("Spare"), (Assignment{"Transport", ""}));
    EXPECT_EQ(cell(1, 1), "Transport");
    EXPECT_EQ(cell(2, 1), "");

    // Now the command menu lists the category's commands.
    player.picks = {u"Stop"};
    click(2, 1);
    ASSERT_EQ(player.shown.size(), 2u);
    // "Undo" is missing because it belongs to the category "Edit".
    EXPECT_EQ(player.shown[1], (std::vector<std::u16string>{u"Start", u"Stop"}));
    EXPECT_EQ(stored("Spare"), (Assignment{"Transport", "Stop"}));
    EXPECT_EQ(cell(2, 1), "Stop");
}

TEST_F(CommandPage, NotAssignedEmptiesBothFieldsAndKeepsTheStoredObject)
{
    // Kept to compare the address later: the two fields are emptied inside the same object, not in
    // a new one.
    CmObject* before = PStudio::getPreferenceObject(name.c_str(), "Play", "CmObject");
    MenuPlayer player;
    player.picks = {u"Not Assigned"};
    click(1, 0);
    ASSERT_EQ(player.checked.size(), 1u);
    // "Not Assigned" unchecked, the stored category checked.
    EXPECT_FALSE(player.checked[0][0]);
    EXPECT_EQ(stored("Play"), (Assignment{"", ""}));
    EXPECT_EQ(PStudio::getPreferenceObject(name.c_str(), "Play", "CmObject"), before);
    EXPECT_EQ(cell(2, 0), "");

    // Without a known category no command menu opens; a cancelled category
    // menu changes nothing.
    click(2, 0);
    // Still one menu in the record, so the click on the command column opened none.
    EXPECT_EQ(player.shown.size(), 1u);
    player.picks = {u""};
    click(1, 0);
    EXPECT_TRUE(player.checked[1][0]) << "an empty category checks \"Not Assigned\"";
    EXPECT_EQ(stored("Play"), (Assignment{"", ""}));
}

TEST_F(CommandPage, ResetAfterTheAlertRestoresEveryFactoryAssignmentAndCancelChangesNothing)
{
    // Replaces the factory assignment of "Play", Transport and Start, so that a reset has
    // something to undo.
    auto* edited = new PCommandDesc;
    edited->category.assign("Edit");
    edited->command.assign("Undo");
    PStudio::setPreferenceObject(name.c_str(), "Play", edited);
    matrix->takeDirtyRows();
    UValue* reset = controller->findValue("resetAssignment");
    {
        AlertAnswer cancel(2);
        reset->editValue(1);
        // The idle pass comes before the count so that an alert raised with a delay is counted as
        // well.
        idlePass();
        EXPECT_EQ(AlertAnswer::asked(), 1);
        EXPECT_EQ(stored("Play"), (Assignment{"Edit", "Undo"}));
        // Puts the value back to 0, which makes the next editValue(1) a fresh press.
        reset->editValue(0);
        idlePass();
        EXPECT_EQ(AlertAnswer::asked(), 1) << "releasing the button asks nothing";
    }
    {
        AlertAnswer confirm(1);
        reset->editValue(1);
        idlePass();
        EXPECT_EQ(AlertAnswer::asked(), 1);
        EXPECT_EQ(stored("Play"), (Assignment{"Transport", "Start"}));
        // "Undo" was not edited and must come through the reset with its factory assignment.
        EXPECT_EQ(stored("Undo"), (Assignment{"Edit", "Undo"}));
        EXPECT_EQ(cell(2, 0), "Start");
    }
}

namespace
{
// A page that notes when "Apply" reaches it.
class ApplyPage : public UView
{
public:
    // The log is held by reference and shared by both pages, so it shows the order between them.
    // It must outlive the pages.
    ApplyPage(std::vector<std::string>& log, const char8* name) : UView(URect(0, 0, 10, 10)), log(log), name(name) {}
    // Returns false even for "Apply", so the true that the container reports is its own answer,
    // and the message travels on to the next page.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("Apply")) log.push_back(name);
        return false;
    }
    std::vector<std::string>& log;
    std::string name;
};

// Records the code of every update it receives, so a repeated notification would show as a second
// entry.
struct ChangeCounter : CmObject
{
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};
} // namespace

// The pages are added as ports, then commands, and the log must read the other way round. A
// message other than "Apply" makes the container answer false.
TEST(PRemoteContainerView, ApplyReachesTheLastPageFirstAndPageChangesArePassedOn)
{
    std::vector<std::string> log;
    auto* container = new PRemoteContainerView(URect(0, 0, 100, 100));
    auto* ports = new ApplyPage(log, "ports");
    auto* commands = new ApplyPage(log, "commands");
    container->addView(ports);
    container->addView(commands);
    FMessage apply("Apply");
    EXPECT_TRUE(container->notify(apply));
    EXPECT_EQ(log, (std::vector<std::string>{"commands", "ports"}));
    FMessage other("Cancel");
    EXPECT_FALSE(container->notify(other));

    ChangeCounter counter;
    container->addDependent(&counter);
    commands->changed(1);
    // Runs an idle round first, so that a change passed on with a delay has arrived. Exactly one
    // code must reach the container's dependent.
    UController::instance().idle();
    EXPECT_EQ(counter.codes, (std::vector<int32>{1}));
    // The counter lives on the stack, so it is taken off the container before either of them goes.
    container->removeDependent(&counter);
    container->releaseRef();
}
