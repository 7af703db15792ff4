// The workspace organizer built from a real template and its name dialog.

#include "gui/dialogs/uwindowmanagercontroller.h"

#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/dialogs/ualert.h"
#include "gui/menus/umenu.h"
#include "gui/text/utextedit.h"
#include "testsupport/skintemplate.h"

#include "../windows/windowmanagertesting.h"

#include <string>
#include <utility>
#include <vector>

namespace
{

// The names are the ones the controller's createView knows, and the frames are left, top, right
// and bottom, the same as in the fixture's nodes.
constexpr const char* kOrganizerBody = "<view name='Body' size='0,0,400,300'>"
                                       "<view name='workspaceList' size='0,0,300,120'/>"
                                       "<view name='layoutList' size='0,130,300,250'/>"
                                       "</view>";

// Builds the organizer's two lists directly through the controller's createView, without a window;
// just the test that opens the organizer uses the template above.
class OrganizerTest : public WindowManagerTesting::WindowManagerFixture
{
protected:
    void SetUp() override
    {
        WindowManagerFixture::SetUp();
        previousPresenter = UAlert::setPresenter(&countAlert);
        alerts = 0;
        controller = new UWindowManagerController;
        workspaces = controller->createView("workspaceList", node("workspaceList", URect(0, 0, 300, 120)));
        layouts = controller->createView("layoutList", node("layoutList", URect(0, 130, 300, 250)));
    }
    void TearDown() override
    {
        // A pop-up runner can refer to a finished test's locals, so it is removed first.
        UMenu::setPopupRunner(nullptr);
        if (workspaces) workspaces->releaseRef();
        if (layouts) layouts->releaseRef();
        // The views go before the controller that made them, and the nodes last, since the
        // controller was given pointers to them.
        controller->releaseRef();
        for (FViewNode* made : nodes)
            delete made;
        UAlert::setPresenter(previousPresenter);
        WindowManagerFixture::TearDown();
    }
    FViewNode* node(const char* name, const URect& rect)
    {
        // The vector owns the nodes until TearDown. It holds pointers, so a node stays where it is
        // when the vector grows.
        nodes.push_back(new FViewNode(FViewNode::kView, name, "view", rect));
        return nodes.back();
    }
    // A press of the value's button, as the template's controls do.
    void press(const char8* name) { controller->findValue(name)->editValue(1); }
    UMatrixView* workspaceList() const { return controller->getWorkspaceList(); }
    static int32 countAlert(const FAlertRequest& request)
    {
        ++alerts;
        // Copies the text, since the request's pointer need not outlast the call, and takes null
        // as empty.
        lastAlert = request.text ? std::u16string(request.text) : std::u16string();
        return 1;
    }

    UWindowManagerController* controller = nullptr;
    UView* workspaces = nullptr;
    UView* layouts = nullptr;
    std::vector<FViewNode*> nodes;
    UAlert::Presenter previousPresenter = nullptr;
    static inline int32 alerts = 0;
    static inline std::u16string lastAlert;
};

TEST_F(OrganizerTest, RemovingTheSelectionSparesTheActiveWorkspaceWithOneAlert)
{
    // The reset leaves one workspace, so the three added without a dialog make four rows, and
    // index 1 is the active one.
    manager->resetWorkspaces(nullptr);
    manager->newWorkspace(false);
    manager->newWorkspace(false);
    manager->newWorkspace(false);
    manager->activateWorkspace(1);
    controller->refreshLists();
    ASSERT_EQ(workspaceList()->getRowCount(), 4);
    // Starts from no selection, so that exactly rows 0 to 2 are selected, with the active row
    // among them.
    workspaceList()->deselectAll();
    for (int32 row : {0, 1, 2})
        workspaceList()->selectRow(row);
    press("removeWorkspace");
    // Rows 0 and 2 go, 1 is spared as active and 3 was not selected: two remain.
    EXPECT_EQ(manager->countWorkspaces(), 2);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(lastAlert, u"The active workspace cannot be removed!");
    // Checked by name because the index has moved: with row 0 gone, "Workspace 2" is no longer at
    // index 1.
    EXPECT_EQ(utf8Of(manager->getWorkspaceName(manager->getActiveWorkspaceIndex())), "Workspace 2");
    EXPECT_EQ(workspaceList()->getRowCount(), 2);
}

TEST_F(OrganizerTest, ANewLayoutIsNamedWithTheNextNumberAndItsNameEditOpens)
{
    // One layout named "Layout 1" exists already, so the new one has to become "Layout 2" at index
    // 1.
    manager->addGlobalLayout(new UWindowLayout(u"Layout 1", UWindowLayout::kCaptured));
    controller->refreshLists();
    press("newLayout");
    ASSERT_EQ(manager->countLayouts(), 2);
    EXPECT_EQ(utf8Of(manager->getLayoutName(1)), "Layout 2");
    UMatrixView* list = controller->getLayoutList();
    EXPECT_TRUE(list->isRowSelected(1));
    UView* edit = list->getEditControl();
    ASSERT_NE(edit, nullptr) << "the name edit opens on the new row";
    ASSERT_TRUE(edit->isA("UTextEdit"));
    // What the user types there names the layout.
    static_cast<UTextEdit*>(edit)->getValue()->fromString(u"Mixing");
    UController::instance().idle();
    EXPECT_EQ(utf8Of(manager->getLayoutName(1)), "Mixing");
}

TEST_F(OrganizerTest, IDTextsProjectLayoutsAndTheIDColumn)
{
    manager->resetWorkspaces(nullptr);
    auto* definition = static_cast<UWindowManagerDef*>(workspaceList()->getDefinition());
    // Column 3 holds the ID and row 0 is the workspace; getCellRect takes the column first.
    definition->startIDEdit(workspaceList()->getCellRect(3, 0), 0);
    auto* field = static_cast<UTextEdit*>(workspaceList()->getEditControl());
    ASSERT_NE(field, nullptr);
    // The first number in the text; none, or one beyond 31 bits, is no ID.
    for (const auto& [text, id] :
         {std::pair<const char16*, int32>{u"ab7cd", 7}, {u"", -1}, {u"12", 12}, {u"id 99999999999", -1}})
    {
        field->getValue()->fromString(text);
        UController::instance().idle();
        EXPECT_EQ(manager->getWorkspaceID(0), id) << utf8Of(Veltraxon::String(text));
    }

    // With layout IDs off the ID column's pop-up does not open.
    int32 shows = 0;
    UMenu::setPopupRunner(
        [&](UMenu&, const UPoint&)
        {
            ++shows;
            // The menu's result is the entry's ID plus 100, so 104 stands for ID 4.
            return 100 + 4; // the entry "4"
        });
    definition->cellClicked(workspaceList()->getCellRect(3, 0), 3, 0, false);
    EXPECT_EQ(shows, 0);
    // The same click is repeated with just this setting changed, so the setting alone decides
    // whether the pop-up opens.
    manager->setUseLayoutIDs(true);
    definition->cellClicked(workspaceList()->getCellRect(3, 0), 3, 0, false);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(manager->getWorkspaceID(0), 4);

    // The project-layouts switch retitles the layouts' list.
    auto* label = new ULabel(URect(0, 0, 100, 20), u"");
    // The controller recognises the label by its node's name and gives it the title for the
    // current setting at once.
    controller->verifyView(label, node("layoutsTitle", URect(0, 0, 100, 20)));
    EXPECT_EQ(utf8Of(label->getTitle()), "Workspace Presets (Global)");
    // One edit has two effects: the manager switches to project layouts and the label changes its
    // title.
    controller->findValue("projectLayouts")->editValue(1);
    EXPECT_TRUE(manager->usesProjectLayouts());
    EXPECT_EQ(utf8Of(label->getTitle()), "Workspace Presets (in Project)");
    label->releaseRef();
}

TEST_F(OrganizerTest, KeepOpenStartsOnAndIsStoredWhenTheOrganizerGoes)
{
    EXPECT_EQ(controller->findValue("keepOpen")->getValue(), 1);
    controller->findValue("keepOpen")->setValue(0);
    // Dropping the controller is what stores the setting. A new one takes its place at once,
    // because TearDown releases whatever the member points to.
    controller->releaseRef();
    controller = new UWindowManagerController;
    // Neither 0 nor 1, so a result that was never written would show.
    int32 stored = -1;
    FDefaultPool::instance()->getInt("Window Manager", "Keep Open", stored);
    EXPECT_EQ(stored, 0);
    // The stored 0 is not read back into the new controller's value.
    EXPECT_EQ(controller->findValue("keepOpen")->getValue(), 1) << "every organizer starts with it on";
}

TEST_F(OrganizerTest, OneOrganizerAtMostFromTheTemplate)
{
    // The template has to exist under this name while openOrganizer runs, so the object stays
    // alive to the end of the test.
    QuivraTesting::SkinTemplate organizer("WindowLayoutManager", "size='0,0,400,300'", kOrganizerBody);
    UWindowManager::openOrganizer();
    std::vector<std::string> panels = plane(UDesktop::kPanelPlane);
    ASSERT_EQ(panels.size(), 1u);
    // The second call finds the open organizer, so the panel plane still holds a single window.
    UWindowManager::openOrganizer();
    EXPECT_EQ(plane(UDesktop::kPanelPlane).size(), 1u) << "opening again brings it to the front";
}

TEST_F(OrganizerTest, CancellingTheNameDialogOfANewWorkspaceChangesNothing)
{
    manager->resetWorkspaces(nullptr);
    std::u16string title;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            title = shown.getTitle().text16() ? shown.getTitle().text16() : u"";
            shown.onKeyDown(UKeyCode(0, UKeyCode::kEscape, 0));
            return 0;
        });
    // With true the name is asked for first. A cancelled dialog gives -1 instead of an index, and
    // the single workspace left by the reset stays alone.
    EXPECT_EQ(manager->newWorkspace(true), -1);
    EXPECT_EQ(manager->countWorkspaces(), 1);
    EXPECT_EQ(title, u"New Workspace");
    // OK takes the typed name. The field edits from the dialog's start with
    // its name selected, so what is typed replaces it; Return reaches the
    // dialog while the field still edits.
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            auto& dialog = static_cast<UNewLayoutDialog&>(shown);
            EXPECT_TRUE(dialog.getNameField()->isEditing());
            // The characters go to the field one key at a time, as typing does, while the Return
            // after them goes to the dialog.
            for (const char16 c : std::u16string(u"Recording"))
                dialog.getNameField()->onKeyDown(UKeyCode(c, 0, 0));
            shown.onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0));
            // The cancelled run returned 0 too, so the dialog's own state decides between -1 and a
            // new workspace.
            return 0;
        });
    // The new workspace follows the one at index 0, so its index is 1.
    EXPECT_EQ(manager->newWorkspace(true), 1);
    EXPECT_EQ(utf8Of(manager->getWorkspaceName(1)), "Recording");
    UModalDialog::setRunner(nullptr);
}

} // namespace
