// PAudioClip: the process history, the dirty range, replacing the clip's
// audio or path, and the rewriting of files (flattening the edits into a
// file, minimising a file to what events use), and the zero-crossing search.

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventfilters.h"
#include "audio/events/paudioclip.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/paudioeditdata.h"
#include "audio/events/paudiofilewriter.h"
#include "audio/events/paudioimage.h"
#include "audio/events/pregionclip.h"
#include "audio/images/audioimage.h"
#include "audio/media/pmediafilesystem.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/progress/uprogresshook.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/windows/uclipboard.h"
#include "model/commands/mwriteaccess.h"
#include "model/contexts/mcontext.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "base/containers/cmlinkedlist.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

CM_IMPLEMENT_CLASS(PAudioEditData, CmObject, 0);

namespace
{

constexpr int32 kTransientKey = 1;
// Silence between the kept ranges of a minimised file.
constexpr double kRangeGapSeconds = 0.05;
// Frames read at a time by findZeroCrossing; its buffer holds this many for each channel.
constexpr int32 kZeroSearchBlock = 4096;

const char16* const kNotEdited = u"File has not been edited!";
const char16* const kReplaceQuestion = u"Replace original or create new file?";
const char16* const kReplaceButton = u"Replace";
const char16* const kNewFileButton = u"New File";
const char16* const kCancelButton = u"Cancel";
const char16* const kSureQuestion = u"Are you sure? You can not undo this!";
const char16* const kSureButton = u"Sure";
const char16* const kNoSpace = u"There is not enough disk space for this operation!";
const char16* const kProtectedRefusal = u"The file is write protected and cannot be replaced!";
const char16* const kProtectedQuestion = u"The file is write protected! Do you want to replace it anyway?";
const char16* const kWritingTitle = u"Writing file...";

// The answer to the write-protection question, kept for the session once the
// user asked not to be asked again (0: ask).
int32 gProtectedAnswer = 0;

const char16* translatedText(const char16* key)
{
    // Without a translator the key itself is shown, which is readable because the keys are the
    // English texts.
    return UTranslator::global() ? UTranslator::global()->translate(key) : key;
}

// Asks about replacing a write-protected file (or answers as the user chose
// to be answered); 1 replace, 2 a new file, 3 or 0 cancel.
int32 askProtected(const char16* second)
{
    // The kept answer serves both callers, flattenEdits and minimizeFile, so a choice kept in one
    // also answers the other without a question.
    if (gProtectedAnswer != 0) return gProtectedAnswer;
    bool keep = false;
    const int32 answer =
        UAlert::ask(translatedText(kProtectedQuestion), translatedText(kReplaceButton),
                    second ? translatedText(second) : nullptr, translatedText(kCancelButton), &keep);
    // An answer of 0 is never kept, because 0 in gProtectedAnswer means that the question is still
    // to be asked.
    if (keep && answer != 0) gProtectedAnswer = answer;
    return answer;
}

GActionProcessor* processorOf(MRoot* root)
{
    GActionProcessor* processor = root ? root->getActionHistory() : nullptr;
    // A clip outside a project, or a project without a history of its own, falls back to the
    // global history.
    return processor ? processor : MCommand::getGlobalHistory();
}

// A new path named `name`, made unique: inside `near` when it is a folder
// (`inside`), else beside it.
FNPath* uniquePathNear(FPath* near, const char16* name, bool inside)
{
    // Anything but a file system path gives null, which callers must expect. Otherwise the caller
    // owns the new path and has to release it.
    if (!near || !near->isA("FNPath")) return nullptr;
    FNPath* path = nullptr;
    if (inside)
        path = new FNPath(name, *static_cast<FNPath*>(near), FPath::kFile);
    else
    {
        path = static_cast<FNPath*>(near->clone());
        path->setName(name);
        path->determineFileType(false);
    }
    // Has to come after the name is set, since it is the finished name that must be unique.
    path->makeUnique();
    return path;
}

// A temporary file beside the original, of the original's type: the
// extension stays last so that the file's format is known by it.
FNPath* temporaryBeside(FPath* original)
{
    if (!original) return nullptr;
    Veltraxon::String base, extension;
    original->getBaseName(base, true);
    // A base name "take" with the extension "wav" becomes "take.tmp.wav"; without an extension it
    // is "take.tmp".
    Veltraxon::String name(base.text16() ? base.text16() : u"");
    name.append(u".tmp");
    if (original->getExtension(extension) && extension.length() > 0)
    {
        name.append(u".");
        name.append(extension.text16());
    }
    return uniquePathNear(original, name.text16(), false);
}

bool samePath(FPath* a, FPath* b)
{
    // Two null paths count as the same, a null and a real path do not.
    return a == b || (a && b && a->isEqual(b));
}

bool sameText(const char16* a, const char16* b)
{
    // A null text equals an empty one.
    return std::u16string(a ? a : u"") == std::u16string(b ? b : u"");
}

} // namespace

// ---------------------------------------------------------------------------
// History entries

PAudioEditData::PAudioEditData(PAudioCommand* command) : command(command)
{
    // The entry holds a reference of its own, so the command lives at least as long as the entry
    // does.
    if (command) command->retain();
}

PAudioEditData::PAudioEditData(const PAudioEditData& other)
    : CmObject(other), position(other.position), command(other.command)
{
    // The copy shares the command with the original entry and therefore needs a second reference,
    // as both destructors release it.
    if (command) command->retain();
}

PAudioEditData::~PAudioEditData()
{
    if (command) command->releaseRef();
}

bool PAudioEditData::writeBinary(FArchive& archive)
{
    // The position is not stored here or in storeAttributes. It follows from the commands, and
    // recomputeHistoryPositions works it out.
    return archive.writeObject(command, false) && archive.getError() == 0;
}

bool PAudioEditData::readBinary(FArchive& archive)
{
    if (command) command->releaseRef();
    command = static_cast<PAudioCommand*>(archive.readObject("PAudioCommand", false));
    return archive.getError() == 0;
}

bool PAudioEditData::storeAttributes(FAttributes& list)
{
    return !command || list.setObject("Command", command, 0);
}

bool PAudioEditData::restoreAttributes(FAttributes& list)
{
    // The new command is retained before the old one is released, so restoring the command already
    // held cannot destroy it. A list without a command leaves the entry as it was and still counts
    // as success.
    if (CmObject* stored = list.getXmlObject("Command", "PAudioCommand"))
    {
        stored->retain();
        if (command) command->releaseRef();
        command = static_cast<PAudioCommand*>(stored);
    }
    return true;
}

bool PAudioEditData::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PAudioEditData")) return false;
    const auto* that = static_cast<const PAudioEditData*>(other);
    // Entries are equal when they share the very same command object. Two different entries
    // without a command are not equal.
    return command && that->command == command;
}

int64 PAudioEditData::getStart() const
{
    return command ? command->getPosition() : 0;
}

int64 PAudioEditData::getLengthDelta() const
{
    return command ? command->getLengthChange() : 0;
}

int64 PAudioEditData::getSizeChange(bool clamp) const
{
    if (!command) return 0;
    int64 change = 0;
    // A replace command gives its length change if it shortens the audio and its range length
    // otherwise; other commands give the length of the range after the edit. An insertion of 500
    // frames gives 0 + 500 = 500, a deletion of 1000 gives 1000 - 1000 = 0. A replacement that
    // shortens by 300 gives -300, or 0 with `clamp`.
    if (command->isA("PAudioReplaceCommand"))
        change = command->getLengthChange() < 0 ? command->getLengthChange() : command->getRangeLength();
    else
        change = command->getRangeLength() + command->getLengthChange();
    return clamp && change < 0 ? 0 : change;
}

// ---------------------------------------------------------------------------
// The history

PAudioEditData* PAudioClip::addToHistory(PAudioCommand* command)
{
    if (!command) return nullptr;
    // A command has at most one entry made here: adding it again returns the existing entry and
    // leaves the history as it is.
    if (PAudioEditData* entry = findHistoryEntry(command)) return entry;
    command->setClip(this);
    auto* entry = new PAudioEditData(command);
    history.append(entry);
    recomputeHistoryPositions();
    return entry;
}

PAudioEditData* PAudioClip::findHistoryEntry(const PAudioCommand* command) const
{
    for (int32 i = 0; command && i < history.count(); ++i)
        if (auto* entry = static_cast<PAudioEditData*>(history.at(i));
            entry && entry->getCommand() == command)
            return entry;
    return nullptr;
}

bool PAudioClip::removeFromHistory(PAudioCommand* command)
{
    PAudioEditData* entry = findHistoryEntry(command);
    if (!entry) return false;
    // The list owns its entries.
    history.remove(entry);
    // The entry that left may have shifted others by its length change, so the positions are
    // worked out afresh.
    recomputeHistoryPositions();
    return true;
}

void PAudioClip::restoreHistoryActions(MRoot* root)
{
    if (!root) return;
    // The commands are gathered first, so the loop that pushes them does not walk the history list
    // meanwhile. Each is also retained around its push, so it stays alive whatever the call does
    // with its reference.
    std::vector<PAudioCommand*> commands;
    for (int32 i = 0; i < history.count(); ++i)
        if (auto* entry = static_cast<PAudioEditData*>(history.at(i)); entry && entry->getCommand())
            commands.push_back(entry->getCommand());
    for (PAudioCommand* command : commands)
    {
        FString name;
        command->getName(name);
        command->retain();
        MCommand::pushPerformed(command, name.isEmpty() ? nullptr : name.text16(), root, false);
        command->releaseRef();
    }
}

void PAudioClip::recomputeHistoryPositions()
{
    std::vector<PAudioEditData*> entries;
    for (int32 i = 0; i < history.count(); ++i)
        if (CmObject* entry = history.at(i); entry && entry->isA("PAudioEditData"))
            entries.push_back(static_cast<PAudioEditData*>(entry));
    // Starting again from each command's own position keeps repeated calls from adding the shifts
    // twice.
    for (PAudioEditData* entry : entries)
        entry->setPosition(entry->getStart());
    // Entries are taken from oldest to newest, and each moves the older ones behind it. If entry 0
    // lies at 5000 and entry 1 inserts 200 frames at 1000, entry 0 moves to 5200. Entry 2 deleting
    // 100 frames at 6000 then leaves it there. Entry e itself has not moved yet when its turn
    // comes, since newer entries alone can shift it.
    for (std::size_t e = 0; e < entries.size(); ++e)
    {
        PAudioCommand* command = entries[e]->getCommand();
        const int64 delta = entries[e]->getLengthDelta();
        if (!command || delta == 0 || (command->getAudioFlags() & PAudioCommand::kWriteAcross)) continue;
        // An earlier entry behind this change lies where this change moved it.
        for (std::size_t k = 0; k < e; ++k)
            if (entries[k]->getPosition() > entries[e]->getPosition())
                entries[k]->setPosition(entries[k]->getPosition() + delta);
    }
}

bool PAudioClip::canChangeHistoryEntry(PAudioEditData* entry, int32 mode)
{
    PAudioCommand* command = entry ? entry->getCommand() : nullptr;
    if (!command) return false;
    // Disabling needs a performed command and enabling one that is not performed. Modifying is
    // left to process commands.
    if (mode == kHistoryDisable && !command->isPerformed()) return false;
    if (mode == kHistoryEnable && command->isPerformed()) return false;
    if (!command->canUndo()) return false;
    if (mode == kHistoryModify && !command->isA("PAudioProcessCommand")) return false;
    const int32 index = history.indexOf(entry);
    const bool last = index >= 0 && index == history.count() - 1;
    // Disabling or modifying an entry that changed the clip's length would displace what later
    // entries refer to, so it must be the newest.
    if (entry->getLengthDelta() != 0 && mode != kHistoryEnable) return last;
    if (last) return true;
    for (int32 i = index + 1; i < history.count(); ++i)
    {
        auto* later = static_cast<PAudioEditData*>(history.at(i));
        PAudioCommand* laterCommand = later ? later->getCommand() : nullptr;
        if (!laterCommand || !laterCommand->canUndo()) return false;
        // The later entries must be undoable, and a length change among them is accepted from
        // process commands alone.
        if (!laterCommand->isA("PAudioProcessCommand") && later->getLengthDelta() != 0) return false;
    }
    return true;
}

void PAudioClip::clearHistory()
{
    GActionProcessor* processor = processorOf(getRoot());
    // Menu updates are held back during the removals and switched on again at the end only if they
    // were on before.
    const bool updates = processor && processor->hasMenuUpdates();
    if (processor) processor->enableMenuUpdates(false, false);
    for (int32 i = 0; processor && i < history.count(); ++i)
    {
        auto* entry = static_cast<PAudioEditData*>(history.at(i));
        if (!entry || !entry->getCommand()) continue;
        PRemoveCommandIdentifier identifier(entry->getCommand());
        // The actions have to be found while the entries still exist, as the commands to look for
        // come from them. An action whose identifier reports itself blocked stays in the
        // processor.
        if (GAction* action = processor->findTopLevelAction(identifier); action && !identifier.isBlocked())
            processor->removeAction(action);
    }
    if (processor && updates) processor->enableMenuUpdates(true, true);
    // Drops the entries and their references to the commands. A caller that still needs a command
    // must have retained it before, as flatten does.
    history.removeAll();
    setFlags(kClipHistoryCleared);
}

bool PAudioClip::canFlatten()
{
    // Flattening writes into the first file, so its media must be there.
    AudioFile* file = getAudioFile();
    if (!isFileAvailable(0) || !cluster || !file || file->isWriteProtected() || history.count() == 0)
        return false;
    if (!file->getPath() || !PMediaFileSystem::isWritable(file->getPath())) return false;
    for (int32 i = 0; i < history.count(); ++i)
    {
        auto* entry = static_cast<PAudioEditData*>(history.at(i));
        // One entry without a command, or with one that cannot be applied, rules out flattening as
        // a whole, so flatten does not stop halfway for that reason.
        if (!entry || !entry->getCommand() || !entry->getCommand()->isApplicable()) return false;
    }
    return true;
}

bool PAudioClip::flatten()
{
    if (!canFlatten()) return false;
    dropImage();
    AudioFile* file = getAudioFile();
    // Unlike flattenEdits, this writes no new file: the clip gets a fresh cluster on its own file,
    // and the edits are applied to that again. The fresh cluster is made before the old one is
    // released.
    auto* fresh = new AudioCluster(file);
    cluster->releaseRef();
    cluster = fresh;
    std::vector<PAudioCommand*> commands;
    for (int32 i = 0; i < history.count(); ++i)
    {
        PAudioCommand* command = static_cast<PAudioEditData*>(history.at(i))->getCommand();
        // Keeps the command alive beyond clearHistory, which drops the entries' references. The
        // matching release follows after the command was performed again.
        command->retain();
        command->applyForGood();
        commands.push_back(command);
    }
    clearHistory();
    // Runs in history order, since later edits refer to positions that earlier ones have produced.
    for (PAudioCommand* command : commands)
    {
        MCommand::perform(command);
        command->releaseRef();
    }
    if (PAudioImage* made = getImage(true))
        if (AudioImage* data = made->getData()) data->build(false, 0, getFrameCount(), nullptr);
    if (PPool* owner = getPool()) owner->refreshEntry(this, 0);
    didChange(1);
    return true;
}

// ---------------------------------------------------------------------------
// What the last edit changed

void PAudioClip::setDirtyRange(int64 start, int64 end)
{
    int64 left = 0, right = 0;
    // A range already stored is widened to take in the new one: 100 to 200 followed by 500 to 600
    // becomes 100 to 600, with the untouched part between them included.
    if (getInt("DirtyLeft", left) && getInt("DirtyRight", right))
    {
        start = std::min(start, left);
        end = std::max(end, right);
    }
    setInt("DirtyLeft", start, kTransientKey);
    setInt("DirtyRight", end, kTransientKey);
}

bool PAudioClip::getDirtyRange(int64& start, int64& length) const
{
    int64 left = 0, right = 0;
    // Without a stored range the two outputs keep their values. The attributes hold both ends,
    // while the caller gets a start and a length.
    if (!getInt("DirtyLeft", left) || !getInt("DirtyRight", right)) return false;
    start = left;
    length = right - left;
    return true;
}

void PAudioClip::setDirtyEvent(MEvent* event)
{
    setFlags(0x202);
    CmObject* stored = getObject("DirtyEvent");
    // The attribute has three states: absent, one event, or the number 1 for several. getObject
    // gives null for the number too, so find is needed to tell it from an absent attribute. Once
    // it is the number, further events leave it so.
    if (!stored && !find("DirtyEvent"))
    {
        if (event) setObject("DirtyEvent", event, 2, kTransientKey);
    }
    else if (stored != event)
    {
        // More than one event changed: views redraw the whole clip.
        removeAttribute("DirtyEvent");
        setInt("DirtyEvent", 1, kTransientKey);
    }
}

void PAudioClip::updateImage()
{
    AudioImage* data = image ? image->getData() : nullptr;
    if (!data) return;
    int64 start = 0, length = 0;
    // A partial build needs both the flag and a stored dirty range; otherwise the image is built
    // over the whole clip.
    if ((getFlags() & kClipImageRange) && getDirtyRange(start, length))
        data->build(false, start, (getFlags() & kClipImageSection) ? 0 : length, nullptr);
    else
        data->build(false, 0, getFrameCount(), nullptr);
}

bool PAudioClip::updateImage(FArchive& archive)
{
    // An image still being made would store what it lacks.
    return image && image->isReady() && image->getData()->writeData(archive);
}

bool PAudioClip::rebuildImage(FArchive& archive)
{
    // No image is taken over while the cluster is missing, invalid or still being written, as its
    // frames could not be matched reliably.
    if (!cluster || !cluster->isValid() || cluster->isWriting()) return false;
    auto* made = new PAudioImage(cluster, nullptr, false);
    AudioImage* data = made->getData();
    // The entries must be those of this clip's frames (readData compares).
    if (!data || !data->readData(archive) || data->needsRebuild())
    {
        made->releaseRef();
        return false;
    }
    // Reached only after the stored data was read and found current, so a failed attempt leaves
    // the clip's present image in place.
    adoptImage(made);
    return true;
}

bool PAudioClip::framesReplaced(int64 start, int64 count)
{
    return rebuildImageRange(start, count);
}

bool PAudioClip::framesInserted(int64 start, int64 count)
{
    return shiftImageRange(start, count);
}

// ---------------------------------------------------------------------------
// Replacing the audio or the path

bool PAudioClip::setCluster(AudioStream* stream, bool keepRate)
{
    if (!stream || stream == cluster) return false;
    // The entries describe edits of the old audio, so they go before the cluster changes.
    clearHistory();
    if (cluster) setFlags(kClipClusterReplaced);
    // Calls the base class on purpose: the clip's own setPath would also give the path to the
    // first stream of the cluster that is about to be replaced.
    PMediaDescriptor::setPath(stream->getPath());
    float factor = 1.0f;
    if (!keepRate || !cluster)
        setFlags(kClipDomainReset);
    else if (cluster->getSampleRate() > 0.0f)
        factor = stream->getSampleRate() / cluster->getSampleRate();
    if (cluster) cluster->releaseRef();
    // A cluster is shared and needs a reference of its own; any other stream is wrapped in a new
    // cluster.
    if (stream->isA("AudioCluster"))
    {
        stream->retain();
        cluster = static_cast<AudioCluster*>(stream);
    }
    else
        cluster = new AudioCluster(stream);
    setFlags(kClipClusterReplaced);
    refreshDomain();
    if (!keepRate)
        importFileAttributes();
    else if (factor != 1.0f)
    {
        clipRateChanged(factor);
        setFlags(kClipImageRange);
    }
    dropImage();
    createImage(nullptr);
    setFlags(kClipImageRange | kClipClusterRange);
    PMediaDescriptor::setPath(cluster->getPath());
    changed(1);
    return true;
}

bool PAudioClip::setPath(FPath* newPath, int32 index)
{
    // A path of another kind is treated as no path at all.
    FPath* path = newPath && newPath->isA("FNPath") ? newPath : nullptr;
    if (!cluster)
    {
        // Without a cluster there are no further streams to address, so index 0 and a real path
        // are required.
        if (index != 0 || !path) return false;
        cluster = new AudioCluster(path, false);
    }
    if (index > 0)
    {
        // Another stream than the first changes just its own path; the clip's path, image and
        // attributes stay untouched.
        if (index >= cluster->getSubstreams().count()) return false;
        if (AudioStream* stream = cluster->getSubstream(index)) stream->setPath(path);
        setFlags(kClipClusterReplaced);
        changed(1);
        return true;
    }
    FPath* oldPath = getPath();
    if (samePath(path, oldPath))
    {
        return PMediaDescriptor::setPath(path);
    }
    if (AudioStream* first = cluster->getSubstream(0); first && !samePath(first->getPath(), path))
        first->setPath(path);
    // Compared before the old path is replaced. The same name in another folder is taken as the
    // same file moved, so its attributes are not imported again and its image is updated instead
    // of dropped.
    const bool sameName = path && oldPath && sameText(path->getName().text16(), oldPath->getName().text16());
    if (oldPath) oldPath->retain();
    PMediaDescriptor::setPath(path);
    if (path && !sameName) importFileAttributes();
    if (sameName)
    {
        if (image && cluster->isValid() && !cluster->isWriting())
            image->requestWork(PAudioImage::kUpdateAndSave);
    }
    else
        dropImage();
    if (!image && (getPool() || (getRoot() && path))) createImage(nullptr);
    if (oldPath) oldPath->releaseRef();
    setFlags(kClipClusterReplaced | kClipImageReady);
    changed(1);
    return true;
}

void PAudioClip::dropClipboardClusters()
{
    UClipboard& clipboard = *UClipboard::getInstance();
    // Goes from the end to the front, so a removal does not shift the indices still to be visited.
    for (int32 i = clipboard.count() - 1; i >= 0; --i)
        if (clipboard.at(i, "AudioCluster")) clipboard.removeAt(i);
}

bool PAudioClip::copyRangeToClipboard(int64 start, int64 length)
{
    // An empty or negative length leaves the clipboard as it was, because this test comes before
    // the clear.
    if (length <= 0 || !cluster) return false;
    UClipboard& clipboard = *UClipboard::getInstance();
    clipboard.clear();
    auto* region = new PRegionClip(this, start, length);
    clipboard.add(region);
    region->releaseRef();
    // The region goes in first and the audio second. If no copy of the audio can be made, the
    // region stays alone on the clipboard and the result is still true.
    if (AudioCluster* part = cluster->copyRange(start, length))
    {
        clipboard.add(part);
        part->releaseRef();
    }
    return true;
}

void PAudioClip::updateMediaEntry()
{
    if (AudioFile* file = getAudioFile(); file && file->getPath())
        PMediaFileSystem::updateFile(file->getPath());
}

bool PAudioClip::isFileSharedInPool() const
{
    PPool* owner = getPool();
    AudioFile* file = getAudioFile();
    FPath* path = file ? file->getPath() : getPath();
    // Without a pool the answer is false, which is why flattenEdits tests for the pool separately.
    if (!owner || !path) return false;
    const std::vector<PMediaDescriptor*> clips = owner->getMedia("PAudioClip");
    for (std::size_t i = 0; i < clips.size(); ++i)
    {
        PMediaDescriptor* item = clips[i];
        if (item == this) continue;
        AudioFile* other = static_cast<PAudioClip*>(item)->getAudioFile();
        if (samePath(other ? other->getPath() : static_cast<PAudioClip*>(item)->getPath(), path)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Writing files

AudioFile* PAudioClip::writeToNewFile(FPath* path, bool checkSpace, UProgressHook* progress, int64 start,
                                      int64 limit, void* buffer)
{
    AudioFile* source = getAudioFile();
    // A start right at the end is allowed and leaves 0 frames to copy.
    if (!cluster || !source || start < 0 || start > getFrameCount()) return nullptr;
    int64 count = getFrameCount() - start;
    // A negative limit means up to the end. With 1000 frames, start 900 and limit 500, 100 frames
    // are written.
    if (limit >= 0) count = std::min(count, limit);
    FPath* target = path;
    if (target)
        target->retain();
    else if (FPath* sourcePath = source->getPath())
        target = uniquePathNear(sourcePath, sourcePath->getName().text16(), false);
    if (!target) return nullptr;
    if (checkSpace)
    {
        uint64 free = 0;
        FNFileSystem* files = FNFileSystem::instance();
        // The audio's bytes plus a reserve of 2048: 1000 frames of 4 bytes need 6048, and the free
        // space must be larger than that. Space that cannot be determined counts as too little.
        const uint64 needed = static_cast<uint64>(count) * std::max(cluster->getFrameSize(), 1) + 2048;
        if (!files || !files->getFreeSpace(target, free, nullptr) || free <= needed)
        {
            UAlert::showMessage(translatedText(kNoSpace));
            target->releaseRef();
            return nullptr;
        }
    }
    if (progress)
    {
        progress->setText(translatedText(kWritingTitle));
        progress->setMinimum(0);
        progress->setMaximum(static_cast<int32>(std::min<int64>(count, INT32_MAX)));
        progress->begin();
    }
    AudioFile* written = nullptr;
    {
        PAudioFileWriter writer(target, source, buffer);
        // `written` stays null when the writer did not open or the copy ended early, and the
        // caller gets that null. A file returned is the caller's to release.
        if (writer.isOpen() && writer.copy(cluster, start, count, progress)) written = writer.finish();
    }
    if (progress) progress->end();
    target->releaseRef();
    return written;
}

void PAudioClip::adoptWrittenFile(AudioFile* written, bool replacedOriginal)
{
    dropImage();
    AudioFile* original = getAudioFile();
    if (replacedOriginal && original && original->getPath())
    {
        // The original's path now holds the new audio: a file object of its own reads it.
        auto* reread = new AudioFile(original->getPath(), false);
        cluster->releaseRef();
        cluster = new AudioCluster(reread);
        reread->releaseRef();
        // Clipboard clusters are dropped in this branch alone, where the content at the original's
        // path has changed.
        dropClipboardClusters();
    }
    else
    {
        cluster->releaseRef();
        cluster = new AudioCluster(written);
        PMediaDescriptor::setPath(written->getPath());
        setMediaFlags(kMediaSkipImageLookup);
    }
    int64 left = 0, right = 0;
    getLoopRange(left, right);
    // The new file may be shorter than the old loop end, so the end is limited to its frame count.
    setLoopRange(left, std::min(right, getFrameCount()));
    createImage(nullptr);
    if (!image) getImage(true);
    if (MRoot* project = getRoot()) project->setModified();
    if (AudioFile* first = getAudioFile()) first->setMUID(nullptr);
    setFlags(kClipClusterReplaced | kClipImageRange | kClipClusterRange);
    changed(1);
}

// Returns 1 when a file was written, 0 when there is no audio file or nothing to flatten, and -1
// when the user cancelled or a step failed. On -1 the history and the clip's cluster are still the
// old ones.
int32 PAudioClip::flattenEdits(int32 mode, FPath* path, UProgressHook* progress)
{
    const bool interactive = (mode & kFlattenInteractive) != 0;
    AudioFile* original = getAudioFile();
    if (!cluster || !original) return 0;
    if (history.count() == 0)
    {
        if (interactive) UAlert::showMessage(translatedText(kNotEdited));
        return 0;
    }
    FPath* originalPath = original->getPath();
    // The original's own path given as the target means replacing it, which has to go through the
    // temporary file below.
    if (path && samePath(path, originalPath)) path = nullptr;
    // Replacing a file other clips play would change their audio too.
    bool newFile = !getPool() || isFileSharedInPool() || path || (mode & kFlattenNewFile);
    if (!newFile)
    {
        int32 answer = 1;
        // For a writable file the question is asked in interactive mode only, and otherwise it is
        // replaced. A protected file that can be made writable leads to askProtected in either
        // mode, and one that cannot be gets a new file.
        if (PMediaFileSystem::isWritable(originalPath))
        {
            if (interactive)
                answer = UAlert::ask(translatedText(kReplaceQuestion), translatedText(kReplaceButton),
                                     translatedText(kNewFileButton), translatedText(kCancelButton));
        }
        else if (PMediaFileSystem::canMakeWritable(originalPath))
            answer = askProtected(kNewFileButton);
        else
            answer = 2;
        if (answer != 1 && answer != 2) return -1;
        newFile = answer == 2;
        // The protection is lifted only once replacing has been chosen.
        if (!newFile && !PMediaFileSystem::isWritable(originalPath) &&
            !PMediaFileSystem::makeWritable(originalPath))
            return -1;
    }
    FPath* target = nullptr;
    if (newFile && path)
    {
        target = path;
        target->retain();
    }
    else if (newFile)
    {
        if (interactive && UAlert::ask(translatedText(kSureQuestion), translatedText(kSureButton),
                                       translatedText(kCancelButton)) != 1)
            return -1;
        // The pool's folder is preferred; without one the new file goes beside the original under
        // a unique name.
        FPath* folder = getPool() ? getPool()->getFolder() : nullptr;
        target = folder ? uniquePathNear(folder, originalPath->getName().text16(), true) : nullptr;
        if (!target) target = uniquePathNear(originalPath, originalPath->getName().text16(), false);
    }
    else
        target = temporaryBeside(originalPath);
    if (!target) return -1;
    AudioFile* written = writeToNewFile(target, true, progress);
    target->releaseRef();
    if (!written) return -1;
    // The original stays intact until the new audio is completely written. If the swap fails, the
    // temporary file is deleted.
    if (!newFile && !PMediaFileSystem::replaceFile(originalPath, written->getPath()))
    {
        written->deleteFiles();
        written->releaseRef();
        return -1;
    }
    // Has to wait until the file is in place: up to here a failure leaves the edits undoable.
    clearHistory();
    adoptWrittenFile(written, !newFile);
    written->releaseRef();
    if (interactive && !isFileSharedInPool())
        if (PPool* owner = getPool()) owner->refresh();
    return 1;
}

AudioFile* PAudioClip::writeRanges(FPath* path, const std::vector<std::pair<int64, int64>>& ranges, int64 gap,
                                   UProgressHook* progress)
{
    AudioFile* source = getAudioFile();
    if (!path || !source) return nullptr;
    // `ranges` holds pairs of start and length, unlike `merged` in minimizeFile, which holds start
    // and end. The total for the progress leaves out the gaps.
    int64 total = 0;
    for (const auto& range : ranges)
        total += range.second;
    if (progress)
    {
        progress->setText(translatedText(kWritingTitle));
        progress->setMinimum(0);
        progress->setMaximum(static_cast<int32>(std::min<int64>(total, INT32_MAX)));
        progress->begin();
    }
    AudioFile* written = nullptr;
    {
        PAudioFileWriter writer(path, source);
        bool good = writer.isOpen();
        for (std::size_t i = 0; good && i < ranges.size(); ++i)
        {
            good = writer.copy(cluster, ranges[i].first, ranges[i].second, progress);
            // Silence goes between two ranges but not behind the last, which matches the size
            // minimizeFile works out.
            if (good && i + 1 < ranges.size()) good = writer.writeSilence(gap);
        }
        if (good) written = writer.finish();
    }
    if (progress) progress->end();
    return written;
}

// Returns 1 when the file was minimised, or could be with `checkOnly`; 0 when the clip does not
// qualify or nothing would be gained; -1 when the user refused or writing failed.
int32 PAudioClip::minimizeFile(bool checkOnly, FPath* path, UProgressHook* progress)
{
    AudioFile* original = getAudioFile();
    FPath* originalPath = original ? original->getPath() : nullptr;
    if (!getPool() || !getRoot() || getUsers().count() == 0 || !original || !originalPath) return 0;
    if ((isFileSharedInPool() && !path) || PMediaDescriptor::getDomain().getType() != TTimeDomain::kSamples ||
        getObject("Warpscale"))
        return 0;
    // The used ranges are worked out without a stretch factor, so one stretched event excludes the
    // clip.
    for (int32 i = 0; i < getUsers().count(); ++i)
        if (CmObject* user = getUsers().at(i);
            user && user->isA("MAudioEvent") && static_cast<MAudioEvent*>(user)->getStretchFactor() != 1.0)
            return 0;
    if (!checkOnly && !path && !PMediaFileSystem::isWritable(originalPath))
    {
        if (!PMediaFileSystem::canMakeWritable(originalPath))
        {
            UAlert::showMessage(translatedText(kProtectedRefusal));
            return -1;
        }
        if (askProtected(nullptr) != 1 || !PMediaFileSystem::makeWritable(originalPath)) return -1;
    }

    // The ranges events use, in samples of the clip, merged where they touch.
    const double rate = getSampleRate() > 0.0f ? getSampleRate() : kDefaultRate;
    std::vector<EventPlace> places;
    collectEventPlaces(places, false);
    std::vector<std::pair<int64, int64>> used;
    for (EventPlace& place : places)
    {
        const double offset = place.context->getEventOffset(place.event) * rate;
        const double length = place.context->getEventLength(place.event) * rate;
        const auto from = std::max<int64>(static_cast<int64>(offset), 0);
        // The added frame keeps a partly used last one: offset 100.4 and length 50.3 end at 150.7,
        // so the range is 100 to 151. Both ends are kept within the clip.
        const auto to = std::min<int64>(static_cast<int64>(offset + length) + 1, getFrameCount());
        if (to > from) used.push_back({from, to});
    }
    // The merge below compares with the last merged range alone, which works only if the ranges
    // come in order of their start.
    std::sort(used.begin(), used.end());
    std::vector<std::pair<int64, int64>> merged;
    for (const auto& range : used)
        if (!merged.empty() && range.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    // At rate 48000 a gap is 2400 frames. Three ranges of 1000 frames then take 3000 + 2 * 2400 =
    // 7800 frames, which must be fewer than the clip has for the work to go on.
    const auto gap = static_cast<int64>(kRangeGapSeconds * rate);
    int64 size = merged.empty() ? 0 : gap * static_cast<int64>(merged.size() - 1);
    for (const auto& range : merged)
        size += range.second - range.first;
    if (merged.empty() || size >= getFrameCount())
    {
        releasePlaces(places);
        return 0;
    }
    if (checkOnly)
    {
        releasePlaces(places);
        return 1;
    }

    // Image work is stopped before the file is rewritten, and after the check-only exit, so a mere
    // check does not disturb it.
    stopImage();
    std::vector<std::pair<int64, int64>> ranges;
    for (const auto& range : merged)
        ranges.push_back({range.first, range.second - range.first});
    FPath* target = path;
    if (target)
        target->retain();
    else
        target = temporaryBeside(originalPath);
    AudioFile* written = target ? writeRanges(target, ranges, gap, progress) : nullptr;
    if (target) target->releaseRef();
    if (!written || (!path && !PMediaFileSystem::replaceFile(originalPath, written->getPath())))
    {
        if (written)
        {
            written->deleteFiles();
            written->releaseRef();
        }
        releasePlaces(places);
        return -1;
    }
    if (!path) getPool()->refreshEntry(this, 1);
    // What is cut off the front moves the origin by as much: a first range from frame 48000 at
    // rate 48000 shifts it by one second. The old origin is read before the cluster changes.
    const double originShift = static_cast<double>(merged.front().first) / rate;
    const double oldOrigin = getOriginTime();
    dropImage();
    cluster->releaseRef();
    if (path)
    {
        cluster = new AudioCluster(written);
        PMediaDescriptor::setPath(written->getPath());
    }
    else
    {
        auto* reread = new AudioFile(originalPath, false);
        cluster = new AudioCluster(reread);
        reread->releaseRef();
    }
    written->releaseRef();
    if (originShift != 0.0) setOriginTime(oldOrigin + originShift);
    {
        // One write accessor holds the project's lock for every node.
        MWriteAccess access(places.empty() ? nullptr : places.front().event->getParentNode());
        for (EventPlace& place : places)
        {
            // Offsets and `merged` both count in frames of the old file, while `newStart` is where
            // the current range begins in the new one. With ranges 1000 to 2000 and 10000 to 12000
            // and a gap of 2400, the second begins at 3400, so offset 10500 becomes 10500 - (10000
            // - 3400) = 3900.
            const double offset = place.context->getEventOffset(place.event) * rate;
            int64 newStart = 0;
            for (const auto& range : merged)
            {
                // The ranges are in order, so an offset in front of this one lies in none of those
                // that follow, and the event keeps it.
                if (offset < static_cast<double>(range.first)) break;
                if (offset < static_cast<double>(range.second))
                {
                    place.context->setEventOffset(
                        place.event, (offset - static_cast<double>(range.first - newStart)) / rate);
                    break;
                }
                newStart += range.second - range.first + gap;
            }
        }
    }
    releasePlaces(places);
    dropClipboardClusters();
    // This empties the project's whole action history, not just this clip's part, as the file and
    // the event offsets have changed outside any undoable command.
    if (GActionProcessor* processor = getRoot()->getActionHistory()) processor->clear();
    clearHistory();
    setFlags(kClipDomainReset | kClipClusterReplaced);
    createImage(nullptr);
    changed(1);
    return 1;
}

// ---------------------------------------------------------------------------
// Zero crossings

namespace
{

// One direction of the search: the frame of the first crossing met, or the
// start when the audio there stays quiet for 50 frames per channel.
class ZeroCrossingSearch
{
public:
    explicit ZeroCrossingSearch(int32 channels) : channels(channels) {}

    // Looks at one frame; true when the search ended (see `found`).
    bool take(const int16* frame)
    {
        for (int32 c = 0; c < channels; ++c)
        {
            const int32 sample = frame[c];
            // Quiet samples count up as long as they stay within 4 of the reference; another
            // sample becomes the new reference and starts the count again.
            if (sample >= -99 && sample <= 99 && std::abs(sample - reference) <= 4)
                ++steady;
            else
            {
                reference = sample;
                steady = 0;
            }
            // Samples are counted over the channels together, so stereo needs 100 of them for 50
            // frames.
            if (steady / channels >= 50)
            {
                quiet = true;
                return true;
            }
            // A zero ends the search at once, and so does a sample of zero or more after a
            // negative one. In mono, 300, -200, -50, 40 ends at 40; the step from 300 down to -200
            // does not end it.
            if (sample == 0 || (negative && sample >= 0)) return true;
            if (sample < 0) negative = true;
        }
        return false;
    }

    bool quiet = false;

private:
    int32 channels;
    int32 reference = 0;
    int32 steady = 0;
    bool negative = false;
};

} // namespace

int64 PAudioClip::findZeroCrossing(int64 position)
{
    const int64 length = getFrameCount();
    if (!cluster || position < 0 || position >= length) return position;
    AudioAccessor reader(cluster, AudioCoding::kRead | AudioCoding::kPassOn, 1);
    if (!reader.isValid()) return position;
    // The reader is set to signed 16-bit samples because the buffer is int16 and the thresholds in
    // ZeroCrossingSearch are in that scale.
    reader.setSampleFormat(AudioCoding::kSigned);
    reader.setSampleSize(16);
    const int32 channels = std::max<int32>(reader.getChannels(), 1);
    std::vector<int16> block(static_cast<size_t>(kZeroSearchBlock) * static_cast<size_t>(channels));

    int64 forward = -1;
    {
        // Each direction gets a search of its own, since the state of one must not carry over into
        // the other.
        ZeroCrossingSearch search(channels);
        for (int64 at = position; at < length && forward < 0;)
        {
            reader.setPosition(at);
            const int32 got = reader.readFrames(kZeroSearchBlock, block.data());
            if (got <= 0) break;
            for (int32 f = 0; f < got; ++f)
                if (search.take(&block[static_cast<size_t>(f) * channels]))
                {
                    // Audio that stays quiet has no crossing worth moving to, so the position
                    // itself is the result.
                    forward = search.quiet ? position : at + f;
                    break;
                }
            at += got;
        }
    }
    int64 backward = -1;
    {
        ZeroCrossingSearch search(channels);
        // Blocks are read forwards but walked from their last frame to the first. The end is
        // exclusive, so position + 1 takes in the position itself: from 5000 the first block is
        // 905 to 5000, the next 0 to 904.
        for (int64 end = position + 1; end > 0 && backward < 0;)
        {
            const int64 from = std::max<int64>(end - kZeroSearchBlock, 0);
            reader.setPosition(from);
            const int32 got = reader.readFrames(static_cast<int32>(end - from), block.data());
            if (got <= 0) break;
            for (int32 f = got - 1; f >= 0; --f)
                if (search.take(&block[static_cast<size_t>(f) * channels]))
                {
                    backward = search.quiet ? position : from + f;
                    break;
                }
            end = from;
        }
    }
    if (forward < 0 || forward >= length) forward = position;
    if (backward < 0 || backward >= length) backward = position;
    // The nearer crossing wins and a tie goes backwards: for position 1000 with crossings at 990
    // and 1010 the result is 990.
    return position - backward <= forward - position ? backward : forward;
}
