/*
 * Carries out the browser's copy, move, rename, new-folder and Trash commands, with the questions
 * before them and the failure lists after them. FileOperationsDialog holds a message and two path
 * lists that a skin template displays. FileTransfer collects sources, settles on copy or move,
 * asks the user and then works through the sources; the free functions serve the single
 * operations. Sources that fail are gathered and listed at the end, so one failure does not stop
 * the rest. FileOpsRef releases the counted objects made here, and FNFileSystem::instance() is
 * tested for null wherever it is used.
 */
#include "media/browser/mediafileoperations.h"

#include "base/files/ffilesystem.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/progress/uprogresshook.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uview.h"
#include "storage/archives/farchivemanager.h"

#include <memory>
#include <string>

namespace WzMedia
{

namespace
{

// fileOpsFormat puts the words of describeSelection in place of "%s". A translation has to keep
// that mark, or the sentence appears without them.
const UTranslatedString kFileOpsAskMove(u"Do you want to move %s into:");
const UTranslatedString kFileOpsAskCopy(u"Do you want to copy %s into:");
const UTranslatedString kFileOpsThisFile(u"this file");
const UTranslatedString kFileOpsThisFolder(u"this folder");
const UTranslatedString kFileOpsThese(u"these files/folders");
const UTranslatedString kFileOpsFiles(u"files");
// Kept with the others for the translators; this platform names it the Trash.
const UTranslatedString kFileOpsAskRecycle(u"Do you want to move %s to the Operating System Recycle Bin?");
const UTranslatedString kFileOpsAskTrash(u"Do you want to move %s to the Operating System Trash?");
const UTranslatedString kFileOpsNotMoved(u"These file(s) or folder(s) could not be moved into:");
const UTranslatedString kFileOpsNotCopied(u"These file(s) or folder(s) could not be copied to:");
const UTranslatedString kFileOpsNotDeleted(u"These file(s) or folder(s) could not be deleted from disk:");
const UTranslatedString kFileOpsNotRenamed(u"could not be renamed.");
const UTranslatedString kFileOpsMove(u"Move");
const UTranslatedString kFileOpsNewFolderTitle(u"Create new folder");
const UTranslatedString kFileOpsNewFolder(u"New Folder");
const UTranslatedString kFileOpsRename(u"Rename");
const UTranslatedString kFileOpsName(u"Name");
const UTranslatedString kFileOpsCopy(u"Copy");
const UTranslatedString kFileOpsCancel(u"Cancel");
const UTranslatedString kFileOpsCopying(u"Copying");
const UTranslatedString kFileOpsCopyingFiles(u"Copying files ...");

// The skin's templates: the copy or move question and its failure list, the
// Trash question for one path and for several (and their failure list).
constexpr const char8* kFileOpsTransferTemplate = "FileOperationsDialog";
constexpr const char8* kFileOpsOneTemplate = "FileOperationsDialog1";
constexpr const char8* kFileOpsSeveralTemplate = "FileOperationsDialog2";

constexpr int32 kFileOpsProgressStyle = 16;
// The long list of appendPathList stops before this path.
constexpr int32 kFileOpsListedPaths = 20;

Veltraxon::String fileOpsFullText(FPath* path)
{
    Veltraxon::String text;
    if (path) path->getFullPath(text);
    // Made wide here because the callers go on with text16() or append to wide text. A null path
    // gives an empty text.
    text.toWideString();
    return text;
}

// The pattern with its "%s" replaced by `insert`.
Veltraxon::String fileOpsFormat(const char16* pattern, const char16* insert)
{
    std::u16string text(pattern ? pattern : u"");
    // This is a plain text replacement of the first "%s", not a printf, so percent signs in the
    // inserted words do no harm. "Do you want to copy %s into:" with "this file" becomes "Do you
    // want to copy this file into:".
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos) text.replace(at, 2, insert ? insert : u"");
    Veltraxon::String result(text.c_str(), static_cast<int32>(text.size()));
    result.toWideString();
    return result;
}

bool fileOpsIsFolder(FPath* path)
{
    if (!path) return false;
    // A path already marked as a folder is believed without a look at the disk. The disk is asked
    // for the others, so a folder whose path was made as a file is still recognised.
    if (path->isFolder()) return true;
    FNFileSystem* files = FNFileSystem::instance();
    return files && files->folderExists(path);
}

bool fileOpsExists(FPath* path)
{
    FNFileSystem* files = FNFileSystem::instance();
    // Files and folders are asked for separately, so an entry of either kind counts as existing.
    return files && path && (files->exists(path) || files->folderExists(path));
}

template <typename Each>
void fileOpsForEach(const CmContainer& paths, Each each)
{
    // Elements that are not paths are skipped. The callback has no way to end the walk early, so
    // callers that want to stop keep a flag and return at once for the remaining paths.
    std::unique_ptr<CmIterator> iterator(paths.newIterator());
    if (!iterator) return;
    while (CmObject* element = iterator->next())
        if (element->isA("FPath")) each(static_cast<FPath*>(element));
}

// Lets a unique_ptr give back a counted reference instead of deleting the object. The pointer's
// own release() hands that reference on to someone else.
struct FileOpsRelease
{
    void operator()(CmObject* object) const
    {
        if (object) object->release();
    }
};
template <typename T>
using FileOpsRef = std::unique_ptr<T, FileOpsRelease>;

} // namespace

// ---------------------------------------------------------------------------
// FileOperationsDialog

FileOperationsDialog::FileOperationsDialog()
{
    // Each value has a tag and a name: setMessage finds the text by its name, appendPath finds a
    // list by its tag.
    addStringValue(this, kText, "text1");
    addStringListValue(this, kPathList1, "pathList1");
    addStringListValue(this, kPathList2, "pathList2");
}

void FileOperationsDialog::setMessage(const char16* text)
{
    if (UValue* value = findValue("text1")) value->setText(text ? text : u"", false);
}

void FileOperationsDialog::appendPath(int32 listTag, FPath* path)
{
    // A tag that belongs to no string list, such as kText, gives null here, and the path is
    // dropped.
    auto* list = dynamic_cast<UStringListValue*>(getValueByTag(listTag));
    if (!list || !path) return;
    const Veltraxon::String text = fileOpsFullText(path);
    list->appendString(text.text16());
}

void FileOperationsDialog::appendPaths(int32 listTag, const CmContainer& paths)
{
    fileOpsForEach(paths, [this, listTag](FPath* path) { appendPath(listTag, path); });
}

bool FileOperationsDialog::confirm(const char8* templateName)
{
    return UStandardDialog::runModal(templateName, static_cast<IController*>(this));
}

int32 FileOperationsDialog::ask(const char8* templateName, const char16* button1, const char16* button2,
                                const char16* button3)
{
    UView* view = UIWizard::instance()->createView(templateName, static_cast<IController*>(this));
    // Zero is no button's number, so run() treats a missing template like a cancelled question.
    if (!view) return 0;
    // The alert takes its own reference while it runs; the message is the
    // template's, so the alert shows none of its own.
    auto* alert = new UCustomAlert(view);
    // The failure lists pass null for all three buttons and have no use for the answer.
    const int32 answer = alert->runAlert(u"", button1, button2, button3, nullptr);
    alert->release();
    view->release();
    return answer;
}

// ---------------------------------------------------------------------------
// FileTransfer

FileTransfer::FileTransfer(FNPath* destination, int32 mode)
    : mode(mode), destination(destination), destinationVolume(nullptr)
{
    // The destination is shared with the caller; this reference and the volume record's are given
    // back in the destructor.
    if (destination) destination->retain();
    FNFileSystem* files = FNFileSystem::instance();
    // Stays null without a destination or file system. addSource then cannot compare volumes and
    // leaves the mode undecided.
    if (files && destination) destinationVolume = files->volumeOf(destination);
    sources.ownership = 2;
}

FileTransfer::~FileTransfer()
{
    sources.removeAll();
    if (destinationVolume) destinationVolume->release();
    if (destination) destination->release();
}

void FileTransfer::addSource(FPath* path)
{
    // Entries inside a content archive are not taken as sources. If nothing else was selected, the
    // list stays empty and run() returns at once.
    if (!path || FArchiveManager::isContentArchiveUrl(path)) return;
    sources.add(path);
    // The first source on another volume settles the matter and later ones are not compared. With
    // the destination on A, sources on A, B and A leave the mode undecided, then set copy, then
    // keep it.
    if (mode != kUndecided || !destinationVolume) return;
    FNFileSystem* files = FNFileSystem::instance();
    FileOpsRef<FVolumeRecord> volume(files ? files->volumeOf(path) : nullptr);
    // A volume that cannot be told is taken as another: a copy leaves the
    // source where it was.
    if (!FVolumeRecord::sameVolume(volume.get(), destinationVolume)) mode = kCopy;
}

void FileTransfer::run()
{
    if (sources.isEmpty() || !destination) return;
    // Still undecided means that no source was found on another volume, so a move is suggested.
    if (mode == kUndecided) mode = kMove;
    bool copy = mode == kCopy;

    auto* values = new FileOperationsDialog;
    FileOpsRef<FileOperationsDialog> valuesRef(values);
    // The formatted text is a temporary that lives until the end of this statement, long enough
    // for setMessage to read its characters.
    values->setMessage(fileOpsFormat(copy ? kFileOpsAskCopy.getText() : kFileOpsAskMove.getText(),
                                     describeSelection(sources))
                           .text16());
    values->appendPath(FileOperationsDialog::kPathList1, destination);
    values->appendPaths(FileOperationsDialog::kPathList2, sources);
    const char16* copyText = kFileOpsCopy.getText();
    const char16* moveText = kFileOpsMove.getText();
    // The first button carries the suggested action, the second the opposite one.
    const int32 answer = values->ask(kFileOpsTransferTemplate, copy ? copyText : moveText,
                                     copy ? moveText : copyText, kFileOpsCancel.getText());
    // Answer 2 swaps the suggestion: with copy suggested it means move. Anything but 1 or 2,
    // including 0 for a missing template, ends without touching a file.
    if (answer == 2)
        copy = !copy;
    else if (answer != 1)
        return;
    mode = copy ? kCopy : kMove;

    CmLinkedList failed;
    failed.ownership = 2;
    const int32 count = sources.count();
    {
        // Declared before the hook that keeps its address, so that it outlives the hook.
        bool cancelled = false;
        UDialogHook progress(kFileOpsCopying.getText(), kFileOpsProgressStyle);
        progress.setCancelFlag(&cancelled);
        progress.begin();
        progress.setText(kFileOpsCopyingFiles.getText());
        // With several sources the bar counts sources. With a single one the range is left alone,
        // and a folder copy reports its own entries.
        if (count > 1)
        {
            progress.setMinimum(0);
            progress.setMaximum(count);
        }
        fileOpsForEach(sources,
                       [&](FPath* source)
                       {
                           // Cancelling takes effect between sources, and what is done stays done.
                           // A source that is gone is skipped without being reported, for instance
                           // a file that already moved along with its selected parent folder.
                           if (progress.isCanceled() || !fileOpsExists(source)) return;
                           progress.setText(source->getName().text16());
                           if (!transferOne(source, copy, count == 1, progress)) failed.add(source);
                           progress.advance(1);
                       });
        progress.end();
    }
    // The progress hook has left its scope by now, so the report does not appear on top of it.
    if (failed.isEmpty()) return;
    auto* report = new FileOperationsDialog;
    FileOpsRef<FileOperationsDialog> reportRef(report);
    report->setMessage(copy ? kFileOpsNotCopied.getText() : kFileOpsNotMoved.getText());
    report->appendPath(FileOperationsDialog::kPathList1, destination);
    report->appendPaths(FileOperationsDialog::kPathList2, failed);
    report->ask(kFileOpsTransferTemplate, nullptr, nullptr, nullptr);
}

bool FileTransfer::transferOne(FPath* source, bool copy, bool singleSource, UProgressHook& progress)
{
    FNFileSystem* files = FNFileSystem::instance();
    auto* native = dynamic_cast<FNPath*>(source);
    // Transfers work on native paths; a source of another kind counts as failed.
    if (!files || !native) return false;
    const bool folder = fileOpsIsFolder(source);
    // The target is the source's name inside the destination: "/a/Kick.wav" into "/b" gives
    // "/b/Kick.wav".
    FileOpsRef<FNPath> target(
        new FNPath(source->getName().text16(), *destination, folder ? FPath::kFolder : FPath::kFile));
    // Into itself or below itself a folder would never end (or overwrite
    // itself while it is read).
    if (folder && (*target == *native || target->isDescendantOf(*native))) return false;
    if (copy && folder)
    {
        // The target folder may exist already: what it holds stays, since
        // copies never replace.
        if (!files->folderExists(target.get()) && !files->createFolder(target.get())) return false;
        // The progress goes along only for a single source. With several, its steps count sources,
        // and the tree's own begin and end would disturb them.
        copyFolderTree(native, target.get(), singleSource ? &progress : nullptr);
        return true;
    }
    if (copy)
    {
        // A copied file gets a free name instead of replacing one that is there, so copying into
        // the source's own folder works as well.
        target->makeUnique();
        FPath* copied = files->copyFile(source, target.get(), nullptr, nullptr);
        if (!copied) return false;
        // The returned path serves as the sign of success and is not needed further.
        copied->release();
        return true;
    }
    // The file system's move never replaces an entry of the target's name.
    return files->move(source, target.get(), false);
}

// ---------------------------------------------------------------------------
// The single operations

const char16* describeSelection(const CmContainer& paths)
{
    // Several paths get the common wording without a look at their kinds; an empty collection
    // falls through to "this file". The text belongs to the constant, so the caller does not free
    // it.
    if (paths.count() > 1) return kFileOpsThese.getText();
    CmObject* only = paths.count() == 1 ? paths.at(0) : nullptr;
    if (only && only->isA("FPath") && fileOpsIsFolder(static_cast<FPath*>(only)))
        return kFileOpsThisFolder.getText();
    return kFileOpsThisFile.getText();
}

bool isSingleFileName(const char16* name, int32 length)
{
    if (!name) return false;
    // A negative length means that the name ends at its first zero.
    if (length < 0)
    {
        length = 0;
        while (name[length])
            ++length;
    }
    if (length == 0) return false;
    // These two name the folder itself and its parent. Longer names that begin with a dot, such as
    // ".a" or "...", are allowed.
    if ((length == 1 && name[0] == u'.') || (length == 2 && name[0] == u'.' && name[1] == u'.')) return false;
    // A slash would lead into another folder. A zero within a given length would cut the name
    // short, so both are refused.
    for (int32 i = 0; i < length; ++i)
        if (name[i] == u'/' || name[i] == 0) return false;
    return true;
}

bool createNewFolder(FNPath* parent, FNPath** created)
{
    // Cleared first, so that a failed call leaves null in the caller's place.
    if (created) *created = nullptr;
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    // Without a parent the file system's own dialog takes over. That way returns true with
    // `created` still null, so a caller that needs the path has to pass a parent.
    if (!parent)
    {
        FPath* chosen = files->askForNewFolder(kFileOpsNewFolderTitle.getText(), nullptr);
        if (!chosen) return false;
        chosen->release();
        return true;
    }
    FileOpsRef<FNPath> folder(new FNPath(kFileOpsNewFolder.getText(), *parent, FPath::kFolder));
    // Offers a name that is still free as the suggestion.
    folder->makeUnique();
    Veltraxon::String name;
    if (!UCommonDialog::askText(kFileOpsNewFolderTitle.getText(), kFileOpsName.getText(),
                                folder->getName().text16(), name, false))
        return false;
    name.toWideString();
    // Checked before the name enters the path, since "a/b" would otherwise point below another
    // folder.
    if (!isSingleFileName(name.text16(), name.length())) return false;
    folder->setName(name.text16());
    // Repeated because the user may have typed a name that is already taken.
    folder->makeUnique();
    if (!files->createFolder(folder.get())) return false;
    // The unique_ptr gives up its reference to the caller; without a place to put it the path is
    // released on return.
    if (created) *created = folder.release();
    return true;
}

FNPath* askNewFolder(FNPath* parent)
{
    FNPath* created = nullptr;
    // The parent is required here because the way without one yields no path to return.
    if (!parent || !createNewFolder(parent, &created)) return nullptr;
    return created;
}

bool renamePath(FPath* path, const char16* newName)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !files) return false;
    bool renamed = false;
    // A path that no longer exists skips the renaming and ends at the message below.
    if (fileOpsExists(path))
    {
        Veltraxon::String name(newName ? newName : u"");
        name.toWideString();
        // An empty new name means that the user is to be asked. Cancelling or leaving the field
        // empty returns without a message, as nothing was attempted.
        if (name.isEmpty())
        {
            Veltraxon::String answer;
            if (!UCommonDialog::askText(kFileOpsRename.getText(), kFileOpsName.getText(),
                                        path->getName().text16(), answer, false))
                return false;
            answer.toWideString();
            if (answer.isEmpty()) return false;
            name = answer;
        }
        // The name is checked first, so a refused one does not reach the disk and is reported like
        // a failed renaming.
        renamed = isSingleFileName(name.text16(), name.length()) && files->rename(path, name.text16());
    }
    if (renamed) return true;
    Veltraxon::String message = fileOpsFullText(path);
    message.append(u"\n");
    message.append(kFileOpsNotRenamed.getText());
    message.toWideString();
    UAlert::showMessage(message.text16());
    return false;
}

bool renameMediaFile(FPath* path, const char16* newName)
{
    return renamePath(path, newName);
}

bool deletePaths(const CmContainer& paths, CmContainer* removed)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || paths.isEmpty()) return false;
    {
        // The question lives in a block of its own, so it is released before the first path goes
        // to the Trash.
        auto* question = new FileOperationsDialog;
        FileOpsRef<FileOperationsDialog> questionRef(question);
        question->setMessage(fileOpsFormat(kFileOpsAskTrash.getText(), describeSelection(paths)).text16());
        question->appendPaths(FileOperationsDialog::kPathList1, paths);
        if (!question->confirm(paths.count() == 1 ? kFileOpsOneTemplate : kFileOpsSeveralTemplate))
            return false;
    }
    // The user agreed to the Trash only: a path it refuses is listed and stays.
    CmLinkedList failed;
    failed.ownership = 2;
    fileOpsForEach(paths,
                   [&](FPath* path)
                   {
                       // A path that is not native is listed as failed without being tried.
                       if (path->isA("FNPath") && files->moveToTrash(path))
                       {
                           // The result says that the user agreed, not that all paths are gone;
                           // `removed` holds the ones that really went.
                           if (removed) removed->add(path);
                       }
                       else
                       {
                           failed.add(path);
                       }
                   });
    if (!failed.isEmpty())
    {
        auto* report = new FileOperationsDialog;
        FileOpsRef<FileOperationsDialog> reportRef(report);
        report->setMessage(kFileOpsNotDeleted.getText());
        report->appendPaths(FileOperationsDialog::kPathList1, failed);
        report->ask(kFileOpsSeveralTemplate, nullptr, nullptr, nullptr);
    }
    return true;
}

bool deletePath(FPath* path)
{
    if (!path) return false;
    // A list of one sends the path through the same question and report as a selection.
    CmLinkedList one;
    one.ownership = 2;
    one.add(path);
    return deletePaths(one, nullptr);
}

void appendPathList(Veltraxon::String& text, const CmContainer& paths)
{
    // The text is made wide before wide pieces are appended to it.
    text.toWideString();
    int32 index = 0;
    bool cut = false;
    fileOpsForEach(paths,
                   [&](FPath* path)
                   {
                       if (cut) return;
                       // The first 20 paths, index 0 to 19, get a line each; the next one triggers
                       // the closing words. With 23 paths these read "..." and "(23 files)", the
                       // whole number and not the remaining 3, while exactly 20 paths end without
                       // them.
                       if (index == kFileOpsListedPaths)
                       {
                           Veltraxon::String more;
                           more.printf("...\n (%d ", static_cast<int>(paths.count()));
                           more.toWideString();
                           more.append(kFileOpsFiles.getText());
                           more.append(u")");
                           text.append(more);
                           cut = true;
                           return;
                       }
                       text.append(fileOpsFullText(path));
                       text.append(u"\n");
                       ++index;
                   });
}

void copyFolderTree(FNPath* source, FNPath* target, UProgressHook* progress)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || !source || !target) return;
    // Inner calls pass null, so the progress begins and ends once and counts the direct entries of
    // the top folder.
    if (progress) progress->begin();
    FileOpsRef<FFileIterator> entries(files->newIterator(source, false));
    // The iterator reuses its entry path: each is copied before it is used.
    for (FPath* entry = entries ? entries->next() : nullptr; entry; entry = entries->next())
    {
        auto* native = dynamic_cast<FNPath*>(entry);
        if (!native) continue;
        FileOpsRef<FNPath> item(new FNPath(*native));
        if (files->folderExists(item.get()))
        {
            // A link to a folder could lead back above itself.
            if (!FNFileSystem::isLink(item.get()))
            {
                FileOpsRef<FNPath> inner(new FNPath(item->getName().text16(), *target, FPath::kFolder));
                // An inner folder that exists is filled further. One that cannot be created leaves
                // out its branch, and the walk goes on with the next entry.
                if (files->folderExists(inner.get()) || files->createFolder(inner.get()))
                    copyFolderTree(item.get(), inner.get(), nullptr);
            }
        }
        else if (files->exists(item.get()))
        {
            // copyFile is given the target folder here, whereas transferOne gives it a complete
            // file path. An entry that fails does not end the walk.
            if (FPath* copied = files->copyFile(item.get(), target, nullptr, nullptr)) copied->release();
        }
        // Counts folders, skipped links and failed copies too, so the progress follows the entries
        // walked and not the files copied.
        if (progress) progress->advance(1);
    }
    if (progress) progress->end();
}

} // namespace WzMedia
