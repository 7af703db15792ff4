// The create-media dialog of the media browser stand-in.
#include "audio/plugins/presets/wzmediastandins.h"

#include "audio/media/pattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/object/fseam.h"
#include "gui/files/ufileselector.h"

#include <string>

namespace WzMedia
{

namespace
{

// Until the media browser exists the program names new media with the
// save-file dialog over the configuration's folder and file type.
bool runSaveFileDialog(MediaBrowserConfiguration& configuration, std::string& chosen)
{
    auto* types = new CmArray;
    // The array owns the copy of the file type; the configuration keeps its own.
    types->ownership = 1;
    if (configuration.fileType) types->add(new FFileType(*configuration.fileType));
    FNPath start = FNPath::fromNative(configuration.folder, FPath::kFolder);
    Veltraxon::String title(configuration.windowTitle.c_str());
    // An empty folder gives the selector no start path at all.
    UFileSelector selector(UFileSelector::kSaveFile, title.text16(), types, 0,
                           configuration.folder.empty() ? nullptr : &start);
    types->release();
    if (selector.run() < 1) return false;
    FPath* path = selector.getResult(0);
    std::string native;
    // A result that is no FNPath, or has no native text, counts as cancelled, and `chosen` stays
    // untouched.
    if (!path || !path->isA("FNPath") || !static_cast<FNPath*>(path)->toNative(native) || native.empty())
        return false;
    chosen = native;
    return true;
}

// The static is made on the first call, so the order in which files initialise does not matter.
// The reference lets setRunner replace it.
CreateMediaDialog::Runner& installedCreateRunner()
{
    static CreateMediaDialog::Runner runner = &runSaveFileDialog;
    return runner;
}

} // namespace

// Clearing `chosen` first keeps an old path from passing as a choice; a runner that answers true
// with an empty path still counts as cancelled.
bool CreateMediaDialog::run(MediaBrowserConfiguration& configuration, std::string& chosen)
{
    chosen.clear();
    Runner runner = installedCreateRunner();
    return runner && runner(configuration, chosen) && !chosen.empty();
}

QUIVRA_OPTIONAL_SEAM(createMediaDialogSetRunnerSeam, "CreateMediaDialog::setRunner", "orlin_media");

// With a null runner every run answers false. Pass the answer back in to restore the runner from
// before.
CreateMediaDialog::Runner CreateMediaDialog::setRunner(Runner runner)
{
    createMediaDialogSetRunnerSeam.setInstalled(runner != nullptr);
    Runner before = installedCreateRunner();
    installedCreateRunner() = runner;
    return before;
}

} // namespace WzMedia
