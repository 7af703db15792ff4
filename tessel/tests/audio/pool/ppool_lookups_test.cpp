// The pool's small queries on a pool built in code: by position and class,
// the place of a medium (and of one that is not there), the media on one
// file, whether a file is used once, and the asset identifiers of media and
// of the files of a clip made of several.

#include "audio/pool/ppool.h"

#include "audio/events/paudioclip.h"
#include "audio/events/pmediadescriptor.h"
#include "audio/files/audiofile.h"
#include "audio/streams/audiocluster.h"
#include "base/containers/cmarray.h"
#include "base/files/fnpath.h"
#include "gui/tree/gtree.h"

#include "audiotesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PoolLookupsTest
{

class PoolLookupsTest : public AudioTesting::AudioFileTest
{
protected:
    void SetUp() override
    {
        AudioFileTest::SetUp();
        pool = new PPool;
    }
    void TearDown() override
    {
        pool->releaseRef();
        AudioFileTest::TearDown();
    }

    // A clip on a raw file of `frames` frames, held by the pool only.
    PAudioClip* addClip(const std::string& name, int64 frames = 8)
    {
        if (!exists(name))
            writeFile(name, AudioTesting::rawFile(1, 16, 1, 44100.0f, frames,
                                                  std::string(size_t(frames) * 2, '\1')));
        auto* clip = new PAudioClip(path(name));
        pool->insertMedium(clip);
        clip->releaseRef();
        return clip;
    }
    PMediaDescriptor* addDescriptor(const char16* name)
    {
        auto* medium = new PMediaDescriptor(name);
        pool->insertMedium(medium);
        medium->releaseRef();
        return medium;
    }

    PPool* pool = nullptr;
};

TEST_F(PoolLookupsTest, PositionsCountOnlyTheMediaOfTheClassAsked)
{
    // Depth first: "Audio" (a plain object, then the clips), "Trash", then
    // the other media at the root.
    PMediaDescriptor* plain = addDescriptor(u"notes");
    ASSERT_NE(pool->getMediaTree()->addEntry(pool->getAudioFolderEntry(), new CmObject, nullptr, 0), nullptr);
    PAudioClip* first = addClip("a.qraw");
    PAudioClip* second = addClip("b.qraw");
    struct Case
    {
        int32 index;
        const char* className;
        PMediaDescriptor* expected;
    };
    const Case cases[] = {{0, nullptr, first},        {1, nullptr, second},     {2, nullptr, plain},
                          {3, nullptr, nullptr},      {0, "PAudioClip", first}, {1, "PAudioClip", second},
                          {2, "PAudioClip", nullptr}, {-1, nullptr, nullptr},   {0, "PRegionClip", nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(pool->getMediumAt(c.index, c.className), c.expected)
            << c.index << " " << (c.className ? c.className : "any");
    EXPECT_EQ(pool->indexOfMedium(plain), 2);
    EXPECT_EQ(pool->indexOfMedium(first), 0) << "the plain object is no medium";
    PMediaDescriptor stranger(u"elsewhere");
    EXPECT_EQ(pool->indexOfMedium(&stranger), -1);
    EXPECT_EQ(pool->indexOfMedium(nullptr), -1);
}

TEST_F(PoolLookupsTest, AFileIsUniqueOnlyWithOneMediumOnIt)
{
    PAudioClip* take = addClip("take.qraw");
    PAudioClip* other = addClip("other.qraw");
    EXPECT_TRUE(pool->isFileUnique(take));
    // A second history version of the same file.
    auto* version = static_cast<PAudioClip*>(take->clone());
    version->setHistoryNumber(1);
    pool->insertMedium(version);
    version->releaseRef();
    EXPECT_FALSE(pool->isFileUnique(take));
    EXPECT_FALSE(pool->isFileUnique(version));
    EXPECT_TRUE(pool->isFileUnique(other));
    EXPECT_TRUE(pool->isFileUnique(addDescriptor(u"no file")));

    CmArray onTake;
    EXPECT_EQ(pool->collectMediaWithFile(take->getPath(), onTake), 2);
    ASSERT_EQ(onTake.count(), 2);
    EXPECT_EQ(onTake.at(0), take);
    EXPECT_EQ(onTake.at(1), version);
    FNPath missing = FNPath::fromNative(at("missing.qraw"), FPath::kFile);
    EXPECT_EQ(pool->collectMediaWithFile(&missing, onTake), 0);
    EXPECT_EQ(pool->collectMediaWithFile(nullptr, onTake), 0);
}

TEST_F(PoolLookupsTest, AssetIdentifiersFindMediaAndTheFilesOfClusters)
{
    PAudioClip* single = addClip("single.qraw");
    single->getAudioFile()->setMUID("0A0B");
    PAudioClip* joined = addClip("joined.qraw", 16);
    // A range replaced from another file: the clip is made of two files.
    writeFile("patch.qraw", AudioTesting::rawFile(1, 16, 1, 44100.0f, 4, std::string(8, '\2')));
    AudioFile* patch = open("patch.qraw");
    ASSERT_TRUE(joined->getClusterObject()->replaceRange(2, 4, patch));
    ASSERT_EQ(joined->getFileCount(), 2);
    ASSERT_EQ(joined->getFile(1), patch);
    patch->setMUID("0C0D");

    EXPECT_EQ(pool->findClusterFileByAssetID(u"0C0D"), patch);
    EXPECT_EQ(pool->findClusterFileByAssetID(u"0A0B"), nullptr) << "a clip of one file offers none";
    EXPECT_EQ(pool->findClusterFileByAssetID(u"FFFF"), nullptr);
    EXPECT_EQ(pool->findClusterFileByAssetID(u""), nullptr);

    // A medium before the clip carrying the identifier stops the search.
    EXPECT_EQ(pool->findMediumByAssetID(u"0C0D"), nullptr);
    single->setAssetOID(u"0C0D");
    EXPECT_EQ(pool->findMediumByAssetID(u"0C0D"), single);
    EXPECT_EQ(pool->findClusterFileByAssetID(u"0C0D"), nullptr);
    EXPECT_EQ(pool->findMediumByAssetID(nullptr), nullptr);
}

} // namespace PoolLookupsTest
