#include "base/files/ffilesystem.h"

#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/progress/uprogresshook.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "platform/files/folderlist.h"

#include <limits>
#include <memory>

QUIVRA_DEFINE_IID(Veltraxon::IFileIterator, "0E02C7B9ED1D4612AEFCDB68382D04ED");

CM_IMPLEMENT_CLASS(FFileSystem, CmObject, 1);

FStream* FFileSystem::createFile(FPath*, int32, int*)
{
    return nullptr;
}
FStream* FFileSystem::openFile(FPath*, int32, int*)
{
    return nullptr;
}
bool FFileSystem::closeFile(FStream*)
{
    return false;
}
bool FFileSystem::removeFile(FPath*)
{
    return false;
}
bool FFileSystem::exists(FPath*)
{
    return false;
}
bool FFileSystem::rename(FPath*, const char16*)
{
    return false;
}
bool FFileSystem::move(FPath*, FPath*, bool)
{
    return false;
}

FPath* FFileSystem::copyFile(FPath* source, FPath* destination, UProgressHook* progress, int* error)
{
    FPath* result = copyBetween(this, source, this, destination, progress, false, error);
    // Paths returned by operations are the caller's references.
    if (result) result->retain();
    return result;
}

FPath* FFileSystem::askForNewFolder(const char16*, FPath*)
{
    return nullptr;
}
FPath* FFileSystem::askForFolder(const char16*, FPath*)
{
    return nullptr;
}
bool FFileSystem::createFolder(FPath*)
{
    return false;
}
bool FFileSystem::setCurrentFolder(FPath*)
{
    return false;
}
bool FFileSystem::getVolumeName(FPath*, Veltraxon::String&)
{
    return false;
}
bool FFileSystem::removeFolder(FPath*, bool)
{
    return false;
}
bool FFileSystem::getFileDates(FPath*, CmTime&, CmTime&)
{
    return true;
}
int64 FFileSystem::getFileSize(FPath*)
{
    return 0;
}
int64 FFileSystem::getStreamSize(FStream*)
{
    return 0;
}
bool FFileSystem::reservedQuery()
{
    return false;
}
bool FFileSystem::makeLegalName(Veltraxon::String&, char16)
{
    return true;
}
FFileIterator* FFileSystem::newIterator(FPath*, bool)
{
    return nullptr;
}

int32 FFileSystem::countFiles(FPath* folder, bool countFolders, bool recursive, int64* totalSize)
{
    std::unique_ptr<FFileIterator> iterator(newIterator(folder, true));
    if (!iterator) return 0;
    int32 result = 0;
    iterator->reset();
    while (FPath* entry = iterator->next())
    {
        if (entry->isFolder())
        {
            if (countFolders) result++;
            if (recursive)
            {
                // The entry object is the iterator's and changes at its next
                // call; the inner walk keeps a copy of its own.
                FPath* inner = static_cast<FPath*>(entry->clone());
                result += countFiles(inner, countFolders, recursive, totalSize);
                inner->releaseRef();
            }
        }
        else
        {
            result++;
            if (totalSize) *totalSize += getFileSize(entry);
        }
    }
    return result;
}

namespace
{

void posixText(FNPath& path, char (&buffer)[1024])
{
    buffer[0] = 0;
    path.getPOSIXPath(buffer);
}

// Native paths only: the destination must not be a symbolic link whose target
// is missing (creating the file would write through it and make the target
// somewhere else), nor the very file being read (creating it would truncate
// the source before a byte is copied).
bool isUnsafeNativeTarget(FFileSystem* sourceSystem, FPath* source, FFileSystem* destinationSystem,
                          FPath* destination)
{
    if (!destinationSystem->isA("FNFileSystem") || !destination->isA("FNPath")) return false;
    char text[1024];
    posixText(*static_cast<FNPath*>(destination), text);
    Platform::EntryInfo target;
    if (!Platform::examineEntry(text, target)) return false;
    if (target.kind == Platform::EntryKind::DanglingLink) return true;
    if (!sourceSystem->isA("FNFileSystem") || !source->isA("FNPath")) return false;
    posixText(*static_cast<FNPath*>(source), text);
    Platform::EntryInfo origin;
    return Platform::examineEntry(text, origin) && origin.device == target.device &&
           origin.inode == target.inode;
}

} // namespace

FPath* FFileSystem::copyBetween(FFileSystem* sourceSystem, FPath* source, FFileSystem* destinationSystem,
                                FPath* destination, UProgressHook* progress, bool replace, int* error)
{
    if (!sourceSystem || !source || !destinationSystem || !destination) return nullptr;
    if (!sourceSystem->exists(source)) return nullptr;
    if (!replace && destinationSystem->exists(destination)) return nullptr;
    if (isUnsafeNativeTarget(sourceSystem, source, destinationSystem, destination)) return nullptr;

    int64 total = 0;
    if (progress)
    {
        total = sourceSystem->getFileSize(source);
        if (total <= 0) progress = nullptr;
    }

    FStream* input = sourceSystem->openFile(source, kReadMode, error);
    if (!input) return nullptr;
    FStream* output = destinationSystem->createFile(destination, kWriteMode, error);
    if (!output)
    {
        sourceSystem->closeFile(input);
        return nullptr;
    }

    bool localCancel = false;
    int32 scale = 1;
    if (progress)
    {
        scale = progress->getScale();
        constexpr int64 kLargest = std::numeric_limits<int32>::max();
        if (scale == 1 && total > kLargest) scale = static_cast<int32>(total / kLargest + 1);
        // A hook without a usable divisor reports plain byte counts.
        if (scale == 0) scale = 1;
        if (!progress->getCancelFlag()) progress->setCancelFlag(&localCancel);
        progress->begin();
        progress->setMinimum(0);
        progress->setMaximum(static_cast<int32>(total / scale));
        progress->setProgress(0);
        static UTranslatedString copyingText(u"Copying File: ");
        Veltraxon::String text(copyingText.getText());
        text.append(source->getName());
        progress->setText(text.text16());
    }

    bool failed = false;
    bool cancelled = false;
    std::unique_ptr<char[]> block(new char[kCopyBlockSize]);
    int64 copied = 0;
    for (;;)
    {
        int64 countRead = input->readRaw(block.get(), kCopyBlockSize);
        if (countRead == 0) break;
        // A read error is no end of the data: the copy would be short.
        if (countRead < 0 || output->writeRaw(block.get(), countRead) != countRead)
        {
            failed = true;
            break;
        }
        copied += countRead;
        if (progress)
        {
            progress->setProgress(static_cast<int32>(copied / scale));
            if (progress->isCanceled())
            {
                cancelled = true;
                break;
            }
        }
    }

    if (progress)
    {
        if (progress->getCancelFlag() == &localCancel) progress->setCancelFlag(nullptr);
        progress->end();
    }

    sourceSystem->closeFile(input);
    // Buffered data that does not reach the file at its close is a failed copy.
    if (!destinationSystem->closeFile(output)) failed = true;

    if (failed || cancelled)
    {
        destinationSystem->removeFile(destination);
        return nullptr;
    }
    return destination;
}

bool FFileSystem::copyAll(FFileSystem* sourceSystem, FPath* folder, FFileSystem* destinationSystem,
                          UProgressHook* progress)
{
    if (progress) progress->begin();
    std::unique_ptr<FFileIterator> iterator(
        sourceSystem && destinationSystem ? sourceSystem->newIterator(folder, true) : nullptr);
    bool result = true;
    if (iterator)
    {
        while (FPath* entry = iterator->current())
        {
            if (!copyBetween(sourceSystem, entry, destinationSystem, entry, progress, true, nullptr))
            {
                result = false;
                break;
            }
            iterator->next();
        }
    }
    if (progress) progress->end();
    return result;
}

FFileIterator::FFileIterator(FPath* folder) : folder(folder)
{
    if (folder) folder->retain();
}

FFileIterator::FFileIterator(const FFileIterator& other) : CmObject(other), folder(other.folder)
{
    if (folder) folder->retain();
}

FFileIterator::~FFileIterator()
{
    if (folder) folder->releaseRef();
}

FPath* FFileIterator::current()
{
    return nullptr;
}
FPath* FFileIterator::next()
{
    return nullptr;
}
void FFileIterator::reset() {}

void FFileIterator::setFolderPath(FPath* newFolder)
{
    if (newFolder) newFolder->retain();
    if (folder) folder->releaseRef();
    folder = newFolder;
}
