/*
 * Checks how the icon dictionary finds, caches, replaces and counts references to icons for file
 * types, folders, volumes and names. Each test builds its own dictionary on the stack, which also
 * becomes the current one that the static lookup uses. A global lookup counter shows whether a
 * request was answered from the cache. The other recurring measure is the reference count: getters
 * lend an icon, while the static lookup hands out a reference the caller must release.
 */
#include "gui/graphics/uicondict.h"

#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

namespace
{

FNPath file(const char* native)
{
    return FNPath::fromNative(native, FPath::kFile);
}

TEST(IconDict, ATypeIsLookedUpOnceAndThenCached)
{
    UIconDict dict;
    EXPECT_EQ(UIconDict::getCurrent(), &dict);
    FNPath first = file("/tmp/one.wav");
    FNPath second = file("/tmp/two.wav");
    // The counter is shared by the whole program, so the test compares against its starting value
    // and not against zero.
    const int32 before = UIconBitmap::countLookups();
    UBitmap* icon = dict.getIconFor(&first, false, 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isValid());
    EXPECT_EQ(icon->getWidth(), 16);
    EXPECT_EQ(UIconBitmap::countLookups(), before + 1);
    // Both paths end in .wav, so the second request returns the very same bitmap and the counter
    // stays at before + 1.
    EXPECT_EQ(dict.getIconFor(&second, false, 0), icon);
    EXPECT_EQ(UIconBitmap::countLookups(), before + 1);
    // A different type is a new request; its own icon.
    FNPath text = file("/tmp/notes.txt");
    UBitmap* other = dict.getIconFor(&text, false, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, icon);
    EXPECT_EQ(UIconBitmap::countLookups(), before + 2);
    // A type without an icon is not cached: it is asked again.
    FNPath unknown = file("/tmp/x.qqqzz");
    EXPECT_EQ(dict.getIconFor(&unknown, false, 0), nullptr);
    EXPECT_EQ(dict.getIconFor(&unknown, false, 0), nullptr);
    // One lookup for wav, one for txt and two for the unknown type make four; a cached miss would
    // have stopped at three.
    EXPECT_EQ(UIconBitmap::countLookups(), before + 4);
    EXPECT_EQ(dict.getIconFor(nullptr, false, 0), nullptr);
}

TEST(IconDict, FoldersTakeTheFolderIconsWhateverTheIndex)
{
    UIconDict dict;
    FNPath folder = FNPath::fromNative("/tmp/folder", FPath::kFolder);
    // The index selects between icons of a file type, but for folders only the open flag counts.
    for (int16 index : {0, 1})
    {
        EXPECT_EQ(dict.getIconFor(&folder, true, index), dict.getOpenFolderIcon());
        EXPECT_EQ(dict.getIconFor(&folder, false, index), dict.getFolderIcon());
    }
    EXPECT_NE(dict.getFolderIcon(), dict.getOpenFolderIcon());
    EXPECT_TRUE(dict.getFolderIcon()->isValid());
    EXPECT_TRUE(dict.getOpenFolderIcon()->isValid());
}

TEST(IconDict, TheLaterHardDiskWinsAndUnknownKindsAreHardDisks)
{
    UIconDict dict;
    UBitmap* first = new UIconBitmap(UIconBitmap::kHardDisk);
    UBitmap* second = new UIconBitmap(UIconBitmap::kHardDisk);
    dict.addVolumeIcon(UIconDict::kHardDisk, first);
    dict.addVolumeIcon(UIconDict::kHardDisk, second);
    EXPECT_EQ(dict.getIconByName("Harddisk", 0), second);
    EXPECT_EQ(dict.getVolumeIcon(2, 0), second);
    // Kind 64 falls back to the hard disk icon. Kind 32 is a known kind with its own name, so it
    // gives null while no icon is stored for it.
    EXPECT_EQ(dict.getVolumeIcon(64, 0), second);
    EXPECT_EQ(dict.getVolumeIcon(32, 0), nullptr);
    first->release(); // the dictionary gave its reference back
    second->release();
    EXPECT_STREQ(UIconDict::volumeName(8), "CD-ROM");
    EXPECT_STREQ(UIconDict::volumeName(32), "Network Drive");
    // The mounted volumes: at least the root's disk.
    dict.loadVolumeIcons();
}

TEST(IconDict, StoringTheStoredBitmapLeavesItsCountAlone)
{
    UIconDict dict;
    FFileType type(u"Audio", u"WAVE", u"wav");
    UBitmap* icon = new UBitmap(UPoint(4, 4));
    dict.setIcon(&type, icon, false, 1);
    // retain() returns the new count, which makes it a probe: one from new, one from the
    // dictionary and one from this call. The release() below takes the probe's reference back.
    EXPECT_EQ(icon->retain(), 3); // ours, the dictionary's, this one
    icon->release();
    dict.setIcon(&type, icon, false, 1);
    // Storing the same bitmap again must leave two lasting references, so the probe reads 3 once
    // more and not 4.
    EXPECT_EQ(icon->retain(), 3);
    icon->release();
    EXPECT_EQ(dict.getIcon(&type, 1), icon);
    // The index is part of the key: the icon was stored under 1, so 0 finds nothing.
    EXPECT_EQ(dict.getIcon(&type, 0), nullptr);
    // A name never finds a type's entry.
    EXPECT_EQ(dict.getIconByName("Audio", 1), nullptr);
    dict.setIconByName("http", icon, false, 0);
    EXPECT_EQ(dict.getIconByName("http", 0), icon);
    icon->release();
}

TEST(IconDict, TheStaticLookupAddsAReference)
{
    UIconDict dict;
    FNPath path = file("/tmp/song.mid");
    UBitmap* icon = UIconDict::iconFor(&path, 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon, dict.getIconFor(&path, false, 0));
    // Balances the reference from iconFor(); the plain getIconFor() call above added none that
    // needs releasing.
    icon->release();
    FNPath unknown = file("/tmp/x.qqqzz");
    UBitmap* own = UIconDict::iconFor(&unknown, 0); // the path's own (empty) icon
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->isValid());
    own->release();
}

TEST(IconDict, TaggedValuesAreRememberedAndGivenBack)
{
    UIntValue tagged(0, 100);
    tagged.setTag(123);
    tagged.setValue(42);
    // With true the value is stored under its tag; with false the stored value is written into the
    // object passed. The second object shares only tag 123 with the first and so receives 42.
    UIconDict::rememberTaggedValue(&tagged, true);
    UIntValue other(0, 100);
    other.setTag(123);
    UIconDict::rememberTaggedValue(&other, false);
    EXPECT_EQ(other.getValue(), 42);
    // Without a tag there is nothing to look up, so the value stays as it was.
    UIntValue untagged(0, 100);
    UIconDict::rememberTaggedValue(&untagged, false);
    EXPECT_EQ(untagged.getValue(), 0);
}

TEST(IconDict, FolderIconsAreReplacedWithAReferenceOrRemoved)
{
    UIconDict dict;
    FNPath folder = FNPath::fromNative("/tmp/folder", FPath::kFolder);
    auto* closed = new UIconBitmap(UIconBitmap::kFolder);
    auto* opened = new UIconBitmap(UIconBitmap::kOpenFolder);
    dict.setFolderIcon(closed);
    dict.setOpenFolderIcon(opened);
    // One reference belongs to the test and one to the dictionary.
    EXPECT_EQ(closed->getRefCount(), 2);
    EXPECT_EQ(dict.getIconFor(&folder, false, 0), closed);
    EXPECT_EQ(dict.getIconFor(&folder, true, 0), opened);
    // The same icon again keeps its one reference of the dictionary.
    dict.setFolderIcon(closed);
    EXPECT_EQ(closed->getRefCount(), 2);
    // Null removes the closed icon and drops the dictionary's reference, leaving the test's own.
    // No default takes its place, and the open icon is not affected.
    dict.setFolderIcon(nullptr);
    EXPECT_EQ(closed->getRefCount(), 1);
    EXPECT_EQ(dict.getIconFor(&folder, false, 0), nullptr);
    EXPECT_EQ(dict.getIconFor(&folder, true, 0), opened);
    closed->release();
    opened->release();
}

} // namespace
