#pragma once
// PInspectorCommandsHandler, the inspector panel's entry in the command
// manager's handlers: it opens a section named by a key command "Open <name>
// ID <identifier>" of the "Inspector" category, as long as the panel shows
// an object of the active project. The identifier is the section's state
// name.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"

class PInspectorInfoView;

class PInspectorCommandsHandler : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PInspectorCommandsHandler, CmObject)

    // Enters itself in the command manager's handlers; leaves at the end.
    explicit PInspectorCommandsHandler(PInspectorInfoView* panel);
    PInspectorCommandsHandler(const PInspectorCommandsHandler&) = delete;
    PInspectorCommandsHandler& operator=(const PInspectorCommandsHandler&) = delete;
    ~PInspectorCommandsHandler() override;
    CmObject* clone() const override { return nullptr; }

    bool notify(FMessage& message) override;

    // The section name between "Open " and the last " ID", and the
    // identifier after it; false for a name of another form.
    static bool parseOpenCommand(const char8* name, Veltraxon::String& section,
                                 Veltraxon::String& identifier);
    // Whether the panel shows an object of the active project.
    bool inspectsActiveProject() const;

private:
    PInspectorInfoView* panel;
};
