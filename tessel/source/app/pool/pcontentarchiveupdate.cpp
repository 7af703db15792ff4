/*
 * Asks for an archive and a folder in two dialogs, has the media library write the next edition,
 * and shows one alert with the outcome. The work is split so that update() opens no dialog: it
 * reports through its return value and `problem`, and run() turns either one into the alert.
 * Records at namespace scope tie the command's handler to program start and end, and both ends
 * share one command pointer.
 */
#include "app/pool/pcontentarchiveupdate.h"

#include "app/mixer/psingleactioncommand.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "gui/files/ufileselector.h"
#include "media/content/contentpack.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace
{

const UTranslatedString kChooseArchiveTitle(u"Choose the Content Archive to Update");
const UTranslatedString kChooseFolderTitle(u"Choose the Folder of Its Next Edition");
const UTranslatedString kNoArchive(u"The file is no content archive.");
const UTranslatedString kNoEdition(u"The archive has no edition to follow.");
const UTranslatedString kTargetExists(u"A file of the new edition's name is there already:");
const UTranslatedString kNotWritten(u"The next edition could not be written: the folder needs a valid "
                                    u".veltraxon/archive.xml, and every file in it "
                                    u"must be readable.");
const UTranslatedString kWritten(u"The next edition was written as");

PSingleActionCommand* gContentArchiveCommand = nullptr;

FInitializer gContentArchiveStart(&PContentArchiveUpdate::startUp, "PContentArchiveUpdate");
FTerminator gContentArchiveEnd(&PContentArchiveUpdate::shutDown, "PContentArchiveUpdate");

// Text that cannot be converted gives an empty string, so an alert then shows its first line with
// nothing beneath it.
std::u16string contentArchiveWide(const std::string& text)
{
    Veltraxon::String wide;
    if (!wide.fromUtf8(text.c_str())) return {};
    return utf16Of(wide);
}

} // namespace

std::string PContentArchiveUpdate::update(const FNPath& archive, const FNPath& folder,
                                          std::u16string& problem)
{
    FNPath archivePath(archive);
    WzMedia::ContentPack* pack = WzMedia::openContentPack(&archivePath);
    // Past this check the pack is a held reference. Each return below releases it first, and a new
    // early return has to do the same.
    if (!pack)
    {
        problem = kNoArchive.getText();
        return {};
    }
    std::string native;
    // The same number the new archive's description follows.
    const int64 edition = pack->getEditionNumber();
    // An edition of 0 or less cannot be counted on from, and an archive without a native path
    // gives no place to write beside. Both end with the same message.
    if (edition <= 0 || !archive.toNative(native) || native.empty())
    {
        pack->releaseRef();
        problem = kNoEdition.getText();
        return {};
    }
    const std::filesystem::path old(native);
    // Only the last extension is split off: "Kit.v2.qebsound" of edition 1 becomes "Kit.v2
    // 2.qebsound" in the same folder.
    const std::filesystem::path target =
        old.parent_path() /
        (old.stem().string() + " " + std::to_string(edition + 1) + old.extension().string());
    // With an error code given, exists() does not throw; it answers false when the state cannot be
    // told, and the writing below then decides the outcome.
    std::error_code error;
    if (std::filesystem::exists(target, error))
    {
        pack->releaseRef();
        problem = std::u16string(kTargetExists.getText()) + u"\n" + contentArchiveWide(target.string());
        return {};
    }
    FNPath from(folder);
    FNPath to = FNPath::fromNative(target.string(), FPath::kFile);
    // The pack is released before the result is looked at, so one release serves success and
    // failure alike.
    const bool written = pack->updateFromFolder(&from, &to, nullptr);
    pack->releaseRef();
    if (!written)
    {
        problem = kNotWritten.getText();
        return {};
    }
    return target.string();
}

void PContentArchiveUpdate::run()
{
    UFileSelector archiveChoice(UFileSelector::kOpenFile, kChooseArchiveTitle.getText(), nullptr);
    // A dialog left without a choice ends the command silently; alerts are kept for the outcome of
    // update().
    if (archiveChoice.run() < 1 || !archiveChoice.getResult(0)) return;
    const FNPath archive(*archiveChoice.getResult(0));
    // The folder dialog starts where the archive lies.
    std::string native;
    FNPath start(FPath::kFolder);
    const bool hasStart = archive.toNative(native) && !native.empty();
    if (hasStart)
        start = FNPath::fromNative(std::filesystem::path(native).parent_path().string(), FPath::kFolder);
    UFileSelector folderChoice(UFileSelector::kChooseFolder, kChooseFolderTitle.getText(),
                               hasStart ? &start : nullptr);
    if (folderChoice.run() < 1 || !folderChoice.getResult(0)) return;
    const FNPath folder(*folderChoice.getResult(0));
    std::u16string problem;
    // An empty path is the only sign of failure, and `problem` has been set whenever it comes
    // back.
    const std::string written = update(archive, folder, problem);
    if (written.empty())
        UAlert::showMessage(problem.c_str());
    else
        UAlert::showMessage(
            (std::u16string(kWritten.getText()) + u"\n" + contentArchiveWide(written)).c_str());
}

void PContentArchiveUpdate::startUp()
{
    // Neither lambda captures anything, so the handler depends on no object that could be gone
    // when it is called.
    PSingleActionCommand::add(
        gContentArchiveCommand, kCategory, kCommand, [] { return true; },
        [] { PContentArchiveUpdate::run(); });
}

void PContentArchiveUpdate::shutDown()
{
    PSingleActionCommand::take(gContentArchiveCommand);
}
