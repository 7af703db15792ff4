/*
 * Renders a list of mixer channels into one float file per channel and hands the finished files to
 * those channels. The freeze runs in a fixed order: collect the units, switch later inserts off,
 * hold the engine, tap the channels, open partial files, render through the base class, rename,
 * hand over. The outputs, their names and the finished files are parallel lists, indexed by
 * position among the list entries that really are channels. Once the engine is held, an early exit
 * has to go through the shared clean-up, which removes taps, closes files and releases the engine
 * in that order. Subclasses can change the file names and the receivers without touching that
 * sequence.
 */
#include "audio/export/qebchannelfreezeexporter.h"

#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/export/qebopfreezeexporter.h"
#include "audio/files/audiofile.h"
#include "audio/files/audiofileaccessstream.h"
#include "audio/files/formats/wavefilehandler.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/ffiletype.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/nodes/paudiodevice.h"
#include "model/devices/studio/pstudio.h"

#include <algorithm>
#include <cmath>
#include <string>

CM_IMPLEMENT_ABSTRACT_CLASS(QebChannelFreezeExporter, QebFreezeExporter, 1);

namespace
{

UTranslatedString gFreezeProgressCaption(QebChannelFreezeExporter::kProgressCaption);

// Cuts toward zero: 1.5 s at 44100 gives 66150, and 0.00003 s gives 1 rather than 1.323. The
// range, the silence and the tail limit below all go through it, so their frame counts can be
// subtracted from each other.
int64 freezeSamplesOf(double seconds, double rate)
{
    return static_cast<int64>(std::trunc(seconds * rate));
}

// `name` as a file name of the extension inside `folder`, unique among the
// files there and those claimed; the file is first written under a partial
// name beside it.
std::string freezeFileName(std::string base, const std::string& folder, const std::string& extension,
                           const std::vector<std::string>& claimed)
{
    // Only the name's own characters: nothing that leaves the folder.
    for (char& c : base)
        if (c == '/' || c == '*' || c == '?' || c == '\\' || c == ':') c = '_';
    // Leading dots go along with the spaces: " ..Bass" becomes "Bass", and a name of just ".."
    // ends up empty and takes the default below.
    while (!base.empty() && (base.front() == ' ' || base.front() == '.'))
        base.erase(base.begin());
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    if (base.empty()) base = "Freeze";
    // Leaves room for a counter and the ".part." suffix within the 255 limit usual for file names.
    if (base.size() > 200) base.resize(200);
    FNFileSystem* files = FNFileSystem::instance();
    // A name is taken if this freeze has already claimed it, or if a finished or a partial file of
    // that name is on the disk. The partial form counts too, so a leftover is not written over.
    auto used = [&](const std::string& candidate)
    {
        for (const std::string& other : claimed)
            if (other == candidate) return true;
        for (const std::string& suffix : {"." + extension, ".part." + extension})
        {
            FNPath path = FNPath::fromNative(folder + "/" + candidate + suffix, FPath::kFile);
            if (files && files->exists(&path)) return true;
        }
        return false;
    };
    // With "Bass" and "Bass 1" taken the result is "Bass 2"; the plain name is tried first.
    std::string candidate = base;
    for (int32 n = 1; used(candidate); ++n)
        candidate = base + " " + std::to_string(n);
    return candidate;
}

// The default applies twice: when the type has no extension, and when converting it to 8-bit text
// leaves nothing.
std::string freezeExtensionOf(const FFileType& type)
{
    Veltraxon::String extension(type.getDosType().length() > 0 ? type.getDosType().text16() : u"wav");
    extension.toMultiByte();
    return extension.text8() && *extension.text8() ? extension.text8() : "wav";
}

} // namespace

QebChannelFreezeExporter::QebChannelFreezeExporter(FPath* parent, const CmLinkedList& list)
    : QebFreezeExporter(parent), channels(list)
{
}

QebChannelFreezeExporter::~QebChannelFreezeExporter() = default;

FFileType& QebChannelFreezeExporter::freezeFileType()
{
    PStudio* studio = PStudio::instance();
    auto* device = studio ? dynamic_cast<PAudioDevice*>(studio->findDeviceOfClass("PAudioDevice")) : nullptr;
    // A device whose record format is of another class is treated like a missing device.
    auto* type = device ? dynamic_cast<FFileType*>(device->getRecordFileFormat()) : nullptr;
    return type ? *type : WaveFileHandler::getFileType();
}

// May return an empty text; freezeFileName turns that into "Freeze", so overriding methods need
// not guard against it.
std::string QebChannelFreezeExporter::fileBaseName(QEBChannel& channel, int32 /*index*/)
{
    Veltraxon::String name(channel.getName());
    name.toMultiByte();
    return name.text8() ? name.text8() : "";
}

// freeze() drops its own reference right after this call, so the file lives on through whatever
// reference the player takes.
void QebChannelFreezeExporter::handOver(QEBChannel& channel, int32 /*index*/, AudioFile* file)
{
    channel.createFreezePlayer(file);
}

// The list is emptied when a freeze starts and filled when its files are in place, so after a
// failed freeze every index reads 0, as does one out of range.
int64 QebChannelFreezeExporter::getFileFrames(int32 index) const
{
    return index >= 0 && index < static_cast<int32>(fileFrames.size())
               ? fileFrames[static_cast<size_t>(index)]
               : 0;
}

// List entries that are not channels are skipped without leaving a stray comma. alertFileFailure
// uses the same text to name the channels concerned.
void QebChannelFreezeExporter::getProgressText(Veltraxon::String& caption, Veltraxon::String& text)
{
    caption.assign(gFreezeProgressCaption.getText());
    std::string joined;
    bool first = true;
    for (int32 i = 0; i < channels.count(); ++i)
    {
        auto* channel = dynamic_cast<QEBChannel*>(channels.at(i));
        if (!channel) continue;
        Veltraxon::String name(channel->getName());
        name.toMultiByte();
        if (!first) joined += ", ";
        joined += name.text8() ? name.text8() : "";
        first = false;
    }
    // The 8-bit text has one byte a character: the cut splits none.
    if (joined.size() > static_cast<size_t>(kMaxProgressTextBytes))
        joined.resize(static_cast<size_t>(kMaxProgressTextBytes));
    text = Veltraxon::String(joined.c_str());
}

// With a freeze position of 1 the scan starts at slot 2, so slots 0 and 1 stay on and are part of
// the frozen sound. A channel without a processing unit is scanned from slot 0.
void QebChannelFreezeExporter::switchOffLaterInserts(const CmLinkedList& list, bool afterFreezePoint,
                                                     std::vector<APluginSlot*>& switched)
{
    for (int32 i = 0; i < list.count(); ++i)
    {
        auto* channel = dynamic_cast<QEBChannel*>(list.at(i));
        ASlotFolder* inserts = channel ? channel->getInserts() : nullptr;
        if (!inserts) continue;
        int32 from = 0;
        if (QebProcessChannel* unit = channel->getProcessChannel(); afterFreezePoint && unit)
            from = unit->getFreezePosition() + 1;
        for (int32 s = from; s < inserts->countSlots(); ++s)
        {
            auto* slot = dynamic_cast<APluginSlot*>(inserts->slotAt(s));
            UValue* on = slot ? slot->getParameterByTag(APluginSlot::kOnTag) : nullptr;
            // A slot already off stays off afterwards.
            if (!slot || !on || !slot->isActive() || on->getValue() == 0) continue;
            on->setValue(0);
            switched.push_back(slot);
        }
    }
}

// The slots are plain pointers and must still exist here. Emptying the list makes a second call do
// nothing.
void QebChannelFreezeExporter::switchOnInserts(std::vector<APluginSlot*>& switched)
{
    for (APluginSlot* slot : switched)
        if (UValue* on = slot->getParameterByTag(APluginSlot::kOnTag)) on->setValue(1);
    switched.clear();
}

void QebChannelFreezeExporter::alertFileFailure()
{
    Veltraxon::String caption;
    Veltraxon::String names;
    getProgressText(caption, names);
    names.toWideString();
    Veltraxon::String message;
    message.printf(u"%s\n%s", kFileAlert, names.text16() ? names.text16() : u"");
    message.toWideString();
    UAlert::showMessage(message.text16(), u"OK");
}

// A false return leaves the channels without a new player, since handing over is the last step. Up
// to holdEngine a plain return is enough; after it endFreeze has to run first.
bool QebChannelFreezeExporter::freeze(double start, double length, double maxEnd, bool realTime)
{
    fileFrames.clear();
    wentRealTime = false;
    auto* first = channels.isEmpty() ? nullptr : dynamic_cast<QEBChannel*>(channels.at(0));
    QebProcessChannel* firstUnit = first ? first->getProcessChannel() : nullptr;
    // The comparisons are written as negations so that a NaN time is refused as well. The first
    // channel must have a unit because its sample rate and block size serve for the whole freeze.
    if (!mixer() || !(length > 0.0) || !(start >= 0.0) || !firstUnit) return false;

    // The units the render needs: the channels' and all they draw from.
    CmLinkedList units;
    // The first channel's own unit goes in before its inputs, which matters because render takes
    // the first entry and checks that its parent is the engine root. Channels sharing a source add
    // it once.
    for (int32 i = 0; i < channels.count(); ++i)
    {
        auto* channel = dynamic_cast<QEBChannel*>(channels.at(i));
        QebProcessChannel* unit = channel ? channel->getProcessChannel() : nullptr;
        if (!unit) continue;
        if (!units.containsIdentical(unit)) units.append(unit);
        QebUnitList closure;
        unit->collectInputClosure(closure);
        for (QebProcessUnit* needed : closure)
            if (needed && !units.containsIdentical(needed)) units.append(needed);
    }

    // Whatever happens from here, the inserts come on again.
    std::vector<APluginSlot*> switched;
    switchOffLaterInserts(channels, true, switched);
    // A destructor reaches the early returns and an exception out of the render alike. It is
    // declared after `switched`, so it runs while that vector still exists.
    struct InsertsBack
    {
        std::vector<APluginSlot*>& slots;
        ~InsertsBack() { switchOnInserts(slots); }
    } insertsBack{switched};

    // One external effect anywhere in the signal path is enough to move the whole freeze to real
    // time. The question is put once, and an answer other than 1 gives up before the engine is
    // held or a file exists.
    if (!realTime)
        for (int32 i = 0; i < units.count(); ++i)
            if (auto* unit = dynamic_cast<QebProcessUnit*>(units.at(i)); unit && unit->hasExternalEffect())
            {
                if (UAlert::ask(kRealTimeFreezeNotice, u"OK", u"Cancel") != 1) return false;
                realTime = true;
                break;
            }
    wentRealTime = realTime;

    const double rate = firstUnit->getSampleRate();
    const int32 blockSize = firstUnit->getBlockSize();
    if (!(rate > 0.0) || blockSize <= 0) return false;
    const double samplePeriod = 1.0 / rate;
    // Counted from project time 0, not from the range start, because the files begin there: start
    // 2 s and length 3 s at 48000 give 240000 frames.
    rangeFrames = freezeSamplesOf(start + length, rate);
    silenceFrames = static_cast<int32>(freezeSamplesOf(kSilenceSeconds, rate));
    // A limit before the range end leaves no tail at all.
    maxTailFrames = start < maxEnd ? std::max<int64>(0, freezeSamplesOf(maxEnd, rate) - rangeFrames) : -1;

    // The "Freeze" folder under the caller's.
    auto* parent = dynamic_cast<FNPath*>(folder);
    // A folder that is not a native file path, or has no native text, ends the freeze here.
    std::string parentText;
    if (!parent || !parent->toNative(parentText) || parentText.empty()) return false;
    FNFileSystem* files = FNFileSystem::instance();
    const std::string freezeFolder = parentText + "/" + kFreezeFolderText;
    FNPath freezePath = FNPath::fromNative(freezeFolder, FPath::kFolder);
    // An existing folder is used again; creating it is tried when it is absent.
    if (!files || (!files->folderExists(&freezePath) && !files->createFolder(&freezePath)))
    {
        alertFileFailure();
        return false;
    }
    if (!holdEngine()) return false;

    TTime startTime(TTimeDomain::secondsDomain, start);
    // The render gets the full tail time on top of the range. The same kTailSeconds is passed to
    // render, which subtracts it again for the progress display.
    TTime endTime(TTimeDomain::secondsDomain, start + length + kTailSeconds);
    const int64 startSample = freezeSamplesOf(start, rate);
    const int64 endSample = freezeSamplesOf(start + length + kTailSeconds, rate);

    // A tap on each channel's freeze point.
    for (int32 i = 0; i < channels.count(); ++i)
    {
        auto* channel = dynamic_cast<QEBChannel*>(channels.at(i));
        if (!channel) continue;
        Veltraxon::String name(channel->getName());
        name.toWideString();
        auto output = std::make_unique<Output>();
        // Outputs are added for real channels and for nothing else, so later loops need a second
        // counter `o` beside the list index `i`.
        output->op = new QebOpFreezeExporter(name.text16(), this);
        output->op->setExportRange(startSample, endSample);
        if (QebProcessChannel* unit = channel->getProcessChannel()) unit->setFreezeExporter(output->op);
        outputs.push_back(std::move(output));
    }

    // The engine is held: the order without the taps is built when it
    // resumes. The taps go before the files are closed, so that no export
    // thread still writes when an accessor goes.
    auto removeTaps = [&]
    {
        for (int32 i = 0; i < channels.count(); ++i)
            if (auto* channel = dynamic_cast<QEBChannel*>(channels.at(i)))
                if (QebProcessChannel* unit = channel->getProcessChannel()) unit->setFreezeExporter(nullptr);
        // The units let go of the taps before the exporter's references are dropped. Clearing `op`
        // lets this run twice, which happens after a finished render: once directly and once
        // through endFreeze.
        for (auto& output : outputs)
            if (output->op)
            {
                output->op->releaseRef();
                output->op = nullptr;
            }
    };
    auto endFreeze = [&](bool keep)
    {
        removeTaps();
        closeFiles(keep);
        outputs.clear();
        releaseEngine();
    };

    // The whole file counts, the silence before the range included.
    uint64 needed = 0;
    for (int32 i = 0, o = 0; i < channels.count(); ++i)
    {
        auto* channel = dynamic_cast<QEBChannel*>(channels.at(i));
        if (!channel) continue;
        Output* output = outputs[static_cast<size_t>(o++)].get();
        // The tap's width, or the channel's before the tap has taken one.
        int32 speakers = output->op->getMainInputChannels();
        if (speakers < 1)
            if (const ASpeakerArrangement* arrangement = channel->getArrangement())
                speakers = arrangement->getSpeakerCount();
        output->channels = std::max(speakers, 1);
        // Four bytes a sample and 1000 spare: a stereo channel ending at sample 480000 needs 2 *
        // 480000 * 4 + 1000 = 3841000 bytes. The 64-bit casts keep long ranges from overflowing.
        needed += static_cast<uint64>(output->channels) * static_cast<uint64>(endSample) * 4u + 1000u;
    }
    uint64 free = 0;
    // Free space that cannot be read counts as none, so the freeze is refused instead of filling
    // the disk halfway.
    if (!freeSpaceAt(&freezePath, free)) free = 0;
    if (needed > free)
    {
        // Cleaned up before the alert, so the engine is not held while the message waits for an
        // answer.
        endFreeze(false);
        UAlert::showMessage(kDiskSpaceAlert, u"OK");
        return false;
    }

    // One file per tap, under a partial name until the freeze succeeded.
    const FFileType& type = freezeFileType();
    const std::string extension = freezeExtensionOf(type);
    std::vector<std::string> names;
    for (int32 i = 0, o = 0; i < channels.count(); ++i)
    {
        auto* channel = dynamic_cast<QEBChannel*>(channels.at(i));
        if (!channel) continue;
        const int32 index = o++;
        Output& output = *outputs[static_cast<size_t>(index)];
        // The names so far are passed as claimed, so two channels called "Bass" get "Bass" and
        // "Bass 1".
        names.push_back(freezeFileName(fileBaseName(*channel, index), freezeFolder, extension, names));
        auto* path = new FNPath(
            FNPath::fromNative(freezeFolder + "/" + names.back() + ".part." + extension, FPath::kFile));
        path->setFileType(type);
        output.file = new AudioFile(path, true);
        path->releaseRef();
        output.file->setChannels(static_cast<int16>(output.channels));
        output.file->setSampleSize(32);
        output.file->setSampleFormat(AudioCoding::kFloat);
        output.file->setSampleRate(static_cast<float>(rate));
        AudioAccessStream* access = output.file->createAccessStream(AudioCoding::kRead | AudioCoding::kWrite);
        if (access)
        {
            // Synced as it closes: the rename must not point at bytes not yet on the disk.
            if (auto* fileAccess = dynamic_cast<AudioFileAccessStream*>(access)) fileAccess->setSyncOnClose(true);
            output.access = access;
            output.accessor = new AudioAccessor(access, 1, false);
            output.accessor->setSampleSize(32);
            output.accessor->setSampleFormat(AudioCoding::kFloat);
        }
        // Room for one block: 512 frames of a stereo channel take 1024 samples.
        output.interleaved.resize(static_cast<size_t>(blockSize) * static_cast<size_t>(output.channels));
        // The file starts at project time 0.
        if (!access || !writeSilence(output, startSample))
        {
            endFreeze(false);
            alertFileFailure();
            return false;
        }
    }

    bool ok =
        render(this, startTime, endTime, blockSize, rate, samplePeriod, realTime, false, units, kTailSeconds);
    ok = ok && !hasFailed();
    removeTaps();
    // Closing writes the headers and syncs the bytes; then the files take their names.
    for (auto& output : outputs)
        ok = closeAccess(*output) && ok;
    std::vector<AudioFile*> done;
    for (size_t o = 0; ok && o < outputs.size(); ++o)
    {
        Output& output = *outputs[o];
        Veltraxon::String finalName((names[o] + "." + extension).c_str());
        finalName.toWideString();
        FPath* partial = output.file->getPath();
        ok = files->rename(partial, finalName.text16());
        if (!ok) break;
        // The partial name is gone: nothing is left to delete under it.
        output.file->releaseRef();
        output.file = nullptr;
        auto* target =
            new FNPath(FNPath::fromNative(freezeFolder + "/" + names[o] + "." + extension, FPath::kFile));
        target->setFileType(type);
        auto* frozen = new AudioFile(target, false);
        target->releaseRef();
        // Listed before it is tested, so that a file that proves invalid is deleted with the
        // others.
        done.push_back(frozen);
        ok = frozen->isValid();
    }
    if (!ok)
    {
        // These files already carry their final names and have left `outputs`, so closing the
        // outputs would not remove them.
        for (AudioFile* file : done)
        {
            file->deleteFiles();
            file->releaseRef();
        }
        done.clear();
    }
    else
        for (AudioFile* file : done)
            fileFrames.push_back(file->getFrameCount());
    // Passing false is right after success too: the outputs gave up their files at the rename, so
    // none of the finished ones is discarded.
    endFreeze(false);
    if (!ok)
    {
        // A cancel is the user's own doing and needs no alert.
        if (!wasCancelled()) alertFileFailure();
        return false;
    }
    // Every file is in place: only now does any channel change.
    for (int32 i = 0, o = 0; i < channels.count(); ++i)
        if (auto* channel = dynamic_cast<QEBChannel*>(channels.at(i)))
        {
            const int32 index = o++;
            AudioFile* file = done[static_cast<size_t>(index)];
            handOver(*channel, index, file);
            // Gives up the reference held since the file was created.
            file->releaseRef();
        }
    return true;
}
