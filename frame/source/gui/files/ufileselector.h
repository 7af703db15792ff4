#pragma once
// UFileSelector is the program's one way of letting the user pick files and
// folders: open one file, open several, save one, choose a folder. It filters
// what the dialog lists by its file types, offers them in the type pop-up,
// remembers the last folder per file type ("Default Paths", keyed by the type
// code's bytes), asks before a saved file replaces an existing one, and keeps
// an added view (an application view shown inside the dialog) informed with
// "FileSelector" messages.
//
// The dialog reports to the selector through its callback points (start, new
// location, entry selected, pop-up choice, cancel; the object filter for each
// entry). A runner, when installed, answers in place of the dialog: it is
// handed the request as the dialog would show it (the pop-up entries, the
// start folder the selector computed) and plays the user through the same
// callback points, so tests drive everything but the drawing. Without a
// runner or a dialog presenter (tools, tests of lower layers) every run is
// cancelled.
//
// The native file system's dialogs below the GUI reach it through the base
// seam FFileSelectorHost, which the start-up record "UFileSelector" installs.

#include "base/files/ffileselectorhost.h"
#include "base/strings/vstring.h"

#include <vector>

class FFileType;
struct FileTypeRecord;
class FMessage;
class FNPath;
class UView;
class UWindow;

class UFileSelector : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UFileSelector, CmObject)

    enum Mode
    {
        kOpenFile = FFileSelectorHost::kOpenFile,
        kOpenFiles = FFileSelectorHost::kOpenFiles,
        kSaveFile = FFileSelectorHost::kSaveFile,
        kChooseFolder = FFileSelectorHost::kChooseFolder,
        kNewFolder = FFileSelectorHost::kNewFolder
    };
    // Filter states besides a type code.
    static constexpr uint32 kAllTypesOfTheList = 1;
    static constexpr uint32 kEverything = 2;
    static constexpr uint32 kAllTypesCode = 0x2A2A2A2A; // '****'
    // Option flags: packages are shown as files and can be opened.
    static constexpr uint32 kPackageOptions = 0x3000;

    // What the dialog shows, as a runner gets it. Pointers are not held.
    struct Request : FFileSelectorHost::Request
    {
        // The type pop-up's entries in order; empty: no pop-up.
        std::vector<Veltraxon::String> popupEntries;
        // The entry selected at the start (-1 without a pop-up).
        int32 popupSelection = -1;
        // The folder the dialog starts in; null: the platform's own.
        FNPath* startFolder = nullptr;
        // The proposed name of the save dialog.
        Veltraxon::String proposedName;
        bool allowPackages = false;
        // The selector, whose callback points the runner calls.
        UFileSelector* selector = nullptr;
    };
    // The chosen paths (in the save mode the file, folder and typed name
    // together) and the type index at the end.
    using Answer = FFileSelectorHost::Answer;
    using Runner = void (*)(const Request& request, Answer& answer);

    UFileSelector();
    // The location (a file or a folder to start in) gets a reference.
    UFileSelector(int32 mode, const char16* title, FPath* location);
    // One file type, given by its description record.
    UFileSelector(int32 mode, const char16* title, const FileTypeRecord* type, FPath* location);
    // The type list (of FFileType objects) gets a reference.
    UFileSelector(int32 mode, const char16* title, CmContainer* types, int32 typeIndex, FPath* location);
    UFileSelector(const UFileSelector&) = delete;
    UFileSelector& operator=(const UFileSelector&) = delete;
    ~UFileSelector() override;

    // The dialog becomes a sheet of the window (null: application-modal).
    void setParentWindow(UWindow* window);
    // Shown inside the dialog; held until the selector goes.
    void setAddedView(UView* view);
    // Set by callers directly: packages are shown as files.
    bool allowPackages = false;

    // Runs the dialog of the mode; the number of selected paths, 0 when
    // cancelled.
    int32 run();
    // A selected path, owned by the selector; null outside the results.
    FNPath* getResult(int32 index) const;
    int32 countResults() const { return results.count(); }
    // The index of the current type in the list, -1 without one.
    int32 getCurrentTypeIndex() const;
    FFileType* getCurrentType() const { return currentType; }
    uint32 getTypeCode() const { return typeCode; }
    int32 getMode() const { return mode; }
    bool isSaving() const { return saving; }

    // ----- Callback points of the dialog -----
    void onNewLocation();
    void onSelectEntry(FPath* entry);
    // Entry `entry` of the type pop-up was picked.
    void onPopupChoice(int32 entry);
    void onCancel();
    // The dialog placed the added view in its custom area (and again on
    // every resize).
    void onAdjustRect(int32 left, int32 top);
    int32 getAddedViewLeft() const { return addedViewLeft; }
    int32 getAddedViewTop() const { return addedViewTop; }
    // Whether the open dialog lists the entry.
    bool filterEntry(const FPath& entry) const;

    // The replace question of the save dialog is not asked while set.
    static bool noReplaceQuestion;
    // Set from just before a dialog runs until it is over: open requests
    // from outside wait meanwhile.
    static bool isDialogRunning();

    // Installs the runner (null: the dialog again); answers the one before.
    static Runner setRunner(Runner runner);
    // The dialog built from views, installed by the GUI's start-up; without
    // one (and without a runner) every run is cancelled.
    static Runner setDialogPresenter(Runner presenter);

    // The base seam's presenter: a selector for the lower layers' request.
    static void presentForHost(const FFileSelectorHost::Request& request, FFileSelectorHost::Answer& answer);
    // What the start-up record does: the seam, the dialog, and the preference group
    // "UFileSelector" with "Location" (300, 200) when the group is empty.
    static void initialize();
    // "EVAW" for 'WAVE': the code's bytes as they lie in memory, cut at the
    // first zero byte.
    static std::string defaultPathKey(uint32 typeCode);

private:
    FFileType* typeAt(int32 index) const;
    int32 countTypes() const;
    void buildPopup(Request& request);
    int32 runDialog(Request& request, Answer& answer);
    // The requested type (else the first) is current, and the pop-up lists the types.
    void startWithRequestedType(Request& request);
    void runOpen(Request& request);
    void runSave(Request& request);
    void runFolder(Request& request);
    void addResult(FNPath* path, bool sorted);
    void sendEndMessages();
    void selectType(FFileType* type);
    // A "FileSelector" message of `type` to the added view; false without one.
    bool sendToAddedView(const char* type, const char* key = nullptr, CmObject* object = nullptr);

    uint32 typeCode = 0;
    int32 addedViewLeft = 0;
    int32 addedViewTop = 0;
    FFileType* currentType = nullptr;
    int32 typeIndex = 0;
    bool saving = false;
    int32 mode = kOpenFile;
    Veltraxon::String title;
    FPath* location = nullptr;
    CmContainer* types = nullptr;
    CmArray results;
    UWindow* parentWindow = nullptr;
    UView* addedView = nullptr;
    // The type index of each pop-up entry (-1: all readable documents), so
    // that a type without an entry shifts none of the others.
    std::vector<int32> popupTypes;
    // The lower layers' request while presentForHost runs this selector.
    const FFileSelectorHost::Request* hostRequest = nullptr;
};
