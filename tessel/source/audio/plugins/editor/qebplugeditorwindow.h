#pragma once
// The window a plug-in's editor opens in. Plug-in hosting keeps an open
// editor as a record on the device (`QebEditorWindow`); while the record
// lives, one of these windows shows the editor's frame. Closing the window
// closes the device's editor; closing the editor closes the window.

#include "gui/views/uwindow.h"

class QebCtrlEffect;
class QebEditorWindow;

class QebPlugEditorWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(QebPlugEditorWindow, UWindow)

public:
    // The window shown for a record: the editor's frame in a window of its
    // size, the generic editor for a device without a view of its own. Null
    // when the plug-in's view makes no frame.
    static QebPlugEditorWindow* open(QebCtrlEffect& device, QebEditorWindow& record);
    // The window of a record; null when none shows.
    static QebPlugEditorWindow* find(const QebEditorWindow* record);
    // The start-up record's work: the device's editor records show windows.
    static void install();

    QebPlugEditorWindow(QebCtrlEffect* device, const QebEditorWindow* record, const Veltraxon::Rect& frame,
                        const char16* title);
    QebPlugEditorWindow(const QebPlugEditorWindow&) = delete;
    QebPlugEditorWindow& operator=(const QebPlugEditorWindow&) = delete;

    // The device's editor closes first, and with it the record.
    bool close() override;

    UView* getEditorView() const { return editorView; }
    // The device whose editor the window shows; null once it let go.
    QebCtrlEffect* getDevice() const { return device; }

private:
    static void present(QebCtrlEffect& device, QebEditorWindow& record, bool open);

    QebCtrlEffect* device;
    const QebEditorWindow* record;
    UView* editorView = nullptr;
};
