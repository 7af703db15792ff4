/*
 * Ties an audio cluster to its waveform image, edit history, grid and warp scale, and carries them
 * through copies and archives. The clip holds references to cluster and image and is a dependent
 * of the image, so the image's news arrives in update() and goes on to the clip's own dependants
 * and the pool. The sample domain is brought up to date from the project, file or default rate
 * whenever it is asked for. After the base class, both readers put the cluster in place first,
 * then the history, then the file identifiers, and last the owners of warp scale and grid.
 */
#include "audio/events/paudioclip.h"

#include "audio/events/aiffrexdata.h"
#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioevent.h"
#include "audio/events/paudiocommand.h"
#include "audio/events/paudioeditdata.h"
#include "audio/events/paudioimage.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/images/audioimage.h"
#include "audio/media/mediacommit.h"
#include "audio/media/pmediaregistry.h"
#include "audio/streams/audiocluster.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstream.h"
#include "base/strings/vstring.h"
#include "model/commands/mmacrocommand.h"
#include "model/events/mevent.h"
#include "audio/pool/ppool.h"
#include "model/project/pprojectedit.h"
#include "model/root/mroot.h"

CM_IMPLEMENT_CLASS(PAudioClip, PMediaDescriptor, 4);

namespace
{

AudioStream* streamOf(CmObject* object)
{
    if (!object) return nullptr;
    if (object->isA("AudioStream")) return static_cast<AudioStream*>(object);
    return nullptr;
}

// The identifier of a sub-stream: the file's "AudioMUID"; null for streams
// that are not files or files without one.
const char* identifierOf(AudioStream* stream)
{
    AudioFile* file = stream ? stream->getAudioFile() : nullptr;
    const char* id = file ? file->getMUID() : nullptr;
    return id && *id ? id : nullptr;
}

void setIdentifier(AudioStream* stream, const char* id)
{
    if (AudioFile* file = stream ? stream->getAudioFile() : nullptr) file->setMUID(id);
}

} // namespace

PAudioClip::PAudioClip()
{
    history.ownership = 1;
    domain.setType(TTimeDomain::kSamples, kDefaultRate);
}

PAudioClip::PAudioClip(FPath* path) : PAudioClip()
{
    PMediaDescriptor::setPath(path);
    if (path)
    {
        cluster = new AudioCluster(path, false);
        refreshDomain();
    }
    if (getAudioFile()) importFileAttributes();
}

PAudioClip::PAudioClip(AudioFile* file) : PAudioClip()
{
    if (!file) return;
    PMediaDescriptor::setPath(file->getPath());
    cluster = new AudioCluster(file);
    refreshDomain();
    importFileAttributes();
}

// A given cluster is shared with an added reference and taken as the finished range, so start and
// length then serve only the image. Otherwise the source's cluster is copied, whole when start is
// 0 and length its full frame count, else by range. With 1000 frames, (0, 1000) makes a whole copy
// and (200, 300) calls copyRange(200, 300).
PAudioClip::PAudioClip(const PAudioClip& source, int64 start, int64 length, AudioCluster* given)
    : PAudioClip()
{
    PMediaDescriptor::setPath(source.getPath());
    if (given)
    {
        given->retain();
        cluster = given;
    }
    else if (source.cluster)
    {
        const bool whole = start == 0 && length == source.cluster->getFrameCount();
        cluster = whole ? new AudioCluster(*source.cluster) : source.cluster->copyRange(start, length);
    }
    // The base call reads the source's domain as it stands, without the refresh that
    // PAudioClip::getDomain() would run on it.
    domain = source.PMediaDescriptor::getDomain();
    // The image is given an end and not a length: start 200 and length 300 become 200 and 500.
    if (source.image && cluster) adoptImage(new PAudioImage(cluster, *source.image, start, start + length));
    if (getAudioFile()) importFileAttributes();
}

// This constructor does not run the default one, so the history's ownership is set here again.
// Cluster and image are copied into objects of the clip's own; the history's entries are not
// copied.
PAudioClip::PAudioClip(const PAudioClip& other) : PMediaDescriptor(other)
{
    history.ownership = 1;
    if (other.cluster) cluster = new AudioCluster(*other.cluster);
    if (other.image) adoptImage(new PAudioImage(*other.image));
    // The copied named attributes share the source's transient-free entries;
    // a copied warp scale answers to this clip.
    adoptWarpScale();
}

// The grid and the image may outlive the clip if others hold them, so both are parted from it
// before its members go.
PAudioClip::~PAudioClip()
{
    if (PGridDefinition* grid = getGridDefinition(false)) grid->detach(this);
    dropImage();
    if (cluster) cluster->releaseRef();
    history.removeAll();
}

int32 PAudioClip::countEventUsers() const
{
    int32 count = 0;
    for (int32 i = 0; i < getUsers().count(); ++i)
        if (CmObject* user = getUsers().at(i); user && user->isA("MAudioEvent")) ++count;
    return count;
}

// The copy gets the source's root and then its pool. discardCopy() is the counterpart: it takes
// them off in the reverse order and gives up the caller's reference.
PAudioClip* PAudioClip::makeCopyInPool() const
{
    auto* copy = new PAudioClip(*this);
    copy->setRoot(getRoot());
    copy->setPool(getPool());
    return copy;
}

void PAudioClip::discardCopy(PAudioClip* copy)
{
    if (!copy) return;
    copy->setPool(nullptr);
    copy->setRoot(nullptr);
    copy->releaseRef();
}

tresult PAudioClip::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    return PMediaDescriptor::queryInterface(iid, obj);
}

bool PAudioClip::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isA("PAudioClip")) return false;
    const auto* that = static_cast<const PAudioClip*>(other);
    if (!cluster || !that->cluster) return cluster == that->cluster;
    return cluster->isEqual(that->cluster);
}

void PAudioClip::didChange(int32 code)
{
    PMediaDescriptor::didChange(code);
    // A complete change reaches the medium dependants; the audio-data flag
    // then counts as heard, so a later change of another kind keeps what
    // they derived from the audio.
    WzMedia::PMediaRegistry::instance().mediumChanged(this);
    clearNodeFlags(kNodeAudioDataChanged);
    removeAttribute("DirtyLeft");
    removeAttribute("DirtyRight");
    removeAttribute("DirtyEvent");
}

// Tells three cases apart: the grid, the image, and all else, which goes to the base class. News
// from the image marks the audio as changed and the image as ready; the pool entry is refreshed
// only while the file is not being written.
void PAudioClip::update(CmObject* subject, int32 code)
{
    if (subject && subject == getGridDefinition(false))
    {
        gridDefinitionChanged(static_cast<PGridDefinition*>(subject));
        return;
    }
    if (subject && subject == image)
    {
        setFlags(kClipAudioChanged | kClipImageReady);
        changed(1);
        AudioFile* file = getAudioFile();
        if (PPool* owner = getPool(); owner && file && !file->isWriting()) owner->refreshEntry(this, 0);
        return;
    }
    PMediaDescriptor::update(subject, code);
}

bool PAudioClip::notify(FMessage& message)
{
    if (message.isMessage("PostRecord"))
    {
        postRecord();
        return true;
    }
    if (message.isMessage("TestConstraints") && handleConstraints(message)) return true;
    return PMediaDescriptor::notify(message);
}

MAccessor* PAudioClip::createAccessor(int32 mode)
{
    return new MAudioClipAccessor(this, mode, nullptr);
}

// The rate comes from the project, else from the file, else it is kDefaultRate: a 44100 Hz file in
// a 48000 Hz project gets the period 1/48000. Only a sample domain is touched, so a musical one
// stays as it is. The method is const because getDomain() calls it, hence the cast below.
void PAudioClip::refreshDomain() const
{
    // Inside a project the clip's samples are the project's.
    AudioFile* file = getAudioFile();
    MRoot* project = getRoot();
    const double rate = project ? project->getSampleRate() : (file ? file->getSampleRate() : 0.0);
    const double period = 1.0 / (rate > 0.0 ? rate : kDefaultRate);
    auto& own = const_cast<TTimeDomain&>(PMediaDescriptor::getDomain());
    if (own.getType() == TTimeDomain::kSamples && own.getPeriod() != period)
        own.setType(TTimeDomain::kSamples, 1.0 / period);
}

const TTimeDomain& PAudioClip::getDomain() const
{
    refreshDomain();
    return PMediaDescriptor::getDomain();
}

void PAudioClip::setDomain(const TTimeDomain& newDomain)
{
    if (AudioFile* file = getAudioFile()) file->setIntInfo("TempoSync", newDomain.isMusical() ? 1 : 0, 0);
    PMediaDescriptor::setDomain(newDomain);
}

double PAudioClip::getWorkingRate() const
{
    if (MRoot* project = getRoot()) return project->getSampleRate();
    const float rate = getSampleRate();
    return rate > 0.0f ? rate : kDefaultRate;
}

AudioFile* PAudioClip::getAudioFile() const
{
    return cluster ? cluster->getAudioFile() : nullptr;
}

AudioFile* PAudioClip::getMediaFile() const
{
    return getAudioFile();
}

float PAudioClip::getSampleRate() const
{
    AudioFile* file = getAudioFile();
    if (file) return file->getSampleRate();
    return cluster ? cluster->getSampleRate() : 0.0f;
}

int64 PAudioClip::getFrameCount() const
{
    return cluster ? cluster->getFrameCount() : 0;
}

// Without a cluster the count is still 1, although getFile(0) then returns null, so callers have
// to test what they get.
int32 PAudioClip::getFileCount() const
{
    return cluster ? cluster->getSubstreams().count() : 1;
}

AudioFile* PAudioClip::getFile(int32 index) const
{
    if (index == 0) return getAudioFile();
    if (!cluster || index < 0 || index >= cluster->getSubstreams().count()) return nullptr;
    AudioStream* stream = cluster->getSubstream(index);
    return stream ? stream->getAudioFile() : nullptr;
}

bool PAudioClip::isEditable() const
{
    if (!isFileAvailable(0) || (getMediaFlags() & kMediaAccessorOpen)) return false;
    AudioFile* file = getAudioFile();
    return file && !file->isWriteProtected();
}

double PAudioClip::getOriginTime() const
{
    AudioFile* file = getAudioFile();
    return file ? file->getOriginTime() : PMediaDescriptor::getOriginTime();
}

// With a file the time is kept there and not in the base class, matching getOriginTime(). An
// unchanged time returns before a write is scheduled; if the scheduler does not take the file,
// saveInfo() is called at once.
void PAudioClip::setOriginTime(double seconds)
{
    AudioFile* file = getAudioFile();
    if (!file)
    {
        PMediaDescriptor::setOriginTime(seconds);
        return;
    }
    if (file->getOriginTime() == seconds) return;
    file->setOriginTime(seconds);
    // The commit scheduler writes it on idle and brings the database along.
    if (!WzMedia::MediaCommit::schedule(static_cast<WzMedia::IMedium*>(file))) file->saveInfo();
}

AudioStream* PAudioClip::getCluster() const
{
    return cluster;
}

int32 PAudioClip::replaceStream(CmObject* object)
{
    AudioStream* stream = streamOf(object);
    return stream && setCluster(stream, false) ? 1 : 0;
}

// Processes nothing itself but adds a PAudioProcessRequest to the transaction. Returns 0 when
// queued, and 2 when the edit is no PProjectEdit, the stream is no AudioStream or the length is
// not above 0. replaceStream() reports the other way round, with 1 for success and 0 for failure.
int32 PAudioClip::queueProcess(int64 start, int64 length, int64 offset, CmObject* stream, CmObject* edit)
{
    auto* transaction = edit && edit->isA("PProjectEdit") ? static_cast<PProjectEdit*>(edit) : nullptr;
    AudioStream* source = streamOf(stream);
    if (!transaction || !source || length <= 0) return 2;
    transaction->addCommand(new PAudioProcessRequest(this, start, length, offset, source));
    return 0;
}

// A ready image is announced here with the same flags as in update(); one that is not ready gets a
// kUpdateAndSave request instead. The domain is refreshed first, so that those told of the change
// find the current rate.
void PAudioClip::postRecord()
{
    clearMediaFlags(kMediaRecordPending);
    refreshDomain();
    if (image && image->isReady())
    {
        setFlags(kClipAudioChanged | kClipImageReady);
        changed(1);
    }
    else if (image)
    {
        image->requestWork(PAudioImage::kUpdateAndSave);
    }
}

// ---------------------------------------------------------------------------
// The waveform image

void PAudioClip::adoptImage(PAudioImage* newImage)
{
    // The clip takes over the caller's reference to the new image. Registering as a dependent is
    // what brings the image's news to update().
    dropImage();
    image = newImage;
    if (image) image->addDependent(this);
}

void PAudioClip::dropImage()
{
    if (!image) return;
    image->removeDependent(this);
    image->detach();
    image->releaseRef();
    image = nullptr;
}

// Without create, an image is made only for a valid cluster that is not being written; create
// passes over both checks. With neither image nor cluster the result is null in both cases.
PAudioImage* PAudioClip::getImage(bool create)
{
    if (image || !cluster) return image;
    if (create || (!cluster->isWriting() && cluster->isValid()))
        adoptImage(new PAudioImage(cluster, nullptr, false));
    return image;
}

// Sets up the image in an "Images" folder below the given folder or, without one, below the
// pool's. The present image is replaced only once the new one is made, so each earlier return
// leaves it in place. base is a clone owned by this method, so every way out after it is made has
// to release it.
PAudioImage* PAudioClip::createImage(FPath* folder)
{
    AudioFile* file = getAudioFile();
    if (!cluster || !file || !cluster->isValid() || cluster->isWriting()) return nullptr;
    FPath* base = folder ? static_cast<FPath*>(folder->clone()) : nullptr;
    if (!base && getPool())
        base = getPool()->getFolder() ? static_cast<FPath*>(getPool()->getFolder()->clone()) : nullptr;
    if (!base) return nullptr;
    // Image files live on the native file system.
    if (!base->isA("FNPath"))
    {
        base->releaseRef();
        return nullptr;
    }
    base->descend(u"Images", FPath::kFolder);
    FNFileSystem* files = FNFileSystem::instance();
    if (!files || (!files->exists(base) && !files->createFolder(base)))
    {
        base->releaseRef();
        return nullptr;
    }
    auto* imageFolder = static_cast<FNPath*>(base);
    PAudioImage* made = nullptr;
    // Here it matters only whether an image is found: the one found is released at once, and the
    // PAudioImage is made from the image path with true as its last argument. A write-protected
    // file or kMediaSkipImageLookup leaves the lookup out, and the same path is then used with
    // false.
    if (!(getMediaFlags() & kMediaSkipImageLookup) && !file->isWriteProtected())
        if (AudioImage* found = AudioImage::findImage(cluster, imageFolder))
        {
            found->releaseRef();
            FNPath* location = AudioImage::makeImagePath(cluster, imageFolder);
            made = new PAudioImage(cluster, location, true);
            if (location) location->releaseRef();
        }
    if (!made)
    {
        FNPath* location = AudioImage::makeImagePath(cluster, imageFolder);
        made = new PAudioImage(cluster, location, false);
        if (location) location->releaseRef();
    }
    imageFolder->releaseRef();
    adoptImage(made);
    return image;
}

// The base call has to come first, since createImage(nullptr) takes its folder from getPool().
// Leaving a pool creates nothing, nor does joining one with an image already there.
void PAudioClip::setPool(PPool* newPool)
{
    if (newPool == getPool()) return;
    PMediaDescriptor::setPool(newPool);
    if (getPath() && newPool && !image) createImage(nullptr);
}

// The request for the musical-mode check is read and cleared before the base class takes the root,
// so this call uses it up even if the tempo or slices then rule the switch out. Users of a clip
// with kOldArchiveClipFlag are notified only once the new root is in place.
void PAudioClip::setRoot(MRoot* newRoot)
{
    if (newRoot == getRoot()) return;
    const bool pending = hasCheckMusicalMode();
    setCheckMusicalMode(false);
    PMediaDescriptor::setRoot(newRoot);
    if (getFlags() & MAudioEvent::kOldArchiveClipFlag)
        for (int32 i = 0; i < getUsers().count(); ++i)
            if (CmObject* user = getUsers().at(i))
            {
                FMessage adjust("AdjustTimeDomain");
                user->notify(adjust);
            }
    if (!newRoot || !pending || getMusicalTempo() <= 0.0 || isSliced()) return;
    // The check made at import switches the clip at once, without undo.
    auto* macro = new MMacroCommand;
    if (setMusicalMode(macro, true)) MCommand::perform(macro);
    macro->releaseRef();
    didChange(1);
}

// Only a length of 0 is refused. True means that the range was flagged, even if there was no image
// data to rebuild.
bool PAudioClip::rebuildImageRange(int64 start, int64 length)
{
    if (length == 0) return false;
    setFlags(kClipImageRange);
    if (image && image->getData()) image->getData()->build(false, start, length, nullptr);
    return true;
}

bool PAudioClip::shiftImageRange(int64 start, int64 length)
{
    if (length == 0) return false;
    setFlags(kClipImageSection | kClipImageRange);
    if (image && image->getData()) image->getData()->updateAfterEdit(start, length);
    return true;
}

void PAudioClip::stopImage()
{
    if (!image) return;
    if (PImageWorkerThread* worker = PImageWorkerThread::get(false)) worker->removeJobsOf(image);
}

void PAudioClip::adoptWarpScale()
{
    if (auto* scale = static_cast<PAudioWarpScale*>(getObject("Warpscale", "PAudioWarpScale")))
        scale->setOwner(this);
}

// An existing grid takes precedence; only without one is a new grid built from the rhythm info
// under "RHYI".
void PAudioClip::adoptGrid()
{
    if (PGridDefinition* grid = getGridDefinition(false))
    {
        grid->attach(this);
        return;
    }
    if (auto* rhythm = static_cast<PRhythmInfo*>(getObject("RHYI", "PRhythmInfo")))
        setGridDefinition(new PGridDefinition(*rhythm));
}

// True implies that there is a cluster, which is why the writers use it afterwards without a test
// of their own.
bool PAudioClip::anyFileIdentifier() const
{
    if (!cluster) return false;
    for (int32 i = 0; i < cluster->getSubstreams().count(); ++i)
        if (identifierOf(cluster->getSubstream(i))) return true;
    return false;
}

// ---------------------------------------------------------------------------
// The attribute form

bool PAudioClip::writeAttributes(FAttributes& list)
{
    if (!PMediaDescriptor::writeAttributes(list)) return false;
    if (cluster) list.setObject("Cluster", cluster, 2);
    for (int32 i = 0; i < history.count(); ++i)
        if (CmObject* entry = history.at(i)) list.addListObject("History", entry, false);
    if (anyFileIdentifier())
        for (int32 i = 0; i < cluster->getSubstreams().count(); ++i)
        {
            // Sub-streams without an identifier get an entry too, because the readers match by
            // position: if only the third of three has one, its entry is also the third and goes
            // back to index 2.
            const char* id = identifierOf(cluster->getSubstream(i));
            list.addStringAsWide("UID", id ? id : "");
        }
    return true;
}

bool PAudioClip::readAttributes(FAttributes& list)
{
    PMediaDescriptor::readAttributes(list);
    // The clip keeps a reference of its own.
    CmObject* stored = list.getXmlObject("Cluster", "AudioCluster");
    // Without a stored cluster the present cluster and history stay, though the base class has
    // already read its attributes.
    if (!stored) return false;
    stored->retain();
    if (cluster) cluster->releaseRef();
    cluster = static_cast<AudioCluster*>(stored);
    history.removeAll();
    // The history takes references of its own.
    while (CmObject* entry = list.nextListObject("History", "PAudioEditData"))
    {
        auto* edit = static_cast<PAudioEditData*>(entry);
        if (PAudioCommand* command = edit->getCommand())
        {
            command->setClip(this);
            history.append(entry);
        }
        else
            entry->releaseRef();
    }
    recomputeHistoryPositions();
    for (int32 i = 0; i < cluster->getSubstreams().count(); ++i)
    {
        Veltraxon::String id;
        if (!list.nextString("UID", id)) break;
        setIdentifier(cluster->getSubstream(i), id.text8());
    }
    adoptWarpScale();
    adoptGrid();
    ensureStretchPreset();
    refreshDomain();
    return true;
}

// ---------------------------------------------------------------------------
// The binary form

bool PAudioClip::writeBinary(FArchive& archive)
{
    if (anyFileIdentifier())
    {
        auto* ids = new FAttributes;
        for (int32 i = 0; i < cluster->getSubstreams().count(); ++i)
        {
            const char* id = identifierOf(cluster->getSubstream(i));
            ids->addStringAsWide("UID", id ? id : "");
        }
        // The identifiers travel among the named attributes, so they must be set before the base
        // class writes; readBinary() finds them there after its own base call.
        setObject("AUID", ids, 1);
    }
    // "AUID" lives only while the binary form is written. The history's
    // commands refer back to the clip being written, not write it again.
    const bool nested = writingBinary;
    writingBinary = true;
    const bool written = PMediaDescriptor::writeBinary(archive) && archive.writeObject(cluster, false) &&
                         archive.writeObject(&history, false);
    // Restores the former value and not simply false, so that an inner write of the same clip does
    // not end the state of the outer one.
    writingBinary = nested;
    removeAttribute("AUID");
    return written && archive.getError() == 0;
}

// Version 0 has a path between cluster and history, version 2 a threshold and a rex object after
// the history. These have to be read at their place even when they are dropped, or what follows
// would be read from the wrong position.
bool PAudioClip::readBinary(FArchive& archive)
{
    if (!PMediaDescriptor::readBinary(archive)) return false;
    CmObject* stored = archive.readObject("AudioCluster", false);
    if (cluster) cluster->releaseRef();
    cluster = static_cast<AudioCluster*>(stored);
    if (archive.getError() != 0) return false;

    const int32 version = archive.getClassVersion("PAudioClip");
    if (version == 0)
    {
        // Read and dropped: a damaged one costs nothing either.
        CmObject* oldPath = archive.readObject("FNPath", false);
        if (oldPath)
            oldPath->releaseRef();
        else if (archive.getError() == FArchive::kLoadFailed)
            archive.clearError();
    }
    if (archive.getError() != 0) return false;

    history.removeAll();
    CmObject* storedHistory = archive.readObject("CmLinkedList", false);
    if (archive.getError() != 0)
    {
        if (storedHistory) storedHistory->releaseRef();
        return false;
    }
    if (storedHistory)
    {
        auto* entries = static_cast<CmLinkedList*>(storedHistory);
        // The whole history is dropped unless its first entry is a PAudioEditData with a command.
        // Past that test, entries of other classes are skipped one by one.
        const bool usable = entries->count() > 0 && entries->at(0)->isA("PAudioEditData") &&
                            static_cast<PAudioEditData*>(entries->at(0))->hasCommand();
        // The stored list owns its entries; the history takes references.
        for (int32 i = 0; usable && i < entries->count(); ++i)
            if (CmObject* entry = entries->at(i); entry && entry->isA("PAudioEditData"))
            {
                auto* edit = static_cast<PAudioEditData*>(entry);
                if (PAudioCommand* command = edit->getCommand()) command->setClip(this);
                entry->retain();
                history.append(entry);
            }
        storedHistory->releaseRef();
    }

    if (version == 2)
    {
        FStream* stream = archive.getStream();
        float threshold = -1.0f;
        if (!stream || !stream->readFloat(threshold)) return false;
        // A negative threshold stands for none: -1.0 sets no attribute, 0.0 does.
        if (threshold >= 0.0f) setFloat("HPThreshold", threshold);
        if (CmObject* rex = archive.readObject("AiffRexData", false)) setObject("RexAttribute", rex, 1);
        if (archive.getError() != 0) return false;
    }
    recomputeHistoryPositions();

    if (auto* ids = static_cast<FAttributes*>(getObject("AUID", "FAttributes")))
    {
        // When the list holds fewer identifiers than there are sub-streams, the remaining files
        // keep theirs.
        for (int32 i = 0; cluster && i < cluster->getSubstreams().count(); ++i)
        {
            Veltraxon::String id;
            if (!ids->nextString("UID", id)) break;
            setIdentifier(cluster->getSubstream(i), id.text8());
        }
        removeAttribute("AUID");
    }
    if (auto* scale = static_cast<PAudioWarpScale*>(getObject("Warpscale", "PAudioWarpScale")))
    {
        // The added reference keeps the scale alive while its attribute is removed, until
        // setObject() stores it again.
        scale->retain();
        scale->refresh();
        removeAttribute("Warpscale");
        setObject("Warpscale", scale, 1);
        scale->setOwner(this);
    }
    ensureStretchPreset();
    adoptGrid();
    refreshDomain();
    return true;
}

// ---------------------------------------------------------------------------
// Process requests

PAudioProcessRequest::PAudioProcessRequest(PAudioClip* clip, int64 start, int64 length, int64 offset,
                                           AudioStream* stream)
    : clip(clip), start(start), length(length), offset(offset), stream(stream)
{
    // Clip and stream have to live as long as the request that names them; either may be null.
    if (clip) clip->retain();
    if (stream) stream->retain();
}

PAudioProcessRequest::PAudioProcessRequest(const PAudioProcessRequest& other)
    : MCommand(other), clip(other.clip), start(other.start), length(other.length), offset(other.offset),
      stream(other.stream)
{
    // The copied pointers need references of their own, because the destructor of each request
    // releases both.
    if (clip) clip->retain();
    if (stream) stream->retain();
}

PAudioProcessRequest::~PAudioProcessRequest()
{
    if (stream) stream->releaseRef();
    if (clip) clip->releaseRef();
}
