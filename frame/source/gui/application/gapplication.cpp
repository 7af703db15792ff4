#include "gui/application/gapplication.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "gui/preferences/gpreference.h"
#include "base/messages/fmessenger.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/ffilestream.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/application/gdocument.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/dialogs/ualert.h"
#include "gui/editing/geditcontroller.h"
#include "gui/menus/ucustommenubar.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/uwindowmanager.h"
#include "platform/files/fileops.h"
#include "storage/archive/fsimplearchive.h"

#include <algorithm>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{

GApplication::UsageProfileHooks gapplicationUsageHooks;
GApplication::PathChooser gapplicationPathChooser = nullptr;

const UTranslatedString kGAppSaveAsTitle(u"Save As");
const UTranslatedString kGAppOpenTitle(u"Open");
const UTranslatedString kGAppRevertQuestion(u"Revert to the previously saved version?");
const UTranslatedString kGAppRevertButton(u"Revert");
const UTranslatedString kGAppCancelButton(u"Cancel");
const UTranslatedString kGAppUndo(u"Undo");
const UTranslatedString kGAppRedo(u"Redo");
const UTranslatedString kGAppKeyCommandsTitle(u"Key Commands...");
const UTranslatedString kGAppPreferencesTitle(u"Preferences...");
const UTranslatedString kGAppSaveFailed(u"The document could not be saved:");

constexpr uint8 kGAppShift = UKeyCode::kShift;
constexpr uint8 kGAppOption = UKeyCode::kOption;
constexpr uint8 kGAppCommand = UKeyCode::kCommand;

// Category, name, then the key: character, virtual key, modifiers.
struct GAppCommandRow
{
    const char8* category;
    const char8* name;
    uint8 key[3];
};

const GAppCommandRow kGAppStandardCommands[GApplication::kStandardCommandCount] = {
    {"File", "New", {'N', 0, kGAppCommand}},
    {"File", "Open", {'O', 0, kGAppCommand}},
    {"File", "Close", {'W', 0, kGAppCommand}},
    {"File", "Save", {'S', 0, kGAppCommand}},
    {"File", "Save New Version", {'S', 0, kGAppCommand | kGAppOption}},
    {"File", "Save As", {'S', 0, kGAppCommand | kGAppShift}},
    {"File", "Revert", {0, 0, 0}},
    {"File", "Quit", {'Q', 0, kGAppCommand}},
    {"File", "Preferences", {0, 0, 0}},
    {"File", "Key Commands", {0, 0, 0}},
    {"Edit", "Undo", {'Z', 0, kGAppCommand}},
    {"Edit", "Redo", {'Z', 0, kGAppCommand | kGAppShift}},
    {"Edit", "History", {0, 0, 0}},
    {"Edit", "Cut", {'X', 0, kGAppCommand}},
    {"Edit", "Copy", {'C', 0, kGAppCommand}},
    {"Edit", "Paste", {'V', 0, kGAppCommand}},
    {"Edit", "Delete", {0, 22, 0}},
    {"Edit", "Delete", {0, 1, 0}},
    {"Edit", "Select All", {'A', 0, kGAppCommand}},
    {"Edit", "Select None", {'A', 0, kGAppCommand | kGAppShift}},
    {"Navigate", "Left", {0, 11, 0}},
    {"Navigate", "Right", {0, 13, 0}},
    {"Navigate", "Up", {0, 12, 0}},
    {"Navigate", "Down", {0, 14, 0}},
    {"Navigate", "Add Left", {0, 11, kGAppShift}},
    {"Navigate", "Add Right", {0, 13, kGAppShift}},
    {"Navigate", "Add Up", {0, 12, kGAppShift}},
    {"Navigate", "Add Down", {0, 14, kGAppShift}},
    {"Navigate", "Top", {0, 10, 0}},
    {"Navigate", "Bottom", {0, 9, 0}},
    {"Navigate", "Toggle Selection", {0, 7, kGAppCommand}},
    {"Navigate", "More", {0, 35, kGAppCommand}},
    {"Navigate", "Less", {0, 37, kGAppCommand}},
};

char16 gappUpper(char16 c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16>(c - u'a' + u'A') : c;
}

std::u16string gappWide(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

std::u16string gappWideOf(const char* text)
{
    std::u16string out;
    for (const char* p = text; p && *p; ++p)
        out.push_back(static_cast<char16>(static_cast<unsigned char>(*p)));
    return out;
}

// Asks the user for a path (the injected chooser in tests, else the native
// file system's dialogs). The caller's reference; null when cancelled.
FNPath* gappChoosePath(bool save, const char16* title, const FNPath* start, GApplication& application)
{
    if (gapplicationPathChooser) return gapplicationPathChooser(save, title, start);
    CmArray types;
    types.ownership = 0;
    application.getDocumentFileTypes(!save, types);
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return nullptr;
    FPath* chosen = save ? files->askForFileToSaveOfTypes(title, &types, 0, const_cast<FNPath*>(start), nullptr,
                                                          0, nullptr)
                         : files->askForFileToOpenOfTypes(title, &types, 0, const_cast<FNPath*>(start), nullptr,
                                                          0, nullptr);
    if (!chosen) return nullptr;
    auto* native = dynamic_cast<FNPath*>(chosen);
    if (!native) chosen->releaseRef();
    return native;
}

// The menu-bar views inside `view`, depth first.
void gappCollectMenuBarViews(UView* view, std::vector<UCustomMenuBar*>& found)
{
    for (int32 i = 0; view && i < view->countSubViews(); ++i)
    {
        UView* child = view->getSubView(i);
        if (auto* bar = dynamic_cast<UCustomMenuBar*>(child)) found.push_back(bar);
        gappCollectMenuBarViews(child, found);
    }
}

void gappWaitCursor(bool on)
{
    UController::instance().setWaitCursorShown(on);
}

std::string gappNarrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? std::string(copy.text8()) : std::string();
}

void gappTellSaveFailure(const std::string& target, int error)
{
    std::u16string text = kGAppSaveFailed.getText();
    text += u"\n";
    text += gappWideOf(target.c_str());
    text += u"\n";
    text += gappWideOf(Platform::errorDescription(error).c_str());
    UAlert::showMessage(text.c_str());
}

} // namespace

GApplication::GApplication(int32 startMode, const char16* name, uint8 option) : UApplication(startMode, name, option)
{
    if (isStartFailed()) return;
    actionProcessor = &GActionProcessor::getDefault();
    GRecentDocumentPaths::instance().setApplication(this);
    GActionProcessorBase::setHistoryOwner(
        [](void* owner) { return static_cast<GApplication*>(owner)->getActionProcessor(); },
        [](void* owner, GActionProcessorBase* processor)
        { static_cast<GApplication*>(owner)->setActionProcessor(processor); },
        this);
}

GApplication::~GApplication()
{
    if (GPreferenceManager* preferences = GPreferenceManager::instance())
    {
        GCommandManager::instance().removeHandler(preferences);
        GPreferenceManager::setInstance(nullptr);
        preferences->releaseRef();
    }
    GActionProcessorBase::setHistoryOwner(nullptr, nullptr, this);
    // "StartupAction" and the edit-menu updates posted to it go with it.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    UController& controller = UController::instance();
    if (controller.isIdleClient(this)) controller.removeIdleClient(this);
    if (GRecentDocumentPaths::instance().getApplication() == this)
        GRecentDocumentPaths::instance().setApplication(nullptr);
    setHostObject(nullptr);
    for (UMenu* menu : recentMenus)
        menu->releaseRef();
    recentMenus.clear();
    // Documents still open leave the list without the application.
    documents.clear();
}

GApplication* GApplication::current()
{
    return dynamic_cast<GApplication*>(UApplication::current());
}

// ---------------------------------------------------------------------------
// Documents

void GApplication::addDocument(GDocument* document)
{
    if (document) documents.push_back(document);
}

void GApplication::removeDocument(GDocument* document)
{
    std::erase(documents, document);
}

bool GApplication::canQuit()
{
    // A close may end other documents too: the list is walked as it was.
    std::vector<GDocument*> asking(documents);
    for (GDocument* document : asking)
        document->retain();
    bool agreed = true;
    for (GDocument* document : asking)
    {
        if (!agreed || std::find(documents.begin(), documents.end(), document) == documents.end()) continue;
        UWindow* window = UDesktop::findWindowForModel("UWindow", document);
        if (window && !window->isDisposed() && !window->close()) agreed = false;
    }
    for (GDocument* document : asking)
        document->releaseRef();
    return agreed && UApplication::canQuit();
}

GDocument* GApplication::getDocument(int32 index) const
{
    return index >= 0 && index < countDocuments() ? documents[static_cast<std::size_t>(index)] : nullptr;
}

FFileType* GApplication::getDocumentFileType()
{
    static auto* type = new FFileType;
    return type;
}

bool GApplication::getDocumentFileTypes(bool, CmContainer& list)
{
    list.add(getDocumentFileType());
    return true;
}

bool GApplication::canOpenDocument(const FNPath& path)
{
    CmArray types;
    types.ownership = 0;
    getDocumentFileTypes(true, types);
    FFileType& own = const_cast<FNPath&>(path).getFileType();
    for (int32 i = 0; i < types.count(); ++i)
        if (auto* type = dynamic_cast<FFileType*>(types.at(i)); type && type->matches(own)) return true;
    return false;
}

bool GApplication::openDocument(const FNPath& path, CmObject*)
{
    return canOpenDocument(path) && openDocumentFile(&path, false) != nullptr;
}

GDocument* GApplication::openDocumentFile(const FNPath* path, bool secondCopy)
{
    FNPath* chosen = nullptr;
    if (!path)
    {
        FNPath start(FPath::kFile);
        start.getDefaultPath("Project");
        chosen = gappChoosePath(false, kGAppOpenTitle.getText(), &start, *this);
        if (!chosen) return nullptr;
        chosen->setDefaultPath("Project");
        path = chosen;
    }
    auto done = [chosen](GDocument* result)
    {
        if (chosen) chosen->releaseRef();
        return result;
    };
    if (!secondCopy)
        for (GDocument* document : documents)
            if (document->getPath() && *document->getPath() == *path) return done(document);
    std::string native;
    if (!path->toNative(native)) return done(nullptr);
    std::FILE* handle = Platform::openStream(native.c_str(), "rb", nullptr);
    if (!handle) return done(nullptr);
    GDocument* document = nullptr;
    {
        FFileStream stream(0);
        stream.setFile(handle);
        FSimpleArchive archive(&stream, false);
        CmObject* object = archive.readObject("GDocument", false);
        document = dynamic_cast<GDocument*>(object);
        if (object && !document) object->releaseRef();
        stream.close();
    }
    if (!document) return done(nullptr);
    // The caller's path may live on its stack: the document holds a copy.
    FNPath* held = path ? new FNPath(*path) : nullptr;
    document->setPath(held);
    if (held) held->releaseRef();
    if (!document->isValid())
    {
        document->releaseRef();
        return done(nullptr);
    }
    document->open(0);
    if (document->getPath()) addRecentDocument(document->getPath());
    return done(document);
}

bool GApplication::saveDocument(GDocument* document, const FNPath* path)
{
    if (!document) return false;
    const FNPath* target = path ? path : document->getPath();
    if (!target) return false;
    std::string native;
    if (!target->toNative(native) || native.empty()) return false;
    // A regular file (or a new one) is written beside the target, so that
    // the rename stays on one file system. Anything else that exists there
    // (a device, a pipe) is written in place: a rename would replace it.
    Platform::ItemInfo info;
    const bool inPlace = Platform::getItemInfo(native.c_str(), true, info, nullptr) &&
                         info.kind != Platform::kItemMissing && info.kind != Platform::kItemFile;
    const std::string temporary = inPlace ? native : native + ".saving-" + std::to_string(::getpid());
    int error = 0;
    std::FILE* handle = Platform::openStream(temporary.c_str(), "wb", &error);
    if (!handle)
    {
        gappTellSaveFailure(native, error);
        return false;
    }
    bool written = false;
    {
        FFileStream stream(0);
        stream.setFile(handle);
        {
            FSimpleArchive archive(&stream, true);
            written = archive.writeObject(document, false) && archive.getError() == 0;
        }
        written = stream.sync() && written;
        written = stream.close() && written;
        if (!written) error = stream.getError(true);
    }
    if (written && !inPlace && !Platform::renameEntry(temporary.c_str(), native.c_str(), true, &error))
        written = false;
    if (written && !inPlace) Platform::syncParentFolder(native.c_str(), nullptr);
    if (!written)
    {
        if (!inPlace) Platform::removeFile(temporary.c_str(), nullptr);
        gappTellSaveFailure(native, error);
        return false;
    }
    if (!path && document->getPath()) addRecentDocument(document->getPath());
    document->resetModified();
    return true;
}

// ---------------------------------------------------------------------------
// Commands and menus

void GApplication::registerStandardCommands()
{
    GCommandManager& manager = GCommandManager::instance();
    if (manager.isLocked()) return;
    for (const GAppCommandRow& row : kGAppStandardCommands)
        manager.addCommandWithKey(row.category, row.name, UKeyCode(row.key[0], row.key[1], row.key[2]));
}

UCommandMenuItem* GApplication::addMenuCommand(UMenu* menu, const char8* category, const char8* name,
                                               const char16* title, int32 index)
{
    return menu ? menu->addCommand(category, name, title, index) : nullptr;
}

void GApplication::attachCommand(UCommandMenuItem* item, const char8* category, const char8* name)
{
    if (!item) return;
    GCommandManager& manager = GCommandManager::instance();
    GCommand* command = manager.addCommand(category, name);
    if (!command) return;
    item->setTarget(command);
    item->setCommand(category, name);
    item->setFlag(UMenuItem::kNeverHidden, !command->isApplicationCommand());
    if (!command->isEnabled()) item->setFlag(UMenuItem::kHidden, true);
    std::vector<GKeyCommand*> bindings;
    if (manager.findKeyCommands(category, name, bindings) && !bindings.empty())
    {
        UKeyCode key = bindings.back()->getKey();
        key.character = gappUpper(key.character);
        item->setKeyCode(key);
    }
}

UCommandMenuItem* GApplication::bindMenuCommand(UMenu* menu, int32 tag, const char8* category, const char8* name)
{
    UCommandMenuItem* item = menu ? menu->findItem(tag) : nullptr;
    if (item) attachCommand(item, category, name);
    return item;
}

UMenuBar* GApplication::createMenuBar()
{
    registerStandardCommands();
    UMenuBar* bar = UApplication::createMenuBar();
    UMenu* file = getFileMenu();
    UMenu* edit = getEditMenu();
    static const char8* const fileNames[] = {"New", "Open", "Close", "Save", "Save As", "Revert", "Quit"};
    static const char8* const editNames[] = {"Undo", "Redo",   "Cut",        "Copy",
                                             "Paste", "Delete", "Select All", "Select None"};
    for (int32 i = 0; i < 7; ++i)
        bindMenuCommand(file, kNewTag + i, "File", fileNames[i]);
    for (int32 i = 0; i < 8; ++i)
        bindMenuCommand(edit, kUndoTag + i, "Edit", editNames[i]);
    if (file)
    {
        // The base's Preferences item makes way for the command items.
        if (UCommandMenuItem* old = file->findItem(kPreferencesTag)) file->removeItem(old);
        const int32 revert = file->indexOf(file->findItem(kRevertTag));
        if (revert >= 0)
        {
            // Revert, separator, Preferences..., Key Commands..., separator, Quit.
            int32 at = revert + 1;
            if (UCommandMenuItem* next = file->getItem(at); !next || !next->isSeparator())
                file->insertCommandItem(at, UMenu::kSeparatorText, 0, nullptr);
            ++at;
            if (UCommandMenuItem* item = addMenuCommand(file, "File", "Preferences", kGAppPreferencesTitle.getText(), at))
                item->setName(UMenu::kPreferencesItem);
            addMenuCommand(file, "File", "Key Commands", kGAppKeyCommandsTitle.getText(), at + 1);
            file->insertCommandItem(at + 2, UMenu::kSeparatorText, 0, nullptr);
        }
    }
    return bar;
}

bool GApplication::handleMenuKey(const UKeyCode& key)
{
    if (UApplication::handleMenuKey(key)) return true;
    return GCommandManager::instance().handleKey(key);
}

void GApplication::forgetObject(CmObject* object)
{
    for (auto it = recentMenus.begin(); it != recentMenus.end(); ++it)
        if (*it == object)
        {
            (*it)->releaseRef();
            recentMenus.erase(it);
            return;
        }
    GCommandManager& manager = GCommandManager::instance();
    if (manager.isHandler(object))
    {
        manager.removeHandler(object);
        return;
    }
    if (auto* menu = dynamic_cast<UMenu*>(object)) UWindowManager::menuDestroyed(menu);
}

void GApplication::updateEditMenus()
{
    UPlatformController* platform = UPlatformController::get();
    if (platform && platform->getStartMode() == 1)
    {
        // Windows with a bar of their own show their editor's history, also
        // in the bars their menu-bar views draw (this platform shows those,
        // not the window's bar).
        for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        {
            UWindow* window = UDesktop::getWindow(i);
            // Any kind of window (the project window is a document window).
            if (!window || !window->isA("UWindow")) continue;
            auto* editor = dynamic_cast<GEditController*>(window->getController());
            if (!editor) editor = dynamic_cast<GEditController*>(window->getControllerInterface());
            if (!editor) continue;
            if (window->getMenuBar()) updateEditMenuBar(window->getMenuBar(), editor->getActionProcessor());
            std::vector<UCustomMenuBar*> shown;
            gappCollectMenuBarViews(window, shown);
            for (UCustomMenuBar* view : shown)
                if (view->getMenuBar() && view->getMenuBar() != window->getMenuBar())
                    updateEditMenuBar(view->getMenuBar(), editor->getActionProcessor());
        }
        // The program's own bar too: on this platform windows may show it
        // rather than a bar of their own.
    }
    if (UMenuBar* bar = UController::instance().getMenuBar()) updateEditMenuBar(bar, getActionProcessor());
}

void GApplication::updateEditMenuBar(UMenuBar* bar, GActionProcessorBase* processor)
{
    if (!bar) return;
    bool undoFound = false;
    bool redoFound = false;
    auto refresh = [processor](UCommandMenuItem* item, const UTranslatedString& word, GAction* action)
    {
        const std::u16string prefix = word.getText();
        if (!gappWide(item->getTitle()).starts_with(prefix)) return false;
        std::u16string text = prefix;
        const bool enabled = action && processor && !processor->isLocked();
        if (enabled)
        {
            text += u" ";
            text += gappWide(action->getTitle());
        }
        item->setTitle(text.c_str());
        item->setEnabled(enabled);
        return true;
    };
    for (int32 m = 0; m < bar->countMenus() && !(undoFound && redoFound); ++m)
    {
        UMenu* menu = bar->getMenuAt(m);
        if (!menu) continue;
        if (UCommandMenuItem* item = menu->findItem(kUndoTag); item && !undoFound)
            undoFound = refresh(item, kGAppUndo, processor ? processor->getUndoAction() : nullptr);
        if (UCommandMenuItem* item = menu->findItem(kRedoTag); item && !redoFound)
            redoFound = refresh(item, kGAppRedo, processor ? processor->getRedoAction() : nullptr);
    }
}

// ---------------------------------------------------------------------------
// The undo history

GActionProcessorBase* GApplication::getActionProcessor() const
{
    return documentProcessor ? documentProcessor : actionProcessor;
}

void GApplication::setActionProcessor(GActionProcessorBase* processor)
{
    GActionProcessorBase* before = getActionProcessor();
    documentProcessor = processor;
    if (getActionProcessor() != before) GActionProcessorBase::postUpdateEditMenus();
}

// ---------------------------------------------------------------------------
// notify

bool GApplication::notify(FMessage& message)
{
    if (message.isMessage(GActionProcessorBase::kUpdateEditMenus))
    {
        updateEditMenus();
        return true;
    }
    if (message.isMessage("StartupAction"))
    {
        handleStartupAction(message);
        return true;
    }
    if (message.isMessage("ServiceAction"))
    {
        const char8* command = message.getString8("Command");
        if (!command || std::string(command) != "OpenFile") return false;
        if (auto* path = dynamic_cast<FNPath*>(message.getObject("Path")))
            if (UApplication* application = UApplication::current())
                application->openDocument(*path, message.getObject("ProjectDir"));
        return true;
    }
    const bool asking = message.isMessage("CanInterpret");
    if (asking || message.isMessage("Interpret"))
        if (auto* action = dynamic_cast<GAction*>(message.getObject("Action")))
        {
            bool handled = false;
            const int32 answer = interpretStandard(*action, asking, handled);
            if (handled) return GCommandManager::answer(message, answer);
        }
    return UApplication::notify(message);
}

int32 GApplication::interpretStandard(GAction& action, bool onlyAsk, bool& handled)
{
    handled = true;
    const std::string category = gappNarrow(action.getCategory());
    const std::string name = gappNarrow(action.getName());
    if (category == "File")
    {
        if (name == "New")
        {
            if (!onlyAsk) newDocument(0);
            return 1;
        }
        if (name == "Open")
        {
            if (onlyAsk) return 1;
            gappWaitCursor(true);
            openDocumentFile(nullptr, false);
            gappWaitCursor(false);
            return -1;
        }
        if (name == "Close")
        {
            UWindow* front = UDesktop::getFrontWindow(UDesktop::kDocumentPlane);
            if (!front) return -1;
            if (onlyAsk) return 1;
            front->close();
            return -1;
        }
        int32 answer = -1;
        if (name == "Save" || name == "Save New Version")
        {
            save(getActiveDocument(), name != "Save", onlyAsk, answer);
            return answer;
        }
        if (name == "Save As") return saveAs(onlyAsk);
        if (name == "Revert") return revert(onlyAsk);
        if (name == "Preferences")
        {
            if (!onlyAsk)
                if (GPreferenceManager* preferences = GPreferenceManager::instance()) preferences->openEditor(nullptr);
            return 1;
        }
        if (name == "Key Commands")
        {
            if (!onlyAsk) GCommandManager::instance().showKeyCommandDialog(this);
            return 1;
        }
        if (name == "Quit")
        {
            // The main loop's negotiation asks canQuit.
            if (!onlyAsk) UController::instance().setQuitRequested(true);
            return 1;
        }
    }
    else if (category == "Edit" && (name == "Undo" || name == "Redo"))
    {
        if (!onlyAsk)
            if (GActionProcessorBase* processor = getActionProcessor()) name == "Undo" ? processor->undo() : processor->redo();
        return 1;
    }
    handled = false;
    return 0;
}

bool GApplication::save(GDocument* document, bool newVersion, bool onlyAsk, int32& answer)
{
    answer = -1;
    if (!document || !document->isModified()) return false;
    answer = 1;
    if (onlyAsk) return false;
    FNPath* target = nullptr;
    if (document->getPath())
        target = newVersion ? document->createNextVersionPath() : new FNPath(*document->getPath());
    else
    {
        FNPath* suggested = document->createSuggestedPath();
        target = gappChoosePath(true, kGAppSaveAsTitle.getText(), suggested, *this);
        if (suggested) suggested->releaseRef();
    }
    if (!target) return false;
    FNPath* old = document->getPath() ? new FNPath(*document->getPath()) : nullptr;
    document->setPath(target);
    target->releaseRef();
    const bool saved = saveDocument(document, nullptr);
    if (!saved) document->setPath(old);
    if (old) old->releaseRef();
    return saved;
}

int32 GApplication::saveAs(bool onlyAsk)
{
    GDocument* document = getActiveDocument();
    if (!document) return -1;
    if (onlyAsk) return 1;
    FNPath* start = document->getPath() ? new FNPath(*document->getPath()) : document->createSuggestedPath();
    FNPath* chosen = gappChoosePath(true, kGAppSaveAsTitle.getText(), start, *this);
    if (start) start->releaseRef();
    if (!chosen) return -1;
    FNPath* old = document->getPath() ? new FNPath(*document->getPath()) : nullptr;
    document->setPath(chosen);
    chosen->releaseRef();
    if (!saveDocument(document, nullptr)) document->setPath(old);
    if (old) old->releaseRef();
    return 1;
}

int32 GApplication::revert(bool onlyAsk)
{
    GDocument* document = getActiveDocument();
    if (!document || !document->getPath()) return -1;
    if (onlyAsk) return 1;
    if (UAlert::ask(kGAppRevertQuestion.getText(), kGAppRevertButton.getText(), kGAppCancelButton.getText()) != 1)
        return -1;
    gappWaitCursor(true);
    FNPath path(*document->getPath());
    // The old copy goes with its window; one without a window is released.
    if (openDocumentFile(&path, true) && !document->close()) document->releaseRef();
    gappWaitCursor(false);
    return -1;
}

// ---------------------------------------------------------------------------
// Usage profile and host object

QUIVRA_SEAM(gApplicationSetUsageProfileHooksSeam, "GApplication::setUsageProfileHooks", "frame_gui");

void GApplication::setUsageProfileHooks(const UsageProfileHooks& hooks)
{
    gApplicationSetUsageProfileHooksSeam.setInstalled(hooks.count || hooks.load || hooks.save || hooks.send);
    gapplicationUsageHooks = hooks;
}

void GApplication::countUsage(const char* category, const char* action, int32 uses)
{
    if (gapplicationUsageHooks.count) gapplicationUsageHooks.count(*this, category, action, uses);
}

void GApplication::loadUsageProfile()
{
    if (gapplicationUsageHooks.load) gapplicationUsageHooks.load(*this);
}

void GApplication::saveUsageProfile()
{
    if (gapplicationUsageHooks.save) gapplicationUsageHooks.save(*this);
}

void GApplication::sendUsageProfile()
{
    if (gapplicationUsageHooks.send) gapplicationUsageHooks.send(*this);
}

void GApplication::setHostObject(CmObject* object)
{
    if (object == hostObject) return;
    if (object) object->retain();
    if (hostObject) hostObject->releaseRef();
    hostObject = object;
}

QUIVRA_OPTIONAL_SEAM(gApplicationSetPathChooserSeam, "GApplication::setPathChooser", "frame_gui");

void GApplication::setPathChooser(PathChooser chooser)
{
    gApplicationSetPathChooserSeam.setInstalled(chooser != nullptr);
    gapplicationPathChooser = chooser;
}
