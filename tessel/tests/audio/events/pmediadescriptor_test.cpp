// The media descriptor: the name that follows its path and history number,
// both stored forms (and the binary form of each class version), the
// availability checked by opening the file and kept in its flags, the
// duration and info texts, the file operations and the plug-in face.

#include "audio/events/pmediadescriptor.h"

#include "../../model/support/selfnamingarchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/files/fnpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/variant.h"
#include "model/nodes/mlistnode.h"
#include "storage/archives/farchivemanager.h"
#include "storage/archives/fresourcearchive.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{

// Narrows each 16-bit unit to one char, so it suits plain ASCII texts only; other characters would
// lose their upper byte.
std::string ascii(const Veltraxon::ConstString& text)
{
    std::string out;
    for (int32 i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char>(text.getChar16(i)));
    return out;
}

// The caller owns the returned path and must release it. A medium that is given the path takes a
// reference of its own.
FNPath* pathOf(const std::string& native)
{
    return new FNPath(FNPath::fromNative(native, FPath::kFile));
}

// The default content is four bytes and no playable sound, which is enough for tests that only
// open, rename or delete the file. The temporary stream closes at the end of the statement, so the
// file is complete on return.
void writeFile(const std::string& native, const std::string& content = "RIFF")
{
    std::ofstream(native, std::ios::binary) << content;
}

// A medium of a given length, as an audio clip reports its own.
class TimedMedium : public PMediaDescriptor
{
public:
    // Frame count and rate are fixed at construction, which lets the length texts and the
    // comparison run without a sound file.
    TimedMedium(int64 frames, float rate) : frames(frames), rate(rate) {}
    int64 getFrameCount() const override { return frames; }
    float getSampleRate() const override { return rate; }
    CmObject* clone() const override { return new TimedMedium(*this); }

private:
    int64 frames;
    float rate;
};

// A medium that keeps the change bits each announced change carried.
class NoticedMedium : public PMediaDescriptor
{
public:
    void didChange(int32 code) override
    {
        // The bits are noted before the base class handles the change, so the list shows them as
        // they were on entry.
        notices.push_back(getFlags());
        PMediaDescriptor::didChange(code);
    }
    int32 countCameBack() const
    {
        int32 count = 0;
        // Compares against the whole mask, so a notice that shares just some of its bits is not
        // counted.
        for (uint32 bits : notices)
            if ((bits & kChangeCameBack) == kChangeCameBack) ++count;
        return count;
    }
    std::vector<uint32> notices;
};

// Reads every record as one chosen class version.
class VersionArchive : public FNewArchive
{
public:
    VersionArchive(FStream* stream, int32 version) : FNewArchive(stream, false), version(version) {}
    // Gives one answer for any class name, so a reader that asks for the version follows the
    // chosen branch whatever the writer was.
    int32 getClassVersion(const char* /*className*/) override { return version; }

private:
    int32 version;
};

// A set makes the comparison independent of the order in which the keys were stored.
std::set<std::string> keysOf(FAttributes& list)
{
    std::set<std::string> keys;
    for (int32 i = 0; i < list.countEntries(); ++i)
        if (FStringIDAttribute* entry = list.entryAt(i)) keys.insert(ascii(entry->getKey()));
    return keys;
}

} // namespace

// Damaged data whose named value names the descriptor itself: the value is
// passed over, and the descriptor read is not kept alive by itself.
TEST(PMediaDescriptor, AValueNamingTheDescriptorItselfIsPassedOverOnRead)
{
    SelfNaming::expectSelfValuePassedOver(new PMediaDescriptor(u"Take"), "Self", "Kept");
}

TEST(PMediaDescriptor, TheNameFollowsThePathAndTheHistoryNumber)
{
    struct Case
    {
        const char* path;
        int32 history;
        const char* name;
    };
    // A history number above 0 is shown plus one, so 1 becomes "(2)"; 0 and negative numbers add
    // nothing. Only the last extension is cut, which keeps "take.two". The largest int32 must give
    // 2147483648, so the addition has to be done in a wider type. Without a path the name becomes
    // empty, whatever the history number.
    const Case cases[] = {
        {"/media/kick.wav", 0, "kick"},
        {"/media/kick.wav", 1, "kick (2)"},
        {"/media/kick.wav", 4, "kick (5)"},
        {"/media/kick.wav", -1, "kick"},
        {"/media/take.two.aif", 0, "take.two"},
        {nullptr, 3, ""},
        {"/media/kick.wav", 2147483647, "kick (2147483648)"},
    };
    for (const Case& c : cases)
    {
        // Starts with a name that no case expects, so a name left untouched would be noticed.
        auto* medium = new PMediaDescriptor(u"Given");
        if (c.path)
        {
            FNPath* path = pathOf(c.path);
            medium->setPath(path);
            path->releaseRef();
        }
        medium->setHistoryNumber(c.history);
        // The history number was set after the path, so the name is derived again to take it in.
        medium->updateName(false);
        EXPECT_EQ(ascii(medium->getName()), c.name) << (c.path ? c.path : "no path") << " " << c.history;
        medium->releaseRef();
    }
}

TEST(PMediaDescriptor, SettingTheHeldPathAgainOnlyForgetsTheAvailabilityAndDerivesTheName)
{
    auto* medium = new PMediaDescriptor;
    FNPath* path = pathOf("/media/kick.wav");
    EXPECT_TRUE(medium->setPath(path));
    EXPECT_FALSE(medium->setPath(path, 1)) << "a plain medium has one path";
    // Puts the flags in a known state without touching a file. Setting the path again must clear
    // the checked bit alone; the available and recorded bits stay.
    medium->setMediaFlags(PMediaDescriptor::kMediaAvailabilityChecked | PMediaDescriptor::kMediaAvailable |
                          PMediaDescriptor::kMediaRecorded);
    // A name set by hand does not survive the next setPath, even when the path is the one already
    // held.
    medium->setName(u"Renamed by hand");
    ASSERT_TRUE(medium->setPath(path));
    EXPECT_EQ(medium->getPath(), path);
    EXPECT_EQ(medium->getMediaFlags(), PMediaDescriptor::kMediaAvailable | PMediaDescriptor::kMediaRecorded);
    EXPECT_EQ(ascii(medium->getName()), "kick");
    // One reference is the test's and one the medium's; a second setPath with the same object must
    // not add a third.
    EXPECT_EQ(path->getRefCount(), 2) << "held once, not twice";
    EXPECT_EQ(medium->getPath(1), nullptr);
    path->releaseRef();
    medium->releaseRef();
}

TEST(PMediaDescriptor, TheAttributeFormWritesOnlyWhatIsSet)
{
    FNPath* path = pathOf("/media/kick.wav");
    MListNode node;
    FAttributes nodeOnly;
    ASSERT_TRUE(node.storeAttributes(nodeOnly));
    // The descriptor also stores what a list node stores. These keys are subtracted below, so the
    // comparison sees the descriptor's own keys only.
    const std::set<std::string> nodeKeys = keysOf(nodeOnly);

    auto* plain = new PMediaDescriptor;
    plain->setPath(path);
    FAttributes stored;
    ASSERT_TRUE(plain->storeAttributes(stored));
    std::set<std::string> own;
    for (const std::string& key : keysOf(stored))
        if (!nodeKeys.count(key)) own.insert(key);
    EXPECT_EQ(own, std::set<std::string>{"Path"}) << "history 0, origin 0.0 and no asset write nothing";

    auto* full = new PMediaDescriptor;
    full->setPath(path);
    full->setHistoryNumber(2);
    full->setOriginTime(12.5);
    full->setAssetOID(u"asset-7");
    FAttributes all;
    ASSERT_TRUE(full->storeAttributes(all));
    // The target begins with other values, 9 and 3.0 and the recorded flag, so that each must be
    // overwritten or reset by the restore.
    auto* read = new PMediaDescriptor;
    read->setHistoryNumber(9);
    read->setOriginTime(3.0);
    read->setMediaFlags(PMediaDescriptor::kMediaRecorded);
    ASSERT_TRUE(read->restoreAttributes(all));
    EXPECT_EQ(read->getHistoryNumber(), 2);
    EXPECT_DOUBLE_EQ(read->getOriginTime(), 12.5);
    EXPECT_EQ(ascii(read->getAssetOID()), "asset-7");
    EXPECT_EQ(read->getMediaFlags(), PMediaDescriptor::kMediaStored) << "reset, then marked as the project's";
    EXPECT_NE(full->getMediaFlags() & PMediaDescriptor::kMediaStored, 0u) << "storing marks it too";
    ASSERT_NE(read->getPath(), nullptr);
    EXPECT_TRUE(read->getPath()->isEqual(path));

    // Restores into the same object from the list that holds only the path. History goes from 2 to
    // 0, origin from 12.5 to 0.0, and the asset text becomes empty, so no old value remains where
    // a key is missing.
    ASSERT_TRUE(read->restoreAttributes(stored));
    EXPECT_EQ(read->getHistoryNumber(), 0) << "absent keys read as their defaults";
    EXPECT_DOUBLE_EQ(read->getOriginTime(), 0.0);
    EXPECT_EQ(read->getAssetOID().length(), 0);
    read->releaseRef();
    full->releaseRef();
    plain->releaseRef();
    path->releaseRef();
}

TEST(PMediaDescriptor, TheBinaryFormReadsTheAttributeListOnlyFromClassVersion1)
{
    FNPath* path = pathOf("/media/kick.wav");
    auto* medium = new PMediaDescriptor;
    medium->setPath(path);
    medium->setHistoryNumber(1);
    medium->setOriginTime(86390.5);
    medium->setAssetOID(u"asset-7");
    // This attribute lives in the list at the end of the binary form, which makes it the mark by
    // which the two versions are told apart.
    ASSERT_EQ(medium->getMedium()->setAttribute("Mood", Variant(u"calm"), true), 0);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(medium->writeBinary(archive));
    }
    // The same bytes are read twice. Both versions yield history, origin, asset and path, and
    // version 1 goes on to the attribute list.
    for (int32 version : {0, 1})
    {
        // Writing and the previous pass leave the position further along, so each pass starts from
        // the beginning.
        stream.rewind();
        VersionArchive archive(&stream, version);
        auto* read = new PMediaDescriptor;
        // A flag set beforehand must be gone after reading, when only the stored flag is left.
        read->setMediaFlags(PMediaDescriptor::kMediaMarked);
        ASSERT_TRUE(read->readBinary(archive)) << version;
        EXPECT_EQ(read->getHistoryNumber(), 1) << version;
        EXPECT_DOUBLE_EQ(read->getOriginTime(), 86390.5) << version;
        EXPECT_EQ(ascii(read->getAssetOID()), "asset-7") << version;
        EXPECT_EQ(read->getMediaFlags(), PMediaDescriptor::kMediaStored) << version;
        ASSERT_NE(read->getPath(), nullptr) << version;
        EXPECT_TRUE(read->getPath()->isEqual(path)) << version;
        // hasAttribute answers with a result code, not a truth value: 0 means present and 1 means
        // absent.
        EXPECT_EQ(read->getMedium()->hasAttribute("Mood"), version > 0 ? 0 : 1) << version;
        if (version == 0)
        {
            EXPECT_LT(stream.tell(), stream.getSize()) << "version 0 leaves the list the writer always adds";
        }
        read->releaseRef();
    }
    medium->releaseRef();
    path->releaseRef();
}

TEST(PMediaDescriptor, AnAttributeCountOfTwoBillionWithNothingBehindItFailsAtOnce)
{
    auto* medium = new PMediaDescriptor;
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(medium->writeBinary(archive));
    }
    medium->releaseRef();
    // The list's count is the last word the writer wrote.
    const int64 size = stream.getSize();
    ASSERT_GE(size, 4);
    int32 written = -1;
    stream.seek(size - 4, 0, nullptr);
    ASSERT_TRUE(stream.readInt32(written));
    // Confirms that the last four bytes really are the count, 0 for a medium without attributes,
    // before they are overwritten.
    ASSERT_EQ(written, 0);
    // Reading the count moved the position on by four bytes, so it has to be set back to overwrite
    // the same word.
    stream.seek(size - 4, 0, nullptr);
    // The count now promises 2147483647 entries while the stream ends right behind it. Reading
    // must report failure and not work through the promised number.
    ASSERT_TRUE(stream.writeInt32(0x7FFFFFFF));
    stream.rewind();
    VersionArchive archive(&stream, 1);
    auto* read = new PMediaDescriptor;
    EXPECT_FALSE(read->readBinary(archive));
    read->releaseRef();
}

TEST(PMediaDescriptor, AvailabilityIsCheckedByOpeningTheFileAndAMediumThatCameBackSaysSoOnce)
{
    QuivraTesting::TempFolder folder("descriptor");
    const std::string file = folder.at("kick.wav");
    writeFile(file);
    FNPath* path = pathOf(file);
    auto* medium = new NoticedMedium;
    // Checking without a path answers false, and that answer is kept until setPath forgets it.
    EXPECT_FALSE(medium->checkAvailability()) << "no path, no file";
    EXPECT_FALSE(medium->isAvailableCached());
    medium->setPath(path);
    // Setting the path dropped the earlier answer, so this cached query has to look at the file
    // and finds it.
    EXPECT_TRUE(medium->isAvailableCached());
    // Both bits of the mask are set for a checked and available file. After a failed check further
    // down only 0x10 is left, so the answer is known and it is no.
    EXPECT_EQ(medium->getMediaFlags() & 0x30u, 0x30u);
    EXPECT_EQ(medium->countCameBack(), 0) << "first found, not come back";

    std::filesystem::permissions(file, std::filesystem::perms::none);
    // Finds out whether permissions bind the account running the test. A superuser can open the
    // file regardless, and then the unreadable case at the end is skipped.
    const bool unreadable = !std::ifstream(file).is_open();
    // The permissions are restored before the file is removed, as the missing file is a case of
    // its own.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    std::filesystem::remove(file);
    EXPECT_TRUE(medium->isAvailableCached()) << "the kept answer until the next check";
    // An explicit check opens the file again and replaces the kept answer, which the cached query
    // then repeats.
    EXPECT_FALSE(medium->checkAvailability());
    EXPECT_EQ(medium->getMediaFlags() & 0x30u, 0x10u);
    EXPECT_FALSE(medium->isAvailableCached());
    EXPECT_FALSE(medium->isAvailable());

    // Going missing is not announced as coming back; the count rises only on the way from missing
    // to found.
    EXPECT_EQ(medium->countCameBack(), 0);

    writeFile(file);
    EXPECT_TRUE(medium->checkAvailability());
    // The last check said missing and this one found the file, which makes one notice. The next
    // check goes from found to found and adds none.
    EXPECT_EQ(medium->countCameBack(), 1);
    EXPECT_TRUE(medium->checkAvailability());
    EXPECT_TRUE(medium->isAvailable());
    EXPECT_EQ(medium->countCameBack(), 1) << "said once";

    if (unreadable)
    {
        // A file that is there but cannot be read counts as missing.
        std::filesystem::permissions(file, std::filesystem::perms::none);
        EXPECT_FALSE(medium->isFileAvailable(0));
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    // The folder exists on disk, so existence alone must not be enough for a file to count as
    // available.
    FNPath* folderPath = new FNPath(FNPath::fromNative(folder.at(""), FPath::kFolder));
    medium->setPath(folderPath);
    EXPECT_FALSE(medium->isFileAvailable(0)) << "a folder is no medium's file";
    folderPath->releaseRef();
    medium->releaseRef();
    path->releaseRef();
}

TEST(PMediaDescriptor, AFileOfAMountedDataPackageIsToldApart)
{
    // The manager is one shared instance. Ending it here and again at the end keeps archives of
    // other tests out of this one and this archive out of theirs.
    FArchiveManager::terminate();
    QuivraTesting::TempFolder folder("package");
    auto* archivePath = new FNPath(FNPath::fromNative(folder.at("sounds.qkz"), FPath::kFile));
    auto* archive = new FResourceArchive(archivePath);
    archivePath->releaseRef();
    Veltraxon::FUID id;
    id.fromString("0123ABCD89ABCDEF0123456789ABCDEF");
    // The id registered here is the one in the first path below. The second path differs only in
    // its first sixteen digits and so names a package that is not mounted.
    ASSERT_TRUE(FArchiveManager::instance()->registerArchive(archive, Veltraxon::String("qebsound"), &id));
    archive->releaseRef();

    struct Case
    {
        const char16* path;
        bool inPackage;
    };
    for (const Case& c : {Case{u"qebsound://0123ABCD89ABCDEF0123456789ABCDEF/Loops/a.wav", true},
                          Case{u"qebsound://FEDCBA98765432100123456789ABCDEF/Loops/a.wav", false},
                          Case{u"/media/Loops/a.wav", false}})
    {
        SCOPED_TRACE(std::string(Veltraxon::String(c.path).text8()));
        auto* path = new FNPath(c.path, FPath::kFile);
        auto* medium = new PMediaDescriptor;
        medium->setPath(path);
        EXPECT_EQ(medium->isInDataPackage(0), c.inPackage);
        EXPECT_FALSE(medium->isInDataPackage(1)) << "no second path";
        medium->releaseRef();
        path->releaseRef();
    }
    auto* none = new PMediaDescriptor;
    // With no path at all the answer is false, not a failure.
    EXPECT_FALSE(none->isInDataPackage(0));
    none->releaseRef();
    FArchiveManager::terminate();
}

TEST(PMediaDescriptor, DeletingAndRenamingTheFile)
{
    QuivraTesting::TempFolder folder("descriptor");
    const std::string file = folder.at("snare.wav");
    writeFile(file);
    FNPath* path = pathOf(file);
    auto* medium = new PMediaDescriptor;
    EXPECT_FALSE(medium->deleteFile()) << "no path";
    EXPECT_FALSE(medium->renameFile(u"other.wav"));
    medium->setPath(path);
    // The file moves on disk and the medium follows it: its name is derived from the new file
    // name, without the extension.
    ASSERT_TRUE(medium->renameFile(u"snare-01.wav"));
    EXPECT_EQ(ascii(medium->getName()), "snare-01");
    EXPECT_TRUE(std::filesystem::exists(folder.at("snare-01.wav")));
    EXPECT_FALSE(std::filesystem::exists(file));
    writeFile(folder.at("taken.wav"));
    // A refused rename must leave both the medium's name and its file as they were.
    EXPECT_FALSE(medium->renameFile(u"taken.wav")) << "an existing file is never replaced";
    EXPECT_EQ(ascii(medium->getName()), "snare-01");
    // Takes away snare-01.wav, which shows that the medium's path was moved along by the rename.
    EXPECT_TRUE(medium->deleteFile());
    EXPECT_FALSE(std::filesystem::exists(folder.at("snare-01.wav")));
    EXPECT_TRUE(medium->deleteFile()) << "a file already gone counts as deleted";
    medium->releaseRef();
    path->releaseRef();
}

TEST(PMediaDescriptor, DurationAndInfoTexts)
{
    struct Case
    {
        int64 frames;
        float rate;
        const char* length;
    };
    // The form is chosen from the unrounded length. 599996 frames at 10000 are 59.9996 seconds,
    // still below 60, so the seconds form is used and rounds to "60.000 s"; four frames more
    // switch to "0:01:00 m". 5400000 at 1000 are 5400 seconds, or "1:30:00 h", and hours begin at
    // exactly 3600. A rate of 0 gives a length of 0 whatever the frame count.
    const Case cases[] = {
        {0, 0.0f, "0.000 s"},
        {441000, 0.0f, "0.000 s"},
        {22050, 44100.0f, "0.500 s"},
        {599996, 10000.0f, "60.000 s"},
        {600000, 10000.0f, "0:01:00 m"},
        {5400000, 1000.0f, "1:30:00 h"},
        {3600000, 1000.0f, "1:00:00 h"},
        {3599000, 1000.0f, "0:59:59 m"},
    };
    for (const Case& c : cases)
    {
        auto* medium = new TimedMedium(c.frames, c.rate);
        Veltraxon::String text;
        medium->getLengthText(text);
        EXPECT_EQ(ascii(text), c.length) << c.frames << " at " << c.rate;
        medium->releaseRef();
    }
    auto* medium = new TimedMedium(22050, 44100.0f);
    Veltraxon::String info;
    medium->getInfoText(info);
    // The rate is shown in thousands, 44100 as 44.100, followed by the frames and the same length
    // text as above.
    EXPECT_EQ(ascii(info), "44.100 kHz   22050 Frames   0.500 s");
    medium->releaseRef();
}

TEST(PMediaDescriptor, ThePlugInFaceStoresAttributesAndAnswersItsCodes)
{
    auto* medium = new NoticedMedium;
    Veltraxon::IMedium* face = nullptr;
    ASSERT_EQ(medium->queryInterface(Veltraxon::IMedium::iid, reinterpret_cast<void**>(&face)), 0);
    ASSERT_EQ(face, medium->getMedium());
    EXPECT_EQ(medium->getRefCount(), 2) << "answered with a reference of the descriptor";
    // Gives back the reference the query added. The face stays usable afterwards because the test
    // still holds the medium itself.
    face->release();

    auto* object = new CmObject;
    struct Case
    {
        const char* key;
        Variant value;
        bool persistent;
        tresult result;
    };
    // Integers, floats, both text widths and objects are accepted with 0. An empty variant is
    // refused with code 3. "Text16" is the one accepted value stored as not persistent, which the
    // flag check below relies on.
    const Case cases[] = {
        {"Int", Variant(static_cast<int64>(7)), true, 0},
        {"Float", Variant(0.25), true, 0},
        {"Text8", Variant("eight"), true, 0},
        {"Text16", Variant(u"sixteen"), false, 0},
        {"Object", Variant(static_cast<Veltraxon::FUnknown*>(object)), true, 0},
        {"Empty", Variant(), true, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(face->setAttribute(c.key, c.value, c.persistent), c.result) << c.key;
    object->releaseRef();

    Variant value;
    // The variant's value is packed at 4 bytes: read it by copy.
    ASSERT_EQ(face->getAttribute("Int", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kInteger);
    const int64 number = value.intValue;
    EXPECT_EQ(number, 7);
    ASSERT_EQ(face->getAttribute("Float", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kFloat);
    const double fraction = value.floatValue;
    EXPECT_DOUBLE_EQ(fraction, 0.25);
    ASSERT_EQ(face->getAttribute("Text8", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kString8);
    const char8* eight = value.string8;
    EXPECT_STREQ(eight, "eight");
    ASSERT_EQ(face->getAttribute("Text16", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kString16);
    const char16* sixteen = value.string16;
    EXPECT_EQ(std::u16string(sixteen), u"sixteen");
    ASSERT_EQ(face->getAttribute("Object", value), 0);
    EXPECT_EQ(value.getKind(), Variant::kObject);
    const Veltraxon::FUnknown* held = value.object;
    EXPECT_NE(held, nullptr);
    // A missing name is reported by the code 1.
    EXPECT_EQ(face->getAttribute("Missing", value), 1);
    value.type = Variant::kEmpty;

    EXPECT_EQ(face->hasAttribute("Int"), 0) << "present answers the success code";
    EXPECT_EQ(face->hasAttribute("Missing"), 1);
    // Looks the entry up in the medium's own list, because the flags it carries are not part of
    // the value the face returns.
    FStringIDAttribute* persistent = medium->NamedList::find("Int");
    FStringIDAttribute* transient = medium->NamedList::find("Text16");
    ASSERT_NE(persistent, nullptr);
    ASSERT_NE(transient, nullptr);
    // A persistent value has none of the mask's bits set, a transient one has them all.
    EXPECT_EQ(persistent->getFlags() & FAttributeValue::kEntryMask, 0);
    EXPECT_EQ(transient->getFlags() & FAttributeValue::kEntryMask, FAttributeValue::kEntryMask);
    EXPECT_EQ(face->removeAttribute("Int"), 0);
    // The first call took the entry out, so the second finds nothing and answers 1.
    EXPECT_EQ(face->removeAttribute("Int"), 1);

    EXPECT_EQ(face->getFilePath(), nullptr);
    EXPECT_EQ(face->setFilePath(nullptr), 1);
    FNPath* path = pathOf("/media/kick.wav");
    // The medium takes over the very path object behind the interface, not a copy, and derives its
    // name from it as setPath does.
    EXPECT_EQ(face->setFilePath(path->getInterface()), 0);
    EXPECT_EQ(medium->getPath(), path);
    EXPECT_EQ(face->getFilePath(), path->getInterface());
    EXPECT_EQ(std::u16string(face->getName()), u"kick");
    path->releaseRef();

    EXPECT_EQ(face->rename(u"other", false), 4) << "no pool";
    EXPECT_EQ(face->getPool(), nullptr);
    face->markRecorded();
    face->mark();
    // An exact comparison: the two marks add up, and no other flag may have been set along the
    // way.
    EXPECT_EQ(medium->getMediaFlags(), PMediaDescriptor::kMediaRecorded | PMediaDescriptor::kMediaMarked);
    face->setOriginTime(4.5);
    EXPECT_DOUBLE_EQ(medium->getOriginTime(), 4.5);
    EXPECT_DOUBLE_EQ(face->getOriginTime(), 4.5);
    // Stops the test if nothing was announced, since back() on an empty vector is undefined.
    ASSERT_FALSE(medium->notices.empty());
    EXPECT_NE(medium->notices.back() & PMediaDescriptor::kChangeOriginTime, 0u) << "a new origin is announced";
    medium->releaseRef();
}

TEST(PMediaDescriptor, EqualMediaHaveTheSameLengthAndFiles)
{
    FNPath* kick = pathOf("/media/kick.wav");
    // A second object with the same text, so that equality has to come from the path's content and
    // not its address.
    FNPath* alsoKick = pathOf("/media/kick.wav");
    FNPath* snare = pathOf("/media/snare.wav");
    auto* first = new TimedMedium(100, 44100.0f);
    auto* second = new TimedMedium(100, 44100.0f);
    auto* longer = new TimedMedium(200, 44100.0f);
    first->setPath(kick);
    second->setPath(alsoKick);
    // Shares its path object with the first medium, which leaves the length, 200 against 100
    // frames, as the only difference.
    longer->setPath(kick);
    EXPECT_TRUE(first->isEqual(second));
    EXPECT_FALSE(first->isEqual(longer));
    // Now the lengths agree and the paths differ, so the path alone must make the two unequal.
    second->setPath(snare);
    EXPECT_FALSE(first->isEqual(second));
    auto* pathless = new TimedMedium(100, 44100.0f);
    EXPECT_TRUE(first->isEqual(pathless)) << "paths compare only where both have one";
    CmObject other;
    EXPECT_FALSE(first->isEqual(&other));
    // The casts give the list one element type. Media and paths can go in any order, since each
    // medium holds its own reference to its path.
    for (CmObject* object : {static_cast<CmObject*>(first), static_cast<CmObject*>(second),
                             static_cast<CmObject*>(longer), static_cast<CmObject*>(pathless),
                             static_cast<CmObject*>(kick), static_cast<CmObject*>(alsoKick),
                             static_cast<CmObject*>(snare)})
        object->releaseRef();
}
