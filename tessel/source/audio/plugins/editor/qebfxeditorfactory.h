#pragma once
// "QEBFXEditor" of the window manager: plug-in editor windows in workspaces
// and window layouts. A window is stored as the path of its plug-in device
// in the device tree ("PlugId") and its window state ("userState": 2 for a
// panel, else 1), followed by the window's own attributes; restoring finds
// the device again (by "plugNodeID", the path in its binary form, when a
// layout carries one), opens its editor and puts the window back where it
// was. A device that is gone restores no window.
//
// One factory lives for the run: the start-up record makes it (the window
// manager takes it into its list) and the end record takes it out.

#include "gui/windows/uwindowfactory.h"

class QebCtrlEffect;

class QEBFXEditorFactory : public UWindowFactory
{
    CM_DECLARE_CLASS_IDENTITY(QEBFXEditorFactory, UWindowFactory)

    static constexpr const char8* kFactoryID = "QEBFXEditor";
    // What "userState" holds when a layout has none: the device chooses.
    static constexpr int32 kDefaultUserState = 4;

    QEBFXEditorFactory() = default;
    CmObject* clone() const override { return nullptr; }

    const char8* getID() override { return kFactoryID; }
    // A window that shows a plug-in device's editor.
    bool ownsWindow(UWindow* window) override;
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    // The editor window of the device the state names, opened (or the open
    // one), restored and shown; null when the device or its window is gone.
    UWindow* openWindow(FAttributes* state, CmObject* context) override;
    // False for a window that is not a plug-in editor's.
    bool storeWindow(UWindow* window, FAttributes* state, CmObject* context) override;

    // The plug-in device an editor window shows; null for other windows.
    static QebCtrlEffect* deviceOf(UWindow* window);

    // The factory of the run (made by the start-up record); null before it
    // and after the end record.
    static QEBFXEditorFactory* instance();
    static void install();
    static void remove();
};
