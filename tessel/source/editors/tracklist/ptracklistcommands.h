#pragma once
// The commands of a whole track list: vertical zoom of the tracks, folding,
// stepping the track selection, duplicating tracks, the track toggles (solo,
// mute, record enable, monitor) and steps of track parameters, switching
// tracks between their track view and their in-track editor, and the
// brackets of interactive height changes.
//
// PTrackList lives in the model and cannot know the views, controllers and
// windows these commands need; its notify hands them here through the hook
// that `install` sets at start-up. Answers: 0 not handled, 1 handled (for a
// query: available), -1 not possible, 2 for "AllowSoloSync".
//
// Commands that change many heights lock the window's drawing, let the
// entries change their heights quietly and lay the list out once at the end.

#include "base/object/ftypes.h"

class CmContainer;
class FMessage;
class GAction;
class MTrackEvent;
class PTrackList;
class PTrackListEntry;
class UScrollView;
class UWindow;

class PTrackListCommands
{
public:
    // Installs `notify` as the track lists' command hook.
    static void install();

    static int32 notify(PTrackList& list, FMessage& message);
    // "Interpret" (asking false) and "CanInterpret" (asking true) of one action.
    static int32 interpret(PTrackList& list, GAction& action, bool asking);

    enum class ZoomMode
    {
        kIn,
        kOut,
        kExclusive,
    };
    static void zoomStep(PTrackList& list, ZoomMode mode, bool selectedOnly);
    static int32 setAllRows(PTrackList& list, int32 rows, bool enlarge);
    // `all` fits every entry (Zoom Tracks Full: scrolled to the top).
    static int32 fitTracks(PTrackList& list, int32 count, bool all);
    static int32 toggleTrackParameter(PTrackList& list, FMessage& command, const char8* name, bool asking);
    static int32 stepTrackParameter(PTrackList& list, const char8* parameter, const char16* title,
                                    bool firstOnly, bool step, bool asking);
    static int32 editInPlace(PTrackList& list, CmContainer* tracks, bool asking);
    static int32 setTrackEditMode(PTrackList& list, CmContainer* tracks, int16 state, bool selectedOnly);
    static int32 duplicateSelectedTracks(PTrackList& list, bool asking);
    static int32 stepSelection(PTrackList& list, int32 direction, bool add, bool asking);
    static int32 toggleFolding(PTrackList& list, bool asking);
    enum class Folding
    {
        kFold,
        kUnfold,
        kToggle,
    };
    static int32 setFolding(PTrackList& list, Folding mode, bool asking);

    // The list's window, its scroll view and whether a track can be
    // duplicated.
    static UWindow* windowOf(PTrackList& list);
    static UScrollView* scrollViewOf(PTrackList& list);
    static bool canDuplicate(PTrackList& list, MTrackEvent* track);
    // Hands the window's zoom to its time edit controller's history.
    static void recordZoom(PTrackList& list);
};
