#pragma once
// What the layers below the media browser use of it: the select and create
// dialogs, run by the runners the media layer installs at start-up, so that
// tests play the user.
//
// The media browser's controller is the media layer's
// (media/browser/mediabrowsercontroller.h).

#include "audio/media/filterdefaults.h"
#include "audio/media/mediabrowserconfiguration.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "base/object/cmref.h"
#include "base/object/fuid.h"
#include "base/values/ustringlistvalue.h"
#include "gui/values/fcontroller.h"

#include <string>
#include <utility>
#include <vector>

class FAttributes;
class FMessage;
class FFileType;
class FPath;
class FStream;
class IPreviewController;
class UValueContainer;
class URect;
class UView;
class FViewNode;

namespace WzMedia
{

class IMedium;

// Told of each file the user settles on while a select pop-up is open, so
// that the caller can try it at once.
class ISelectMediaClient
{
public:
    // The client uses the path; the caller keeps it.
    virtual void apply(FPath* path) = 0;
    // Undoes what was applied; answers 1 when something was undone.
    virtual uint8 reset() = 0;

protected:
    ~ISelectMediaClient() = default;
};

// The select dialogs' modes.
constexpr int32 kSelectModal = 0;
constexpr int32 kSelectPopup = 1;

// Shows a media browser over the configuration in a modal dialog or a pop-up
// (placed at the placement's top left, in screen coordinates; centred
// without one) and answers the chosen file's path, a new object the caller
// owns, or null when nothing was chosen. While the pop-up is open the
// configuration's client hears each file the user settles on. The call sets
// the configuration's flags and filter method; its client is the caller's
// again when it returns.
FPath* selectMedia(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement);
// The same with a browser that shows only the location tree.
FPath* selectLocation(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement);

// The media layer installs the dialogs at start-up; without them nothing is
// chosen. Tests play the user with runners of their own. Each setter answers
// the runner installed before.
using SelectRunner = FPath* (*)(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement);
SelectRunner setSelectMediaRunner(SelectRunner runner);
SelectRunner setSelectLocationRunner(SelectRunner runner);

// The modal create-media dialog: the user names a new medium in a save
// browser over the configuration and sees its attributes; the runner (the
// media layer's dialog, installed at start-up) answers the chosen native
// path, false for a cancelled dialog or when none is installed.
class CreateMediaDialog
{
public:
    using Runner = bool (*)(MediaBrowserConfiguration& configuration, std::string& chosen);
    static bool run(MediaBrowserConfiguration& configuration, std::string& chosen);
    // Answers the runner installed before.
    static Runner setRunner(Runner runner);
};

// The class identifier a preset file names; false when the file is missing or
// its header and chunk directory do not read.
bool readPresetClassId(const std::string& path, Veltraxon::FUID& classId);

} // namespace WzMedia
