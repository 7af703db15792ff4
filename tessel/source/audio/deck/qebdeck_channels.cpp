// The audio device's channels and record files: creating and removing mixer
// channels for the device model, the record folder, format and sample width
// every audio channel records with, rebasing paths after a project moved, and
// the free disk space check while recording.
#include "audio/buses/qebopbus.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/deck/qebdeck.h"
#include "audio/deck/qebdrivechannelassoc.h"
#include "audio/deck/qebprojectwindowhook.h"
#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/files/audiofile.h"
#include "audio/files/audiofileaccessstream.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/containers/cmarray.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/strings/variant.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/interfaces/iprojectobject.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"

#include <limits>
#include <vector>

CM_IMPLEMENT_CLASS(QEBDriveChannelAssoc, CmObject, 1);

namespace
{

// Channels of a device-model kind may be made up to these counts.
constexpr int32 kDeckopsMaxAudioChannels = 500;
constexpr int32 kDeckopsMaxSynthChannels = 500;
constexpr int32 kDeckopsMaxFxChannels = 2;
// Below this many minutes of free space a running recording is stopped.
constexpr int32 kDeckopsDiskFullMinutes = 2;

QEBMixerDevice* deckopsMixer()
{
    return QEBMixerDevice::getInstance();
}

// The mixer device's channel kind for a device-model kind; 0 for none.
int32 deckopsMixerKindOf(int32 deviceKind)
{
    switch (deviceKind)
    {
    case 1:
        return PMixerChannel::kDisk;
    case 4:
        return PMixerChannel::kSubmixer;
    case 5:
        return PMixerChannel::kFxMixer;
    case 6:
        return PMixerChannel::kInterApp;
    case 7:
        return PMixerChannel::kSynth;
    case 8:
        return PMixerChannel::kInstrument;
    default:
        return 0;
    }
}

QEBAudioChannel* deckopsAsAudioChannel(CmObject* object)
{
    return object && object->isA("QEBAudioChannel") ? static_cast<QEBAudioChannel*>(object) : nullptr;
}

// Every audio channel (mixer kind 1) of the mixer device, in order.
template <typename Visit>
void deckopsForEachAudioChannel(Visit visit)
{
    QEBMixerDevice* device = deckopsMixer();
    if (!device) return;
    const int32 count = device->countChannelsOfKind(PMixerChannel::kDisk);
    for (int32 i = 0; i < count; ++i)
        if (QEBAudioChannel* channel = deckopsAsAudioChannel(device->channelOfKind(PMixerChannel::kDisk, i)))
            visit(channel);
}

// The formats record files can be written in, in registry order (not held).
void deckopsRecordableFormats(CmContainer& list)
{
    AudioFile::addFileTypes(list, AMetaHandler::kWritable, AMetaHandler::kCompressed);
}

// The array of the mixer device that holds the channel; kUnusedArray for
// none.
QEBMixerDevice::ChannelArray deckopsHolderOf(const QEBMixerDevice& device, const QEBChannel* channel)
{
    for (QEBMixerDevice::ChannelArray which : QEBMixerDevice::kMixerIndexOrder)
        if (device.channelArray(which).indexOfIdentical(channel) >= 0) return which;
    return QEBMixerDevice::kUnusedArray;
}

// The folder a CmObject names: itself when it is a native path, a project's
// working folder. Not held; null when it names none.
FNPath* deckopsFolderOf(CmObject* object)
{
    if (!object) return nullptr;
    if (object->isA("FNPath")) return static_cast<FNPath*>(object);
    if (MRoot* project = dynamic_cast<MRoot*>(object)) return project->getWorkingDirectory();
    return nullptr;
}

// A project locked against edits: its "editLock" attribute is set.
bool deckopsIsEditLocked(CmObject* object)
{
    Veltraxon::IProjectObject* attributes = nullptr;
    if (object->queryInterface(Veltraxon::IProjectObject::iid, reinterpret_cast<void**>(&attributes)) !=
            Veltraxon::kResultOk ||
        !attributes)
        return false;
    ::Variant value;
    const bool locked = attributes->getAttribute("editLock", value) == Veltraxon::kResultOk &&
                        value.getKind() == ::Variant::kInteger && value.intValue != 0;
    attributes->release();
    return locked;
}

// The native file system's answers.
class DeckopsNativeDiskSpace final : public IQebDiskSpace
{
public:
    bool knowsVolume(FNPath* folder) override
    {
        FNFileSystem* files = FNFileSystem::instance();
        FNPath* root = files ? files->getVolumeRoot(folder) : nullptr;
        if (!root) return false;
        root->releaseRef();
        return true;
    }
    bool getFreeSpace(FNPath* folder, uint64& freeBytes) override
    {
        FNFileSystem* files = FNFileSystem::instance();
        return files && files->getFreeSpace(folder, freeBytes, nullptr);
    }
};

DeckopsNativeDiskSpace deckopsNativeDiskSpace;
std::atomic<IQebDiskSpace*> deckopsInstalledDiskSpace{nullptr};

} // namespace

// ---------------------------------------------------------------------------
// QEBDriveChannelAssoc

QEBDriveChannelAssoc::QEBDriveChannelAssoc(FNPath* folder, int32 channels)
    : folder(folder), channels(channels)
{
    if (folder) folder->retain();
}

QEBDriveChannelAssoc::QEBDriveChannelAssoc(const QEBDriveChannelAssoc& other)
    : CmObject(other), folder(other.folder), channels(other.channels)
{
    if (folder) folder->retain();
}

QEBDriveChannelAssoc::~QEBDriveChannelAssoc()
{
    if (folder) folder->releaseRef();
}

bool QEBDriveChannelAssoc::isFolder(const FNPath* other) const
{
    if (!folder || !other) return false;
    return folder == other || *folder == *other;
}

QUIVRA_OPTIONAL_SEAM(qEBDriveChannelAssocInstallDiskSpaceSeam, "QEBDriveChannelAssoc::installDiskSpace",
                     "tessel_audio");

IQebDiskSpace* QEBDriveChannelAssoc::installDiskSpace(IQebDiskSpace* answers)
{
    qEBDriveChannelAssocInstallDiskSpaceSeam.setInstalled(answers != nullptr);
    return deckopsInstalledDiskSpace.exchange(answers);
}

IQebDiskSpace& QEBDriveChannelAssoc::diskSpace()
{
    IQebDiskSpace* installed = deckopsInstalledDiskSpace.load();
    return installed ? *installed : deckopsNativeDiskSpace;
}

// ---------------------------------------------------------------------------
// Channels

int32 QebDeck::countChannels()
{
    QEBMixerDevice* device = deckopsMixer();
    return device ? device->countChannelsOfKind(PMixerChannel::kDisk) : 0;
}

PDeviceNode* QebDeck::getChannel(int32 index)
{
    QEBMixerDevice* device = deckopsMixer();
    return device ? device->channelOfKind(PMixerChannel::kDisk, index) : nullptr;
}

PDeviceNode* QebDeck::createChannel(int32 kind, CmObject* arguments)
{
    const int32 mixerKind = deckopsMixerKindOf(kind);
    QEBMixerDevice* device = deckopsMixer();
    if (mixerKind == 0 || !device) return nullptr;

    // A preload pass must not meet a channel half made.
    QEBPreloadThread& preload = QEBPreloadThread::instance();
    preload.pause();
    QEBChannel* channel = device->createChannel(arguments, mixerKind);
    QebProjectWindowHook::tellMixerChanged(device);
    preload.resume();
    if (channel && mixerKind == PMixerChannel::kDisk) setFlag(kChannelAdded, true);
    return channel;
}

bool QebDeck::removeChannel(PDeviceNode* node)
{
    QEBMixerDevice* device = deckopsMixer();
    if (!node || !node->isA("QEBChannel") || !device) return false;
    QEBChannel* channel = static_cast<QEBChannel*>(node);
    // A channel of no mixer, or of another, is left as it is.
    if (deckopsHolderOf(*device, channel) == QEBMixerDevice::kUnusedArray) return false;
    QEBAudioChannel* audio = deckopsAsAudioChannel(channel);

    // The preload passes write into the channel's take and time buffer; the
    // recorder's tasks name the channel. Neither may run while it goes.
    QEBPreloadThread& preload = QEBPreloadThread::instance();
    preload.pause();
    // The mixer's removal takes the transport's listener lock; the deck's
    // transport reactions take the recorder's lock under it, so it comes
    // first here too.
    TGTransport* transport = TGTransport::getGlobal();
    if (transport) transport->getListenerLock().lock();
    if (recorder) recorder->lock();
    if (audio && audio->getRecordEnable() > 0)
    {
        audio->setRecordEnable(0);
        if (recorder) recorder->recordEnableChanged(audio);
    }
    // An open record enable group keeps the punches it collected until it
    // ends; this channel's must not wait for that, or a task would act on
    // the removed channel later and let it go outside the suspension.
    if (audio && recorder) recorder->removeTasksOf(audio);
    if (audio) audio->closeRecordFile(false);
    device->removeMixerChannel(channel);
    QebProjectWindowHook::tellMixerChanged(device);
    if (audio) AudioBlockCache::sizePool(device->countChannelsOfKind(PMixerChannel::kDisk));
    if (recorder) recorder->unlock();
    if (transport) transport->getListenerLock().unlock();
    preload.resume();
    return true;
}

int32 QebDeck::remainingChannels(int32 kind)
{
    QEBMixerDevice* device = deckopsMixer();
    auto count = [device](int32 mixerKind) { return device ? device->countChannelsOfKind(mixerKind) : 0; };
    switch (kind)
    {
    case 1:
        return kDeckopsMaxAudioChannels - count(PMixerChannel::kDisk);
    case 7:
        return kDeckopsMaxSynthChannels - count(PMixerChannel::kSynth);
    case 5:
        return kDeckopsMaxFxChannels - count(PMixerChannel::kFxMixer);
    case 4:
        return 0 - count(PMixerChannel::kSubmixer);
    case 6:
        return 0 - count(PMixerChannel::kInterApp);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Record files

void QebDeck::setRecordFolder(CmObject* object)
{
    FNPath* folder = deckopsFolderOf(object);
    if (!folder) return;
    if (deckopsIsEditLocked(object))
    {
        if (recordFolder) recordFolder->releaseRef();
        recordFolder = nullptr;
        return;
    }
    auto* audioFolder = new FNPath(u"Audio", *folder, FPath::kFolder);
    FNFileSystem* files = FNFileSystem::instance();
    const bool usable = files && (files->exists(audioFolder) || files->createFolder(audioFolder));
    if (!usable)
    {
        // The old folder stays.
        audioFolder->releaseRef();
        return;
    }
    if (recordFolder) recordFolder->releaseRef();
    recordFolder = audioFolder;
    setFlag(kDiskCheckDue, true);
    renewRecordFiles();
}

void QebDeck::projectActivated(Veltraxon::IProject2* project)
{
    setRecordFolder(dynamic_cast<CmObject*>(project));
}

bool QebDeck::getTakeName(const char16* baseName, int32 counter, Veltraxon::String& name)
{
    IQebTakeNameProvider* provider = getTakeNameProvider();
    return provider && provider->getTakeName(baseName, counter, name);
}

void QebDeck::closeRecordFiles()
{
    deckopsForEachAudioChannel([](QEBAudioChannel* channel) { channel->closeRecordFile(true); });
}

void QebDeck::renewRecordFiles()
{
    deckopsForEachAudioChannel([](QEBAudioChannel* channel) { channel->renewRecordFile(); });
}

void QebDeck::prepareRecordFiles()
{
    deckopsForEachAudioChannel(
        [](QEBAudioChannel* channel)
        {
            if (channel->getRecordEnable() > 0) channel->prepareRecordFile();
        });
}

CmObject* QebDeck::getRecordFileFormat()
{
    CmArray formats;
    deckopsRecordableFormats(formats);
    CmObject* format =
        recordFileFormat >= 0 && recordFileFormat < formats.count() ? formats.at(recordFileFormat) : nullptr;
    formats.removeAll();
    return format;
}

bool QebDeck::setRecordFileFormatIndex(int32 index)
{
    CmArray formats;
    deckopsRecordableFormats(formats);
    const int32 count = formats.count();
    formats.removeAll();
    if (index < 0 || index >= count || index == recordFileFormat) return false;
    recordFileFormat = index;
    renewRecordFiles();
    return true;
}

void QebDeck::listRecordFileFormats(CmContainer& container)
{
    deckopsRecordableFormats(container);
}

void QebDeck::setRecordSampleWidth(int32 bits)
{
    if (bits == recordSampleWidth) return;
    recordSampleWidth = bits;
    setFlag(kDiskCheckDue, true);
    renewRecordFiles();
    changed(kRecordSampleWidthChanged);
}

void QebDeck::relocatePaths(const FNPath& oldFolder, const FNPath& newFolder)
{
    // The paths the mixer's channels use: their own record folders.
    auto rebase = [&oldFolder, &newFolder](FNPath* path)
    {
        if (!path || !path->isDescendantOf(oldFolder)) return;
        FNPath moved(*path);
        if (moved.makeRelativeTo(&oldFolder) && moved.makeAbsolute(&newFolder)) *path = moved;
    };
    deckopsForEachAudioChannel([&rebase](QEBAudioChannel* channel) { rebase(channel->getRecordFolder()); });
}

// ---------------------------------------------------------------------------
// Disk check

void QebDeck::checkDiskSpace()
{
    if (!recordFolder) return;
    IQebDiskSpace& disks = QEBDriveChannelAssoc::diskSpace();

    std::vector<QEBDriveChannelAssoc*> drives;
    int32 widest = 1;
    bool anyArmed = false;
    deckopsForEachAudioChannel(
        [&](QEBAudioChannel* channel)
        {
            QebOpBus* input = channel->getInputBus();
            if (!input) return;
            const ASpeakerArrangement* arrangement = input->getOutputArrangement(0);
            const int32 channels = arrangement ? arrangement->getSpeakerCount() : 0;
            if (channel->getRecordEnable() <= 0)
            {
                if (channels > widest) widest = channels;
                return;
            }
            anyArmed = true;
            FNPath* folder = channel->getRecordFolder() ? channel->getRecordFolder() : recordFolder;
            QEBDriveChannelAssoc* drive = nullptr;
            for (QEBDriveChannelAssoc* known : drives)
                if (known->isFolder(folder)) drive = known;
            if (!drive && disks.knowsVolume(folder))
            {
                drive = new QEBDriveChannelAssoc(folder, 0);
                drives.push_back(drive);
            }
            if (drive) drive->addChannels(channels);
        });
    if (!anyArmed) drives.push_back(new QEBDriveChannelAssoc(recordFolder, widest));

    // Bytes one sample takes; never 0, whatever width was set.
    const uint64 bytesPerSample = recordSampleWidth >= 8 ? static_cast<uint64>(recordSampleWidth / 8) : 1;
    const double rate = getEffectiveRate();
    bool reported = false;
    int32 minutes = std::numeric_limits<int32>::max();
    for (QEBDriveChannelAssoc* drive : drives)
    {
        uint64 freeBytes = 0;
        if (disks.getFreeSpace(drive->getFolder(), freeBytes) && rate > 0.0)
        {
            const uint64 channels = drive->getChannels() > 0 ? static_cast<uint64>(drive->getChannels()) : 1;
            const uint64 frames = freeBytes / (channels * bytesPerSample);
            const double left = static_cast<double>(frames) / rate / 60.0;
            const int32 whole = left >= static_cast<double>(std::numeric_limits<int32>::max())
                                    ? std::numeric_limits<int32>::max()
                                    : static_cast<int32>(left);
            if (!reported || whole < minutes) minutes = whole;
            reported = true;
        }
        drive->releaseRef();
    }

    if (reported)
    {
        TGTransport* transport = TGTransport::getGlobal();
        if (minutes < kDeckopsDiskFullMinutes && transport && transport->isRecording() && recorder &&
            recorder->isRecording())
        {
            recorder->punchOut(transport->getPositionSeconds());
            UAlert::showMessage(UTranslator::global()->translate(kDiskFullText));
        }
        if (minutes != remainingRecordTime)
        {
            remainingRecordTime = minutes;
            changed(kRemainingRecordTimeChanged);
        }
    }
    lastDiskCheck = UController::getSystemTime();
    setFlag(kDiskCheckDue, false);
}
