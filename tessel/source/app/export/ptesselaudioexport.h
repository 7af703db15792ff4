#pragma once
// The project's own mixdown: PTesselAudioExport exports the whole project,
// from its first to its last event, through the main output, and lets the
// rendered tail run on after the range until it falls silent (at most
// kTailSeconds). In music-library mode it renders without a dialog into a
// temporary AIFF file and hands that file to the music library application
// through a script run on a RunCommandThread.
//
// The range comes from MSimpleExportRangeTask, a walk over the project's
// tracks: muted tracks and folders do not count (a folder's members do), an
// active arranger track with a usable chain replaces the range with the
// chain's and needs no added tail.

#include "audio/export/paudioexport.h"
#include "audio/export/paudioexportcontroller.h"
#include "base/progress/uprogresshook.h"
#include "base/threads/fthread.h"
#include "model/tracks/mtrackwalk.h"

#include <atomic>
#include <string>
#include <vector>

class FNPath;
class MPlayRangeTrackEvent;
class UControl;
class UScheme;
class UValue;
class UView;

class MSimpleExportRangeTask : public MTraversalTask
{
public:
    int32 visit(MEvent* event, MContext* context) override;

    double start = 2592000.0; // 30 days: lowered by the first event
    double end = 0.0;
    MPlayRangeTrackEvent* playRange = nullptr;
};

// A progress hook bound to the dialog's "progressbar" value, which stays a
// fraction from 0 to 1 whatever range the renderer reports in; each
// position is drawn at once, since the export holds the GUI thread.
class PTAEProgressHook : public UProgressHook
{
public:
    explicit PTAEProgressHook(UValue* bar) { setProgressValue(bar); }
    void setMinimum(int32 value) override { minimum = value; }
    void setMaximum(int32 value) override { maximum = value; }
    void setProgress(int32 value) override;

private:
    int32 minimum = 0;
    int32 maximum = 1;
};

class PTesselAudioExportController : public PAudioExportController
{
    CM_DECLARE_CLASS_IDENTITY(PTesselAudioExportController, PAudioExportController)

    static constexpr int32 kProgressBar = 24;
    static constexpr int32 kFormatViewHeight = 350;
    static constexpr int32 kBitmapButtonRowHeight = 40;
    // The column's layout: wrapping rows, margins 4 and 4, spacings 8 and 4.
    static constexpr uint32 kFormatColumnStyle = 16;
    static constexpr int32 kSampleRate44100Index = 5;

    explicit PTesselAudioExportController(bool musicLibraryMode);
    ~PTesselAudioExportController() override;

    bool initValues() override;
    UView* attachView(UView* view) override;
    // The base's answers, and "hasProgressBar" while the dialog's bar exists.
    bool getProperty(const char8* name) override;
    const char16* const* getBitDepthNames() override;
    const int32* getBitDepths() override;
    void beginExport() override;
    void endExport() override;
    void exportFinished(const std::vector<FNPath*>& files) override;
    UProgressHook* getProgressHook() override { return progressHook; }
    // In the running dialog the file type's options are laid out again in
    // one column of kFormatViewHeight: each control in a row of its own, but
    // beside the one before it when both show the same value, and a bitmap
    // text button across the column, kBitmapButtonRowHeight high; labels and
    // text displays in the scheme's font 2 and colour 20. The dialog grows
    // by what the placeholder grew. Before the dialog runs nothing is shown.
    void rebuildFormatView() override;
    // "Window beginModal" also lays the options out.
    bool notify(FMessage& message) override;
    // The controls of `options` (at any depth) taken out of it into one
    // column of its width and kFormatViewHeight, as rebuildFormatView lays
    // them out, in the fonts and colours of `scheme`; the column is added to
    // `options`, which takes that height.
    static void layOutFormatColumn(UView& options, UScheme& scheme);
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    bool isMusicLibraryMode() const { return musicLibraryMode; }
    UControl* getCancelButton() const { return cancelButton; }
    // The hand-off of exportFinished; tests put a stand-in here.
    using HandOff = bool (*)(const FNPath& file);
    static HandOff setHandOff(HandOff handOff);

private:
    bool musicLibraryMode;
    UProgressHook* progressHook = nullptr;
    UControl* cancelButton = nullptr;
    bool exporting = false;
    bool ownValuesSet = false;
};

class PTesselAudioExport : public PAudioExport
{
    CM_DECLARE_CLASS(PTesselAudioExport, PAudioExport)

    static constexpr double kTailSeconds = 30.0;
    static constexpr float kSilence = 1e-7f;

    explicit PTesselAudioExport(bool musicLibraryMode = false);

    bool process(int64 startPosition, int64 endPosition, float** channelBuffers, int32 frameCount,
                 CmObject* exportBus) override;
    bool runDialog(const char16* title) override;
    bool performExport() override;
    PAudioExportController* createController() override;

    // The hand-off of a written file to the music library application.
    static bool exportToMusicLibrary(const FNPath& path);
    // The colon-separated form the script language names files by: volume,
    // folders from the top, file name.
    static bool classicPath(const FNPath& path, std::string& out);
    // A text as a string literal of the script language: quoted, with every
    // backslash and double quote escaped, so no text can change the script.
    static std::string scriptLiteral(const std::string& text);
    // The script that adds, names, converts and cleans up the file.
    static std::string composeMusicLibraryScript(const std::string& artist, const std::string& title,
                                                 const std::string& location);

    int64 getRangeLength() const { return rangeLength; }
    int64 getTailLength() const { return tailLength; }

private:
    bool musicLibraryMode;
    // Off for a chain's range, which has no tail after it.
    bool withTail = true;
    int64 rangeLength = 0;
    int64 tailLength = 0;
    int64 written = 0;
};

// Runs a program with an argument vector (no shell), waits for it, stores
// its exit status and sets the done flag. The caller joins and deletes it
// once the flag is set, so the thread never outlives its object.
class RunCommandThread : public Veltraxon::FThread
{
public:
    RunCommandThread(std::vector<std::string> arguments, std::atomic<bool>* done, int32* status);
    int32 run() override;
    // Starts a thread and keeps the GUI thread processing events until it is
    // done; the exit status, or -1 when the program could not start.
    static int32 runAndWait(std::vector<std::string> arguments);

private:
    std::vector<std::string> arguments;
    std::atomic<bool>* done;
    int32* status;
};
