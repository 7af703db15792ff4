#pragma once
// The project window's track area as the skin asks for it by name: the event
// area of a track list ("TrackEditArea") in the time editor's scroll view,
// which follows the ruler horizontally and the list's scroll value
// vertically, and the list's header column ("TrackControlList") in a scroll
// view of its own on the same vertical value, so that headers and rows
// scroll together.

#include "gui/graphics/urect.h"

class FViewNode;
class PArrangeController;
class PTrackList;
class UView;

namespace PArrangeEditArea
{

// The zoom slider at the foot of the event area's scroll-bar column.
constexpr int32 kZoomSliderHeight = 80;
// The track-memory buttons above it when the skin gives no "trackMemSize".
constexpr int32 kDefaultMemoryHeight = 16;

// The node's rectangle; without a height the list's rows' sum, 5 more with
// the option "separated".
URect listRect(FViewNode* node, PTrackList* list);

// A container of the node's rectangle holding the event area in a scroll
// view; the options "vScrollbar" and "zoomSlider" (both on when absent) add
// the vertical bar and, with both, the track-memory buttons and the zoom
// slider of the list's rows per track at the foot of the bar's column. The
// area is one of the controller's edit views and a viewer of it.
UView* create(PArrangeController& controller, PTrackList* list, FViewNode* node);

// The list's header column in a scroll view of the node's rectangle; the
// option "adjustHeight" makes the rows fill the visible height.
UView* createTrackControls(PTrackList* list, FViewNode* node);

} // namespace PArrangeEditArea
