// The document application's start-up, its recent-document menus, its own
// settings (group "GApplication") and its preference entries.

#include "base/actions/gactionprocessor.h"
#include "base/files/fnpath.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/application/gapplication.h"
#include "gui/application/gdocument.h"
#include "gui/application/gopendocumentoptions.h"
#include "gui/application/gpreflink.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/menus/umenu.h"

#include <string>

namespace
{

// Without a platform controller the mode counts as 0, so callers then take their branch for mode
// 0.
int32 gsettingsStartMode()
{
    UPlatformController* platform = UPlatformController::get();
    return platform ? platform->getStartMode() : 0;
}

// The conversion to wide characters runs on a copy, which leaves the path's own name in its
// present form. A null text16() becomes an empty string, because building a std::u16string from a
// null pointer is undefined.
std::u16string gsettingsLeafName(const FNPath& path)
{
    Veltraxon::String copy(path.getName());
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

// The drag delay the controls read, in milliseconds.
int32 gsettingsDragDelay = 0;
// The knob and slider modes of the controls.
int32 gsettingsKnobMode = 0;
int32 gsettingsSliderMode = 0;
bool gsettingsLiveResize = true;
// The tool-tip switch, until the controller keeps one.
bool gsettingsShowTips = true;

const FInitializer gsettingsInitializer(&GApplication::initializeDefaults, "GApplication");

} // namespace

// ---------------------------------------------------------------------------
// Start-up

void GApplication::readSettings()
{
    // Without a pool the members keep their present values. The two on/off settings are stored as
    // numbers, and a nonzero number counts as on.
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    int32 state = 0;
    pool->getInt(kGroup, kAutoSaveStateKey, state);
    pool->getInt(kGroup, kAutoSaveIntervalKey, autoSaveInterval);
    pool->getInt(kGroup, kAutoSaveFilesKey, autoSaveFiles);
    // Comes after the interval and the file count, because setAutoSave may register the
    // application as an idle client, and by then both members should hold the stored values.
    setAutoSave(state != 0);
    pool->getInt(kGroup, kStartupActionKey, startupAction);
    int32 usage = 0;
    pool->getInt(kGroup, kUsageProfileKey, usage);
    setUsageProfiling(usage != 0);
}

// The settings come first because the startup action below depends on them. The recent menus are
// filled before any return, so they are up to date even when a document is already open or the
// action does nothing.
void GApplication::startUp()
{
    readSettings();
    loadUsageProfile();
    UApplication::startUp();
    updateRecentMenus(nullptr);
    if (hasOpenDocument()) return;
    // Holding the command key skips the stored action altogether and leads to the open options
    // dialog at the end.
    if ((UController::instance().getModifiers() & UKeyCode::kCommand) == 0)
    {
        int32 action = startupAction;
        // In mode 1 the On Startup list lacks "Do Nothing", so each stored position is one lower
        // than in the full list. A stored 0 means "Open Last Project" there and becomes 1 here.
        if (gsettingsStartMode() == 1) ++action;
        switch (action)
        {
        case kStartDoNothing:
            return;
        case kStartOpenLast:
            // When there is no last document, start-up still ends here with nothing opened; it
            // does not go on to the options dialog.
            if (FNPath* last = GRecentDocumentPaths::instance().at(0))
            {
                // A copy on the stack stays valid even if the list changes its entries while the
                // document is being opened.
                FNPath copy(*last);
                openDocumentFile(&copy, false);
            }
            return;
        case kStartOpenTemplate:
            openDocumentFile(nullptr, true);
            return;
        case kStartOpenDialog:
            openDocumentFile(nullptr, false);
            return;
        case kStartTemplateDialog:
            newDocument(0);
            return;
        default:
            break;
        }
    }
    // Reached with the command key held, or when the action matches none of the cases above.
    showOpenOptions();
}

void GApplication::showOpenOptions()
{
    // Keeps a second dialog from opening while one exists. runModal comes back only when the
    // dialog is done, and then the reference from its creation is given up.
    if (GOpenDocumentOptions::exists()) return;
    auto* dialog = new GOpenDocumentOptions;
    dialog->runModal();
    dialog->releaseRef();
}

// Sends the action as a message that handleStartupAction reads by the same names, "Type" and
// "Path". Without a messenger the request is dropped silently.
void GApplication::postStartupAction(int32 type, const FNPath* path)
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return;
    auto* message = new FMessage("StartupAction");
    message->setInt("Type", type);
    // The message gets its own copy of the path, so the caller may change or free its path at
    // once. With a null path "Path" is left out, and the handler then works with a null pointer.
    if (path) message->setObject("Path", new FNPath(*path), 1);
    messenger->postMessage(this, message, false);
    messenger->deferDelivery();
}

// Type 0 makes a new document and type 1 opens one. Any other type is the check that follows an
// opening, and it may bring up the options dialog.
void GApplication::handleStartupAction(FMessage& message)
{
    switch (message.getInt("Type"))
    {
    case 0:
        newDocument(0);
        return;
    case 1:
    {
        auto* given = dynamic_cast<FNPath*>(message.getObject("Path"));
        // A missing object, or one that is not an FNPath, gives null, and openDocumentFile then
        // gets the same arguments as for the open dialog action in startUp.
        FNPath* copy = given ? new FNPath(*given) : nullptr;
        openDocumentFile(copy, false);
        if (copy) copy->releaseRef();
        // The follow-up is posted, not called, so whether a document is open is tested when that
        // message is handled.
        postStartupAction(2, nullptr);
        return;
    }
    default:
        // In mode 1 the user gets the options dialog when the opening left no document, for
        // instance after a failure. In other modes this does nothing.
        if (gsettingsStartMode() == 1 && !hasOpenDocument() && !GOpenDocumentOptions::exists()) showOpenOptions();
        return;
    }
}

// ---------------------------------------------------------------------------
// Recent documents

GRecentDocumentPaths* GApplication::getRecentList()
{
    return &GRecentDocumentPaths::instance();
}

// The result is true in every case, even for a null path or when the list reports no change; it
// does not tell whether the path was added. The menus are refilled only when add() succeeds.
bool GApplication::addRecentDocument(const FNPath* path)
{
    if (path && GRecentDocumentPaths::instance().add(path)) updateRecentMenus(nullptr);
    return true;
}

// Makes a recent-documents menu and notes it in recentMenus, so that later changes to the list
// reach it. Only in mode 0 is it also put into the File menu; in other modes the caller gets a
// filled menu to place itself.
UMenu* GApplication::addRecentMenu(const char16* title)
{
    auto* menu = new UMenu(title);
    menu->setFlag(UMenuItem::kKeepSeparators, true);
    recentMenus.push_back(menu);
    if (gsettingsStartMode() != 0)
    {
        updateRecentMenus(menu);
        return menu;
    }
    UMenu* file = getFileMenu();
    if (!file) return menu;
    const int32 quit = file->indexOf(getMenuItem(kQuitTag));
    // The place is one before the item in front of Quit. With Quit at 8, at is 7. With Quit first
    // or not found, at is -1 and the menu goes to the end.
    int32 at = quit - 1 >= 0 ? quit - 1 : -1;
    // The extra reference is taken before the File menu gets the menu, since recentMenus holds
    // only a plain pointer that updateRecentMenus goes on using.
    menu->retain();
    if (at >= 0)
    {
        UMenuItem* item = file->insertItem(menu, at);
        if (item) item->setFlag(UMenuItem::kKeepSeparators, true);
        // Inserted at the same index after the menu, so the separator ends up above it: with at 7,
        // the separator is at 7, the menu at 8 and Quit moves from 8 to 10.
        file->insertCommandItem(at, UMenu::kSeparatorText, 0, nullptr);
    }
    else
    {
        file->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
        if (UMenuItem* item = file->addItem(static_cast<UMenuItem*>(menu))) item->setFlag(UMenuItem::kKeepSeparators, true);
    }
    updateRecentMenus(menu);
    return menu;
}

// Rebuilds one menu, or with null all the menus in recentMenus. Each is emptied first, so repeated
// calls leave no duplicates.
void GApplication::updateRecentMenus(UMenu* only)
{
    GRecentDocumentPaths& list = GRecentDocumentPaths::instance();
    auto fill = [&list](UMenu* menu)
    {
        menu->removeAll();
        int32 added = 0;
        for (int32 i = 0; i < list.count(); ++i)
        {
            std::u16string text = u"";
            for (char c : std::to_string(i + 1))
                text.push_back(static_cast<char16>(c));
            text += u" ";
            text += gsettingsLeafName(*list.at(i));
            // The item carries the zero-based index i and the list as its target, while its text
            // counts from 1. Entry 0 reads "1 " and then the file name.
            if (UCommandMenuItem* item = menu->addCommandItem(text.c_str(), i, &list))
            {
                // 49 is the character '1', so the key matches the number in the text: entry 0 gets
                // command and 1, entry 1 gets command and 2.
                item->setKeyCode(UKeyCode(static_cast<char16>(i + 49), 0, UKeyCode::kCommand));
                ++added;
            }
        }
        // A menu without entries is disabled, and enabled again by the next fill that adds one.
        menu->setEnabled(added > 0);
    };
    if (only)
        fill(only);
    else
        for (UMenu* menu : recentMenus)
            fill(menu);
}

// ---------------------------------------------------------------------------
// Settings

bool GApplication::initializeDefaults()
{
    // Without a platform controller or a pool nothing is registered, yet the result is true, so
    // this does not count as a failed initialisation.
    if (!UPlatformController::get()) return true;
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return true;
    pool->addObject(&GRecentDocumentPaths::instance());
    if (FDefaults* group = pool->getDefaults(kGroup, 0, true))
    {
        group->initInt(kStartupActionKey, gsettingsStartMode() == 1 ? 5 : 0);
        group->initInt(kUsageProfileKey, 0);
    }
    // storeSettings is handed over as a plain function without an object, which is why it looks up
    // the current application itself.
    FDefaultPool::addAutoSaver(&GApplication::storeSettings);
    return true;
}

// Gives the auto-save keys their initial values. They reach the members only through readSettings,
// so a call after startUp does not change the running application.
void GApplication::initAutoSaveDefaults(int32 state, int32 interval, int32 files)
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kGroup, 0, true) : nullptr;
    if (!group) return;
    group->initInt(kAutoSaveStateKey, state);
    group->initInt(kAutoSaveIntervalKey, interval);
    group->initInt(kAutoSaveFilesKey, files);
}

// The counterpart of readSettings, with the same group and keys; a setting added to one must be
// added to the other. It does nothing when no application exists at the time of the call.
void GApplication::storeSettings()
{
    GApplication* application = current();
    FDefaultPool* pool = FDefaultPool::instance();
    if (!application || !pool) return;
    pool->setInt(kGroup, kAutoSaveStateKey, application->autoSave ? 1 : 0);
    pool->setInt(kGroup, kAutoSaveIntervalKey, application->autoSaveInterval);
    pool->setInt(kGroup, kAutoSaveFilesKey, application->autoSaveFiles);
    pool->setInt(kGroup, kStartupActionKey, application->startupAction);
    pool->setInt(kGroup, kUsageProfileKey, application->isUsageProfiling() ? 1 : 0);
    application->saveUsageProfile();
}

void GApplication::setAutoSave(bool on)
{
    // Stops here when nothing changes, so the idle client list is touched only on a real switch.
    if (on == autoSave) return;
    autoSave = on;
    // Without a platform controller only the flag is kept, and UController is left alone.
    if (!UPlatformController::get()) return;
    UController& controller = UController::instance();
    if (on && !controller.isIdleClient(this))
        controller.addIdleClient(this);
    else if (!on)
        controller.removeIdleClient(this);
}

// ---------------------------------------------------------------------------
// Preferences

namespace
{

// One row of the preferences. addPreferences turns it into a GPreferenceValue, and its identifier
// comes back as the tag that preferenceChanged switches on, so a new row needs a case there too.
struct GSettingsEntry
{
    // All of these bits must be set in the caller's mask, not just one.
    int32 mask;
    int32 kind;
    const char16* title;
    int32 identifier;
    const char8* group; // null: the application stores the value itself
    const char8* key;
    const char8* topic;
    int32 page; // 0 General, 1 Editing, 2 Editing/Controls
};

constexpr int32 kGSettingsSwitch = GPreferenceValue::kOnOff;
constexpr int32 kGSettingsList = GPreferenceValue::kChoice;
constexpr int32 kGSettingsNumber = GPreferenceValue::kNumber;
constexpr int32 kGSettingsButton = 6;

// Live Window Resize has no bit of its own: it comes with Show Tips (2).
const GSettingsEntry kGSettingsEntries[] = {
    {1, kGSettingsList, u"Knob Mode", 1006, "GApplication", "Knob Mode", "z Controls", 2},
    {128, kGSettingsList, u"Slider Mode", 1008, "GApplication", "Slider Mode", "z Controls", 2},
    {2, kGSettingsSwitch, u"Show Tips", 1000, "GApplication", "Show Tips", "edit", 0},
    {64, kGSettingsNumber, u"Drag Delay", 1007, "GApplication", "Drag Delay", "edit", 1},
    {2, kGSettingsSwitch, u"Live Window Resize", 1010, "GApplication", "Window Live Resize", "edit", 0},
    {4, kGSettingsNumber, u"Maximum Undo", 1001, "GApplication", "Maximum Undo", "edit", 0},
    {8, kGSettingsSwitch, u"Auto Save", 1002, nullptr, "GApplication - AutosaveOnOff", "autoSave", 0},
    {8, kGSettingsNumber, u"Auto Save Interval", 1003, nullptr, "GApplication - AutosaveInterval", "autoSave", 0},
    {8 | 16, kGSettingsNumber, u"Maximum Backup Files", 1004, nullptr, "GApplication - AutosaveVersions", "autoSave",
     0},
    {32, kGSettingsList, u"On Startup", 1005, nullptr, "GApplication - StartupAction", "startup", 0},
    {256, kGSettingsSwitch, u"Usage Profile", 1009, "GApplication", "Usage Profile", "usage profile", 0},
    {256, kGSettingsButton, u"Send Usage Profile to Veltraxon", 1011, nullptr, nullptr, "usage profile", 0},
};

// The null at the end stops the loop in addPreferences. The position of a text is the value that
// gets stored, so reordering changes the meaning of saved settings.
const char16* const kGSettingsKnobModes[] = {u"Circular", u"Relative Circular", u"Linear", nullptr};
const char16* const kGSettingsSliderModes[] = {u"Jump (Control)", u"Touch (Control)", u"Ramp", u"Relative",
                                               nullptr};
// The order must agree with the cases in startUp, since the chosen position is kept as the startup
// action. "Do Nothing" must stay first, because mode 1 leaves out the first text.
const char16* const kGSettingsStartActions[] = {u"Do Nothing",
                                                u"Open Last Project",
                                                u"Open 'Default' Template",
                                                u"Show Open Dialog",
                                                u"Show Template Dialog",
                                                u"Show Open Options Dialog",
                                                nullptr};

// Falls back to the key itself when there is no translator, no translation or an empty one, so the
// result is never null for a valid key.
const char16* gsettingsTranslate(const char16* key)
{
    const char16* text = UTranslator::global() ? UTranslator::global()->translate(key) : nullptr;
    return text && text[0] ? text : key;
}

} // namespace

// The auto-save interval entry counts tenths of a minute (the entries hold
// whole numbers): 5 is 0.5 min, 600 is 60.0 min.
static constexpr int32 kGSettingsIntervalStep = 6000;

void GApplication::addPreferences(int32 mask)
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    // Set before the Drag Delay entry is made, so that preferenceChanged reports 200 as its
    // starting value, inside the range of 0 to 500.
    if (mask & 64) gsettingsDragDelay = 200;
    // The page names are kept as strings of their own because the path arrays below hold only
    // pointers into them.
    const std::u16string general = gsettingsTranslate(u"General");
    const std::u16string editing = gsettingsTranslate(u"Editing");
    const std::u16string controls = gsettingsTranslate(u"Controls");
    for (const GSettingsEntry& entry : kGSettingsEntries)
    {
        // "Maximum Backup Files" needs 8 and 16. A mask of 8 gives 8, not 24, and skips it while
        // Auto Save and its interval appear; a mask of 24 adds all three.
        if ((mask & entry.mask) != entry.mask) continue;
        // The value first, so that the callback reads the setting into its
        // own range or list.
        UValue* own = nullptr;
        switch (entry.identifier)
        {
        case 1006:
        case 1008:
        {
            auto* list = new UStringListValue;
            for (const char16* const* text = entry.identifier == 1006 ? kGSettingsKnobModes : kGSettingsSliderModes;
                 *text; ++text)
                list->appendString(gsettingsTranslate(*text));
            own = list;
            break;
        }
        case 1005:
        {
            auto* list = new UStringListValue;
            // In mode 1 the first text is skipped, and startUp makes up for the shift by adding 1.
            for (const char16* const* text = kGSettingsStartActions; *text; ++text)
                if (text != kGSettingsStartActions || gsettingsStartMode() != 1)
                    list->appendString(gsettingsTranslate(*text));
            own = list;
            break;
        }
        case 1007: own = new UIntValue(0, 500); break;
        // The maximum of 100000 has a special meaning: preferenceChanged turns it into an undo
        // limit of -1.
        case 1001: own = new UIntValue(1, 100000); break;
        case 1003: own = new UIntValue(5, 600); break;
        case 1004: own = new UIntValue(1, 25); break;
        default: break;
        }
        auto* value = new GPreferenceValue(entry.kind, gsettingsTranslate(entry.title),
                                           &GApplication::preferenceChanged, entry.identifier, own);
        // A key without a group travels in presets only.
        if (entry.key && entry.group)
            value->setDefaultsLocation(entry.group, entry.key);
        else if (entry.key)
            value->setDefaultsKey(entry.key);
        // The path ends at its first null: page 1 gives "Editing", page 2 gives "Editing" and then
        // "Controls". Three places leave room for two names and the end.
        const char16* path[] = {nullptr, nullptr, nullptr};
        if (entry.page == 0)
            path[0] = general.c_str();
        else
        {
            path[0] = editing.c_str();
            if (entry.page == 2) path[1] = controls.c_str();
        }
        manager->addPreference(value, path);
    }
    if (mask & 256)
    {
        // The page's address is the product's setting (none: no link shown).
        FDefaultPool* pool = FDefaultPool::instance();
        const char16* address = pool ? pool->getWideString(kGroup, kUsagePageKey) : nullptr;
        auto* link = new GPrefLink(gsettingsTranslate(u"Usage Profiling Info"), address);
        const char16* path[] = {general.c_str(), nullptr};
        manager->addPreference(link, path);
    }
}

// Serves both directions: kWriteState carries the value into the program, anything else loads the
// program's state into the value. Settings held by the application return without touching the
// value when there is none.
void GApplication::preferenceChanged(UValue* value, int32 direction)
{
    if (!value) return;
    const int32 identifier = value->getTag();
    const bool apply = direction == GPreferenceValue::kWriteState;
    GApplication* application = current();
    switch (identifier)
    {
    case 1000:
        if (apply)
            gsettingsShowTips = value->getValue() != 0;
        else
            value->setValue(gsettingsShowTips ? 1 : 0);
        return;
    case 1001:
        // The top of the range stands for -1 in both directions: 100000 is set as -1, and -1 is
        // shown as 100000 again. Other numbers pass unchanged.
        if (apply)
            GActionProcessor::setUndoLimit(value->getValue() == value->getMax() ? -1 : value->getValue());
        else
            value->setValue(GActionProcessor::getUndoLimit() == -1 ? value->getMax()
                                                                   : GActionProcessor::getUndoLimit());
        return;
    case 1002:
        if (!application) return;
        if (apply)
            application->setAutoSave(value->getValue() != 0);
        else
            value->setValue(application->isAutoSave() ? 1 : 0);
        return;
    // An entry of 5 is set as 5 * 6000 = 30000. The way back is a whole-number division, so an
    // interval of 33000 also shows as 5.
    case 1003:
        if (!application) return;
        if (apply)
            application->setAutoSaveInterval(value->getValue() * kGSettingsIntervalStep);
        else
            value->setValue(application->getAutoSaveInterval() / kGSettingsIntervalStep);
        return;
    case 1004:
        if (!application) return;
        if (apply)
            application->setAutoSaveFiles(value->getValue());
        else
            value->setValue(application->getAutoSaveFiles());
        return;
    case 1005:
        if (!application) return;
        if (apply)
            application->setStartupAction(value->getValue());
        else
            value->setValue(application->getStartupAction());
        return;
    case 1006:
        if (apply)
        {
            gsettingsKnobMode = value->getValue();
            // The mode is kept even without an application; only the notice to it is left out.
            if (application) application->onKnobModeChanged(gsettingsKnobMode);
        }
        else
            value->setValue(gsettingsKnobMode);
        return;
    case 1007:
        if (apply)
            gsettingsDragDelay = value->getValue();
        else
            value->setValue(gsettingsDragDelay);
        return;
    case 1008:
        if (apply)
            gsettingsSliderMode = value->getValue();
        else
            value->setValue(gsettingsSliderMode);
        return;
    case 1009:
        if (!application) return;
        if (apply)
            application->setUsageProfiling(value->getValue() != 0);
        else
            value->setValue(application->isUsageProfiling() ? 1 : 0);
        return;
    case 1010:
        if (apply)
            gsettingsLiveResize = value->getValue() != 0;
        else
            value->setValue(gsettingsLiveResize ? 1 : 0);
        return;
    case 1011:
        if (apply && application) application->sendUsageProfile();
        // A button has no state to keep, so its value goes back to 0 in both directions, whether
        // or not anything was sent.
        value->setValue(0);
        return;
    default:
        return;
    }
}
