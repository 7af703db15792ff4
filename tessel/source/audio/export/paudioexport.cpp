/*
 * Runs an audio mixdown from the dialog button to finished files on disk. A press reaches update,
 * which calls performExport; that reads the controller's values, prepares one writer and one ring
 * buffer per target, and starts the render. The renderer calls back into process for each block
 * and finish at the end, so the writers, fifos, mono and busChannels members must be set before
 * the render begins. Indexes line up throughout: target, temporary, file, writer and fifo number i
 * belong together. Two replaceable hooks stand in for the free-space query and the graph render.
 */
#include "audio/export/paudioexport.h"

#include "audio/channels/qebchannel.h"
#include "audio/engine/qeboperator.h"
#include "audio/events/paudioclip.h"
#include "audio/export/commonaudiofilehandlersettings.h"
#include "audio/export/paudioexportcontroller.h"
#include "audio/export/qebexporter.h"
#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/actions/gaction.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/memory/cmringbuffer.h"
#include "base/messages/fmessage.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/ustandarddialog.h"
#include "gui/skin/uiwizard.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "model/transfer/mtransfermatrix.h"
#include "platform/threads/nonblocking.h"
#include "transport/transport/tgtransport.h"
#include "transport/values/ttimevalue.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Veltraxon;

CM_IMPLEMENT_CLASS(PAudioExport, CmObject, 0);

namespace
{

UTranslatedString gNoAudioTrack(u"There is no audio track to export!");
UTranslatedString gUnexpectedError(u"Unexpected Error");
UTranslatedString gPathNotValid(u"Path is not valid");
UTranslatedString gSelectOutput(u"You have to select an output channel!");
UTranslatedString gFormatError(u"File Format Setup Error");
UTranslatedString gNoSpace(u"Not enough space on disk available for export!");
UTranslatedString gExportError(u"An error occurred during the export!");
// Used as a printf pattern with one wide string argument, so a translation must keep exactly one
// %s.
UTranslatedString gFileExists(u"File Exists !\n%s");
UTranslatedString gOverwrite(u"Overwrite");
UTranslatedString gCancelButton(u"Cancel");
UTranslatedString gMakeUnique(u"Make Unique Name");
UTranslatedString gDialogTitle(u"Export Audio Mixdown");
UTranslatedString gProgressCaption(u"Export Audio: %s");
UTranslatedString gOk(u"OK");

// The medium flag of files the program made itself (the pool's
// bookkeeping for new files).
constexpr uint32 kCreatedByProgram = 0x4;

// The hook lives in a function-local static, so it is constructed on first use and does not depend
// on the initialisation order of other globals. An empty function means no replacement is
// installed.
PAudioExport::FreeSpaceQuery& freeSpaceSlot()
{
    static PAudioExport::FreeSpaceQuery query;
    return query;
}

// An installed hook replaces the file system completely, including its success answer. Without
// either a hook or a file system the result is false and free is left untouched, so callers must
// test the result before reading free.
bool freeSpaceOf(FPath* folder, uint64& free)
{
    if (freeSpaceSlot()) return freeSpaceSlot()(folder, free);
    FNFileSystem* system = FNFileSystem::instance();
    return system && system->getFreeSpace(folder, free, nullptr);
}

PAudioExport::Renderer& rendererSlot()
{
    static PAudioExport::Renderer renderer;
    return renderer;
}

// Converts the string in place and answers its wide characters, or an empty literal when there are
// none, so the result is never null. The pointer comes from the string passed in, which therefore
// has to outlive its use.
const char16* wideText(Veltraxon::String& text)
{
    text.toWideString();
    return text.text16() ? text.text16() : u"";
}

// Answers false in every case, so that a check can show its alert and leave its function in one
// return statement.
bool fail(UTranslatedString& text)
{
    UAlert::showMessage(text.getText(), gOk.getText());
    return false;
}

std::string nativeOf(const FNPath& path)
{
    std::string native;
    path.toNative(native);
    return native;
}

// A path without a native form counts as absent. access follows symbolic links, so a link whose
// target is gone counts as absent too.
bool exists(const FNPath& path)
{
    const std::string native = nativeOf(path);
    return !native.empty() && access(native.c_str(), F_OK) == 0;
}

// The bytes reach the disk before the name points at them.
bool syncFile(const std::string& native)
{
    // A failed open and a failed fsync both answer false, and performExport then skips the rename,
    // so the target name is not moved onto data whose flush was not confirmed.
    const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool isAbsoluteFolderText(const Veltraxon::String& text)
{
    const char16* chars = text.text16();
    // Null and empty text both fail here, since neither starts with a slash. A relative folder
    // such as Music/Mix is refused as well.
    if (!chars || chars[0] != u'/') return false;
    // Control characters are refused anywhere in the path: a tab (0x09) or a line break (0x0A)
    // inside a folder name fails, while a space (0x20) passes.
    for (const char16* c = chars; *c; ++c)
        if (*c < 0x20) return false;
    return true;
}

// Zero is a legitimate time, so the flag, not the number, tells the caller whether the value
// existed and really held a time. A null value gives a null cast and so ok = false.
double secondsOf(UValue* value, bool& ok)
{
    auto* time = dynamic_cast<TTimeValue*>(value);
    ok = time != nullptr;
    return time ? time->getSeconds() : 0.0;
}

// A name in the target's folder no other export of this process uses,
// hidden, keeping the target's extension so that the handler is the same.
FNPath* temporaryFor(const FNPath& target)
{
    // Process id plus serial keeps concurrent exports apart: process 4321 on its first file for
    // Mix.wav gets .quivra-export-4321-0-Mix.wav. Staying in the target's folder keeps the later
    // rename on one file system, which rename needs. The caller owns the returned reference.
    static std::atomic<int32> serial{0};
    auto* temporary = new FNPath(target);
    Veltraxon::String name;
    name.printf(u".quivra-export-%d-%d-", static_cast<int32>(getpid()), serial.fetch_add(1));
    Veltraxon::String own(target.getName());
    own.toWideString();
    name.toWideString();
    name.append(own.text16());
    temporary->setName(name.text16());
    return temporary;
}

// Drops one reference per path and empties the list, so a second call on the same list does
// nothing.
void releaseAll(std::vector<FNPath*>& paths)
{
    for (FNPath* path : paths)
        if (path) path->releaseRef();
    paths.clear();
}

// The range rendered through the live graph.
bool renderThroughGraph(const PAudioExport::RenderRequest& request, bool& cancelled)
{
    // Both range ends are given in seconds. The cancel flag is read only after run has returned,
    // because it describes how that run ended.
    QebChannelExporter exporter(request.processor, request.channel, TTime(TTimeDomain::secondsDomain, request.start),
                                TTime(TTimeDomain::secondsDomain, request.end), request.realTime,
                                request.updateDisplay);
    const bool done = exporter.run();
    cancelled = exporter.wasCancelled();
    return done;
}

// One block as the file takes it: the channels summed with the mono gain,
// or interleaved. A single pass without allocation or lock, so that it may
// run on the export bus's thread.
void arrangeBlock(float* const* in, int32 channels, size_t frames, bool mono, float gain,
                  float* out) QUIVRA_NONBLOCKING
{
    // The output must have room for frames floats in mono, or frames times channels floats when
    // interleaved.
    const auto width = static_cast<size_t>(channels);
    if (mono)
    {
        for (size_t k = 0; k < frames; ++k)
        {
            // The gain is applied to the finished sum: samples 0.4 and 0.2 with a gain of 0.5 give
            // 0.3. Nothing is clipped here, so a sum may go beyond 1.0.
            float sum = 0.0f;
            for (size_t c = 0; c < width; ++c)
                sum += in[c][k];
            out[k] = gain * sum;
        }
        return;
    }
    for (size_t k = 0; k < frames; ++k)
        for (size_t c = 0; c < width; ++c)
            out[k * width + c] = in[c][k];
}

} // namespace

QUIVRA_OPTIONAL_SEAM(pAudioExportSetFreeSpaceQuerySeam, "PAudioExport::setFreeSpaceQuery", "tessel_audio");

PAudioExport::FreeSpaceQuery PAudioExport::setFreeSpaceQuery(FreeSpaceQuery query)
{
    // The query is tested here, before it is moved into the slot below; after the move it could no
    // longer be relied on to tell whether one was given.
    pAudioExportSetFreeSpaceQuerySeam.setInstalled(query != nullptr);
    // The earlier hook is moved out to the caller, who can pass it back to this method to restore
    // it.
    FreeSpaceQuery before = std::move(freeSpaceSlot());
    freeSpaceSlot() = std::move(query);
    return before;
}

QUIVRA_OPTIONAL_SEAM(pAudioExportSetRendererSeam, "PAudioExport::setRenderer", "tessel_audio");

PAudioExport::Renderer PAudioExport::setRenderer(Renderer renderer)
{
    pAudioExportSetRendererSeam.setInstalled(renderer != nullptr);
    Renderer before = std::move(rendererSlot());
    rendererSlot() = std::move(renderer);
    return before;
}

PAudioExport::PAudioExport() = default;

// The copy takes its own reference on each writer, fifo and the controller, matching the ones its
// destructor gives back. The open files, exported paths, work buffers, busChannels and writeFailed
// are not copied and start at their defaults.
PAudioExport::PAudioExport(const PAudioExport& other)
    : CmObject(other), IAudioExportProcessor(), writers(other.writers), fifos(other.fifos),
      controller(other.controller), mono(other.mono)
{
    for (AudioAccessor* writer : writers)
        writer->retain();
    for (CmRingBuffer* fifo : fifos)
        fifo->retain();
    if (controller) controller->retain();
}

PAudioExport::~PAudioExport()
{
    // Writers go before the files they write to, the same order performExport uses, so that the
    // streams are released while the AudioFile objects are still held.
    dropWriters();
    for (AudioFile* file : files)
        file->releaseRef();
    files.clear();
    releaseAll(exported);
    if (controller) controller->release();
}

// Clears both lists, so it can be called again at no cost: finish calls it, then performExport,
// then the destructor. Both go together because writeFrames pairs them by index.
void PAudioExport::dropWriters()
{
    // Releasing an accessor closes its stream, which completes the file.
    for (AudioAccessor* writer : writers)
        writer->releaseRef();
    writers.clear();
    for (CmRingBuffer* fifo : fifos)
        fifo->release();
    fifos.clear();
}

PAudioExportController* PAudioExport::createController()
{
    return new PAudioExportController;
}

// Creates the controller once and answers the same one afterwards. If its values cannot be created
// it is released and the member reset to null, so a half-built controller is never kept and the
// next call starts afresh.
PAudioExportController* PAudioExport::ensureController()
{
    if (controller) return controller;
    controller = createController();
    if (!controller) return nullptr;
    if (!controller->initValues())
    {
        controller->release();
        controller = nullptr;
        return nullptr;
    }
    if (UValue* doExport = controller->findValueByTag(PAudioExportController::kDoAudioExport))
        doExport->setController(this, PAudioExportController::kDoAudioExport, false);
    return controller;
}

bool PAudioExport::exportMixdown()
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return false;
    // A mixer without a first channel has nothing to export, so the user is told before a
    // controller or dialog is made.
    if (!mixer->getChannelAtIndex(0))
    {
        fail(gNoAudioTrack);
        return false;
    }
    if (!ensureController()) return false;
    // Playback is stopped only once the controller exists, so a refusal above leaves a running
    // transport alone.
    if (TGTransport* transport = TGTransport::getGlobal()) transport->stop();
    return runDialog(gDialogTitle.getText());
}

UView* PAudioExport::createDialogView()
{
    if (!controller) return nullptr;
    // Has to stay a named local: it lives until the function returns and so covers the view's
    // creation. A temporary would be gone before createView runs.
    const PAudioExportDialogScheme scheme;
    return UIWizard::instance()->createView("AudioExportDialog", controller);
}

bool PAudioExport::runDialog(const char16* title)
{
    if (!controller) return false;
    UView* view = createDialogView();
    // Still true without a view: the result says that a controller was there, not that a dialog
    // was shown or a file exported.
    if (!view) return true;
    // Return that ends the typing of a name or path presses Export, the
    // default button, as everywhere else in the dialog.
    auto* dialog = new UStandardDialog(view, static_cast<int32>(UModalDialog::kReturnConfirms), false, title, nullptr,
                                       controller);
    FMessage begin("Window beginModal");
    begin.setUnknown("UWindow", static_cast<CmObject*>(dialog));
    controller->notify(begin);
    dialog->runModal();
    FMessage end("Window endModal");
    controller->notify(end);
    // The dialog lets go of the controller before it is released, because the controller belongs
    // to this object and is kept for the next time the dialog opens.
    dialog->setController(static_cast<IController*>(nullptr));
    dialog->release();
    return true;
}

void PAudioExport::update(CmObject* sender, int32 message)
{
    auto* value = dynamic_cast<UValue*>(sender);
    // The tag alone is not enough: the value must also belong to this object's controller, so a
    // value with the same tag from elsewhere falls through to the base class.
    if (value && message == UValue::kChanged && value->getTag() == PAudioExportController::kDoAudioExport &&
        controller && controller->indexOfValue(value) >= 0)
    {
        if (value->getValue() == 0) return; // the button coming back up
        // The controller hears of the press only after a successful export. A failed or cancelled
        // one stops here, and the event is not passed to the base class either.
        if (performExport()) controller->update(value, message);
        return;
    }
    CmObject::update(sender, message);
}

void PAudioExport::getProgressText(Veltraxon::String& caption, Veltraxon::String& text)
{
    Veltraxon::String name;
    if (controller) controller->toStringOf(PAudioExportController::kAudioExportFileName, name);
    name.toWideString();
    caption.printf(gProgressCaption.getText(), name.text16() ? name.text16() : u"");
    text.assign(u"");
}

UProgressHook* PAudioExport::getProgressHook()
{
    return controller ? controller->getProgressHook() : nullptr;
}

// ---------------------------------------------------------------------------
// The export

bool PAudioExport::performExport()
{
    // Works in stages: read and check the values, settle the target names, write temporaries,
    // render, rename, import. Up to the creation of the temporaries a refusal can simply return;
    // after that the code runs through to the cleanup at the end.
    if (!controller) return fail(gUnexpectedError);
    // Results of an earlier run are dropped first, so getExportedPaths is empty after a failed
    // export, and an old write error cannot fail this one.
    releaseAll(exported);
    writeFailed = false;

    Veltraxon::String name, folderText;
    controller->toStringOf(PAudioExportController::kAudioExportFileName, name);
    name.toWideString();
    if (controller->getIntValueOf(PAudioExportController::kAudioExportPathIsPool) != 0)
    {
        MRoot* root = PAudioExportController::getProject();
        PPool* pool = root ? PPool::of(root) : nullptr;
        FPath* audio = pool ? pool->getAudioFolderPath() : nullptr;
        if (!audio) return fail(gUnexpectedError);
        audio->getFullPath(folderText);
        // The path handed out by the pool carries a reference that is given back here, once its
        // text has been copied into folderText.
        audio->releaseRef();
    }
    else
        controller->toStringOf(PAudioExportController::kAudioExportPath, folderText);
    folderText.toWideString();

    if (!isAbsoluteFolderText(folderText)) return fail(gPathNotValid);
    FNPath folder(FNPath::fromNative("/", FPath::kFolder));
    folder.setFullPath(folderText.text16(), FPath::kFolder);
    FFileType* type = controller->getSelectedFileType();
    if (!type) return fail(gUnexpectedError);
    FNPath target(folder);
    target.descend(name.text16(), FPath::kFile);
    // The type is set before the extension is added, since the extension follows from the type.
    target.setFileType(*type);
    target.appendExtension(false);

    const bool split = controller->getIntValueOf(PAudioExportController::kSplitChannels) != 0;
    // Splitting wins over mono: with both switched on, mono is false and each channel gets its own
    // file without summing.
    mono = !split && controller->getIntValueOf(PAudioExportController::kMonoExport) != 0;

    QEBChannel* channel = controller->findOutputChannel();
    if (!channel) return fail(gSelectOutput);

    bool haveStart = false, haveEnd = false;
    const double start = secondsOf(controller->findValueByTag(PAudioExportController::kStartTime), haveStart);
    const double end = secondsOf(controller->findValueByTag(PAudioExportController::kEndTime), haveEnd);
    if (!haveStart || !haveEnd) return fail(gUnexpectedError);

    if (!channel->getOutputBus() && !channel->getInputBus()) return fail(gUnexpectedError);
    // A channel with an output bus is exported in that bus's arrangement; one with only an input
    // bus uses its own arrangement. The speaker count becomes the number of channels, and for
    // split exports the number of files.
    const ASpeakerArrangement* arrangement =
        channel->getOutputBus() ? channel->getOutputArrangement() : channel->getArrangement();
    if (!arrangement) return fail(gUnexpectedError);
    const int32 busCount = arrangement->getSpeakerCount();
    if (busCount < 1) return fail(gUnexpectedError);

    TGTransport* transport = TGTransport::getGlobal();
    const double projectRate = transport ? transport->getSampleRate() : 44100.0;
    WzMedia::PAttributes format;
    const int32 fileChannels = split || mono ? 1 : busCount;
    format.setAttribute("AudioChannels", Variant(int64(fileChannels)), 0);
    format.setAttribute("AudioFrameFormat", Variant(int64(0)), 0);
    UValue* rateValue = controller->findValueByTag(PAudioExportController::kSampleRate);
    // A disabled rate value means the rate and bit depth choices do not apply: the file then takes
    // the project rate and 32 bits.
    if (rateValue && !rateValue->isEnabled())
    {
        format.setAttribute("AudioSampleRate", Variant(projectRate), 0);
        format.setAttribute("AudioSampleSize", Variant(int64(32)), 0);
        format.setAttribute("AudioSampleFormat", Variant(int64(2)), 0);
    }
    else
    {
        const int32 bits = controller->getSelectedBitDepth();
        format.setAttribute("AudioSampleRate", Variant(double(controller->getSelectedRate())), 0);
        format.setAttribute("AudioSampleSize", Variant(int64(bits)), 0);
        format.setAttribute("AudioSampleFormat", Variant(int64(bits == 32 ? 2 : 1)), 0);
    }
    AudioCodecSettings* settings = controller->getSettings();
    // The codec settings receive the wanted format and may change it, so the values used below are
    // read back from format rather than taken from the choices above.
    if (!settings || !settings->getFormat(&format)) return fail(gFormatError);

    Variant number;
    int64 formatChannels = busCount;
    if (format.getAttribute("AudioChannels", number) == kResultOk && number.getKind() == Variant::kInteger)
        formatChannels = number.intValue;
    else
        format.setAttribute("AudioChannels", Variant(int64(busCount)), 0);
    // The writers are set up for fileChannels, so a different answer from the settings cannot be
    // written. For example, a stereo bus split into files needs 1; an answer of 2 stops the export
    // before any file is made.
    if (formatChannels != fileChannels) return fail(gFormatError);

    // The size estimate. Each split file holds one channel, so only split
    // exports are charged once per channel.
    double compression = 1.0;
    if (format.getAttribute("AudioCompressionFactor", number) == kResultOk)
        compression = number.getKind() == Variant::kFloat ? number.floatValue : double(number.intValue);
    // Bytes per frame come from the frame size if the format has one, else from the sample size
    // rounded up to whole bytes: 24 bits in stereo give (24 + 7) / 8 = 3 bytes, times 2 channels =
    // 6. With neither, 4 is assumed.
    double frameBytes = 4.0;
    if (format.getAttribute("AudioFrameSize", number) == kResultOk && number.getKind() == Variant::kInteger)
        frameBytes = double(number.intValue);
    else if (format.getAttribute("AudioSampleSize", number) == kResultOk && number.getKind() == Variant::kInteger)
        frameBytes = double((number.intValue + 7) / 8 * formatChannels);
    const auto samples = static_cast<int64>(end * projectRate) - static_cast<int64>(start * projectRate);
    const float factor = split ? float(busCount) : 1.0f;
    // Ten seconds at 48000 with 8 bytes per frame and no compression need 480000 * 8 = 3840000
    // bytes; split into two files of 4 bytes per frame the sum is the same. The lower bound of
    // zero matters because converting a negative float to an unsigned type is undefined.
    const auto required = static_cast<uint64>(std::max(
        0.0f, factor * float(samples) * float(compression) * float(frameBytes)));
    uint64 freeBytes = 0;
    if (!freeSpaceOf(&folder, freeBytes)) return fail(gUnexpectedError);
    if (freeBytes < required) return fail(gNoSpace);

    std::vector<FNPath*> targets;
    if (!split)
    {
        if (exists(target))
        {
            Veltraxon::String question;
            Veltraxon::String shown(target.getName());
            shown.toWideString();
            question.printf(gFileExists.getText(), shown.text16());
            // Answer 1 is the first button, Overwrite. Anything else leaves before a file has been
            // touched.
            if (UAlert::ask(wideText(question), gOverwrite.getText(), gCancelButton.getText()) != 1)
                return false;
        }
        targets.push_back(new FNPath(target));
    }
    else
    {
        Veltraxon::String base;
        if (!target.getBaseName(base, true)) base.assign(target.getName());
        base.toWideString();
        for (int32 i = 0; i < busCount; ++i)
        {
            Veltraxon::String speaker;
            if (ASpeakerProperty* property = arrangement->getSpeaker(i)) property->getShortName(speaker);
            speaker.toWideString();
            Veltraxon::String fileName(base);
            Veltraxon::String suffix;
            // Numbers start at zero and have at least two digits: base name Mix and a first
            // speaker called L give "Mix 00 (L)", to which the extension is then added.
            suffix.printf(u" %02d (%s)", i, speaker.text16() ? speaker.text16() : u"");
            fileName.append(wideText(suffix));
            auto* path = new FNPath(target);
            path->setName(fileName.text16());
            path->appendExtension(true);
            if (exists(*path))
            {
                Veltraxon::String question;
                Veltraxon::String shown(path->getName());
                shown.toWideString();
                question.printf(gFileExists.getText(), shown.text16());
                const int32 answer = UAlert::ask(wideText(question), gOverwrite.getText(),
                                                 gCancelButton.getText(), gMakeUnique.getText());
                if (answer == 3)
                    path->makeUnique();
                else if (answer != 1)
                {
                    // This path is not in the list yet, so it needs its own release besides that
                    // of the paths already collected.
                    path->releaseRef();
                    releaseAll(targets);
                    return false;
                }
            }
            targets.push_back(path);
        }
    }

    // Must be set before rendering: countBlockChannels falls back on it when the export bus
    // reports no arrangement.
    busChannels = busCount;
    std::vector<FNPath*> temporaries;
    const bool prepared = prepareFiles(targets, format, fileChannels, *arrangement, temporaries);
    // Every path from here on reaches endExport at the bottom, and the early returns above all
    // come before this call. Keep it so, or the two calls no longer pair up.
    controller->beginExport();
    bool done = false;
    if (prepared)
    {
        bool cancelled = false;
        RenderRequest request;
        request.processor = this;
        request.channel = channel;
        request.start = start;
        request.end = end;
        request.realTime = controller->getIntValueOf(PAudioExportController::kRealTime) != 0;
        request.updateDisplay = controller->getIntValueOf(PAudioExportController::kUpdateDisplay) != 0;
        const bool rendered =
            rendererSlot() ? rendererSlot()(request, cancelled) : renderThroughGraph(request, cancelled);
        // The writers are gone after finish; a renderer that never started
        // leaves them here.
        if (!writers.empty()) finish(!rendered);
        // writeFailed is read after finish, because the last write happens there and can still
        // fail although the render itself succeeded. A cancel by the user shows no alert.
        done = rendered && !writeFailed;
        if (!done && !cancelled) fail(gExportError);
    }
    // Does nothing after a normal finish. It matters when prepareFiles failed part way and left
    // writers for the earlier files. Writers and files are all released before the rename, so the
    // files are complete by then.
    dropWriters();
    for (AudioFile* file : files)
        file->releaseRef();
    files.clear();

    // The loop relies on prepareFiles having made one temporary per target in the same order, and
    // it stops at the first file that cannot be flushed or renamed.
    if (done)
        for (size_t i = 0; i < targets.size() && done; ++i)
        {
            const std::string from = nativeOf(*temporaries[i]);
            const std::string to = nativeOf(*targets[i]);
            done = syncFile(from) && std::rename(from.c_str(), to.c_str()) == 0;
        }
    if (!done)
    {
        // Only our own temporaries go; a file the user chose to overwrite stays.
        for (FNPath* temporary : temporaries)
            std::remove(nativeOf(*temporary).c_str());
        if (prepared && writeFailed) fail(gExportError);
    }
    releaseAll(temporaries);

    if (done)
    {
        // The references move with the pointers: exported now owns them and targets is emptied
        // without releasing, which turns the releaseAll(targets) below into a no-op. On failure
        // that call does release them.
        exported = targets;
        targets.clear();
        controller->exportFinished(exported);
        UValue* track = controller->findValueByTag(PAudioExportController::kImportAudioTrack);
        // A disabled track option switches off both kinds of import. When enabled, new tracks take
        // precedence over the pool. The outcome of the import does not change the result, as the
        // files are already in place.
        if (track && track->isEnabled())
        {
            if (track->getValue() != 0)
                insertIntoArrangement(exported, start);
            else if (controller->getIntValueOf(PAudioExportController::kImportPool) != 0)
                importIntoPool(exported);
        }
    }
    releaseAll(targets);
    controller->endExport();
    return done;
}

bool PAudioExport::prepareFiles(const std::vector<FNPath*>& targets, WzMedia::PAttributes& format,
                                int32 fileChannels, const ASpeakerArrangement& arrangement,
                                std::vector<FNPath*>& temporaries)
{
    TGTransport* transport = TGTransport::getGlobal();
    // The same rate and fallback as in performExport; the space estimate there and the writers
    // here must count frames alike.
    const double projectRate = transport ? transport->getSampleRate() : 44100.0;
    for (FNPath* target : targets)
    {
        FNPath* temporary = temporaryFor(*target);
        // Stored before anything can fail, so that the caller can remove this temporary even if
        // its stream cannot be opened.
        temporaries.push_back(temporary);
        auto* file = new AudioFile(temporary, true);
        files.push_back(file);
        WzMedia::copyAttributes(file->getInfo(), &format, true);
        double fileRate = projectRate;
        Variant rate;
        if (format.getAttribute("AudioSampleRate", rate) == kResultOk && rate.getKind() == Variant::kFloat)
            fileRate = rate.floatValue;
        file->setOriginTime(exportOriginTime(fileRate));
        // Skipped for split files and mono sums of a wider bus, whose single channel would not
        // match the arrangement's speaker count.
        if (fileChannels == arrangement.getSpeakerCount()) file->setSpeakerArrangement(arrangement);
        AudioAccessStream* access = file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        if (!access)
        {
            fail(gUnexpectedError);
            return false;
        }
        auto* writer = new AudioAccessor(access, 1, true);
        // These settings describe what process delivers, 32-bit float frames at the project rate,
        // and not the file's format, which was copied into the file's info above. In stereo a
        // frame is 4 * 2 = 8 bytes.
        writer->setSampleRate(static_cast<float>(projectRate));
        writer->setSampleSize(32);
        writer->setSampleFormat(AudioCoding::kFloat);
        writer->setFrameFormat(0);
        writer->setChannels(static_cast<int16>(fileChannels));
        writer->setFrameSize(static_cast<int16>(4 * fileChannels));
        writers.push_back(writer);
        // Sized in bytes for kFifoFrames whole frames: stereo takes 4 * 2 * 131072 = 1048576
        // bytes.
        fifos.push_back(new CmRingBuffer(static_cast<uint32>(4 * fileChannels) * kFifoFrames));
    }
    return true;
}

// ---------------------------------------------------------------------------
// The blocks

bool PAudioExport::process(int64, int64, float** channelBuffers, int32 frameCount, CmObject* exportBus)
{
    // An empty block counts as success, even before the buffers are looked at.
    if (frameCount < 1) return true;
    if (!channelBuffers) return false;
    if (writers.size() > 1)
    {
        // Split export: channel i goes straight to file i without interleaving, so channelBuffers
        // must hold at least as many channels as there are writers. A result of 0 is fine; it
        // means no whole chunk was ready yet.
        for (size_t i = 0; i < writers.size(); ++i)
            if (writeFrames(i, channelBuffers[i], 4, frameCount) < 0) return false;
        return true;
    }
    if (writers.empty()) return false;
    const int32 count = countBlockChannels(exportBus);
    // A single channel is already in file order and its mono gain would be 1, so it skips the
    // scratch buffer.
    if (count < 2) return writeFrames(0, channelBuffers[0], 4, frameCount) >= 0;

    const auto frames = static_cast<size_t>(frameCount);
    // The mono sum needs one float per frame, interleaving one per channel: 512 stereo frames take
    // 1024 floats, or 4096 bytes.
    const size_t samples = mono ? frames : frames * static_cast<size_t>(count);
    if (!scratch.ensureCapacity(static_cast<uint32>(samples * sizeof(float)), false)) return false;
    auto* out = static_cast<float*>(scratch.getData());
    arrangeBlock(channelBuffers, count, frames, mono, mono ? monoGain(count) : 1.0f, out);
    return writeFrames(0, out, mono ? 4 : 4 * count, frameCount) >= 0;
}

int32 PAudioExport::countBlockChannels(CmObject* exportBus) const
{
    // The bus that delivers the block knows its own width best; the count noted by performExport
    // serves only when the bus is of another type or has no input arrangement.
    int32 count = busChannels;
    if (auto* bus = dynamic_cast<QebOperator*>(exportBus))
        if (ASpeakerArrangement* arrangement = bus->getInputArrangement(0))
            count = arrangement->getSpeakerCount();
    return count;
}

float PAudioExport::monoGain(int32 channels)
{
    // Stereo uses the mixer's pan law gain. Other widths, or stereo without a mixer, take the
    // average: 6 channels give 1/6. A count of zero or less gives 1, which avoids the division.
    if (channels == 2)
        if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) return mixer->getPanLawGain();
    return channels > 0 ? 1.0f / float(channels) : 1.0f;
}

int32 PAudioExport::writeFrames(size_t index, const void* data, int32 frameBytes, int32 frameCount)
{
    if (index >= fifos.size() || index >= writers.size() || !data) return -1;
    CmRingBuffer* fifo = fifos[index];
    const auto bytes = static_cast<uint32>(frameBytes) * static_cast<uint32>(frameCount);
    // A successful call leaves less than one chunk queued, so the ring has to grow only for a very
    // large block, beyond roughly 130000 frames. The queued bytes are read out, the ring enlarged
    // by the block's size, and the bytes put back first to keep the order.
    if (bytes > fifo->getFree())
    {
        // The ring's setSize drops what it holds: keep the queued frames.
        const uint32 queued = fifo->getUsed();
        AudioBuffer keep(queued);
        if (queued > 0 && (!keep.getData() || fifo->read(keep.getData(), queued) != queued)) return -1;
        if (fifo->setSize(fifo->getSize() + bytes) != kResultOk) return -1;
        if (queued > 0 && fifo->write(keep.getData(), queued) != queued) return -1;
    }
    if (fifo->write(data, bytes) != bytes) return -1;
    const auto chunkBytes = static_cast<uint32>(kChunkFrames * frameBytes);
    if (!chunk.ensureCapacity(chunkBytes, false)) return -1;
    int32 written = 0;
    // Blocks of 480 frames show the effect: the first writes nothing, the second makes 960 queued,
    // writes 512 and leaves 448 for the next call or for finish. The chunk buffer is shared by all
    // files, which works because each chunk is written before the next is read.
    while (fifo->getUsed() >= chunkBytes)
    {
        fifo->read(chunk.getData(), chunkBytes);
        const int32 result = writers[index]->writeFrames(kChunkFrames, chunk.getData(), false);
        if (result < 1)
        {
            writeFailed = true;
            return -1;
        }
        written += result;
    }
    return written;
}

void PAudioExport::finish(bool aborted)
{
    // An aborted export throws away the queued frames and makes no final write; performExport then
    // removes the temporaries.
    if (aborted)
    {
        dropWriters();
        return;
    }
    for (size_t i = 0; i < writers.size() && i < fifos.size(); ++i)
    {
        // Must match the frame size that process queued. The lower bound of 1 keeps the division
        // below from dividing by zero.
        const int32 frameBytes = mono ? 4 : 4 * std::max<int32>(1, writers[i]->getChannels());
        const uint32 queued = fifos[i]->getUsed();
        const int32 frames = static_cast<int32>(queued / static_cast<uint32>(frameBytes));
        if (frames > 0)
        {
            AudioBuffer rest(queued);
            // A writer that converts the rate answers the frames it made.
            const bool got = rest.getData() && fifos[i]->read(rest.getData(), queued) == queued;
            if (!got || writers[i]->writeFrames(frames, rest.getData(), true) < 0) writeFailed = true;
        }
        else if (writers[i]->writeFrames(0, nullptr, true) < 0)
            writeFailed = true;
    }
    dropWriters();
}

// ---------------------------------------------------------------------------
// Into the project

bool PAudioExport::importIntoPool(const std::vector<FNPath*>& paths)
{
    MRoot* root = PAudioExportController::getProject();
    PPool* pool = root ? PPool::of(root) : nullptr;
    if (!pool) return false;
    bool all = true;
    for (FNPath* path : paths)
    {
        // A file that overwrote one already in the pool is skipped, and this does not count as a
        // failure.
        if (pool->containsFile(path)) continue;
        auto* clip = new PAudioClip(path);
        clip->setMediaFlags(kCreatedByProgram);
        // addMedium stands before the && so that it still runs for later files after one has
        // failed; the other way round, the first failure would skip the rest.
        all = pool->addMedium(clip) != nullptr && all;
        clip->releaseRef();
    }
    return all;
}

bool PAudioExport::insertIntoArrangement(const std::vector<FNPath*>& paths, double start)
{
    MRoot* root = PAudioExportController::getProject();
    auto* window = root ? CmObject::castFromUnknown(root->getWindow(), "CmObject") : nullptr;
    // Without a project window there is nobody to carry out the insertion, so nothing is built.
    if (!window || paths.empty()) return false;
    auto* matrix = new MTransferMatrix;
    for (FNPath* path : paths)
    {
        auto* clip = new PAudioClip(path);
        clip->setMediaFlags(kCreatedByProgram);
        matrix->addTransferEvent(new MTransferEvent(clip));
        clip->releaseRef();
    }
    // The insertion is not done here but sent to the project window as an Edit/Insert action,
    // carrying the clips, the time and the request for new tracks. The range start is used as the
    // time, so the new audio lines up with the material it was rendered from.
    auto* action = new GAction("Edit", "Insert");
    action->setObject("Transfer", matrix, true);
    action->setObject("Time", new TTime(TTimeDomain::secondsDomain, start), true);
    action->setInt("NewTracks", 1);
    FMessage message("Interpret");
    message.setObject("Action", action, 1);
    const bool handled = window->notify(message);
    // Only an answer of exactly 1 counts as inserted; a message that was merely delivered is not
    // enough.
    return GCommandManager::takeAnswer(message, handled) == 1;
}
