#pragma once
// UDialogController: the controller of a dialog built from a named GUI
// description, standing in until the window layer exists. It holds the
// dialog's values, reachable by name and by index (the order they were added
// in, which is also their tag); a change of any of them reaches
// `valueChanged` with its index. The modal run shows the description as a
// standard dialog (UStandardDialog::runModal) and lasts until it closes;
// `close` is what the dialog's own exit does.
//
// Values the controller sets itself while handling a change are set
// quietly, so that their own change handling does not run in turn.

#include "base/strings/vstring.h"
#include "gui/values/uvaluecontainer.h"

#include <string>

class UDialogController : public UValueContainer
{
    CM_DECLARE_CLASS_IDENTITY(UDialogController, UValueContainer)

    // The description's name; the parent is not held.
    UDialogController(const char8* descriptionName, CmObject* parent);
    UDialogController(const UDialogController&) = delete;
    UDialogController& operator=(const UDialogController&) = delete;
    // Dialogs are not copied.
    CmObject* clone() const override { return nullptr; }

    const char8* getDescriptionName() const { return descriptionName.c_str(); }
    CmObject* getParent() const { return parent; }

    // Takes over the caller's reference and binds the value to the
    // controller; answers its index, or -1 (the value released) when the
    // name is taken or the value is null.
    int32 addValue(UValue* value, const char8* name);
    // -1 when no value has the name.
    int32 indexOf(const char8* name) const;

    // The change handling, by the index of the value that changed.
    virtual void valueChanged(int32 /*index*/, UValue* /*value*/) {}

    // 0 when the user confirmed, 1 when the dialog was cancelled. The title
    // is kept for the run's duration and after it.
    tresult runModal(int32 flags, const char16* title);
    const Veltraxon::String& getTitle() const { return title; }
    bool isRunning() const { return running; }
    // Ends the dialog (its exit button): the running dialog's window closes,
    // which ends the run, not confirmed.
    virtual void close();
    bool isClosed() const { return closed; }

    // A change notice of one of the values.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

protected:
    // Sets a value without telling anybody, the controller included.
    static void setQuietly(UValue* value, int32 number);
    static void setQuietly(UValue* value, float number);

private:
    std::string descriptionName;
    CmObject* parent;
    Veltraxon::String title;
    bool running = false;
    bool closed = false;
};
