#pragma once
// The arranger editor: a window of its own, owned by the project window of
// the track's project, that shows the skin's "PlayOrderTrackSettings" for
// one arranger track controller (the chain list, the range list, the chain
// menus and buttons and the repeat counter). At most one is open; the
// controller's "editSetting" opens and closes it, and closing it turns
// "editSetting" off.

#include "gui/views/ubaseview.h"

class PPlayRangeTrackController;
class UWindow;

class PPlayRangeTrackWindow : public UBaseView
{
    CM_DECLARE_CLASS_IDENTITY(PPlayRangeTrackWindow, UBaseView)

    static constexpr const char8* kTemplate = "PlayOrderTrackSettings";

    PPlayRangeTrackWindow(const PPlayRangeTrackWindow&) = delete;
    ~PPlayRangeTrackWindow() override;
    CmObject* clone() const override { return nullptr; }

    // The open editor to the front, else a new one for the controller (an
    // editor of another controller closes first).
    static void open(PPlayRangeTrackController* controller);
    // Closes the controller's editor; nothing when none is open.
    static void close(PPlayRangeTrackController* controller);
    // The open editor's window closed.
    static void editorClosed();
    // The open editor, or null.
    static PPlayRangeTrackWindow* getOpen() { return openEditor; }

    PPlayRangeTrackController* getTrackController() const { return trackController; }

private:
    explicit PPlayRangeTrackWindow(PPlayRangeTrackController* controller);

    PPlayRangeTrackController* trackController;
    static PPlayRangeTrackWindow* openEditor;
};
