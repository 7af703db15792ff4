#include "app/project/pprojectactivation.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "model/project/ppool.h"

#include <string>

namespace
{

const UTranslatedString kActivationMissingMedia(PProjectActivation::kMissingMediaAlert);

std::u16string activationName(const FPath& path)
{
    Veltraxon::String name(path.getName());
    name.toWideString();
    return std::u16string(name.text16() ? name.text16() : u"");
}

// The name of the folder that holds the path.
std::u16string activationFolderName(const FPath& path)
{
    auto* folder = static_cast<FPath*>(path.clone());
    const bool up = folder->ascend();
    std::u16string name = up ? activationName(*folder) : std::u16string();
    folder->releaseRef();
    return name;
}

} // namespace

bool PProjectActivation::relinkMissingMedia(PPool& pool, const std::function<void()>& beforeAlert)
{
    pool.refresh();
    if (pool.countMissingFiles() == 0) return true;
    if (beforeAlert) beforeAlert();
    FPath* audio = pool.getAudioFolder();
    if (audio)
    {
        const std::u16string audioName = activationName(*audio);
        FNFileSystem* files = FNFileSystem::instance();
        for (int32 index = pool.countMissingFiles() - 1; index >= 0; --index)
        {
            FPath* gone = pool.getMissingFile(index);
            if (!gone || activationFolderName(*gone) != audioName) continue;
            auto* found = static_cast<FPath*>(audio->clone());
            found->descend(activationName(*gone).c_str(), FPath::kFile);
            if (files && files->exists(found))
            {
                found->setFileType(gone->getFileType());
                pool.relinkMissingFile(index, found);
            }
            found->releaseRef();
        }
        audio->releaseRef();
    }
    if (pool.countMissingFiles() == 0) return true;
    UAlert::showMessage(kActivationMissingMedia.getText());
    return false;
}
