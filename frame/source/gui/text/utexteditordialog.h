#pragma once
// A modal dialog with a framed text editor view and OK and Cancel. The
// caller sets the font and the text, runs it, then reads isCancelled and
// getText.

#include "base/strings/vstring.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/ufont.h"

class UTextEditorView;

class UTextEditorDialog : public UModalDialog
{
    CM_DECLARE_CLASS_IDENTITY(UTextEditorDialog, UModalDialog)

    static constexpr int32 kMinimumWidth = 200;
    static constexpr int32 kMinimumHeight = 150;

    UTextEditorDialog(const Veltraxon::Rect& rect, const char16* title, int32 viewStyle);

    void setText(const char16* newText);
    void setFont(const UFont& newFont);
    // The view's text while shown; after OK, the text it held when OK was
    // pressed.
    const Veltraxon::String& getText();
    bool isCancelled() const { return cancelled; }
    UTextEditorView* getEditView() const { return editView; }

    // OK (tag 1) and Cancel (tag -1) end the run.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool attached(UView* parent) override;

private:
    void takeViewText();

    UTextEditorView* editView = nullptr;
    UFont font;
    Veltraxon::String text;
    bool cancelled = true;
};
