// Pool files: a whole pool in a container file of its own, exported,
// saved and imported into another pool. The file holds the pool object
// under the root "Pool1" with the creator tag 'TORV'; its image cache sits
// beside it, so that imported media come with their waveforms.
//
// A pool file is written beside the old one and renamed over it once it is
// complete, so that a failed write never loses the previous file. Reading
// takes nothing on trust: a file without the tag or the root imports
// nothing.

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "base/archive/fcontainerfile.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "gui/application/grecentdocumentpaths.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/files/ufileselector.h"
#include "gui/tree/gtree.h"
#include "model/nodes/mdatanode.h"
#include "storage/xml/fxmlarchive.h"

#include <string>
#include <vector>

namespace
{

const UTranslatedString kPoolFilesMissing("There are missing files!");
const UTranslatedString kPoolFilesContinue("Continue");
const UTranslatedString kPoolFilesFind("Find");
const UTranslatedString kPoolFilesCancel("Cancel");
const UTranslatedString kPoolFilesExportTitle("Export Pool");
const UTranslatedString kPoolFilesSaveTitle("Save As");
const UTranslatedString kPoolFilesImportTitle("Import into Pool");
const UTranslatedString kPoolFilesKeepQuestion(
    "There are media files missing!\nDo you want to keep the file description?");
const UTranslatedString kPoolFilesKeep("Keep");
const UTranslatedString kPoolFilesSkip("Skip");

// Big-endian values, as pool files store them.
constexpr uint16 kPoolFileByteOrder = 1;
constexpr const char8* kPoolFilesMediaPathKey = "Media Path";

// The path of the file with the pool file type.
FNPath poolFileAt(const FNPath& path)
{
    FNPath file(path);
    file.setFileType(PPool::getPoolFileType());
    file.appendExtension(true);
    return file;
}

bool poolFilesSameName(const char16* a, const char16* b)
{
    return std::u16string(a ? a : u"") == std::u16string(b ? b : u"");
}

// The folder directly below `parent` of that name, made when missing.
GTreeEntry* poolFilesFolderBelow(GTree* tree, GTreeEntry* parent, const char16* name)
{
    if (!tree || !parent) return nullptr;
    for (int32 i = 0; i < parent->countSubEntries(false); ++i)
    {
        GTreeEntry* child = parent->subEntryAt(i);
        if (child && child->isFolder() && poolFilesSameName(child->getNameText(), name))
            return child;
    }
    GTreeEntry* made = tree->addEntry(parent, name, parent->countSubEntries(false));
    if (made) made->setFlags(PPool::kEntryFolder, true);
    return made;
}

} // namespace

const FFileType& PPool::getPoolFileType()
{
    static const FFileType type(u"Pool File", u".KPL", u"kpl", u"kpl");
    return type;
}

bool PPool::writePoolFile(const FNPath& path)
{
    const FNPath target = poolFileAt(path);
    FNPath* pending = nullptr;
    FStream* stream = FXmlArchive::beginSaveFile(target, &pending);
    if (!stream) return false;
    stream->setByteOrder(kPoolFileByteOrder);
    // The stored pool names the file it is in.
    FPath* saved = projectPath;
    if (saved) saved->retain();
    auto* document = new FNPath(target);
    setDocumentPath(document);
    document->releaseRef();
    bool written = false;
    {
        // A pool file is no save of the project: a take the project has not
        // stored yet stays one an unsaved close offers to delete.
        const uint32 state = MDataNode::setGlobalState(MDataNode::kGlobalForeignWrite, true);
        FContainerFile container(stream);
        container.addRoot(kPoolFileRoot, this);
        written = container.write(kPoolFileCreator);
        MDataNode::restoreGlobalState(state);
    }
    setDocumentPath(saved);
    if (saved) saved->releaseRef();
    written = FXmlArchive::endSaveFile(written, &target, pending, stream, true);
    if (written) writeImageCache(target, getCacheFileType());
    return written;
}

PPool* PPool::readPoolFile(FStream& stream)
{
    stream.setByteOrder(kPoolFileByteOrder);
    FContainerFile container(&stream);
    if (!container.read(kPoolFileCreator)) return nullptr;
    CmObject* object = container.getRoot(kPoolFileRoot);
    auto* pool = dynamic_cast<PPool*>(object);
    if (!pool || !pool->getMediaTree())
    {
        if (object) object->releaseRef();
        return nullptr;
    }
    return pool;
}

bool PPool::exportPool()
{
    if (collectMissingFiles(nullptr))
    {
        const int32 answer = UAlert::ask(kPoolFilesMissing.getText(), kPoolFilesContinue.getText(),
                                         kPoolFilesFind.getText(), kPoolFilesCancel.getText());
        if (answer == 2) return checkFiles(true, false);
        if (answer != 1) return false;
    }
    CmArray types;
    types.add(const_cast<FFileType*>(&getPoolFileType()));
    UFileSelector selector(UFileSelector::kSaveFile, kPoolFilesExportTitle.getText(), &types, 0, getFolder());
    types.removeAll();
    if (selector.run() < 1 || !selector.getResult(0)) return false;
    return writePoolFile(*selector.getResult(0));
}

bool PPool::savePool()
{
    // A project's pool names the project file: that is never overwritten
    // with a pool file, so such a pool asks as one without a path.
    auto* document = dynamic_cast<FNPath*>(projectPath);
    const bool ownFile = document && document->getFileType().matches(getPoolFileType());
    FNPath target;
    bool asked = false;
    if (ownFile)
        target = *document;
    else
    {
        CmArray types;
        types.add(const_cast<FFileType*>(&getPoolFileType()));
        UFileSelector selector(UFileSelector::kSaveFile, kPoolFilesSaveTitle.getText(), &types, 0, getFolder());
        types.removeAll();
        if (selector.run() < 1 || !selector.getResult(0)) return false;
        target = poolFileAt(*selector.getResult(0));
        asked = true;
    }
    UController& controller = UController::instance();
    const bool busy = controller.isWaitCursorShown();
    controller.setWaitCursorShown(true);
    const bool written = writePoolFile(target);
    controller.setWaitCursorShown(busy);
    if (!written) return false;
    if (asked)
    {
        // A pool of its own keeps the file it was saved to.
        if (!root)
        {
            auto* path = new FNPath(target);
            setDocumentPath(path);
            path->releaseRef();
        }
        GRecentDocumentPaths::instance().add(&target);
    }
    return true;
}

bool PPool::importPool()
{
    CmArray types;
    types.add(const_cast<FFileType*>(&getPoolFileType()));
    FNPath start(FPath::kFolder);
    const bool hasStart = start.getDefaultPath(kPoolFilesMediaPathKey);
    UFileSelector selector(UFileSelector::kOpenFile, kPoolFilesImportTitle.getText(), &types, 0,
                           hasStart ? &start : nullptr);
    types.removeAll();
    if (selector.run() < 1 || !selector.getResult(0)) return false;
    const FNPath chosen(*selector.getResult(0));
    Veltraxon::String folder;
    if (chosen.getFolderPath(folder))
        FNPath::fromNative(std::string(folder.text8()), FPath::kFolder).setDefaultPath(kPoolFilesMediaPathKey);
    return importPoolFile(chosen);
}

bool PPool::importPoolFile(const FNPath& path)
{
    FNPath source(path);
    if (!source.getFileType().matches(getPoolFileType())) return true;
    FNFileSystem* files = FNFileSystem::instance();
    FStream* stream = files ? files->openFile(&source, FFileSystem::kReadMode, nullptr) : nullptr;
    if (!stream) return false;
    PPool* read = readPoolFile(*stream);
    files->closeFile(stream);
    if (!read) return true;
    // The file's own cache was written for the exported pool's media, in the
    // order the read pool holds them: the imported media bring their images.
    read->readImageCache(source, getCacheFileType());
    importPoolMedia(*read);
    read->releaseRef();
    return true;
}

bool PPool::importPoolMedia(PPool& source)
{
    if (!mediaTree || !source.mediaTree) return true;
    std::vector<PMediaDescriptor*> taken;
    std::vector<PMediaDescriptor*> setAside;
    for (PMediaDescriptor* medium : source.getMedia())
    {
        if (!medium->checkAvailability())
        {
            setAside.push_back(medium);
            continue;
        }
        if (findMediumByPath(medium->getPath(0)))
        {
            // Only a clip whose edits differ comes in, as another version.
            auto* clip = dynamic_cast<PAudioClip*>(medium);
            if (!clip || clip->getHistory().count() == 0) continue;
            assignHistoryNumber(medium);
        }
        taken.push_back(medium);
    }
    bool checkAfterwards = false;
    if (!setAside.empty() &&
        UAlert::ask(kPoolFilesKeepQuestion.getText(), kPoolFilesKeep.getText(), kPoolFilesSkip.getText()) == 1)
    {
        taken.insert(taken.end(), setAside.begin(), setAside.end());
        checkAfterwards = true;
    }
    GTreeEntry* sourceTop = source.mediaTree->getRootEntry();
    for (PMediaDescriptor* medium : taken)
    {
        // The folders around the medium, from the one below the top inwards.
        std::vector<GTreeEntry*> chain;
        for (GTreeEntry* above = source.getMediumFolder(medium); above && above != sourceTop;
             above = above->getParentEntry())
            chain.insert(chain.begin(), above);
        GTreeEntry* folder = nullptr;
        if (chain.size() > 1)
        {
            GTreeEntry* top = mediaTree->getRootEntry();
            if (medium->isA("PAudioClip") && audioFolder)
                folder = audioFolder;
            else if (medium->isA("PVideoClip") && videoFolder)
                folder = videoFolder;
            else
                folder = poolFilesFolderBelow(mediaTree, top, chain.front()->getNameText());
            for (std::size_t level = 1; folder && level < chain.size(); ++level)
                folder = poolFilesFolderBelow(mediaTree, folder, chain[level]->getNameText());
        }
        medium->retain();
        source.removeFromTree(medium);
        attachMedium(medium);
        insertMedium(medium, folder);
        medium->releaseRef();
    }
    if (!taken.empty())
    {
        setModified();
        mediaTree->changed(1);
    }
    if (checkAfterwards) checkFiles(false, false);
    return true;
}
