// Conforming the pool's clips to the project's format, converting them into
// a format the user chooses, and preparing the project folder for
// archiving. All three write new files from a clip's cluster, so that the
// clip's processes end up in the new file, and let the clips take the new
// files only once every file is written, with the audio engine suspended.

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "audio/pool/ppool.h"
#include "audio/pool/ppoolconvertoptionsdialog.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/tree/gtree.h"
#include "model/project/iaudiosetup.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

const UTranslatedString kNoFilesForConverting("There are no files for converting!");
const UTranslatedString kMissingFiles("There are missing files!");
const UTranslatedString kFind("Find");
const UTranslatedString kCancel("Cancel");
const UTranslatedString kFilesConform("Files conform");
const UTranslatedString kNoSpaceForConverting("Not enough space on disk available for converting!");
const UTranslatedString kRemovesHistories(
    "This operation will remove offline process histories.\nAll edits will be frozen!");
const UTranslatedString kProceed("Proceed");
const UTranslatedString kKeepSources("Do you want to keep the source files in the pool directory?");
const UTranslatedString kKeep("Keep");
const UTranslatedString kReplace("Replace");
const UTranslatedString kNoUndo("Warning: You can not undo this!");
const UTranslatedString kConvertingFiles("Converting files...");
const UTranslatedString kConvertingFile("Converting file: ");
const UTranslatedString kSomeNotConverted("Error: Some files could not be converted!");
const UTranslatedString kConversionFailed("Conversion failed!");
const UTranslatedString kReadyForArchive("Pool is ready for archive!");
const UTranslatedString kCopyVideo("Do you want to copy video files too?");
const UTranslatedString kCopy("Copy");
const UTranslatedString kNo("No");
const UTranslatedString kMakePermanent("Make edits permanent for archive?");
const UTranslatedString kPermanent("Permanent");
const UTranslatedString kNoSpaceForCopying("Not enough disk space available for copying all files !\n\nAction cancelled!");
const UTranslatedString kExternalCopied("External files will be copied into the working directory!");
const UTranslatedString kPrepareArchive("Prepare Archive");
const UTranslatedString kAssemblingMedia("Assembling media...");
const UTranslatedString kSomeNotCopied("Error: Some files have not been copied!");
const UTranslatedString kNoFileToConvert("There is no file to convert!");
const UTranslatedString kMultipleVersions("A file can not be replaced if it has multiple edit versions!\nInstead, new "
                                          "files can be created and replaced in the pool!");
const UTranslatedString kCreateNew("Create New");
const UTranslatedString kAllHaveAttributes("All files have the specified attributes!");
const UTranslatedString kNoUndoFreezes("Warning: You can not undo this operation!\nOffline process histories will be "
                                       "removed.\nAll edits will be frozen!");

// Counted in frames, not bytes: the buffer in renderClip multiplies it by the frame size, and the
// progress bar advances one step per full block.
constexpr int32 kRenderBlock = 32768;
// Above this many converted clips the transport stops while they take their
// files.
constexpr int32 kRunningTakeCount = 10;

// Gives false for null and for media that are not audio clips, because the cast then yields null,
// so callers can pass descriptors of any kind.
bool hasHistory(PMediaDescriptor* medium)
{
    auto* clip = dynamic_cast<PAudioClip*>(medium);
    return clip && clip->getHistory().count() > 0;
}

// A null path or folder counts as outside. A clip without a path is therefore never taken for one
// whose file may be replaced.
bool isInside(FPath* path, FPath* folder)
{
    return path && folder && path->isDescendantOf(*folder);
}

// `name` in the folder with a free name.
FNPath* uniqueTarget(const FNPath& source, FPath* folder)
{
    // Both target helpers need a native folder path and give null without one. Callers pass that
    // null on to renderClip, which refuses it, or count it as an error themselves. A path that is
    // returned belongs to the caller, who must release it.
    auto* native = dynamic_cast<FNPath*>(folder);
    if (!native) return nullptr;
    auto* target = new FNPath(source.getName().text16(), *native, FPath::kFile);
    target->makeUnique();
    return target;
}

// The source's leaf name in the folder, of the type when one is given, with
// a free name.
FNPath* convertTarget(const FNPath& source, FPath* folder, const FFileType* type)
{
    auto* native = dynamic_cast<FNPath*>(folder);
    if (!native) return nullptr;
    auto* target = new FNPath(source.getName().text16(), *native, FPath::kFile);
    if (type)
    {
        target->setFileType(*type);
        target->appendExtension(true);
    }
    // Has to come after the type and extension are set, since these change the name whose freedom
    // matters: a name that is free with the old extension may be taken with the new one.
    target->makeUnique();
    return target;
}

// Whether the clip has every attribute the choices give.
bool hasChosenAttributes(PAudioClip* clip, const PPool::ConvertChoices& choices)
{
    AudioCluster* cluster = clip->getClusterObject();
    // A clip without a cluster has nothing to render, so it counts as matching and convertFiles
    // leaves it out.
    if (!cluster) return true;
    FPath* path = clip->getPath();
    if (choices.fileType && path && path->getFileType().isSet())
    {
        // By name where the path's type has one, else by its extension.
        const FFileType& type = path->getFileType();
        const std::u16string have = type.getName().text16();
        // A named type must have the same name as the chosen one, and a type without a name is
        // compared through matches instead. The whole test is skipped when no type was chosen or
        // the path carries none.
        if (have.empty() ? !type.matches(*choices.fileType) : have != choices.fileType->getName().text16())
            return false;
    }
    // Only 1 and 2 are real choices here. Any other value leaves the channel count unchecked, just
    // as convertFiles then passes 0 to renderClip.
    if ((choices.channels == 1 || choices.channels == 2) && cluster->getChannels() != choices.channels) return false;
    // The size has to be equal, not merely sufficient: with 16 chosen, a 24-bit clip does not
    // match and gets converted down.
    if (choices.sampleWidth > 0 && cluster->getSampleSize() != choices.sampleWidth) return false;
    return !(choices.sampleRate > 0.0) || clip->getSampleRate() == choices.sampleRate;
}

// The progress title of a conversion: the file's name when there is one.
std::u16string conversionTitle(const std::vector<PAudioClip*>& clips)
{
    // With several clips the title stays general, because renderClip shows each clip's name in the
    // dialog text as it goes.
    if (clips.size() != 1) return kConvertingFiles.getText();
    std::u16string title = kConvertingFile.getText();
    if (FPath* path = clips[0]->getPath()) title += path->getName().text16();
    return title;
}

} // namespace

// Writes the clip's cluster into a new file at target and returns that file with one reference,
// which the caller must release. A rate, size or channel count of 0 keeps what the cluster's own
// file has. Null means failure or cancellation, and only the cancelled flag tells the two apart.
// The clip itself is not changed; giving it the file is the caller's step.
AudioFile* PPool::renderClip(PAudioClip* clip, FNPath* target, double sampleRate, int32 sampleSize,
                             UDialogHook* progress, bool& cancelled, int32 channels, bool keepOrigin)
{
    AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
    AudioFile* model = cluster ? cluster->getAudioFile() : nullptr;
    if (!model || !target) return nullptr;
    auto* file = new AudioFile(target, true);
    // Starts from the format of the file behind the cluster, so the settings below need to
    // override only what was asked for.
    file->takeOverFormat(model, false);
    if (sampleRate > 0.0) file->setSampleRate(static_cast<float>(sampleRate));
    if (sampleSize > 0)
    {
        // The sample format follows from the size: 32 selects 2, while other sizes such as 16 or
        // 24 select 1.
        file->setSampleFormat(sampleSize == 32 ? 2 : 1);
        file->setSampleSize(sampleSize);
    }
    if (channels > 0) file->setChannels(channels);
    double origin = 0.0;
    if (keepOrigin && model->getFloatInfo("AudioOriginTime", origin))
    {
        // The origin lands on a frame of the new rate.
        const double rate = file->getSampleRate();
        // At 48000 Hz an origin of 1.00001 s is frame 48000.48, which rounds to 48000 and is
        // stored as 1.0 s. Without a usable rate the origin is kept as it is, which avoids a
        // division by zero.
        file->setOriginTime(rate > 0.0 ? std::round(origin * rate) / rate : origin);
    }
    AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
    if (!access)
    {
        file->releaseRef();
        return nullptr;
    }
    // The cluster is read in the writer's coding and rate: the accessor
    // converts what differs.
    auto* writer = new AudioAccessor(access, 1, true);
    auto* reader = new AudioAccessor(cluster, AudioCoding::kRead, 1);
    // Must happen before the frame count is read, because the length is needed in the writer's
    // format, not in the cluster's.
    reader->copyFormat(*writer);
    const int64 total = reader->getFrameCount();
    const int32 frameSize = std::max<int32>(writer->getFrameSize(), 1);
    // One buffer serves every pass. With 6-byte frames it takes 32768 * 6 = 196608 bytes; the
    // lower bound of 1 on the frame size keeps it from being empty.
    std::vector<uint8> block(static_cast<std::size_t>(kRenderBlock) * static_cast<std::size_t>(frameSize));
    // An empty cluster or an accessor that is not valid skips the loop and ends in the failure
    // branch below, so no empty file is handed back.
    bool written = reader->isValid() && writer->isValid() && total > 0;
    if (progress)
    {
        progress->setText(clip->getName().text16());
        progress->setMinimum(0);
        // For 100000 frames the maximum is 100000 / 32768 + 1 = 4, and the added 1 keeps it above
        // zero for clips shorter than a block. The cap keeps very long clips within int32.
        progress->setMaximum(static_cast<int32>(std::min<int64>(total / kRenderBlock + 1, 0x7FFFFFFF)));
        progress->setProgress(0);
    }
    reader->setPosition(0);
    for (int64 done = 0; written && done < total;)
    {
        // The last pass asks only for the rest: of 100000 frames, three full blocks leave 1696.
        const auto want = static_cast<int32>(std::min<int64>(kRenderBlock, total - done));
        const int32 got = reader->readFrames(want, block.data());
        // A short read is fine as long as it brings something, since the next pass continues from
        // there. A read of nothing, or a write that takes fewer frames than were read, ends the
        // loop as a failure.
        written = got > 0 && writer->writeFrames(got, block.data(), false) == got;
        // A negative read result must not move the position back.
        done += std::max(got, 0);
        if (progress)
        {
            progress->setProgress(static_cast<int32>(std::min<int64>(done / kRenderBlock, 0x7FFFFFFF)));
            progress->update();
            // The flag is only ever raised here, never cleared, so the caller still sees the
            // cancellation after this method returns and can stop its own loop over the clips.
            if (progress->isCanceled()) cancelled = true;
        }
        // Cancelling counts as not written even when the last block has just gone out, so the file
        // is dropped below.
        if (cancelled) written = false;
    }
    reader->releaseRef();
    // The header is written as the access stream closes.
    const bool closed = writer->getAccessStream() && writer->getAccessStream()->close();
    // Released only after the close, because the access stream is reached through the writer.
    writer->releaseRef();
    if (!written || !closed)
    {
        // Removes the partial file from disk before the last reference to it goes, so that a
        // failed or cancelled clip leaves nothing behind.
        file->deleteFiles();
        file->releaseRef();
        return nullptr;
    }
    return file;
}

// Brings clips to the project's sample rate and, if asked, up to its sample size. Without a
// container it looks at all audio clips of the pool. Rendering comes first and changes no clip;
// the clips take their files in a second pass. True also covers having nothing to do and runs in
// which some clips failed, while false means that the run was given up before any clip changed.
bool PPool::conformFiles(const CmContainer* media, bool convertSampleSize, bool silent)
{
    if (!root) return false;
    std::vector<PAudioClip*> candidates;
    auto consider = [&candidates](CmObject* object)
    {
        auto* clip = dynamic_cast<PAudioClip*>(object);
        if (clip && clip->isAvailableCached()) candidates.push_back(clip);
    };
    if (media)
        for (int32 i = 0; i < media->count(); ++i)
            consider(media->at(i));
    else
        for (PMediaDescriptor* medium : getMedia("PAudioClip"))
            consider(medium);
    if (candidates.empty())
    {
        if (!silent) UAlert::showMessage(kNoFilesForConverting.getText());
        return true;
    }
    // Asks first without a list, so the list is built only when something is missing. Missing
    // files stop the run only if a candidate is concerned, not when they belong to other media.
    if (collectMissingFiles(nullptr))
    {
        CmLinkedList missing;
        missing.ownership = 2;
        collectMissingFiles(&missing);
        const bool affected = std::any_of(candidates.begin(), candidates.end(),
                                          [&missing](PAudioClip* clip) { return missing.contains(clip->getPath()); });
        if (affected)
        {
            if (silent) return false;
            if (UAlert::ask(kMissingFiles.getText(), kFind.getText(), kCancel.getText()) != 1) return false;
            // The search for the files ends this call, whatever it finds. Conforming has to be
            // started again afterwards.
            return checkFiles(true, false);
        }
    }
    IAudioSetup* setup = root->getAudioSetup();
    // Without an audio setup both targets are 0, every clip then conforms, and the method ends
    // with nothing to convert.
    const double targetRate = setup ? setup->getSampleRate() : 0.0;
    const int32 targetSize = setup ? setup->getSampleSize() : 0;
    std::vector<PAudioClip*> clips;
    for (PAudioClip* clip : candidates)
    {
        AudioCluster* cluster = clip->getClusterObject();
        const double rate = clip->getSampleRate();
        const int32 size = cluster ? cluster->getSampleSize() : 0;
        // A larger sample size than the project's is never reduced.
        const bool rateConforms = !(targetRate > 0.0) || rate == targetRate;
        const bool sizeConforms = !convertSampleSize || size >= targetSize;
        if (!(rateConforms && sizeConforms)) clips.push_back(clip);
    }
    if (clips.empty())
    {
        if (!silent) UAlert::showMessage(kFilesConform.getText());
        return true;
    }
    CmLinkedList list;
    list.ownership = 0;
    for (PAudioClip* clip : clips)
        list.add(clip);
    if (!hasDiskSpaceFor(list, targetRate, convertSampleSize ? targetSize : 0, false))
    {
        if (!silent) UAlert::showMessage(kNoSpaceForConverting.getText());
        return false;
    }
    // The path comes with a reference, so every return from here on has to release it.
    FPath* audioFolder = getAudioFolderPath();
    if (!audioFolder) return false;
    // A silent run cannot ask, so it replaces. This still affects only files inside the audio
    // folder that no other clip uses, as the taking pass checks.
    bool replace = silent;
    if (!silent)
    {
        // Rendering writes the processed sound, so a clip's edits can no longer be undone step by
        // step. The question appears only if at least one clip has such edits.
        if (std::any_of(clips.begin(), clips.end(), [](PAudioClip* clip) { return hasHistory(clip); }) &&
            UAlert::ask(kRemovesHistories.getText(), kProceed.getText(), kCancel.getText()) != 1)
        {
            audioFolder->releaseRef();
            return false;
        }
        const bool someInside = std::any_of(clips.begin(), clips.end(), [audioFolder](PAudioClip* clip)
                                            { return isInside(clip->getPath(), audioFolder); });
        // Only files in the audio folder can be replaced, so there is nothing to ask when all
        // sources lie elsewhere.
        if (someInside)
        {
            const int32 answer = UAlert::ask(kKeepSources.getText(), kKeep.getText(), kReplace.getText(),
                                             kCancel.getText());
            // Replacing needs a second confirmation. Refusing it does not fall back to keeping the
            // sources: the answer is still 2, so the branch below cancels the whole run.
            if (answer == 2 && UAlert::ask(kNoUndo.getText(), kProceed.getText(), kCancel.getText()) == 1)
                replace = true;
            else if (answer != 1)
            {
                audioFolder->releaseRef();
                return false;
            }
        }
    }

    const std::u16string title = conversionTitle(clips);
    UDialogHook progress(title.c_str());
    bool cancelled = false;
    progress.setCancelFlag(&cancelled);
    progress.begin();
    std::vector<std::pair<PAudioClip*, AudioFile*>> done;
    int32 failed = 0;
    for (PAudioClip* clip : clips)
    {
        auto* source = dynamic_cast<FNPath*>(clip->getPath());
        // A clip whose path is not a native one gets no target. renderClip then returns null and
        // the clip is counted as failed, while the others go on.
        FNPath* target = source ? uniqueTarget(*source, audioFolder) : nullptr;
        AudioFile* file = renderClip(clip, target, targetRate, convertSampleSize && targetSize > 0 ? targetSize : 0,
                                     &progress, cancelled);
        if (target) target->releaseRef();
        if (file)
            done.emplace_back(clip, file);
        else if (!cancelled)
            ++failed;
        if (cancelled) break;
    }
    progress.end();
    if (cancelled)
    {
        // No clip has taken a file yet, so deleting the finished ones restores the state before
        // the run.
        for (auto& [clip, file] : done)
        {
            file->deleteFiles();
            file->releaseRef();
        }
        audioFolder->releaseRef();
        return false;
    }
    // Failed clips keep their old files, and those that were rendered still take their new ones
    // below.
    if (failed > 0) UAlert::showMessage(done.empty() ? kConversionFailed.getText() : kSomeNotConverted.getText());

    // Which sources are unique is decided before any clip moves: a file two
    // clips share would otherwise look unique to the second one.
    std::vector<bool> unique;
    for (auto& taking : done)
        unique.push_back(isFileUnique(taking.first));
    // Ten files pass false and eleven pass true. The suspension covers only the taking, since
    // rendering leaves the clips' current files alone.
    suspendAudio(static_cast<int32>(done.size()) > kRunningTakeCount);
    for (std::size_t i = 0; i < done.size(); ++i)
    {
        auto& [clip, file] = done[i];
        FPath* old = clip->getPath();
        // All three conditions are needed: replacing was chosen, the old file lies in the
        // project's audio folder, and no other clip plays from it. Deleting a shared file would
        // take the sound from the other clip.
        if (replace && isInside(old, audioFolder) && unique[i])
        {
            // The new file takes the place and the name of the old one.
            auto* oldPath = static_cast<FPath*>(old->clone());
            // The old file has to go before the rename, or its name would still be taken. The path
            // was copied beforehand because the name is needed after the deletion.
            clip->deleteFile();
            // The rename updates the file's own path.
            if (FNFileSystem* files = FNFileSystem::instance())
                files->rename(file->getPath(), oldPath->getName().text16());
            oldPath->releaseRef();
            clip->setAudioFile(file, true);
        }
        else
        {
            // Here the old file is not deleted, so the new one keeps the free name it was rendered
            // under.
            clip->setAudioFile(file, true);
            clip->setMediaFlags(PMediaDescriptor::kMediaMarked);
        }
        // Gives back the reference that renderClip handed over, in both branches.
        file->releaseRef();
        setModified();
    }
    resumeAudio();
    audioFolder->releaseRef();
    return true;
}

// Copies media from outside into the working directory and, on request, renders the edits of clips
// already inside. Unlike the other two operations, each medium takes its file as soon as that file
// is written, so a cancellation keeps what was done so far. Once the work has begun the result is
// true, even after errors or a cancellation; false means it was not started.
bool PPool::prepareArchive()
{
    FPath* working = root ? root->getWorkingDirectory() : folder;
    if (!working) return false;
    // Balances the release in finish, which every later return has to go through so that both
    // folder paths are released.
    working->retain();
    FPath* audioFolder = subFolder(u"Audio");
    auto finish = [&](bool result)
    {
        if (audioFolder) audioFolder->releaseRef();
        working->releaseRef();
        return result;
    };
    const std::vector<PMediaDescriptor*> media = getMedia();
    if (media.empty())
    {
        UAlert::showMessage(kReadyForArchive.getText());
        return finish(true);
    }
    // Any missing medium in the pool stops the run, since an archive has to hold them all;
    // conformFiles looks only at its candidates.
    if (collectMissingFiles(nullptr))
    {
        if (UAlert::ask(kMissingFiles.getText(), kFind.getText(), kCancel.getText()) != 1) return finish(false);
        return finish(checkFiles(true, false));
    }
    std::vector<PMediaDescriptor*> selected;
    // Each question is put at most once, when the first medium that needs it turns up, and its
    // answer holds for the rest of the loop.
    int32 videoAnswer = 0;   // 0 not asked, 1 copy, 2 no
    int32 historyAnswer = 0; // 0 not asked, 1 permanent, 2 no
    for (PMediaDescriptor* medium : media)
    {
        if (!medium->getPath(0) || isMediumInTrash(medium)) continue;
        // Location is tested before edits. An outside clip is therefore selected without the
        // question about making edits permanent, although its edits are rendered into the new file
        // as well.
        if (!isInside(medium->getPath(0), working))
        {
            if (medium->isA("PVideoClip"))
            {
                if (videoAnswer == 0)
                    videoAnswer = UAlert::ask(kCopyVideo.getText(), kCopy.getText(), kNo.getText()) == 1 ? 1 : 2;
                if (videoAnswer != 1) continue;
            }
            selected.push_back(medium);
        }
        else if (hasHistory(medium))
        {
            // A file that is already inside needs no copy, so the clip is selected only when its
            // edits are to be made permanent.
            if (historyAnswer == 0)
                historyAnswer =
                    UAlert::ask(kMakePermanent.getText(), kPermanent.getText(), kNo.getText()) == 1 ? 1 : 2;
            if (historyAnswer == 1) selected.push_back(medium);
        }
    }
    if (!selected.empty())
    {
        CmLinkedList list;
        list.ownership = 0;
        for (PMediaDescriptor* medium : selected)
            list.add(medium);
        // Zero rate and size, as in the rendering below: the files keep their format.
        if (!hasDiskSpaceFor(list, 0.0, 0, false))
        {
            UAlert::showMessage(kNoSpaceForCopying.getText());
            return finish(false);
        }
    }
    if (selected.empty())
    {
        UAlert::showMessage(kReadyForArchive.getText());
        return finish(true);
    }
    // Either earlier question has already let the user decide something about the run. This
    // confirmation is for the remaining case, such as outside audio clips only.
    if (videoAnswer == 0 && historyAnswer == 0 &&
        UAlert::ask(kExternalCopied.getText(), kProceed.getText(), kCancel.getText()) != 1)
        return finish(false);

    UDialogHook progress(kPrepareArchive.getText());
    bool cancelled = false;
    progress.setCancelFlag(&cancelled);
    progress.begin();
    progress.setText(kAssemblingMedia.getText());
    // The suspension starts before the loop because clips already change their files inside it.
    suspendAudio(true);
    bool errors = false;
    bool changed = false;
    FNFileSystem* files = FNFileSystem::instance();
    for (PMediaDescriptor* medium : selected)
    {
        if (cancelled) break;
        auto* source = dynamic_cast<FNPath*>(medium->getPath(0));
        auto* clip = dynamic_cast<PAudioClip*>(medium);
        // Audio clips go into the Audio folder when there is one; all other media go directly into
        // the working directory.
        FNPath* target = source ? uniqueTarget(*source, clip && audioFolder ? audioFolder : working) : nullptr;
        if (!target)
        {
            errors = true;
            continue;
        }
        if (clip && hasHistory(clip))
        {
            // Inside or outside the working directory, the edits go into
            // the new file.
            AudioFile* file = renderClip(clip, target, 0.0, 0, &progress, cancelled);
            if (file)
            {
                clip->setAudioFile(file, true);
                clip->setMediaFlags(PMediaDescriptor::kMediaMarked);
                file->releaseRef();
                changed = true;
            }
            else if (!cancelled)
                errors = true;
        }
        else if (FPath* copy = files ? files->copyFile(source, target, &progress, nullptr) : nullptr)
        {
            // If the medium does not accept the copy, the copy is removed again and the medium
            // stays with its old file.
            if (medium->setPath(copy, 0))
            {
                medium->setMediaFlags(PMediaDescriptor::kMediaMarked);
                changed = true;
            }
            else
            {
                files->removeFile(copy);
                errors = true;
            }
            copy->releaseRef();
        }
        else
            errors = true;
        target->releaseRef();
        // Picks up a cancellation made during a plain copy, where renderClip is not there to raise
        // the flag.
        if (progress.isCanceled()) cancelled = true;
    }
    resumeAudio();
    progress.end();
    if (!cancelled) UAlert::showMessage(errors ? kSomeNotCopied.getText() : kReadyForArchive.getText());
    // Checked after a cancellation too, because media that already took their new files stay
    // changed.
    if (changed)
    {
        setModified();
        if (mediaTree) mediaTree->changed(1);
    }
    return finish(true);
}

// Converts clips to the format chosen in the dialog, then acts on the chosen option: replace the
// old files, let the clips take new ones, or add new clips beside the old. Like conformFiles it
// renders everything first and changes the pool only afterwards. True includes runs with failed
// clips or nothing to convert.
bool PPool::convertFiles(const CmContainer* media)
{
    if (!root) return false;
    std::vector<PAudioClip*> candidates;
    auto consider = [&candidates](CmObject* object)
    {
        auto* clip = dynamic_cast<PAudioClip*>(object);
        if (clip && clip->isAvailableCached()) candidates.push_back(clip);
    };
    if (media)
        for (int32 i = 0; i < media->count(); ++i)
            consider(media->at(i));
    else
        for (PMediaDescriptor* medium : getMedia("PAudioClip"))
            consider(medium);
    if (candidates.empty())
    {
        UAlert::showMessage(kNoFileToConvert.getText());
        return true;
    }
    if (collectMissingFiles(nullptr))
    {
        CmLinkedList missing;
        missing.ownership = 2;
        collectMissingFiles(&missing);
        if (std::any_of(candidates.begin(), candidates.end(),
                        [&missing](PAudioClip* clip) { return missing.contains(clip->getPath()); }))
        {
            if (UAlert::ask(kMissingFiles.getText(), kFind.getText(), kCancel.getText()) != 1) return false;
            return checkFiles(true, false);
        }
    }
    ConvertChoices choices;
    if (!PPoolConvertOptionsDialog::run(choices)) return false;
    const int32 option = choices.replaceOption;
    const bool replacing = option == PPoolConvertOptionsDialog::kReplaceFiles;

    std::vector<PAudioClip*> clips;
    bool askedShared = false;
    for (PAudioClip* clip : candidates)
    {
        if (hasChosenAttributes(clip, choices)) continue;
        // Asked once, at the first shared file that would be replaced. Going on does not change
        // the option: when files are taken, a shared clip fails the uniqueness test and gets a new
        // file, while unshared ones are still replaced.
        if (replacing && !askedShared && !isFileUnique(clip))
        {
            askedShared = true;
            if (UAlert::ask(kMultipleVersions.getText(), kCancel.getText(), kCreateNew.getText()) != 2) return false;
        }
        clips.push_back(clip);
    }
    if (clips.empty())
    {
        UAlert::showMessage(kAllHaveAttributes.getText());
        return true;
    }
    const double targetRate = choices.sampleRate > 0.0 ? choices.sampleRate : 0.0;
    const int32 targetSize = choices.sampleWidth > 0 ? choices.sampleWidth : 0;
    {
        CmLinkedList list;
        list.ownership = 0;
        for (PAudioClip* clip : clips)
            list.add(clip);
        if (!hasDiskSpaceFor(list, targetRate, targetSize, replacing))
        {
            UAlert::showMessage(kNoSpaceForConverting.getText());
            return false;
        }
    }
    // With new files only, the existing clips keep their files and edits, so neither the warning
    // nor the suspension is needed.
    const bool takesFiles = option != PPoolConvertOptionsDialog::kNewFiles;
    if (takesFiles)
    {
        const bool histories =
            std::any_of(clips.begin(), clips.end(), [](PAudioClip* clip) { return hasHistory(clip); });
        if (UAlert::ask((histories ? kNoUndoFreezes : kNoUndo).getText(), kProceed.getText(), kCancel.getText()) !=
            1)
            return false;
    }
    FPath* audioFolder = getAudioFolderPath();
    if (!audioFolder) return false;
    // Starts before rendering, unlike in conformFiles. From here on every return has to go through
    // finish, which resumes the audio under the same condition.
    if (takesFiles) suspendAudio(false);

    const std::u16string title = conversionTitle(clips);
    UDialogHook progress(title.c_str());
    bool cancelled = false;
    progress.setCancelFlag(&cancelled);
    progress.begin();
    std::vector<std::pair<PAudioClip*, AudioFile*>> done;
    int32 failed = 0;
    for (PAudioClip* clip : clips)
    {
        auto* source = dynamic_cast<FNPath*>(clip->getPath());
        FPath* folder = audioFolder;
        FNPath* beside = nullptr;
        if (source && replacing)
        {
            // With "Replace Files" the new file goes beside a source whose
            // folder can take it.
            beside = new FNPath(*source);
            // Turns the copied file path into the path of its folder. If that folder cannot be
            // written to, the audio folder set above stays the destination.
            beside->ascend();
            if (canWriteIn(beside)) folder = beside;
        }
        FNPath* target = source ? convertTarget(*source, folder, choices.fileType) : nullptr;
        // Not before the target is built, because folder may point to this very path.
        if (beside) beside->releaseRef();
        // The origin time is rounded to a frame only when the rate really changes. A clip already
        // at the chosen rate, converted for its channels or type, passes false.
        const bool rateChanges = targetRate > 0.0 && clip->getSampleRate() != targetRate;
        AudioFile* file = renderClip(clip, target, targetRate, targetSize, &progress, cancelled,
                                     choices.channels == 1 || choices.channels == 2 ? choices.channels : 0,
                                     rateChanges);
        if (target) target->releaseRef();
        if (file)
            done.emplace_back(clip, file);
        else if (!cancelled)
            ++failed;
        if (cancelled) break;
    }
    progress.end();
    auto finish = [&](bool result)
    {
        if (takesFiles) resumeAudio();
        audioFolder->releaseRef();
        return result;
    };
    if (cancelled)
    {
        for (auto& [clip, file] : done)
        {
            file->deleteFiles();
            file->releaseRef();
        }
        return finish(false);
    }
    if (failed > 0) UAlert::showMessage(done.empty() ? kConversionFailed.getText() : kSomeNotConverted.getText());

    FNFileSystem* files = FNFileSystem::instance();
    std::vector<bool> unique;
    // Settled for all clips before the first one moves, for the same reason as in conformFiles.
    for (auto& taking : done)
        unique.push_back(isFileUnique(taking.first));
    for (std::size_t i = 0; i < done.size(); ++i)
    {
        auto& [clip, file] = done[i];
        if (option == PPoolConvertOptionsDialog::kNewFiles)
        {
            // The new clip is built from the file's path alone; the clip it was rendered from is
            // not touched.
            auto* made = new PAudioClip(file->getPath());
            made->setMediaFlags(PMediaDescriptor::kMediaMarked);
            insertMedium(made);
            made->checkAvailability();
            made->releaseRef();
        }
        else if (replacing && unique[i])
        {
            // The new file takes the old one's place under its name, in the
            // new file's type.
            FNPath name(*static_cast<FNPath*>(clip->getPath()));
            name.setFileType(file->getPath()->getFileType());
            name.appendExtension(true);
            const std::u16string leaf = name.getName().text16();
            // The final name is worked out above, while the clip still points to its old file.
            // Deleting comes before the rename, as both names are the same when the type does not
            // change.
            clip->deleteFile();
            if (files) files->rename(file->getPath(), leaf.c_str());
            clip->setAudioFile(file, true);
        }
        else
        {
            // Reached when clips take new files without replacing, and also for a shared file
            // under the replace option. Only the first case resets the history number.
            clip->setAudioFile(file, true);
            clip->setMediaFlags(PMediaDescriptor::kMediaMarked);
            if (option == PPoolConvertOptionsDialog::kNewAndReplaceInPool) clip->setHistoryNumber(0);
        }
        file->releaseRef();
    }
    // When every clip failed nothing has changed, so the project is not marked as modified and the
    // tree is not refreshed.
    if (!done.empty())
    {
        setModified();
        if (mediaTree) mediaTree->changed(1);
    }
    return finish(true);
}
