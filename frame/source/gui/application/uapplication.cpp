/*
 * Carries the program from construction through start-up to teardown. The constructor makes this
 * object the current application, keeps what it replaces and creates the platform controller. run
 * loads translations and schemes, goes through the initializers, builds the menu bar and enters
 * the platform's loop, while startUp does the closing steps and removes the splash. Menu choices
 * reach notify as messages and are told apart by the tags given to the items in createMenuBar. The
 * destructor puts the replaced objects back, but only where this one is still installed.
 */
#include "gui/application/uapplication.h"

#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/application/uaboutdialog.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/menus/umenubar.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "gui/windows/uclipboard.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "gui/windows/uwindowmover.h"

#include <chrono>
#include <tuple>
#include <utility>

namespace
{

// Head of a chain: each application remembers the one before it in its previous member and
// restores it when destroyed.
UApplication* currentApplication = nullptr;
Veltraxon::String settingsFolderName;
uint32 lastTimeStamp = 0;
UApplication::InputReader inputReader = nullptr;

const UTranslatedString kDefaultName(u"Application");
const UTranslatedString kInitializing(u"Initializing: ");
const UTranslatedString kFileTitle(u"File");
const UTranslatedString kEditTitle(u"Edit");
const UTranslatedString kNewTitle(u"New");
const UTranslatedString kOpenTitle(u"Open...");
const UTranslatedString kCloseTitle(u"Close");
const UTranslatedString kSaveTitle(u"Save");
const UTranslatedString kSaveAsTitle(u"Save As...");
const UTranslatedString kRevertTitle(u"Revert");
const UTranslatedString kQuitTitle(u"Quit");
const UTranslatedString kPreferencesTitle(u"Preferences...");
const UTranslatedString kUndoTitle(u"Undo");
const UTranslatedString kRedoTitle(u"Redo");
const UTranslatedString kCutTitle(u"Cut");
const UTranslatedString kCopyTitle(u"Copy");
const UTranslatedString kPasteTitle(u"Paste");
const UTranslatedString kDeleteTitle(u"Delete");
const UTranslatedString kSelectAllTitle(u"Select All");
const UTranslatedString kSelectNoneTitle(u"Select None");

UKeyCode commandKey(char16 letter)
{
    return UKeyCode(letter, 0, UKeyCode::kCommand).normalized();
}

} // namespace

FGUIThread::FGUIThread() : FThread("GUI")
{
    // No new thread is started; the calling thread becomes the GUI thread, so the application must
    // be constructed on the thread that will run it.
    adoptCurrentThread();
}

// previous is read in the initializer list, before the body overwrites currentApplication with
// this object.
UApplication::UApplication(int32 startMode, const char16* name, uint8 option)
    : guiThread(new FGUIThread), previous(currentApplication), option(option), startMode(startMode)
{
    if (name)
        this->name = Veltraxon::String(name);
    else
        this->name = Veltraxon::String(kDefaultName.getText());
    currentApplication = this;
    previousGuiApplication = IGuiApplication::setCurrent(this);
    // The program shows its own alerts (the skin's "CustomAlert" when it has one).
    UAlert::setUseSystemAlerts(false);
    previousHooks = FApplicationHooks::current();
    FApplicationHooks::install(this);
    UController& controller = UController::instance();
    controller.setApplication(this);
    controller.setApplicationKind(startMode == kNoPlatform ? 1 : startMode);
    // Without a platform the object is still the current application, but run will refuse to start
    // and set startFailed.
    if (startMode == kNoPlatform) return;
    platform = new UPlatformController(startMode);
    // The controller is kept even after a failed start; the destructor deletes it. The registrars
    // run only after a good start.
    if (platform->didStartFail() || controller.isQuitRequested())
    {
        startFailed = true;
        return;
    }
    FHostClasses::runRegistrars();
}

UApplication::~UApplication()
{
    finishSkinLoad(); // a background skin choice is joined, never left running
    closeSplash();
    // The clipboard's objects go with the program; its text stays for others.
    UClipboard::getInstance()->dropItems();
    delete windowMover;
    windowMover = nullptr;
    if (platform)
    {
        // The terminator list must still be filled during this delete, so the lists are emptied
        // after it.
        delete platform; // runs the terminators
        platform = nullptr;
        FPreInitializer::removeAll();
        FInitializer::removeAll();
        FPostInitializer::removeAll();
        FTerminator::removeAll();
        FHostClasses::discardRegistrars();
    }
    // These are the references createMenuBar retained; both stay null if it never ran.
    if (fileMenu) fileMenu->releaseRef();
    if (editMenu) editMenu->releaseRef();
    // Each restore first checks that this object is still the installed one, so destroying an
    // older application does not push out a newer one.
    if (FApplicationHooks::current() == this) FApplicationHooks::install(previousHooks);
    if (currentApplication == this) currentApplication = previous;
    if (IGuiApplication::current() == this) IGuiApplication::setCurrent(previousGuiApplication);
    UController& controller = UController::instance();
    // currentApplication already holds the restored predecessor here, so this must come after the
    // lines above.
    if (controller.getApplication() == this) controller.setApplication(currentApplication);
    delete guiThread;
}

UApplication* UApplication::current()
{
    return currentApplication;
}

bool UApplication::initialize()
{
    return FPreInitializer::runAll();
}

void UApplication::run()
{
    UController& controller = UController::instance();
    if (!platform || controller.isQuitRequested())
    {
        startFailed = true;
        return;
    }
    // The language and its translations, before anything shows a text.
    UTranslator::global()->load(false);
    setUpSchemes();
    showSplash(true);
    // Gives the splash's window a chance to handle its events before the initializers occupy the
    // thread.
    if (splash) platform->processPendingEvents();
    initialize();
    // Both failed-start exits empty all four lists, so the destructor finds no terminators left
    // for things that were never fully set up.
    auto dropHooks = []
    {
        FPreInitializer::removeAll();
        FInitializer::removeAll();
        FPostInitializer::removeAll();
        FTerminator::removeAll();
    };
    if (startFailed)
    {
        closeSplash();
        dropHooks();
        return;
    }
    if (!FInitializer::runAll())
    {
        closeSplash();
        dropHooks();
        startFailed = true;
        return;
    }
    if (UMenuBar* bar = createMenuBar())
    {
        // The controller gets the bar before the local reference is given up; the other order
        // could destroy it first.
        controller.setMenuBar(bar);
        bar->releaseRef();
    }
    // The splash holds up no start: it stays up until startUp closes it. The
    // input held now is looked at once, since no event tells of a key held
    // since before the program had a window (Ctrl at start offers the open
    // options).
    if (splash && inputReader) inputReader();
    windowMover = new UWindowMover;
    platform->run(this);
}

void UApplication::startUp()
{
    // The splash is still up for these steps and for the skin, so they can write status lines to
    // it.
    FPostInitializer::runAll();
    finishSkinLoad();
    closeSplash();
    UController& controller = UController::instance();
    if (controller.getMenuBar()) controller.invalidateMenuBar();
    if (platform)
    {
        if (option && platform->getStartMode() == 0) platform->applicationStarted();
        // Comes last, so documents open only after the post-initializers and the skin are done.
        platform->openPendingDocuments();
    }
}

UMenuBar* UApplication::createMenuBar()
{
    auto* bar = new UMenuBar;
    auto* file = new UMenu(kFileTitle.getText());
    // The name is fixed while the title is translated, so code can find the menu by name in any
    // language.
    file->setName("File");
    // Every item made here targets this application, which is how its choice comes back to notify.
    // A letter of 0 leaves the item without a key.
    auto item = [this](UMenu* menu, const char16* title, int32 tag, char16 letter)
    {
        UCommandMenuItem* made = menu->addCommandItem(title, tag, this);
        if (letter) made->setKeyCode(commandKey(letter));
        return made;
    };
    item(file, kNewTitle.getText(), kNewTag, u'N');
    item(file, kOpenTitle.getText(), kOpenTag, u'O');
    item(file, kCloseTitle.getText(), kCloseTag, u'W');
    file->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    item(file, kSaveTitle.getText(), kSaveTag, u'S');
    item(file, kSaveAsTitle.getText(), kSaveAsTag, 0);
    item(file, kRevertTitle.getText(), kRevertTag, 0);
    file->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    // The application menu takes Preferences and Quit by their names.
    item(file, kPreferencesTitle.getText(), kPreferencesTag, 0)->setName("preferences item");
    item(file, kQuitTitle.getText(), kQuitTag, u'Q')->setName("quit item");

    auto* edit = new UMenu(kEditTitle.getText());
    edit->setName("Edit");
    edit->setFlag(kEditMenuFlag, true);
    for (auto [title, tag, letter] :
         {std::tuple{kUndoTitle.getText(), kUndoTag, u'Z'}, std::tuple{kRedoTitle.getText(), kRedoTag, u'Y'}})
    {
        UCommandMenuItem* made = item(edit, title, tag, letter);
        // Undo and Redo start disabled, as there is nothing to undo yet; the flag marks the pair.
        made->setFlag(kUndoRedoFlag, true);
        made->setEnabled(false);
    }
    edit->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    item(edit, kCutTitle.getText(), kCutTag, u'X');
    item(edit, kCopyTitle.getText(), kCopyTag, u'C');
    item(edit, kPasteTitle.getText(), kPasteTag, u'V');
    // Uses the bare Delete key, with no character and no command modifier, unlike the lettered
    // items.
    item(edit, kDeleteTitle.getText(), kDeleteTag, 0)->setKeyCode(UKeyCode(0, kDeleteKey, 0));
    edit->addCommandItem(UMenu::kSeparatorText, 0, nullptr);
    item(edit, kSelectAllTitle.getText(), kSelectAllTag, u'A');
    item(edit, kSelectNoneTitle.getText(), kSelectNoneTag, 0);

    bar->addMenu(file);
    bar->addMenu(edit);
    bar->createWindowsMenu();
    // A second call replaces the kept menus, so the references from the earlier call are dropped
    // first.
    for (UMenu** kept : {&fileMenu, &editMenu})
        if (*kept) (*kept)->releaseRef();
    fileMenu = file;
    editMenu = edit;
    // Own references let getMenuItem search the menus without going through the bar.
    fileMenu->retain();
    editMenu->retain();
    return bar;
}

UCommandMenuItem* UApplication::getMenuItem(int32 tag) const
{
    UMenu* menu = nullptr;
    // The tag ranges decide the menu, so a new File or Edit tag has to lie between the first and
    // last tag of its group to be found.
    if (tag >= kNewTag && tag <= kQuitTag)
        menu = fileMenu;
    else if (tag >= kUndoTag && tag <= kSelectNoneTag)
        menu = editMenu;
    else if (tag == kAboutTag)
    {
        UMenuBar* bar = UController::instance().getMenuBar();
        menu = bar ? bar->getSystemAppMenu() : nullptr;
    }
    if (!menu) return nullptr;
    // Separators are skipped because they also carry a tag, 0.
    for (int32 i = 0; i < menu->getItemCount(); ++i)
        if (UCommandMenuItem* item = menu->getItem(i); item && !item->isSeparator() && item->getTag() == tag)
            return item;
    // The application menu took Quit out of File on this platform.
    if (tag == kQuitTag)
        if (UMenuBar* bar = UController::instance().getMenuBar(); bar && bar->getSystemAppMenu())
            return bar->getSystemAppMenu()->findItemByName("quit item");
    return nullptr;
}

bool UApplication::handleMenuKey(const UKeyCode& key)
{
    // An empty key code is refused here, so it cannot be compared with items that have no key.
    if (key.character == 0 && key.virtualKey == 0) return false;
    UMenuBar* bar = UController::instance().getMenuBar();
    return bar && bar->handleKeyEquivalent(key);
}

void UApplication::menuDestroyed(UMenu* menu)
{
    UWindowManager::menuDestroyed(menu);
    GCommandManager::menuDestroyed(menu);
}

bool UApplication::createSchemes()
{
    auto* scheme = new UScheme;
    // One scheme fills all four roles; the creating reference is released only once the roles are
    // assigned.
    UScheme::setApplicationScheme(scheme);
    UScheme::setDialogScheme(scheme);
    UScheme::setSystemScheme(scheme);
    UScheme::setCurrent(scheme);
    scheme->release();
    return true;
}

bool UApplication::setUpSchemes()
{
    if (!createSchemes()) return false;
    UScheme* application = UScheme::getApplicationScheme();
    UScheme* dialog = UScheme::getDialogScheme();
    UScheme* system = UScheme::getSystemScheme();
    // Each distinct scheme is updated once. With createSchemes as above all three are the same
    // object, so the list is that scheme and two nulls.
    for (UScheme* scheme : {application, dialog != application ? dialog : nullptr,
                            system != application && system != dialog ? system : nullptr})
        if (scheme)
        {
            scheme->updateColors();
            scheme->updateFonts();
        }
    return true;
}

Veltraxon::String UApplication::getName() const
{
    return name;
}

void UApplication::setVersion(const Veltraxon::String& first, const Veltraxon::String& second)
{
    version = first;
    build = second;
}

void UApplication::getSettingsFolderName(Veltraxon::String& text)
{
    // An explicitly set folder name wins, then the current application's name, then the default,
    // so the result does not depend on an application existing.
    if (!settingsFolderName.isEmpty())
        text = settingsFolderName;
    else if (currentApplication)
        text = currentApplication->getName();
    else
        text = Veltraxon::String(kDefaultName.getText());
}

void UApplication::setSettingsFolderName(const Veltraxon::String& text)
{
    settingsFolderName = text;
}

void UApplication::showSplash(bool splashMode)
{
    // The splash request from run shows nothing at this level; only the about case is counted and
    // shown.
    if (splashMode) return;
    aboutCount++;
    Veltraxon::String text(getName());
    text.toWideString();
    UAlert::showMessage(text.text16());
}

void UApplication::setSplash(CmObject* dialog)
{
    // Takes over the caller's reference without adding one. The same pointer again must return
    // early, or the release below would drop the reference still in use.
    if (splash == dialog) return;
    if (splash) splash->releaseRef();
    splash = dialog;
}

void UApplication::closeSplash()
{
    // Cleared first: a status line written while the window goes finds none.
    CmObject* dialog = std::exchange(splash, nullptr);
    if (!dialog) return;
    if (dialog->isA("UWindow")) static_cast<UWindow*>(dialog)->close();
    dialog->releaseRef();
}

void UApplication::showStartStatus(const char16* text)
{
    // Text goes out only to a UAboutDialog in splash mode; any other kind of splash is left alone.
    // "Fonts" is shown as "Initializing: Fonts", and null shows the prefix alone.
    auto* dialog = splash && splash->isA("UAboutDialog") ? static_cast<UAboutDialog*>(splash) : nullptr;
    if (!dialog || !dialog->isSplash()) return;
    Veltraxon::String line(kInitializing.getText());
    line.toWideString();
    if (text) line.append(text);
    dialog->setStatusText(line.text16());
}

bool UApplication::getApplicationPath(Veltraxon::String& folder)
{
    const std::string& path = UPlatformController::getApplicationPath();
    // On failure the caller's string is left untouched.
    if (path.empty()) return false;
    folder = Veltraxon::String();
    folder.fromUtf8(path.c_str());
    return true;
}

bool UApplication::getApplicationName(Veltraxon::String& text)
{
    // The text is assigned even when the answer is false, unlike getApplicationVersion, which
    // leaves it alone.
    text = name;
    return !name.isEmpty();
}

bool UApplication::getApplicationVersion(Veltraxon::String& text)
{
    // "Uninitialized" counts as no version, just like an empty string.
    if (version.isEmpty() || version == "Uninitialized") return false;
    text = version;
    return true;
}

bool UApplication::openDocument(const FNPath&, CmObject*)
{
    // Opens nothing itself; openDocuments and openDocumentNamed both lead to this method.
    return false;
}

bool UApplication::openDocuments(const std::vector<CmObject*>& list)
{
    bool opened = false;
    // openDocument stands before the "or", so the remaining paths are still tried after one has
    // opened. Objects that are not paths are skipped.
    for (CmObject* object : list)
        if (auto* path = dynamic_cast<FNPath*>(object)) opened = openDocument(*path, nullptr) || opened;
    return opened;
}

bool UApplication::canOpenDocument(const FNPath&)
{
    return false;
}

bool UApplication::openDocumentNamed(const Veltraxon::String& text)
{
    std::string native;
    Veltraxon::String copy(text);
    // The conversion works on a copy, so the caller's text keeps its form. If it yields no text,
    // an empty path is passed on.
    copy.toMultiByte(65001);
    if (copy.text8()) native = copy.text8();
    return openDocument(FNPath::fromNative(native, FPath::kFile), nullptr);
}

uint32 UApplication::getUniqueTimeStamp()
{
    using namespace std::chrono;
    const uint64 seconds = static_cast<uint64>(
        duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count());
    // The milliseconds come from another clock than the seconds, so within one second the raw
    // stamp can go backwards; the check below evens that out.
    const uint64 milliseconds = static_cast<uint64>(UController::getSystemTime() % 1000);
    // The sum is cut to 32 bits. If the last stamp was 5900 and this one comes out as 5100, the
    // signed difference is -800 and 5901 is returned. Across the wrap, 0xFFFFFFFF followed by 5
    // differs by 6, so 5 is accepted.
    uint32 stamp = static_cast<uint32>(seconds * 1000 + milliseconds);
    // Strictly increasing, also across the 32-bit wrap of the stamp.
    if (static_cast<int32>(stamp - lastTimeStamp) <= 0) stamp = lastTimeStamp + 1;
    lastTimeStamp = stamp;
    return stamp;
}

bool UApplication::notify(FMessage& message)
{
    if (message.isMessage("MenuCanSelect"))
    {
        const int64 tag = message.getInt("Tag");
        // Other tags get false without asking the base class, leaving them to someone else to
        // answer.
        if (tag != kQuitTag && tag != kAboutTag && tag != kPreferencesTag) return false;
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("AppStartedTwice"))
    {
        // A second start hands over its command line: spaces around it and all quotes go, so
        // "song.txt" in quotes becomes the bare name. The message counts as handled even if
        // nothing opens.
        if (auto* line = dynamic_cast<CmString*>(message.getObject("CommandLine")))
        {
            Veltraxon::String text(*line);
            text.trim();
            text.removeChars(u"\"");
            openDocumentNamed(text);
        }
        return true;
    }
    if (message.isMessage("triggerMouseMove"))
    {
        // The views moved under a still mouse (a scroll): the one there now
        // hears of it as if the mouse had moved.
        int32 h = 0, v = 0;
        UController::instance().getMousePosition(h, v);
        UPlatformController::dispatchMouseMove(Veltraxon::Point(h, v));
        return true;
    }
    if (!message.isMessage("MenuSelect")) return CmObject::notify(message);
    switch (message.getInt("Tag"))
    {
    case kAboutTag:
        showSplash(false);
        return GCommandManager::answer(message, 1);
    case kQuitTag:
        // The main loop's negotiation asks canQuit.
        UController::instance().setQuitRequested(true);
        return GCommandManager::answer(message, 1);
    // Accepted without any action of its own, matching the yes given to MenuCanSelect.
    case kPreferencesTag:
        return GCommandManager::answer(message, 1);
    default:
        return false;
    }
}

QUIVRA_SEAM(uApplicationSetInputReaderSeam, "UApplication::setInputReader", "frame_gui");

void UApplication::setInputReader(InputReader reader)
{
    // Passing null removes the reader, and the seam is told which of the two happened. run calls
    // the reader once, and only while a splash is up.
    uApplicationSetInputReaderSeam.setInstalled(reader != nullptr);
    inputReader = reader;
}

void UApplication::resetForTesting()
{
    // With this at 0, new stamps are no longer kept above those given out earlier. The current
    // application is not touched.
    lastTimeStamp = 0;
    settingsFolderName = Veltraxon::String();
    inputReader = nullptr;
}
