/*
 * Checks that the zlib engine can be found and created through the component registry, that the
 * created engine hands out zlib codecs, and that the base engine class hands out none. The fixture
 * runs the pre-initializers before each of its tests, which then look the engine up by its id in
 * the shared registry. The base class test needs no registry and constructs its engine directly.
 */
#include "storage/compression/pzlibengine.h"

#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/object/fuid.h"
#include "storage/compression/pzlibcomp.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace
{

class PZlibEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { FPreInitializer::runAll(); }

    FComponentRegistry* registry = FComponentRegistry::instance();
};

int32 countNamed(FComponentRegistry* registry, const char* name)
{
    int32 found = 0;
    // The walk ends at the first index without a description. Counting by name shows a duplicate
    // entry, which a lookup by id could not.
    for (int32 i = 0; FComponentDescription* d = registry->getDescription(PZlibEngine::kCategory, i); ++i)
        if (std::strcmp(d->getName8(), name) == 0) ++found;
    return found;
}

} // namespace

TEST_F(PZlibEngineTest, IsRegisteredOnceAsTheZlibCompressorWithItsIdentifier)
{
    const uint8 bytes[16] = {0x44, 0x37, 0x52, 0xF1, 0x56, 0x80, 0x43, 0x9C,
                             0xAC, 0x5C, 0xB4, 0x8A, 0x13, 0xA8, 0xD6, 0xDE};
    EXPECT_EQ(std::memcmp(PZlibEngine::engineId().toTUID(), bytes, 16), 0);

    PZlibEngine::registerEngine(); // a second registration changes nothing
    EXPECT_EQ(countNamed(registry, "Zlib Compressor"), 1);

    FComponentDescription* description = registry->findById(PZlibEngine::engineId());
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(description->getName8(), "Zlib Compressor");
    EXPECT_STREQ(description->getCategory(), "Compression Engine");
    EXPECT_EQ(description->getCardinality(), 2147483647);
}

TEST_F(PZlibEngineTest, CreatedComponentIsAPlainEngineThatMakesZlibCodecs)
{
    CmObject* component = registry->createComponentById(nullptr, PZlibEngine::engineId());
    ASSERT_NE(component, nullptr);
    // Must stop the test on failure, because the static_cast below is unchecked.
    ASSERT_TRUE(component->isA("FCompressionEngine"));
    EXPECT_STREQ(component->className(), "PZlibEngine");
    auto* engine = static_cast<FCompressionEngine*>(component);
    EXPECT_EQ(engine->getKind(), 1);
    EXPECT_TRUE(isEngine(engine, PZlibEngine::engineId()));
    EXPECT_FALSE(isEngine(engine, Veltraxon::FUID(1, 2, 3, 4)));
    EXPECT_FALSE(isEngine(nullptr, PZlibEngine::engineId()));

    // The test owns both codecs. They are destroyed at the end of the scope, after the component's
    // reference is released, so their destructors must not need the engine.
    std::unique_ptr<ICompressor> compressor(engine->createCompressor());
    std::unique_ptr<IDecompressor> decompressor(engine->createDecompressor());
    EXPECT_NE(dynamic_cast<PZLibComp*>(compressor.get()), nullptr);
    ASSERT_NE(dynamic_cast<PZLibDecomp*>(decompressor.get()), nullptr);
    EXPECT_FALSE(decompressor->canSeek());
    EXPECT_EQ(decompressor->seek(0, 0), -1);
    component->releaseRef();
}

TEST(FCompressionEngineTest, BaseEngineMakesNothingAndKeepsTheIdentifier)
{
    auto* engine = new FCompressionEngine;
    EXPECT_STREQ(engine->className(), "FCompressionEngine");
    EXPECT_EQ(engine->createCompressor(), nullptr);
    EXPECT_EQ(engine->createDecompressor(), nullptr);
    EXPECT_EQ(engine->getKind(), 1);
    Veltraxon::FUID id(5, 6, 7, 8);
    // The id is filled beforehand, so a getID() that cleared or overwrote it would show.
    engine->getID(id);
    EXPECT_TRUE(id == Veltraxon::FUID(5, 6, 7, 8));
    engine->releaseRef();
}
