#pragma once
// The project window until the real one exists: a plain document window that
// shows one project document, titled with the project's name. The window
// holds the document; when the window goes it tells the application
// ("OnCloseProjectWindow" with the document under "Project", so the project
// is remembered as the last one) and lets the document go, which takes the
// project out of the project list.
//
// `createProjectWindow` is the factory the start-up registers for the
// project document's class ("PArrangement") in the context "ProjectWindow".

#include "gui/windows/udocwindow.h"

class CmObject;
class PArrangement;

class PProjectWindowStandIn : public UDocWindow
{
    CM_DECLARE_CLASS_IDENTITY(PProjectWindowStandIn, UDocWindow)

    // Takes a reference to the document.
    explicit PProjectWindowStandIn(PArrangement* document);
    ~PProjectWindowStandIn() override;
    CmObject* clone() const override { return nullptr; }

    PArrangement* getDocument() const { return document; }
    // "Initialization Complete" is counted (tests); everything else as a
    // document window answers it.
    bool notify(FMessage& message) override;
    int32 getInitializationCompleteCount() const { return initialized; }

    void dispose() override;

private:
    // Tells the application "OnCloseProjectWindow" and lets the document go.
    void releaseDocument();

    PArrangement* document = nullptr;
    int32 initialized = 0;
};

// The window for a project document, or null for any other object.
CmObject* createProjectWindow(CmObject* object, CmObject* argument);
