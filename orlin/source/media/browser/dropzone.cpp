/*
 * Turns a drop on the view into new media of the user content. onDragEnter decides whether the
 * drag is taken; onDrop sorts its items into project material and files, has the files copied
 * after the create dialog, then prepares the browser's import search. importAudioFiles changes
 * each copied medium's file path, so the search, the observer's paths and the scans that follow
 * read the new place from the same medium objects. The observer is registered before the scans are
 * submitted. The database and cache used there come from one process-wide pair that setServices
 * can replace.
 */
#include "media/browser/dropzone.h"

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/valuelisthandler.h"
#include "media/browser/importobserver.h"
#include "media/browser/mediabrowsercontroller.h"
#include "media/browser/medialistcontroller.h"
#include "media/content/contentmanager.h"
#include "media/database/mediabase.h"
#include "media/lists/medialistimp.h"
#include "media/scanner/filescanner.h"
#include "media/scanner/filesystemcache.h"
#include "media/scanner/scanfilesysargs.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/kindfilters.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/mediafilter.h"
#include "audio/media/pmedium.h"
#include "audio/media/valuelistfilter.h"
#include "audio/media/valuematrixfilter.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/object/fclass.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/values/cmvariant.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umultistepdialoghook.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/editing/geditcontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/udragpack.h"
#include "storage/files/fnmonitor.h"
#include "gui/description/fviewnode.h"
#include "audio/events/paudioclip.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace WzMedia
{

namespace
{

// Both pointers start out null, and null makes onDrop and scanImported fall back to the process's
// own database and cache.
DropZone::Services dropZoneServices;

const char16* const kImportAudioFilesTitle = u"Import Audio Files";
const char16* const kCopyingFilesTitle = u"Copying files ...";
const char16* const kSaveAudioLoopTitle = u"Save Audio Loop";
const UTranslatedString kNoContentFolderText(
    u"Nothing was saved: no content folder is set!\n\nPlease set the Content Folder in the Settings first!");

// Empty for a null path and for a path that is not an FNPath, since the cast gives null for both.
// Callers read an empty text as nothing to work on.
std::string nativeOf(const FPath* path)
{
    std::string text;
    if (auto* native = dynamic_cast<const FNPath*>(path)) native->toNative(text);
    return text;
}

// The text of a "MediaType" value; empty for anything else.
std::string mediaTypeOf(IMedium* medium)
{
    IAttributes* info = medium ? medium->getInfo() : nullptr;
    Variant value;
    // Any result of getAttribute other than 0 counts as no value.
    if (!info || info->getAttribute("MediaType", value) != 0) return {};
    // The pointer is tested besides the kind because a std::string must not be built from a null
    // pointer.
    if (value.getKind() == Variant::kString8 && value.string8) return value.string8;
    if (value.getKind() == Variant::kString16 && value.string16)
        return utf8Of(value.string16);
    return {};
}

// Equal texts answer without touching the file system. Otherwise the file system decides, which
// also finds one file behind two spellings or a link. A failure, such as a target that does not
// exist yet, gives false, so the caller goes on to copy.
bool sameFile(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// Each value of the media for one attribute, as the value column filters it.
void addListValues(ValueListFilter& filter, ListMedium& list, const std::string& id)
{
    AttributeRegistry& registry = AttributeRegistry::instance();
    AttributeHandler* handler = registry.findHandler(id.c_str(), false);
    // An attribute with a parent handler is treated as a category, and that wins over a delimiter
    // when both hold.
    const bool category = registry.findParentHandler(id.c_str()) != nullptr;
    char16 separator = u'|';
    bool delimited = false;
    if (handler)
        if (ValueListHandler* values = handler->createValueListHandler())
        {
            if (auto* split = dynamic_cast<DelimitedValueListHandler*>(values))
            {
                delimited = true;
                separator = split->getDelimiter();
            }
            // The list handler was made only to be asked for its delimiter, which is copied out
            // before this release.
            values->releaseRef();
        }
    // The sets only keep repeats out. The filter gets the values in the order the media first show
    // them, not in the sets' order.
    std::set<std::u16string> texts;
    std::set<std::pair<int, double>> numbers;
    // Drops empty and repeated texts. The insert both tests and records the text, so a second
    // medium with the same value adds nothing.
    auto addText = [&](const std::u16string& text) {
        if (text.empty() || !texts.insert(text).second) return;
        auto* value = new CmVariant(text.c_str());
        filter.addValue(value);
        value->releaseRef();
    };
    for (int32 i = 0; i < list.count(); ++i)
    {
        IMedium* medium = list.getMedium(i);
        IAttributes* info = medium ? medium->getInfo() : nullptr;
        Variant value;
        if (!info || info->getAttribute(id.c_str(), value) != 0) continue;
        std::u16string text;
        const bool isText = value.getKind() == Variant::kString8 || value.getKind() == Variant::kString16;
        if (value.getKind() == Variant::kString8 && value.string8)
            text = utf16Of(value.string8);
        else if (value.getKind() == Variant::kString16 && value.string16)
            text = value.string16;
        if (category || delimited)
        {
            // A number cannot be split at a bar or delimiter, so for these attributes it adds no
            // value.
            if (!isText) continue;
            if (category)
            {
                // Only the text behind the first bar is listed: "Drums|Kick" gives "Kick", and
                // "Kick" without a bar is taken whole.
                const size_t bar = text.find(u'|');
                addText(bar == std::u16string::npos ? text : text.substr(bar + 1));
            }
            else
                for (size_t from = 0; from <= text.size();)
                {
                    // With the separator '|', "a||b" is cut into "a", an empty piece and "b", and
                    // addText drops the empty one. The last piece has no separator behind it and
                    // ends the loop; a separator at the very end leaves one more empty piece,
                    // which is why the loop still runs with the start equal to the size.
                    const size_t next = text.find(separator, from);
                    addText(text.substr(from, next == std::u16string::npos ? std::u16string::npos : next - from));
                    if (next == std::u16string::npos) break;
                    from = next + 1;
                }
            continue;
        }
        if (isText)
            addText(text);
        else if (value.getKind() == Variant::kInteger || value.getKind() == Variant::kFloat)
        {
            const double number =
                value.getKind() == Variant::kInteger ? static_cast<double>(value.intValue) : value.floatValue;
            // The kind is part of the key, so an integer 120 and a float 120.0 become two values,
            // while a second integer 120 is skipped.
            if (!numbers.insert({value.getKind(), number}).second) continue;
            auto* made = new CmVariant(value);
            filter.addValue(made);
            made->releaseRef();
        }
    }
}

// Whether the drag holds what a drop turns into media: files, folders, clips
// and the project's events and tracks.
bool dropZoneTakesItems(UDragPack& drag)
{
    // One usable item is enough to take the whole drag; onDrop passes over the items it cannot
    // use.
    for (int32 i = 0; i < drag.count(); ++i)
        if (CmObject* item = drag.at(i); item && (item->isA("FPath") || item->isA("PAudioClip") ||
                                                  DropZone::isProjectItem(item, drag.getSource())))
            return true;
    return false;
}

// The browser remembers its state before the import search replaces it;
// a browser without a history has nothing to remember.
template <typename Browser>
void rememberBrowserState(Browser& browser)
{
    // Tested at compile time. It has to stand in a template: only with a dependent type does a
    // missing pushHistory make the condition false instead of failing to compile.
    if constexpr (requires { browser.pushHistory(); }) browser.pushHistory();
}

} // namespace

// The folder is made on demand. The answer rests on is_directory because create_directories also
// returns false when the folder was already there. Empty means there is no usable folder, for
// example when a plain file has that name.
std::string DropZone::audioFilesFolder(const std::string& userContent)
{
    if (userContent.empty()) return {};
    const std::filesystem::path target = std::filesystem::path(userContent) / kAudioFilesFolder;
    std::error_code error;
    std::filesystem::create_directories(target, error);
    if (!std::filesystem::is_directory(target, error)) return {};
    return target.string();
}

// The media list settings entries name the create dialog's columns; the
// loaded configuration says where and what.
MediaBrowserConfiguration* DropZone::loadCreateConfiguration(const char8* id, const std::string& folder)
{
    auto* configuration = new MediaBrowserConfiguration(id);
    // The defaults are loaded first, so that nothing loaded can replace the location, folder and
    // media type set below. The id serves as both the configuration's name and the fixed media
    // type.
    configuration->loadFromDefaults();
    FNPath target = FNPath::fromNative(folder, FPath::kFolder);
    configuration->setLocationFromPath(&target);
    configuration->folder = folder;
    configuration->fixedMediaType = id;
    // The caller gets the reference made by new and has to release it.
    return configuration;
}

// Returns the pair in use before, so that a caller can put it back afterwards.
DropZone::Services DropZone::setServices(const Services& services)
{
    Services before = dropZoneServices;
    dropZoneServices = services;
    return before;
}

// Without a name the view stays untitled, and draw then paints only the field and its frame.
DropZone::DropZone(const Veltraxon::Rect& frame, const char16* name, GEditController* controller)
    : UView(frame), controller(controller)
{
    if (name) setTitle(name);
}

// The factory that registerDropZone registers for the view class. Without an edit controller the
// zone finds no browser: a drop still makes its files, but no search, observer or scan follows. A
// null node gives an empty frame and no title.
UView* DropZone::create(FViewNode* node, IController* controller)
{
    auto* edit = dynamic_cast<GEditController*>(controller);
    return new DropZone(node ? node->getRect() : URect(), node ? node->getTitle().text16() : nullptr, edit);
}

bool DropZone::draw(const Veltraxon::Rect& /*update*/)
{
    // A framed field with its title, so that the user sees where to drop.
    UScheme& scheme = *UScheme::getDefault();
    UDrawPort port(this);
    const Veltraxon::Rect local(0, 0, getWidth(), getHeight());
    port.setBrush(scheme.getBrush(0));
    port.fillRect(local);
    scheme.drawButtonFrame(&port, URect(0, 0, getWidth() - 1, getHeight() - 1), false);
    if (!getTitle().isEmpty()) port.drawString(getTitle().text16(), local, 0, 0);
    return true;
}

MediaBrowserController* DropZone::findBrowser() const
{
    if (!controller) return nullptr;
    if (auto* browser = dynamic_cast<MediaBrowserController*>(controller)) return browser;
    return dynamic_cast<MediaBrowserController*>(controller->findSubController("mediaBrowser"));
}

bool DropZone::onDragEnter(const Veltraxon::Point& /*where*/, UDragPack* drag)
{
    if (!drag) return false;
    if (MediaBrowserController* browser = findBrowser())
    {
        // Media dragged out of this browser's own list are not taken back.
        auto* list = dynamic_cast<MediaListController*>(browser->findSubController("mediaList"));
        // A browser without a media list refuses the drag as well. With no browser at all, this
        // test is passed over and only the drag's content decides.
        if (!list || list->isDragging()) return false;
    }
    return dropZoneTakesItems(*drag);
}

// Walks folders by calling itself for each entry. A path that is empty, missing or unreadable adds
// nothing and still answers true, so that one bad entry does not end the walk over its neighbours.
bool DropZone::collectAudioMedia(FPath* path, ListMedium& list)
{
    const std::string native = nativeOf(path);
    if (native.empty()) return true;
    std::error_code error;
    // symlink_status describes the link itself, not what it points to. A link to a folder
    // therefore does not enter the directory branch.
    const std::filesystem::file_status status = std::filesystem::symlink_status(native, error);
    if (error) return true;
    if (std::filesystem::is_directory(status))
    {
        std::filesystem::directory_iterator entries(native, error);
        if (error) return true;
        for (const std::filesystem::directory_entry& entry : entries)
        {
            const bool folder = entry.is_directory(error) && !entry.is_symlink(error);
            FNPath inner = FNPath::fromNative(entry.path().string(), folder ? FPath::kFolder : FPath::kFile);
            if (!folder && entry.is_symlink(error) && std::filesystem::is_directory(entry.path(), error))
                continue; // a link to a folder may lead back up
            if (!collectAudioMedia(&inner, list)) return false;
        }
        return true;
    }
    // Catches a link to a folder that was handed in directly instead of being met during a walk. A
    // link to a file goes on and is treated like a file.
    if (std::filesystem::is_symlink(status) && std::filesystem::is_directory(native, error)) return true;
    // exists follows links, so a link whose target is gone ends here.
    if (!std::filesystem::exists(native, error)) return true;
    FNPath file = FNPath::fromNative(native, FPath::kFile);
    IMedium* medium = createMedium(file, true);
    if (!medium) return true;
    // Only media whose type is exactly "Audio" join the list, so other files in a dropped folder
    // are left out silently. The release below gives up the reference from createMedium either
    // way.
    if (mediaTypeOf(medium) == "Audio") list.addMedium(medium);
    medium->release();
    return true;
}

// Works in two stages: the dialog settles the destination and the shared attributes, then each
// medium is copied and pointed at its copy. An empty list, an unusable target folder or a
// cancelled dialog gives false before anything is copied.
bool DropZone::importAudioFiles(FNPath* droppedFolder, ListMedium& list, const std::string& userContent,
                                std::string* usedFolder)
{
    if (list.count() == 0) return false;
    const std::string target = audioFilesFolder(userContent);
    if (target.empty()) return false;
    MediaBrowserConfiguration* configuration = loadCreateConfiguration(kImportAudioFile, target);
    configuration->windowTitle = kImportAudioFilesTitle;
    // The list itself serves as the attribute set being edited, so one entry in the dialog applies
    // to all its media.
    configuration->editedAttributes = &list;
    std::string chosen;
    const bool accepted = CreateMediaDialog::run(*configuration, chosen);
    configuration->releaseRef();
    if (!accepted || chosen.empty()) return false;
    std::error_code error;
    // The dialog names the new medium: a dropped folder's copy is a folder of
    // that name; files go beside the name chosen, or into a folder chosen.
    std::filesystem::path destination(chosen);
    // If "Audio Files/Take" is chosen for loose files and no such folder exists, the destination
    // is "Audio Files". For a dropped folder "Audio Files/Take" is kept and created below.
    if (!droppedFolder && !std::filesystem::is_directory(destination, error))
        destination = destination.parent_path();
    // Set before the copying starts, so the caller has the folder even when only some of the files
    // get there.
    if (usedFolder) *usedFolder = destination.string();

    const std::string dropped = droppedFolder ? nativeOf(droppedFolder) : std::string();
    UMultiStepDialogHook progress(kCopyingFilesTitle, list.count(), UProgressDialog::kTimeLine);
    bool copied = false;
    for (int32 i = 0; i < list.count(); ++i)
    {
        IMedium* medium = list.getMedium(i);
        const std::string source = nativeOf(getMediumFilePath(medium));
        if (source.empty()) continue;
        std::filesystem::path place = destination;
        if (!dropped.empty())
        {
            // With "/in/Loops" dropped, the source "/in/Loops/Drums/a.wav" gives "Drums", so the
            // copy goes to Drums below the destination. A file directly in "/in/Loops" gives ".",
            // and one from outside the folder starts with ".."; both go straight into the
            // destination, and ".." could otherwise lead out of it.
            const std::filesystem::path inside =
                std::filesystem::path(source).parent_path().lexically_relative(std::filesystem::path(dropped));
            if (!inside.empty() && inside != "." && *inside.begin() != "..") place /= inside;
        }
        std::filesystem::create_directories(place, error);
        std::filesystem::path wanted = place / std::filesystem::path(source).filename();
        FNPath* result = nullptr;
        if (sameFile(source, wanted.string()))
            // Copying a file onto itself would destroy it: it stays, with the typed attributes.
            result = new FNPath(FNPath::fromNative(source, FPath::kFile));
        else
        {
            auto* to = new FNPath(FNPath::fromNative(wanted.string(), FPath::kFile));
            if (std::filesystem::exists(wanted, error)) to->makeUnique();
            FNPath from = FNPath::fromNative(source, FPath::kFile);
            FNFileSystem* files = FNFileSystem::instance();
            int failure = 0;
            // The path returned here is the one the medium gets, not `to`. Null means the copy
            // failed, and the medium then keeps its source path.
            FPath* made = files ? files->copyFile(&from, to, nullptr, &failure) : nullptr;
            to->releaseRef();
            // A returned path of another class cannot be used as the result; it is released and
            // the file counts as not copied.
            result = dynamic_cast<FNPath*>(made);
            if (made && !result) made->releaseRef();
        }
        if (result)
        {
            // The path is changed before saveInfo, so the attributes are saved with the medium
            // already pointing at its new file.
            setMediumFilePath(medium, static_cast<CmObject*>(result));
            result->releaseRef();
            medium->saveInfo();
            // One copied file is enough for a true result, even when others fail.
            copied = true;
        }
        progress.advance(1);
        // Tested after each file, so a cancel lets the current copy finish. Files copied up to
        // then stay, and they still count as an import.
        if (progress.isCanceled()) break;
    }
    progress.end();
    return copied;
}

MediaBrowserConfiguration* DropZone::makeImportSearch(const MediaBrowserConfiguration& browserConfiguration,
                                                      ListMedium& list)
{
    auto* configuration = new MediaBrowserConfiguration(browserConfiguration.name.c_str());
    // The defaults load under the browser configuration's name. Only afterwards does the
    // configuration take the import search's name, so the order of these lines matters.
    configuration->loadFromDefaults();
    configuration->configurationName = kImportSearch;
    configuration->location = "Qeb Sound/User Content";
    if (list.count() > 0)
        if (FPath* first = getMediumFilePath(list.getMedium(0))) configuration->setSelectedPath(first);

    // The filter is made through the class registry by name. When that gives nothing, or something
    // that is not a CompoundFilter, the object is released and a QuivraFilter is built directly.
    CmObject* made = FClassRegistry::instance()->createInstance("WzMedia::QuivraFilter");
    auto* search = dynamic_cast<CompoundFilter*>(made);
    if (!search)
    {
        if (made) made->releaseRef();
        search = new QuivraFilter;
    }
    // The first medium's type stands for the whole list. An empty list gives an empty type.
    const std::string type = list.count() > 0 ? mediaTypeOf(list.getMedium(0)) : std::string();
    auto* kind = new LoopSoundFilter(type.c_str());
    // A kind filter that sets none of its three flags is left out, so an unrecognised type does
    // not restrict the search by kind.
    if (kind->loops || kind->sounds || kind->audio)
        search->addFilter(kind);
    else
        kind->releaseRef();
    auto* matrix = new ValueMatrixFilter;
    if (FilterDefaults* defaults = configuration->getFilterDefaults())
        for (const std::string& id : defaults->categoryIds())
        {
            AttributeHandler* handler = AttributeRegistry::instance().findHandler(id.c_str(), false);
            // One column for each category id of the defaults, filled with the values the dropped
            // media have. An attribute without a handler gets the combination 1.
            auto* column = new ValueListFilter(handler ? handler->valueCombination : 1);
            column->attribId = Veltraxon::String(utf16Of(id.c_str()).c_str());
            addListValues(*column, list, id);
            matrix->addFilter(column);
        }
    search->addFilter(matrix);
    configuration->setUserFilter(search);
    search->releaseRef();
    return configuration;
}

void DropZone::scanImported(const std::string& copiedFolder, ListMedium& list)
{
    // Without any cache no scan is submitted, and the function returns without a sign of it.
    FileSystemCache* cache = dropZoneServices.cache ? dropZoneServices.cache : FileSystemCache::getInstance();
    if (!cache) return;
    // A folder is scanned recursively, a single file is not; the other settings are the same for
    // both.
    auto scan = [cache](const std::string& native, bool folder) {
        ScanFileSysArgs args;
        args.addLocation(new FNPath(FNPath::fromNative(native, folder ? FPath::kFolder : FPath::kFile)));
        args.recursive = folder;
        args.forced = true;
        args.notify = true;
        args.urgent = true;
        cache->submitScan(args);
    };
    // With a folder given, the list is not looked at: one recursive scan covers all the copies
    // below it.
    if (!copiedFolder.empty())
    {
        scan(copiedFolder, true);
        return;
    }
    for (int32 i = 0; i < list.count(); ++i)
    {
        const std::string native = nativeOf(getMediumFilePath(list.getMedium(i)));
        if (!native.empty()) scan(native, false);
    }
}

int32 DropZone::onDrop(const Veltraxon::Point& /*where*/, UDragPack* drag)
{
    if (!drag || drag->count() == 0) return 0;
    const std::string userContent = ContentManager::instance().getUserContentFolder();
    if (userContent.empty())
    {
        // Everything a drop makes goes into the user content folder: the user
        // learns why nothing came of it and how to change that.
        if (dropZoneTakesItems(*drag)) UAlert::showMessage(kNoContentFolderText.getText());
        return 0;
    }
    // The last early way out. From here to the end there is no return, which the clean-up at the
    // bottom relies on.
    FNMonitor* monitor = FNMonitor::getMonitor();
    if (!monitor) return 0;
    // The copies are ours: the monitor must not report them while we write.
    FNPath contentPath = FNPath::fromNative(userContent, FPath::kFolder);
    // Kept until the end because the pattern must be removed with the same text it was added with.
    // A return added in between would have to remove the pattern and release the three lists and
    // the dropped folder.
    Veltraxon::String ignored;
    FNMonitor::makeIgnorePattern(&contentPath, true, ignored);
    if (!ignored.isEmpty()) monitor->addIgnorePattern(ignored.text16());

    // Every dropped medium in the drag's order; the audio files and the
    // media made of project material besides, since only the files are
    // copied and the two are scanned differently.
    auto* list = new ListMedium;
    auto* files = new ListMedium;
    auto* projectMedia = new ListMedium;
    bool made = false;
    bool filesPending = false;
    FNPath* droppedFolder = nullptr;
    for (int32 i = 0; i < drag->count(); ++i)
    {
        CmObject* item = drag->at(i);
        if (!item) continue;
        if (isProjectItem(item, drag->getSource()))
        {
            // dropProjectItem appends to the list, so the media from this count on are the ones
            // this item made.
            const int32 before = projectMedia->count();
            if (dropProjectItem(item, drag->getSource(), *projectMedia)) made = true;
            for (int32 k = before; k < projectMedia->count(); ++k)
                list->addMedium(projectMedia->getMedium(k));
            // Project items end here, before the path handling, so they are never copied as files.
            continue;
        }
        FPath* path = nullptr;
        if (item->isA("FPath"))
            path = static_cast<FPath*>(item);
        else if (item->isA("PAudioClip"))
            path = static_cast<PAudioClip*>(item)->getPath();
        if (!path) continue;
        const std::string native = nativeOf(path);
        std::error_code error;
        // The order in the drag counts: "A.wav" followed by a folder imports only "A.wav", while a
        // folder followed by "A.wav" takes both. The first folder is remembered, since its inner
        // structure is what the copy keeps.
        if (!native.empty() && std::filesystem::is_directory(native, error))
        {
            // A folder after other media ends the drop's items: those go alone.
            if (list->count() > 0) break;
            if (!droppedFolder) droppedFolder = new FNPath(FNPath::fromNative(native, FPath::kFolder));
        }
        const int32 before = files->count();
        collectAudioMedia(path, *files);
        for (int32 k = before; k < files->count(); ++k)
            list->addMedium(files->getMedium(k));
        // Set even when the walk found no audio. importAudioFiles then returns false for the empty
        // list, and the combined list stays as it is.
        filesPending = true;
    }
    std::string copiedTo;
    // Loops already made stay made when the copy of the files fails.
    if (filesPending)
    {
        if (importAudioFiles(droppedFolder, *files, userContent, &copiedTo))
            made = true;
        else if (files->count() > 0)
        {
            // Files not copied are no part of the import.
            list->releaseRef();
            // The same object now stands behind both pointers, so it needs a second reference:
            // each pointer is released once at the end.
            list = projectMedia;
            list->retain();
        }
    }

    if (made)
    {
        // Taken before any scan is submitted, so the stamp is older than whatever those scans
        // bring.
        const int32 stamp = ImportObserver::currentStamp();
        MediaBrowserController* browser = findBrowser();
        if (list->count() > 0 && browser)
        {
            // Has to come before the import search is applied; afterwards the state to go back to
            // would be the search itself.
            rememberBrowserState(*browser);
            MediaBrowserConfiguration* search = makeImportSearch(browser->getConfiguration(), *list);
            // Holds clones of the paths, so the array does not depend on the path objects of the
            // media, whose lists are released at the end of the drop.
            CmArray paths(0, 10);
            paths.ownership = 1;
            for (int32 i = 0; i < list->count(); ++i)
                if (FPath* path = getMediumFilePath(list->getMedium(i)))
                    paths.add(path->clone());
            auto* observer = new ImportObserver(browser, paths, search, stamp);
            search->releaseRef();
            // Registering comes before the scans below, so that the observer is already waiting
            // when their results arrive. Without a database there is nothing to wait on and the
            // observer is released, but the scans are still submitted.
            MediaBase* base = dropZoneServices.base ? dropZoneServices.base : MediaBase::instance();
            if (base)
                observer->registerWith(*base);
            else
                observer->releaseRef();
            if (droppedFolder)
            {
                // A folder with 200 files dropped beside two project loops takes three scans: one
                // over the folder's copy and one for each loop.
                scanImported(copiedTo, *files);
                scanImported(std::string(), *projectMedia);
            }
            else
                scanImported(std::string(), *list);
        }
    }
    // Every list is released once, whichever way the drop went. After the exchange above, the
    // first and third release go to the same object.
    list->releaseRef();
    files->releaseRef();
    projectMedia->releaseRef();
    if (droppedFolder) droppedFolder->releaseRef();
    // Removed only after all writing is done and the scans are submitted, so the copies stay
    // covered until then.
    if (!ignored.isEmpty()) monitor->removeIgnorePattern(ignored.text16());
    return made ? 2 : 0;
}

bool DropZone::registerDropZone()
{
    UIWizard::registerViewClass(kViewClass, &DropZone::create);
    MediaBrowserConfiguration configuration(kCreateAudioLoop);
    // False means that no stored configuration was loaded. Only then are the initial values set
    // and saved, so later starts find the stored one and leave what it holds alone.
    if (!configuration.loadFromDefaults())
    {
        configuration.setFlags(0x8, false);
        configuration.windowTitle = kSaveAudioLoopTitle;
        configuration.setFlags(0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x100 | 0x400 | 0x2000 | 0x4000, false);
        configuration.setFlags(0x40000, true);
        configuration.saveToDefaults();
    }
    // True in both cases; the outcome of the save is not passed on.
    return true;
}

namespace
{
// Constructed during static initialization, which hands registerDropZone over under the start-up
// name "DropZone". Nothing in this code calls the function directly.
FInitializer dropZoneInitializer(&DropZone::registerDropZone, "DropZone", "MediaBrowserConfiguration");
} // namespace

} // namespace WzMedia
