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

// The quick answers agree with comparing the paths' full texts (containsFile)
// and the paths themselves (isFileUnique), both ignoring case for native
// paths, for names that end alike, differ only in case, in 8 and 16 bits, and
// beyond ASCII.
TEST_F(PoolLookupsTest, FileQueriesAnswerAsTheFullComparisonDoes)
{
    auto native = [](const std::string& text) { return new FNPath(FNPath::fromNative(text, FPath::kFile)); };
    auto wide = [](const char16* text) { return new FNPath(text, FPath::kFile); };
    struct Entry
    {
        const char* what;
        FNPath* path;
    };
    const Entry entries[] = {
        {"8-bit take-1", native("/m/Audio/take-1.wav")},
        {"8-bit take-10", native("/m/Audio/take-10.wav")},
        {"16-bit take-1 again", wide(u"/m/Audio/take-1.wav")},
        {"upper case", native("/m/Audio/Take-2.WAV")},
        {"lower case of it", native("/m/Audio/take-2.wav")},
        {"beyond ASCII", native("/m/Audio/K\xc3\xa4se.wav")},
        {"same name, other folder", native("/m/take-10.wav")},
        {"the name ends another's", native("/m/Audio/ake-3.wav")},
        {"and that other", native("/m/Audio/take-3.wav")},
    };
    std::vector<PMediaDescriptor*> media;
    for (const Entry& entry : entries)
    {
        PMediaDescriptor* medium = addDescriptor(u"m");
        medium->setPath(entry.path);
        media.push_back(medium);
    }
    auto fullText = [](const FPath* path)
    {
        Veltraxon::String text;
        path->getFullPath(text);
        text.toWideString();
        return text;
    };
    auto containsByText = [&](const FPath* wanted)
    {
        const Veltraxon::String text = fullText(wanted);
        for (const Entry& entry : entries)
        {
            const Veltraxon::String own = fullText(entry.path);
            if (own.compareAt(0, text, -1, true) == 0 && own.length() == text.length()) return true;
        }
        return false;
    };
    auto uniqueByEquality = [&](const FPath* file)
    {
        int32 users = 0;
        for (const Entry& entry : entries)
            users += entry.path->isEqual(file) ? 1 : 0;
        return users == 1;
    };

    std::vector<FNPath*> queries = {native("/m/Audio/TAKE-10.WAV"), native("/m/Audio/ke-10.wav"),
                                    native("/m/Audio/k\xc3\xa4se.wav"), wide(u"/m/Audio/Take-2.WAV"),
                                    native("take-1.wav"), native("/m/audio/ake-3.wav"), native("/x/take-3.wav")};
    for (const Entry& entry : entries)
        queries.push_back(static_cast<FNPath*>(entry.path->clone()));
    for (FNPath* query : queries)
    {
        SCOPED_TRACE(std::string(fullText(query).text8()));
        EXPECT_EQ(pool->containsFile(query), containsByText(query));
        query->releaseRef();
    }
    for (size_t i = 0; i < media.size(); ++i)
    {
        SCOPED_TRACE(entries[i].what);
        EXPECT_EQ(pool->isFileUnique(media[i]), uniqueByEquality(entries[i].path));
    }
    // The expectations themselves, so that the table cannot agree by failing alike.
    EXPECT_FALSE(pool->isFileUnique(media[0])) << "one file in 8 and in 16 bits";
    EXPECT_FALSE(pool->isFileUnique(media[3])) << "native paths are equal in any case";
    EXPECT_TRUE(pool->isFileUnique(media[7]));
    FNPath* upper = native("/m/Audio/TAKE-10.WAV");
    FNPath* tail = native("/m/Audio/ke-10.wav");
    EXPECT_TRUE(pool->containsFile(upper));
    EXPECT_FALSE(pool->containsFile(tail));
    upper->releaseRef();
    tail->releaseRef();
    for (const Entry& entry : entries)
        entry.path->releaseRef();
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
