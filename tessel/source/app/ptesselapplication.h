#pragma once
// The product's application object, in its least form until the project
// window exists: it names the program and its settings folder, and its
// second start-up step opens one empty document window titled with the
// program's name. run is the whole life of the program (see
// UApplication); quivraMain is the program entry around it.

#include "gui/application/uapplication.h"

namespace Platform
{
class Display;
}

class PTesselApplication : public UApplication
{
    CM_DECLARE_CLASS_IDENTITY(PTesselApplication, UApplication)

    static constexpr const char16* kName = u"Quivra";
    // The product's settings folder (below $XDG_CONFIG_HOME).
    static constexpr const char* kSettingsFolderName = "Quivra";

    PTesselApplication();
    CmObject* clone() const override { return nullptr; }

    void startUp() override;
    // "CreateAutomation" (a device node asks for an automation lane) goes to
    // createAutomation; the rest as the framework answers it.
    bool notify(FMessage& message) override;
    // Nothing creates automation lanes yet: false.
    virtual bool createAutomation(CmObject* deviceNode);

    // The first document window; null before startUp and after it closed.
    class UWindow* getFirstWindow() const;

private:
    class UDocWindow* firstWindow = nullptr;
};

// The program: blocks the termination signals, connects the display (the X
// server of DISPLAY, or `display` when given: tests pass a headless one), runs
// the application and ends it. Answers the exit status: 0, or 1 when the
// display cannot be opened or the start failed.
int quivraMain(int argc, char** argv, Platform::Display* display = nullptr);
