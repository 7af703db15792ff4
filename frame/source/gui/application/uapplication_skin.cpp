// The application's skin selection at start-up (see uapplication.h).

#include "gui/application/uapplication.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uidescription.h"
#include "gui/dialogs/ualert.h"
#include "gui/skin/fskinmanager.h"
#include "gui/skin/uiwizard.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

const UTranslatedString strSkinNotFound(u"Skin file '%s' not found!");
const UTranslatedString strNotValidSkin(u"'%s' is not a valid skin file for this application!");
const UTranslatedString strSkinParsingFailed(u"Skin parsing failed");
const UTranslatedString strContext(u"Context:");

// The file system object's answer is final when there is one. Without it the path is tested
// natively: one that can't be converted counts as missing, and the error_code overload keeps a
// failing test from throwing.
bool fileExists(FNPath* path)
{
    if (FNFileSystem* files = FNFileSystem::instance()) return files->exists(path);
    std::string native;
    std::error_code error;
    return path->toNative(native) && std::filesystem::exists(native, error);
}

bool onList(const std::vector<FNPath*>& tried, const FPath* path)
{
    // Compares with isEqual, not by pointer, because the list holds clones.
    for (FNPath* each : tried)
        if (each->isEqual(path)) return true;
    return false;
}

// The skin manager's start-up asks the running application to choose.
const bool installedChooser = (FSkinManager::setStartupChooser(
                                   []() -> int32
                                   {
                                       // -1 says that there was no application to choose, which
                                       // stays distinct from 0, a choice that failed.
                                       UApplication* application = UApplication::current();
                                       if (!application) return -1;
                                       return application->loadLastSkin(true) ? 1 : 0;
                                   }),
                               true);

} // namespace

// A null path is refused without an alert even when showErrors is set. Without a skin manager,
// existence alone is enough.
bool UApplication::checkSkin(FNPath* path, bool showErrors)
{
    if (!path) return false;
    if (!fileExists(path))
    {
        if (showErrors)
        {
            Veltraxon::String full;
            path->getFullPath(full);
            full.toWideString();
            Veltraxon::String text;
            text.printf(strSkinNotFound.getText(), full.text16());
            UAlert::showMessage(text.text16());
        }
        return false;
    }
    if (FSkinManager* manager = FSkinManager::getGlobal())
    {
        // validate receives showErrors itself, so its refusal raises no alert here.
        if (!manager->validate(path, showErrors)) return false;
        if (!manager->contains(path))
        {
            if (showErrors)
            {
                Veltraxon::String leaf(path->getName());
                leaf.toWideString();
                Veltraxon::String text;
                text.printf(strNotValidSkin.getText(), leaf.text16());
                UAlert::showMessage(text.text16());
            }
            return false;
        }
    }
    return true;
}

// Works on the application's wizard, which must already hold the new description. Its resources
// are loaded before the dependents are told of the change.
bool UApplication::installSkin(FNPath* path)
{
    UIWizard* wizard = UIWizard::instance();
    // No colour theme manager exists yet: the skin's name selects nothing.
    if (UIDescription* description = wizard->peekDescription()) description->loadAllResources();
    wizard->notifySkinDependents();
    if (!shouldRememberSkin()) return false;
    if (FSkinManager* manager = FSkinManager::getGlobal())
        manager->setCurrent(path, wizard->getDescription());
    // The pool is handed a clone, since path stays the caller's. chooseSkin reads this entry back
    // as the remembered skin.
    if (FDefaultPool* pool = FDefaultPool::instance())
        pool->setObject(kSkinGroup, kLastSkinKey, static_cast<FNPath*>(path->clone()));
    return true;
}

bool UApplication::loadSkin(FNPath* path, bool showErrors)
{
    UIWizard* wizard = UIWizard::instance();
    if (!checkSkin(path, showErrors)) return false;
    // The wizard parses from a clone, whose reference is dropped on success and failure alike.
    auto* copy = static_cast<FNPath*>(path->clone());
    const bool parsed = wizard->loadSkin(copy);
    copy->release();
    if (!parsed)
    {
        if (showErrors)
        {
            Veltraxon::String text(strSkinParsingFailed.getText());
            text.toWideString();
            Veltraxon::String message(wizard->getLoadMessage());
            Veltraxon::String position(wizard->getLoadPosition());
            message.toWideString();
            position.toWideString();
            if (!message.isEmpty())
            {
                text.append(u": ");
                text.append(message.text16());
            }
            if (!position.isEmpty())
            {
                text.append(u"\n");
                text.append(strContext.getText());
                text.append(u" ");
                text.append(position.text16());
            }
            UAlert::showMessage(text.text16());
        }
        return false;
    }
    return installSkin(path);
}

// Decides only the order of candidates; attempt does the work, so loadLastSkin can install while
// the worker thread merely parses. If remembered and default are both A and A fails, the default
// is skipped as a duplicate and the first pack, say B, is tried. If that is A as well, the answer
// is false.
bool UApplication::chooseSkin(const SkinAttempt& attempt)
{
    std::vector<FNPath*> tried;
    // The list owns a reference to each path in it. Every return must be preceded by exactly one
    // call, as the list isn't cleared.
    auto forget = [&]
    {
        for (FNPath* each : tried)
            each->release();
    };
    FSkinManager* manager = FSkinManager::getGlobal();
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* stored = pool ? pool->getObject(kSkinGroup, kLastSkinKey, "FNPath") : nullptr;
    if (auto* remembered = dynamic_cast<FNPath*>(stored))
    {
        // A remembered skin the manager does not know is passed over.
        if (!manager || manager->contains(remembered))
        {
            // Testing the file first keeps a remembered skin that has vanished from raising the
            // "not found" alert. After a success remembered isn't touched again, because
            // installSkin may have stored a new object under its key.
            if (fileExists(remembered) && attempt(remembered))
            {
                forget();
                return true;
            }
            tried.push_back(static_cast<FNPath*>(remembered->clone()));
        }
    }
    if (manager)
    {
        // A default the manager found no skin for (no skins at all) is not
        // tried: its "not found" alert would hold the start-up.
        auto* preferred = static_cast<FNPath*>(manager->getPreferredPath().clone());
        // This clone is owned here: it is released when unknown, duplicate or loaded, and passes
        // to the list when its attempt fails.
        if (!manager->contains(preferred))
            preferred->release();
        else if (!onList(tried, preferred))
        {
            if (attempt(preferred))
            {
                preferred->release();
                forget();
                return true;
            }
            tried.push_back(preferred);
        }
        else
            preferred->release();
        if (FSkinPack* first = manager->getPack(0))
        {
            // Borrowed from the pack, so it is not released. As the last candidate it needs no
            // place on the list, and its result is the final answer.
            auto* path = dynamic_cast<FNPath*>(first->getPath());
            if (path && !onList(tried, path))
            {
                const bool loaded = attempt(path);
                forget();
                return loaded;
            }
        }
    }
    forget();
    return false;
}

bool UApplication::loadLastSkin(bool showErrors)
{
    return chooseSkin([this, showErrors](FNPath* path) { return loadSkin(path, showErrors); });
}

SkinLoadThread::SkinLoadThread(UApplication& application) : FThread("FThread"), application(application) {}

SkinLoadThread::~SkinLoadThread()
{
    // Joined first because run writes both fields. Whatever was taken is null by now and isn't
    // released twice.
    join();
    if (wizard) wizard->release();
    if (chosen) chosen->release();
}

int32 SkinLoadThread::run()
{
    // The GUI thread draws with the default scheme and translates meanwhile:
    // this wizard only records what the parse would do to them, and the
    // install step does it.
    auto* parser = new UIWizard;
    parser->setDeferEffects(true);
    FNPath* parsedPath = nullptr;
    const bool loaded = application.chooseSkin(
        [&](FNPath* path)
        {
            // Errors stay silent here, since an alert would be raised off the GUI thread.
            if (!application.checkSkin(path, false)) return false;
            auto* copy = static_cast<FNPath*>(path->clone());
            const bool parsed = parser->loadSkin(copy);
            copy->release();
            // Cloned because chooseSkin may release its path before returning. It is set at most
            // once, as the first success ends the choice.
            if (parsed) parsedPath = static_cast<FNPath*>(path->clone());
            return parsed;
        });
    if (loaded)
    {
        wizard = parser;
        chosen = parsedPath;
    }
    else
    {
        parser->release();
        if (parsedPath) parsedPath->release();
    }
    // Last: the GUI thread reads the results once it sees the state.
    application.skinLoadState.store(loaded ? UApplication::kSkinLoadDone : UApplication::kSkinLoadFailed);
    return 0;
}

// Call only after the join. Clearing the field moves the reference to the caller, so the
// destructor leaves it alone.
UIWizard* SkinLoadThread::takeWizard()
{
    UIWizard* taken = wizard;
    wizard = nullptr;
    return taken;
}

FNPath* SkinLoadThread::takePath()
{
    FNPath* taken = chosen;
    chosen = nullptr;
    return taken;
}

void UApplication::startSkinLoadThread()
{
    // A second call does nothing until finishSkinLoad has deleted the first thread.
    if (skinThread) return;
    // Set before the thread exists, so that the start-up never misses it.
    skinLoadState.store(kSkinLoadRunning);
    UIWizard::instance(); // made on the GUI thread
    skinThread = new SkinLoadThread(*this);
    skinThread->start();
}

void UApplication::waitForSkinLoad()
{
    // Returns at once when nothing is running, and up to about 100 ms after the worker ends. It
    // tells nothing about success; finishSkinLoad does.
    while (skinLoadState.load() == kSkinLoadRunning)
    {
        if (splash && platform) platform->processPendingEvents();
        Veltraxon::FThread::sleep(100);
    }
}

bool UApplication::finishSkinLoad()
{
    if (skinLoadState.load() == kSkinLoadNone) return true;
    UIWizard* parsedSkin = nullptr;
    FNPath* parsedPath = nullptr;
    if (skinThread)
    {
        // The join must precede the takes, and deleting the thread object afterwards can't release
        // what was taken.
        skinThread->join();
        parsedSkin = skinThread->takeWizard();
        parsedPath = skinThread->takePath();
        delete skinThread;
        skinThread = nullptr;
    }
    if (parsedSkin && parsedPath)
    {
        // The scheme reset, the skin's translations and its scheme, as a
        // parse on this thread would have made them.
        if (UIDescription* description = parsedSkin->peekDescription()) description->applyPendingEffects();
        // Must come before installSkin, which reads the description from the application's wizard
        // and not from parsedSkin.
        UIWizard::instance()->setDescription(parsedSkin->peekDescription());
        installSkin(parsedPath);
    }
    if (parsedSkin) parsedSkin->release();
    if (parsedPath) parsedPath->release();
    // Read before the reset below, which makes a repeated call answer true and do nothing.
    const bool succeeded = skinLoadState.load() == kSkinLoadDone;
    skinLoadState.store(kSkinLoadNone);
    if (!succeeded) UController::instance().setQuitRequested(true);
    return succeeded;
}
