/*
 * Carries out each operation by first turning the path into native text and then handing that to
 * the platform layer, so a path without native text fails before a file is touched. Successful
 * replacements and deletions end in `updateFile`, which counts the change and passes it on to the
 * media database.
 */
#include "audio/media/pmediafilesystem.h"

#include "audio/media/imediasearch.h"
#include "base/files/fnpath.h"
#include "base/object/ftypes.h"
#include "platform/files/fileops.h"

#include <atomic>
#include <string>

namespace
{

std::atomic<int32> gMediaUpdates{0};

// The class check must come before the cast, which does not check by itself. Empty text counts as
// failure.
bool nativeOf(FPath* path, std::string& text)
{
    return path && path->isA("FNPath") && static_cast<FNPath*>(path)->toNative(text) && !text.empty();
}

} // namespace

bool PMediaFileSystem::isWritable(FPath* path)
{
    std::string text;
    return nativeOf(path, text) && Platform::isWritable(text.c_str()) &&
           !Platform::isWriteProtected(text.c_str());
}

bool PMediaFileSystem::canMakeWritable(FPath* path)
{
    std::string text;
    return nativeOf(path, text) && Platform::canChangeMode(text.c_str());
}

bool PMediaFileSystem::makeWritable(FPath* path)
{
    std::string text;
    return nativeOf(path, text) && Platform::makeWritable(text.c_str(), nullptr);
}

bool PMediaFileSystem::replaceFile(FPath* original, FPath* replacement)
{
    std::string from, to;
    if (!nativeOf(original, to) || !nativeOf(replacement, from)) return false;
    // A failed sync returns before the rename, while the original is still in place.
    if (!Platform::syncFile(from.c_str(), nullptr)) return false;
    if (!Platform::renameEntry(from.c_str(), to.c_str(), true, nullptr)) return false;
    // The result is not looked at: the rename has already happened, so answering false would
    // wrongly say that the original is unchanged.
    Platform::syncParentFolder(to.c_str(), nullptr);
    updateFile(original);
    return true;
}

bool PMediaFileSystem::deleteFile(FPath* path)
{
    std::string text;
    if (!nativeOf(path, text) || !Platform::removeFile(text.c_str(), nullptr)) return false;
    updateFile(path);
    return true;
}

void PMediaFileSystem::updateFile(FPath* path)
{
    ++gMediaUpdates;
    std::string text;
    if (!nativeOf(path, text)) return;
    if (WzMedia::IMediaSearch* database = WzMedia::IMediaSearch::find()) database->updateFile(text);
}

int32 PMediaFileSystem::countUpdates()
{
    return gMediaUpdates.load();
}
