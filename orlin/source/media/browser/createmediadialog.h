#pragma once
// The create-media dialog: a media browser in save form where the user picks
// a folder in the location tree and types the new medium's file name in the
// inspector, which shows the attributes the medium gets. The saving code
// below reaches it through CreateMediaDialog's runner, installed at start-up.

#include "base/object/ftypes.h"

class FPath;

namespace WzMedia
{

class MediaBrowserConfiguration;

// The path for the new medium (the configuration's attribute set, shown in
// the inspector), a new object the caller owns; null without a configuration
// or attribute set, or when the user cancels. With a path, the set's
// "FileName" is the path's leaf name; a cancel leaves the set as it was. An
// existing file is overwritten only when the user says so.
FPath* runCreateMediaDialog(MediaBrowserConfiguration* configuration);

namespace CreateMediaDialogs
{
static constexpr const char8* kTemplate = "CreateMediaDialog";
// Start-up: CreateMediaDialog's runner.
void install();
} // namespace CreateMediaDialogs

} // namespace WzMedia
