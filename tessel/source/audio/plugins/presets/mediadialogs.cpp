/*
 * Passes the select dialogs on to whichever runners are installed, and reads the class identifier
 * out of a preset file. Each dialog has one slot for its runner, which the setter fills and the
 * select call reads; an empty slot means that nothing is chosen.
 */
#include "audio/plugins/presets/mediadialogs.h"

#include "audio/media/icontentlocations.h"
#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"

#include "audio/plugins/interface/qebpresetfile.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/strings/utf8text.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "gui/description/fviewnode.h"
#include "gui/files/ufileselector.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uview.h"
#include "storage/xml/fxmlarchive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace WzMedia
{

namespace
{


SelectRunner& installedSelectMediaRunner()
{
    // Local to the function, so that the slot exists before a setter called during static
    // initialisation uses it. The reference lets the setter write what selectMedia reads.
    static SelectRunner runner = nullptr;
    return runner;
}

SelectRunner& installedSelectLocationRunner()
{
    static SelectRunner runner = nullptr;
    return runner;
}

} // namespace

FPath* selectMedia(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement)
{
    SelectRunner runner = installedSelectMediaRunner();
    // A missing runner or configuration gives null, which callers already treat as a cancelled
    // dialog.
    return runner && configuration ? runner(configuration, mode, placement) : nullptr;
}

FPath* selectLocation(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement)
{
    SelectRunner runner = installedSelectLocationRunner();
    return runner && configuration ? runner(configuration, mode, placement) : nullptr;
}

QUIVRA_SEAM(selectMediaRunnerSeam, "WzMedia::setSelectMediaRunner", "orlin_media");
QUIVRA_SEAM(selectLocationRunnerSeam, "WzMedia::setSelectLocationRunner", "orlin_media");

SelectRunner setSelectMediaRunner(SelectRunner runner)
{
    selectMediaRunnerSeam.setInstalled(runner != nullptr);
    // The exchange answers the runner replaced, so that a test can put it back afterwards.
    return std::exchange(installedSelectMediaRunner(), runner);
}

SelectRunner setSelectLocationRunner(SelectRunner runner)
{
    selectLocationRunnerSeam.setInstalled(runner != nullptr);
    return std::exchange(installedSelectLocationRunner(), runner);
}

bool readPresetClassId(const std::string& path, Veltraxon::FUID& classId)
{
    // The preset file's own directory reader: a file that does not read as a
    // preset is not listed.
    Veltraxon::IBStream* stream = Veltraxon::Qeb::FileStream::open(path.c_str(), "rb");
    if (!stream) return false;
    bool read = false;
    {
        // The inner block ends the reader's life before the stream it reads from is released.
        Veltraxon::Qeb::PresetFile file(stream);
        read = file.readChunkDirectory();
        // Written only after a successful read: on failure the caller's identifier keeps its old
        // value.
        if (read) classId = file.getClassID();
    }
    stream->release();
    return read;
}

} // namespace WzMedia
