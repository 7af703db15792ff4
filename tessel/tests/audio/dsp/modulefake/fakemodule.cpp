// A module of one routine family, built from our own module headers only, as
// the optional modules are. Its object records the method-table position of
// every routine called, so that a test proves the positions the program calls
// are the ones a module implements. Variants differ by the family, the
// version the check entry answers and whether create answers null.
// The routines only record their position: their arguments are not used.
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "audio/dsp/basemodule.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/intfloatconverter.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/dsp/tarnwick.h"

#ifndef QV_FAMILY
#error QV_FAMILY names the family
#endif

// C linkage keeps the exported names free of C++ mangling, so a loader can look them up as plain
// strings. Default visibility keeps them in the dynamic symbol table even when the module is built
// with hidden symbols. Everything else here sits in the unnamed namespace and can't be found by
// name from outside.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// Starts at -1, which no routine stores, so a reader can tell "nothing called yet" from position
// 0, which is release. It belongs to the module and not to one object: with two objects alive, it
// holds whichever call came last on either.
int32 gLastPosition = -1;
// Raised in the constructor and lowered in the destructor, so it returns to 0 only when each
// created object has really been destroyed. It is a plain integer without locking, which suits a
// test that makes its calls and reads the counters from one thread.
int32 gLiveObjects = 0;

#if QV_FAMILY == 0
// The numbers stored below are literals written by hand. An override takes the table slot its base
// class declaration gives it, whatever the order of the bodies here, so a routine added, removed
// or moved in the header means renumbering these by hand. In this family they run without a gap
// from 0 to 54.
class FakeModule final : public IntFloatConverter
{
public:
    // Only stores the pointer and makes no call through it. The object takes over the duty to
    // release the generic module, so the pointer must stay valid until release runs, and it must
    // not be null because release calls through it without a check.
    explicit FakeModule(BaseModule* genericObject) : generic(genericObject) { ++gLiveObjects; }
#if QV_FAMILY == 3
    ~FakeModule() override
    {
        --gLiveObjects;
    }
#else
    // This is the form built for this family. Without the override keyword it compiles whether or
    // not the base class declares a virtual destructor. It records no position, so destruction
    // can't overwrite the 0 that release has just stored.
    ~FakeModule()
    {
        --gLiveObjects;
    }
#endif
    // Ends the object's life, so it may be called once per object and the pointer is dead
    // afterwards. The stored position outlives the object because it is held at namespace scope,
    // and a test can still read 0 after the call.
    void release() override
    {
        gLastPosition = 0;
        // Must come before the delete, because the pointer is a member and can't be read once the
        // object is gone.
        generic->release();
        // Runs last, with no member used after it. Deleting from inside the module pairs the
        // delete with the module's own new, so the program needs neither the concrete type nor a
        // matching allocator.
        delete this;
    }
    // The answer is a macro expanded when the module is built, so one built module gives the same
    // value for its whole life. A different answer needs another variant.
    int32 getOptimisation() override
    {
        gLastPosition = 1;
        return QV_OPTIMISATION;
    }
    // The zero carries no information, but the slot counts: release, getOptimisation and this one
    // take 0 to 2, which is why the first conversion routine is number 3.
    int32 getReserved() override
    {
        gLastPosition = 2;
        return 0;
    }
    // Reads nothing from the source and writes nothing to the destination, so a test should look
    // at the recorded position and not at the buffer, which keeps its earlier contents. The same
    // holds for the other conversions to float.
    void int8ToFloat(const void* source, float* destination, int32 count,
                     float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 3;
    }
    void int8StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                           float gainRight) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 4;
    }
    void uint8ToFloat(const void* source, float* destination, int32 count,
                      float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 5;
    }
    void uint8StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 6;
    }
    // Shares its parameter list with int16SwappedToFloat, so a call landing in the wrong one of
    // the two slots would still run without an error. The number exposes it: a program that means
    // this routine but reaches the other reads back 9 instead of 7.
    void int16ToFloat(const void* source, float* destination, int32 count,
                      float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 7;
    }
    void int16StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 8;
    }
    void int16SwappedToFloat(const void* source, float* destination, int32 count,
                             float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 9;
    }
    void int16SwappedStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 10;
    }
    void int24ToFloat(const void* source, float* destination, int32 count,
                      float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 11;
    }
    void int24StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 12;
    }
    void int24SwappedToFloat(const void* source, float* destination, int32 count,
                             float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 13;
    }
    void int24SwappedStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 14;
    }
    // Takes a trailing unusedBits that the narrower formats lack. The recorded number shows which
    // slot was reached, and says nothing about whether the caller passed the right number or order
    // of arguments.
    void int32ToFloat(const void* source, float* destination, int32 count, float gain,
                      int32 unusedBits) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 15;
    }
    void int32StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight, int32 unusedBits) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 16;
    }
    void int32SwappedToFloat(const void* source, float* destination, int32 count, float gain,
                             int32 unusedBits) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 17;
    }
    void int32SwappedStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight, int32 unusedBits) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 18;
    }
    // Keeps a slot of its own although source and destination are both float, so the float group
    // follows the integer formats in the same order: mono, stereo, swapped mono, swapped stereo,
    // here 19 to 22.
    void floatToFloat(const void* source, float* destination, int32 count,
                      float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 19;
    }
    void floatStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 20;
    }
    void floatSwappedToFloat(const void* source, float* destination, int32 count,
                             float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 21;
    }
    void floatSwappedStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 22;
    }
    // From here the routines go from float to an output format and return a float. The result is a
    // constant 0.0f and the peak passed in is not carried through, so a caller that tracks levels
    // sees silence whatever it sent.
    float floatToFloatClipped(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 23;
        return 0.0f;
    }
    float floatToFloatSwappedClipped(const float* source, void* destination, int32 count, float endGain,
                                     float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 24;
        return 0.0f;
    }
    // Has two destinations, unlike floatMixToFloat at 51, which mixes into one. The names are
    // close but the parameter lists differ, so a mix-up between 25 and 51 would also shift the
    // arguments after source2.
    float floatMixToFloatClipped(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 25;
        return 0.0f;
    }
    float floatMixToFloatSwappedClipped(const float* source1, const float* source2, void* destination1,
                                        void* destination2, int32 count, float endGain1, float endGain2,
                                        float gainStep1, float gainStep2, float peak,
                                        bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 26;
        return 0.0f;
    }
    // The integer outputs start here and run to 42. Where a format has a swapped form, the order
    // is plain, swapped, mix, swapped mix, as with 31 to 34 for 16 bits; the 8-bit formats have
    // only plain and mix.
    float floatToInt8(const float* source, void* destination, int32 count, float endGain, float gainStep,
                      float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 27;
        return 0.0f;
    }
    float floatMixToInt8(const float* source1, const float* source2, void* destination1, void* destination2,
                         int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                         float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 28;
        return 0.0f;
    }
    float floatToUint8(const float* source, void* destination, int32 count, float endGain, float gainStep,
                       float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 29;
        return 0.0f;
    }
    float floatMixToUint8(const float* source1, const float* source2, void* destination1, void* destination2,
                          int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                          float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 30;
        return 0.0f;
    }
    float floatToInt16(const float* source, void* destination, int32 count, float endGain, float gainStep,
                       float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 31;
        return 0.0f;
    }
    float floatToInt16Swapped(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 32;
        return 0.0f;
    }
    float floatMixToInt16(const float* source1, const float* source2, void* destination1, void* destination2,
                          int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                          float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 33;
        return 0.0f;
    }
    float floatMixToInt16Swapped(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 34;
        return 0.0f;
    }
    float floatToInt24(const float* source, void* destination, int32 count, float endGain, float gainStep,
                       float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 35;
        return 0.0f;
    }
    float floatToInt24Swapped(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 36;
        return 0.0f;
    }
    float floatMixToInt24(const float* source1, const float* source2, void* destination1, void* destination2,
                          int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                          float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 37;
        return 0.0f;
    }
    float floatMixToInt24Swapped(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 38;
        return 0.0f;
    }
    // The 32-bit outputs, 39 to 42, add unusedBits after clear, at the very end of the list, so
    // the leading arguments keep the same places as in the 24-bit routines.
    float floatToInt32(const float* source, void* destination, int32 count, float endGain, float gainStep,
                       float peak, bool clear, int32 unusedBits) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 39;
        return 0.0f;
    }
    float floatToInt32Swapped(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear,
                              int32 unusedBits) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 40;
        return 0.0f;
    }
    float floatMixToInt32(const float* source1, const float* source2, void* destination1, void* destination2,
                          int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                          float peak, bool clear, int32 unusedBits) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 41;
        return 0.0f;
    }
    float floatMixToInt32Swapped(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak, bool clear,
                                 int32 unusedBits) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 42;
        return 0.0f;
    }
    // The stereo outputs, 43 to 50, return nothing and take two peak pointers instead. Neither
    // pointer is written, so the caller's peak variables keep the values they had before the call
    // and should be set beforehand if they are read later.
    void floatToInt8Stereo(const float* left, const float* right, void* destination, int32 count,
                           float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                           float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 43;
    }
    void floatToUint8Stereo(const float* left, const float* right, void* destination, int32 count,
                            float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                            float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 44;
    }
    void floatToInt16Stereo(const float* left, const float* right, void* destination, int32 count,
                            float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                            float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 45;
    }
    void floatToInt16SwappedStereo(const float* left, const float* right, void* destination, int32 count,
                                   float endGainLeft, float endGainRight, float gainStepLeft,
                                   float gainStepRight, float* peakLeft, float* peakRight,
                                   bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 46;
    }
    void floatToInt24Stereo(const float* left, const float* right, void* destination, int32 count,
                            float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                            float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 47;
    }
    void floatToInt24SwappedStereo(const float* left, const float* right, void* destination, int32 count,
                                   float endGainLeft, float endGainRight, float gainStepLeft,
                                   float gainStepRight, float* peakLeft, float* peakRight,
                                   bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 48;
    }
    void floatToFloatStereo(const float* left, const float* right, void* destination, int32 count,
                            float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                            float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 49;
    }
    void floatToFloatSwappedStereo(const float* left, const float* right, void* destination, int32 count,
                                   float endGainLeft, float endGainRight, float gainStepLeft,
                                   float gainStepRight, float* peakLeft, float* peakRight,
                                   bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 50;
    }
    float floatMixToFloat(const float* source1, const float* source2, void* destination, int32 count,
                          float endGain1, float endGain2, float gainStep1, float gainStep2, float peak,
                          bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 51;
        return 0.0f;
    }
    float floatMixToFloatSwapped(const float* source1, const float* source2, void* destination, int32 count,
                                 float endGain1, float endGain2, float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 52;
        return 0.0f;
    }
    // The unclipped pair at 53 and 54 has the same parameter lists as the clipped pair at 23 and
    // 24. Only the recorded number tells a call to one from a call to the other.
    float floatToFloatUnclipped(const float* source, void* destination, int32 count, float endGain,
                                float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 53;
        return 0.0f;
    }
    float floatToFloatSwappedUnclipped(const float* source, void* destination, int32 count, float endGain,
                                       float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 54;
        return 0.0f;
    }

private:
    BaseModule* generic;
};
// Defined next to the class so that the entry points at the end can build their names from it. The
// family tests compare one macro with different values, so a build gets one FakeModule and one
// QV_CLASS.
#define QV_CLASS IntFloatConverter
#endif

#if QV_FAMILY == 1
// Here the routines return bool and the positions run from 0 to 14. The routines from 3 upwards
// answer true whatever they are given, so a caller that falls back to its own code on false will
// not do so with this module.
class FakeModule final : public Brisolde
{
public:
    explicit FakeModule(BaseModule* genericObject) : generic(genericObject) { ++gLiveObjects; }
#if QV_FAMILY == 3
    ~FakeModule() override
    {
        --gLiveObjects;
    }
#else
    // Built for this family; it balances the increment in the constructor and leaves the recorded
    // position alone.
    ~FakeModule()
    {
        --gLiveObjects;
    }
#endif
    // Records first, then passes the release on to the wrapped module, then frees itself, so one
    // call from the program takes down both objects.
    void release() override
    {
        gLastPosition = 0;
        generic->release();
        delete this;
    }
    int32 getOptimisation() override
    {
        gLastPosition = 1;
        return QV_OPTIMISATION;
    }
    int32 getReserved() override
    {
        gLastPosition = 2;
        return 0;
    }
    // The true result comes with no output: neither the destination nor the value behind peak is
    // set, so a test must not take true as proof that samples were copied.
    bool copyScaledWithPeak(int32 n, const float* source, float* destination, float* peak,
                            float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 3;
        return true;
    }
    bool ringTransfer(int32 n, const float* input, float* output, float* ring, int32 ringSize,
                      int32 writePosition, int32 readPosition) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 4;
        return true;
    }
    bool fillAlternating(int32 n, float* buffer, float value) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 5;
        return true;
    }
    bool copyScaled(int32 n, const float* source, float* destination, float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 6;
        return true;
    }
    // The array of destination pointers is not walked, so count has no effect here and zero
    // channels gives the same answer as many.
    bool fanOut(int32 n, const float* source, float* const* destinations, int32 count,
                float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 7;
        return true;
    }
    bool mixDown(int32 n, const float* const* sources, float* destination, int32 count,
                 float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 8;
        return true;
    }
    bool addScaled(int32 n, const float* source, float* destination, float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 9;
        return true;
    }
    bool addFanOut(int32 n, const float* source, float* const* destinations, int32 count,
                   float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 10;
        return true;
    }
    bool addMixDown(int32 n, const float* const* sources, float* destination, int32 count,
                    float gain) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 11;
        return true;
    }
    bool addAlternating(int32 n, float* buffer, float value) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 12;
        return true;
    }
    // The constant true means "above the threshold" even for an empty or silent buffer. A test
    // that drives the program through this routine should expect that branch to be taken.
    bool exceeds(int32 n, const float* buffer, float threshold) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 13;
        return true;
    }
    bool copy(int32 n, const float* source, float* destination) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 14;
        return true;
    }

private:
    BaseModule* generic;
};
#define QV_CLASS Brisolde
#endif

#if QV_FAMILY == 2
// The smallest of the gapless tables: the three common entries, then the three splitters at 3 to
// 5.
class FakeModule final : public OptChannelSplitter
{
public:
    explicit FakeModule(BaseModule* genericObject) : generic(genericObject) { ++gLiveObjects; }
#if QV_FAMILY == 3
    ~FakeModule() override
    {
        --gLiveObjects;
    }
#else
    ~FakeModule()
    {
        --gLiveObjects;
    }
#endif
    void release() override
    {
        gLastPosition = 0;
        generic->release();
        delete this;
    }
    int32 getOptimisation() override
    {
        gLastPosition = 1;
        return QV_OPTIMISATION;
    }
    int32 getReserved() override
    {
        gLastPosition = 2;
        return 0;
    }
    // The gains array is writable, but nothing is stored in it, so a caller that expects ramped
    // gains back finds its starting values unchanged.
    bool splitChannels(int32 n, int32 rampLength, const float* source, float* const* destinations,
                       float* gains, const float* steps, int32 count) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 3;
        return true;
    }
    bool splitChannelsThru(int32 n, int32 rampLength, const float* source, float* thru,
                           float* const* destinations, float* gains, const float* steps, int32 count,
                           float thruGain, float thruStep) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 4;
        return true;
    }
    // Differs from splitChannelsThru in its tail, a peak pointer in place of thruGain and
    // thruStep, and the value behind that pointer is left as it was.
    bool splitChannelsThruPeak(int32 n, int32 rampLength, const float* source, float* thru,
                               float* const* destinations, float* gains, const float* steps, int32 count,
                               float* peak) QUIVRA_NONBLOCKING override
    {
        gLastPosition = 5;
        return true;
    }

private:
    BaseModule* generic;
};
#define QV_CLASS OptChannelSplitter
#endif

#if QV_FAMILY == 3
// The one family whose base class must have a virtual destructor, since the destructor built here
// is marked override. That changes the numbering of what follows the common entries.
class FakeModule final : public Tarnwick
{
public:
    explicit FakeModule(BaseModule* genericObject) : generic(genericObject) { ++gLiveObjects; }
#if QV_FAMILY == 3
    // The override keyword makes the compiler reject the build if the base destructor stops being
    // virtual, which would move the slots after it. Destruction does not record a position, so the
    // destructor's own slots don't show up in a test.
    ~FakeModule() override
    {
        --gLiveObjects;
    }
#else
    ~FakeModule()
    {
        --gLiveObjects;
    }
#endif
    void release() override
    {
        gLastPosition = 0;
        generic->release();
        delete this;
    }
    int32 getOptimisation() override
    {
        gLastPosition = 1;
        return QV_OPTIMISATION;
    }
    int32 getReserved() override
    {
        gLastPosition = 2;
        return 0;
    }
    bool biquad(int32 n, const float* source, float* destination, float b0, float b1, float b2, float a1,
                float a2, float* x1, float* x2, float* y1, float* y2) QUIVRA_NONBLOCKING override
    {
        // Jumps from 2 to 5 because of the virtual destructor. Under the Itanium C++ ABI, which
        // GCC follows on Linux, such a destructor fills two table slots, one for plain destruction
        // and one that also frees the memory. With those at 3 and 4, the first routine lands at 3
        // + 2 = 5.
        gLastPosition = 5;
        return true;
    }

private:
    BaseModule* generic;
};
#define QV_CLASS Tarnwick
#endif

} // namespace

// Pastes its operands exactly as written, because ## stops macro arguments from being expanded
// first. Used directly with QV_CLASS it would give the literal name CheckQV_CLASS.
#define QV_JOIN2(a, b) a##b
// The extra level lets QV_CLASS expand before the paste. With family 1, QV_JOIN(Check, QV_CLASS)
// becomes QV_JOIN2(Check, Brisolde) and then CheckBrisolde.
#define QV_JOIN(a, b) QV_JOIN2(a, b)

// Needs no object and changes neither counter, so it can be asked before create, and the last
// position is still -1 afterwards.
QV_EXPORT int32 QV_JOIN(Check, QV_CLASS)()
{
    return QV_CHECK;
}

// On success the returned object owns the duty to release generic, and the caller gives both back
// with one release call. The result is handed out as the base type, so the caller has to convert
// it to the family's class to reach the routines from 3 upwards.
QV_EXPORT BaseModule* QV_JOIN(Create, QV_CLASS)(BaseModule* generic, int32 /*argument*/)
{
#ifdef QV_CREATE_NULL
    (void)generic;
    // Nothing is built and generic is neither kept nor released, so it stays with the caller, who
    // can go on using it. The live count does not move.
    return nullptr;
#else
    // The constructor raises the live count, so two creates without a release in between read as
    // 2.
    return new FakeModule(generic);
#endif
}

// A plain exported function and not a table entry, so asking does not disturb the record. Nothing
// resets the value, so a test should read it after each call; calling the same routine twice can't
// be told from calling it once.
QV_EXPORT int32 QvFakeLastPosition()
{
    return gLastPosition;
}

// Lets a test check lifetime from outside: 1 after a successful create, and 0 again once release
// has run through to the delete. A value still at 1 means the object was not destroyed.
QV_EXPORT int32 QvFakeLiveObjects()
{
    return gLiveObjects;
}
