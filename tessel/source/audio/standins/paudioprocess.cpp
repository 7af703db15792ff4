/*
 * Runs offline work on a range of a clip's frames and archives that range, with the gain process
 * adding its factor. A run checks the range, makes the "Edits" folder, finds a free file name
 * there, lets a writer fill the file with scaled frames and hands it to the clip's cluster. The
 * target must be set first, since reading an archive restores start and length but no clip.
 */
#include "audio/standins/paudioprocess.h"

#include "audio/events/paudioclip.h"
#include "audio/events/paudiofilewriter.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audiocluster.h"
#include "base/archive/farchive.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/streams/fstream.h"

#include <cmath>

CM_IMPLEMENT_ABSTRACT_CLASS(PAudioWork, CmObject, 0);
CM_IMPLEMENT_ABSTRACT_CLASS(PAudioProcess, PAudioWork, 0);
CM_IMPLEMENT_CLASS(PGainProcess, PAudioProcess, 0);

// ---------------------------------------------------------------------------
// Work

bool PAudioWork::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // Start comes before length, the order writeBinary uses; when the first read fails, length is
    // left untouched.
    return stream && stream->readInt32(start) && stream->readInt32(length) && archive.getError() == 0;
}

bool PAudioWork::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(start) && stream->writeInt32(length) && archive.getError() == 0;
}

void PAudioWork::setTarget(PAudioClip* target, int32 first, int32 count)
{
    setClip(target);
    start = first;
    length = count;
}

bool PAudioWork::check(FString* error)
{
    // The end of the range is not compared here; process holds it against the cluster's frame
    // count.
    if (clip && length > 0 && start >= 0) return true;
    if (error) error->assign(u"No audio to process.");
    return false;
}

// ---------------------------------------------------------------------------
// Process

FPath* PAudioProcess::editsFolder(FPath* folder)
{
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

AudioFile* PAudioProcess::createResultFile(PAudioClip* target, FPath* folder)
{
    AudioFile* source = target ? target->getAudioFile() : nullptr;
    FPath* sourcePath = source ? source->getPath() : nullptr;
    if (!sourcePath || !folder || !folder->isA("FNPath")) return nullptr;
    auto* path = new FNPath(sourcePath->getName().text16(), *static_cast<FNPath*>(folder), FPath::kFile);
    // Must come before the AudioFile is made on the path, or a second result from the same source
    // would take the first one's name.
    path->makeUnique();
    auto* file = new AudioFile(path, true);
    path->releaseRef();
    file->takeOverFormat(source, false);
    return file;
}

// ---------------------------------------------------------------------------
// Gain

bool PGainProcess::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    // A NaN or infinite factor fails the read, as it would spread into the scaled frames.
    return PAudioWork::readBinary(archive) && stream->readDouble(gain) && std::isfinite(gain) &&
           archive.getError() == 0;
}

bool PGainProcess::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return PAudioWork::writeBinary(archive) && stream->writeDouble(gain) && archive.getError() == 0;
}

bool PGainProcess::process(FPath* folder)
{
    AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
    // The sum is taken in 64 bits: start 2000000000 plus length 500000000 would overflow int32. A
    // range that ends exactly at the frame count passes, such as 600 plus 400 in a cluster of
    // 1000.
    if (!cluster || length <= 0 || start < 0 || start + int64(length) > cluster->getFrameCount())
        return false;
    FPath* edits = editsFolder(folder);
    AudioFile* model = edits ? createResultFile(clip, edits) : nullptr;
    if (edits) edits->releaseRef();
    if (!model) return false;
    // The model only serves to find the unique path. The path is retained before the model goes,
    // because createResultFile gave up its own reference to it.
    FPath* path = model->getPath();
    if (path) path->retain();
    model->releaseRef();
    AudioFile* result = nullptr;
    {
        PAudioFileWriter writer(path, clip->getAudioFile());
        if (writer.copyScaled(cluster, start, length, gain)) result = writer.finish();
    }
    if (path) path->releaseRef();
    if (!result) return false;
    const bool placed = cluster->replaceRange(start, length, result);
    result->releaseRef();
    // Gain keeps the number of frames, so a placed result is as long as the range.
    resultLength = placed ? length : 0;
    return placed;
}
