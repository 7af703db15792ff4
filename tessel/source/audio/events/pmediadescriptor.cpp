#include "audio/events/pmediadescriptor.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/streams/fstream.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"

#include <chrono>
#include <cstdio>

CM_IMPLEMENT_CLASS(PMediaDescriptor, MListNode, 1);

PMediaDescriptor::PMediaDescriptor(const char16* name) : MListNode(name) {}

PMediaDescriptor::PMediaDescriptor(const PMediaDescriptor& other)
    : MListNode(other), historyNumber(other.historyNumber), originTime(other.originTime),
      assetOID(other.assetOID)
{
    path = other.path;
    if (path)
    {
        path->retain();
        updateName(false);
    }
}

PMediaDescriptor::~PMediaDescriptor()
{
    if (path) path->releaseRef();
}

tresult PMediaDescriptor::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, WzMedia::IMedium::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IMedium*>(this);
        return Veltraxon::kResultOk;
    }
    return MListNode::queryInterface(iid, obj);
}

void PMediaDescriptor::setPath(FPath* newPath, int32 /*flag*/)
{
    if (newPath != path)
    {
        if (newPath) newPath->retain();
        if (path) path->releaseRef();
        path = newPath;
    }
    if (path) updateName(true);
}

void PMediaDescriptor::setHistoryNumber(int32 number)
{
    if (number == historyNumber) return;
    historyNumber = number;
    updateName(true);
}

void PMediaDescriptor::updateName(bool notify)
{
    Veltraxon::String derived;
    if (path)
    {
        path->getBaseName(derived, false);
        if (historyNumber > 0)
        {
            char number[24];
            std::snprintf(number, sizeof(number), " (%d)", historyNumber + 1);
            derived.append(number);
        }
    }
    derived.toWideString();
    if (notify)
        setName(derived.text16());
    else
        name.assign(derived.text16());
}

bool PMediaDescriptor::isMediaPresent() const
{
    FPath* filePath = nullptr;
    if (AudioFile* file = getMediaFile()) filePath = file->getPath();
    if (!filePath) filePath = path;
    // A path names a file by its kind alone: only the file system knows
    // whether the file is there.
    if (!filePath || !filePath->isFile()) return false;
    FNFileSystem* files = FNFileSystem::instance();
    return files && files->exists(filePath);
}

bool PMediaDescriptor::isAvailableForDisplay() const
{
    FPath* filePath = nullptr;
    if (AudioFile* file = getMediaFile()) filePath = file->getPath();
    if (!filePath) filePath = path;
    const int64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    if (!displayCheckedFor || displayCheckedFor != filePath || now - displayCheckedNs >= kDisplayCheckNs)
    {
        displayPresent = isMediaPresent();
        displayCheckedFor = filePath;
        displayCheckedNs = now;
    }
    return displayPresent;
}

WzMedia::IAttributes* PMediaDescriptor::getInfo()
{
    AudioFile* file = getMediaFile();
    return file ? file->getInfo() : nullptr;
}

bool PMediaDescriptor::saveInfo()
{
    AudioFile* file = getMediaFile();
    return file && file->saveInfo();
}

bool PMediaDescriptor::setChunkEnabled(const char* id, bool on)
{
    AudioFile* file = getMediaFile();
    return file && file->setChunkEnabled(id, on);
}

bool PMediaDescriptor::canWrite()
{
    AudioFile* file = getMediaFile();
    return file && file->canWrite();
}

bool PMediaDescriptor::isAvailable()
{
    FNFileSystem* files = FNFileSystem::instance();
    return path && files && files->exists(path);
}

void PMediaDescriptor::addUser(CmObject* user)
{
    if (user && !users.containsIdentical(user)) users.append(user);
}

bool PMediaDescriptor::removeUser(CmObject* user)
{
    return users.remove(user);
}

bool PMediaDescriptor::writeAttributes(FAttributes& list)
{
    if (path) list.setObject("Path", path, 2);
    if (historyNumber > 0) list.setInt("History Number", historyNumber);
    if (originTime != 0.0) list.setFloat("Origin Time", originTime);
    if (!assetOID.isEmpty()) list.setWideString("AssetOID", assetOID.text16());
    // Entries made transient (flag 0x040) stay out of the project.
    list.storeAdditionalNamedAttributes(*this);
    return true;
}

bool PMediaDescriptor::readAttributes(FAttributes& list)
{
    historyNumber = 0;
    mediaFlags.store(0, std::memory_order_relaxed);
    originTime = 0.0;
    setPath(static_cast<FPath*>(list.getXmlObject("Path", "FPath")));
    int32 number = 0;
    if (list.getInt("History Number", number)) historyNumber = number;
    double origin = 0.0;
    if (list.getFloat("Origin Time", origin)) originTime = origin;
    const char16* asset = list.getWideStringPtr("AssetOID");
    setAssetOID(asset);
    list.restoreAdditionalNamedAttributes(*this);
    return true;
}

bool PMediaDescriptor::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !MListNode::writeBinary(archive)) return false;
    if (!archive.writeObject(path, false)) return false;
    if (!assetOID.writeBinary(archive)) return false;
    if (!stream->writeInt32(historyNumber) || !stream->writeDouble(originTime)) return false;
    if (!NamedList::writeBinary(archive)) return false;
    return archive.getError() == 0;
}

bool PMediaDescriptor::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !MListNode::readBinary(archive)) return false;
    CmObject* readPath = archive.readObject("FPath", false);
    // A damaged path record is no path: reading goes on past it.
    if (!readPath && archive.getError() == FArchive::kLoadFailed) archive.clearError();
    setPath(static_cast<FPath*>(readPath));
    if (readPath) readPath->releaseRef();
    if (archive.getError() != 0 || !assetOID.readBinary(archive)) return false;
    int32 number = 0;
    double origin = 0.0;
    if (!stream->readInt32(number) || !stream->readDouble(origin)) return false;
    historyNumber = number;
    originTime = origin;
    mediaFlags.store(0, std::memory_order_relaxed);
    // An extra value naming this descriptor would make it hold itself.
    const FArchive::ClosedTo closed(archive, this);
    if (archive.getClassVersion("PMediaDescriptor") > 0 && !NamedList::readBinary(archive)) return false;
    return archive.getError() == 0;
}

void PMediaDescriptor::getLengthText(Veltraxon::String& text) const
{
    AudioFile* file = getMediaFile();
    const float rate = file ? file->getSampleRate() : 0.0f;
    const double seconds = file && rate > 0.0f ? static_cast<double>(file->getFrameCount()) / rate : 0.0;
    char buffer[64];
    if (seconds < 60.0)
        std::snprintf(buffer, sizeof buffer, "%.3lf s", seconds);
    else
    {
        const auto millis = static_cast<int64>(seconds * 1000.0 + 0.5);
        const auto hours = static_cast<long long>(millis / 3600000);
        const auto minutes = static_cast<int>(millis / 60000 % 60);
        const auto wholeSeconds = static_cast<int>(millis / 1000 % 60);
        const auto rest = static_cast<int>(millis % 1000);
        if (hours > 0)
            std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d.%03d", hours, minutes, wholeSeconds, rest);
        else
            std::snprintf(buffer, sizeof buffer, "%d:%02d.%03d", minutes, wholeSeconds, rest);
    }
    text.fromUtf8(buffer);
}

bool PMediaDescriptor::getDateText(Veltraxon::String& text) const
{
    AudioFile* file = getMediaFile();
    FPath* location = file && file->getPath() ? file->getPath() : path;
    FNFileSystem* files = FNFileSystem::instance();
    CmTime modified, created;
    if (!location || !files || !files->getFileDates(location, modified, created)) return false;
    Veltraxon::String clock;
    if (!CmDate(modified).format(text, 0)) return false;
    if (modified.format(clock, false))
    {
        text.append(u" ");
        text.append(clock.text16());
    }
    return true;
}
