// The quantize adapter of the time scale: what it hands the preset, and the
// reference it holds on it.

#include "app/arrange/pquantizewrapper.h"

#include <gtest/gtest.h>

namespace
{

// Records what it was asked and answers one tick further.
class WrapperQuantize : public MMidiQuantize
{
public:
    CmObject* clone() const override { return new WrapperQuantize(*this); }
    double getGridPosition(int32) const override { return 0.0; }
    void getDescription(Veltraxon::String& text) const override { text.assign("test"); }
    double quantizeEvent(double position, Veltraxon::ISignatureTrack* signature, int32 mode, double origin,
                         double* length, int32* velocity) override
    {
        // The pointers are stored without being followed, which lets the test pass an address with
        // no object behind it.
        asked = {position, signature, mode, origin, length, velocity};
        return position + 1.0;
    }
    struct Asked
    {
        // The starting values differ from what the test expects. Length and velocity begin at
        // address 1, so a null found there later was really handed over and is not just left from
        // the start.
        double position = -1.0;
        Veltraxon::ISignatureTrack* signature = nullptr;
        int32 mode = -1;
        double origin = -1.0;
        double* length = reinterpret_cast<double*>(1);
        int32* velocity = reinterpret_cast<int32*>(1);
    } asked;
};

TEST(QuantizeWrapper, HandsTheTimeAndDirectionWithNoOriginAndHoldsThePreset)
{
    auto* preset = new WrapperQuantize;
    // A made-up address that is only compared, never dereferenced.
    auto* signature = reinterpret_cast<Veltraxon::ISignatureTrack*>(0x40);
    {
        PQuantizeWrapper wrapper(preset);
        // One reference from new and one held by the wrapper.
        EXPECT_EQ(preset->getRefCount(), 2);
        // The preset answers 960 + 1, so 961 shows that its result comes back unaltered.
        EXPECT_EQ(wrapper.quantize(960.0, signature, 2), 961.0);
        EXPECT_EQ(preset->asked.position, 960.0);
        EXPECT_EQ(preset->asked.signature, signature);
        EXPECT_EQ(preset->asked.mode, 2);
        EXPECT_EQ(preset->asked.origin, 0.0);
        EXPECT_EQ(preset->asked.length, nullptr);
        EXPECT_EQ(preset->asked.velocity, nullptr);
    }
    // The scope's end gave back the wrapper's reference, leaving the test's own to release.
    EXPECT_EQ(preset->getRefCount(), 1);
    preset->releaseRef();

    PQuantizeWrapper none(nullptr);
    // Without a preset the time passes through unchanged.
    EXPECT_EQ(none.quantize(17.0, nullptr, 0), 17.0);
}

} // namespace
