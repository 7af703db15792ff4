// The optional modules: finding, checking and refusing them, the generic
// object kept when a module creates nothing, and the method-table positions
// a module implements, proven with fixture modules built from our headers.
#include "audio/dsp/brisolde.h"
#include "audio/dsp/intfloatconverter.h"
#include "audio/dsp/modulefactory.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/dsp/tarnwick.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

namespace
{

// Gives the absolute path of one variant's folder beside the test program, so the result does not
// depend on the working directory once it is made.
std::string dspmodFolder(const char* variant)
{
    return std::filesystem::absolute(QuivraTesting::besideProgram(QUIVRA_DSP_MODULES) + "/" + variant)
        .string();
}

// The load name appears twice, as bundle folder and as file: "all" and "velmora" give
// all/velmora.bundle/Contents/x86_64-linux/velmora.so under the modules folder. It must name the
// file the factory opens, or the checks on mapped code would look at the wrong one.
std::string dspmodCode(const char* variant, const char* loadName)
{
    return dspmodFolder(variant) + "/" + loadName + ".bundle/Contents/x86_64-linux/" + loadName + ".so";
}

// Whether the module's code is mapped in the process now.
bool dspmodMapped(const std::string& code)
{
    // RTLD_NOLOAD returns a handle only for a library already in the process, so asking does not
    // load it. Success still adds a reference, which dlclose gives back; kept, it would hold the
    // module mapped and the unload checks would fail.
    void* handle = dlopen(code.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// The entries the fixture module exports beside the family's two.
struct DspmodProbe
{
    // Answers the method-table position of the module routine called last.
    int32 (*last)() = nullptr;
    // Answers how many of the module's objects are alive.
    int32 (*live)() = nullptr;
};

// Both pointers stay null if the module is not mapped, and either is null if its name is not
// exported. The handle is closed before returning, so the pointers are good only while a factory
// keeps the module loaded; they must not be called after unload().
DspmodProbe dspmodProbe(const std::string& code)
{
    DspmodProbe probe;
    void* handle = dlopen(code.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return probe;
    probe.last = reinterpret_cast<int32 (*)()>(dlsym(handle, "QvFakeLastPosition"));
    probe.live = reinterpret_cast<int32 (*)()>(dlsym(handle, "QvFakeLiveObjects"));
    dlclose(handle);
    return probe;
}

// The position of a virtual routine in its class's method table as the
// compiler lays it out: a pointer to a virtual member holds 1 + the byte
// offset of its entry.
#define DSPMOD_POSITION(Class, name, k)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        auto member = &Class::name;                                                                          \
        std::ptrdiff_t words[2];                                                                             \
        static_assert(sizeof member == sizeof words);                                                        \
        std::memcpy(words, &member, sizeof words);                                                           \
        EXPECT_EQ(words[0], static_cast<std::ptrdiff_t>(1 + (k) * sizeof(void*))) << #name;                  \
    } while (false)

// Walks the positions 3 to 54 and checks each from two sides. DSPMOD_POSITION compares the layout
// of our class with a literal position, so a virtual routine inserted ahead of others in the
// header fails here. The call then goes to the module's object, and last() tells which routine
// answered. Null buffers and zero counts suffice because only the position is looked at.
void dspmodCallEveryIntFloatConverter(IntFloatConverter& object, int32 (*last)())
{
    // Positions 0 to 2 belong to BaseModule, so the family's own start at 3. With 8-byte entries
    // the pointer to member must hold 1 + 3 * 8 = 25. The macro takes the member with auto, so the
    // name must not be overloaded.
    DSPMOD_POSITION(IntFloatConverter, int8ToFloat, 3);
    object.int8ToFloat(nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 3) << "int8ToFloat";
    DSPMOD_POSITION(IntFloatConverter, int8StereoToFloat, 4);
    object.int8StereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 4) << "int8StereoToFloat";
    DSPMOD_POSITION(IntFloatConverter, uint8ToFloat, 5);
    object.uint8ToFloat(nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 5) << "uint8ToFloat";
    DSPMOD_POSITION(IntFloatConverter, uint8StereoToFloat, 6);
    object.uint8StereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 6) << "uint8StereoToFloat";
    // From here to 22 the conversions to float come in fours: plain, stereo, byte-swapped,
    // byte-swapped stereo. The 8-bit ones above have no swapped forms, as a single byte has no
    // byte order.
    DSPMOD_POSITION(IntFloatConverter, int16ToFloat, 7);
    object.int16ToFloat(nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 7) << "int16ToFloat";
    DSPMOD_POSITION(IntFloatConverter, int16StereoToFloat, 8);
    object.int16StereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 8) << "int16StereoToFloat";
    DSPMOD_POSITION(IntFloatConverter, int16SwappedToFloat, 9);
    object.int16SwappedToFloat(nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 9) << "int16SwappedToFloat";
    DSPMOD_POSITION(IntFloatConverter, int16SwappedStereoToFloat, 10);
    object.int16SwappedStereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 10) << "int16SwappedStereoToFloat";
    DSPMOD_POSITION(IntFloatConverter, int24ToFloat, 11);
    object.int24ToFloat(nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 11) << "int24ToFloat";
    DSPMOD_POSITION(IntFloatConverter, int24StereoToFloat, 12);
    object.int24StereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 12) << "int24StereoToFloat";
    DSPMOD_POSITION(IntFloatConverter, int24SwappedToFloat, 13);
    object.int24SwappedToFloat(nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 13) << "int24SwappedToFloat";
    DSPMOD_POSITION(IntFloatConverter, int24SwappedStereoToFloat, 14);
    object.int24SwappedStereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 14) << "int24SwappedStereoToFloat";
    // The 32-bit integer routines take one more argument at the end, here and again at 39 to 42;
    // the signature has no effect on the position.
    DSPMOD_POSITION(IntFloatConverter, int32ToFloat, 15);
    object.int32ToFloat(nullptr, nullptr, 0, 0.0f, 0);
    EXPECT_EQ(last(), 15) << "int32ToFloat";
    DSPMOD_POSITION(IntFloatConverter, int32StereoToFloat, 16);
    object.int32StereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0);
    EXPECT_EQ(last(), 16) << "int32StereoToFloat";
    DSPMOD_POSITION(IntFloatConverter, int32SwappedToFloat, 17);
    object.int32SwappedToFloat(nullptr, nullptr, 0, 0.0f, 0);
    EXPECT_EQ(last(), 17) << "int32SwappedToFloat";
    DSPMOD_POSITION(IntFloatConverter, int32SwappedStereoToFloat, 18);
    object.int32SwappedStereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0);
    EXPECT_EQ(last(), 18) << "int32SwappedStereoToFloat";
    DSPMOD_POSITION(IntFloatConverter, floatToFloat, 19);
    object.floatToFloat(nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 19) << "floatToFloat";
    DSPMOD_POSITION(IntFloatConverter, floatStereoToFloat, 20);
    object.floatStereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 20) << "floatStereoToFloat";
    DSPMOD_POSITION(IntFloatConverter, floatSwappedToFloat, 21);
    object.floatSwappedToFloat(nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 21) << "floatSwappedToFloat";
    DSPMOD_POSITION(IntFloatConverter, floatSwappedStereoToFloat, 22);
    object.floatSwappedStereoToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 22) << "floatSwappedStereoToFloat";
    // The order within a group of four changes here to plain, swapped, mix, swapped mix. The
    // swapped form now comes second and not third, so positions cannot be carried over from the
    // pattern above.
    DSPMOD_POSITION(IntFloatConverter, floatToFloatClipped, 23);
    object.floatToFloatClipped(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 23) << "floatToFloatClipped";
    DSPMOD_POSITION(IntFloatConverter, floatToFloatSwappedClipped, 24);
    object.floatToFloatSwappedClipped(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 24) << "floatToFloatSwappedClipped";
    DSPMOD_POSITION(IntFloatConverter, floatMixToFloatClipped, 25);
    object.floatMixToFloatClipped(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 25) << "floatMixToFloatClipped";
    DSPMOD_POSITION(IntFloatConverter, floatMixToFloatSwappedClipped, 26);
    object.floatMixToFloatSwappedClipped(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         false);
    EXPECT_EQ(last(), 26) << "floatMixToFloatSwappedClipped";
    DSPMOD_POSITION(IntFloatConverter, floatToInt8, 27);
    object.floatToInt8(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 27) << "floatToInt8";
    DSPMOD_POSITION(IntFloatConverter, floatMixToInt8, 28);
    object.floatMixToInt8(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 28) << "floatMixToInt8";
    DSPMOD_POSITION(IntFloatConverter, floatToUint8, 29);
    object.floatToUint8(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 29) << "floatToUint8";
    DSPMOD_POSITION(IntFloatConverter, floatMixToUint8, 30);
    object.floatMixToUint8(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 30) << "floatMixToUint8";
    // The 16, 24 and 32-bit outputs keep that order of four, so from floatToInt24 at 35 the
    // swapped form is 36 and the mix 37.
    DSPMOD_POSITION(IntFloatConverter, floatToInt16, 31);
    object.floatToInt16(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 31) << "floatToInt16";
    DSPMOD_POSITION(IntFloatConverter, floatToInt16Swapped, 32);
    object.floatToInt16Swapped(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 32) << "floatToInt16Swapped";
    DSPMOD_POSITION(IntFloatConverter, floatMixToInt16, 33);
    object.floatMixToInt16(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 33) << "floatMixToInt16";
    DSPMOD_POSITION(IntFloatConverter, floatMixToInt16Swapped, 34);
    object.floatMixToInt16Swapped(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 34) << "floatMixToInt16Swapped";
    DSPMOD_POSITION(IntFloatConverter, floatToInt24, 35);
    object.floatToInt24(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 35) << "floatToInt24";
    DSPMOD_POSITION(IntFloatConverter, floatToInt24Swapped, 36);
    object.floatToInt24Swapped(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 36) << "floatToInt24Swapped";
    DSPMOD_POSITION(IntFloatConverter, floatMixToInt24, 37);
    object.floatMixToInt24(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 37) << "floatMixToInt24";
    DSPMOD_POSITION(IntFloatConverter, floatMixToInt24Swapped, 38);
    object.floatMixToInt24Swapped(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 38) << "floatMixToInt24Swapped";
    DSPMOD_POSITION(IntFloatConverter, floatToInt32, 39);
    object.floatToInt32(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false, 0);
    EXPECT_EQ(last(), 39) << "floatToInt32";
    DSPMOD_POSITION(IntFloatConverter, floatToInt32Swapped, 40);
    object.floatToInt32Swapped(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false, 0);
    EXPECT_EQ(last(), 40) << "floatToInt32Swapped";
    DSPMOD_POSITION(IntFloatConverter, floatMixToInt32, 41);
    object.floatMixToInt32(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, 0);
    EXPECT_EQ(last(), 41) << "floatMixToInt32";
    DSPMOD_POSITION(IntFloatConverter, floatMixToInt32Swapped, 42);
    object.floatMixToInt32Swapped(nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false,
                                  0);
    EXPECT_EQ(last(), 42) << "floatMixToInt32Swapped";
    // The stereo outputs form a group of their own, 43 to 50, with no 32-bit integer pair among
    // them: 47 and 48 are 24-bit, and 49 and 50 are already float.
    DSPMOD_POSITION(IntFloatConverter, floatToInt8Stereo, 43);
    object.floatToInt8Stereo(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, false);
    EXPECT_EQ(last(), 43) << "floatToInt8Stereo";
    DSPMOD_POSITION(IntFloatConverter, floatToUint8Stereo, 44);
    object.floatToUint8Stereo(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, false);
    EXPECT_EQ(last(), 44) << "floatToUint8Stereo";
    DSPMOD_POSITION(IntFloatConverter, floatToInt16Stereo, 45);
    object.floatToInt16Stereo(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, false);
    EXPECT_EQ(last(), 45) << "floatToInt16Stereo";
    DSPMOD_POSITION(IntFloatConverter, floatToInt16SwappedStereo, 46);
    object.floatToInt16SwappedStereo(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr,
                                     false);
    EXPECT_EQ(last(), 46) << "floatToInt16SwappedStereo";
    DSPMOD_POSITION(IntFloatConverter, floatToInt24Stereo, 47);
    object.floatToInt24Stereo(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, false);
    EXPECT_EQ(last(), 47) << "floatToInt24Stereo";
    DSPMOD_POSITION(IntFloatConverter, floatToInt24SwappedStereo, 48);
    object.floatToInt24SwappedStereo(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr,
                                     false);
    EXPECT_EQ(last(), 48) << "floatToInt24SwappedStereo";
    DSPMOD_POSITION(IntFloatConverter, floatToFloatStereo, 49);
    object.floatToFloatStereo(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, false);
    EXPECT_EQ(last(), 49) << "floatToFloatStereo";
    DSPMOD_POSITION(IntFloatConverter, floatToFloatSwappedStereo, 50);
    object.floatToFloatSwappedStereo(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr,
                                     false);
    EXPECT_EQ(last(), 50) << "floatToFloatSwappedStereo";
    // These mixes take three pointers where the clipped mixes at 25 and 26 take four.
    DSPMOD_POSITION(IntFloatConverter, floatMixToFloat, 51);
    object.floatMixToFloat(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 51) << "floatMixToFloat";
    DSPMOD_POSITION(IntFloatConverter, floatMixToFloatSwapped, 52);
    object.floatMixToFloatSwapped(nullptr, nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 52) << "floatMixToFloatSwapped";
    DSPMOD_POSITION(IntFloatConverter, floatToFloatUnclipped, 53);
    object.floatToFloatUnclipped(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 53) << "floatToFloatUnclipped";
    // The highest position tested, with an expected word of 1 + 54 * 8 = 433. A routine declared
    // after this one leaves the positions above alone, which one declared earlier would not.
    DSPMOD_POSITION(IntFloatConverter, floatToFloatSwappedUnclipped, 54);
    object.floatToFloatSwappedUnclipped(nullptr, nullptr, 0, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(last(), 54) << "floatToFloatSwappedUnclipped";
}

// Makes the same pair of checks for positions 3 to 14. last() must be read right after each call,
// since the next one overwrites the recorded position.
void dspmodCallEveryBrisolde(Brisolde& object, int32 (*last)())
{
    DSPMOD_POSITION(Brisolde, copyScaledWithPeak, 3);
    object.copyScaledWithPeak(0, nullptr, nullptr, nullptr, 0.0f);
    EXPECT_EQ(last(), 3) << "copyScaledWithPeak";
    DSPMOD_POSITION(Brisolde, ringTransfer, 4);
    object.ringTransfer(0, nullptr, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(last(), 4) << "ringTransfer";
    DSPMOD_POSITION(Brisolde, fillAlternating, 5);
    object.fillAlternating(0, nullptr, 0.0f);
    EXPECT_EQ(last(), 5) << "fillAlternating";
    DSPMOD_POSITION(Brisolde, copyScaled, 6);
    object.copyScaled(0, nullptr, nullptr, 0.0f);
    EXPECT_EQ(last(), 6) << "copyScaled";
    DSPMOD_POSITION(Brisolde, fanOut, 7);
    object.fanOut(0, nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 7) << "fanOut";
    DSPMOD_POSITION(Brisolde, mixDown, 8);
    object.mixDown(0, nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 8) << "mixDown";
    DSPMOD_POSITION(Brisolde, addScaled, 9);
    object.addScaled(0, nullptr, nullptr, 0.0f);
    EXPECT_EQ(last(), 9) << "addScaled";
    DSPMOD_POSITION(Brisolde, addFanOut, 10);
    object.addFanOut(0, nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 10) << "addFanOut";
    DSPMOD_POSITION(Brisolde, addMixDown, 11);
    object.addMixDown(0, nullptr, nullptr, 0, 0.0f);
    EXPECT_EQ(last(), 11) << "addMixDown";
    DSPMOD_POSITION(Brisolde, addAlternating, 12);
    object.addAlternating(0, nullptr, 0.0f);
    EXPECT_EQ(last(), 12) << "addAlternating";
    DSPMOD_POSITION(Brisolde, exceeds, 13);
    object.exceeds(0, nullptr, 0.0f);
    EXPECT_EQ(last(), 13) << "exceeds";
    DSPMOD_POSITION(Brisolde, copy, 14);
    object.copy(0, nullptr, nullptr);
    EXPECT_EQ(last(), 14) << "copy";
}

// Covers positions 3 to 5. The object must come from the module that last() belongs to, as calls
// on the generic one leave no record there.
void dspmodCallEveryOptChannelSplitter(OptChannelSplitter& object, int32 (*last)())
{
    DSPMOD_POSITION(OptChannelSplitter, splitChannels, 3);
    object.splitChannels(0, 0, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(last(), 3) << "splitChannels";
    DSPMOD_POSITION(OptChannelSplitter, splitChannelsThru, 4);
    object.splitChannelsThru(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.0f, 0.0f);
    EXPECT_EQ(last(), 4) << "splitChannelsThru";
    DSPMOD_POSITION(OptChannelSplitter, splitChannelsThruPeak, 5);
    object.splitChannelsThruPeak(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(last(), 5) << "splitChannelsThruPeak";
}

void dspmodCallEveryTarnwick(Tarnwick& object, int32 (*last)())
{
    // The position is 5 and not 3 because the virtual destructor fills two entries, so the
    // expected word is 1 + 5 * 8 = 41. Those two cannot be checked this way: C++ allows no pointer
    // to a destructor.
    DSPMOD_POSITION(Tarnwick, biquad, 5);
    object.biquad(0, nullptr, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(last(), 5) << "biquad";
}
// Creates the generic object of a family for the caller to hand to create(). It ends through
// release() and not delete, since BaseModule has no virtual destructor. The default branch takes
// the biquad family and also any out-of-range number, so callers must stay below kCount.
BaseModule* dspmodGeneric(int32 family)
{
    switch (family)
    {
    case ModuleSlots::kIntFloatConverter:
        return new IntFloatConverterGeneric;
    case ModuleSlots::kAudioPrimitives:
        return new BrisoldeGeneric;
    case ModuleSlots::kChannelSplitter:
        return new OptChannelSplitterGeneric;
    default:
        return new TarnwickGeneric;
    }
}

} // namespace

// Covers factories that find no module: create() must hand back the very object it was given, and
// the caller still has one object to release.
TEST(ModuleFactory, WithoutModuleFilesEveryFamilyKeepsItsGenericObject)
{
    // This folder holds the variant folders, and the bundles lie one level further down, so a
    // search directly in it finds none.
    const std::string empty = QuivraTesting::besideProgram(QUIVRA_DSP_MODULES);
    for (int32 family = 0; family < ModuleSlots::kCount; ++family)
        for (const char8* folder : {static_cast<const char8*>(nullptr), empty.c_str(), "relative/all"})
        {
            std::unique_ptr<ModuleFactory> factory(ModuleFactory::make(family, folder));
            ASSERT_NE(factory, nullptr);
            EXPECT_FALSE(factory->isLoaded()) << family << " " << (folder ? folder : "beside the program");
            BaseModule* generic = dspmodGeneric(family);
            BaseModule* made = factory->create(generic, 0);
            EXPECT_EQ(made, generic);
            // The generic objects answer 0 here, where the fixture modules answer 40 plus the
            // family index.
            EXPECT_EQ(made->getOptimisation(), 0);
            EXPECT_EQ(made->getReserved(), 0);
            char text[16] = {};
            EXPECT_EQ(factory->describe(made->getOptimisation(), text, 16), 0);
            EXPECT_EQ(text[0], 0) << "describe writes nothing";
            // made and generic are the same pointer here, so one release ends the object and
            // generic must not be released as well.
            made->release();
        }
    // 4 is no family's index and gives null instead of a factory object.
    EXPECT_EQ(ModuleFactory::make(4, nullptr), nullptr);
}

// Runs one accepted and two refused modules through the same steps. After a refusal the generic
// object stays in use; an accepted module's object takes charge of it, and the order is then
// release, count, unload.
TEST(ModuleFactory, ASplitterModuleIsUsedOnlyWhenItsCheckAnswersTwo)
{
    struct Case
    {
        const char* variant;
        bool accepted;
    };
    for (const Case& c : {Case{"all", true}, Case{"version3", false}, Case{"version0", false}})
    {
        const std::string code = dspmodCode(c.variant, "velmora");
        // Without this a missing file would look like a refusal, and the two refused cases would
        // pass for the wrong reason.
        ASSERT_TRUE(std::filesystem::exists(code)) << code;
        OptChannelSplitterFactory factory(dspmodFolder(c.variant).c_str());
        EXPECT_EQ(factory.isLoaded(), c.accepted) << c.variant;
        EXPECT_EQ(dspmodMapped(code), c.accepted) << c.variant << ": a refused module is unloaded";

        auto* generic = new OptChannelSplitterGeneric;
        BaseModule* made = factory.create(generic, 0);
        if (!c.accepted)
        {
            EXPECT_EQ(made, generic);
            made->release();
            continue;
        }
        ASSERT_NE(made, generic);
        // 42 is 40 plus 2, the index of this family: velmora is entry 2 of loadNames in the last
        // test.
        EXPECT_EQ(made->getOptimisation(), 42);
        DspmodProbe probe = dspmodProbe(code);
        ASSERT_NE(probe.live, nullptr);
        EXPECT_EQ(probe.live(), 1);
        made->release(); // takes the generic object with it
        // Read before unload, because live points into the module's own code.
        EXPECT_EQ(probe.live(), 0);
        // Unloading comes after the release: the object's method table and routines are in the
        // module, so releasing made later would jump into unmapped memory.
        factory.unload();
        EXPECT_FALSE(factory.isLoaded());
        // This holds only if no other reference is left, which is why the probes above close their
        // handles.
        EXPECT_FALSE(dspmodMapped(code)) << "unload lets go of the module";
    }
}

// Here the module loads and is accepted, but its create entry yields no object. create() must then
// fall back to the generic object without having released it.
TEST(ModuleFactory, ACreateEntryAnsweringNullLeavesTheGenericObjectAlive)
{
    OptChannelSplitterFactory factory(dspmodFolder("createnull").c_str());
    ASSERT_TRUE(factory.isLoaded());
    auto* generic = new OptChannelSplitterGeneric;
    BaseModule* made = factory.create(generic, 0);
    ASSERT_EQ(made, generic);
    // Still a working object (the sanitizer would see a freed one).
    const float source[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    float out[4] = {};
    float* destinations[1] = {out};
    // A gain of 0.5 with a step of 0 holds for the whole block, so the last sample, 4, must come
    // out as 2. Both are exact in float, so no tolerance is needed.
    float gains[1] = {0.5f};
    const float steps[1] = {0.0f};
    EXPECT_TRUE(generic->splitChannels(4, 0, source, destinations, gains, steps, 1));
    EXPECT_EQ(out[3], 2.0f);
    made->release();
}

// Loads each family's fixture module and calls its object routine by routine through the classes
// from our headers. The body checks the three positions shared through BaseModule, and the helpers
// above check the family's own.
TEST(ModuleFactory, AModuleRoutineAtEachPositionIsTheOneCalled)
{
    // Positions are the contract: no virtual destructor ahead of the
    // routines, except the biquad family's two at 3 and 4.
    static_assert(!std::has_virtual_destructor_v<BaseModule>);
    // A virtual destructor takes two table entries on this platform. Declared ahead of the
    // routines, it would move int8ToFloat from 3 to 5, and a module built with the present layout
    // would be called at the wrong entries.
    static_assert(!std::has_virtual_destructor_v<IntFloatConverter>);
    static_assert(!std::has_virtual_destructor_v<Brisolde>);
    static_assert(!std::has_virtual_destructor_v<OptChannelSplitter>);
    static_assert(std::has_virtual_destructor_v<Tarnwick>);

    // Indexed by family, so the order must be that of the ModuleSlots numbers. With a wrong name
    // the probe would look for a module that is not mapped, and probe.last would stay null.
    const char* loadNames[] = {"quandle", "brisolde", "velmora", "tarnwick"};
    for (int32 family = 0; family < ModuleSlots::kCount; ++family)
    {
        std::unique_ptr<ModuleFactory> factory(ModuleFactory::make(family, dspmodFolder("all").c_str()));
        ASSERT_TRUE(factory->isLoaded()) << loadNames[family];
        BaseModule* made = factory->create(dspmodGeneric(family), 0);
        DspmodProbe probe = dspmodProbe(dspmodCode("all", loadNames[family]));
        ASSERT_NE(probe.last, nullptr);
        // The expected words for the three shared routines are 1, 1 + 8 = 9 and 1 + 16 = 17.
        DSPMOD_POSITION(BaseModule, release, 0);
        DSPMOD_POSITION(BaseModule, getOptimisation, 1);
        DSPMOD_POSITION(BaseModule, getReserved, 2);
        // The result differs by family, so a factory that picked another family's file would fail
        // here. The call also sets the last position to 1 for the next check.
        EXPECT_EQ(made->getOptimisation(), 40 + family);
        EXPECT_EQ(probe.last(), 1);
        made->getReserved();
        EXPECT_EQ(probe.last(), 2);
        switch (family)
        {
        // The cast is unchecked, and holds because the object comes from the factory of this same
        // family.
        case ModuleSlots::kIntFloatConverter:
            dspmodCallEveryIntFloatConverter(*static_cast<IntFloatConverter*>(made), probe.last);
            break;
        case ModuleSlots::kAudioPrimitives:
            dspmodCallEveryBrisolde(*static_cast<Brisolde*>(made), probe.last);
            break;
        case ModuleSlots::kChannelSplitter:
            dspmodCallEveryOptChannelSplitter(*static_cast<OptChannelSplitter*>(made), probe.last);
            break;
        // The biquad family lands here, as in dspmodGeneric; a new family would need its own case
        // in both.
        default:
            dspmodCallEveryTarnwick(*static_cast<Tarnwick*>(made), probe.last);
            break;
        }
        made->release();
        // release is position 0. The record is kept in the module and not in the object, so it can
        // still be read after the release, as long as factory holds the module.
        EXPECT_EQ(probe.last(), 0);
        EXPECT_EQ(probe.live(), 0);
    }
}
