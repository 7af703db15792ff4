#pragma once
// The file selector, standing in until the GUI layer exists: it shows no dialog.
//
// `run` hands what the dialog would show (kind, prompt, file types, the
// preselected type, the start path, window and object) to a replaceable
// runner, which answers the chosen paths and the type selected when the
// dialog closed. Tests install a runner to play the user; without one every
// dialog is cancelled.

#include "base/containers/cmarray.h"
#include "base/strings/vstring.h"

class CmContainer;
class FPath;

class UFileSelector
{
public:
    enum Kind
    {
        kOpenFile = 0,
        kOpenFiles = 1,
        kSaveFile = 2,
        kChooseFolder = 3,
        kNewFolder = 4
    };

    // What the dialog is asked to show; every pointer may be null.
    struct Request
    {
        int32 kind = kOpenFile;
        const char16* prompt = nullptr;
        CmContainer* types = nullptr;
        int32 typeIndex = 0;
        FPath* start = nullptr;
        CmObject* window = nullptr;
        CmObject* object = nullptr;
        int32 number = 0;
        // The view shown in the dialog beside the file list; not held.
        CmObject* accessory = nullptr;
    };

    // What the user did: the chosen paths in order (the array owns them; the
    // runner adds each with one reference of its own) and the type index
    // selected at the end (preset to the requested one). No path: cancelled.
    struct Answer
    {
        Answer() { paths.ownership = 1; }
        CmArray paths;
        int32 typeIndex = 0;
    };

    using Runner = void (*)(const Request& request, Answer& answer);

    // Takes a reference to `types` and to `start` (either may be null).
    UFileSelector(int32 kind, const char16* prompt, CmContainer* types, int32 typeIndex, FPath* start);
    // The folder kinds, without types.
    UFileSelector(int32 kind, const char16* prompt, FPath* start);
    UFileSelector(const UFileSelector&) = delete;
    UFileSelector& operator=(const UFileSelector&) = delete;
    ~UFileSelector();

    // Not held: the window outlives the modal run.
    void setWindow(CmObject* window) { request.window = window; }
    // Takes a reference to `object` (null removes it).
    void setObject(CmObject* object, int32 number);

    // Not held: the accessory outlives the modal run.
    void setAccessory(CmObject* view) { request.accessory = view; }

    // Tells the accessory what the user does, as the message "FileSelector"
    // whose "Type" text is "NewSelectedPath" (with "SelectedPath"),
    // "NewSelectedFolder", "NewFileType" (with "FileType"), "OkClicked" (with
    // "SelectedPath") or "CancelClicked". `object` (may be null) goes under
    // the type's key and is not held. The accessory's answer; -1 without one.
    static int32 notifyAccessory(const Request& request, const char* type, CmObject* object = nullptr);

    // Runs the dialog modally; the number of chosen paths, 0 when cancelled.
    int32 run();
    // A chosen path, owned by the selector; null outside 0..count - 1.
    FPath* getPath(int32 index) const;
    int32 getSelectedTypeIndex() const { return answer.typeIndex; }

    // Installs the runner (null: every dialog is cancelled); answers the one
    // installed before.
    static Runner setRunner(Runner runner);

private:
    Request request;
    Answer answer;
    Veltraxon::String prompt;
};
