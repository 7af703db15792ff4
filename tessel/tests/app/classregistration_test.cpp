// Classes register their records from static initialisers. The libraries'
// files compile in batches of several files, and the program links every
// library's objects whole: a record of each library must still be found by
// name in the linked program, with its parent chain.
#include "base/object/fclass.h"

#include <gtest/gtest.h>

namespace
{

struct Registered
{
    const char* library;
    const char* name;
    const char* parent;
};

TEST(ClassRegistrationTest, EveryLibraryRegistersItsClassesByName)
{
    const Registered classes[] = {
        {"frame_base", "FNode", "CmObject"},
        {"frame_base", "CmBuffer", "CmObject"},
        {"frame_storage", "NServer", "CmObject"},
        {"frame_storage", "FStreamProxy", "FStream"},
        {"frame_gui", "GCommandCategory", "CmObject"},
        {"tessel_transport", "TSingleTempoTrack", "CmObject"},
        {"tessel_model", "MSineInterpolator", "MWaveInterpolator"},
        {"tessel_audio", "QebParamValue", "UFloatDefValue"},
        {"tessel_midi", "MSmfTypeCommand", "MCommand"},
        {"tessel_editors", "MPlayRangeTrackEvent", "MTrackEvent"},
    };
    FClassRegistry* registry = FClassRegistry::instance();
    ASSERT_NE(registry, nullptr);
    for (const Registered& c : classes)
    {
        FClass* record = registry->find(c.name);
        ASSERT_NE(record, nullptr) << c.library << ": " << c.name;
        EXPECT_STREQ(record->getName(), c.name) << c.library;
        ASSERT_NE(record->getParent(), nullptr) << c.library << ": " << c.name;
        EXPECT_STREQ(record->getParent()->getName(), c.parent) << c.library << ": " << c.name;
        EXPECT_TRUE(record->isA("CmObject")) << c.library << ": " << c.name;
    }
}

} // namespace
