/*
 * Checks menus and their entries by driving them against a recording platform menu, whose log
 * lines and rows show what reached the platform side. The fixture empties that log and sets a null
 * factory before a test, then puts back the earlier factory and the language. A test builds a menu
 * on the stack, adds entries, and then either asks the entries directly or attaches the platform
 * menu and compares rows and log. Entries with a target reach it through "MenuSelect" and
 * "MenuCanSelect" messages, which MenuTarget answers with numbers the test can set.
 */
#include "gui/menus/umenu.h"

#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/urect.h"
#include "gui/menus/uplatformmenu.h"
#include "gui/translation/ulanguage.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

// Widens a copy, because the conversion changes the string in place and the argument is const. A
// null text16() becomes an empty result, since a u16string must not be built from a null pointer.
std::u16string menuText(const Veltraxon::String& s)
{
    Veltraxon::String wide(s);
    wide.toWideString();
    return wide.text16() ? std::u16string(wide.text16()) : std::u16string();
}

// A target that answers "MenuCanSelect" with a set number and counts choices.
struct MenuTarget : CmObject
{
    // The number goes back inside the message through GCommandManager::answer. For other messages
    // false says that the target did not handle them.
    bool notify(FMessage& message) override
    {
        if (message.isMessage("MenuSelect"))
        {
            selected++;
            lastTag = message.getInt("Tag");
            return GCommandManager::answer(message, 1);
        }
        if (message.isMessage("MenuCanSelect")) return GCommandManager::answer(message, canSelect);
        return false;
    }
    int32 canSelect = 1;
    int32 selected = 0;
    int64 lastTag = 0;
};

class MenuTest : public ::testing::Test
{
protected:
    // The log is static and shared by the recording menus, so lines from an earlier test would
    // otherwise be counted here.
    void SetUp() override
    {
        URecordingPlatformMenu::log().clear();
        previousFactory = UPlatformMenu::setFactory(nullptr);
    }
    // The mnemonics test leaves the language on Japanese and relies on this reset to -1, as later
    // tests compare untranslated titles.
    void TearDown() override
    {
        UPlatformMenu::setFactory(previousFactory);
        ULanguage::instance().setLanguage(-1);
    }
    static int32 countLog(const std::string& prefix)
    {
        const auto& log = URecordingPlatformMenu::log();
        // rfind with position 0 can match only at the start of a line, so this is a prefix test
        // that does not search the rest of the line.
        return static_cast<int32>(std::count_if(
            log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }
    // Holds what setFactory replaced, so that TearDown can hand the same factory back.
    UPlatformMenu::Factory previousFactory = nullptr;
};

TEST_F(MenuTest, LongTitlesAreCutAndAnUnchangedTitleLeavesThePlatformAlone)
{
    UMenu menu(u"Menu");
    const std::u16string hundred(100, u'x');
    UCommandMenuItem* whole = menu.addCommandItem(hundred.c_str(), 1, nullptr);
    EXPECT_EQ(menuText(whole->getTitle()), hundred);
    // 100 characters are the longest title kept whole. One more and the title is cut to 96
    // characters plus three dots, 99 in all, so a cut title ends up shorter than the longest uncut
    // one.
    const std::u16string longer(101, u'y');
    UCommandMenuItem* cut = menu.addCommandItem(longer.c_str(), 2, nullptr);
    EXPECT_EQ(menuText(cut->getTitle()), std::u16string(96, u'y') + u"...");
    EXPECT_EQ(cut->getTitle().length(), 99);

    menu.attachPlatform();
    // Drops whatever attaching has logged, so that the emptiness check below sees the effect of
    // setTitle alone.
    URecordingPlatformMenu::log().clear();
    whole->setTitle(hundred.c_str());
    EXPECT_TRUE(URecordingPlatformMenu::log().empty()) << "the same title again";
    whole->setTitle(u"Other");
    // The line carries the new title, so the title has to be in place by the time the platform
    // menu logs the update. The 0 marks a title change.
    EXPECT_EQ(countLog("update Other 0"), 1);
    menu.detachPlatform();
}

// 0x41303030 is "A000" read as four ASCII bytes. The first id is checked with "at least", because
// entries alive elsewhere may already hold the lowest ones. The second entry stays alive while the
// first is released, which leaves a gap below it for the third to fill.
TEST_F(MenuTest, CommandIdsStartAtA000AndAreReused)
{
    auto* first = new UCommandMenuItem(u"One");
    EXPECT_GE(first->getCommandId(), 0x41303030u);
    const uint32 id = first->getCommandId();
    auto* second = new UCommandMenuItem(u"Two");
    EXPECT_NE(second->getCommandId(), id);
    first->releaseRef();
    auto* third = new UCommandMenuItem(u"Three");
    EXPECT_EQ(third->getCommandId(), id) << "the lowest free id";
    second->releaseRef();
    third->releaseRef();
}

// Tag 7 is used three times: by Deep inside the submenu, by a separator and by Direct. Direct wins
// although the submenu stands before it, so the menu's own entries are searched before any submenu
// is entered. Tag 8 exists only in the submenu and is still found.
TEST_F(MenuTest, FindItemPrefersADirectEntryAndNeverAnswersASeparator)
{
    UMenu menu(u"Menu");
    auto* sub = new UMenu(u"Sub");
    UCommandMenuItem* deep = sub->addCommandItem(u"Deep", 7, nullptr);
    sub->addCommandItem(u"Deeper", 8, nullptr);
    menu.addItem(sub);
    menu.addCommandItem(UMenuItem::kSeparatorText, 7, nullptr);
    UCommandMenuItem* direct = menu.addCommandItem(u"Direct", 7, nullptr);
    EXPECT_EQ(menu.findItem(7), direct);
    EXPECT_EQ(menu.findItem(8)->getTitle(), u"Deeper");
    // The menu gives up its reference here, so direct must not be used after this line.
    menu.removeItem(direct);
    EXPECT_EQ(menu.findItem(7), deep) << "the separator is passed over";
    EXPECT_EQ(menu.findItem(99), nullptr);
}

TEST_F(MenuTest, SeparatorsAreTidied)
{
    struct Case
    {
        // Entry i of hidden is the state expected for title i. In the first row the first
        // separator stays because B follows it, the second is hidden as a double, and the last is
        // hidden because nothing comes after it.
        std::vector<const char16*> titles; // "~-~" separators
        std::vector<bool> hidden;
    } cases[] = {
        {{u"A", u"~-~", u"~-~", u"B", u"~-~"}, {false, false, true, false, true}},
        {{u"~-~", u"A"}, {true, false}},
        {{u"A", u"~-~"}, {false, true}},
        {{u"A", u"~-~", u"B"}, {false, false, false}},
    };
    for (const Case& c : cases)
    {
        UMenu menu(u"Menu");
        for (const char16* title : c.titles)
            menu.addCommandItem(title, 0, nullptr);
        // The result does not tell whether anything changed: the last row hides nothing and still
        // answers true. A menu with kKeepSeparators answers false, as seen at the end of this
        // test.
        EXPECT_TRUE(menu.updateSeparators());
        for (size_t i = 0; i < c.hidden.size(); ++i)
            EXPECT_EQ(menu.getItem(static_cast<int32>(i))->isHidden(), c.hidden[i]) << i;
    }

    // A separator hidden before comes back once the group before it shows.
    UMenu menu(u"Menu");
    UCommandMenuItem* a = menu.addCommandItem(u"A", 0, nullptr);
    UCommandMenuItem* separator = menu.addCommandItem(u"~-~", 0, nullptr);
    menu.addCommandItem(u"B", 0, nullptr);
    // Hidden entries do not count as a group. With A hidden the separator leads the visible
    // entries and is treated like the leading one in the second row above.
    a->setHidden(true);
    menu.updateSeparators();
    EXPECT_TRUE(separator->isHidden());
    a->setHidden(false);
    menu.updateSeparators();
    EXPECT_FALSE(separator->isHidden());

    // A submenu of hidden entries goes; keepSeparators is left alone.
    auto* sub = new UMenu(u"Sub");
    sub->addCommandItem(u"Gone", 0, nullptr)->setHidden(true);
    menu.addItem(sub);
    // An ordinary menu would hide this leading separator. That it stays visible after the parent's
    // pass shows that the flag also holds when a menu is reached through the menu above it.
    auto* kept = new UMenu(u"Kept", UMenuItem::kKeepSeparators);
    kept->addCommandItem(u"~-~", 0, nullptr);
    kept->addCommandItem(u"X", 0, nullptr);
    menu.addItem(kept);
    menu.updateSeparators();
    EXPECT_TRUE(sub->isHidden());
    EXPECT_FALSE(kept->getItem(0)->isHidden());
    EXPECT_FALSE(kept->updateSeparators());
}

TEST_F(MenuTest, EnabledStates)
{
    UMenu menu(u"Menu");
    UCommandMenuItem* always = menu.addCommandItem(u"Always", 0, nullptr, nullptr, UMenuItem::kAlwaysEnabled);
    always->setEnabled(false);
    EXPECT_TRUE(always->isEnabled()) << "alwaysEnabled ignores it";
    always->setFlag(UMenuItem::kModalDisabled, true);
    always->setEnabled(false);
    EXPECT_FALSE(always->isEnabled()) << "unless modalDisabled";

    UMenu other(u"Other");
    // Neither of the next two entries has a target. That disables the first one, while
    // kFixedEnabled keeps the second out of the update.
    UCommandMenuItem* orphan = other.addCommandItem(u"No target", 0, nullptr);
    UCommandMenuItem* fixed = other.addCommandItem(u"Fixed", 0, nullptr, nullptr, UMenuItem::kFixedEnabled);
    MenuTarget target;
    UCommandMenuItem* asked = other.addCommandItem(u"Asked", 3, &target);
    other.updateEnabled();
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_TRUE(fixed->isEnabled());

    // "MenuCanSelect": 1 enables, 100 leaves it to the entry, else disabled.
    struct Case
    {
        // The earlier state matters only for the answer 100. The answers 2 and -1 disable just as
        // 0 does, so being non-zero is not enough to enable an entry.
        int32 answer;
        bool before;
        bool after;
    } cases[] = {{1, false, true}, {100, true, true}, {100, false, false},
                 {0, true, false}, {-1, true, false}, {2, true, false}};
    for (const Case& c : cases)
    {
        // Written anew in each round, so that the starting state does not depend on what the
        // previous answer left behind.
        asked->setFlag(UMenuItem::kEnabled, c.before);
        target.canSelect = c.answer;
        EXPECT_EQ(asked->askEnabled(), c.after) << c.answer;
    }

    // A submenu without entries is disabled; a modal menu answers false at once.
    auto* empty = new UMenu(u"Empty");
    other.addItem(empty);
    other.updateEnabled();
    EXPECT_FALSE(empty->isEnabled());
    other.setFlag(UMenuItem::kModalDisabled, true);
    EXPECT_FALSE(other.updateEnabled());
}

TEST_F(MenuTest, PopupAnswersTheFlatLeafIndexAndSelects)
{
    UMenu empty(u"Empty");
    EXPECT_EQ(empty.popup(UPoint{1, 1}, -1), -1);
    EXPECT_EQ(countLog("popup"), 0) << "nothing shown";

    MenuTarget target;
    UMenu menu(u"Menu");
    auto* sub = new UMenu(u"Sub");
    sub->addCommandItem(u"S1", 1, &target);
    sub->addCommandItem(u"S2", 2, &target);
    menu.addItem(sub);
    menu.addCommandItem(u"A", 3, &target);
    UCommandMenuItem* b = menu.addCommandItem(u"B", 4, &target);

    // Plays the user for the next popup, which will report B as the chosen entry.
    URecordingPlatformMenu::chooseNext(b);
    int32 tag = 0;
    // The two indexes count differently. The argument 1 checks the menu's own entry 1, which is A.
    // The result counts leaves in depth-first order, S1 0, S2 1, A 2, B 3, and leaves out the
    // submenu itself.
    EXPECT_EQ(menu.popup(UPoint{10, 20}, 1, &tag), 3) << "two leaves of the submenu come first";
    EXPECT_EQ(tag, 4);
    EXPECT_EQ(target.selected, 1);
    EXPECT_EQ(target.lastTag, 4);
    EXPECT_TRUE(menu.getItem(1)->isChecked()) << "the initial check stays";
    EXPECT_EQ(countLog("initial"), 0) << "no initial entry asked for";
    EXPECT_EQ(menu.getPlatformMenu(), nullptr) << "the platform menu built for it goes";
    EXPECT_FALSE(UController::instance().isMenuTracking());

    // An initial entry is shown in its own menu and every menu above it.
    URecordingPlatformMenu::cancelNext();
    // A recognisable value, to show that a cancelled popup does not write to the tag it was given.
    tag = 77;
    UMenuItem* chosen = nullptr;
    EXPECT_EQ(menu.popup(UPoint{10, 20}, -1, &tag, 2, &chosen), -1);
    EXPECT_EQ(tag, 77);
    // The initial tag 2 belongs to S2, entry 1 of the submenu. The menu above is told to start at
    // Sub, its entry 0, because the wanted entry lies inside it.
    EXPECT_EQ(countLog("initial S2 at 1"), 1);
    EXPECT_EQ(countLog("initial Sub at 0"), 1);

    // With outItem the entry is handed back, not selected.
    URecordingPlatformMenu::chooseNext(sub->getItem(0));
    EXPECT_EQ(menu.popup(UPoint{0, 0}, -1, nullptr, UMenu::kNoInitialTag, &chosen), 0);
    EXPECT_EQ(chosen, sub->getItem(0));
    // Still the one selection from the first popup: neither the cancelled popup nor this one sent
    // "MenuSelect".
    EXPECT_EQ(target.selected, 1);
}

TEST_F(MenuTest, TheOldPopupAnswersTheRunnersTagWithoutSelecting)
{
    MenuTarget target;
    UMenu menu(u"Menu");
    menu.addCommandItem(u"A", 5, &target);
    EXPECT_EQ(menu.popup(UPoint{1, 2}), -1) << "nobody plays the user";
    // The runner's number is passed through as it is: x is 1, so 1 + 4 gives 5. That equals the
    // tag of A, yet A's target hears nothing.
    auto previous = UMenu::setPopupRunner([](UMenu&, const UPoint& where) { return where.x + 4; });
    EXPECT_EQ(menu.popup(UPoint{1, 2}), 5);
    EXPECT_EQ(target.selected, 0);
    UMenu::setPopupRunner([](UMenu&, const UPoint&) { return -1; });
    EXPECT_EQ(menu.popup(UPoint{1, 2}), -1) << "cancelled";
    // The runner is static and the fixture does not reset it, so the test has to put the earlier
    // one back itself.
    UMenu::setPopupRunner(previous);
}

TEST_F(MenuTest, MnemonicsFromTitlesOrFromTheUntranslatedText)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"apple", u"\u308A\u3093\u3054");
    translation.add(u"Apricot", u"\u3042\u3093\u305A");
    {
        UMenu menu(u"Menu");
        menu.addCommandItem(u"apple", 0, nullptr);
        menu.addCommandItem(u"Apricot", 0, nullptr);
        // This block does not call assignMnemonics: the letters are expected once the menu is
        // attached. The second block assigns them without attaching.
        menu.attachPlatform();
        EXPECT_EQ(menu.getItem(0)->getMnemonic(), u'a');
        EXPECT_EQ(menu.getItem(1)->getMnemonic(), u'A') << "letters compared as they stand";
        menu.detachPlatform();
    }
    ULanguage::instance().setLanguage(ULanguage::kJapanese);
    {
        UMenu menu(u"Menu");
        // The titles are given already translated, so the lookup runs backwards from them to the
        // texts registered above. "apple" gives A; "Apricot" finds its A taken and moves on to P.
        menu.addCommandItem(u"\u308A\u3093\u3054", 0, nullptr);
        menu.addCommandItem(u"\u3042\u3093\u305A", 0, nullptr);
        menu.addCommandItem(u"\u3044", 0, nullptr); // no untranslated menuText: none
        UMenu::assignMnemonics(menu.getItemArray());
        EXPECT_EQ(menu.getItem(0)->getMnemonic(), u'A');
        EXPECT_EQ(menu.getItem(1)->getMnemonic(), u'P') << "upper-case forms compared";
        EXPECT_EQ(menu.getItem(2)->getMnemonic(), 0);
        // A fixed mnemonic stays.
        menu.getItem(2)->setFlag(UMenuItem::kFixedMnemonic, true);
        // The flag makes setMnemonic ignore the new letter, so the entry keeps 0.
        menu.getItem(2)->setMnemonic(u'Z');
        EXPECT_EQ(menu.getItem(2)->getMnemonic(), 0);
    }
}

TEST_F(MenuTest, RemovingAnAbsentEntryReleasesNothing)
{
    UMenu menu(u"Menu");
    auto* stranger = new UCommandMenuItem(u"Stranger");
    // The menu holds no reference to this entry. Releasing one anyway would bring the count from 1
    // to 0 and destroy an entry that is still in use.
    menu.removeItem(stranger);
    EXPECT_EQ(stranger->getRefCount(), 1);
    UMenu other(u"Other");
    // addItem takes over the creator's reference instead of adding one: the count is still 1
    // afterwards, and the test does not release the entry.
    other.addItem(stranger);
    menu.removeItem(stranger);
    EXPECT_EQ(stranger->getRefCount(), 1);
    EXPECT_EQ(other.getItemCount(), 1);
}

TEST_F(MenuTest, KeyEquivalentsLookAtNeitherEnabledNorHidden)
{
    GCommandManager& manager = GCommandManager::instance();
    GCommand* command =
        manager.addCommandWithKey("MenuKeys", "Hidden", UKeyCode(u'j', 0, UKeyCode::kCommand));
    UMenu menu(u"Menu");
    UCommandMenuItem* item = menu.addCommand("MenuKeys", "Hidden");
    UKeyCode key;
    ASSERT_TRUE(item->getKeyCode(key));
    EXPECT_EQ(key.character, u'J') << "upper-cased";
    EXPECT_EQ(item->getTarget(), command);
    item->setFlag(UMenuItem::kHidden, true);
    item->setFlag(UMenuItem::kEnabled, false);
    // The last command is shared state, so it is emptied first; otherwise a command run earlier
    // could satisfy the check below.
    GCommand::lastCommand().assign(GCommand());
    EXPECT_TRUE(menu.handleKeyEquivalent(UKeyCode(u'j', 0, UKeyCode::kCommand)))
        << "a hidden entry keeps its key";
    EXPECT_TRUE(GCommand::lastCommand().isCommand("MenuKeys", "Hidden"));
    command->setEnabled(false);
    EXPECT_EQ(command->execute(0), -1) << "a disabled command refuses by itself";
    EXPECT_FALSE(menu.handleKeyEquivalent(UKeyCode(u'j', 0, 0)));
    // The manager is a single shared instance, and the command would stay registered for the tests
    // that follow.
    manager.removeCommands("MenuKeys");
}

TEST_F(MenuTest, AttachedEntriesFollowHiddenAndInsertion)
{
    UMenu menu(u"Menu");
    menu.addCommandItem(u"A", 0, nullptr);
    UCommandMenuItem* b = menu.addCommandItem(u"B", 0, nullptr);
    b->setHidden(true);
    menu.addCommandItem(u"C", 0, nullptr);
    menu.attachPlatform();
    // The unchecked cast relies on SetUp: with a null factory the menus build recording platform
    // menus.
    auto* platform = static_cast<URecordingPlatformMenu*>(menu.getPlatformMenu());
    ASSERT_NE(platform, nullptr);
    ASSERT_EQ(platform->getRows().size(), 2u) << "hidden entries are not inserted";
    // Rows count attached entries only. They are A and C before this call, so B goes in as row 1.
    b->setHidden(false);
    ASSERT_EQ(platform->getRows().size(), 3u);
    EXPECT_EQ(platform->getRows()[1].entry, b) << "at its place among the attached entries";
    menu.insertCommandItem(0, u"First", 0, nullptr);
    EXPECT_EQ(platform->getRows()[0].title, u"First");
    EXPECT_EQ(menu.insertCommandItem(0, nullptr, 0, nullptr), nullptr);
    // After the insertion the rows are First, A, B, C, which puts B at row 2. The null title above
    // added no row. The key has no character, so its text comes from virtual key 40.
    b->setKeyCode(UKeyCode(0, 40, UKeyCode::kShift));
    EXPECT_EQ(menuText(platform->getRows()[2].keyText), u"Shift+F1");
    menu.removeItem(b);
    EXPECT_EQ(platform->getRows().size(), 3u);
    menu.removeAll();
    EXPECT_TRUE(platform->getRows().empty());
    menu.detachPlatform();
}

TEST_F(MenuTest, PathsAndNames)
{
    UMenu menu(u"Edit");
    UCommandMenuItem* item = menu.addCommandItem(u"Copy", 0, nullptr);
    Veltraxon::String path;
    // The path is filled in even when the answer is false; the result only tells whether the chain
    // of menus ended at a menu bar.
    EXPECT_FALSE(item->getPath(path)) << "no menu bar above";
    path.toMultiByte();
    EXPECT_STREQ(path.text8(), "/Edit/Copy");
    // No name was set, so the name is taken from the title. Names are matched without regard to
    // case, unlike titles.
    EXPECT_STREQ(menu.getName().text8(), "Edit");
    EXPECT_EQ(menu.findItemByName("COPY"), item);
    EXPECT_EQ(menu.findItemByTitle(u"copy"), nullptr) << "titles compare exactly";
}

TEST_F(MenuTest, ClassIdentity)
{
    UMenu menu(u"M");
    UCommandMenuItem* item = menu.addCommandItem(u"I", 0, nullptr);
    EXPECT_TRUE(menu.isA("UMenuItem"));
    EXPECT_FALSE(menu.isA("UCommandMenuItem"));
    EXPECT_TRUE(item->isA("UMenuItem"));
    EXPECT_TRUE(item->isA("CmObject"));
    EXPECT_STREQ(menu.className(), "UMenu");
    EXPECT_EQ(menu.getType(), 1);
    EXPECT_EQ(item->getType(), 0);
    // The type follows from the title: the separator text turns an otherwise ordinary command
    // entry into type 2.
    EXPECT_EQ(menu.addCommandItem(UMenuItem::kSeparatorText, 0, nullptr)->getType(), 2);
    EXPECT_EQ(menu.getTag(), 0);
}

} // namespace
