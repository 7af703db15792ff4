#pragma once
// The open-options dialog: the recent documents in a list, and buttons to
// open the selected one, another file, or a new document. It answers the
// application through the message "StartupAction" (posted one delivery pass
// later, so that the dialog is gone first): "Type" 1 with the "Path" chosen
// (none: the open dialog), 0 for a new document, and 2 when it goes, which
// in start mode 1 brings it back while no document is open.

#include "gui/dialogs/umodaldialog.h"

class FNPath;
class UStringList;
class UTextButton;
class UValue;

class GOpenDocumentOptions : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(GOpenDocumentOptions, UModalDialog)

    static constexpr int32 kWidth = 400;
    static constexpr int32 kHeight = 200;
    static constexpr int32 kOpenSelectionTag = 1;
    static constexpr int32 kOpenOtherTag = 101;
    static constexpr int32 kNewProjectTag = 100;
    static constexpr int32 kQuitTag = -1;

    GOpenDocumentOptions();
    ~GOpenDocumentOptions() override;
    CmObject* clone() const override { return nullptr; }

    // Whether a dialog exists now.
    static bool exists();

    void update(CmObject* sender, int32 code) override;
    using UModalDialog::update;
    // Shown, it takes the keyboard focus into its window.
    bool show() override;
    bool onKeyDown(const UKeyCode& key) override;
    // Closed without a choice (its window's close box, Escape) at the
    // program's start, the dialog quits as its Quit button does: the program
    // has no window to go on with.
    bool close() override;

    UStringList* getList() const { return list; }
    UTextButton* getButton(int32 tag) const;
    // Whether the list shows full paths (two entries share a leaf name).
    bool showsFullPaths() const { return fullPaths; }

private:
    void post(int32 type, const FNPath* path);

    UStringList* list = nullptr;
    UValue* values[4] = {};
    UTextButton* buttons[4] = {};
    bool fullPaths = false;
    bool chosen = false;
};
