/*
 * Builds the project window's menu bar, one function per menu, and registers its key commands.
 * Most entries are command items that carry a category and a name, so choosing one goes through
 * the command manager rather than through code here. createMenuBar lifts the manager's
 * registration lock, calls the menu functions in bar order and lets the lock's old state return
 * when it leaves. The credits sub-menu takes another path: each property of a skin template is
 * filtered by its tags, has its placeholders replaced, and is split into a title and an address.
 * Each function returns a new menu, which passes to the menu or bar it is added to. The commands
 * and the skin are looked up while a menu is built, so both must be set up before.
 */
#include "app/projectwindow/parrangemenus.h"

#include "app/projectwindow/parrangeweblinks.h"
#include "app/projectwindow/pdevicesmenu.h"
#include "app/texts/apptexts.h"
#include "app/texts/arrangecommands.h"
#include "base/files/furl.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/application/gapplication.h"
#include "gui/application/uapplication.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/preferences/gpreference.h"
#include "gui/presets/gurlcollection.h"
#include "gui/skin/uiwizard.h"
#include "midi/functions/mmidieditfunctions.h"
#include "midi/logical/logicalsettings.h"
#include "model/automation/pautomationcommandhandler.h"

#include <string>

namespace
{

// The framework's own texts: the same keys as the application's menus.
const UTranslatedString kArrangeMenuFileTitle(u"File");
const UTranslatedString kArrangeMenuQuitTitle(u"Quit");
const UTranslatedString kArrangeMenuPreferencesTitle(u"Preferences...");
const UTranslatedString kArrangeMenuKeyCommandsTitle(u"Key Commands...");
const UTranslatedString kArrangeMenuAudioTitle(u"Audio");
const UTranslatedString kArrangeMenuOpenFadeEditorsTitle(u"Open Fade Editors");
const UTranslatedString kArrangeMenuTransportPanelTitle(u"Transport Panel");
// The transport device's tag for its panel: its check mark follows the panel.
constexpr int32 kArrangeMenuTransportPanelTag = 5015;
const UTranslatedString kArrangeMenuExportMidiTitle(u"Export MIDI File...");
const UTranslatedString kArrangeMenuImportAudioTitle(u"Import Audio File...");
const UTranslatedString kArrangeMenuMediaTitle(u"Media");
const UTranslatedString kArrangeMenuCheckFilesTitle(u"Check Files");
const UTranslatedString kArrangeMenuConformFilesTitle(u"Conform Files");
const UTranslatedString kArrangeMenuConvertFilesTitle(u"Convert Files...");
const UTranslatedString kArrangeMenuPrepareArchiveTitle(u"Prepare Archive");
const UTranslatedString kArrangeMenuExportPoolTitle(u"Export Pool...");
const UTranslatedString kArrangeMenuImportPoolTitle(u"Import into Pool...");
const UTranslatedString kArrangeMenuOpenPoolTitle(u"Open Pool");
const UTranslatedString kArrangeMenuRemoveUnusedTitle(u"Remove Unused Media");
const UTranslatedString kArrangeMenuEmptyTrashTitle(u"Empty Trash");
const UTranslatedString kArrangeMenuContentArchiveTitle(u"Update Content Archive from Folder...");
const UTranslatedString kArrangeMenuMidiTitle(u"MIDI");
const UTranslatedString kArrangeMenuQuantizeSetupTitle(u"Quantize Setup");
const UTranslatedString kArrangeMenuAutomationTitle(u"Automation");
const UTranslatedString kArrangeMenuLogicalPresetsTitle(u"Logical Presets");
const UTranslatedString kArrangeMenuLogicalEditorTitle(u"Logical Editor...");
const UTranslatedString kArrangeMenuInputTransformerTitle(u"Input Transformer...");

// A separator is an ordinary item with the framework's separator text. It takes a position and
// counts as an item, which matters wherever items are placed or counted by number.
void arrangeMenuSeparator(UMenu& menu)
{
    menu.addCommandItem(UMenu::kSeparatorText, 0, nullptr);
}

// Category and name identify the command and must match its handler's spelling exactly, while the
// title is only what the user reads. The two may differ: "Import Audiofile" is shown as "Import
// Audio File...". The result can be null, so callers test it before they name or flag the item.
UCommandMenuItem* arrangeMenuCommand(UMenu& menu, const char8* category, const char8* name,
                                     const char16* title, int32 tag = 0, CmObject* icon = nullptr)
{
    // The position -1 appends, so the order of calls is the order in the menu. The Windows menu
    // bypasses this helper because it needs position 0.
    return menu.addCommand(category, name, title, -1, tag, icon);
}

// A null text and one that fails to convert both give an empty string, which callers treat as
// nothing to show.
std::u16string arrangeMenuWide(const char8* text)
{
    Veltraxon::String wide;
    if (!text || !wide.fromUtf8(text)) return std::u16string();
    wide.toWideString();
    // The pointer is tested because building a std::u16string from a null pointer is undefined.
    return wide.text16() ? std::u16string(wide.text16()) : std::u16string();
}

// The way back to 8 bits, needed because command names are 8-bit while link names and credits
// texts arrive as 16-bit. It gives an empty string when there is no 8-bit text.
std::string arrangeMenuNarrow(const std::u16string& text)
{
    Veltraxon::String narrow(text.c_str());
    narrow.toWideString();
    std::string out;
    if (const char8* utf8 = narrow.text8()) out = utf8;
    return out;
}

// Replaces each occurrence in place. The search resumes behind the inserted text, so a replacement
// that contained the key itself would not be expanded again and again. With the key at position 6
// and a replacement of 4 characters, the next search starts at 10. The key must not be empty.
void arrangeMenuReplace(std::u16string& text, const char16* what, const char16* by)
{
    const std::u16string key(what);
    for (size_t at = text.find(key); at != std::u16string::npos;
         at = text.find(key, at + std::char_traits<char16>::length(by)))
        text.replace(at, key.size(), by);
}

// Strips blanks and tabs from both ends only. For "  MAC " the first kept character is at 2 and
// the last at 4, so 4 - 2 + 1 = 3 characters remain. A text of nothing but blanks returns early,
// since there is no first character to count from.
std::string arrangeMenuTrim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// The old state is read in the initialiser list, before the body clears the lock; read afterwards
// it would always be "unlocked". The manager is held by reference and must outlive this object.
ArrangeMenus::RegistrationUnlock::RegistrationUnlock(GCommandManager& manager)
    : manager(manager), wasLocked(manager.isLocked())
{
    manager.setLocked(false);
}

ArrangeMenus::RegistrationUnlock::~RegistrationUnlock()
{
    // Sets back the saved state rather than plainly locking, so these objects can nest: an inner
    // one finds the manager unlocked and leaves it unlocked, and the outermost restores the first
    // state.
    manager.setLocked(wasLocked);
}

void ArrangeMenus::registerKeyCommands(GCommandManager& manager)
{
    // The object needs a name: an unnamed temporary would be destroyed at the end of its own
    // statement, and the lock would be back before the commands are registered.
    RegistrationUnlock unlock(manager);
    manager.registerCommands(ArrangeCommands::getTable(), ArrangeCommands::countCommands());
}

// Null or unconvertible text comes back empty, and createCreditsMenu then skips the entry for want
// of a title.
std::u16string ArrangeMenus::expandCreditsText(const char8* text)
{
    std::u16string wide = arrangeMenuWide(text);
    arrangeMenuReplace(wide, kAppNameTag, kAppName);
    arrangeMenuReplace(wide, kCopyrightYearTag, kCopyrightYear);
    return wide;
}

// Decides from the tag list alone, and one matching tag is enough. With "A | MAC" the bar is at 2:
// the first pass tests "A", the second starts at 3 and tests "MAC", which matches without asking
// the skin.
bool ArrangeMenus::isCreditsEntryShown(const char8* tags)
{
    const std::string list = tags ? tags : "";
    // Only a list that is blank as a whole shows the entry unconditionally. A lone "|" is not
    // blank: it splits into two empty tags, neither matches, and the entry stays hidden.
    if (arrangeMenuTrim(list).empty()) return true;
    UIWizard* wizard = UIWizard::instance();
    size_t start = 0;
    for (;;)
    {
        const size_t bar = list.find('|', start);
        // Without a further bar, npos goes in as the length and takes the rest of the text. A list
        // ending in a bar leaves start equal to the size, which substr accepts and answers with an
        // empty tag.
        const std::string tag =
            arrangeMenuTrim(list.substr(start, bar == std::string::npos ? bar : bar - start));
        // Empty tags are passed over before the wizard is asked. Without a wizard, "MAC" is the
        // only tag that can match.
        if (!tag.empty() && (tag == "MAC" || (wizard && wizard->isDefined(tag.c_str())))) return true;
        if (bar == std::string::npos) return false;
        // Steps over the bar itself; starting at the bar would find the same one again and never
        // end.
        start = bar + 1;
    }
}

UMenu* ArrangeMenus::createCreditsMenu()
{
    UIDescription* description = UGuiDescription::getDescription();
    FTemplateNode* credits = description ? description->findTemplate(kCreditsTemplate) : nullptr;
    // Null tells createFileMenu to leave the sub-menu out. A template whose entries are all hidden
    // still gives a menu, though an empty one.
    if (!credits) return nullptr;
    auto* menu = new UMenu(ArrangeTexts::credits.getText());
    const int32 count = credits->countProperties(nullptr);
    for (int32 i = 0; i < count; ++i)
    {
        // The property's value holds the tags and its name holds the text, so the filter needs no
        // conversion and runs first.
        if (!isCreditsEntryShown(credits->getPropertyValue(i))) continue;
        // Expanding comes before splitting, so the placeholders work in the address as well as in
        // the title.
        const std::u16string name = expandCreditsText(credits->getPropertyName(i));
        const size_t bar = name.find(u'|');
        // When there is no bar, npos as the length makes the whole name the title.
        const std::u16string title = name.substr(0, bar);
        if (title.empty()) continue;
        // Covers both "Title" and "Title|": with nothing behind the bar there is no address to
        // name a command by, so the entry becomes a plain line of text.
        if (bar == std::u16string::npos || bar + 1 == name.size())
        {
            menu->addCommandItem(title.c_str(), 0, nullptr);
            continue;
        }
        // For "Site|abc" the bar is at 4, so the title is "Site" and the address "abc". The
        // address becomes the command's name, and whatever answers the credits category reads it
        // from there.
        const std::string address = arrangeMenuNarrow(name.substr(bar + 1));
        CmObject* icon = UGuiDescription::getBitmap(kUrlIconBitmap);
        arrangeMenuCommand(*menu, kCreditsCategory, address.c_str(), title.c_str(), 0, icon);
    }
    return menu;
}

UMenu* ArrangeMenus::createFileMenu(const char16* applicationName, GUrlCollection* links, bool settings)
{
    auto* menu = new UMenu(kArrangeMenuFileTitle.getText());
    menu->setName(kFileMenuName);
    if (UCommandMenuItem* help = arrangeMenuCommand(*menu, "File", "Help", ArrangeTexts::helpMenu.getText()))
        help->setName(kHelpItemName);
    arrangeMenuSeparator(*menu);
    // The translated text carries "%s" where the program's name goes, so a translation can put the
    // name anywhere in the sentence. A null name leaves that place empty.
    Veltraxon::String about(ArrangeTexts::about.getText());
    about.toWideString();
    about.replaceAll(u"%s", applicationName ? applicationName : u"");
    if (UCommandMenuItem* item = arrangeMenuCommand(*menu, "File", "About", about.text16()))
        item->setName(kAboutItemName);
    if (UMenu* credits = createCreditsMenu()) menu->addItem(credits);
    arrangeMenuSeparator(*menu);
    // The test of links inside the condition lets a null collection pass as an empty one.
    for (int32 i = 0; links && i < links->count(); ++i)
    {
        GUrlEntry* link = links->at(i);
        if (!link) continue;
        // A name without 16-bit text is replaced by an empty one before conversion, and an unnamed
        // link is then skipped, since its name is what identifies the command.
        const std::string name = arrangeMenuNarrow(link->getName().text16() ? link->getName().text16() : u"");
        if (name.empty()) continue;
        arrangeMenuCommand(*menu, ArrangeWebLinks::kUrlsCategory, name.c_str(), link->getTitle().text16());
    }
    arrangeMenuSeparator(*menu);
    // The one way in to the project window's audio import.
    arrangeMenuCommand(*menu, "File", "Import Audiofile", kArrangeMenuImportAudioTitle.getText());
    arrangeMenuSeparator(*menu);
    // Off by default, so only callers that ask for it, such as createMenuBar, get these entries.
    // The preference switches are read from their category once, here: commands added to it later
    // do not appear in a menu already built.
    if (settings)
    {
        if (UCommandMenuItem* item =
                arrangeMenuCommand(*menu, "File", "Preferences", kArrangeMenuPreferencesTitle.getText()))
            item->setName(UMenu::kPreferencesItem);
        arrangeMenuCommand(*menu, "File", "Key Commands", kArrangeMenuKeyCommandsTitle.getText());
        // The switches the preference manager makes commands of (the cross
        // hair's), which no other menu offers.
        if (GCommandCategory* switches = GCommandManager::instance().findCategory(GPreferenceManager::kCategory))
            for (GCommand* command : *switches)
                menu->addCommand(GPreferenceManager::kCategory, Veltraxon::String(command->getName()).text8(),
                                 nullptr);
        arrangeMenuSeparator(*menu);
    }
    if (UCommandMenuItem* quit = arrangeMenuCommand(*menu, "File", "Quit", kArrangeMenuQuitTitle.getText()))
        quit->setName(kQuitItemName);
    return menu;
}

UMenu* ArrangeMenus::createProjectMenu(UMenu* recent)
{
    auto* menu = new UMenu(ArrangeTexts::projectMenu.getText());
    menu->setName(kProjectMenuName);
    arrangeMenuCommand(*menu, "File", "New Project", ArrangeTexts::newProject.getText());
    arrangeMenuCommand(*menu, "File", "Open Project", ArrangeTexts::openProjectEntry.getText());
    arrangeMenuCommand(*menu, "File", "Save Project", ArrangeTexts::saveProject.getText());
    arrangeMenuCommand(*menu, "File", "Save As", ArrangeTexts::saveAs.getText());
    // After Save As, as in the framework's File menu.
    arrangeMenuCommand(*menu, "File", "Revert", ArrangeTexts::revert.getText());
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "File", "Manage Projects", ArrangeTexts::manageProjectsEntry.getText());
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "File", "Mixdown", ArrangeTexts::exportAudio.getText());
    arrangeMenuCommand(*menu, "File", "Export to Music Library", ArrangeTexts::exportMusicLibrary.getText());
    // The project window answers it; no other menu offers it.
    arrangeMenuCommand(*menu, "File", "Export MIDI File", kArrangeMenuExportMidiTitle.getText());
    arrangeMenuSeparator(*menu);
    // The pool window, whose buttons run the pool's actions.
    arrangeMenuCommand(*menu, "Project", "Open Pool", kArrangeMenuOpenPoolTitle.getText());
    // The separator belongs to the sub-menu and is added only with it. The title is set here too,
    // so the entry reads the same whatever title the caller's menu had.
    if (recent)
    {
        arrangeMenuSeparator(*menu);
        recent->setTitle(ArrangeTexts::recentProjects.getText());
        menu->addItem(recent);
    }
    // The automation commands, the panel's among them, which no other menu
    // or key carries: every command of the category, in its order.
    if (GCommandCategory* automation =
            GCommandManager::instance().findCategory(PAutomationCommandHandler::kCategory))
    {
        // Reached only when the automation category is already registered; otherwise both
        // separator and sub-menu are left out. The loop takes the commands present at this moment.
        arrangeMenuSeparator(*menu);
        auto* sub = new UMenu(kArrangeMenuAutomationTitle.getText());
        for (GCommand* command : *automation)
            sub->addCommand(PAutomationCommandHandler::kCategory,
                            Veltraxon::String(command->getName()).text8(), nullptr);
        menu->addItem(sub);
    }
    return menu;
}

UMenu* ArrangeMenus::createEditMenu()
{
    auto* menu = new UMenu(ArrangeTexts::editMenu.getText());
    menu->setName(kEditMenuName);
    menu->setFlag(UApplication::kEditMenuFlag, true);
    // One loop treats both entries alike. The deduced tuples hold the literals as pointers, so
    // both have the same type, which the braced list requires.
    for (auto [name, title, tag] : {std::tuple{"Undo", ArrangeTexts::undo.getText(), UApplication::kUndoTag},
                                    std::tuple{"Redo", ArrangeTexts::redo.getText(), UApplication::kRedoTag}})
        if (UCommandMenuItem* item = arrangeMenuCommand(*menu, "Edit", name, title, tag))
        {
            item->setFlag(UApplication::kUndoRedoFlag, true);
            item->setEnabled(false);
        }
    // The undo history's dialog; nothing else in the window reaches it.
    arrangeMenuCommand(*menu, "Edit", "History", ArrangeTexts::historyEntry.getText());
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "Edit", "Cut", ArrangeTexts::cut.getText());
    arrangeMenuCommand(*menu, "Edit", "Copy", ArrangeTexts::copy.getText());
    arrangeMenuCommand(*menu, "Edit", "Paste", ArrangeTexts::paste.getText());
    arrangeMenuCommand(*menu, "Edit", "Delete", ArrangeTexts::deleteEntry.getText());
    arrangeMenuCommand(*menu, "Edit", "Duplicate", ArrangeTexts::duplicate.getText());
    arrangeMenuCommand(*menu, "Edit", "Split At Cursor", ArrangeTexts::splitAtCursor.getText());
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "Edit", "Select All", ArrangeTexts::selectAll.getText());
    arrangeMenuCommand(*menu, "Edit", "Select None", ArrangeTexts::selectNone.getText());
    arrangeMenuSeparator(*menu);
    // These entries keep the category "Project" although they stand in the Edit menu: the category
    // chooses the command, not the menu it is shown in.
    arrangeMenuCommand(*menu, "Project", "Add Track", ArrangeTexts::addTrackEntry.getText());
    arrangeMenuCommand(*menu, "Project", "Remove Track", ArrangeTexts::removeSelectedTracks.getText());
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "Project", "Reset Midi", ArrangeTexts::resetInstruments.getText());
    // Appends to the menu it is given, so calling it last puts the families below the entries
    // above.
    addEditFamilies(*menu);
    return menu;
}

UMenu* ArrangeMenus::createAudioMenu()
{
    // The audio edit methods answer the command for the selected audio
    // events; without the entry nothing in the window reaches their fade
    // editors.
    auto* menu = new UMenu(kArrangeMenuAudioTitle.getText());
    menu->setName(kAudioMenuName);
    arrangeMenuCommand(*menu, "Audio", "Open Fade Editors", kArrangeMenuOpenFadeEditorsTitle.getText());
    addAudioFamilies(*menu);
    return menu;
}

UMenu* ArrangeMenus::createMediaMenu()
{
    auto* menu = new UMenu(kArrangeMenuMediaTitle.getText());
    menu->setName(kMediaMenuName);
    arrangeMenuCommand(*menu, "Media", "Check Files", kArrangeMenuCheckFilesTitle.getText());
    arrangeMenuCommand(*menu, "Media", "Conform Files", kArrangeMenuConformFilesTitle.getText());
    arrangeMenuCommand(*menu, "Media", "Convert Files", kArrangeMenuConvertFilesTitle.getText());
    arrangeMenuCommand(*menu, "Media", "Prepare Archive", kArrangeMenuPrepareArchiveTitle.getText());
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "Media", "Export Pool", kArrangeMenuExportPoolTitle.getText());
    arrangeMenuCommand(*menu, "Media", "Import into Pool", kArrangeMenuImportPoolTitle.getText());
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "Media", "Remove Unused Media", kArrangeMenuRemoveUnusedTitle.getText());
    arrangeMenuCommand(*menu, "Media", "Empty Trash", kArrangeMenuEmptyTrashTitle.getText());
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "Media", "Update Content Archive", kArrangeMenuContentArchiveTitle.getText());
    return menu;
}

UMenu* ArrangeMenus::createMidiMenu()
{
    // The MIDI functions answer these for the edit unit with the focus; the
    // menu is the only way in for most of them.
    auto* menu = new UMenu(kArrangeMenuMidiTitle.getText());
    menu->setName(kMidiMenuName);
    arrangeMenuCommand(*menu, "MIDI", "Quantize Setup", kArrangeMenuQuantizeSetupTitle.getText());
    arrangeMenuSeparator(*menu);
    // Filled in by getMenuEntries. With a count of 0 the loop does not run and the table is not
    // read.
    int32 count = 0;
    const MMidiEditFunctions::MenuEntry* entries = MMidiEditFunctions::getMenuEntries(count);
    for (int32 i = 0; i < count; ++i)
    {
        // One text serves twice: as it stands it is the command's name, and widened it is the
        // title. Renaming an entry in the table therefore changes the command as well as the text
        // shown.
        const std::u16string title = arrangeMenuWide(entries[i].name);
        arrangeMenuCommand(*menu, entries[i].category, entries[i].name, title.c_str());
    }
    // The selected MIDI track's input transformer, which runs logical presets
    // on the track's input, and the logical editor window, on the program's
    // current preset.
    arrangeMenuSeparator(*menu);
    arrangeMenuCommand(*menu, "MIDI", "Input Transformer", kArrangeMenuInputTransformerTitle.getText());
    arrangeMenuCommand(*menu, "MIDI", "Logical Editor", kArrangeMenuLogicalEditorTitle.getText());
    // The stored logical presets: each runs on the selected parts as one
    // step; the MIDI editor's preset menu fills and enables the entries.
    if (LogPresetMenu* stored = LogPresetMenu::find(u"Process Logical Preset"))
    {
        // The sub-menu is created only once the preset menu has been found, because without it
        // nothing would fill the entries.
        auto* presets = new UMenu(kArrangeMenuLogicalPresetsTitle.getText());
        // The MIDI menu takes the new menu's reference; the preset menu
        // holds one of its own.
        menu->addItem(presets);
        stored->setMenu(presets);
    }
    return menu;
}

UMenuBar* ArrangeMenus::createMenuBar(GApplication* application)
{
    if (!application) return nullptr;
    // Lives until the function returns and so covers every menu built below. The menu functions
    // defined above do not lift the lock themselves; called on their own they run with the lock as
    // they find it.
    RegistrationUnlock unlock(GCommandManager::instance());
    auto* bar = new UMenuBar;
    const Veltraxon::String name = application->getName();
    // The 16-bit copy stays a local variable because createFileMenu receives a pointer into it,
    // which must remain valid during the call.
    Veltraxon::String wideName(name);
    wideName.toWideString();
    bar->addMenu(createFileMenu(wideName.text16(), ArrangeWebLinks::getProgramLinks(), true));
    UMenu* recent = application->addRecentMenu(ArrangeTexts::recentProjects.getText());
    // createProjectMenu takes over one reference to the menu, so one is added for it here. Without
    // this the project menu would later release a reference it was never given.
    if (recent) recent->retain();
    bar->addMenu(createProjectMenu(recent));
    bar->addMenu(createEditMenu());
    bar->addMenu(createAudioMenu());
    bar->addMenu(createMediaMenu());
    bar->addMenu(createMidiMenu());
    bar->addMenu(createTransportMenu());
    bar->addMenu(new PDevicesMenu);
    // The framework's Window menu: the open windows and their browser, which
    // the window's own menus would otherwise leave out of reach. The
    // transport panel heads it; nothing else in the window opens the panel.
    if (bar->createWindowsMenu())
        if (UWindowsMenu* windows = bar->getWindowsMenu())
        {
            // Position 0 puts the panel's entry ahead of what createWindowsMenu has already
            // placed.
            windows->addCommand("Transport", "Panel", kArrangeMenuTransportPanelTitle.getText(), 0,
                                kArrangeMenuTransportPanelTag);
            // Position 1 is directly behind the panel's entry, so the separator must be inserted
            // after that entry is in place.
            windows->insertItem(new UCommandMenuItem(UMenu::kSeparatorText, 0, nullptr), 1);
            // The two items just added, entry and separator, join the menu's fixed ones: a count
            // of 3 becomes 5. Anything added to or taken from this block must change the 2 as
            // well.
            windows->setFixedItemCount(windows->getFixedItemCount() + 2);
        }
    return bar;
}
