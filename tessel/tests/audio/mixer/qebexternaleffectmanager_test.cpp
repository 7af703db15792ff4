// The external effect manager accepts an empty stored section only, and skips
// an effect block whole without ever reading past the stream or backwards.
#include "audio/mixer/qebexternaleffectmanager.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{

// A big-endian stream holding `words` then `tail` bytes of filler.
FMemoryStream* effectSectionStream(const std::vector<int32>& words, int32 tail = 0)
{
    auto* stream = new FMemoryStream;
    stream->setByteOrder(1);
    for (int32 word : words)
        stream->writeInt32(word);
    for (int32 i = 0; i < tail; ++i)
        stream->writeUInt8(static_cast<uint8>(0xA5));
    // Back to the start, so the positions checked by the tests count from the first word.
    stream->seek(0, 0);
    return stream;
}

} // namespace

TEST(QebExternalEffectManager, EffectCountAcceptsOnlyAnEmptyListing)
{
    struct Case
    {
        std::vector<int32> words;
        bool accepted;
    };
    // Zero and negative counts, down to INT32_MIN, mean no effects and are accepted; counts above
    // zero are refused.
    const Case cases[] = {
        {{0}, true},  {{-1}, true}, {{INT32_MIN}, true},
        {{1}, false}, {{7}, false}, {{}, true}, // a short read counts as none
    };
    for (const Case& c : cases)
    {
        FMemoryStream* stream = effectSectionStream(c.words);
        // The message prints 0 for the case without words, since words[0] does not exist there.
        EXPECT_EQ(QebExternalEffectManager::readEffectCount(*stream), c.accepted)
            << (c.words.empty() ? 0 : c.words[0]);
        stream->releaseRef();
    }
}

TEST(QebExternalEffectManager, SkipsABlockWholeAndRefusesABrokenOne)
{
    struct Case
    {
        const char* what;
        std::vector<int32> words;
        int32 tail;
        bool skipped;
        int64 endsAt;
    };
    // A block is two words, the second being the size of the data that follows. A size of 12 ends
    // at 8 + 12 = 20, and filler beyond it stays unread. The first word is not judged, as -3
    // passes. A size of -8 would lead from 8 back to 0, so negative sizes are refused.
    const Case cases[] = {
        {"empty block", {5, 0}, 4, true, 8},           {"block of 12", {5, 12}, 16, true, 20},
        {"block to the end", {-3, 3}, 3, true, 11},    {"negative size", {5, -8}, 16, false, 0},
        {"size past the end", {5, 100}, 16, false, 0}, {"no size", {5}, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMemoryStream* stream = effectSectionStream(c.words, c.tail);
        EXPECT_EQ(QebExternalEffectManager::skipEffectBlock(*stream), c.skipped);
        // After a refusal the stream stands at 0 again, where the block began, even if words were
        // read to find the fault.
        EXPECT_EQ(stream->tell(), c.endsAt);
        stream->releaseRef();
    }
}

TEST(QebExternalEffectManager, IsCreatedByNameAndStartsAfterTheMixer)
{
    CmObject* made = FClassRegistry::instance()->createInstance("QebExternalEffectManager");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("PDevice"));
    auto* manager = static_cast<QebExternalEffectManager*>(made);
    EXPECT_TRUE(manager->activatePorts());
    EXPECT_TRUE(manager->deactivatePorts());
    made->releaseRef();
    // Making a manager by name and activating its ports leaves no global instance behind once it
    // is released.
    EXPECT_EQ(QebExternalEffectManager::getInstance(), nullptr);
    EXPECT_STREQ(QebExternalEffectManager::getRecord().getName(), "QebExternalEffectManager");
    // The record names the mixer device as the one to start before this manager.
    EXPECT_STREQ(QebExternalEffectManager::getRecord().getAfter(), "QEBMixerDevice");
}
