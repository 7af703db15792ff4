#pragma once
// UDialogController runs a modal dialog whose content is a template of the
// skin's GUI description. A feature that needs a small dialog derives a
// controller, names the template, supplies the values its controls bind to
// and runs it: the base builds the template's view with the controller
// attached, wraps it in a modal dialog sized to the view, adds the standard
// buttons and the help button the template asks for, chooses the default
// control, centres the dialog and runs it.
//
// The values live in a container behind `findValue`, reachable by name and
// by index (the order they were added in, which is also their tag); a
// change of any of them reaches `valueChanged` with its index. Values the
// controller sets itself while handling a change are set quietly, so that
// their own change handling does not run in turn.

#include "base/strings/vstring.h"
#include "gui/values/fcontroller.h"
#include "gui/values/uvaluecontainer.h"

#include <string>

class UControl;
class UModalDialog;
class UScheme;
class UView;

class UDialogController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(UDialogController, FController)

    // The template's name (copied) and the scheme the template's view gets
    // as its own (null: inherited). The parent is not held.
    UDialogController(const char8* templateName, CmObject* parent = nullptr, UScheme* scheme = nullptr);
    // The template, the scheme and the parent; no values, no dialog.
    UDialogController(const UDialogController& other);
    UDialogController& operator=(const UDialogController&) = delete;
    CmObject* clone() const override { return new UDialogController(*this); }

    const char8* getDescriptionName() const { return templateName.empty() ? nullptr : templateName.c_str(); }
    CmObject* getParent() const { return parent; }
    UScheme* getScheme() const { return scheme; }

    // Operations added, in slot order, after the value lookup.
    // The value of that name; the container's values in the base.
    UValue* findValue(const char8* name) override;
    // Ends the running dialog's modal run; nothing outside a run.
    virtual void closeDialog();
    // The tag of the control that becomes the default (Return); negative:
    // none. 1 in the base.
    virtual int32 getDefaultControlTag() { return 1; }

    // Builds the template's view, wraps it in a dialog and runs it; nothing
    // without a template name or a template the description knows.
    void runDialog(int32 style, const char16* title);
    // runDialog, answered 0 when the dialog closed with OK and 1 otherwise
    // (also when nothing ran).
    tresult runModal(int32 style, const char16* title);
    // The view of the template built with this controller; the caller takes
    // it over. The views of named nodes stay the controller's own.
    UView* createView();
    using FController::createView;
    bool hasTemplate() const;
    // Depth first below the view: the first control with the tag.
    static UControl* findControl(UView* view, int32 tag);

    // The dialog that runs now, or null.
    UModalDialog* getDialog() const { return dialog; }
    const Veltraxon::String& getTitle() const { return title; }
    bool isRunning() const { return dialog != nullptr; }
    // The dialog's own exit: closeDialog, remembered.
    virtual void close();
    bool isClosed() const { return closed; }

    // ----- The values -----
    // Takes over the caller's reference and binds the value to the
    // controller; answers its index, or -1 (the value released) when the
    // name is taken or the value is null.
    int32 addValue(UValue* value, const char8* name);
    // -1 when no value has the name.
    int32 indexOf(const char8* name) const;
    UValue* getValueAt(int32 index) const { return values.getValueAt(index); }
    const char8* getValueName(int32 index) const { return values.getValueName(index); }
    int32 countValues() const { return values.countValues(); }
    UValueContainer& getValues() { return values; }
    // The change handling, by the index of the value that changed.
    virtual void valueChanged(int32 /*index*/, UValue* /*value*/) {}

    // A change notice of one of the values.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

protected:
    // Sets a value without telling anybody, the controller included.
    static void setQuietly(UValue* value, int32 number);
    static void setQuietly(UValue* value, float number);

private:
    std::string templateName;
    CmObject* parent = nullptr;
    UScheme* scheme = nullptr;
    UModalDialog* dialog = nullptr;
    UValueContainer values;
    Veltraxon::String title;
    int32 lastAnswer = -1;
    bool closed = false;
};
