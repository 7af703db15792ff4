/*
 * Runs offline audio work over a frame range of a clip: analyses that only read, and processes
 * that write to a new edit file or loop through a preview player. Both hand blocks of interleaved
 * floats to an algorithm whose init opens the progress display and whose destructor closes it. A
 * final run starts chained work, then calls prepare, beginRun, process, endRun and endProcess,
 * with the edit file put into the clip's cluster just before endProcess. A preview repeats
 * beginRun, process and endRun on its own thread. The stop, cancel and preview flags are shared by
 * all works, not kept per run.
 */
#include "audio/process/paudioprocess.h"

#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "audio/preview/audiostreamplayer.h"
#include "audio/streams/audioaccessor.h"
#include "audio/streams/audiocluster.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fseam.h"
#include "base/progress/uprogresshook.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fstream.h"
#include "base/values/ufloatvalue.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

CM_IMPLEMENT_ABSTRACT_CLASS(PAudioWork, CmObject, 0);
CM_IMPLEMENT_ABSTRACT_CLASS(PAudioAnalyze, PAudioWork, 0);
CM_IMPLEMENT_ABSTRACT_CLASS(PAudioProcess, PAudioWork, 0);
CM_IMPLEMENT_CLASS(PGainProcess, PAudioProcess, 0);

// ---------------------------------------------------------------------------
// The shared state

std::atomic<bool> PAudioWorkState::stopRequested{false};
// Cancel makes a run fail so that its result is dropped, whereas stopRequested ends the processing
// early and keeps what was done so far.
std::atomic<bool> PAudioWorkState::cancelRequested{false};
// While this is set, progress calls leave the display alone and its cancel byte is not polled.
// Clearing it also ends the preview loop after the current round.
std::atomic<bool> PAudioWorkState::previewRunning{false};
// Set by beginProgress and cleared by endProgress, for previews as well as final runs; the preview
// thread clears it once more as it leaves.
std::atomic<bool> PAudioWorkState::processingActive{false};

namespace
{

// The byte the progress display sets on cancel; it lives on the GUI thread
// with the display, and every poll folds it into cancelRequested.
bool gWorkCancelByte = false;
// Takes precedence over the dialog: while a hook is set, beginProgress returns before it would
// open one.
UProgressHook* gWorkProgressReceiver = nullptr;
UProgressDialog* gWorkProgressDialog = nullptr;
// Counts the runs that share the one dialog, so that a nested run does not close it under the
// outer one.
int32 gWorkProgressHolders = 0;
// The player of the running preview, published for other threads. runPreview clears it before
// giving up its own reference.
std::atomic<AudioStreamPlayer*> gWorkPreviewPlayer{nullptr};
bool* gWorkNewVersionFlag = nullptr;
// Shows the editor view for runDialog. While it is null, runDialog answers true without showing
// anything.
std::atomic<PAudioWork::DialogRunner> gWorkDialogRunner{nullptr};

// Marks a mix value without a control. It lies below the valid range 0 to 1, so getMix can tell it
// by its sign and use the default instead.
constexpr float kWorkNoValue = -1.0f;

} // namespace

// The hook gets the address of the same byte that the dialog uses, so a cancel from either display
// arrives through one poll. Null goes back to the built-in dialog.
void PAudioWorkState::setProgressReceiver(UProgressHook* hook)
{
    gWorkProgressReceiver = hook;
    if (hook) hook->setCancelFlag(&gWorkCancelByte);
}

UProgressHook* PAudioWorkState::getProgressReceiver()
{
    return gWorkProgressReceiver;
}

bool* PAudioWorkState::cancelByte()
{
    return &gWorkCancelByte;
}

// A cancel latches: once the byte has been folded in, the atomic stays set until the next run
// clears both in beginProgress.
bool PAudioWorkState::isCancelRequested()
{
    // The display's byte is only ever set on the GUI thread, where the final
    // runs poll; a preview is cancelled through the atomic alone.
    if (!previewRunning.load() && gWorkCancelByte) cancelRequested.store(true);
    return cancelRequested.load();
}

// Previews return first because they run on a thread of their own, while the display belongs to
// the GUI thread.
void PAudioWorkState::reportProgress(int32 frames)
{
    if (previewRunning.load()) return;
    if (gWorkProgressReceiver)
        gWorkProgressReceiver->setProgress(frames);
    else if (gWorkProgressDialog)
        gWorkProgressDialog->setProgress(frames);
}

// Counterpart of beginProgress, called from the algorithm's destructor.
void PAudioWorkState::endProgress()
{
    // Cleared ahead of the preview test, since beginProgress sets it for previews too.
    processingActive.store(false);
    if (previewRunning.load()) return;
    if (gWorkProgressReceiver)
    {
        gWorkProgressReceiver->end();
        return;
    }
    // A short range opens no dialog, so there may be nothing to close here.
    if (!gWorkProgressDialog) return;
    // With two long runs nested the count is 2: the inner end leaves 1 and the dialog stays up,
    // and the outer end reaches 0 and closes it.
    if (--gWorkProgressHolders <= 0)
    {
        // Closing ends the dialog and gives up its creator's reference.
        gWorkProgressDialog->close();
        gWorkProgressDialog = nullptr;
        gWorkProgressHolders = 0;
    }
}

UProgressDialog* PAudioWorkState::getProgressDialog()
{
    return gWorkProgressDialog;
}

int32 PAudioWorkState::getProgressDialogHolders()
{
    return gWorkProgressHolders;
}

AudioStreamPlayer* PAudioWorkState::getPreviewPlayer()
{
    return gWorkPreviewPlayer.load();
}

void PAudioWorkState::setPreviewPlayer(AudioStreamPlayer* player)
{
    gWorkPreviewPlayer.store(player);
}

void PAudioWorkState::setCreateNewVersionFlag(bool* flag)
{
    gWorkNewVersionFlag = flag;
}

bool* PAudioWorkState::getCreateNewVersionFlag()
{
    return gWorkNewVersionFlag;
}

// Puts the flags, the progress display and the preview player back to their initial state. The
// dialog runner and the new-version flag are left as they are.
void PAudioWorkState::reset()
{
    if (gWorkProgressDialog)
    {
        gWorkProgressDialog->close();
    }
    gWorkProgressDialog = nullptr;
    gWorkProgressHolders = 0;
    gWorkProgressReceiver = nullptr;
    gWorkCancelByte = false;
    stopRequested.store(false);
    cancelRequested.store(false);
    previewRunning.store(false);
    processingActive.store(false);
    gWorkPreviewPlayer.store(nullptr);
}

// ---------------------------------------------------------------------------
// Work

PAudioWork* PAudioWork::create(const char* category, const char8* name, const char* kind)
{
    // Returns null when the registry has no such component or when it is of another kind. The kind
    // must name PAudioWork or a class derived from it, because the cast below relies on that
    // check. The caller owns the returned reference.
    CmObject* made = FComponentRegistry::instance()->createComponent(nullptr, category, name);
    if (made && !made->isA(kind))
    {
        made->releaseRef();
        made = nullptr;
    }
    return static_cast<PAudioWork*>(made);
}

// The atomic member has to be loaded, as atomics cannot be copied. The dialog pointer is not taken
// over, so a copy is not tied to the editor the original has open.
PAudioWork::PAudioWork(const PAudioWork& other)
    : CmObject(other), name(other.name), clip(other.clip), startFrame(other.startFrame),
      frameCount(other.frameCount), flags(other.flags), previewEnabled(other.previewEnabled.load())
{
}

// The fields must be read in the order writeBinary puts them: name, start, count.
bool PAudioWork::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // The clip is not part of the stored data. A work that has been read needs a new target before
    // it can run, since the run methods return false without one.
    clip = nullptr;
    return stream && name.readBinary(archive) && stream->readInt32(startFrame) &&
           stream->readInt32(frameCount) && archive.getError() == 0;
}

bool PAudioWork::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && name.writeBinary(archive) && stream->writeInt32(startFrame) &&
           stream->writeInt32(frameCount) && archive.getError() == 0;
}

bool PAudioWork::storeAttributes(FAttributes& list)
{
    // A name without text is stored as an empty string, so the entry exists either way.
    list.setWideString("Name", name.text16() ? name.text16() : u"");
    list.setInt("StartFrame", startFrame);
    list.setInt("NumFrames", frameCount);
    return true;
}

bool PAudioWork::restoreAttributes(FAttributes& list)
{
    Veltraxon::String text;
    // Without a "Name" entry the present name stays.
    if (list.getString("Name", text)) name.assign(text.text16() ? text.text16() : u"");
    list.getInt("StartFrame", startFrame);
    list.getInt("NumFrames", frameCount);
    return true;
}

// The range is taken as given. It is checked only when a process runs, by rangeFits and against
// the cluster's length in processToEditFile.
void PAudioWork::setTarget(PAudioClip* target, int32 first, int32 count)
{
    setClip(target);
    startFrame = first;
    frameCount = count;
}

// A work without a name is shown by its class name, so the progress text and the messages built
// from it still have a subject.
void PAudioWork::getDisplayName(FString& out) const
{
    if (name.isEmpty())
        out.assign(className());
    else
        out = name;
}

// A work named Gain on a clip named Kick gives: Gain - "Kick". Without a clip the display name
// stands alone.
void PAudioWork::getTitle(FString& out) const
{
    getDisplayName(out);
    if (!clip) return;
    out.append(u" - \"");
    out.append(clip->getName().text16() ? clip->getName().text16() : u"");
    out.append(u"\"");
}

QUIVRA_SEAM(pAudioWorkSetDialogRunnerSeam, "PAudioWork::setDialogRunner", "tessel_audio");

// Returns the runner that was installed before, so a caller can put it back later. Passing null
// uninstalls.
PAudioWork::DialogRunner PAudioWork::setDialogRunner(DialogRunner runner)
{
    pAudioWorkSetDialogRunnerSeam.setInstalled(runner != nullptr);
    return gWorkDialogRunner.exchange(runner);
}

// Returns false only when the runner says so. A work without an editor view has nothing to ask and
// counts as accepted.
bool PAudioWork::runDialog(int32 dialogFlags)
{
    CmObject* view = createEditorView();
    if (!view) return true;
    bool chosen = true;
    if (DialogRunner runner = gWorkDialogRunner.load())
    {
        FString title;
        getTitle(title);
        // Only the lowest bit of the flags reaches the runner, as a bool.
        chosen = runner(*this, view, (dialogFlags & 1) != 0, title.text16());
    }
    // Cleared before the view is released, so that a preview round starting later finds no dialog
    // to post its message to.
    dialog.store(nullptr);
    view->releaseRef();
    return chosen;
}

bool PAudioWork::canProcess(FString* /*feedback*/)
{
    return true;
}

// Called from the algorithm's init, so each run starts without a stop or cancel left over from the
// one before.
void PAudioWork::beginProgress()
{
    PAudioWorkState::stopRequested.store(false);
    PAudioWorkState::cancelRequested.store(false);
    gWorkCancelByte = false;
    PAudioWorkState::processingActive.store(true);
    // A preview only marks itself active; the display is set up for final runs alone.
    if (PAudioWorkState::previewRunning.load()) return;
    FString text;
    getDisplayName(text);
    if (gWorkProgressReceiver)
    {
        gWorkProgressReceiver->begin();
        gWorkProgressReceiver->setMinimum(0);
        // The tail is not counted. process reports at most frameCount frames, so the bar is full
        // when the range is done and stays there while the tail rings out.
        gWorkProgressReceiver->setMaximum(frameCount);
        gWorkProgressReceiver->setProgress(0);
        gWorkProgressReceiver->setText(text.text16());
        return;
    }
    // Short ranges are over before a dialog would be seen.
    if (frameCount <= 43999) return;
    // A run that starts while the dialog is open joins it as one more holder instead of opening a
    // second one.
    if (gWorkProgressDialog)
        ++gWorkProgressHolders;
    else
    {
        gWorkProgressDialog =
            new UProgressDialog(u"Processing...", &gWorkCancelByte, UProgressDialog::kTimeLine);
        gWorkProgressHolders = 1;
    }
    if (clip)
    {
        FString title;
        getTitle(title);
        gWorkProgressDialog->setText(title.text16());
    }
    gWorkProgressDialog->setMinimum(0);
    gWorkProgressDialog->setMaximum(frameCount);
    gWorkProgressDialog->setProgress(0);
    // Only the first holder shows the dialog. A nested run merely gives the one on screen its own
    // text and range.
    if (gWorkProgressHolders == 1) gWorkProgressDialog->show();
}

// ---------------------------------------------------------------------------
// Algorithm

PAProcessAlgorithm::~PAProcessAlgorithm()
{
    // Ends what init began. Because progress ends here, analyze and process delete the algorithm
    // on failure as well as on success.
    if (work) PAudioWorkState::endProgress();
}

// Must succeed before the first block, as it sets the channel count that algorithms use to step
// through the samples.
bool PAProcessAlgorithm::init()
{
    if (!work || !work->getClip()) return false;
    // Progress begins before the channel count is known, so it is open even if false is returned
    // below for a clip without a cluster. The caller's delete closes it again.
    work->beginProgress();
    AudioCluster* cluster = work->getClip()->getClusterObject();
    channels = cluster ? cluster->getChannels() : 0;
    return channels > 0;
}

// An algorithm that does not override this ends the run at its first block, without an error.
int16 PAProcessAlgorithm::process(float* /*samples*/, int32 /*frames*/)
{
    return kFinished;
}

// ---------------------------------------------------------------------------
// Analyze

bool PAudioAnalyze::run()
{
    // Needs a clip with a cluster. The results are applied only after a complete analysis, so a
    // cancelled or failed one leaves the earlier results in place.
    AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
    if (!cluster) return false;
    AudioAccessor reader(cluster, AudioCoding::kRead, 1);
    if (!reader.isValid()) return false;
    // The format must be set before the first read, because analyze reads straight into a buffer
    // of floats.
    reader.setSampleFormat(AudioCoding::kFloat);
    reader.setSampleSize(32);
    reader.setFrameFormat(0);
    const bool done = analyze(reader);
    if (done) applyResults();
    return done;
}

// Runs the algorithm over the range once per pass. Any failure, empty read or cancel makes the
// whole analysis fail, whichever pass it happens in.
bool PAudioAnalyze::analyze(AudioAccessor& reader)
{
    PAudioWorkState::cancelRequested.store(false);
    PAProcessAlgorithm* algorithm = createAlgorithm();
    if (!algorithm) return false;
    if (!algorithm->init())
    {
        delete algorithm;
        return false;
    }
    const int32 channels = std::max<int32>(reader.getChannels(), 1);
    // At least one frame per block, or the buffer would be empty and the loop could not advance.
    const int32 block = std::max(algorithm->blockFrames, 1);
    std::vector<float> buffer(static_cast<size_t>(block) * static_cast<size_t>(channels));
    bool outcome = true;
    for (int32 pass = 0, passes = algorithm->passCount(); pass < passes; ++pass)
    {
        int64 left = frameCount;
        // Every pass reads the range again from its start. With 2500 frames and a block of 1024 a
        // pass reads 1024, 1024 and 452.
        reader.setPosition(startFrame);
        const int16 begun = algorithm->beginPass(pass);
        if (begun == PAProcessAlgorithm::kFailed)
        {
            outcome = false;
            break;
        }
        // An algorithm that needs no further pass says so here, and the analysis still counts as
        // successful.
        if (begun == PAProcessAlgorithm::kFinished) break;
        algorithm->framesDone = 0;
        PAudioWorkState::reportProgress(0);
        bool finished = false;
        while (left >= 1)
        {
            const int32 read =
                reader.readFrames(static_cast<int32>(std::min<int64>(left, block)), buffer.data());
            // A short read is fine and is processed as it is, but an empty one would never bring
            // the loop to its end.
            if (read < 1)
            {
                outcome = false;
                break;
            }
            const int16 result = algorithm->process(buffer.data(), read);
            if (result == PAProcessAlgorithm::kFailed)
            {
                outcome = false;
                break;
            }
            // Finishing inside a pass ends the whole analysis, not just this pass. The flag
            // carries that out of the inner loop.
            if (result == PAProcessAlgorithm::kFinished)
            {
                finished = true;
                break;
            }
            // Counts the frames really read, which can be fewer than were asked for.
            left -= read;
            algorithm->framesDone = static_cast<int32>(frameCount - left);
            PAudioWorkState::reportProgress(algorithm->framesDone);
            if (PAudioWorkState::isCancelRequested())
            {
                outcome = false;
                break;
            }
        }
        if (!outcome || finished) break;
    }
    delete algorithm;
    return outcome;
}

// ---------------------------------------------------------------------------
// Process: values and settings

PAudioProcess::PAudioProcess(const PAudioProcess& other)
    : PAudioWork(other), framesWritten(other.framesWritten), mixMode(other.mixMode),
      wetValue(other.wetValue ? new UFloatValue(*other.wetValue) : nullptr),
      dryValue(other.dryValue ? new UFloatValue(*other.dryValue) : nullptr), tailLength(other.tailLength),
      preFadeLength(other.preFadeLength), postFadeLength(other.postFadeLength),
      tailEnabled(other.tailEnabled), preFadeEnabled(other.preFadeEnabled),
      postFadeEnabled(other.postFadeEnabled), wetMix(other.wetMix.load()), dryMix(other.dryMix.load())
{
    // A copy owns values of its own: the source keeps and releases its own.
    for (UFloatValue* value : {wetValue, dryValue})
        if (value) value->addDependent(this);
    // dropChainedWork releases the chained work, so the copy needs a clone of its own and cannot
    // share the pointer.
    if (other.chained) chained = static_cast<PAudioWork*>(other.chained->clone());
}

// The process leaves each value's dependents before releasing it, so a value that someone else
// still holds cannot notify a destroyed process.
PAudioProcess::~PAudioProcess()
{
    for (UFloatValue* value : {wetValue, dryValue})
        if (value)
        {
            value->removeDependent(this);
            value->releaseRef();
        }
    dropChainedWork();
}

// Moving a wet or dry control arrives here and is passed on to the atomics, which the block loop
// reads.
void PAudioProcess::update(CmObject* sender, int32 code)
{
    if (sender && (sender == wetValue || sender == dryValue))
        refreshMix();
    else
        PAudioWork::update(sender, code);
}

// Copies the controls into atomics, so that the preview thread can follow the mix without touching
// the value objects.
void PAudioProcess::refreshMix()
{
    wetMix.store(wetValue ? wetValue->getFloat() : kWorkNoValue);
    dryMix.store(dryValue ? dryValue->getFloat() : kWorkNoValue);
}

// The control is made on first use. The process keeps the reference and releases it in its
// destructor.
UFloatValue* PAudioProcess::getWetValue()
{
    if (!wetValue)
    {
        wetValue = new UFloatValue(0.0f, 1.0f);
        wetValue->addDependent(this);
    }
    return wetValue;
}

UFloatValue* PAudioProcess::getDryValue()
{
    if (!dryValue)
    {
        dryValue = new UFloatValue(0.0f, 1.0f);
        dryValue->addDependent(this);
    }
    return dryValue;
}

// A negative or NaN argument leaves its control as it was. In combined mode dry is ignored,
// because getMix derives it: a wet of 0.3 then gives a dry of 0.7 whatever was passed.
void PAudioProcess::setMix(double wet, double dry)
{
    if (wet >= 0.0) getWetValue()->setFloat(static_cast<float>(wet));
    if (dry >= 0.0 && !(mixMode & kMixCombined)) getDryValue()->setFloat(static_cast<float>(dry));
    // Called directly so that the atomics are current on return, whether or not the controls have
    // sent a notification.
    refreshMix();
}

// Without controls the result is all wet and no dry, 1.0 and 0.0.
void PAudioProcess::getMix(double& wet, double& dry) const
{
    const float w = wetMix.load();
    const float d = dryMix.load();
    wet = w < 0.0f ? 1.0 : static_cast<double>(w);
    if (mixMode & kMixCombined)
        dry = 1.0 - wet;
    else
        dry = d < 0.0f ? 0.0 : static_cast<double>(d);
}

void PAudioProcess::setPreFade(bool on, int32 milliseconds)
{
    preFadeEnabled = on;
    preFadeLength = milliseconds;
}

void PAudioProcess::setPostFade(bool on, int32 milliseconds)
{
    postFadeEnabled = on;
    postFadeLength = milliseconds;
}

// Converts milliseconds to frames at the clip's rate: 500 ms at 44100 Hz give 22050. The result is
// 0 when the tail is off, no clip is set or the length is negative.
int64 PAudioProcess::tailFrames() const
{
    if (!tailEnabled || !clip) return 0;
    const float rate = clip->getSampleRate();
    return std::max<int64>(0, static_cast<int64>(static_cast<float>(tailLength) * rate / 1000.0f));
}

int64 PAudioProcess::frameCountWithTail() const
{
    return int64(frameCount) + tailFrames();
}

// The sum is formed in 64 bits, since a start, a count and a tail that each fit in 32 bits can
// overflow together.
bool PAudioProcess::rangeFits() const
{
    return startFrame >= 0 && frameCount >= 0 && tailLength >= 0 &&
           int64(startFrame) + frameCountWithTail() <= kMostFrames;
}

bool PAudioProcess::readBinary(FArchive& archive)
{
    if (!PAudioWork::readBinary(archive)) return false;
    // No null test is needed, because the base class has already failed if the archive has no
    // stream.
    FStream* stream = archive.getStream();
    float wet = 0.0f, dry = 0.0f;
    bool tail = false, pre = false, post = false;
    if (!stream->readInt32(mixMode) || !stream->readFloat(wet) || !stream->readFloat(dry) ||
        !stream->readBool(tail) || !stream->readInt32(tailLength) || !stream->readBool(pre) ||
        !stream->readInt32(preFadeLength) || !stream->readBool(post) || !stream->readInt32(postFadeLength))
        return false;
    // Stored values outside the controls' range are not taken.
    if (!std::isfinite(wet) || !std::isfinite(dry)) return false;
    tailEnabled = tail;
    preFadeEnabled = pre;
    postFadeEnabled = post;
    // The mix mode has been read by now, which matters because setMix looks at it to decide
    // whether dry is taken.
    setMix(std::clamp(static_cast<double>(wet), 0.0, 1.0), std::clamp(static_cast<double>(dry), 0.0, 1.0));
    return archive.getError() == 0;
}

// The field order is the one readBinary expects.
bool PAudioProcess::writeBinary(FArchive& archive)
{
    if (!PAudioWork::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    double wet = 0.0, dry = 0.0;
    // Stores the mix in effect, not the controls, so a process without controls writes 1.0 and
    // 0.0.
    getMix(wet, dry);
    return stream->writeInt32(mixMode) && stream->writeFloat(static_cast<float>(wet)) &&
           stream->writeFloat(static_cast<float>(dry)) && stream->writeBool(tailEnabled) &&
           stream->writeInt32(tailLength) && stream->writeBool(preFadeEnabled) &&
           stream->writeInt32(preFadeLength) && stream->writeBool(postFadeEnabled) &&
           stream->writeInt32(postFadeLength) && archive.getError() == 0;
}

bool PAudioProcess::storeAttributes(FAttributes& list)
{
    if (!PAudioWork::storeAttributes(list)) return false;
    // Without a mix mode there are no mix settings to keep, and restoreAttributes stops at the
    // same point.
    if (mixMode == 0) return true;
    double wet = 0.0, dry = 0.0;
    getMix(wet, dry);
    list.setInt("MixMode", mixMode);
    list.setFloat("Wet", wet);
    list.setFloat("Dry", dry);
    // For the tail and both crossfades the entry itself is the switch: a length is stored only
    // while the feature is on, and an absent entry reads back as off.
    if (tailEnabled) list.setInt("TailValue", tailLength);
    if (preFadeEnabled) list.setInt("PreCrossValue", preFadeLength);
    if (postFadeEnabled) list.setInt("PostCrossValue", postFadeLength);
    return true;
}

bool PAudioProcess::restoreAttributes(FAttributes& list)
{
    if (!PAudioWork::restoreAttributes(list)) return false;
    // Set to zero first, so that a list without the entry means no mix settings and not the mode
    // held before.
    mixMode = 0;
    list.getInt("MixMode", mixMode);
    if (mixMode == 0) return true;
    double wet = 0.0, dry = 0.0;
    // The mix changes only if both values are present and finite; otherwise the present one stays.
    if (list.getFloat("Wet", wet) && list.getFloat("Dry", dry) && std::isfinite(wet) && std::isfinite(dry))
        setMix(std::clamp(wet, 0.0, 1.0), std::clamp(dry, 0.0, 1.0));
    // The result of getInt is the switch: a "TailValue" of 200 turns the tail on with 200 ms, and
    // no entry turns it off.
    tailEnabled = list.getInt("TailValue", tailLength);
    preFadeEnabled = list.getInt("PreCrossValue", preFadeLength);
    postFadeEnabled = list.getInt("PostCrossValue", postFadeLength);
    return true;
}

void PAudioProcess::readSettings(FDefaults* group)
{
    double wet = 0.0;
    // The wet value stands for the whole group: if it is absent, nothing was stored for this
    // process, and all settings go to all wet, no tail and no crossfades.
    if (!group || !group->getFloat("Wet Coefficient", wet))
    {
        setMix(1.0, 0.0);
        setTailEnabled(false);
        setTailLength(0);
        setPreFade(false, 0);
        setPostFade(false, 0);
        return;
    }
    double dry = 0.0;
    group->getFloat("Dry Coefficient", dry);
    // A stored value that is not finite falls back to the same defaults as a missing group.
    setMix(std::isfinite(wet) ? std::clamp(wet, 0.0, 1.0) : 1.0,
           std::isfinite(dry) ? std::clamp(dry, 0.0, 1.0) : 0.0);
    setTailEnabled(group->getInt("Tail Enable") != 0);
    // A negative length must not get through, as rangeFits would then refuse every run, even with
    // the tail off.
    setTailLength(std::max(0, group->getInt("Tail Length")));
    setPreFade(group->getInt("Pre Crossfade Enable") != 0,
               std::max(0, group->getInt("Pre Crossfade Length")));
    // One key holds the post-crossfade's length and says whether it is on.
    const int32 post = group->getInt("Post Crossfade Enable");
    setPostFade(post > 0, std::max(0, post));
}

void PAudioProcess::writeSettings(FDefaults& group)
{
    double wet = 0.0, dry = 0.0;
    getMix(wet, dry);
    group.setFloat("Wet Coefficient", wet);
    group.setFloat("Dry Coefficient", dry);
    group.setInt("Tail Enable", tailEnabled ? 1 : 0);
    group.setInt("Tail Length", tailLength);
    group.setInt("Pre Crossfade Enable", preFadeEnabled ? 1 : 0);
    group.setInt("Pre Crossfade Length", preFadeLength);
    group.setInt("Post Crossfade Enable", postFadeEnabled ? 1 : 0);
    group.setInt("Post Crossfade Enable", postFadeLength);
}

// Writes the defaults instead of removing the keys. readSettings then finds a wet value and
// arrives at the same settings as for an empty group.
void PAudioProcess::resetSettings(FDefaults& group)
{
    group.setFloat("Wet Coefficient", 1.0);
    group.setFloat("Dry Coefficient", 0.0);
    for (const char8* key : {"Tail Enable", "Tail Length", "Pre Crossfade Enable", "Pre Crossfade Length",
                             "Post Crossfade Enable"})
        group.setInt(key, 0);
}

// Refuses only a clip in the musical domain when the process does not support tempo sync. Without
// a clip the answer is true. The feedback string is optional and is left alone on success.
bool PAudioProcess::canProcess(FString* feedback)
{
    if (supportsTempoSync() || !clip || !clip->getDomain().isMusical()) return true;
    if (feedback)
    {
        FString shown;
        getDisplayName(shown);
        feedback->assign(u"'");
        feedback->append(shown.text16());
        feedback->append(u"' is not supported for clips in tempo-sync mode!");
    }
    return false;
}

// Brackets each call of process together with endRun. If an override returns false, the run or the
// preview loop ends without processing.
bool PAudioProcess::beginRun()
{
    running.store(true);
    return true;
}

bool PAudioProcess::endRun()
{
    running.store(false);
    return true;
}

// Called once after the run, not once per preview round. It is also reached when the processing
// itself failed, so the settings are remembered then too.
bool PAudioProcess::endProcess()
{
    rememberSettings();
    return true;
}

// ---------------------------------------------------------------------------
// Process: the block loop

namespace
{

// The crossfade ramps of a run, in frame positions of the clip.
struct WorkFades
{
    // The frame where the opening fade reaches the set mix, or 0 without such a fade.
    int64 preEnd = 0;
    float preWetSlope = 0, preDrySlope = 0;
    // The frame where the mix starts to return to the dry audio; the return is complete at
    // postEnd.
    int64 postStart = 0;
    float postEnd = 0;
    bool pre = false;
    bool post = false;

    // At 44100 Hz, with a start of 0 and 44100 frames to write, a pre-fade of 100 ms ends at frame
    // 4410 and a post-fade of 200 ms starts at 35280. The tail is part of the count, so the
    // post-fade ends with the tail and not with the range.
    void setUp(int64 start, int64 toWrite, float rate, bool preOn, int32 preMs, bool postOn, int32 postMs)
    {
        pre = preOn;
        post = postOn;
        if (preOn)
        {
            preEnd =
                static_cast<int64>(static_cast<float>(start) + static_cast<float>(preMs) * rate / 1000.0f);
            const int64 length = preEnd - start;
            // A length that rounds to no frames turns the fade off, which also keeps the division
            // below away from zero.
            pre = length > 0;
            if (!pre) preEnd = 0;
            preWetSlope = pre ? 1.0f / static_cast<float>(length) : 0.0f;
            preDrySlope = preWetSlope;
        }
        if (postOn)
        {
            postEnd = static_cast<float>(start + toWrite);
            postStart = static_cast<int64>(postEnd - static_cast<float>(postMs) * rate / 1000.0f);
            // When the fades overlap, the opening one wins. In the example above, 800 ms and 500
            // ms give an end at 35280 and a start at 22050, so the start moves to 35281.
            if (preEnd > postStart) postStart = preEnd + 1;
            // If the opening fade takes up everything, no frames are left for the closing one and
            // it is switched off.
            post = postEnd - static_cast<float>(postStart) > 0.0f;
            if (!post) postStart = 0;
        }
    }
};

} // namespace

// Reads the range block by block, lets the algorithm change each block in place, mixes it with a
// dry copy and writes it. The writer may be null, in which case the blocks are computed but go
// nowhere. False means failure or cancel; a stop still returns true.
bool PAudioProcess::process(AudioAccessor& reader, AudioAccessor* writer)
{
    PAudioWorkState::stopRequested.store(false);
    PAudioWorkState::cancelRequested.store(false);
    if (!rangeFits()) return false;
    const int32 channels = std::max<int32>(reader.getChannels(), 1);
    PAProcessAlgorithm* algorithm = createAlgorithm();
    if (!algorithm) return false;
    if (!algorithm->init())
    {
        delete algorithm;
        return false;
    }
    const int32 block = std::max(algorithm->blockFrames, 1);
    const size_t samples = static_cast<size_t>(block) * static_cast<size_t>(channels);
    std::vector<float> input(samples);
    std::vector<float> dryBlock(samples);

    // Counts the frames of the range alone, while toWrite also includes the tail. The difference
    // tells where the tail begins.
    int64 sourceLeft = frameCount;
    const float rate = clip ? clip->getSampleRate() : 44100.0f;
    const int64 tail = tailFrames();
    int64 toWrite = frameCount + tail;
    int64 position = startFrame;
    double wet = 1.0, dry = 0.0;
    getMix(wet, dry);
    WorkFades fades;
    fades.setUp(startFrame, toWrite, rate, preFadeEnabled, preFadeLength, postFadeEnabled, postFadeLength);
    const auto preLength = static_cast<float>(fades.preEnd - startFrame);

    // Each call starts at the front of the range again, which is what lets the preview loop reuse
    // its reader.
    reader.setPosition(startFrame);
    size_t tailStart = 0;
    bool inTail = false;
    bool outcome = true;
    // A stop keeps what was processed and the rest of the range unprocessed.
    bool stopped = false;
    while (toWrite >= 1)
    {
        if (PAudioWorkState::stopRequested.load())
        {
            stopped = true;
            break;
        }
        if (PAudioWorkState::isCancelRequested())
        {
            outcome = false;
            break;
        }
        // With 2500 frames, a tail of 500 and a block of 1024, the loop handles 1024, 1024 and 952
        // frames.
        const auto n = static_cast<int32>(std::min<int64>(block, toWrite));
        int32 got = reader.readFrames(n, input.data());
        // The source can end inside the tail, so what is missing is filled with silence. Without a
        // tail, an empty read is a failure.
        if (got < n)
        {
            if (got <= 0 && tail == 0)
            {
                outcome = false;
                break;
            }
            got = std::max(got, 0);
            std::fill(input.begin() + static_cast<std::ptrdiff_t>(got) * channels,
                      input.begin() + static_cast<std::ptrdiff_t>(n) * channels, 0.0f);
        }
        // The copy is taken before the input is silenced below, so it still holds the clip's audio
        // that follows the range.
        std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n) * channels, dryBlock.begin());
        if (sourceLeft < n)
        {
            // From here on the effect is fed silence and only rings out. In the example the last
            // block starts with 452 frames of the range left, so the tail begins at its frame 452;
            // a later block would be tail from frame 0.
            tailStart = static_cast<size_t>(sourceLeft) * static_cast<size_t>(channels);
            std::fill(input.begin() + static_cast<std::ptrdiff_t>(tailStart), input.end(), 0.0f);
            inTail = true;
        }
        const int16 result = algorithm->process(input.data(), n);
        if (result == PAProcessAlgorithm::kFailed)
        {
            outcome = false;
            break;
        }
        // The block in hand is not written in this case, and the run ends without an error.
        if (result == PAProcessAlgorithm::kFinished) break;
        sourceLeft = std::max<int64>(0, sourceLeft - n);
        toWrite -= n;
        // Read again for every block, so moving a control during a preview is heard from the next
        // block on.
        getMix(wet, dry);
        const auto fw = static_cast<float>(wet);
        const auto fd = static_cast<float>(dry);

        int32 mixStart = 0;
        // The opening fade goes from the untouched clip to the set mix. With wet 1 and dry 0, the
        // middle of the fade has a share of 0.5 and both gains are 0.5. The end frame is included,
        // so the share reaches exactly 1.
        if (fades.pre && position < fades.preEnd)
        {
            for (int32 i = 0; i < n && position + i <= fades.preEnd; ++i, ++mixStart)
            {
                const float share = static_cast<float>(position + i - startFrame) / preLength;
                const float wetGain = fw * share;
                const float dryGain = 1.0f + (fd - 1.0f) * share;
                for (int32 c = 0; c < channels; ++c)
                {
                    const size_t k = static_cast<size_t>(i) * channels + c;
                    input[k] = wetGain * input[k] + dryGain * dryBlock[k];
                }
            }
        }
        int32 mixEnd = n;
        // The first frame of this block that belongs to the closing fade, or 0 if the fade began
        // earlier. A block of 952 at position 2048 with a fade from 2500 gives 452.
        if (fades.post && fades.postStart < position + n)
            mixEnd = static_cast<int32>(std::max<int64>(0, fades.postStart - position));
        // Handles the frames between the fades at a constant mix. The maximum keeps the section
        // empty, not reversed, when the opening fade reaches past mixEnd.
        for (size_t k = static_cast<size_t>(mixStart) * channels,
                    e = static_cast<size_t>(std::max(mixEnd, mixStart)) * channels;
             k < e; ++k)
        {
            // With no dry part and a wet gain of exactly 1, the effect's output is left as it is.
            if (fd >= 1e-32f)
                input[k] = fd * dryBlock[k] + fw * input[k];
            else if (fw != 1.0f)
                input[k] = fw * input[k];
        }
        // The frames after the range are not processed themselves, so they are added at full level
        // and the effect's tail is laid over them. The closing fade does this in its own loop,
        // hence the test.
        if (mixEnd == n && inTail)
            for (size_t k = tailStart, e = static_cast<size_t>(n) * channels; k < e; ++k)
                input[k] += dryBlock[k];
        if (mixEnd < n)
        {
            const float length = fades.postEnd - static_cast<float>(fades.postStart);
            for (int32 i = std::max(mixEnd, mixStart); i < n; ++i)
            {
                // The share falls from 1 to 0 towards the end. At 0.25, with wet 1 and dry 0, the
                // gains are 0.25 and 0.75, so the result runs into the untouched audio without a
                // step.
                const float share = (fades.postEnd - static_cast<float>(position + i)) / length;
                const float wetGain = fw * share;
                const float dryGain = 1.0f - (1.0f - fd) * share;
                for (int32 c = 0; c < channels; ++c)
                {
                    const size_t k = static_cast<size_t>(i) * channels + c;
                    input[k] = inTail ? wetGain * input[k] + dryBlock[k]
                                      : wetGain * input[k] + dryGain * dryBlock[k];
                }
            }
        }
        // Stays at frameCount during the tail, matching the maximum that beginProgress set.
        algorithm->framesDone = static_cast<int32>(frameCount - sourceLeft);
        PAudioWorkState::reportProgress(algorithm->framesDone);
        // Asked again after reporting progress, so that a cancel arriving during the block keeps
        // it from being written.
        if (PAudioWorkState::isCancelRequested())
        {
            outcome = false;
            break;
        }
        if (writer && writer->writeFrames(n, input.data(), false) < 1)
        {
            outcome = false;
            break;
        }
        position += n;
        // Asked after the write, so the block that was just processed is kept.
        if (PAudioWorkState::stopRequested.load())
        {
            stopped = true;
            break;
        }
    }
    // After a stop the rest of the range follows unprocessed, so that the
    // clip keeps its length.
    if (outcome && stopped && writer && sourceLeft > 0)
    {
        // Continues at the first unprocessed frame. A stop after 1024 of 2500 frames copies the
        // remaining 1476 from startFrame + 1024.
        reader.setPosition(startFrame + (frameCount - sourceLeft));
        while (sourceLeft > 0)
        {
            const auto n = static_cast<int32>(std::min<int64>(block, sourceLeft));
            const int32 got = reader.readFrames(n, dryBlock.data());
            if (got < 1 || writer->writeFrames(got, dryBlock.data(), false) < 1)
            {
                outcome = false;
                break;
            }
            sourceLeft -= got;
        }
    }
    delete algorithm;
    return outcome;
}

// ---------------------------------------------------------------------------
// Process: edit file and preview

FPath* PAudioProcess::editsFolder(FPath* folder)
{
    // Returns a new reference to the folder "Edits" inside the given one, creating it if needed.
    // Null means that the argument is not a file system path or that the folder could not be made.
    if (!folder || !folder->isA("FNPath")) return nullptr;
    auto* edits = new FNPath(u"Edits", *static_cast<FNPath*>(folder), FPath::kFolder);
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || (!files->exists(edits) && !files->createFolder(edits)))
    {
        edits->releaseRef();
        return nullptr;
    }
    return edits;
}

// The new file takes its name and format from the clip's own file. Null comes back if that file,
// its path or the edits folder is missing; otherwise the caller owns the reference.
AudioFile* PAudioProcess::newEditFile(PAudioClip* clip, FPath* edits)
{
    AudioFile* model = clip ? clip->getAudioFile() : nullptr;
    FPath* modelPath = model ? model->getPath() : nullptr;
    if (!modelPath || !edits || !edits->isA("FNPath")) return nullptr;
    auto* path = new FNPath(modelPath->getName().text16(), *static_cast<FNPath*>(edits), FPath::kFile);
    // Several edits of one source would share a name in the folder, so each gets a unique one.
    path->makeUnique();
    auto* file = new AudioFile(path, true);
    path->releaseRef();
    file->takeOverFormat(model, false);
    return file;
}

void PAudioProcess::dropChainedWork()
{
    if (chained) chained->releaseRef();
    chained = nullptr;
}

// Runs ahead of prepare. A chained analysis is complete when this returns, so its results are
// there for the main work; a chained process is only started on a preview thread.
bool PAudioProcess::startChainedWork()
{
    dropChainedWork();
    chained = createChainedWork();
    if (!chained) return true;
    chained->setTarget(clip, startFrame, frameCount);
    if (chained->isA("PAudioAnalyze")) return static_cast<PAudioAnalyze*>(chained)->run();
    if (chained->isA("PAudioProcess")) return static_cast<PAudioProcess*>(chained)->startPreview();
    return true;
}

namespace
{

// Reader and writer of a run: interleaved 32-bit floats.
void workFloatFormat(AudioAccessor& accessor)
{
    accessor.setSampleFormat(AudioCoding::kFloat);
    accessor.setSampleSize(32);
    accessor.setFrameFormat(0);
}

} // namespace

// Renders the range into a new edit file and then puts that file in its place in the cluster. The
// cluster is not touched until processing has succeeded and the file is closed, so a cancelled or
// failed run leaves the clip as it was.
bool PAudioProcess::processToEditFile(FPath* projectFolder)
{
    AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
    if (!cluster) return false;
    // Only the range itself has to lie inside the cluster. The tail may reach beyond its end,
    // where process supplies silence.
    if (!rangeFits() || int64(startFrame) + frameCount > cluster->getFrameCount())
    {
        UAlert::showMessage(u"The range is too long for this operation!");
        return false;
    }
    FPath* edits = nullptr;
    if (projectFolder)
    {
        edits = editsFolder(projectFolder);
        if (!edits)
        {
            UAlert::showMessage(u"Could not create edits directory!");
            return false;
        }
    }
    FNFileSystem* files = FNFileSystem::instance();
    uint64 freeBytes = 0;
    // Frames of 4 bytes and 3000 frames including the tail need 12000 + 2048 = 14048 bytes.
    const uint64 needed = static_cast<uint64>(std::max(cluster->getFrameSize(), 1)) *
                              static_cast<uint64>(frameCountWithTail()) +
                          2048;
    // If the free space cannot be determined, the run goes ahead; a full disk then shows up as a
    // failed write.
    if (edits && files && files->getFreeSpace(edits, freeBytes, nullptr) && freeBytes < needed)
    {
        edits->releaseRef();
        UAlert::showMessage(u"There is not enough disk space for this operation!");
        return false;
    }
    AudioFile* editFile = newEditFile(clip, edits);
    if (edits) edits->releaseRef();
    if (!editFile)
    {
        FString text;
        getDisplayName(text);
        text.append(u" - Could not create edit file!");
        UAlert::showMessage(text.text16());
        return false;
    }
    if (!startChainedWork())
    {
        dropChainedWork();
        editFile->releaseRef();
        return false;
    }
    framesWritten = 0;
    bool outcome = false;
    bool processed = false;
    bool ran = prepare();
    AudioAccessor* reader = ran ? new AudioAccessor(cluster, AudioCoding::kRead, 1) : nullptr;
    AudioAccessStream* access =
        ran ? editFile->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite) : nullptr;
    AudioAccessor* writer = access ? new AudioAccessor(access, 1, true) : nullptr;
    // Each step builds on the one before, so a failed prepare creates no accessors and beginRun is
    // called only with both of them valid.
    ran = ran && reader->isValid() && writer && writer->isValid();
    if (ran)
    {
        workFloatFormat(*reader);
        workFloatFormat(*writer);
        ran = beginRun();
    }
    if (ran)
    {
        processed = process(*reader, writer);
        // endRun is called even if the processing failed, to match beginRun. The two results are
        // kept apart, because only a run that never took place leaves by the early return below.
        ran = endRun();
    }
    // The edit file's header is written as its access stream closes.
    const bool closed = writer && writer->getAccessStream() && writer->getAccessStream()->close();
    if (writer) writer->releaseRef();
    if (reader) reader->releaseRef();
    if (!ran)
    {
        // As the caller knows it: an edit file that never got frames stays.
        dropChainedWork();
        editFile->releaseRef();
        return false;
    }
    if (processed && closed)
    {
        // The length comes from the file and not from the request, as an algorithm may finish
        // early.
        const int64 length = editFile->getFrameCount();
        framesWritten = static_cast<int32>(std::min<int64>(length, kMostFrames));
        // With a tail, or at unchanged length, the frames are replaced in place. Otherwise the
        // range is taken out and the new one put in: 2000 frames written for a range of 2500 bring
        // the audio behind it 500 frames forward.
        if ((mixMode & kMixTail) || framesWritten == frameCount)
            outcome = cluster->replaceRange(startFrame, framesWritten, editFile);
        else if (cluster->removeRange(startFrame, frameCount))
            outcome = cluster->insertRange(startFrame, framesWritten, editFile);
        if (outcome) flags |= kWorkDone;
    }
    // A file that did not make it into the cluster is of no use and is removed from the disk.
    if (!outcome) editFile->deleteFiles();
    endProcess();
    dropChainedWork();
    editFile->releaseRef();
    return outcome;
}

// Returns at once; the preview goes on until it is cancelled, fails or its player stops.
bool PAudioProcess::startPreview()
{
    if (!clip) return false;
    // Set before the thread starts, so the preview state already holds when this returns.
    PAudioWorkState::previewRunning.store(true);
    PAudioWorkState::cancelRequested.store(false);
    // The pointer is not kept, as the thread deletes itself at the end of its run.
    auto* thread = new FAudioThread(this, 0);
    thread->setPriority(2);
    thread->start();
    return true;
}

// Body of the preview thread. It plays the range over and over, with the same hooks as a final run
// but with the player as the destination.
void PAudioProcess::runPreview()
{
    AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
    if (!cluster) return;
    AudioStreamPlayer* player = AudioStreamPlayer::create(cluster->getChannels());
    if (!player) return;
    PAudioWorkState::setPreviewPlayer(player);
    // The shared pointer is cleared before the reference is given up, so that no one picks up a
    // player on its way out.
    auto dropPlayer = [&]
    {
        PAudioWorkState::setPreviewPlayer(nullptr);
        player->releaseRef();
    };
    // A cancel may have arrived while the chained work was running.
    if (!startChainedWork() || PAudioWorkState::cancelRequested.load())
    {
        dropChainedWork();
        dropPlayer();
        return;
    }
    framesWritten = 0;
    if (prepare())
    {
        AudioAccessor reader(cluster, AudioCoding::kRead, 1);
        AudioAccessor writer(player, 15, 1);
        if (!reader.isValid() || !writer.isValid())
        {
            dropChainedWork();
            dropPlayer();
            return;
        }
        workFloatFormat(reader);
        workFloatFormat(writer);
        while (PAudioWorkState::previewRunning.load() && !PAudioWorkState::cancelRequested.load())
        {
            // The dialog and its editor view live on the GUI thread; the
            // answer is not needed here, so the message waits for delivery.
            if (CmObject* shown = dialog.load())
                if (FMessenger* messenger = FMessenger::instance())
                    messenger->postMessage(shown, new FMessage("ValueTest"), true);
            if (!beginRun()) break;
            const bool done = process(reader, &writer);
            // endRun stands first in the condition so that it is called after a failed round as
            // well.
            if (!endRun() || !done) break;
            if (!player->isRunning()) break;
        }
    }
    // Also reached when prepare has failed, unlike in processToEditFile.
    endProcess();
    dropChainedWork();
    dropPlayer();
}

FAudioThread::FAudioThread(PAudioProcess* process, int32 mode)
    : Veltraxon::FThread("Audio Process Preview"), process(process), mode(mode)
{
    // Keeps the process alive for as long as the thread runs, even if its owner lets go of it
    // meanwhile. run gives the reference back.
    if (process) process->retain();
}

int32 FAudioThread::run()
{
    PAudioWorkState::previewRunning.store(true);
    // Any other mode does no work, and the thread just cleans up.
    if (process && mode == 0) process->runPreview();
    if (process) process->releaseRef();
    PAudioWorkState::previewRunning.store(false);
    PAudioWorkState::processingActive.store(false);
    // Nobody waits for this thread: it detaches and deletes itself, so no member may be used after
    // this point.
    detach();
    delete this;
    return 0;
}

// ---------------------------------------------------------------------------
// Gain

namespace
{

class GainAlgorithm final : public PAProcessAlgorithm
{
public:
    // The gain is fixed when the algorithm is made. As process makes a new one on each call, a
    // changed gain takes effect in the next preview round.
    GainAlgorithm(PAudioWork* work, double gain) : PAProcessAlgorithm(work), gain(static_cast<float>(gain)) {}
    int16 process(float* samples, int32 frames) override
    {
        // The product is formed in 64 bits, so many frames times many channels cannot overflow the
        // count.
        for (int64 i = 0, e = int64(frames) * channels; i < e; ++i)
            samples[i] *= gain;
        return kGoOn;
    }

private:
    float gain;
};

} // namespace

PGainProcess::PGainProcess(double gain) : gain(gain)
{
    name.assign(u"Gain");
}

// The gain follows the base class's data. A value that is not finite makes the read fail, as it
// would spoil every sample.
bool PGainProcess::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return PAudioProcess::readBinary(archive) && stream->readDouble(gain) && std::isfinite(gain) &&
           archive.getError() == 0;
}

bool PGainProcess::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return PAudioProcess::writeBinary(archive) && stream->writeDouble(gain) && archive.getError() == 0;
}

// The caller deletes the algorithm, which also ends its progress.
PAProcessAlgorithm* PGainProcess::createAlgorithm()
{
    return new GainAlgorithm(this, gain);
}
