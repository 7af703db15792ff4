// Project packs: a whole project folder stored in one packed project file,
// and unpacked from one into a project location.
//
// A pack is written under a temporary name beside its place, put on the disk
// and only then given its name, so that a pack under a project's name is
// always whole; a failed or cancelled pack leaves none. Packing follows no
// symbolic link that leads out of the project folder (or back into a folder
// that holds it), so a link cannot pack the rest of the disk.
//
// A pack comes from anywhere. Unpacking refuses one whose directory the
// reader could not take whole (names that are no plain path component, a
// cut directory) and one whose sizes do not fit the disk, never writes into
// an existing folder and removes its folder again on any failure or cancel.

#include "app/ptesselapplication.h"
#include "base/strings/utf8text.h"

#include "app/project/parrangement.h"
#include "app/project/pprojectmanagement.h"
#include "app/texts/appfiletypes.h"
#include "app/texts/apptexts.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/progress/uprogresshook.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"
#include "platform/files/fileops.h"
#include "storage/archives/fresourcearchive.h"
#include "storage/compression/pzlibengine.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>

namespace
{

const UTranslatedString kPackOK(u"OK");
const UTranslatedString kPackCancel(u"Cancel");

// The progress window's style: the remaining time shown.
constexpr int32 kPackProgressStyle = 16;

std::filesystem::path packNative(const FPath& path)
{
    std::string text;
    if (const auto* native = dynamic_cast<const FNPath*>(&path)) native->toNative(text);
    return std::filesystem::path(text);
}

// Whether `inner` is `outer` or lies below it, both with their links
// resolved as far as they exist.
bool packLiesInside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    std::error_code error;
    const std::filesystem::path a = std::filesystem::weakly_canonical(inner, error);
    if (error) return false;
    const std::filesystem::path b = std::filesystem::weakly_canonical(outer, error);
    if (error) return false;
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai)
    {
        // A trailing separator reads as an empty last element.
        if (bi->empty()) continue;
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

PAudioDevice* packAudioDevice()
{
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    return device ? static_cast<PAudioDevice*>(device) : nullptr;
}

// Leaves out symbolic links that lead outside the project folder, and those
// that lead back to a folder holding them (which would pack the same files
// again down to the depth limit).
class PackLinkFilter : public IResourceArchivePathFilter
{
public:
    explicit PackLinkFilter(std::filesystem::path folder) : folder(std::move(folder)) {}

    bool accept(FPath* item) override
    {
        if (!item) return false;
        const std::filesystem::path native = packNative(*item);
        std::error_code error;
        if (native.empty()) return false;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(native, error))) return true;
        const std::filesystem::path target = std::filesystem::canonical(native, error);
        if (error) return false;
        if (!packLiesInside(target, folder)) return false;
        return !(std::filesystem::is_directory(target, error) &&
                 packLiesInside(native.parent_path(), target));
    }

private:
    std::filesystem::path folder;
};

// The progress window of a pack or an unpack, shown while the archive's work
// is under way (its outermost begin to its end). The user's cancel in the
// window reaches the archive through the cancel flag it installed.
class PackProgressHook : public UProgressHook
{
public:
    // A fixed text keeps the window's info line; without one it follows the
    // entries.
    PackProgressHook(std::u16string title, std::u16string fixedText)
        : title(std::move(title)), fixedText(std::move(fixedText))
    {
    }
    ~PackProgressHook() override { closeWindow(); }

    bool isCanceled() const override
    {
        if (window && window->isCanceled()) userCancelled = true;
        if (userCancelled && getCancelFlag()) *getCancelFlag() = true;
        return userCancelled || UProgressHook::isCanceled();
    }
    void begin() override
    {
        UProgressHook::begin();
        if (window || depth != 1) return;
        window = new UProgressDialog(title.c_str(), &windowCancel, kPackProgressStyle);
        if (!fixedText.empty()) window->setText(fixedText.c_str());
        window->setMaximum(maximum);
        window->show();
    }
    void end() override
    {
        UProgressHook::end();
        if (depth == 0) closeWindow();
    }
    void setText(const char16* text) override
    {
        if (window && fixedText.empty()) window->setText(text);
    }
    void setMinimum(int32) override {}
    void setMaximum(int32 value) override
    {
        maximum = value;
        if (window) window->setMaximum(value);
    }
    void setProgress(int32 value) override
    {
        progress = value;
        if (window) window->setProgress(value);
        isCanceled();
    }
    int32 getProgress() const override { return progress; }
    void advance(int32 amount) override { setProgress(progress + amount); }

    bool wasCancelled() const
    {
        isCanceled();
        return userCancelled;
    }

private:
    void closeWindow()
    {
        if (!window) return;
        if (window->isCanceled()) userCancelled = true;
        window->close();
        window = nullptr;
    }

    std::u16string title;
    std::u16string fixedText;
    UProgressDialog* window = nullptr;
    bool windowCancel = false;
    mutable bool userCancelled = false;
    int32 maximum = 0;
    int32 progress = 0;
};

// What a pack's files take once extracted: each entry's larger size.
int64 packExtractedSize(FFileArchiveNode* node)
{
    int64 total = 0;
    for (CmILink* link = static_cast<CmILink*>(node->getChildren().at(0)); link; link = link->getNext())
    {
        auto* child = static_cast<FFileArchiveNode*>(link);
        int64 size = child->isFolder() ? packExtractedSize(child)
                                       : std::max(child->getOriginalSize(), child->getStoredSize());
        if (size < 0) size = 0;
        if (total > std::numeric_limits<int64>::max() - size) return std::numeric_limits<int64>::max();
        total += size;
    }
    return total;
}

bool packRemoveFile(const std::filesystem::path& file)
{
    std::error_code error;
    return std::filesystem::remove(file, error) || !std::filesystem::exists(file, error);
}

} // namespace

bool PTesselApplication::packProject(const FNPath& projectFile)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    const std::filesystem::path fileNative = packNative(projectFile);
    std::error_code error;
    if (fileNative.empty() || !std::filesystem::is_regular_file(fileNative, error)) return false;

    FNPath projectFolder(projectFile);
    projectFolder.ascend();
    projectFolder.setKind(FPath::kFolder);
    const std::filesystem::path folderNative = fileNative.parent_path();

    FNPath start(FPath::kFolder);
    if (!start.getDefaultPath(kPackFolderKey) && !getProjectManagement().getProjectLocation(0, start))
        start = FNPath(FPath::kFolder);
    start.setKind(FPath::kFolder);

    bool isOpen = false;
    if (PArrangement* active = PProjectManagement::getActiveArrangement(); active && active->getPath())
        isOpen = packLiesInside(packNative(*active->getPath()), folderNative);

    FNPath destination(FPath::kFolder);
    for (;;)
    {
        FPath* chosen = files->askForFolder(AppTexts::packProject.getText(), &start);
        if (!chosen) return false;
        const auto* native = dynamic_cast<FNPath*>(chosen);
        if (native) destination = *native;
        chosen->releaseRef();
        if (!native) return false;
        destination.setKind(FPath::kFolder);
        if (!packLiesInside(packNative(destination), folderNative)) break;
        if (UAlert::ask(AppTexts::packInsideProject.getText(), kPackOK.getText(), kPackCancel.getText()) != 1)
            return false;
    }
    // The chooser left the folder it showed last in `start`.
    start.setDefaultPath(kPackFolderKey);

    const std::u16string packName =
        utf16Of(projectFolder.getName()) + u"." +
        utf16Of(Veltraxon::String(AppFileTypes::getPackedProjectFileType().getDosType()));
    FNPath packFile(packName.c_str(), destination, FPath::kFile);
    packFile.setFileType(AppFileTypes::getPackedProjectFileType());
    // An earlier pack of the same name stays.
    packFile.makeUnique();
    const std::filesystem::path packNativePath = packNative(packFile);
    const std::filesystem::path temporary = packNativePath.string() + ".packing";
    packRemoveFile(temporary);

    // Packs compress at the highest level; the program-wide level is every
    // other archive's, and comes back when the pack is done.
    struct CompressionLevelScope
    {
        CompressionLevelScope() : saved(FResourceArchive::getCompressionLevel())
        {
            FResourceArchive::setCompressionLevel(1.0f);
        }
        ~CompressionLevelScope() { FResourceArchive::setCompressionLevel(saved); }
        float saved;
    } compressionLevel;
    auto* temporaryPath = new FNPath(FNPath::fromNative(temporary.string(), FPath::kFile));
    auto* archive = new FResourceArchive(temporaryPath);
    temporaryPath->releaseRef();
    PackLinkFilter filter(folderNative);
    archive->setPathFilter(&filter);

    PAudioDevice* audio = isOpen ? packAudioDevice() : nullptr;
    if (audio) audio->closeRecordFiles();
    bool written = false;
    bool cancelled = false;
    {
        PackProgressHook progress(utf16Of(packFile.getName()), u"");
        FNPath source(projectFolder);
        written =
            archive->packFolder(&source, FResourceArchive::kIncludeSubfolders | FResourceArchive::kCompress,
                                &progress, &PZlibEngine::engineId());
        cancelled = progress.wasCancelled();
    }
    if (!archive->close()) written = false;
    archive->releaseRef();
    if (audio) audio->reopenRecordFiles();

    // Complete on the disk before it takes the pack's name, which never
    // replaces a file that appeared meanwhile.
    if (written && !cancelled)
    {
        int failure = 0;
        written = Platform::syncFile(temporary.c_str(), &failure) &&
                  Platform::renameEntry(temporary.c_str(), packNativePath.c_str(), false, &failure);
        if (written) Platform::syncParentFolder(packNativePath.c_str(), &failure);
    }
    if (written && !cancelled) return true;
    packRemoveFile(temporary);
    if (!cancelled) UAlert::showMessage(AppTexts::packFailed.getText());
    return false;
}

bool PTesselApplication::unpackProject(const FNPath* location)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!location || !files) return false;

    FNPath start(FPath::kFolder);
    if (!start.getDefaultPath(kPackFolderKey) && !getProjectManagement().getProjectLocation(0, start))
        start = FNPath(FPath::kFolder);
    start.setKind(FPath::kFolder);
    auto& packType = const_cast<FFileType&>(AppFileTypes::getPackedProjectFileType());
    FPath* chosen = files->askForFileToOpen(AppTexts::unpackProject.getText(), &packType, &start, nullptr, 0);
    if (!chosen) return false;
    FNPath pack(FPath::kFile);
    const auto* chosenNative = dynamic_cast<FNPath*>(chosen);
    if (chosenNative) pack = *chosenNative;
    chosen->releaseRef();
    if (!chosenNative) return false;
    // The chooser left the folder it ended in in `start`.
    start.setDefaultPath(kPackFolderKey);

    Veltraxon::String base;
    pack.getBaseName(base, false);
    FNPath folder(*location);
    folder.setKind(FPath::kFolder);
    FNPath target(utf16Of(base).c_str(), folder, FPath::kFolder);
    const std::filesystem::path targetNative = packNative(target);
    std::error_code error;
    if (targetNative.empty() || base.isEmpty()) return false;
    if (std::filesystem::exists(std::filesystem::symlink_status(targetNative, error)))
    {
        UAlert::showMessage(AppTexts::alreadyUnpacked.getText());
        return false;
    }

    auto* archive = new FResourceArchive(&pack);
    if (!archive->open())
    {
        archive->releaseRef();
        return false;
    }
    // A pack the reader could not take whole, or that would not fit the disk,
    // is refused before anything is written.
    uint64 freeBytes = 0;
    const bool fits = files->getFreeSpace(&folder, freeBytes, nullptr) &&
                      static_cast<uint64>(packExtractedSize(archive->getRootNode())) <= freeBytes;
    bool done = false;
    bool cancelled = false;
    bool made = false;
    if (archive->countLeftOut() == 0 && fits)
    {
        int failure = 0;
        made = Platform::makeFolder(targetNative.c_str(), &failure);
        if (made)
        {
            PackProgressHook progress(AppTexts::unpackProject.getText(), utf16Of(pack.getName()));
            done = archive->extractAll(&target, &progress);
            cancelled = progress.wasCancelled();
        }
    }
    archive->close();
    archive->releaseRef();
    if (done && !cancelled) return true;
    // Only what this unpack made goes: the folder did not exist before.
    if (made) std::filesystem::remove_all(targetNative, error);
    if (!cancelled) UAlert::showMessage(AppTexts::unpackFailed.getText());
    return false;
}
