/*
 * Checks which commands the edit controller copies into a context menu, in what shape, and whose
 * answer it gives back. SetUp registers commands and lets the first unit accept some of them
 * through its answers; a test then installs a menu bar or none, sends "ContextMenu" and compares
 * the filled menu as one line of text. The command registry and the application's menu bar outlive
 * a test, so TearDown puts both back.
 */
#include "gui/editing/geditcontroller.h"

#include "frame/tests/gui/editing/editortesting.h"
#include "gui/commands/gcommand.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/views/ubaseview.h"

#include <gtest/gtest.h>

namespace EditorMenuTests
{

using namespace EditorTesting;

// Titles of a menu's entries, a sub-menu as "title: [entries]".
std::string describe(UMenu& menu)
{
    // Recurses into sub-menus, so a nested menu reads like "View: [Zoom In, Zoom Fit]". A
    // separator shows up under its title, "~-~".
    std::string text;
    for (int32 i = 0; i < menu.getItemCount(); ++i)
    {
        UCommandMenuItem* item = menu.getItem(i);
        if (i > 0) text += ", ";
        Veltraxon::String title(item->getTitle());
        title.toMultiByte();
        // A null text counts as empty, since appending a null pointer to a std::string is
        // undefined.
        text += title.text8() ? title.text8() : "";
        if (UMenu* sub = item->getSubMenu()) text += ": [" + describe(*sub) + "]";
    }
    return text;
}

class EditorMenuTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        GCommandManager& manager = GCommandManager::instance();
        // "Fit" is registered but not among the accepted ones below, so it stays out of the menus
        // until a test accepts it.
        for (const char8* name : {"In", "Out", "Fit"})
            manager.addCommand("Zoom", name);
        manager.addCommand("Solo", "Listen");
        // Must be asked before the next line, which creates the category when there is none.
        hadFile = manager.findCategory("File") != nullptr;
        manager.addCommand("File", "Export Mix");
        // The editor's first unit carries out these.
        for (const char8* accepted : {"Zoom/In", "Zoom/Out", "Solo/Listen", "File/Export Mix"})
            first->answers[std::string("CanInterpret ") + accepted] = 1;
        previousBar = UController::instance().getMenuBar();
        // The reference keeps the bar alive while a test has another one, or none, installed.
        if (previousBar) previousBar->retain();
    }
    void TearDown() override
    {
        // The old bar goes back in first, and only then is the extra reference given up.
        UController::instance().setMenuBar(previousBar);
        if (previousBar) previousBar->release();
        for (const char8* category : {"Zoom", "Solo"})
            GCommandManager::instance().removeCommands(category);
        // The category too when the test made it: a later test takes one it
        // finds for the program's.
        if (hadFile)
            GCommandManager::instance().removeCommand("File", "Export Mix");
        else
            GCommandManager::instance().removeCommands("File");
        EditorFixture::TearDown();
    }
    bool hadFile = false;
    // The registry's own command object; the tests compare menu targets with it by address.
    static GCommand* find(const char8* category, const char8* name)
    {
        return GCommandManager::instance().findCommand(category, name);
    }
    // The application's bar: "View" with Zoom In, a hidden Zoom Out and a
    // sub-menu "More" of Zoom Out and Zoom Fit; "File" with Export Mix;
    // "Tools" with Listen and Fit.
    void installBar()
    {
        // The tags 11 to 15 all differ, so a copied entry can be traced to its source even where
        // two titles are alike.
        auto* bar = new UMenuBar;
        auto* view = new UMenu(u"View");
        view->addCommandItem(u"Zoom In", 11, find("Zoom", "In"));
        // Zoom Out is an accepted command, so only the hidden flag can keep this entry out of the
        // context menu.
        view->addCommandItem(u"Zoom Out", 12, find("Zoom", "Out"))->setFlag(UMenuItem::kHidden, true);
        auto* more = new UMenu(u"More");
        more->addCommandItem(u"Zoom Out", 13, find("Zoom", "Out"));
        more->addCommandItem(u"Zoom Fit", 14, find("Zoom", "Fit"));
        view->addItem(more);
        auto* file = new UMenu(u"File");
        file->addCommandItem(u"Export Mix", 15, find("File", "Export Mix"));
        bar->addMenu(view);
        bar->addMenu(file);
        UController::instance().setMenuBar(bar);
        // Gives up the reference from new; the bar lives on in the controller.
        bar->release();
    }
    // What the controller answers to "ContextMenu", the menu filled.
    int32 contextMenu(UMenu& menu)
    {
        // The menu stays the caller's: the message only carries it, and each test releases its
        // menu itself.
        FMessage message("ContextMenu");
        message.setObject("Menu", &menu, 0);
        return GCommandManager::ask(controller, message);
    }

    // Null when the application had no bar; SetUp and TearDown then skip the reference counting.
    UMenuBar* previousBar = nullptr;
};

TEST_F(EditorMenuTest, TheBarsAcceptedCommandsAreCopiedAfterOneSeparator)
{
    installBar();
    auto* menu = new UMenu(u"context");
    menu->addCommandItem(u"Existing", 1, nullptr);
    // View has one visible accepted command, Zoom In, and More has one, Zoom Out, since Fit is not
    // accepted. Both therefore become single entries and not sub-menus.
    EXPECT_EQ(contextMenu(*menu), 1);
    // One accepted command of a menu is one entry "Menu - Command"; File
    // and hidden entries never come; a sub-menu of the top menu goes to the
    // context menu itself.
    EXPECT_EQ(describe(*menu), "Existing, ~-~, View - Zoom In, More - Zoom Out");
    // Index 2 is the first copied entry, after "Existing" and the separator. It points to the same
    // command object and keeps the bar's tag.
    UCommandMenuItem* copied = menu->getItem(2);
    EXPECT_EQ(copied->getTarget(), find("Zoom", "In"));
    EXPECT_EQ(copied->getTag(), 11);
    menu->releaseRef();

    // Nothing accepted: no separator.
    for (const char8* accepted : {"Zoom/In", "Zoom/Out"})
        first->answers[std::string("CanInterpret ") + accepted] = 0;
    // Export Mix and Listen are still accepted here. The first stands in the File menu, which is
    // passed over, and the second is not in the bar, so nothing is added.
    auto* bare = new UMenu(u"context");
    bare->addCommandItem(u"Existing", 1, nullptr);
    EXPECT_EQ(contextMenu(*bare), 1);
    EXPECT_EQ(describe(*bare), "Existing");
    bare->releaseRef();
}

TEST_F(EditorMenuTest, SeveralAcceptedCommandsOfAMenuMakeASubMenuKeepingTagsAndStates)
{
    installBar();
    UMenu* view = UController::instance().getMenuBar()->getMenuAt(0);
    // Added to the installed bar as a disabled entry: a command that is accepted but disabled is
    // still copied, and stays disabled.
    view->addCommandItem(u"Zoom Fit", 16, find("Zoom", "Fit"))->setEnabled(false);
    first->answers["CanInterpret Zoom/Fit"] = 1;
    auto* menu = new UMenu(u"context");
    contextMenu(*menu);
    // With Fit accepted, both menus have two entries to offer and become sub-menus. The context
    // menu was empty, so no separator leads them.
    EXPECT_EQ(describe(*menu), "View: [Zoom In, Zoom Fit], More: [Zoom Out, Zoom Fit]");
    UMenu* copy = menu->getItem(0)->getSubMenu();
    ASSERT_NE(copy, nullptr);
    // Fit is entry 1 of the copy but entry 3 of View, because the hidden entry and the sub-menu
    // between them were left out.
    EXPECT_EQ(copy->getItem(1)->getTag(), 16);
    EXPECT_FALSE(copy->getItem(1)->isEnabled());
    EXPECT_TRUE(copy->getItem(0)->isEnabled());
    EXPECT_EQ(copy->getItem(1)->getTarget(), find("Zoom", "Fit"));
    menu->releaseRef();
}

TEST_F(EditorMenuTest, WithoutABarTheCategoriesAreWalked)
{
    UController::instance().setMenuBar(nullptr);
    auto* menu = new UMenu(u"context");
    EXPECT_EQ(contextMenu(*menu), 1);
    const std::string text = describe(*menu);
    // Other code may have registered categories too, so the text is searched and not compared as a
    // whole. The shape rule is the same: two accepted commands make a sub-menu, one makes a single
    // entry.
    EXPECT_NE(text.find("Zoom: [In, Out]"), std::string::npos) << text;
    EXPECT_NE(text.find("Solo - Listen"), std::string::npos) << text;
    EXPECT_EQ(text.find("Export"), std::string::npos) << text;
    EXPECT_EQ(text.find("~-~"), std::string::npos) << "the menu held nothing";
    menu->releaseRef();
}

TEST_F(EditorMenuTest, TheActiveUnitAloneAnswersWhenAskedSoOrWithoutAMenu)
{
    installBar();
    // The unit's -1 becomes the answer, but it does not undo the copying that came before.
    first->answers["ContextMenu"] = -1;
    auto* menu = new UMenu(u"context");
    EXPECT_EQ(contextMenu(*menu), -1) << "after the copying, the unit's refusal";
    EXPECT_GT(menu->getItemCount(), 0);
    menu->releaseRef();

    // With this flag the active unit alone is asked. Its 0 turns into 1, and the log shows neither
    // a "CanInterpret" nor the second unit.
    controller->setFlags(GEditController::kContextMenuToUnit);
    first->answers["ContextMenu"] = 0;
    log.clear();
    auto* alone = new UMenu(u"context");
    EXPECT_EQ(contextMenu(*alone), 1);
    EXPECT_EQ(alone->getItemCount(), 0) << "nothing copied";
    EXPECT_EQ(log, (Log{"first ContextMenu"}));
    alone->releaseRef();

    controller->setFlags(0);
    FMessage noMenu("ContextMenu");
    first->answers["ContextMenu"] = -1;
    EXPECT_EQ(GCommandManager::ask(controller, noMenu), -1);
    controller->removeUnit(first);
    controller->removeUnit(second);
    // The controller has let the units go, so the fixture's pointers must not be used any more.
    first = nullptr;
    second = nullptr;
    EXPECT_EQ(GCommandManager::ask(controller, noMenu), 1) << "without an active unit";
}

TEST_F(EditorMenuTest, AContextMenuInsideAUnitsFrameMakesItActiveAndIsNotForwardedToTheUnit)
{
    openWindow();
    // A base view inside the second frame whose controller is the unit.
    auto* inner = new UBaseView(URect(0, 120, 100, 180));
    inner->setController(static_cast<IController*>(second), false);
    // Two parents up from the first viewer is the view that holds both units' frames; its sub-view
    // 1 is the second frame.
    firstViewer->getParent()->getParent()->getSubView(1)->addView(inner);
    // Had the unit been asked, this -1 would come back; the answer 0 and the empty log show that
    // it was not.
    second->answers["ContextMenu"] = -1;
    FMessage message("ContextMenu");
    auto* menu = new UMenu(u"context");
    message.setObject("Menu", menu, 0);
    log.clear();
    EXPECT_EQ(GCommandManager::ask(inner, message), 0) << "the unit is not asked by its view";
    EXPECT_TRUE(log.empty());
    // The inner view stays in the window, so it must drop its pointer to the unit before the
    // editor is taken down.
    inner->setController(nullptr);
    menu->releaseRef();
}

} // namespace EditorMenuTests
