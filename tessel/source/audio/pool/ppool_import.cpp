// The road by which media enter a project's pool: a medium is prepared (an
// equal one already in the pool is reused; an audio file outside the
// project's "Audio" folder is copied there under a unique name), then taken
// into the pool. The file dialog of "Import Audio" and the import of a list
// of objects (chosen files, dropped files, browser items) sit on top of it,
// and every copy is guarded by the free disk space it needs.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/convert/uconverter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/files/ufileselector.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeinformer.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{

const UTranslatedString kPoolImportInvalid(u"Error: Medium type not supported or invalid medium!");
const UTranslatedString kPoolImportNoSpace(u"Not enough space on disk available for import!");
const UTranslatedString kPoolImportCancel(u"Cancel");
const UTranslatedString kPoolImportOk(u"OK");
const UTranslatedString kPoolImportCopying(u"Copying file...");
const UTranslatedString kPoolImportConverting(u"Converting file...");
const UTranslatedString kPoolImportNoConversion(u"Can not convert this type of file!");
const UTranslatedString kPoolImportAudioTitle(u"Import Audio");
const UTranslatedString kPoolImportMediumTitle(u"Import Medium");

// Flags of the descriptor's word this road reads and sets.
constexpr uint32 kPoolImportRecorded = 0x1;
constexpr uint32 kPoolImportCreated = 0x4;

constexpr const char* kPoolImportOrigPath = "OrigPath";
constexpr const char* kPoolImportMediaPathKey = "Media Path";
// Where "Import Medium" keeps the type chosen last (under the same key).
constexpr const char* kPoolImportTypeGroup = "PPool";
// The bytes that must stay free beside what an import takes.
constexpr int64 kPoolImportReserve = 999;
// Frames a conversion reads and writes at a time.
constexpr int32 kPoolImportConvertBlock = 32768;

// ----- Free space ----------------------------------------------------------

bool poolImportNativeSpace(FPath* location, uint64& volume, uint64& freeBytes)
{
    FNFileSystem* files = FNFileSystem::instance();
    auto* path = dynamic_cast<FNPath*>(location);
    std::string native;
    if (!files || !path || !path->toNative(native)) return false;
    // A file not made yet lies on its folder's volume.
    std::filesystem::path at(native);
    std::error_code error;
    while (!at.empty() && at != at.parent_path() && !std::filesystem::exists(at, error))
        at = at.parent_path();
    struct stat info
    {
    };
    if (at.empty() || stat(at.c_str(), &info) != 0) return false;
    volume = uint64(info.st_dev);
    return files->getFreeSpace(location, freeBytes, nullptr);
}

PPool::DiskSpaceQuery& poolImportSpaceQuery()
{
    static PPool::DiskSpaceQuery query = &poolImportNativeSpace;
    return query;
}

// What the medium takes at the target format, in bytes; 0 without a file.
int64 poolImportNeededBytes(PMediaDescriptor* medium, double sampleRate, int32 sampleSize)
{
    if (!medium || !medium->getPath()) return 0;
    double factor = 1.0;
    double bytes = 0.0;
    if (auto* clip = dynamic_cast<PAudioClip*>(medium))
    {
        AudioCluster* cluster = clip->getClusterObject();
        // A rate or size the medium does not report counts as the target's:
        // no division by zero.
        const double rate = clip->getSampleRate();
        if (sampleRate > 0.0 && rate > 0.0) factor = sampleRate / rate;
        const int32 size = cluster ? cluster->getSampleSize() : 0;
        if (sampleSize > 0 && size > 0) factor *= double(sampleSize) / double(size);
        const double frameSize = cluster ? double(cluster->getFrameSize()) : 0.0;
        bytes = double(clip->getFrameCount()) * frameSize + 1000.0;
    }
    else
    {
        auto* path = dynamic_cast<FNPath*>(medium->getPath());
        std::string native;
        std::error_code error;
        if (!path || !path->toNative(native)) return 0;
        const auto size = std::filesystem::file_size(native, error);
        if (error) return 0;
        bytes = double(size);
    }
    const double needed = factor * bytes;
    if (!(needed > 0.0)) return 0;
    if (needed >= 9.0e18) return std::numeric_limits<int64>::max();
    return int64(needed);
}

// ----- Helpers -------------------------------------------------------------

// Paths compare as the paths themselves say.
bool poolImportSamePath(FPath* a, FPath* b)
{
    return a && b && a->isEqual(b);
}

FPath* poolImportOrigPath(PMediaDescriptor* medium)
{
    return medium ? dynamic_cast<FPath*>(medium->getObject(kPoolImportOrigPath)) : nullptr;
}

// A project whose "editLock" is set takes no media in.
bool poolImportEditLocked(MRoot* root)
{
    if (!root) return false;
    ::Variant value;
    return root->getObjectPart()->getAttribute("editLock", value) == Veltraxon::kResultOk &&
           value.getKind() == ::Variant::kInteger && value.intValue != 0;
}

} // namespace

int32 PPool::lastImportError = 0;

// Where a prepared medium goes and how it is made the pool's: into the item
// list for now, which the pool's folder tree replaces.
CmObject* PPool::insertIntoFolder(PMediaDescriptor* medium, CmObject* folderEntry)
{
    return insertMedium(medium, dynamic_cast<GTreeEntry*>(folderEntry));
}

void PPool::attachImported(PMediaDescriptor* medium)
{
    attachMedium(medium);
}

QUIVRA_OPTIONAL_SEAM(pPoolSetDiskSpaceQuerySeam, "PPool::setDiskSpaceQuery", "tessel_audio");

PPool::DiskSpaceQuery PPool::setDiskSpaceQuery(DiskSpaceQuery query)
{
    if (!query) query = &poolImportNativeSpace;
    pPoolSetDiskSpaceQuerySeam.setInstalled(query != &poolImportNativeSpace);
    return std::exchange(poolImportSpaceQuery(), query);
}

QUIVRA_SEAM(pPoolSetImportPreviewMakerSeam, "PPool::setImportPreviewMaker", "orlin_media");

namespace
{
PPool::ImportPreviewMaker gImportPreviewMaker = nullptr;
// The audio import's pane: the audio strip and the file's description.
constexpr int32 kImportPreviewFlags = 3;
} // namespace

PPool::ImportPreviewMaker PPool::setImportPreviewMaker(ImportPreviewMaker maker)
{
    pPoolSetImportPreviewMakerSeam.setInstalled(maker != nullptr);
    return std::exchange(gImportPreviewMaker, maker);
}

bool PPool::queryDiskSpace(FPath* location, uint64& volume, uint64& freeBytes)
{
    return poolImportSpaceQuery()(location, volume, freeBytes);
}

bool PPool::hasDiskSpaceFor(const CmContainer& media, double sampleRate, int32 sampleSize, bool perFileVolume)
{
    struct Volume
    {
        uint64 id;
        int64 free;
    };
    std::vector<Volume> volumes;
    // The volume's index, entered with its free bytes on first sight; -1 unknown.
    auto volumeOf = [&volumes](FPath* location) -> int32
    {
        uint64 id = 0, free = 0;
        if (!location || !poolImportSpaceQuery()(location, id, free)) return -1;
        for (size_t i = 0; i < volumes.size(); ++i)
            if (volumes[i].id == id) return int32(i);
        volumes.push_back({id, int64(std::min<uint64>(free, uint64(std::numeric_limits<int64>::max())))});
        return int32(volumes.size() - 1);
    };
    FPath* audio = getAudioFolderPath();
    const int32 audioVolume = volumeOf(audio);
    if (audio) audio->releaseRef();
    for (int32 i = 0; i < media.count(); ++i)
    {
        auto* medium = dynamic_cast<PMediaDescriptor*>(media.at(i));
        const int64 needed = poolImportNeededBytes(medium, sampleRate, sampleSize);
        if (needed <= 0) continue;
        const int32 volume = perFileVolume ? volumeOf(medium->getPath()) : audioVolume;
        // A volume whose free space cannot be read refuses nothing.
        if (volume < 0) continue;
        // Never below zero before the subtraction, so it cannot overflow.
        int64& free = volumes[size_t(volume)].free;
        free -= needed;
        if (free <= kPoolImportReserve) return false;
    }
    return true;
}

// ----- Preparing one medium ------------------------------------------------

bool PPool::isOpenPool(PPool* pool)
{
    if (!pool) return false;
    CmLinkedList pools;
    MProject::instance()->collectPools(pools);
    for (int32 i = 0; i < pools.count(); ++i)
        if (pools.at(i) == pool) return true;
    return false;
}

PMediaDescriptor* PPool::findReusable(PMediaDescriptor* medium) const
{
    FPath* file = medium ? medium->getPath() : nullptr;
    const std::vector<PMediaDescriptor*> media = getMedia();
    for (std::size_t i = 0; i < media.size(); ++i)
    {
        PMediaDescriptor* candidate = media[i];
        // Further media on one file are edit versions: never reused.
        if (!candidate || candidate->getHistoryNumber() != 0) continue;
        if (candidate == medium || candidate->isEqual(medium)) return candidate;
        if (poolImportSamePath(poolImportOrigPath(candidate), file)) return candidate;
    }
    return nullptr;
}

PMediaDescriptor* PPool::takeWithoutCopying(PMediaDescriptor* medium, bool foreign, CmLinkedList& results)
{
    PMediaDescriptor* taken = medium;
    if (foreign)
    {
        taken = dynamic_cast<PMediaDescriptor*>(medium->clone());
        if (!taken) return nullptr;
    }
    attachImported(taken);
    results.insertAt(0, taken);
    return static_cast<PMediaDescriptor*>(results.at(0));
}

PMediaDescriptor* PPool::prepareMedium(PMediaDescriptor* medium, bool allowExisting, CmLinkedList& results)
{
    if (!medium) return nullptr;
    if (poolImportEditLocked(root)) return nullptr;
    lastImportError = 0;

    PPool* owner = medium->getPool();
    // A recording is never copied.
    if (medium->getMediaFlags() & kPoolImportRecorded)
    {
        if (!owner) medium->setPool(this);
        if (!owner || owner == this)
        {
            results.append(medium);
            return medium;
        }
    }

    bool foreign = false;
    if (owner && owner != this)
    {
        if (!isOpenPool(owner))
        {
            // Its project was closed: the pool takes a copy of its own.
            auto* copy = dynamic_cast<PMediaDescriptor*>(medium->clone());
            if (!copy) return nullptr;
            attachImported(copy);
            results.append(copy);
            return copy;
        }
        // Thrown away in its own project: not taken in here.
        if (owner->isMediumInTrash(medium)) return nullptr;
        foreign = true;
    }

    // An equal medium of this pool, or the copy an earlier import made of the same file.
    if (PMediaDescriptor* existing = findReusable(medium))
    {
        if (existing == medium) return nullptr;
        if (medium->isA("PAudioClip") && !foreign)
        {
            if (!allowExisting) return nullptr;
            results.append(existing);
            return static_cast<PMediaDescriptor*>(results.at(0));
        }
        results.append(existing);
        return existing;
    }

    if (!medium->isFileAvailable(0))
    {
        UAlert::showMessage(kPoolImportInvalid.getText(), kPoolImportOk.getText());
        lastImportError = 3;
        return nullptr;
    }
    auto* clip = dynamic_cast<PAudioClip*>(medium);
    if (!clip) return takeWithoutCopying(medium, foreign, results);

    AudioFile* first = clip->getAudioFile();
    const bool readable = !clip->getClusterObject() || (first && first->isNativeFormat());
    FPath* audioFolder = getAudioFolderPath();
    auto* audio = dynamic_cast<FNPath*>(audioFolder);
    if (!audio)
    {
        if (audioFolder) audioFolder->releaseRef();
        return takeWithoutCopying(medium, foreign, results);
    }
    const double sampleRate = root ? root->getSampleRate() : clip->getSampleRate();
    const int32 sampleSize = root
                                 ? root->getSampleFormat()
                                 : (clip->getClusterObject() ? clip->getClusterObject()->getSampleSize() : 0);

    FPath* file = clip->getPath();
    const bool inAudio = file && file->isDescendantOf(*audio);
    // A file of a data package is read where it is; one in Audio that the
    // engine reads directly is where it belongs.
    if (clip->isInDataPackage(0) || (inAudio && readable))
    {
        audio->releaseRef();
        return takeWithoutCopying(medium, foreign, results);
    }

    CmLinkedList alone;
    alone.append(clip);
    if (!hasDiskSpaceFor(alone, sampleRate, sampleSize, false))
    {
        audio->releaseRef();
        UAlert::showMessage(kPoolImportNoSpace.getText(), kPoolImportCancel.getText());
        lastImportError = 1;
        return nullptr;
    }

    // A file the engine reads as it is, without processes applied to it, is
    // copied byte for byte; any other is written anew as one plain file.
    if (readable && clip->getHistory().count() == 0)
    {
        PAudioClip* copy = copyIntoFolder(clip, audio);
        audio->releaseRef();
        if (!copy)
        {
            lastImportError = 2;
            return nullptr;
        }
        return takeWithoutCopying(copy, false, results);
    }
    PAudioClip* converted = convertIntoFolder(clip, audio, readable, sampleRate, sampleSize);
    audio->releaseRef();
    if (!converted) return nullptr;
    return takeWithoutCopying(converted, false, results);
}

PAudioClip* PPool::copyIntoFolder(PAudioClip* clip, FNPath* folder)
{
    auto* source = dynamic_cast<FNPath*>(clip->getPath());
    FNFileSystem* files = FNFileSystem::instance();
    if (!source || !files) return nullptr;
    auto* target = new FNPath(source->getName().text16(), *folder, FPath::kFile);
    target->makeUnique();
    bool cancelled = false;
    FPath* copied = nullptr;
    {
        UDialogHook progress(kPoolImportCopying.getText());
        progress.setCancelFlag(&cancelled);
        progress.begin();
        progress.setText(clip->getName().text16());
        int error = 0;
        copied = files->copyFile(source, target, &progress, &error);
        progress.end();
    }
    target->releaseRef();
    if (!copied) return nullptr;
    auto* made = new PAudioClip(copied);
    copied->releaseRef();
    if (clip->hasCheckMusicalMode()) made->setCheckMusicalMode(true);
    made->setObject(kPoolImportOrigPath, source->clone(), 1);
    made->setMediaFlags(kPoolImportCreated);
    return made;
}

// The type a conversion writes when the source's own cannot be written: the
// audio device's record type, else the first registered audio type.
FFileType* PPool::conversionFileType()
{
    PStudio* studio = PStudio::instance();
    if (auto* device = studio ? dynamic_cast<PAudioDevice*>(studio->findDeviceOfClass("PAudioDevice")) : nullptr)
        if (auto* type = dynamic_cast<FFileType*>(device->getRecordFileFormat())) return type;
    return AudioFile::getHandlerFileTypeAt(0);
}

PAudioClip* PPool::convertIntoFolder(PAudioClip* clip, FNPath* folder, bool readable, double sampleRate,
                                     int32 sampleSize)
{
    AudioCluster* cluster = clip->getClusterObject();
    auto* source = dynamic_cast<FNPath*>(clip->getPath());
    AudioFile* model = cluster ? cluster->getAudioFile() : nullptr;
    auto* target = source ? new FNPath(source->getName().text16(), *folder, FPath::kFile) : nullptr;
    AudioFile* file = nullptr;
    if (target && model && readable)
    {
        // The source's own type and format: only the processes are applied.
        target->makeUnique();
        file = new AudioFile(target, true);
        file->takeOverFormat(model, false);
    }
    else if (FFileType* type = target && model ? conversionFileType() : nullptr)
    {
        target->setFileType(*type);
        target->appendExtension(true);
        target->makeUnique();
        file = new AudioFile(target, true);
        file->takeOverFormat(model, false);
        if (sampleRate > 0.0) file->setSampleRate(float(sampleRate));
        if (sampleSize > 0)
        {
            file->setSampleFormat(sampleSize == 32 ? 2 : 1);
            file->setSampleSize(sampleSize);
        }
    }
    if (target) target->releaseRef();
    AudioAccessStream* access = file ? file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite) : nullptr;
    if (!access)
    {
        if (file) file->releaseRef();
        UAlert::showMessage(kPoolImportNoConversion.getText(), kPoolImportCancel.getText());
        return nullptr;
    }

    // The cluster is read in the writer's coding and rate, so that the
    // accessor converts whatever differs.
    auto* writer = new AudioAccessor(access, 1, true);
    auto* reader = new AudioAccessor(cluster, AudioCoding::kRead, 1);
    reader->copyFormat(*writer);
    const int64 total = reader->getFrameCount();
    const int32 frameSize = std::max<int32>(writer->getFrameSize(), 1);
    std::vector<uint8> block(size_t(kPoolImportConvertBlock) * size_t(frameSize));
    bool cancelled = false;
    bool written = reader->isValid() && writer->isValid() && total > 0;
    {
        UDialogHook progress(kPoolImportConverting.getText());
        progress.setCancelFlag(&cancelled);
        progress.begin();
        progress.setText(clip->getName().text16());
        progress.setMinimum(0);
        progress.setMaximum(int32(std::min<int64>(total / kPoolImportConvertBlock + 1, 0x7FFFFFFF)));
        reader->setPosition(0);
        for (int64 done = 0; written && done < total;)
        {
            const auto want = int32(std::min<int64>(kPoolImportConvertBlock, total - done));
            const int32 got = reader->readFrames(want, block.data());
            written = got > 0 && writer->writeFrames(got, block.data(), false) == got;
            done += got;
            progress.setProgress(int32(std::min<int64>(done / kPoolImportConvertBlock, 0x7FFFFFFF)));
            progress.update();
            if (progress.isCanceled()) written = false;
        }
        progress.end();
    }
    reader->releaseRef();
    // The header is written as the access stream closes.
    const bool closed = writer->getAccessStream() && writer->getAccessStream()->close();
    writer->releaseRef();
    if (!written || !closed)
    {
        file->deleteFiles();
        file->releaseRef();
        if (cancelled) lastImportError = 2;
        return nullptr;
    }
    auto* made = new PAudioClip(file);
    file->releaseRef();
    if (clip->hasCheckMusicalMode()) made->setCheckMusicalMode(true);
    made->setObject(kPoolImportOrigPath, source->clone(), 1);
    made->setMediaFlags(kPoolImportCreated);
    return made;
}

// ----- Into the pool -------------------------------------------------------

bool PPool::importMediumIntoFolder(PMediaDescriptor* medium, CmObject* folderEntry, CmLinkedList& results)
{
    if (!medium) return false;
    if (containsItem(medium))
    {
        results.append(medium);
        return true;
    }
    CmLinkedList prepared;
    prepareMedium(medium, true, prepared);
    if (prepared.count() == 0) return false;
    for (int32 i = 0; i < prepared.count(); ++i)
    {
        auto* each = static_cast<PMediaDescriptor*>(prepared.at(i));
        if (containsItem(each))
        {
            results.append(each);
            continue;
        }
        // What preparation made is handed to the pool with its one reference;
        // the medium passed in stays the caller's as well.
        CmObject* inserted = insertIntoFolder(each, folderEntry);
        if (each != medium) each->releaseRef();
        if (inserted) results.append(inserted);
    }
    return true;
}

PMediaDescriptor* PPool::addMedium(PMediaDescriptor* medium, CmObject* folderEntry)
{
    if (!medium) return nullptr;
    if (containsItem(medium)) return medium;
    CmLinkedList results;
    if (!importMediumIntoFolder(medium, folderEntry, results)) return nullptr;
    return static_cast<PMediaDescriptor*>(results.at(0));
}

// ----- The pool window's selection as the target -----------------------------

void PPool::collectSelectedEntries(CmContainer& entries) const
{
    if (GTreeInformer* informer = mediaTree ? mediaTree->getInformer() : nullptr)
        informer->collectSelection(entries, false, nullptr);
}

bool PPool::takesMediumIn(GTreeEntry* entry, PMediaDescriptor* medium) const
{
    return entry && entry != trashFolder && !entry->getDataObject() && entry->isFolder() &&
           mediaTree->canDropOn(entry, medium);
}

GTreeEntry* PPool::selectedFolderFor(const CmContainer& selected, PMediaDescriptor* medium) const
{
    auto* first = selected.count() > 0 ? dynamic_cast<GTreeEntry*>(selected.at(0)) : nullptr;
    for (GTreeEntry* entry = first; entry; entry = entry->getParentEntry())
        if (takesMediumIn(entry, medium)) return entry;
    return nullptr;
}

bool PPool::importMedia(const CmContainer& objects, bool markCreated, CmLinkedList& results,
                        const char* className)
{
    results.ownership = 0;
    bool imported = false;
    // Taken once: the imports below may change what the window shows.
    CmArray selected;
    selected.ownership = 0;
    collectSelectedEntries(selected);
    for (int32 i = 0; i < objects.count(); ++i)
    {
        CmObject* object = objects.at(i);
        if (!object) continue;
        PMediaDescriptor* medium = dynamic_cast<PMediaDescriptor*>(object);
        if (medium)
            medium->retain();
        else
            medium = dynamic_cast<PMediaDescriptor*>(
                UConverter::instance()->convert(object, className ? className : "PMediaDescriptor"));
        if (!medium) continue;
        if (markCreated) medium->setMediaFlags(kPoolImportCreated);
        GTreeEntry* folder = selectedFolderFor(selected, medium);
        // Made by the program for this pool: nothing to prepare.
        if (medium->getMediaFlags() & kPoolImportCreated)
        {
            if (insertIntoFolder(medium, folder))
            {
                results.append(medium);
                imported = true;
            }
            medium->releaseRef();
            continue;
        }
        const int32 before = results.count();
        const bool done = importMediumIntoFolder(medium, folder, results);
        medium->releaseRef();
        if (done)
            imported = imported || results.count() > before;
        else if (lastImportError == 1 || lastImportError == 2)
            break;
    }
    return imported;
}

bool PPool::importWithDialog(const char16* title, int32 typeIndex, const char* className, CmLinkedList& results,
                             int32* chosenType)
{
    // The readable audio types; the list holds them without owning them.
    CmArray types;
    AudioFile::addFileTypes(types, AMetaHandler::kReadable, 0);
    // Restored as the folder it was stored as.
    FNPath start(FPath::kFolder);
    const bool hasStart = start.getDefaultPath(kPoolImportMediaPathKey);
    UFileSelector selector(UFileSelector::kOpenFiles, title, &types, typeIndex, hasStart ? &start : nullptr);
    // Audio gets the preview pane; it goes with the dialog (its playback ends).
    CmObject* preview = nullptr;
    if (gImportPreviewMaker && className && std::string(className) == "PAudioClip")
    {
        UView* accessory = nullptr;
        preview = gImportPreviewMaker(kImportPreviewFlags, accessory);
        if (accessory) selector.setAddedView(accessory);
    }
    const int32 count = selector.run();
    selector.setAddedView(nullptr);
    if (preview) preview->releaseRef();
    if (chosenType) *chosenType = selector.getCurrentTypeIndex();
    if (count < 1) return false;
    CmArray chosen;
    for (int32 i = 0; i < selector.countResults(); ++i)
        if (FNPath* path = selector.getResult(i)) chosen.add(path);
    if (FNPath* first = selector.getResult(0))
    {
        Veltraxon::String folder;
        if (first->getFolderPath(folder))
            FNPath::fromNative(std::string(folder.text8()), FPath::kFolder)
                .setDefaultPath(kPoolImportMediaPathKey);
    }
    return importMedia(chosen, false, results, className);
}

bool PPool::importAudioWithDialog(CmLinkedList& results)
{
    return importWithDialog(kPoolImportAudioTitle.getText(), -1, "PAudioClip", results, nullptr);
}

bool PPool::importMediumWithDialog(CmLinkedList& results)
{
    // The type chosen last is offered first again.
    FDefaults* group = FDefaultPool::instance()->getDefaults(kPoolImportTypeGroup);
    int32 typeIndex = -1;
    if (group && !group->getInt(kPoolImportMediaPathKey, typeIndex)) typeIndex = -1;
    int32 chosenType = typeIndex;
    const bool imported =
        importWithDialog(kPoolImportMediumTitle.getText(), typeIndex, "PMediaDescriptor", results, &chosenType);
    if (group) group->setInt(kPoolImportMediaPathKey, chosenType);
    return imported;
}

// ----- Media that arrive in a transfer ---------------------------------------

bool PPool::adoptTransferredMedia(MTransferMatrix* transfer)
{
    if (!transfer) return true;
    auto foreignMedium = [this](MTransferEvent* row) -> PMediaDescriptor*
    {
        auto* medium = row ? dynamic_cast<PMediaDescriptor*>(row->getObject()) : nullptr;
        return medium && medium->getPool() && medium->getPool() != this ? medium : nullptr;
    };
    const CmTArray<MTransferEvent*>& rows = transfer->getTransferEvents();
    CmArray selected;
    selected.ownership = 0;
    collectSelectedEntries(selected);
    // Chosen at the first foreign medium for all of them; none: the pool's choice.
    GTreeEntry* folder = nullptr;
    bool folderChosen = false;
    int32 stoppedAt = -1;
    for (int32 i = 0; i < rows.count(); ++i)
    {
        MTransferEvent* row = *rows.at(i);
        PMediaDescriptor* medium = foreignMedium(row);
        if (!medium) continue;
        if (!folderChosen)
        {
            folderChosen = true;
            for (int32 j = 0; !folder && j < selected.count(); ++j)
                if (auto* entry = dynamic_cast<GTreeEntry*>(selected.at(j)); takesMediumIn(entry, medium))
                    folder = entry;
        }
        CmLinkedList produced;
        produced.ownership = 0;
        if (!importMediumIntoFolder(medium, folder, produced))
        {
            if (lastImportError == 2) return false;
            if (lastImportError == 1)
            {
                stoppedAt = i;
                break;
            }
            continue;
        }
        if (produced.count() == 0) continue;
        // The pool holds what was produced, so the row may let the medium go.
        row->setObject(produced.at(0));
        MTransferEvent* after = row;
        for (int32 j = 1; j < produced.count(); ++j)
        {
            auto* extra = new MTransferEvent(produced.at(j), row->getTime());
            transfer->insertTransferEventAfter(extra, after);
            after = extra;
            ++i;
        }
    }
    // Media that did not fit are not pasted; a walk that stopped at once
    // leaves the transfer as it came.
    if (stoppedAt > 0)
        for (int32 i = rows.count() - 1; i >= stoppedAt; --i)
            if (MTransferEvent* row = *rows.at(i); dynamic_cast<PMediaDescriptor*>(row->getObject()))
                transfer->removeTransferEvent(row);
    return true;
}

// ----- History numbers -----------------------------------------------------

bool PPool::assignHistoryNumber(PMediaDescriptor* medium)
{
    if (!medium || (medium->getPool() && medium->getPool() != this)) return true;
    FPath* file = medium->getPath();
    int32 number = medium->getHistoryNumber();
    const int32 current = number;
    const std::vector<PMediaDescriptor*> media = file ? getMedia() : std::vector<PMediaDescriptor*>();
    for (std::size_t i = 0; i < media.size(); ++i)
    {
        PMediaDescriptor* other = media[i];
        if (!other || other == medium || !poolImportSamePath(other->getPath(), file)) continue;
        if (other->getHistoryNumber() >= number) number = other->getHistoryNumber() + 1;
    }
    if (number != current) medium->setHistoryNumber(number);
    return true;
}

bool PPool::resetHistoryNumbers()
{
    std::vector<PMediaDescriptor*> renumbered;
    const std::vector<PMediaDescriptor*> media = getMedia();
    for (std::size_t i = 0; i < media.size(); ++i)
        if (PMediaDescriptor* medium = media[i]; medium->getHistoryNumber() > 0)
        {
            medium->setHistoryNumber(0);
            renumbered.push_back(medium);
        }
    for (PMediaDescriptor* medium : renumbered)
        assignHistoryNumber(medium);
    return true;
}
