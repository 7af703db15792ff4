// The key command editor's macro tree: the macros of "Macro" with their
// steps under the manager, titles of macros and steps, which entries are
// folders, the one column, and renaming a macro (title, name and keys; a
// name another macro holds is refused).

#include "gui/preferences/gmacrocommandinformer.h"

#include "base/containers/cmarray.h"
#include "base/notify/fdependencies.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gmacrocommand.h"
#include "gui/menus/umenu.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucolumnlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A null title becomes "(null)", so a missing title shows up as a readable mismatch; building a
// std::u16string from a null pointer would be undefined.
std::u16string macroInformerTestText(const char16* text)
{
    return text ? std::u16string(text) : std::u16string(u"(null)");
}

class MacroInformerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = new GCommandManager;
        manager->setOptions(GCommandManager::kPersist | GCommandManager::kMacrosEnabled);
        // Cut gets no title and is listed by its name as "Edit - Cut"; Start has a title of its
        // own, which is shown in place of the name.
        cut = manager->createCommand("Edit", "Cut");
        start = manager->createCommand("Transport", "Start", nullptr, u"Start Playback");
        intro = manager->addMacro("Intro");
        empty = manager->addMacro("Empty");
        intro->addCommandObject(cut);
        intro->addCommandObject(start);
        intro->addCommandObject(empty); // a macro as a step is a leaf
        // The same command may be a step more than once; the tree then lists it twice.
        intro->addCommandObject(cut);
        tree = new GTree(u"Macros", manager, 0);
        informer = new GMacroCommandInformer(tree, GMacroCommandInformer::kInformerFlags);
        // The informer has to know its manager before fillAll(), which builds the entries from the
        // informer's answers.
        informer->commandManager = manager;
        tree->fillAll();
    }
    void TearDown() override
    {
        // Released in the reverse order of creation: the informer, the tree it serves, then the
        // manager both refer to.
        informer->releaseRef();
        tree->releaseRef();
        manager->releaseRef();
    }
    // Each entry below the root, indented by its depth.
    std::vector<std::u16string> rows()
    {
        std::vector<std::u16string> out;
        GTreeIterator walk(tree, GTreeIterator::kChildren | GTreeIterator::kDeep);
        while (GTreeEntry* entry = walk.next())
        {
            if (entry == tree->getRootEntry()) continue;
            const char16* title = informer->getTitle(entry->getDataObject());
            // A macro has depth 1 and gets no blank, a step has depth 2 and gets one. The root is
            // skipped above, as a depth of 0 would wrap to a huge size_t here.
            out.push_back(std::u16string(size_t(entry->getDepth() - 1), u' ') + (title ? title : u"?"));
        }
        return out;
    }
    GTreeEntry* entryOf(CmObject* object) { return tree->findEntryByObject(object); }

    GCommandManager* manager = nullptr;
    GCommand* cut = nullptr;
    GCommand* start = nullptr;
    GMacroCommand* intro = nullptr;
    GMacroCommand* empty = nullptr;
    GTree* tree = nullptr;
    GMacroCommandInformer* informer = nullptr;
};

TEST_F(MacroInformerTest, ListsTheMacrosWithTheirStepsAsCategoryAndCommand)
{
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"Intro", u" Edit - Cut", u" Transport - Start Playback",
                                                   u" Empty", u" Edit - Cut", u"Empty"}));
    EXPECT_EQ(macroInformerTestText(informer->getTitle(manager)), u"Macros");
    // Neither null nor an object that is not a manager or command has a title.
    EXPECT_EQ(informer->getTitle(nullptr), nullptr);
    EXPECT_EQ(informer->getTitle(tree), nullptr);
    // A step whose category the manager does not know shows its title alone.
    auto* stray = new GCommand("Nowhere", "Stray", u"Stray Step");
    EXPECT_EQ(macroInformerTestText(informer->getTitle(stray)), u"Stray Step");
    stray->releaseRef();
    // The entries of a plain command added elsewhere are not the macro tree's.
    EXPECT_EQ(entryOf(manager->findCategory("Edit")), nullptr);
}

TEST_F(MacroInformerTest, OnlyTheRootAndTheMacrosBelowItAreFolders)
{
    GTreeEntry* root = tree->getRootEntry();
    GTreeEntry* introEntry = entryOf(intro);
    ASSERT_NE(introEntry, nullptr);
    // The step is fetched by its position because the macro has two entries, one as the third step
    // of Intro and one below the root, and a search by object could return either.
    GTreeEntry* nested = introEntry->subEntryAt(2);
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->getDataObject(), empty);
    EXPECT_TRUE(informer->isFolder(manager, nullptr));
    EXPECT_TRUE(informer->isFolder(intro, root));
    // A macro is a folder below the root or when no parent is given; under another macro the same
    // object is just a step.
    EXPECT_TRUE(informer->isFolder(intro, nullptr));
    EXPECT_FALSE(informer->isFolder(empty, introEntry));
    EXPECT_FALSE(informer->isFolder(cut, introEntry));
    EXPECT_FALSE(nested->hasSubEntries());
    UBitmap* icon = nullptr;
    EXPECT_EQ(informer->getObjectIcon(intro, false, icon), -1);
    EXPECT_EQ(informer->getObjectIcon(cut, true, icon), -1);
    EXPECT_TRUE(informer->canRename(intro));
    EXPECT_FALSE(informer->canRename(cut));
    EXPECT_FALSE(informer->canRename(manager));
    int32 options = 0;
    CmArray list(0, 4);
    EXPECT_FALSE(informer->getSubObjects(cut, list, options));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(MacroInformerTest, TheTreeViewerColumnIsMacros)
{
    UColumnList list;
    list.addColumn(40, u"Old");
    list.addColumn(40, u"Older");
    // With 1 the call is refused and both old columns stay; with 0 they are replaced by a single
    // column, 150 wide.
    EXPECT_FALSE(informer->setupColumns(nullptr, list, 1));
    EXPECT_EQ(list.countColumns(), 2);
    EXPECT_TRUE(informer->setupColumns(nullptr, list, 0));
    ASSERT_EQ(list.countColumns(), 1);
    UColumn* column = list.columnAt(0);
    ASSERT_NE(column, nullptr);
    int32 left = 0, right = 0;
    ASSERT_TRUE(list.columnRangeByIndex(0, left, right));
    EXPECT_EQ(right - left, 150);
    EXPECT_NE(list.findColumnByName(u"Macros"), nullptr);
}

TEST_F(MacroInformerTest, RenamingAMacroChangesTitleAndNameAndItsKeysFollow)
{
    // The key is bound by category and name, so the rename has to carry the binding from "Intro"
    // to "Outro", or the key would name a command that no longer exists.
    const UKeyCode key(u'm', 0, UKeyCode::kCommand);
    ASSERT_TRUE(manager->addKeyCommand("Macro", "Intro", key));
    int32 told = 0;
    // Counts only the updates with code 1. The listener lives on the stack, so it must be removed
    // from the manager before the test ends.
    struct Listener : CmObject
    {
        int32* count;
        explicit Listener(int32* count) : count(count) {}
        void update(CmObject*, int32 code) override
        {
            if (code == 1) ++*count;
        }
    } listener(&told);
    manager->addDependent(&listener);
    // The menu is created before the rename, so the checks below show that an existing menu is
    // updated, not that a new one is built correctly.
    UMenu* menu = manager->createMacroMenu();
    ASSERT_NE(menu, nullptr);

    EXPECT_TRUE(informer->renameObject(entryOf(intro), u"Outro"));
    ASSERT_EQ(menu->getItemCount(), 2);
    EXPECT_EQ(macroInformerTestText(menu->getItem(0)->getTitle().text16()), u"Outro") << "the macro menus follow";
    UKeyCode shown;
    EXPECT_TRUE(menu->getItem(0)->getKeyCode(shown)) << "with the macro's key";
    // Only the global manager hears of a menu that goes.
    manager->removeMacroMenu(menu);
    menu->release();
    EXPECT_EQ(macroInformerTestText(intro->getTitle().text16()), u"Outro");
    EXPECT_EQ(intro->getName(), "Outro");
    EXPECT_EQ(manager->findCommand("Macro", "Outro"), intro);
    EXPECT_EQ(manager->findCommand("Macro", "Intro"), nullptr);
    GKeyCommand* bound = manager->findKeyCommand(key);
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->isCommand("Macro", "Outro"));
    EXPECT_EQ(rows().front(), u"Outro");
    // Only the title changes when the name stays.
    EXPECT_TRUE(informer->renameObject(entryOf(intro), u"Outro"));
    // Updates can be held back, so they are flushed before the counter is read. At least 1 is
    // expected because the exact number of updates is left open.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(manager);
    EXPECT_GE(told, 1);
    manager->removeDependent(&listener);
}

TEST_F(MacroInformerTest, RenamingIsRefusedWhereItWouldLoseOrMixUpAMacro)
{
    GTreeEntry* introEntry = entryOf(intro);
    const struct
    {
        const char* why;
        GTreeEntry* entry;
        const char16* text;
    } cases[] = {
        {"a name another macro holds", introEntry, u"Empty"},
        {"an empty name", introEntry, u""},
        {"no text", introEntry, nullptr},
        {"a step", introEntry->subEntryAt(0), u"Renamed"},
        {"the root", tree->getRootEntry(), u"Renamed"},
        {"no entry", nullptr, u"Renamed"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.why);
        // A refused rename must leave everything as it was: both names stay, and "Empty" still
        // finds the same macro.
        EXPECT_FALSE(informer->renameObject(each.entry, each.text));
        EXPECT_EQ(intro->getName(), "Intro");
        EXPECT_EQ(cut->getName(), "Cut");
        EXPECT_EQ(manager->findCommand("Macro", "Empty"), empty);
    }
    // "Locked" is a free name, so the refusal comes from the lock alone.
    manager->setLocked(true);
    EXPECT_FALSE(informer->renameObject(introEntry, u"Locked"));
    manager->setLocked(false);
    EXPECT_EQ(intro->getName(), "Intro");
}

TEST_F(MacroInformerTest, AViewerLetsGoOfACurrentEntryThatARebuildWithoutRedrawRemoves)
{
    // The editor rebuilds the macro tree from the manager without redrawing:
    // the viewer's current entry below the root goes with the old entries.
    auto* viewer = new GTreeViewer(URect(0, 0, 200, 200), informer, 0);
    viewer->setCurrentFolder(entryOf(intro), false);
    ASSERT_EQ(viewer->getCurrentFolder(), entryOf(intro));
    // The entry the viewer holds is destroyed here without a redraw to tell it, so it has to drop
    // the pointer during the rebuild.
    informer->refreshEntry(manager, false, true);
    EXPECT_EQ(viewer->getCurrentFolder(), nullptr);
    // Entries must be looked up again after a rebuild; pointers taken before it refer to entries
    // that are gone.
    GTreeEntry* again = entryOf(empty);
    ASSERT_NE(again, nullptr);
    viewer->setCurrentFolder(again, false);
    EXPECT_EQ(viewer->getCurrentFolder(), again);
    EXPECT_TRUE(again->hasFlags(GTreeEntry::kCurrent));
    // The rebuilt entry itself stays current.
    informer->refreshEntry(again, false, true);
    EXPECT_EQ(viewer->getCurrentFolder(), again);
    viewer->releaseRef();
}

TEST_F(MacroInformerTest, ACopyKeepsTheFieldsButServesNoTree)
{
    CmObject* copy = informer->clone();
    ASSERT_NE(copy, nullptr);
    // The type is checked with a fatal assertion first, because the static_cast below checks
    // nothing at run time.
    ASSERT_TRUE(copy->isA("GMacroCommandInformer"));
    EXPECT_TRUE(copy->isA("GTreeInformer"));
    auto* other = static_cast<GMacroCommandInformer*>(copy);
    // The copy refers to the same manager; no second one is made.
    EXPECT_EQ(other->commandManager, manager);
    EXPECT_EQ(other->getFlags(), GMacroCommandInformer::kInformerFlags);
    // The original is tied to the fixture's tree, but that link is not copied, so the clone starts
    // without one.
    EXPECT_EQ(other->getTree(), nullptr);
    copy->releaseRef();
}

} // namespace
