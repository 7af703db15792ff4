/*
 * Finds media whose files are gone and points them at new ones. checkFiles first gathers the
 * missing paths with collectMissingFiles, then offers each to the registered path mappers and
 * relinks what they find. Paths that are still unresolved go to a panel the user works through.
 * relinkFile changes every medium that uses the old path, so one missing file is handled once
 * however many media share it. The availability each medium remembers links the steps: it is
 * refreshed while collecting and relinking, and the final answer is read from it.
 */
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/pmissingfilespanel.h"
#include "audio/pool/ppool.h"
#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/files/fnpathmapper.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{

const UTranslatedString kCollectingMissingFiles(u"Collecting missing files...");
const UTranslatedString kNoFileMissing(u"No file is missing!");
const UTranslatedString kResolvingMissingFiles(u"Resolve Missing Files");

// The path's text with ASCII letters in lower case: equal paths (which
// compare ignoring case) have equal keys.
std::u16string missingPathKey(const FPath& path)
{
    // Needs wide text because the key is made of char16. A path without text gets the empty key.
    Veltraxon::String text;
    path.getFullPath(text);
    text.toWideString();
    std::u16string key(text.text16() ? text.text16() : u"");
    for (char16& c : key)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16>(c - u'A' + u'a');
    return key;
}

} // namespace

// With null it only asks whether a medium is remembered as missing and stops at the first. With a
// container it checks those media again, adds each missing path once and answers whether the
// container holds any.
bool PPool::collectMissingFiles(CmContainer* paths)
{
    const std::vector<PMediaDescriptor*> media = getMedia();
    std::unique_ptr<UDialogHook> progress;
    std::unordered_set<std::u16string> listed;
    int32 seen = 0;
    for (PMediaDescriptor* medium : media)
    {
        ++seen;
        if (medium->isAvailableCached()) continue;
        if (!paths) return true;
        // The dialog is created at the first medium remembered as missing, so a large pool with
        // all its files shows none.
        if (!progress && static_cast<int32>(media.size()) > kQuietCollectCount)
        {
            progress = std::make_unique<UDialogHook>(kCollectingMissingFiles.getText());
            progress->begin();
            progress->setText(u"");
            progress->setMinimum(0);
            progress->setMaximum(static_cast<int32>(media.size()));
        }
        if (progress) progress->setProgress(seen);
        if (medium->checkAvailability()) continue;
        // A medium may have several files, and only those that are missing are listed.
        for (int32 i = 0; i < medium->countPaths(); ++i)
        {
            FPath* path = medium->getPath(i);
            if (!path || medium->isFileAvailable(i)) continue;
            // Only a path whose text may equal one listed is compared with
            // the list: a moved folder of many media stays linear.
            if (!listed.insert(missingPathKey(*path)).second && paths->contains(path)) continue;
            paths->add(path);
        }
    }
    if (progress) progress->end();
    return paths && paths->count() > 0;
}

// Answers 0 when every use was relinked, 1 when no medium uses the old path and 2 when any use
// failed. A failure outranks the successes: with two users and one failing, the answer is 2
// although the other has its new path.
int32 PPool::relinkFile(FPath* oldPath, FPath* newPath)
{
    if (!oldPath) return 1;
    // The old path may be a medium's own object, which its new path releases:
    // held for the comparisons with the media after it.
    oldPath->retain();
    bool matched = false, failed = false;
    // Held, since a renamed medium's notice may reach what changes the tree.
    const std::vector<PMediaDescriptor*> media = getMedia();
    for (PMediaDescriptor* medium : media)
        medium->retain();
    for (PMediaDescriptor* medium : media)
        for (int32 i = 0; i < medium->countPaths(); ++i)
        {
            FPath* path = medium->getPath(i);
            if (!path || !path->isEqual(oldPath)) continue;
            matched = true;
            if (!newPath || !medium->setPath(newPath, i))
            {
                failed = true;
                continue;
            }
            // The new path stays set even when no file is found there. The use then counts as
            // failed, but the pool is still modified.
            if (medium->isFileAvailable(i))
                medium->checkAvailability();
            else
                failed = true;
            setModified();
        }
    for (PMediaDescriptor* medium : media)
        medium->releaseRef();
    oldPath->releaseRef();
    return failed ? 2 : (matched ? 0 : 1);
}

void PPool::addPathMapper(FNPathMapper* mapper)
{
    if (mapper) pathMappers.push_back(mapper);
}

bool PPool::checkFiles(bool interactive, bool autoSearch)
{
    CmLinkedList paths;
    paths.ownership = 2;
    if (!collectMissingFiles(&paths))
    {
        if (interactive) UAlert::showMessage(kNoFileMissing.getText());
        return true;
    }
    if (autoSearch && !pathMappers.empty())
    {
        UDialogHook progress(kResolvingMissingFiles.getText());
        const bool shown = paths.count() > kQuietSearchCount;
        if (shown)
        {
            progress.begin();
            progress.setText(u"");
            progress.setMinimum(0);
            progress.setMaximum(paths.count());
        }
        // The index moves on only when a path stays. Removing entry 0 of three brings the next one
        // to index 0, and stepping on would skip it.
        for (int32 i = 0; i < paths.count();)
        {
            auto* path = dynamic_cast<FNPath*>(paths.at(i));
            FNPath* found = nullptr;
            for (FNPathMapper* mapper : pathMappers)
                if (path && (found = mapper->find(*path, false))) break;
            // A path leaves the list only when all its uses were relinked. The mapper's result is
            // released after relinkFile has used it.
            const bool relinked = found && relinkFile(path, found) == 0;
            if (found) found->releaseRef();
            if (relinked)
                paths.removeAt(i);
            else
                ++i;
            if (shown) progress.advance(1);
        }
        if (shown) progress.end();
        if (paths.count() == 0) return true;
    }
    auto* panel = new PMissingFilesPanel(this);
    for (int32 i = 0; i < paths.count(); ++i)
        panel->addMissing(dynamic_cast<FNPath*>(paths.at(i)));
    panel->run();
    panel->releaseRef();
    // Asks for the remembered state alone, so true means that no medium is marked missing once the
    // panel is done.
    return !collectMissingFiles(nullptr);
}
