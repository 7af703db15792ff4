/*
 * Builds the application's own audio export on PAudioExport: a dialog controller with its defaults
 * and layout, and an export that finds the range, writes the engine's blocks and decides when the
 * tail is over. createController measures the project with a track visitor and puts start and end
 * into the controller's values. performExport turns these into frame counts, and process counts
 * written frames against them until it marks the bus complete. In music-library mode no dialog
 * runs: the result goes to a temporary file, which exportFinished hands on, by default through a
 * script run on a command thread, and then deletes.
 */
#include "app/export/ptesselaudioexport.h"

#include "model/devices/channels/pmixerchannel.h"
#include "audio/channels/qebchannel.h"
#include "audio/export/qebopexportbus.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/ufloatvalue.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "gui/application/gdocument.h"
#include "gui/application/uplatformcontroller.h"
#include "audio/files/codecs/audiofilehandlerplug.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ubmptextbutton.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/ulabel.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/layout/urowcolumn.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/udialoghook.h"
#include "gui/views/uview.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/markers/mmarkerevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; it is passed on so that the spawned command
// inherits the environment.
extern char** environ;

CM_IMPLEMENT_CLASS(PTesselAudioExport, PAudioExport, 0);

namespace
{

UTranslatedString gTesselNoData(u"There is no data to export!");
UTranslatedString gTesselUnexpected(u"Unexpected Error");
UTranslatedString gTesselTitle(u"Write Project to Audio File");
UTranslatedString gTesselAbort(u"Abort");
UTranslatedString gTesselCancel(u"Cancel");
UTranslatedString gTesselUntitled(u"Untitled");
UTranslatedString gTesselHandOffTitle(u"Export to Music Library");
UTranslatedString gTesselOk(u"OK");

// The two tables run in parallel and end with null and 0. The bit depth value holds an index into
// them, not a number of bits: index 0 is 16 Bit, index 1 is 24 Bit.
const char16* const kTesselDepthNames[] = {u"16 Bit", u"24 Bit", nullptr};
const int32 kTesselDepths[] = {16, 24, 0};
constexpr int32 kTesselDepth24Index = 1;

// The system's script runner; the script is its one argument after -e.
constexpr const char* kTesselScriptRunner = "/usr/bin/osascript";

// A local static behind a function, returned by reference so that setHandOff can assign to it.
// While it is null, exportFinished uses the script.
PTesselAudioExportController::HandOff& tesselHandOff()
{
    static PTesselAudioExportController::HandOff handOff = nullptr;
    return handOff;
}

std::string tesselUtf8(const char16* text)
{
    Veltraxon::String converted(text ? text : u"");
    converted.toWideString();
    return utf8Of(converted);
}

std::string tesselNative(const FNPath& path)
{
    std::string native;
    path.toNative(native);
    return native;
}

// The name the project window shows: the document's own name, else its
// file's without the extension, else the root's (a new project's title).
void tesselProjectName(MRoot& root, Veltraxon::String& out)
{
    if (root.getDocumentName(out) && !out.isEmpty()) return;
    if (GDocument* document = root.getDocument())
        if (FNPath* path = document->getPath(); path && path->getBaseName(out, true) && !out.isEmpty()) return;
    out.assign(root.getName());
}

// Leaves seconds untouched and answers false when the value is missing or is not a time value.
bool tesselSeconds(UValue* value, double& seconds)
{
    auto* time = dynamic_cast<TTimeValue*>(value);
    if (time) seconds = time->getSeconds();
    return time != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The range

int32 MSimpleExportRangeTask::visit(MEvent* event, MContext* context)
{
    if (!context) return kStop;
    if (!event || !event->isTrack() || !event->isA("MTrackEvent")) return kSkip;
    auto* track = static_cast<MTrackEvent*>(event);
    if (track->isAutomationTrack()) return kContinue;
    // Looked for before the muted test, so a muted play-range track is still found. The first one
    // met is kept.
    if (!playRange && track->isA("MPlayRangeTrackEvent")) playRange = static_cast<MPlayRangeTrackEvent*>(track);
    const bool muted = static_cast<const MEvent*>(track)->isMuted();
    // Muted tracks and folders add nothing to the range themselves, but the walk goes on.
    if (muted || track->isFolder()) return kContinue;
    MDataNode* node = track->getChildNode();
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return kContinue;
    MEvent* first = accessor->next();
    MEvent* last = first;
    // Runs to the end of the accessor to find the last event; start comes from the first event and
    // end from this one.
    while (MEvent* next = accessor->next())
        last = next;
    bool counted = false;
    // A track whose first child is itself a track holds no events to measure, so the walk
    // continues into it instead of skipping its content.
    if (first && !first->isTrack())
    {
        // Event times are local to the track; this context converts them to the project's time, in
        // which tracks can be compared. A last event at local 10 with length 4 ends at local 14, a
        // marker at 10 ends at 10.
        MContext inner(*context, track);
        start = std::min(start, inner.toGlobalTime(first->getStart()));
        // A marker has no extent the export should wait for.
        const double lastLocal = last->isA("MMarkerEvent") ? last->getStart() : last->getStart() + last->getLength();
        end = std::max(end, inner.toGlobalTime(lastLocal));
        counted = true;
    }
    accessor->release();
    return counted ? kSkipContent : kContinue;
}

// ---------------------------------------------------------------------------
// The progress bar

void PTAEProgressHook::setProgress(int32 value)
{
    if (!progressValue) return;
    const double span = double(maximum) - double(minimum);
    // An empty or reversed span gives 0 instead of a division by zero. With minimum 0 and maximum
    // 200, a value of 50 gives 0.25.
    const double fraction = span > 0.0 ? (double(value) - double(minimum)) / span : 0.0;
    progressValue->setNormalized(static_cast<float>(std::clamp(fraction, 0.0, 1.0)));
    // The export keeps the main flow busy, so waiting events are handled here; this is how the bar
    // gets redrawn and a press on "Abort" gets through.
    if (UPlatformController* platform = UPlatformController::get()) platform->flushEvents();
}

// ---------------------------------------------------------------------------
// The controller

QUIVRA_OPTIONAL_SEAM(pTesselAudioExportControllerSetHandOffSeam, "PTesselAudioExportController::setHandOff",
                     "tessel_app");

PTesselAudioExportController::HandOff PTesselAudioExportController::setHandOff(HandOff handOff)
{
    pTesselAudioExportControllerSetHandOffSeam.setInstalled(handOff != nullptr);
    HandOff before = tesselHandOff();
    tesselHandOff() = handOff;
    // The former hand-off goes back to the caller, who can install it again later.
    return before;
}

PTesselAudioExportController::PTesselAudioExportController(bool musicLibraryMode)
    : musicLibraryMode(musicLibraryMode)
{
    if (musicLibraryMode) setNoDefaults(true);
}

PTesselAudioExportController::~PTesselAudioExportController()
{
    // The hook made in initValues belongs to this controller.
    delete progressHook;
    progressHook = nullptr;
}

const char16* const* PTesselAudioExportController::getBitDepthNames()
{
    return kTesselDepthNames;
}

const int32* PTesselAudioExportController::getBitDepths()
{
    return kTesselDepths;
}

bool PTesselAudioExportController::initValues()
{
    // The base makes the values that the lines below set, so it has to run first.
    if (!PAudioExportController::initValues()) return false;
    // Once: a second call must not undo what the user chose since.
    if (ownValuesSet) return true;
    ownValuesSet = true;
    setIntValueOf(kCloseAfterExport, 1);
    setIntValueOf(kSampleRate, kSampleRate44100Index);
    setIntValueOf(kRealTime, 0);
    setIntValueOf(kUpdateDisplay, 1);
    setIntValueOf(kSplitChannels, 0);
    setIntValueOf(kImportPool, 0);
    setIntValueOf(kImportAudioTrack, 0);
    setIntValueOf(kMonoExport, 0);
    // The music library takes one file of the whole bus.
    setEnabledOf(kSplitChannels, !musicLibraryMode);
    setEnabledOf(kMonoExport, !musicLibraryMode);
    // The base's default and stored entries index its longer table.
    const int32 depth = getIntValueOf(kBitDepth);
    // A stored index of 3 would lie outside this table and becomes 1 (24 Bit), while a stored 0
    // stays 16 Bit.
    if (depth < 0 || depth > kTesselDepth24Index) setIntValueOf(kBitDepth, kTesselDepth24Index);
    // The base pushed its own entries into the file settings, and a first
    // dialog hears no change of the values set here: a 48 kHz project's
    // first export came out at 48 kHz under a dialog showing 44.1 kHz, the
    // next ones (whose stored entries are read in) at 44.1 kHz.
    updateFormat();
    // Preselects the first output channel; without a mixer or such a channel the base's choice
    // stands.
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
        if (QEBChannel* main = mixer->channelOfKind(PMixerChannel::kOutput, 0))
            setIntValueOf(kOutput, main->getChannelIdentifier());

    if (!musicLibraryMode)
    {
        Veltraxon::String name;
        if (MRoot* root = getProject()) tesselProjectName(*root, name);
        name.toWideString();
        setStringValueOf(kAudioExportFileName, name.isEmpty() ? gTesselUntitled.getText() : name.text16());
        // A bar that exists already keeps the hook that drives it. A new bar needs a new hook,
        // since the hook is bound to the value given at its creation.
        if (!findValueByTag(kProgressBar))
        {
            UValue* bar = addValue(new UFloatValue(0.0f, 1.0f), this, kProgressBar, "progressbar");
            delete progressHook;
            progressHook = new PTAEProgressHook(bar);
        }
        return true;
    }

    if (auto* formats = dynamic_cast<UStringListValue*>(findValueByTag(kFileFormat)))
    {
        const int32 aiff = formats->indexOf(u"AIFF File");
        // A list without this entry answers a negative index, and the format selected before is
        // kept.
        if (aiff >= 0) formats->setIntValue(aiff, true);
    }
    setIntValueOf(kBitDepth, kTesselDepth24Index);
    if (FFileType* type = getSelectedFileType())
    {
        FNPath target(u"Quivra Temp", FNPath::kTemporaryFolder, FPath::kFile, nullptr, true);
        target.setFileType(*type);
        target.appendExtension(false);
        // Comes after the type and extension are set, so that the complete file name is the one
        // made unique.
        target.makeUnique();
        Veltraxon::String folder, base;
        target.getFolderPath(folder);
        folder.toWideString();
        // The export takes folder and name as two values, and the name goes in without its
        // extension. If no base name can be had, the full name is used.
        if (!target.getBaseName(base, true)) base.assign(target.getName());
        base.toWideString();
        setIntValueOf(kAudioExportPathIsPool, 0);
        setStringValueOf(kAudioExportPath, folder.text16());
        setStringValueOf(kAudioExportFileName, base.text16());
    }
    if (!progressHook) progressHook = new UDialogHook(gTesselHandOffTitle.getText());
    return true;
}

namespace
{

// The controls the options column takes, by class name (subclasses too).
constexpr const char8* kColumnClasses[] = {"ULabel",        "USlider",        "UOptionMenu", "UValueBox",
                                           "UCheckBoxBase", "UBmpTextButton", "UTextButton"};

bool takenIntoColumn(UView* view)
{
    for (const char8* name : kColumnClasses)
        if (view->isA(name)) return true;
    return false;
}

// Depth first, in drawing order; a taken view's own children stay with it.
void collectColumnViews(UView* in, std::vector<UView*>& out)
{
    for (UView* child : in->subViews())
        if (takenIntoColumn(child))
            out.push_back(child);
        else
            collectColumnViews(child, out);
}

} // namespace

// Moves the codec's controls out of their own layout into one column. Neighbours bound to the same
// value, such as a slider and its value box, share a row; other controls start a new one.
void PTesselAudioExportController::layOutFormatColumn(UView& options, UScheme& scheme)
{
    const int32 width = options.getFrameRect().getWidth();
    options.setFrameRect(URect(0, 0, width, kFormatViewHeight), false);

    std::vector<UView*> controls;
    // Gathered before the first one is moved, because removeView in the loop changes the child
    // lists this walk reads.
    collectColumnViews(&options, controls);
    auto* column = new URowColumn(URect(0, 0, width, kFormatViewHeight), kFormatColumnStyle);
    column->setMargins(4, 4, 8, 4);
    // The side margins of 4 come off: a width of 200 leaves 192. Very narrow views still get a
    // width of 1.
    const int32 inner = std::max(1, width - 2 * 4);
    UView* row = nullptr;
    UValue* rowValue = nullptr;
    int32 rowEnd = 0;
    for (UView* control : controls)
    {
        // Its parent's reference comes back with it, and goes to its row.
        if (UView* parent = control->getParent()) parent->removeView(control);
        if (control->isA("ULabel") || control->isA("UTextDisplay"))
        {
            UFont font(scheme.getFont(2));
            font.setColor(scheme.getColor(20));
            if (auto* label = dynamic_cast<ULabel*>(control))
                label->setFont(font);
            else if (auto* display = dynamic_cast<UTextDisplay*>(control))
                display->setFont(font);
        }
        auto* bound = dynamic_cast<UControl*>(control);
        UValue* value = bound ? bound->getValue() : nullptr;
        const URect frame = control->getFrameRect();
        if (control->isA("UBmpTextButton"))
        {
            auto* alone = new UView(URect(0, 0, inner, kBitmapButtonRowHeight));
            control->setFrameRect(URect(0, 0, inner, kBitmapButtonRowHeight), false);
            alone->addView(control);
            column->addView(alone);
            // A button stands alone, so the control after it must open a new row, even if it has
            // the value of the row before.
            row = nullptr;
            rowValue = nullptr;
            continue;
        }
        // The test for a value matters: labels have none, and two in succession would otherwise
        // count as sharing one.
        if (row && value && value == rowValue)
        {
            // Beside the control before it, the row as high as its highest.
            control->setFrameRect(URect(rowEnd, 0, rowEnd + frame.getWidth(), frame.getHeight()), false);
            // With controls 100 and 40 wide, the second starts at 108 and the next free place is
            // 156, 8 being the gap.
            rowEnd += frame.getWidth() + 8;
            URect grown = row->getFrameRect();
            grown.bottom = std::max(grown.bottom, grown.top + frame.getHeight());
            row->setFrameRect(grown, false);
            row->addView(control);
            continue;
        }
        row = new UView(URect(0, 0, inner, frame.getHeight()));
        control->setFrameRect(URect(0, 0, frame.getWidth(), frame.getHeight()), false);
        row->addView(control);
        rowEnd = frame.getWidth() + 8;
        rowValue = value;
        column->addView(row);
    }
    // Arranged after the last row has its final height, since later controls can still make a row
    // higher.
    column->arrange();
    options.addView(column);
}

void PTesselAudioExportController::rebuildFormatView()
{
    UView* placeholder = getFormatView();
    UModalDialog* dialog = getWindow();
    AudioCodecSettings* own = getSettings();
    if (!placeholder || !dialog || !own) return;
    // A named local, so it lasts until the function ends and covers both createView and the
    // layout.
    const PAudioExportDialogScheme dialogScheme;
    UView* options = own->createView();
    if (!options) return;
    layOutFormatColumn(*options, *UScheme::getDefault());

    // What lies below the placeholder moves down by what it grows, and the
    // dialog grows with it.
    const URect old = placeholder->getFrameRect();
    // Negative when the placeholder was higher than the new height, which moves things up. On a
    // second call it is 0, because the placeholder already has the new height, so nothing is
    // shifted twice.
    const int32 grows = kFormatViewHeight - old.getHeight();
    if (UView* content = placeholder->getParent(); content && grows != 0)
        for (UView* sibling : content->subViews())
            if (sibling != placeholder && sibling->getFrameRect().top >= old.bottom)
            {
                URect moved = sibling->getFrameRect();
                moved.offset(0, grows);
                sibling->setFrameRect(moved, false);
            }
    placeholder->setFrameRect(URect(old.left, old.top, old.right, old.top + kFormatViewHeight), false);
    placeholder->removeAllViews();
    placeholder->addView(options);
    if (grows != 0)
    {
        URect grown = dialog->getFrameRect();
        grown.bottom += grows;
        dialog->setFrameRect(grown, true);
        // Placed for its first size: centred again, so that it stays on the screen.
        dialog->placeOnScreen();
    }
}

bool PTesselAudioExportController::notify(FMessage& message)
{
    const bool handled = PAudioExportController::notify(message);
    // Rebuilt when the dialog starts to run, after the base has handled the message, as the work
    // needs both the window and the format view.
    if (message.isMessage("Window beginModal")) rebuildFormatView();
    return handled;
}

UView* PTesselAudioExportController::attachView(UView* view)
{
    if (auto* control = dynamic_cast<UControl*>(view))
        if (control->getValue() && control->getValue() == findValueByTag(kCancel)) cancelButton = control;
    return PAudioExportController::attachView(view);
}

bool PTesselAudioExportController::getProperty(const char8* name)
{
    if (name && std::strcmp(name, "hasProgressBar") == 0) return findValueByTag(kProgressBar) != nullptr;
    return PAudioExportController::getProperty(name);
}

void PTesselAudioExportController::beginExport()
{
    // Set before the early returns, so that update knows of the running export in both modes.
    exporting = true;
    if (musicLibraryMode) return;
    UValue* bar = findValueByTag(kProgressBar);
    if (!bar) return;
    UValue* cancel = findValueByTag(kCancel);
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i); value && value != bar && value != cancel) value->setEnabled(false);
    if (cancel) cancel->setEnabled(true);
    if (cancelButton) cancelButton->setTitle(gTesselAbort.getText());
    // The export runs inside the press on "Export": without this the press
    // on "Abort" would be ignored as a click during another.
    if (UModalDialog* dialog = getWindow()) UController::instance().setProcessingWindow(dialog);
}

void PTesselAudioExportController::endExport()
{
    exporting = false;
    if (UModalDialog* dialog = getWindow()) UController::instance().clearProcessingWindow(dialog);
    if (musicLibraryMode) return;
    if (cancelButton) cancelButton->setTitle(gTesselCancel.getText());
    // Undoes the disabling in beginExport for another try from the same dialog. It enables more
    // than was enabled before, which is why the volume's rule is applied again below.
    for (int32 i = 0; i < countValues(); ++i)
        if (UValue* value = getValueAt(i)) value->setEnabled(true);
    // What the values' own rules keep apart stays so.
    setEnabledOf("volume", getIntValueOf(kRealTime) != 0);
}

void PTesselAudioExportController::update(CmObject* sender, int32 message)
{
    auto* value = dynamic_cast<UValue*>(sender);
    // During an export the cancel value is dealt with here and does not reach the base class. Its
    // return to 0 is swallowed too, without a request.
    if (exporting && value && message == UValue::kChanged && value == findValueByTag(kCancel))
    {
        // "Abort": the renderer stops at its next block; the dialog stays
        // open for another try.
        if (value->getValue() != 0 && progressHook) progressHook->requestCancel();
        return;
    }
    PAudioExportController::update(sender, message);
}

void PTesselAudioExportController::exportFinished(const std::vector<FNPath*>& files)
{
    if (!musicLibraryMode || files.empty() || !files.front()) return;
    const FNPath& file = *files.front();
    // How long the hand-off takes cannot be known, so the bar shows activity instead of a
    // fraction.
    if (progressHook) progressHook->setIndeterminate(true);
    // The hand-off must be done with the file when it returns, because the file is removed right
    // after.
    if (tesselHandOff())
        tesselHandOff()(file);
    else
        PTesselAudioExport::exportToMusicLibrary(file);
    const std::string native = tesselNative(file);
    // The script deletes a file itself, so this one may be gone already; hence the test for its
    // existence.
    if (!native.empty() && access(native.c_str(), F_OK) == 0) std::remove(native.c_str());
}

// ---------------------------------------------------------------------------
// The export

PTesselAudioExport::PTesselAudioExport(bool musicLibraryMode) : musicLibraryMode(musicLibraryMode) {}

PAudioExportController* PTesselAudioExport::createController()
{
    auto* made = new PTesselAudioExportController(musicLibraryMode);
    // Done first: start and end below are written into values that exist only after this call.
    made->initValues();
    MRoot* root = PAudioExportController::getProject();
    MSimpleExportRangeTask task;
    if (root) root->forEachTrack(task, true, false);
    double start = task.start;
    double end = task.end;
    withTail = true;
    // The chain's range when the play order is switched on (its engine
    // installed) and its chain holds items.
    if (end > start && task.playRange && task.playRange->getEngine() && task.playRange->isActive())
    {
        const double chainStart = task.playRange->getStepStart(0);
        const double chainLength = task.playRange->getChainDuration();
        // A chain without a valid start or length leaves the measured project range in place.
        if (chainStart >= 0.0 && chainLength > 0.0)
        {
            start = chainStart;
            // A chain that starts at 10 s and lasts 30 s gives the range from 10 to 40 s.
            end = chainStart + chainLength;
        }
        withTail = false;
    }
    // Written as a negation so that a NaN is refused as well. A project in which nothing was
    // counted ends here if the task's initial end is not above its start.
    if (!(end > start))
    {
        UAlert::showMessage(gTesselNoData.getText(), gTesselOk.getText());
        made->release();
        return nullptr;
    }
    auto* startValue = dynamic_cast<TTimeValue*>(made->findValueByTag(PAudioExportController::kStartTime));
    auto* endValue = dynamic_cast<TTimeValue*>(made->findValueByTag(PAudioExportController::kEndTime));
    if (!startValue || !endValue)
    {
        UAlert::showMessage(gTesselUnexpected.getText(), gTesselOk.getText());
        made->release();
        return nullptr;
    }
    // The tail is part of the end value from here on; performExport takes it off again to tell
    // range and tail apart.
    if (withTail) end += kTailSeconds;
    startValue->setSeconds(start, false);
    endValue->setSeconds(end, false);
    return made;
}

bool PTesselAudioExport::runDialog(const char16* /*title*/)
{
    // Without a dialog the export runs with what initValues chose.
    if (musicLibraryMode) return performExport();
    return PAudioExport::runDialog(gTesselTitle.getText());
}

bool PTesselAudioExport::performExport()
{
    PAudioExportController* own = getController();
    double start = 0.0, end = 0.0;
    if (!own || !tesselSeconds(own->findValueByTag(PAudioExportController::kStartTime), start) ||
        !tesselSeconds(own->findValueByTag(PAudioExportController::kEndTime), end))
    {
        UAlert::showMessage(gTesselUnexpected.getText(), gTesselOk.getText());
        return false;
    }
    TGTransport* transport = TGTransport::getGlobal();
    // The counts are in the engine's frames, not the file's; 44100 is used when there is no
    // transport.
    const double rate = transport ? transport->getSampleRate() : 44100.0;
    const double tail = withTail ? kTailSeconds : 0.0;
    // A start of 2 s and an end of 12 s plus tail give 480000 range frames at 48000 Hz. The cast
    // drops a fraction of a frame.
    rangeLength = static_cast<int64>((end - tail - start) * rate);
    tailLength = static_cast<int64>(tail * rate);
    // Reset for each run, as the dialog can start another export with the same object after an
    // abort.
    written = 0;
    UProgressHook* hook = own->getProgressHook();
    if (hook) hook->begin();
    const bool done = PAudioExport::performExport();
    // Reached whether the export worked or not, so that begin has its matching end.
    if (hook) hook->end();
    return done;
}

bool PTesselAudioExport::process(int64, int64, float** channelBuffers, int32 frameCount, CmObject* exportBus)
{
    if (frameCount < 1) return true;
    // The file ended with the block that completed the bus: blocks the bus's
    // ring queued behind it (how many depends on how far the render ran
    // ahead of the export thread) add nothing, so every export of the
    // project writes the same file.
    auto* bus = dynamic_cast<QebOpExportBus*>(exportBus);
    if (bus && bus->isComplete()) return true;
    AudioAccessor* writer = getFirstWriter();
    if (!writer || !channelBuffers) return false;
    const auto frames = static_cast<size_t>(frameCount);
    // Whether the project still sounds is the bus's question, whatever the
    // files make of its channels (a mono sum can cancel out).
    const int32 writers = countWriters();
    // Split export has one writer per channel. A mono export tests the channels of the block, not
    // the single one of the file, so a stereo bus is checked on both sides. Otherwise the file's
    // width decides.
    const int32 channels = writers > 1 ? writers : isMono() ? countBlockChannels(exportBus) : writer->getChannels();
    bool sounding = false;
    // Stops at the first sample that reaches the threshold; a block of silence is read to its end.
    for (int32 c = 0; c < std::max<int32>(1, channels) && !sounding; ++c)
        for (size_t k = 0; k < frames && !sounding; ++k)
            sounding = std::fabs(channelBuffers[c][k]) >= kSilence;
    bool took = true;
    if (writers > 1)
    {
        // Split: one mono file a channel.
        for (int32 i = 0; i < writers && took; ++i)
            took = getWriter(i)->writeFrames(frameCount, channelBuffers[i], false) >= 1;
    }
    else
    {
        // The file's width: the writer reads exactly that many samples a frame.
        const int32 count = std::max<int32>(1, writer->getChannels());
        const float* data = channelBuffers[0];
        // A single channel that needs no mixing is written straight from the engine's buffer.
        // Interleaving or summing needs a buffer of its own.
        if (count > 1 || (isMono() && channels > 1))
        {
            const auto width = static_cast<size_t>(count);
            AudioBuffer& scratch = getScratch();
            // For 512 frames of 2 channels this is 512 * 2 * 4 = 4096 bytes.
            if (!scratch.ensureCapacity(static_cast<uint32>(frames * width * sizeof(float)), false)) return false;
            auto* out = static_cast<float*>(scratch.getData());
            if (count == 1)
            {
                // The gain depends on the number of channels summed and is applied once to the
                // finished sum.
                const float gain = monoGain(channels);
                for (size_t k = 0; k < frames; ++k)
                {
                    float sum = 0.0f;
                    for (int32 c = 0; c < channels; ++c)
                        sum += channelBuffers[c][k];
                    out[k] = gain * sum;
                }
            }
            else
                for (size_t k = 0; k < frames; ++k)
                    for (size_t c = 0; c < width; ++c)
                        out[k * width + c] = channelBuffers[c][k];
            data = out;
        }
        // Tested for at least 1 and not for frameCount, since the answer is in the file's frames
        // and differs when the rate is converted.
        took = writer->writeFrames(frameCount, data, false) >= 1;
    }
    if (!took)
    {
        setWriteFailed();
        return false;
    }
    // The range and the tail are the engine's frames: a writer that converts
    // to the file's rate takes the whole block and answers the file's frames.
    written += frameCount;
    // Ends past the range on the first silent block, or when the tail is used up. With a range of
    // 1000, a tail of 500 and blocks of 256, a silent block ends it at 1024; if it keeps sounding,
    // 1280 is within the tail and 1536 is not. Without a tail, 1024 ends it in both cases. The
    // finishing block has been written whole.
    if (bus && written > rangeLength && (!sounding || written - rangeLength > tailLength))
        bus->setComplete(true);
    return true;
}

// ---------------------------------------------------------------------------
// The music-library hand-off

bool PTesselAudioExport::classicPath(const FNPath& path, std::string& out)
{
    out.clear();
    const std::string native = tesselNative(path);
    // A relative path has no top folder to begin with and is refused.
    if (native.empty() || native.front() != '/') return false;
    // The top folder stands for the volume; the rest follow from the top down.
    size_t from = 1;
    // Turns /Volumes/Disk/a.aif into Volumes:Disk:a.aif. Double and trailing slashes give empty
    // parts, which are left out, and a lone slash yields nothing and so false. The bound keeps
    // substr within the string.
    while (from <= native.size())
    {
        const size_t slash = native.find('/', from);
        const std::string part = native.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!part.empty())
        {
            if (!out.empty()) out += ':';
            out += part;
        }
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return !out.empty();
}

std::string PTesselAudioExport::scriptLiteral(const std::string& text)
{
    std::string literal = "\"";
    for (char c : text)
    {
        // Without the added backslash, a quote in a title would end the literal early and a
        // backslash would change the character after it. The text a"b becomes "a\"b".
        if (c == '\\' || c == '"') literal += '\\';
        literal += c;
    }
    literal += '"';
    return literal;
}

std::string PTesselAudioExport::composeMusicLibraryScript(const std::string& artist, const std::string& title,
                                                          const std::string& location)
{
    std::string script;
    script += "tell application \"iTunes\"\n";
    // Free text enters the script through scriptLiteral, here and in the two lines below.
    script += "set newTrack to add file " + scriptLiteral(location) + "\n";
    script += "set name of newTrack to " + scriptLiteral(title) + "\n";
    script += "set artist of newTrack to " + scriptLiteral(artist) + "\n";
    // Read while the track still exists, because the track is deleted before the Finder needs the
    // location.
    script += "set addedFile to location of newTrack\n";
    // Name and artist are set before this, so that the converted track takes them over.
    script += "convert newTrack\n";
    script += "delete newTrack\n";
    script += "activate\n";
    script += "end tell\n";
    script += "tell application \"Finder\"\n";
    script += "delete addedFile\n";
    script += "end tell\n";
    return script;
}

bool PTesselAudioExport::exportToMusicLibrary(const FNPath& path)
{
    MRoot* root = PAudioExportController::getProject();
    // A project without a window is not handed over.
    if (!root || !root->getWindow()) return false;
    Veltraxon::String artist;
    UPlatformController::getUserName(artist);
    artist.toWideString();
    Veltraxon::String title(root->getName());
    title.toWideString();
    std::string location;
    if (!classicPath(path, location)) return false;
    const std::string script =
        composeMusicLibraryScript(tesselUtf8(artist.text16()),
                                  title.isEmpty() ? tesselUtf8(gTesselUntitled.getText()) : tesselUtf8(title.text16()),
                                  location);
    // The script travels as one argument without a shell, so its quotes and line ends need no
    // further escaping. An exit status of 0 counts as success.
    return RunCommandThread::runAndWait({kTesselScriptRunner, "-e", script}) == 0;
}

// ---------------------------------------------------------------------------
// The command thread

RunCommandThread::RunCommandThread(std::vector<std::string> arguments, std::atomic<bool>* done, int32* status)
    : FThread("FThread"), arguments(std::move(arguments)), done(done), status(status)
{
}

int32 RunCommandThread::run()
{
    // Stays -1 without arguments, when the spawn fails, and when the command is ended by a signal
    // instead of exiting.
    int32 result = -1;
    if (!arguments.empty())
    {
        // The pointers refer to the strings kept in this object, which outlives the call; the list
        // has to end with null.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        // The first argument must be a path to the program, as posix_spawn does not search PATH.
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
        {
            int waitStatus = 0;
            pid_t waited = -1;
            do
                waited = waitpid(child, &waitStatus, 0);
            while (waited < 0 && errno == EINTR);
            if (waited == child && WIFEXITED(waitStatus)) result = WEXITSTATUS(waitStatus);
        }
    }
    // Written before done is set: the release here pairs with the acquire in runAndWait, which
    // makes the status visible there. Once done is set, the thread touches neither pointer again,
    // as both lead to locals of the waiting function.
    if (status) *status = result;
    if (done) done->store(true, std::memory_order_release);
    return result;
}

int32 RunCommandThread::runAndWait(std::vector<std::string> arguments)
{
    std::atomic<bool> done{false};
    int32 status = -1;
    auto* thread = new RunCommandThread(std::move(arguments), &done, &status);
    thread->start();
    // Polls every 5 ms instead of joining at once, so that the application keeps handling events
    // while the command runs.
    while (!done.load(std::memory_order_acquire))
    {
        if (UPlatformController* platform = UPlatformController::get()) platform->flushEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // done is set shortly before run returns, so the thread must be joined before its object is
    // deleted.
    thread->join();
    delete thread;
    return status;
}
