#pragma once
// The product's application object. It names the program and its settings
// folder and owns the program-wide singletons, which its constructor makes
// before any start-up record runs, in this order: the studio (every device
// of the program lives in it), the global transport, the project list, a
// worker thread and the icon dictionary. The initialisers then find the
// studio and add their devices to it: the audio driver manager, the
// transport device, the mixer device with its engine, the deck.
//
// The first start-up step reads the defaults pool, where the device setup
// lives. The second loads the studio's device list and starts its devices,
// so that the driver manager opens the device the setup names (the null
// device when it names none, or one that is gone) and the engine runs on
// it; it then opens one empty document window titled with the program's
// name, until the project window exists.
//
// The destructor suspends the engine and tears the singletons down in the
// reverse of what leans on what: the defaults pool is closed, the studio
// stops its devices (the driver's thread, the engine's workers and the
// preload threads end with them) and goes, the worker thread stops, then
// the metronome goes, the MIDI outputs' sender thread ends, the transport
// goes and last the icon dictionary. The
// layers' terminators run after it, from the framework's part.
//
// run is the whole life of the program (see UApplication); quivraMain is the
// program entry around it.

#include "gui/application/gapplication.h"

namespace Platform
{
class Display;
}

class FWorkerThread;
class PStudio;
class TGTransport;
class UIconDict;

class PTesselApplication : public GApplication
{
    CM_DECLARE_CLASS_IDENTITY(PTesselApplication, GApplication)

    static constexpr const char16* kName = u"Quivra";
    // The product's settings folder (below $XDG_CONFIG_HOME).
    static constexpr const char* kSettingsFolderName = "Quivra";
    // The rate the audio device is asked for at start-up; a driver that
    // refuses it keeps its own.
    static constexpr double kStartSampleRate = 44100.0;
    // The version texts and the build date the splash and the about box show.
    static constexpr const char16* kVersionText = u"Version 2.0.0";
    static constexpr const char16* kBuildText = u"449";
    static constexpr const char16* kBuildDate = u"Sep 17 2008";
    // The splash's picture ("bmp01000.png" in the Resources beside the
    // program, drawn at build time) and the tops of its two lines.
    static constexpr int32 kSplashPicture = 1000;
    static constexpr int32 kStatusLineTop = 225;
    static constexpr int32 kVersionLineTop = 245;

    PTesselApplication();
    ~PTesselApplication() override;
    CmObject* clone() const override { return nullptr; }

    // The pre-initialisers, then the defaults pool is read.
    bool initialize() override;
    // The devices, then the framework's second step and the first window.
    void startUp() override;
    // Projects are no documents yet: the first window stands for one. A new
    // document opens it when it is not open, and while it is open the
    // start-up action and the open-options dialog leave the user alone.
    GDocument* newDocument(int32 flags) override;
    bool hasOpenDocument() const override;
    // The application's scheme as the current and application scheme, a
    // system scheme for the dialogs.
    bool createSchemes() override;
    // The framework's menus, with the recent projects below Open.
    UMenuBar* createMenuBar() override;
    // The "MIDI" menu with the functions of the MIDI edit methods.
    void addMidiMenu(UMenuBar* bar);

    // The splash (once): the picture with the version line and, above it,
    // "Initializing Quivra...", the status line the start-up steps write to;
    // without the picture the name stands in a plain frame. The about box:
    // the program's name and the version, build and date in the about
    // dialog, dragged while the button is held, closed by a click.
    void showSplash(bool splash) override;

    // The first document window; null before startUp and after it closed.
    class UWindow* getFirstWindow() const;

private:
    void openFirstWindow();
    void makeSingletons();
    void startDevices();
    void releaseSingletons();

    class UDocWindow* firstWindow = nullptr;
    PStudio* studio = nullptr;
    TGTransport* transport = nullptr;
    FWorkerThread* worker = nullptr;
    UIconDict* iconDict = nullptr;
};

// The program: blocks the termination signals, connects the display (the X
// server of DISPLAY, or `display` when given: tests pass a headless one), runs
// the application and ends it. Answers the exit status: 0, or 1 when the
// display cannot be opened or the start failed.
int quivraMain(int argc, char** argv, Platform::Display* display = nullptr);
