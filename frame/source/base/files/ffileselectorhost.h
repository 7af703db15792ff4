#pragma once
// The file and folder choices of the layers below the GUI. The native file
// system's dialogs describe what to ask in a request; the GUI's file selector
// answers it, installed as the presenter at start-up. While no GUI runs (the
// base and storage tests, command-line tools) every request is cancelled, so
// nothing is chosen unasked.

#include "base/containers/cmarray.h"

class CmContainer;
class FPath;

class FFileSelectorHost
{
public:
    // The kinds of choice: open one file, open several, save one, choose a
    // folder, choose a folder that need not exist yet.
    enum Kind
    {
        kOpenFile = 0,
        kOpenFiles = 1,
        kSaveFile = 2,
        kChooseFolder = 3,
        kNewFolder = 4
    };

    // What the dialog is asked to show; every pointer may be null and none is
    // held beyond the call.
    struct Request
    {
        int32 kind = kOpenFile;
        const char16* prompt = nullptr;
        // FFileType objects.
        CmContainer* types = nullptr;
        int32 typeIndex = 0;
        FPath* start = nullptr;
        // The window to attach the dialog to.
        CmObject* window = nullptr;
        // The caller's custom object and its number.
        CmObject* object = nullptr;
        int32 number = 0;
        // The view shown inside the dialog.
        CmObject* accessory = nullptr;
    };

    // What the user did: the chosen paths in order (the array owns them) and
    // the type index selected at the end (preset to the requested one). No
    // path: cancelled.
    struct Answer
    {
        Answer() { paths.ownership = 1; }
        CmArray paths;
        int32 typeIndex = 0;
    };

    using Presenter = void (*)(const Request& request, Answer& answer);

    // Asks the presenter; the number of chosen paths, 0 when cancelled.
    static int32 run(const Request& request, Answer& answer);
    // Installs the presenter (null: every request is cancelled); answers the
    // one installed before.
    static Presenter setPresenter(Presenter presenter);
    static Presenter getPresenter();
};
