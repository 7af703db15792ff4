#pragma once
// The windows browser: the open windows as a tree under the desktop (each
// window with its child windows), and buttons that activate, minimize,
// restore or close the selected ones, them with their children
// ("Cascaded"), or all. It comes as a modal dialog and as a document window
// ("GWindowsBrowserWindow", which the windows menu looks for), both titled
// "Windows". The tree is rebuilt whenever the desktop reports a change.

#include "gui/dialogs/umodaldialog.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/windows/udocwindow.h"

#include <vector>

class GTreeView;
class UStringListValue;
class UWindow;

class GWindowsInformer : public GTreeInformer
{
    CM_DECLARE_CLASS_NO_RECORD(GWindowsInformer, GTreeInformer)

    static constexpr uint32 kInformerStyle = 3;

    // The tree over the desktop (made when none exists yet), all open; the
    // informer depends on the desktop.
    GWindowsInformer();
    // The flags and style only: a copy serves no tree and hears no desktop.
    GWindowsInformer(const GWindowsInformer& other) : GTreeInformer(other) {}
    ~GWindowsInformer() override;

    // Any message of the desktop rebuilds the tree and clears the viewers'
    // selections.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    const char16* getTitle(CmObject* object) override;
    int32 getObjectIcon(CmObject* object, bool open, UBitmap*& icon) override;
    // A double click on a window brings it to the front and focuses the
    // first viewer of the tree.
    bool onCellClick(GTreeEntry* entry, const URect& cell, int32 column, GTreeViewerBase* viewer,
                     int32 flags) override;
    bool isFolder(CmObject* object, GTreeEntry* parent) override;
    // The desktop's top windows, or a window's child windows, in order.
    bool getSubObjects(CmObject* object, CmContainer& list, int32& options) override;

    void rebuild();
    // Every window of the tree, depth first (the desktop left out).
    void collectWindows(std::vector<UWindow*>& out);

private:
    CmObject* desktop = nullptr;
};

class GWindowsBrowserView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(GWindowsBrowserView, UView)

    static constexpr int32 kMinimizeTag = 1000;
    static constexpr int32 kRestoreTag = 1001;
    static constexpr int32 kCloseWindowsTag = 1002;
    static constexpr int32 kCascadeTag = 1003;
    static constexpr int32 kActivateTag = 1004;
    static constexpr int32 kTreeStyle = 1082;
    // Modes of the mode control.
    static constexpr int32 kSelected = 0;
    static constexpr int32 kCascaded = 1;
    static constexpr int32 kAll = 2;

    explicit GWindowsBrowserView(const URect& frame);
    GWindowsBrowserView(const GWindowsBrowserView&) = delete;
    ~GWindowsBrowserView() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    GWindowsInformer* getInformer() const { return informer; }
    GTreeView* getTreeView() const { return treeView; }
    UStringListValue* getModeValue() const { return modeValue; }
    int32 getMode() const;
    void setMode(int32 mode);
    // The selected windows of the tree, in row order.
    void collectSelected(std::vector<UWindow*>& out);
    // The actions of the buttons (tags 1000-1004).
    void act(int32 tag, int32 value);
    // The buttons' column width: 1.5 times the scheme's button width.
    static int32 buttonWidth();

private:
    GWindowsInformer* informer = nullptr;
    GTreeView* treeView = nullptr;
    UStringListValue* modeValue = nullptr;
};

class GWindowsBrowserDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(GWindowsBrowserDialog, UModalDialog)

    static constexpr int32 kDialogStyle = 8192;

    GWindowsBrowserDialog();
    CmObject* clone() const override { return nullptr; }
    // OK posts "Activate" to the first selected window and closes; Cancel closes.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    GWindowsBrowserView* getBrowserView() const { return view; }

    // The windows menu's browser where no document window is wanted.
    static void run();

private:
    GWindowsBrowserView* view = nullptr;
};

class GWindowsBrowserWindow : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(GWindowsBrowserWindow, UDocWindow)

    static constexpr int32 kWindowStyle = 0x420F3;
    static constexpr const char8* kSettingsGroup = "GWindowsBrowser";

    // Placed from the settings: centred while "XPos" is -1.
    GWindowsBrowserWindow();
    // Stores the position and size.
    ~GWindowsBrowserWindow() override;
    CmObject* clone() const override { return nullptr; }
    // OK and Cancel ask the window to close.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    GWindowsBrowserView* getBrowserView() const { return view; }

    // Stores the settings now (the destructor does it too).
    void storePlacement();
    // Opens a new browser window in the document plane.
    static GWindowsBrowserWindow* open();

private:
    GWindowsBrowserView* view = nullptr;
};
