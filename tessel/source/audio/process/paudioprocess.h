#pragma once
// The offline audio works: operations over a range of frames of a clip's
// audio that either change it (processes: reverse, a plug-in applied
// offline, a gain) or only examine it (analyses: hit-point detection).
//
// A process reads the range in blocks, hands each block to its algorithm
// (PAProcessAlgorithm), mixes the result with the unprocessed audio (wet and
// dry coefficients, a tail after the range, crossfades at both ends) and
// writes it into a new edit file in the project's "Edits" folder, which then
// takes the range's place in the clip's cluster. A process may replace the
// block loop with its own (reverse does). A preview renders the same loop
// into the preview player on a thread of its own ("Audio Process Preview").
//
// One program-wide state (PAudioWorkState) carries the stop and cancel
// requests, the preview and processing marks and the progress display, for
// every work and for the process dialog. The preview thread and the GUI
// thread both touch it, and the dialog changes the mix values while a
// preview runs: the flags and the mix coefficients are atomics.
//
// Frame counts travel in 32-bit fields (stored forms keep them so); the loops
// compute in 64 bits and refuse ranges that do not fit.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"
#include "base/threads/fthread.h"

#include <atomic>

class AudioAccessor;
class AudioFile;
class AudioStreamPlayer;
class FDefaults;
class FPath;
class PAudioClip;
class PAProcessAlgorithm;
class UFloatValue;
class UProgressDialog;
class UProgressHook;

// The state every work and the process dialog share.
class PAudioWorkState
{
public:
    // End the current run early; what was done counts (the rest of the range
    // is kept unprocessed).
    static std::atomic<bool> stopRequested;
    static std::atomic<bool> cancelRequested;
    static std::atomic<bool> previewRunning;
    static std::atomic<bool> processingActive;

    // The hook gets the address of a cancel byte that the runs poll (null
    // removes the hook). Not held.
    static void setProgressReceiver(UProgressHook* hook);
    static UProgressHook* getProgressReceiver();
    // Ignored while a preview runs.
    static void reportProgress(int32 frames);
    static void endProgress();
    // The progress dialog while one is up (tests look at it), else null.
    static UProgressDialog* getProgressDialog();
    static int32 getProgressDialogHolders();
    // The cancel byte the hook and the progress dialog set; folded into
    // cancelRequested on every poll.
    static bool* cancelByte();
    // cancelRequested, after taking over a cancel the progress display set.
    static bool isCancelRequested();

    // The player of the current preview; not held.
    static AudioStreamPlayer* getPreviewPlayer();
    static void setPreviewPlayer(AudioStreamPlayer* player);

    // The dialog's "Create New Version" option: a byte of the caller's.
    static void setCreateNewVersionFlag(bool* flag);
    static bool* getCreateNewVersionFlag();

    // Forgets the dialog and the hook and clears the flags (tests).
    static void reset();
};

class PAudioWork : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(PAudioWork, CmObject)

    enum WorkFlags : int32
    {
        // The work ran to its end (what the time-stretch follow-up asks).
        kWorkDone = 2,
    };

    PAudioWork() = default;
    PAudioWork(const PAudioWork& other);
    PAudioWork& operator=(const PAudioWork&) = delete;

    // A new work registered under `category` ("Audio Process", "Audio
    // Analyze") and `name`; null when none is, or when it is no `kind`.
    static PAudioWork* create(const char* category, const char8* name, const char* kind);

    // Name, start and count; the clip is not archived and is cleared on load.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // "Name", "StartFrame", "NumFrames".
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // ----- Own virtual operations, in slot order -----
    // The clip is not held.
    virtual void setTarget(PAudioClip* clip, int32 startFrame, int32 frameCount);
    // Shows the editor view in the process dialog; true when there is nothing
    // to ask or the user chose to process. Bit 0 of the flags: no preview.
    virtual bool runDialog(int32 flags);
    virtual bool canProcess(FString* feedback);
    virtual bool supportsTempoSync() { return true; }
    // A view of the work's parameters with one reference, or null.
    virtual CmObject* createEditorView() { return nullptr; }
    virtual void rememberSettings() {}
    // The block algorithm with the caller's ownership, or null.
    virtual PAProcessAlgorithm* createAlgorithm() { return nullptr; }
    virtual void beginProgress();
    virtual bool confirmParameters() { return true; }

    virtual void setClip(PAudioClip* value) { clip = value; }

    void setStartFrame(int32 value) { startFrame = value; }
    void setFrameCount(int32 value) { frameCount = value; }
    int32 getStartFrame() const { return startFrame; }
    int32 getFrameCount() const { return frameCount; }
    PAudioClip* getClip() const { return clip; }
    const FString& getName() const { return name; }
    void setName(const char16* text) { name.assign(text ? text : u""); }
    // The name, or the class name when the name is empty.
    void getDisplayName(FString& out) const;
    int32 getFlags() const { return flags; }
    bool isPreviewEnabled() const { return previewEnabled.load(); }
    void setPreviewEnabled(bool on) { previewEnabled.store(on); }
    // The dialog while it is shown (the dialog runner sets it); not held.
    // The preview thread reads it.
    CmObject* getDialog() const { return dialog.load(); }
    void setDialog(CmObject* value) { dialog.store(value); }

    // What runs the process dialog (the GUI installs it): answers whether
    // the user chose to process. Without one the work runs with the settings
    // it has.
    using DialogRunner = bool (*)(PAudioWork& work, CmObject* view, bool noPreview, const char16* title);
    static DialogRunner setDialogRunner(DialogRunner runner);

    // The dialog's title: the display name, " - " and the clip's name in
    // double quotes.
    void getTitle(FString& out) const;

protected:
    FString name;
    PAudioClip* clip = nullptr;
    std::atomic<CmObject*> dialog{nullptr};
    int32 startFrame = 0;
    int32 frameCount = 0;
    int32 flags = 0;
    std::atomic<bool> previewEnabled{true};
};

class PAudioAnalyze : public PAudioWork
{
    CM_DECLARE_ABSTRACT_CLASS(PAudioAnalyze, PAudioWork)

    PAudioAnalyze() = default;
    PAudioAnalyze(const PAudioAnalyze& other) = default;

    // A reader over the clip's cluster, analyze, then applyResults.
    virtual bool run();
    virtual bool analyze(AudioAccessor& reader);
    virtual void applyResults() {}
};

class PAudioProcess : public PAudioWork
{
    CM_DECLARE_ABSTRACT_CLASS(PAudioProcess, PAudioWork)

    enum MixMode : int32
    {
        kMixWetDry = 1,
        // One control: dry = 1 - wet.
        kMixCombined = 2,
        // A tail; the result replaces as many frames as it has.
        kMixTail = 4,
        kMixCrossfades = 8,
    };

    static constexpr int32 kDefaultMixMode = 26;

    PAudioProcess() = default;
    // Copies the wet and dry values and the chained work: each process owns
    // its own.
    PAudioProcess(const PAudioProcess& other);
    ~PAudioProcess() override;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;
    // The mix values tell when the dialog moves them.
    void update(CmObject* sender, int32 code) override;

    bool canProcess(FString* feedback) override;

    // ----- Own virtual operations, in slot order -----
    virtual bool startPreview();
    virtual bool beginRun();
    virtual bool endRun();
    virtual bool prepare() { return true; }
    virtual bool endProcess();
    virtual bool isRunning() { return running.load(); }
    virtual bool isParameterFree() { return false; }
    // Processes the range into an edit file below the project folder's
    // "Edits" that then takes the range's place; false leaves the clip as
    // it was.
    virtual bool processToEditFile(FPath* projectFolder);
    // The block loop; without a writer it only runs the algorithm.
    virtual bool process(AudioAccessor& reader, AudioAccessor* writer);
    virtual PAudioWork* createChainedWork() { return nullptr; }
    virtual PAudioWork* chainedWork() { return chained; }
    virtual void setTailLength(int32 milliseconds) { tailLength = milliseconds; }
    virtual void setTailEnabled(bool on) { tailEnabled = on; }
    // A process that plays the range backwards (the clip's constraint check
    // asks).
    virtual bool reversesAudio() const { return false; }

    // Each applied when not negative; the dry value is left alone with one
    // combined control.
    void setMix(double wet, double dry);
    // The coefficients in force: wet 1 without a value, dry 1 - wet with one
    // combined control, else the dry value or 0.
    void getMix(double& wet, double& dry) const;
    // The frame count plus the tail in frames.
    int64 frameCountWithTail() const;
    // The tail in frames at the clip's rate (0 when off or without a clip).
    int64 tailFrames() const;

    int32 getFramesWritten() const { return framesWritten; }
    int32 getMixMode() const { return mixMode; }
    void setMixMode(int32 value) { mixMode = value; }
    bool isTailEnabled() const { return tailEnabled; }
    int32 getTailLength() const { return tailLength; }
    void setPreFade(bool on, int32 milliseconds);
    void setPostFade(bool on, int32 milliseconds);
    bool isPreFadeEnabled() const { return preFadeEnabled; }
    int32 getPreFadeLength() const { return preFadeLength; }
    bool isPostFadeEnabled() const { return postFadeEnabled; }
    int32 getPostFadeLength() const { return postFadeLength; }
    // Made on first use; the process keeps them.
    UFloatValue* getWetValue();
    UFloatValue* getDryValue();

    // The mix settings in a preference group ("Wet Coefficient", ...).
    void readSettings(FDefaults* group);
    void writeSettings(FDefaults& group);
    void resetSettings(FDefaults& group);

    // The "Edits" folder below the folder, made when missing; a new path
    // with one reference, or null.
    static FPath* editsFolder(FPath* folder);
    // A new file in `edits` named after the clip's file (made unique), in
    // the clip's format, with one reference; null without the clip's file or
    // a native folder.
    static AudioFile* newEditFile(PAudioClip* clip, FPath* edits);

    // The longest range a run takes (frame counts are 32-bit).
    static constexpr int64 kMostFrames = 0x7fffffff;

protected:
    // The preview on its thread (FAudioThread).
    friend class FAudioThread;
    void runPreview();
    // The chained work's first step; false ends the run.
    bool startChainedWork();
    void dropChainedWork();
    // Sets the mirror that getMix reads.
    void refreshMix();
    // The range fits the 32-bit fields with the tail.
    bool rangeFits() const;

    int32 framesWritten = 0;
    int32 mixMode = kDefaultMixMode;
    UFloatValue* wetValue = nullptr;
    UFloatValue* dryValue = nullptr;
    int32 tailLength = 0;
    int32 preFadeLength = 0;
    int32 postFadeLength = 0;
    PAudioWork* chained = nullptr;
    bool tailEnabled = false;
    bool preFadeEnabled = false;
    bool postFadeEnabled = false;
    std::atomic<bool> running{false};
    // What getMix reads: the preview thread reads while the dialog writes.
    std::atomic<float> wetMix{-1.0f};
    std::atomic<float> dryMix{-1.0f};
};

// The block algorithm of one run; the run owns it.
class PAProcessAlgorithm
{
public:
    enum Result : int16
    {
        kFailed = 0,
        kGoOn = 1,
        kFinished = 2,
    };

    static constexpr int32 kBlockFrames = 16384;

    explicit PAProcessAlgorithm(PAudioWork* work) : work(work) {}
    PAProcessAlgorithm(const PAProcessAlgorithm&) = delete;
    PAProcessAlgorithm& operator=(const PAProcessAlgorithm&) = delete;
    // Ends the progress display when a work is set.
    virtual ~PAProcessAlgorithm();

    // Fails without a work or clip; else begins the progress and takes the
    // clip's channel count.
    virtual bool init();
    // Interleaved 32-bit floats, processed in place.
    virtual int16 process(float* samples, int32 frames);
    virtual int32 passCount() { return 1; }
    virtual int16 beginPass(int32 /*pass*/) { return kGoOn; }

    int32 framesDone = 0;
    int32 channels = 0;
    PAudioWork* work;
    int32 blockFrames = kBlockFrames;
};

// Runs a process's preview; deletes itself at the end of its run. It holds
// a reference to the process for that time.
class FAudioThread : public Veltraxon::FThread
{
public:
    FAudioThread(PAudioProcess* process, int32 mode);
    int32 run() override;

private:
    PAudioProcess* process;
    int32 mode;
};

// Multiplies the range by a factor, with the framework's mix, tail and
// crossfades.
class PGainProcess : public PAudioProcess
{
    CM_DECLARE_CLASS(PGainProcess, PAudioProcess)

    explicit PGainProcess(double gain = 1.0);
    PGainProcess(const PGainProcess& other) = default;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    PAProcessAlgorithm* createAlgorithm() override;

    double getGain() const { return gain; }

private:
    double gain;
};
