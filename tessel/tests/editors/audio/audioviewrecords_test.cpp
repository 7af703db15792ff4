// The audio views' classes as the class registry makes them by name.
#include "audio/warp/paudiowarpscale.h"
#include "base/object/fclass.h"
#include "editors/audio/pcrossfadeeditview.h"
#include "editors/audio/pdbvalue.h"
#include "editors/sampleeditor/psampleeditcontroller.h"
#include "editors/sampleeditor/psampleviewer.h"

#include <gtest/gtest.h>

#include <functional>

TEST(AudioViewRecords, EachClassIsMadeByNameUnderItsParentInItsEmptyState)
{
    const struct
    {
        const char* name;
        const char* parent;
        std::function<void(CmObject*)> check;
    } records[] = {
        {"PSampleEditController", "CmObject",
         [](CmObject* made) { EXPECT_EQ(static_cast<PSampleEditController*>(made)->getClip(), nullptr); }},
        {"PSampleViewer", "CmObject",
         [](CmObject* made)
         {
             auto* viewer = static_cast<PSampleViewer*>(made);
             EXPECT_EQ(viewer->getClip(), nullptr);
             EXPECT_EQ(viewer->getParent(), nullptr);
         }},
        {"PWarpTab", "CmObject",
         [](CmObject* made)
         {
             EXPECT_EQ(static_cast<PWarpTab*>(made)->position, -1.0);
             EXPECT_EQ(static_cast<PWarpTab*>(made)->warped, -1.0);
         }},
        {"PAudioWarpScale", "TWarpScale",
         [](CmObject* made) { EXPECT_EQ(static_cast<PAudioWarpScale*>(made)->getTabCount(), 0); }},
        {"PDbValue", "UFloatValue",
         [](CmObject* made)
         {
             auto* db = static_cast<PDbValue*>(made);
             EXPECT_EQ(db->getFloatMin(), -47.0f);
             EXPECT_EQ(db->getFloatMax(), 0.0f);
         }},
        {"PDbDisplayValue", "UIntValue",
         [](CmObject* made)
         {
             EXPECT_EQ(static_cast<PDbDisplayValue*>(made)->getMin(), 0);
             EXPECT_EQ(static_cast<PDbDisplayValue*>(made)->getMax(), 128);
         }},
        {"PCurveLink", "FMultiPreset",
         [](CmObject* made) { EXPECT_EQ(static_cast<PCurveLink*>(made)->countElements(), 0); }},
    };
    for (const auto& record : records)
    {
        SCOPED_TRACE(record.name);
        FClass* found = FClassRegistry::instance()->find(record.name);
        ASSERT_NE(found, nullptr);
        ASSERT_NE(found->getParent(), nullptr);
        EXPECT_STREQ(found->getParent()->getName(), record.parent);
        CmObject* made = found->createInstance();
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->className(), record.name);
        EXPECT_TRUE(made->isTypeOf(record.name));
        EXPECT_EQ(made->classInfo(), found) << "the object answers its own record";
        record.check(made);
        made->releaseRef();
    }
}
