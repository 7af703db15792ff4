#pragma once
// The select dialogs: a media browser in a modal dialog or a pop-up that
// answers the file the user chose (WzMedia::selectMedia, and
// WzMedia::selectLocation with only the location tree). The layers below
// reach them through the runners installed at start-up.
//
// While the dialog runs, the configuration's client is an ApplyClientState
// in front of the caller's client, which hears each settled file 500 ms
// late. The caller's own client is back in the configuration when the call
// returns, on every path: the state goes with the call.

#include "base/object/ftypes.h"

#include <functional>

class FPath;
class URect;
class UWindow;

namespace WzMedia
{

class MediaBrowserConfiguration;

class SelectDialogs
{
public:
    // The dialogs' templates.
    static constexpr const char8* kSelectTemplate = "SelectDialog";
    static constexpr const char8* kFixedPositionTemplate = "SelectDialogFixedPosition";
    static constexpr const char8* kTreeOnlyTemplate = "TreeOnlyDialog";
    // The modal dialogs' standard dialog style.
    static constexpr int32 kModalStyle = 0x2001;

    static FPath* selectMedia(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement);
    static FPath* selectLocation(MediaBrowserConfiguration* configuration, int32 mode, const URect* placement);

    // Tests: plays the user in place of the pop-up's event loop, with the
    // pop-up shown; it should close it. Empty removes it. Answers the one
    // installed before.
    using PopupRunner = std::function<void(UWindow& popup)>;
    static PopupRunner setPopupRunner(PopupRunner runner);

    // Start-up: the runners of the layers below.
    static void install();
};

} // namespace WzMedia
