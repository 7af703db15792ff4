// The create-media dialog's seam: the media layer installs the dialog.
#include "audio/plugins/presets/mediadialogs.h"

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

CreateMediaDialog::Runner& installedCreateRunner()
{
    static CreateMediaDialog::Runner runner = nullptr;
    return runner;
}

} // namespace

bool CreateMediaDialog::run(MediaBrowserConfiguration& configuration, std::string& chosen)
{
    // A path left in the caller's string by an earlier run must not count as a choice.
    chosen.clear();
    Runner runner = installedCreateRunner();
    // Three things make a success: a runner, its true answer and a path that is not empty. A
    // runner that answers true without a path is taken as cancelled.
    return runner && runner(configuration, chosen) && !chosen.empty();
}

QUIVRA_SEAM(createMediaDialogSetRunnerSeam, "CreateMediaDialog::setRunner", "orlin_media");

CreateMediaDialog::Runner CreateMediaDialog::setRunner(Runner runner)
{
    createMediaDialogSetRunnerSeam.setInstalled(runner != nullptr);
    // Read before the slot is overwritten, so that the caller can restore it.
    Runner before = installedCreateRunner();
    installedCreateRunner() = runner;
    return before;
}

} // namespace WzMedia
