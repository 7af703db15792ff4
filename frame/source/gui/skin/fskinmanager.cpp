/*
 * Finds skin files, checks them by parsing their descriptions, and loads one at start-up or when
 * the user picks it from a menu. At start-up scan fills the pack list through addPack and
 * validatePack and notes the preferred path, and loadStartupSkin then chooses from both, so the
 * scan has to come first. A menu choice reaches notify, which posts a second message to the
 * manager itself and loads the skin when that arrives. Loads go through loadSkin to an installed
 * loader or to loadWithWizard, which records the loaded skin as the current one. Packs are told
 * apart by path, and a pack's index in the list is also its menu tag.
 */
#include "gui/skin/fskinmanager.h"

#include "base/components/fapplicationhooks.h"
#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/description/uidescription.h"
#include "gui/description/uiparser.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{

const UTranslatedString kSkinsTitle(u"Skins");
const UTranslatedString kValidationFailed(u"Skin validation failed: ");
// The %s is filled in by a plain text replacement in validatePack, not by a formatting call, so a
// translation has to keep it literally to show the file name.
const UTranslatedString kNotForThisApplication(u"'%s' is no valid skin file for this application!");

FSkinManager* globalManager = nullptr;
FSkinManager::SkinLoader installedLoader = nullptr;

std::string narrowExtension(const Veltraxon::String& text)
{
    // Converts a copy, since toMultiByte changes the string in place. Text that cannot be
    // converted comes back empty. Despite the name it also serves for application names in
    // validatePack.
    Veltraxon::String copy(text);
    if (copy.isWide() && !copy.toMultiByte(65001)) return std::string();
    return copy.text8() ? copy.text8() : "";
}

std::u16string wide(const std::string& text)
{
    Veltraxon::String copy(text.c_str());
    copy.toWideString();
    // The null test matters: building a std::u16string from a null pointer is undefined.
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

std::u16string wide(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

std::u16string leafName(const FPath& path)
{
    return wide(Veltraxon::String(path.getName()));
}

bool folderExists(const std::string& native)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || native.empty()) return false;
    FNPath folder(wide(native).c_str(), FPath::kFolder);
    return files->folderExists(&folder);
}

bool fileExists(FNPath& path)
{
    FNFileSystem* files = FNFileSystem::instance();
    return files && files->exists(&path);
}

// One level up a native path; the root stays the root.
std::string parentOf(const std::string& native)
{
    // "/a/b" has its last slash at 2 and gives "/a"; "/a" has it at 0 and gives "/". A name
    // without a slash gives "/" as well.
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return native.substr(0, slash);
}

std::string joined(const std::string& folder, const char* name)
{
    // The root already ends in a slash, so it is handled apart to avoid "//name".
    return folder == "/" ? std::string("/") + name : folder + "/" + name;
}

// The size and modification time of the skin's file; false when it cannot
// be read.
bool skinFileStamp(const FPath* path, std::int64_t& size, std::int64_t& time)
{
    std::string native;
    // The type test guards the cast, as toNative is called on FNPath.
    if (!path || !path->isA("FNPath") || !static_cast<const FNPath*>(path)->toNative(native)) return false;
    std::error_code error;
    // The overloads with an error code are used so that a missing file gives false and not an
    // exception. Both outputs are written only after both reads succeeded.
    const std::uintmax_t bytes = std::filesystem::file_size(native, error);
    if (error) return false;
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(native, error);
    if (error) return false;
    size = std::int64_t(bytes);
    time = std::int64_t(written.time_since_epoch().count());
    return true;
}

bool contentsFolder(std::string& native)
{
    FNPath folder(FPath::kFolder);
    if (!folder.resolveLocation(FNPath::kAppContentsFolder, nullptr, false)) return false;
    if (!folder.toNative(native) || native.empty()) return false;
    // parentOf cuts at the last slash, so a trailing one would make it return the same folder. The
    // size test leaves a bare "/" alone.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return true;
}

// The folder the skins are taken from; false when the climb reaches the top
// of the file system before one is found (there are then no skins folders
// to list, and the program's own skin is what it has).
bool findSkinsFolder(const std::string& contents, std::string& found)
{
    std::string at = joined(contents, "Skins");
    if (folderExists(at))
    {
        found = at;
        return true;
    }
    // "skins" beside the contents folder, beside the application, and one
    // level further up.
    for (int candidate = 0; candidate < 3; ++candidate)
    {
        // Two steps up, one for the skins name itself and one for the folder that held it. With
        // contents "/x/y/App/Contents" the loop tries "/x/y/App/skins", "/x/y/skins" and
        // "/x/skins".
        at = parentOf(parentOf(at));
        if (at == "/") return false;
        at = joined(at, "skins");
        if (folderExists(at))
        {
            found = at;
            return true;
        }
    }
    // The last candidate is taken as it is: a missing folder lists nothing.
    found = joined(parentOf(parentOf(parentOf(at))), "skins");
    return true;
}

bool hasExtension(const FPath& path, const char* wanted)
{
    Veltraxon::String extension;
    if (!path.getExtension(extension)) return false;
    const std::string text = narrowExtension(extension);
    // Case does not matter, so "QKZ" passes for "qkz".
    return strcasecmp(text.c_str(), wanted) == 0;
}

// The entry's name without its extension; a folder's whole name.
std::u16string stemOf(const FPath& path)
{
    std::u16string name = leafName(path);
    if (path.isFolder()) return name;
    const size_t dot = name.rfind(u'.');
    // "blue.qkz" gives "blue" and "a.b.xml" gives "a.b". A name whose only dot comes first, such
    // as ".xml", is kept whole.
    return dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool containsIgnoringCase(const std::string& text, const std::string& part)
{
    if (part.empty()) return true;
    auto lower = [](std::string s)
    {
        // The unsigned char parameter is needed because tolower is undefined for negative values,
        // which bytes above 127 can be as plain char.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

void showAlert(const std::u16string& text)
{
    UAlert::showMessage(text.c_str());
}

} // namespace

// Packs.

FSkinPack::FSkinPack(const FPath* skinPath)
    : path(skinPath ? static_cast<FPath*>(skinPath->clone()) : new FPath)
{
}

FSkinPack::~FSkinPack()
{
    // No null test is needed, since the constructor either clones the given path or makes an empty
    // one.
    path->release();
    if (preview) preview->release();
}

void FSkinPack::markValidated()
{
    // A size of -1 stands for "not validated". isUnchangedSinceValidated then answers false, so a
    // file whose stamp cannot be read is parsed again.
    if (!skinFileStamp(path, validatedSize, validatedTime)) validatedSize = -1;
}

bool FSkinPack::isUnchangedSinceValidated() const
{
    std::int64_t size = 0, time = 0;
    return validatedSize >= 0 && skinFileStamp(path, size, time) && size == validatedSize &&
           time == validatedTime;
}

bool FSkinPack::isEqual(const CmObject* other) const
{
    // Two packs are equal when their paths are, whatever their names or authors. The duplicate
    // search in addPack and setCurrent rests on this.
    if (other && other->isA("FSkinPack")) return path->isEqual(static_cast<const FSkinPack*>(other)->path);
    return CmObject::isEqual(other);
}

void FSkinPack::readInfo(UIDescription* description)
{
    if (!description) return;
    // Cleared first, so an entry the description lacks ends up empty and does not keep an earlier
    // value.
    skinName = author = contact = comment = Veltraxon::String();
    description->getInfo("Skin-Name", skinName);
    description->getInfo("Author", author);
    description->getInfo("Contact", contact);
    description->getInfo("Comment", comment);
    setPreview(description->getPreviewBitmap());
}

void FSkinPack::getDisplayName(Veltraxon::String& out) const
{
    // The file name is added because skins may share a name: "Blue" in "blue.qkz" shows as "Blue -
    // blue.qkz".
    std::u16string text = wide(skinName) + u" - " + leafName(*path);
    out.assign(text.c_str());
}

void FSkinPack::setPreview(UBitmap* bitmap)
{
    // The new bitmap is retained before the old one is released, so passing the bitmap already
    // held does not destroy it.
    if (bitmap) bitmap->retain();
    if (preview) preview->release();
    preview = bitmap;
}

// The manager.

FSkinManager::FSkinManager() : packs(0, 10), preferredPath(FPath::kFile)
{
    // The list takes over the reference a pack is created with: addPack and setCurrent release a
    // pack themselves only when it did not get into the list.
    packs.ownership = 1;
}

FSkinManager::~FSkinManager()
{
    // A "loadSkin" message posted by notify may still be waiting; it must not reach a deleted
    // manager.
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
}

FSkinManager* FSkinManager::getGlobal()
{
    return globalManager;
}

void FSkinManager::setGlobal(FSkinManager* manager)
{
    // Retaining first keeps the manager alive when the same one is set again. The global pointer
    // holds a reference of its own, so the caller still has to release its own.
    if (manager) manager->retain();
    if (globalManager) globalManager->release();
    globalManager = manager;
}

int32 FSkinManager::scan(const char16* preferredName)
{
    // The result is the length of the whole list, including packs from earlier calls, not the
    // number found by this scan.
    const std::u16string preferred = preferredName ? preferredName : u"";
    preferredPath = FNPath(FPath::kFile);
    preferredPath.setName(preferred.c_str());

    std::string contents, skins;
    if (!contentsFolder(contents)) return packs.count();
    // A program installed near the top of the file system has no skins
    // folder above it, but its own skin in its Resources all the same.
    const bool listed = findSkinsFolder(contents, skins);

    FNFileSystem* files = FNFileSystem::instance();
    if (listed && files && folderExists(skins))
    {
        FNPath folder(wide(skins).c_str(), FPath::kFolder);
        FFileIterator* entries = files->newIterator(&folder, true);
        for (FPath* entry = entries ? entries->next() : nullptr; entry; entry = entries->next())
        {
            if (!entry->isA("FNPath")) continue;
            auto* item = static_cast<FNPath*>(entry);
            FNPath packPath(*item);
            if (item->isFolder())
            {
                // A folder counts as a skin when it holds a skin.xml, and from here on the pack is
                // known by that file's path, not by the folder's.
                packPath = FNPath(u"skin.xml", *item, FPath::kFile);
                if (!fileExists(packPath)) continue;
            }
            else if (!hasExtension(*item, "qkz") && !hasExtension(*item, "xml"))
                continue;
            // Compares the entry's name, so "skin" matches "skin.qkz", "skin.xml" or a folder
            // "skin"; with several matches the last one wins. This is set before the pack is
            // checked and may name a rejected one, which is why loadStartupSkin asks contains
            // first.
            if (!preferred.empty() && stemOf(*item) == preferred) preferredPath = packPath;
            addPack(&packPath);
        }
        if (entries) entries->release();
    }

    // Reached with an empty list when the skins folder was missing or held nothing valid. The
    // packed file is looked for first, and the first name that exists ends the search.
    if (packs.count() == 0)
    {
        const std::string resources = joined(contents, "Resources");
        if (folderExists(resources))
            for (const char* name : {"skin.qkz", "skin.xml"})
            {
                FNPath fallback(wide(joined(resources, name)).c_str(), FPath::kFile);
                if (!fileExists(fallback)) continue;
                addPack(&fallback);
                preferredPath = fallback;
                break;
            }
    }
    return packs.count();
}

bool FSkinManager::getOwnSkinPath(std::string& native)
{
    std::string contents;
    if (!contentsFolder(contents)) return false;
    const std::string resources = joined(contents, "Resources");
    native = joined(resources, "skin.qkz");
    FNPath packed(wide(native).c_str(), FPath::kFile);
    if (fileExists(packed)) return true;
    // Given back without looking whether it exists; true says that the contents folder was found.
    native = joined(resources, "skin.xml");
    return true;
}

bool FSkinManager::addPack(const FPath* path)
{
    if (!path) return false;
    auto* pack = new FSkinPack(path);
    // A path already listed counts as success without a new check, so true means "is in the list",
    // not "was added".
    if (packs.indexOfEqual(pack) >= 0)
    {
        pack->release();
        return true;
    }
    if (!validatePack(*pack, false))
    {
        pack->release();
        return false;
    }
    if (!packs.add(pack))
    {
        pack->release();
        return false;
    }
    return true;
}

bool FSkinManager::validate(const FPath* path, bool showErrors)
{
    if (!path) return false;
    // The start-up asks again right before it loads the skin the scan
    // listed, and the parse of a whole description is most of its check.
    for (int32 i = 0, n = packs.count(); i < n; ++i)
        if (const auto* listed = static_cast<const FSkinPack*>(packs.at(i));
            listed->getPath()->isEqual(path) && listed->isUnchangedSinceValidated())
            return true;
    // A temporary pack, so checking a skin here does not put it in the list.
    FSkinPack pack(path);
    const bool valid = validatePack(pack, showErrors);
    return valid;
}

bool FSkinManager::validatePack(FSkinPack& pack, bool showErrors)
{
    FPath* path = pack.getPath();
    if (!path->isA("FNPath")) return false;
    Veltraxon::String fileName;
    // From here each way out releases the source once, and closes the stream before that if it was
    // opened. A new early return has to do the same.
    FFileSystem* source = UIWizard::openSkinFileSystem(path, fileName);
    if (!source) return false;
    const std::u16string inner = u"/" + wide(fileName);
    FNPath descriptionPath(inner.c_str(), FPath::kFile);
    FStream* stream = source->openFile(&descriptionPath, FFileSystem::kReadMode, nullptr);
    if (!stream)
    {
        source->release();
        return false;
    }

    // The parse checks the whole text; the scheme section is only read
    // over, since taking it would change the running program's colours for
    // a skin that is merely looked at. Without a source the parse reads no
    // translation files either.
    UIParser parser(stream, nullptr);
    parser.setSectionMask(UIParser::kAllSections & ~UIParser::kSchemeSection);
    const bool parsed = parser.parse(nullptr);
    if (!parsed)
    {
        if (showErrors)
        {
            // Fetched while the stream is still open; the alert shows the parser's error text with
            // the offending line below it.
            Veltraxon::String line;
            parser.getLineText(line);
            const char16* error = parser.getError() != FXmlParser::kNoError ? parser.getErrorText() : u"";
            showAlert(std::u16string(kValidationFailed.getText()) + (error ? error : u"") + u"\n" +
                      wide(line));
        }
        source->closeFile(stream);
        source->release();
        return false;
    }
    source->closeFile(stream);

    UIDescription* description = parser.takeDescription(false);
    description->setSource(source, &descriptionPath);
    source->release();
    bool valid = true;
    Veltraxon::String application;
    // A description without this entry is accepted by any application. Otherwise the entry must
    // contain this program's file name, ignoring case: for a program "studio" the entry "Studio
    // Pro" passes and "Player" does not.
    if (description->getInfo("Application", application))
    {
        Veltraxon::String ours;
        FApplicationHooks::getFileName(ours);
        valid = containsIgnoringCase(narrowExtension(application), narrowExtension(ours));
    }
    // Must come before the description is released. The preview survives that release because
    // setPreview retains the bitmap.
    pack.readInfo(description);
    description->release();
    // Only a skin that passed both checks gets a stamp, and the stamp is what lets validate skip
    // the parse later.
    if (valid) pack.markValidated();

    if (!valid && showErrors)
    {
        std::u16string text = kNotForThisApplication.getText();
        const size_t at = text.find(u"%s");
        if (at != std::u16string::npos) text.replace(at, 2, leafName(*path));
        showAlert(text);
    }
    return valid;
}

bool FSkinManager::contains(const FPath* path) const
{
    if (!path) return false;
    for (int32 i = 0, n = packs.count(); i < n; ++i)
        if (static_cast<FSkinPack*>(packs.at(i))->getPath()->isEqual(path)) return true;
    return false;
}

FSkinPack* FSkinManager::getPack(int32 index) const
{
    // Gives null for an index outside the list, which loadStartupSkin relies on when the list is
    // empty.
    if (index < 0 || index >= packs.count()) return nullptr;
    return static_cast<FSkinPack*>(packs.at(index));
}

void FSkinManager::setCurrent(const FPath* path, UIDescription* description)
{
    if (!path) return;
    auto* pack = new FSkinPack(path);
    pack->readInfo(description);
    // If the path is already listed, that pack becomes current with the texts read earlier, and
    // the new one is dropped. Otherwise the new pack joins the list without validation, since
    // loadWithWizard calls this after a successful load.
    const int32 listed = packs.indexOfEqual(pack);
    if (listed >= 0)
    {
        current = getPack(listed);
        pack->release();
        return;
    }
    if (!packs.add(pack))
    {
        pack->release();
        return;
    }
    current = pack;
}

UStringListValue* FSkinManager::createSkinListValue() const
{
    auto* value = new UStringListValue;
    int32 currentIndex = -1;
    for (int32 i = 0, n = packs.count(); i < n; ++i)
    {
        FSkinPack* pack = getPack(i);
        Veltraxon::String name;
        pack->getDisplayName(name);
        // One string per pack in list order, so a string's index is the pack's index.
        // createSkinMenu uses it as the tag and notify turns it back into a pack. The caller has
        // to release the value.
        value->appendString(wide(name).c_str());
        if (pack == current) currentIndex = i;
    }
    // Without a current pack no value is set.
    if (currentIndex >= 0) value->setValue(currentIndex);
    return value;
}

UMenuItem* FSkinManager::createSkinMenu(CmObject* target)
{
    FSkinManager* manager = getGlobal();
    if (!manager) return nullptr;
    UStringListValue* list = manager->createSkinListValue();
    auto* menu = new UMenu(kSkinsTitle.getText());
    for (int32 i = 0, n = list->count(); i < n; ++i)
        menu->addCommandItem(list->getString(i), i, target);
    list->release();
    return menu;
}

bool FSkinManager::notify(FMessage& message)
{
    if (message.isMessage("MenuSelect"))
    {
        int64 tag = -1;
        // The tag is checked against the list as it is now, not as it was when the menu was built.
        if (message.getInt("Tag", tag) == Veltraxon::kResultOk && tag >= 0 && tag < packs.count())
        {
            FPath* path = getPack(int32(tag))->getPath();
            FMessenger* messenger = FMessenger::instance();
            if (path->isA("FNPath") && messenger)
            {
                // The load is posted and not done here, so the menu's message is finished before
                // the skin is replaced.
                auto* load = new FMessage("loadSkin");
                // The message gets its own copy of the path and does not depend on the pack still
                // being there when it is delivered.
                load->setObject("path", static_cast<CmObject*>(path->clone()), 1);
                messenger->postMessage(this, load, false);
            }
        }
        return true;
    }
    if (message.isMessage("loadSkin"))
    {
        CmObject* path = message.getObject("path");
        if (path && path->isA("FPath")) loadSkin(static_cast<FPath*>(path), true);
        return false;
    }
    return false;
}

QUIVRA_SEAM(fSkinManagerSetSkinLoaderSeam, "FSkinManager::setSkinLoader", "frame_gui");

FSkinManager::SkinLoader FSkinManager::setSkinLoader(SkinLoader loader)
{
    fSkinManagerSetSkinLoaderSeam.setInstalled(loader != nullptr);
    // The previous loader is returned so that the caller can put it back; passing null returns
    // loadSkin to loadWithWizard.
    SkinLoader previous = installedLoader;
    installedLoader = loader;
    return previous;
}

bool FSkinManager::loadSkin(const FPath* path, bool showErrors)
{
    return (installedLoader ? installedLoader : &loadWithWizard)(path, showErrors);
}

bool FSkinManager::loadWithWizard(const FPath* path, bool showErrors)
{
    if (!path) return false;
    FSkinManager* manager = getGlobal();
    // A listed skin is not validated again here. One from elsewhere is checked first, and a
    // failure leaves the loaded skin untouched. Without a global manager the check is skipped.
    if (manager && !manager->contains(path) && !manager->validate(path, showErrors)) return false;
    UIWizard* wizard = UIWizard::instance();
    FPath* copy = static_cast<FPath*>(path->clone());
    const bool loaded = wizard->loadSkin(copy);
    copy->release();
    if (!loaded)
    {
        if (showErrors) wizard->reportLoadError();
        return false;
    }
    // The current pack is set before the dependents are told, so one that asks for the skin list
    // in response finds the new skin selected.
    if (manager) manager->setCurrent(path, wizard->getDescription());
    wizard->notifySkinDependents();
    return true;
}

namespace
{
FSkinManager::StartupChooser startupChooser = nullptr;
}

QUIVRA_SEAM(fSkinManagerSetStartupChooserSeam, "FSkinManager::setStartupChooser", "frame_gui");

void FSkinManager::setStartupChooser(StartupChooser chooser)
{
    fSkinManagerSetStartupChooserSeam.setInstalled(chooser != nullptr);
    startupChooser = chooser;
}

bool FSkinManager::loadStartupSkin()
{
    // A negative answer, or no chooser, leads to the usual choice below. Otherwise the chooser has
    // decided: 1 reports a loaded skin, 0 or a higher number reports none, and nothing more is
    // tried.
    if (const int32 chosen = startupChooser ? startupChooser() : -1; chosen >= 0) return chosen == 1;
    if (contains(&preferredPath) && loadSkin(&preferredPath, false)) return true;
    // If the preferred skin is not listed or fails to load, the first pack in the list gets its
    // turn, also without alerts.
    FSkinPack* first = getPack(0);
    return first && loadSkin(first->getPath(), false);
}

namespace
{

void startSkinManager()
{
    // A product that made and loaded it in its own first step keeps that one.
    if (FSkinManager::getGlobal()) return;
    auto* manager = new FSkinManager;
    FSkinManager::setGlobal(manager);
    // setGlobal took its own reference, so this gives up the creating one and leaves the manager
    // to the global pointer.
    manager->release();
    // The manager is already global here, which loadWithWizard needs to record the skin it loads
    // as current.
    manager->scan(u"skin");
    manager->loadStartupSkin();
}

void stopSkinManager()
{
    // Drops the global reference; if it was the last, the destructor cancels the messages still
    // waiting.
    FSkinManager::setGlobal(nullptr);
}

const FInitializer skinManagerStart(&startSkinManager, "FSkinManager");
const FTerminator skinManagerStop(&stopSkinManager, "FSkinManager");

} // namespace
