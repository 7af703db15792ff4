#pragma once
// The command page of a remote's setup: the controller of the template
// "HWRemoteCommandsSetup" (PRemoteSetupController), its three-column list of
// the remote's command buttons with the category and command each one runs
// (PCommandListDef), and the container that stacks a device's setup pages
// (PRemoteContainerView). The list edits the assignments stored in the
// preferences pool; the buttons take them up at the remote's next activation.

#include "gui/layout/urowcolumn.h"
#include "gui/values/fcontroller.h"
#include "gui/views/umatrixview.h"

class PRemote;
class UValueContainer;

class PRemoteSetupController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteSetupController, FController)

    static constexpr int32 kResetTag = 0x63727374; // 'crst'
    // The change told to the lists when every assignment was reset.
    static constexpr int32 kAssignmentsReset = 1;

    explicit PRemoteSetupController(PRemote* remote);
    PRemoteSetupController(const PRemoteSetupController& other);
    PRemoteSetupController& operator=(const PRemoteSetupController&) = delete;
    ~PRemoteSetupController() override;
    CmObject* clone() const override { return new PRemoteSetupController(*this); }

    // The reset button: after the alert's "Reset" every factory assignment.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "resetAssignment".
    UValue* findValue(const char8* name) override;
    // "commandMatrix": the assignment list on the node's rectangle.
    UView* createView(const char8* name, FViewNode* node) override;

    // The list on a frame (what "commandMatrix" builds).
    UMatrixView* createCommandMatrix(const URect& frame);
    // The column widths for a usable width: 4/14, 5/14 and 5/14 of it.
    static void columnWidths(int32 usable, int32 out[3]);

    PRemote* getRemote() const { return remote; }

private:
    PRemote* remote;
    UValueContainer* values;
};

class PCommandListDef : public UMatrixDef
{
    CM_DECLARE_CLASS_IDENTITY(PCommandListDef, UMatrixDef)

    PCommandListDef(PRemote* remote, PRemoteSetupController* controller);
    PCommandListDef(const PCommandListDef& other);
    PCommandListDef& operator=(const PCommandListDef&) = delete;
    ~PCommandListDef() override;
    CmObject* clone() const override { return new PCommandListDef(*this); }

    // The controller's reset redraws the whole list.
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override;
    bool cellClicked(const URect& cell, int32 column, int32 row, bool byKeyboard) override;
    bool getRowText(int32 row, Veltraxon::String& text) override;

    // What a cell shows: the button's name, the translated category and the
    // command's title; empty without a stored assignment.
    Veltraxon::String getCellText(int32 column, int32 row) const;
    // False for a row without a button.
    bool getRowName(int32 row, Veltraxon::String& name) const;

private:
    void chooseCategory(const URect& cell, int32 row);
    void chooseCommand(const URect& cell, int32 row);
    void redraw(int32 row);

    PRemote* remote;
    PRemoteSetupController* controller;
};

// A device's setup pages one above the other. It hears every page and
// passes their changes on; "Apply" goes to every page, the last first.
class PRemoteContainerView : public URowColumn
{
    CM_DECLARE_CLASS_IDENTITY(PRemoteContainerView, URowColumn)

    explicit PRemoteContainerView(const URect& frame);
    PRemoteContainerView(const PRemoteContainerView& other) : URowColumn(other) {}
    ~PRemoteContainerView() override;
    CmObject* clone() const override { return new PRemoteContainerView(*this); }

    bool addView(UView* view) override;
    bool removeView(UView* view) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
};
