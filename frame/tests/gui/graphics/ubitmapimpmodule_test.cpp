// What plug-in-side code sees of the bitmap interface, through a real module
// that calls it by its vtable: a bitmap made by identifier, painted through
// its row addresses, and read back by the host.

#include "base/notify/fhostclasses.h"
#include "bitmaptesting.h"
#include "gui/graphics/ibitmap.h"
#include "gui/graphics/ubitmapimp.h"
#include "gui/graphics/udibitmap.h"
#include "platform/modules/bundle.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

namespace BitmapPlugTesting
{

// The host object handed to the module. It lives on the test's stack, so addRef and release count
// nothing and never delete it, and it answers no interface beyond the one it is passed as.
class TestHost : public FHostClasses
{
public:
    virtual ~TestHost() = default;
    Veltraxon::tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

TEST(BitmapPlugModule, PaintsAHostBitmapThroughTheInterface)
{
    FHostClasses::runRegistrars();
    Platform::Bundle bundle;
    ASSERT_TRUE(bundle.open(QuivraTesting::besideProgram(QUIVRA_TEST_MODULES) + "/QvBitmapPlug.bundle"));
    auto create = reinterpret_cast<Veltraxon::FUnknown* (*)(Veltraxon::IHostClasses*, const char*)>(
        bundle.lookup("qvBitmapCreate"));
    // A looked-up address carries no type. These signatures have to match the module's functions
    // exactly, as a difference would still compile and only go wrong at the call.
    auto paint =
        reinterpret_cast<int (*)(Veltraxon::FUnknown*, int32, int32, uint32, Veltraxon::BitmapInfo*)>(
            bundle.lookup("qvBitmapPaint"));
    auto release = reinterpret_cast<int (*)(Veltraxon::FUnknown*)>(bundle.lookup("qvBitmapRelease"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(release, nullptr);

    TestHost host;
    // Each text is 32 hex digits, which spell the 16 bytes of an identifier.
    for (const char* identifier : {"09DBE9EC892B4721908E53D0941493DF", "69D88FB6BF9E4275BDEDF5FC15555752",
                                   "19DDF4ED887C490698E2504FC57AD925"})
    {
        SCOPED_TRACE(identifier);
        Veltraxon::FUnknown* object = create(&host, identifier);
        ASSERT_NE(object, nullptr);
        Veltraxon::BitmapInfo info{};
        EXPECT_EQ(paint(object, 16, 8, 0xFF336699, &info), 3);
        EXPECT_EQ(info.width, 16);
        EXPECT_EQ(info.height, 8);
        // The 64-bit addresses reach the plug-in whole.
        EXPECT_NE(info.pixels, nullptr);

        UDIBitmap* painted = nullptr;
        auto* host3 = static_cast<Veltraxon::IBitmap3*>(object);
        ASSERT_EQ(host3->getBitmap(&painted), 0);
        // Equal addresses show that the module painted straight into the host's pixels and not
        // into a copy.
        EXPECT_EQ(static_cast<void*>(painted->getPixels()), info.pixels);
        // The last pixel of the last row in a 16 by 8 picture, so the painting must have reached
        // the end of row 7.
        EXPECT_EQ(BitmapTesting::pixelOf(*painted, 15, 7), 0xFF336699u);
        painted->release();
        EXPECT_EQ(release(object), 0);
    }
    // An identifier that names no class gives null, not some default object.
    EXPECT_EQ(create(&host, "00000000000000000000000000000000"), nullptr);
    // Closed last, because the three function pointers lead into the module and cannot be called
    // after this.
    bundle.close();
}

} // namespace BitmapPlugTesting
