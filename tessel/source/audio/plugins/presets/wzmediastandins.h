#pragma once
// What the plug-in presets use of the media browser, standing in until the
// media browser exists. The select dialog hands the user's choices to a
// replaceable runner, so that tests play the user. The program's runner is the open-file dialog over the
// configuration's folder and file type; with none every browse is cancelled.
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
class UView;
class FViewNode;

namespace WzMedia
{

class IMedium;

// Told of every medium the user selects while the select dialog runs.
class ISelectMediaClient
{
public:
    virtual void select(const std::string& path) = 0;
    // The dialog was cancelled after selections: undo what they did.
    virtual void revert() {}

protected:
    ~ISelectMediaClient() = default;
};

// The modal select dialog.
class SelectMediaDialog
{
public:
    // A screen position; none for the browser's own.
    struct Position
    {
        int32 x = 0;
        int32 y = 0;
    };
    // Plays the user: calls `client.select` for each preset browsed, then
    // answers true with the chosen path, or false for a cancelled browse.
    using Runner = bool (*)(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                            const Position* position, std::string& chosen);

    static bool run(MediaBrowserConfiguration& configuration, ISelectMediaClient& client,
                    const Position* position, std::string& chosen);
    // Answers the runner installed before.
    static Runner setRunner(Runner runner);
};

// The modal create-media dialog: the user names a new medium in the
// configuration's folder and edits its attributes; the runner plays the user
// and answers the chosen native path, false for a cancelled dialog. The
// program's runner is the save-file dialog over the folder and file type.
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
