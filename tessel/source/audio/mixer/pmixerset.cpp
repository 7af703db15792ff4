/*
 * Keeps a titled layout made of an array of numbers and an ordered list of folders, each folder
 * holding a title, its own flags and one flag word per channel. The set owns its folders by
 * reference and reaches them by index; its channel queries and edits go through the folder's
 * bounds, and edits made through the set's own setters end in a change notice. Both classes save
 * and load in two forms, a binary stream and named attributes, with the set passing each folder
 * its share. Loading gathers what it reads in locals and replaces the present state only once the
 * pieces have been read.
 */
#include "audio/mixer/pmixerset.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(PMixerSetFolder, CmObject, 1);
CM_IMPLEMENT_CLASS(PMixerSet, CmObject, 1);

namespace
{

constexpr const char8* kFolderFlagsKey = "Flags";
constexpr const char8* kChannelCountKey = "NumChannels";
constexpr const char8* kChannelFlagsKey = "ChannelFlags";
constexpr const char8* kTitleKey = "Title";
constexpr const char8* kFoldersKey = "Folders";
// The position in this table ties a name to an entry of the set's field array, and the binary form
// writes that array in the same index order. Moving a name would load stored attributes into a
// different field. "Flags" and "Title" serve the set and its folders alike without clashing,
// because each folder reads from an attribute object of its own.
constexpr const char8* kFieldKeys[PMixerSet::kFieldCount] = {"X",
                                                             "Y",
                                                             "Width",
                                                             "Height",
                                                             "Horizontal Scroll",
                                                             "Vertical Scroll",
                                                             "Horizontal Zoom",
                                                             "Vertical Zoom",
                                                             "Flags"};

// What is left of the stream from its position; -1 when it cannot tell.
int64 streamBytesLeft(FStream& stream)
{
    int64 position = 0;
    int64 end = 0;
    // Measuring means seeking to the end, so the old position has to be restored before the caller
    // reads on. At position 12 of a 40-byte stream the answer is 28, with the position back at 12.
    if (stream.tell(&position) != Veltraxon::kResultOk || stream.seek(0, 2, &end) != Veltraxon::kResultOk ||
        stream.seek(position, 0, nullptr) != Veltraxon::kResultOk)
        return -1;
    return std::max<int64>(0, end - position);
}

} // namespace

// ----- PMixerSetFolder -----

PMixerSetFolder::PMixerSetFolder(int32 channels, const char16* text) : title(text ? text : u"")
{
    setNumChannels(channels);
}

// A negative count becomes 0. Lowering the count leaves the stored flags in place: going from 8
// channels to 3 and back to 8 brings channels 3 to 7 back with their former flags, while entries
// added by the resize start as shown.
void PMixerSetFolder::setNumChannels(int32 count)
{
    count = std::max(0, count);
    if (getCapacity() < count) channelFlags.resize(static_cast<size_t>(count), kShown);
    channelCount = count;
}

// The bound is the channel count and not the size of the vector, so flags left over from a larger
// count stay out of reach. Outside the range the answer is 0, the same as a channel with no flag
// set.
int32 PMixerSetFolder::getChannelFlags(int32 channel) const
{
    return channel >= 0 && channel < channelCount ? channelFlags[static_cast<size_t>(channel)] : 0;
}

bool PMixerSetFolder::setChannelFlags(int32 channel, int32 value)
{
    if (channel < 0 || channel >= channelCount) return false;
    channelFlags[static_cast<size_t>(channel)] = value;
    return true;
}

// The order is channel count, folder flags, one number per channel, then the title. The reader
// depends on the count coming first, since it tells how many numbers precede the title.
bool PMixerSetFolder::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    bool ok = stream->writeInt32(channelCount) && stream->writeInt32(flags);
    for (int32 i = 0; ok && i < channelCount; ++i)
        ok = stream->writeInt32(channelFlags.empty() ? kShown : channelFlags[static_cast<size_t>(i)]);
    return ok && title.writeBinary(archive) && archive.getError() == 0;
}

bool PMixerSetFolder::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 count = 0;
    int32 readFlags = 0;
    if (!stream->readInt32(count) || !stream->readInt32(readFlags)) return false;
    // A count the bytes left cannot hold is damage, not a size to allocate.
    const int64 left = streamBytesLeft(*stream);
    // Each channel flag takes 4 bytes, so a count of 5 needs at least 20 bytes left. The count is
    // widened before the multiplication, which keeps a huge value from overflowing and slipping
    // past the test.
    if (count < 0 || left < 0 || static_cast<int64>(count) * 4 > left) return false;
    std::vector<int32> read(static_cast<size_t>(count));
    for (int32& entry : read)
        if (!stream->readInt32(entry)) return false;
    FString readTitle;
    if (!readTitle.readBinary(archive)) return false;
    readTitle.toWideString();
    // The count is set before the copy because it makes the vector large enough for it. The
    // returns above leave the folder as it was.
    setNumChannels(count);
    std::copy(read.begin(), read.end(), channelFlags.begin());
    flags = readFlags;
    title = readTitle;
    return archive.getError() == 0;
}

bool PMixerSetFolder::storeAttributes(FAttributes& attributes)
{
    bool ok = attributes.setInt(kFolderFlagsKey, flags) && attributes.setInt(kChannelCountKey, channelCount);
    for (int32 i = 0; ok && i < channelCount; ++i)
        ok = attributes.addInt(kChannelFlagsKey, channelFlags[static_cast<size_t>(i)]);
    return ok && attributes.setString16(kTitleKey, title.text16());
}

bool PMixerSetFolder::restoreAttributes(FAttributes& attributes)
{
    int32 readFlags = 0;
    int32 count = 0;
    // The result is not checked, so a missing entry does not fail the load; the channel count
    // below is required.
    attributes.getInt(kFolderFlagsKey, readFlags);
    if (!attributes.getInt(kChannelCountKey, count) || count < 0) return false;
    // Fewer entries than channels fail before anything is sized.
    if (attributes.getListCount(kChannelFlagsKey) < count) return false;
    // The list is read through a cursor, so it goes back to the first entry before the flags are
    // taken in channel order.
    attributes.rewindList(kChannelFlagsKey);
    std::vector<int32> read(static_cast<size_t>(count));
    for (int32& entry : read)
        if (!attributes.nextInt32(kChannelFlagsKey, entry)) return false;
    Veltraxon::String readTitle;
    attributes.getString(kTitleKey, readTitle);
    setNumChannels(count);
    std::copy(read.begin(), read.end(), channelFlags.begin());
    flags = readFlags;
    title = FString(readTitle.text16());
    return true;
}

// ----- PMixerSet -----

PMixerSet::PMixerSet(const char16* text) : title(text ? text : u"Default") {}

// Folders are copied as new objects, so editing the copy's channels leaves the source alone. Each
// set releases its own folders in its destructor.
PMixerSet::PMixerSet(const PMixerSet& other) : CmObject(other), title(other.title)
{
    std::copy(std::begin(other.fields), std::end(other.fields), std::begin(fields));
    for (PMixerSetFolder* folder : other.folders)
        folders.push_back(new PMixerSetFolder(*folder));
}

PMixerSet::~PMixerSet()
{
    for (PMixerSetFolder* folder : folders)
        folder->releaseRef();
}

// A null text gives an empty title here, whereas the constructor turns null into "Default". The
// notice goes out even when the title is the same.
void PMixerSet::setTitle(const char16* text)
{
    title = FString(text ? text : u"");
    changed(1);
}

void PMixerSet::addFolder(int32 channels, const char16* folderTitle)
{
    folders.push_back(new PMixerSetFolder(channels, folderTitle));
    changed(1);
}

PMixerSetFolder* PMixerSet::getFolder(int32 index) const
{
    return index >= 0 && index < countFolders() ? folders[static_cast<size_t>(index)] : nullptr;
}

int32 PMixerSet::getNumChannels(int32 folder) const
{
    const PMixerSetFolder* f = getFolder(folder);
    return f ? f->getNumChannels() : 0;
}

// An unknown folder or an unchanged count returns early, so no change is told.
void PMixerSet::setNumChannels(int32 folder, int32 count)
{
    PMixerSetFolder* f = getFolder(folder);
    if (!f || f->getNumChannels() == count) return;
    f->setNumChannels(count);
    changed(1);
}

// The result is null for an unknown folder. Otherwise it points at the folder's title and is no
// copy, so don't keep it across a load, which releases the old folders.
const FString* PMixerSet::getFolderTitle(int32 folder) const
{
    const PMixerSetFolder* f = getFolder(folder);
    return f ? &f->getTitle() : nullptr;
}

bool PMixerSet::getFolderOption(int32 folder) const
{
    const PMixerSetFolder* f = getFolder(folder);
    return f && (f->getFlags() & PMixerSetFolder::kFolderOption) != 0;
}

void PMixerSet::setFolderOption(int32 folder, bool on)
{
    PMixerSetFolder* f = getFolder(folder);
    if (!f) return;
    const int32 now = on ? (f->getFlags() | PMixerSetFolder::kFolderOption)
                         : (f->getFlags() & ~PMixerSetFolder::kFolderOption);
    if (now == f->getFlags()) return;
    f->setFlags(now);
    changed(1);
}

// One matching bit is enough: flags 1 with mask 3 answers true.
bool PMixerSet::hasFlags(int32 folder, int32 channel, int32 mask) const
{
    const PMixerSetFolder* f = getFolder(folder);
    if (!f || channel < 0 || channel >= f->getNumChannels()) return false;
    return (f->getChannelFlags(channel) & mask) != 0;
}

// The result tells whether the channel exists, not whether something changed; the notice is sent
// only for a real change. Clearing mask 4 from flags 5 leaves 1, and clearing it again still
// returns true but tells nothing.
bool PMixerSet::setFlags(int32 folder, int32 channel, int32 mask, bool on)
{
    PMixerSetFolder* f = getFolder(folder);
    if (!f || channel < 0 || channel >= f->getNumChannels()) return false;
    const int32 before = f->getChannelFlags(channel);
    const int32 now = on ? (before | mask) : (before & ~mask);
    if (now != before)
    {
        f->setChannelFlags(channel, now);
        changed(1);
    }
    return true;
}

int32 PMixerSet::countShown(int32 folder) const
{
    int32 shown = 0;
    for (int32 i = 0; i < getNumChannels(folder); ++i)
        if (isShown(folder, i)) ++shown;
    return shown;
}

// An unknown folder gives 0, as both counts are 0 then.
int32 PMixerSet::countHidden(int32 folder) const
{
    return getNumChannels(folder) - countShown(folder);
}

int32 PMixerSet::countAllShown() const
{
    int32 shown = 0;
    for (int32 i = 0; i < countFolders(); ++i)
        shown += countShown(i);
    return shown;
}

// Turns the n-th shown channel, counted from 0 across the folders, into a position that counts
// hidden channels too. With a folder of three whose middle channel is hidden, followed by a folder
// of two shown ones, n = 2 gives position 3. Too large an n gives -1.
int32 PMixerSet::getChannelIndex(int32 n) const
{
    int32 position = 0;
    // The order of the condition matters: n goes down only for a shown channel, while the position
    // advances for each one.
    for (int32 folder = 0; folder < countFolders(); ++folder)
        for (int32 channel = 0; channel < getNumChannels(folder); ++channel, ++position)
            if (isShown(folder, channel) && n-- == 0) return position;
    return -1;
}

bool PMixerSet::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    bool ok = stream->writeInt32(countFolders());
    for (int32 value : fields)
        ok = ok && stream->writeInt32(value);
    ok = ok && title.writeBinary(archive);
    for (PMixerSetFolder* folder : folders)
        ok = ok && folder->writeBinary(archive);
    return ok && archive.getError() == 0;
}

bool PMixerSet::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    int32 count = 0;
    int32 read[kFieldCount] = {};
    if (!stream->readInt32(count)) return false;
    for (int32& value : read)
        if (!stream->readInt32(value)) return false;
    FString readTitle;
    if (!readTitle.readBinary(archive)) return false;
    readTitle.toWideString();
    // A folder takes at least its two numbers: a larger count is damage.
    const int64 left = streamBytesLeft(*stream);
    // The folder count stands at the front of the stream but is tested here, after the fields and
    // title, when only folder data should follow. At 8 bytes for the smallest folder, a count of
    // 100 needs 800 bytes left.
    if (count < 0 || left < 0 || static_cast<int64>(count) * 8 > left) return false;
    std::vector<PMixerSetFolder*> readFolders;
    bool ok = true;
    for (int32 i = 0; ok && i < count; ++i)
    {
        auto* folder = new PMixerSetFolder;
        // Listed before it is read, so that a folder failing halfway is released together with the
        // earlier ones.
        readFolders.push_back(folder);
        ok = folder->readBinary(archive);
    }
    if (!ok)
    {
        for (PMixerSetFolder* folder : readFolders)
            folder->releaseRef();
        return false;
    }
    // The old folders go only after the new ones have all loaded, so a damaged folder leaves the
    // present layout standing.
    for (PMixerSetFolder* folder : folders)
        folder->releaseRef();
    folders = readFolders;
    std::copy(std::begin(read), std::end(read), std::begin(fields));
    title = readTitle;
    return archive.getError() == 0;
}

bool PMixerSet::storeAttributes(FAttributes& attributes)
{
    bool ok = true;
    for (int32 i = 0; i < kFieldCount; ++i)
        ok = ok && attributes.setInt(kFieldKeys[i], fields[i]);
    ok = ok && attributes.setString16(kTitleKey, title.text16());
    for (PMixerSetFolder* folder : folders)
        ok = ok && attributes.queueObjectState(kFoldersKey, folder, false);
    return ok;
}

bool PMixerSet::restoreAttributes(FAttributes& attributes)
{
    int32 read[kFieldCount];
    // Starting from the current fields lets a key that getInt does not fill keep its present
    // value.
    std::copy(std::begin(fields), std::end(fields), std::begin(read));
    for (int32 i = 0; i < kFieldCount; ++i)
        attributes.getInt(kFieldKeys[i], read[i]);
    std::vector<PMixerSetFolder*> readFolders;
    bool ok = true;
    // Without stored folders the loop does not run, and the set ends up with an empty folder list.
    while (FAttributes* stored = attributes.nextObject(kFoldersKey))
    {
        auto* folder = new PMixerSetFolder;
        readFolders.push_back(folder);
        stored->rewindLists();
        ok = folder->restoreAttributes(*stored);
        // Given back before the result is tested, so the stored object is released on failure as
        // well.
        stored->releaseRef();
        if (!ok) break;
    }
    if (!ok)
    {
        for (PMixerSetFolder* folder : readFolders)
            folder->releaseRef();
        return false;
    }
    // The current title is the starting value, as with the fields above.
    Veltraxon::String readTitle(title.text16());
    attributes.getString(kTitleKey, readTitle);
    for (PMixerSetFolder* folder : folders)
        folder->releaseRef();
    folders = readFolders;
    std::copy(std::begin(read), std::end(read), std::begin(fields));
    title = FString(readTitle.text16());
    return true;
}
