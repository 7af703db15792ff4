/*
 * Declares a table of sample conversions as an abstract class and the built-in class that
 * implements it. A caller fetches the shared object through instance(), reads file samples into
 * one or two float blocks, and later sends float blocks back through a writer. What has to last
 * from one block to the next travels in the arguments: to go on with the same ramp, the caller
 * passes the old end gain plus count x step as the new end gain, and hands the answered peak back
 * in. The conversions depend on no earlier call, so they may be made in any order.
 */
#pragma once
// IntFloatConverter: the routines that move audio between the engine's 32-bit
// float samples and the sample codings of audio files (signed 8, unsigned 8,
// signed 16, 24 and 32 bits, 32-bit float; little- or big-endian; mono, two
// channels interleaved, or two sources mixed). IntFloatConverterGeneric is
// the portable implementation; one process-wide instance serves every thread,
// since the routines keep no state.
//
// Reading scales each sample by gain / S (S the format's full scale: 128,
// 32768, 2^23, 2^(31 - k) for 32-bit words with k unused low bits, 1 for
// floats), the factor formed in single precision; nothing is clipped. Writing
// ramps the gain linearly so that the last sample of the block gets the end
// gain (sample i of n uses end - (n - 1 - i) x step), keeps a running peak
// (taken before clipping, handed in and answered in full-scale units), clips
// to the format's range and rounds 16-, 24- and 32-bit values half away from
// zero while 8-bit values are truncated. Unsigned 8-bit output is offset by
// 128 after the gain, so that silence stays at 128 at any gain. With `clear`
// each source block is zeroed as it is read.
//
// Stereo reading splits interleaved pairs into two blocks; stereo writing
// interleaves two blocks. Mix routines add two sources, each with its own
// ramp, and write the sum to one or (the same value) to two destinations.
// The method table's order is part of the interface: positions 0 to 2 are
// BaseModule's, the routines follow from position 3.

#include "audio/dsp/basemodule.h"
#include "platform/threads/nonblocking.h"

// Abstract interface, reached through virtual calls whose number above each routine is its
// position in the method table. A routine put in between, or two exchanged, would shift the later
// positions, and code built against the old order would then call the wrong conversion; additions
// belong after 54. Readers take their source, and writers their destination, as void*, since file
// samples have no matching C++ type in some codings. The readers have one fixed gain per channel,
// while the ramp, the peak and `clear` belong to the writers.
class IntFloatConverter : public BaseModule
{
public:
    // 3
    virtual void int8ToFloat(const void* source, float* destination, int32 count,
                             float gain) QUIVRA_NONBLOCKING = 0;
    // 4
    virtual void int8StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight) QUIVRA_NONBLOCKING = 0;
    // 5
    virtual void uint8ToFloat(const void* source, float* destination, int32 count,
                              float gain) QUIVRA_NONBLOCKING = 0;
    // 6
    virtual void uint8StereoToFloat(const void* source, float* left, float* right, int32 count,
                                    float gainLeft, float gainRight) QUIVRA_NONBLOCKING = 0;
    // 7
    virtual void int16ToFloat(const void* source, float* destination, int32 count,
                              float gain) QUIVRA_NONBLOCKING = 0;
    // 8
    virtual void int16StereoToFloat(const void* source, float* left, float* right, int32 count,
                                    float gainLeft, float gainRight) QUIVRA_NONBLOCKING = 0;
    // 9
    virtual void int16SwappedToFloat(const void* source, float* destination, int32 count,
                                     float gain) QUIVRA_NONBLOCKING = 0;
    // 10
    virtual void int16SwappedStereoToFloat(const void* source, float* left, float* right, int32 count,
                                           float gainLeft, float gainRight) QUIVRA_NONBLOCKING = 0;
    // 11
    virtual void int24ToFloat(const void* source, float* destination, int32 count,
                              float gain) QUIVRA_NONBLOCKING = 0;
    // 12
    virtual void int24StereoToFloat(const void* source, float* left, float* right, int32 count,
                                    float gainLeft, float gainRight) QUIVRA_NONBLOCKING = 0;
    // 13
    virtual void int24SwappedToFloat(const void* source, float* destination, int32 count,
                                     float gain) QUIVRA_NONBLOCKING = 0;
    // 14
    virtual void int24SwappedStereoToFloat(const void* source, float* left, float* right, int32 count,
                                           float gainLeft, float gainRight) QUIVRA_NONBLOCKING = 0;
    // 15
    virtual void int32ToFloat(const void* source, float* destination, int32 count, float gain,
                              int32 unusedBits) QUIVRA_NONBLOCKING = 0;
    // 16
    virtual void int32StereoToFloat(const void* source, float* left, float* right, int32 count,
                                    float gainLeft, float gainRight, int32 unusedBits) QUIVRA_NONBLOCKING = 0;
    // 17
    virtual void int32SwappedToFloat(const void* source, float* destination, int32 count, float gain,
                                     int32 unusedBits) QUIVRA_NONBLOCKING = 0;
    // 18
    virtual void int32SwappedStereoToFloat(const void* source, float* left, float* right, int32 count,
                                           float gainLeft, float gainRight,
                                           int32 unusedBits) QUIVRA_NONBLOCKING = 0;
    // 19
    virtual void floatToFloat(const void* source, float* destination, int32 count,
                              float gain) QUIVRA_NONBLOCKING = 0;
    // 20
    virtual void floatStereoToFloat(const void* source, float* left, float* right, int32 count,
                                    float gainLeft, float gainRight) QUIVRA_NONBLOCKING = 0;
    // 21
    virtual void floatSwappedToFloat(const void* source, float* destination, int32 count,
                                     float gain) QUIVRA_NONBLOCKING = 0;
    // 22
    virtual void floatSwappedStereoToFloat(const void* source, float* left, float* right, int32 count,
                                           float gainLeft, float gainRight) QUIVRA_NONBLOCKING = 0;
    // 23
    virtual float floatToFloatClipped(const float* source, void* destination, int32 count, float endGain,
                                      float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 24
    virtual float floatToFloatSwappedClipped(const float* source, void* destination, int32 count,
                                             float endGain, float gainStep, float peak,
                                             bool clear) QUIVRA_NONBLOCKING = 0;
    // 25
    virtual float floatMixToFloatClipped(const float* source1, const float* source2, void* destination1,
                                         void* destination2, int32 count, float endGain1, float endGain2,
                                         float gainStep1, float gainStep2, float peak,
                                         bool clear) QUIVRA_NONBLOCKING = 0;
    // 26
    virtual float floatMixToFloatSwappedClipped(const float* source1, const float* source2,
                                                void* destination1, void* destination2, int32 count,
                                                float endGain1, float endGain2, float gainStep1,
                                                float gainStep2, float peak,
                                                bool clear) QUIVRA_NONBLOCKING = 0;
    // 27
    virtual float floatToInt8(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 28
    virtual float floatMixToInt8(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING = 0;
    // 29
    virtual float floatToUint8(const float* source, void* destination, int32 count, float endGain,
                               float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 30
    virtual float floatMixToUint8(const float* source1, const float* source2, void* destination1,
                                  void* destination2, int32 count, float endGain1, float endGain2,
                                  float gainStep1, float gainStep2, float peak,
                                  bool clear) QUIVRA_NONBLOCKING = 0;
    // 31
    virtual float floatToInt16(const float* source, void* destination, int32 count, float endGain,
                               float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 32
    virtual float floatToInt16Swapped(const float* source, void* destination, int32 count, float endGain,
                                      float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 33
    virtual float floatMixToInt16(const float* source1, const float* source2, void* destination1,
                                  void* destination2, int32 count, float endGain1, float endGain2,
                                  float gainStep1, float gainStep2, float peak,
                                  bool clear) QUIVRA_NONBLOCKING = 0;
    // 34
    virtual float floatMixToInt16Swapped(const float* source1, const float* source2, void* destination1,
                                         void* destination2, int32 count, float endGain1, float endGain2,
                                         float gainStep1, float gainStep2, float peak,
                                         bool clear) QUIVRA_NONBLOCKING = 0;
    // 35
    virtual float floatToInt24(const float* source, void* destination, int32 count, float endGain,
                               float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 36
    virtual float floatToInt24Swapped(const float* source, void* destination, int32 count, float endGain,
                                      float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 37
    virtual float floatMixToInt24(const float* source1, const float* source2, void* destination1,
                                  void* destination2, int32 count, float endGain1, float endGain2,
                                  float gainStep1, float gainStep2, float peak,
                                  bool clear) QUIVRA_NONBLOCKING = 0;
    // 38
    virtual float floatMixToInt24Swapped(const float* source1, const float* source2, void* destination1,
                                         void* destination2, int32 count, float endGain1, float endGain2,
                                         float gainStep1, float gainStep2, float peak,
                                         bool clear) QUIVRA_NONBLOCKING = 0;
    // 39
    virtual float floatToInt32(const float* source, void* destination, int32 count, float endGain,
                               float gainStep, float peak, bool clear,
                               int32 unusedBits) QUIVRA_NONBLOCKING = 0;
    // 40
    virtual float floatToInt32Swapped(const float* source, void* destination, int32 count, float endGain,
                                      float gainStep, float peak, bool clear,
                                      int32 unusedBits) QUIVRA_NONBLOCKING = 0;
    // 41
    virtual float floatMixToInt32(const float* source1, const float* source2, void* destination1,
                                  void* destination2, int32 count, float endGain1, float endGain2,
                                  float gainStep1, float gainStep2, float peak, bool clear,
                                  int32 unusedBits) QUIVRA_NONBLOCKING = 0;
    // 42
    virtual float floatMixToInt32Swapped(const float* source1, const float* source2, void* destination1,
                                         void* destination2, int32 count, float endGain1, float endGain2,
                                         float gainStep1, float gainStep2, float peak, bool clear,
                                         int32 unusedBits) QUIVRA_NONBLOCKING = 0;
    // 43
    virtual void floatToInt8Stereo(const float* left, const float* right, void* destination, int32 count,
                                   float endGainLeft, float endGainRight, float gainStepLeft,
                                   float gainStepRight, float* peakLeft, float* peakRight,
                                   bool clear) QUIVRA_NONBLOCKING = 0;
    // 44
    virtual void floatToUint8Stereo(const float* left, const float* right, void* destination, int32 count,
                                    float endGainLeft, float endGainRight, float gainStepLeft,
                                    float gainStepRight, float* peakLeft, float* peakRight,
                                    bool clear) QUIVRA_NONBLOCKING = 0;
    // 45
    virtual void floatToInt16Stereo(const float* left, const float* right, void* destination, int32 count,
                                    float endGainLeft, float endGainRight, float gainStepLeft,
                                    float gainStepRight, float* peakLeft, float* peakRight,
                                    bool clear) QUIVRA_NONBLOCKING = 0;
    // 46
    virtual void floatToInt16SwappedStereo(const float* left, const float* right, void* destination,
                                           int32 count, float endGainLeft, float endGainRight,
                                           float gainStepLeft, float gainStepRight, float* peakLeft,
                                           float* peakRight, bool clear) QUIVRA_NONBLOCKING = 0;
    // 47
    virtual void floatToInt24Stereo(const float* left, const float* right, void* destination, int32 count,
                                    float endGainLeft, float endGainRight, float gainStepLeft,
                                    float gainStepRight, float* peakLeft, float* peakRight,
                                    bool clear) QUIVRA_NONBLOCKING = 0;
    // 48
    virtual void floatToInt24SwappedStereo(const float* left, const float* right, void* destination,
                                           int32 count, float endGainLeft, float endGainRight,
                                           float gainStepLeft, float gainStepRight, float* peakLeft,
                                           float* peakRight, bool clear) QUIVRA_NONBLOCKING = 0;
    // 49
    virtual void floatToFloatStereo(const float* left, const float* right, void* destination, int32 count,
                                    float endGainLeft, float endGainRight, float gainStepLeft,
                                    float gainStepRight, float* peakLeft, float* peakRight,
                                    bool clear) QUIVRA_NONBLOCKING = 0;
    // 50
    virtual void floatToFloatSwappedStereo(const float* left, const float* right, void* destination,
                                           int32 count, float endGainLeft, float endGainRight,
                                           float gainStepLeft, float gainStepRight, float* peakLeft,
                                           float* peakRight, bool clear) QUIVRA_NONBLOCKING = 0;
    // 51
    virtual float floatMixToFloat(const float* source1, const float* source2, void* destination, int32 count,
                                  float endGain1, float endGain2, float gainStep1, float gainStep2,
                                  float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 52
    virtual float floatMixToFloatSwapped(const float* source1, const float* source2, void* destination,
                                         int32 count, float endGain1, float endGain2, float gainStep1,
                                         float gainStep2, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 53
    virtual float floatToFloatUnclipped(const float* source, void* destination, int32 count, float endGain,
                                        float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING = 0;
    // 54
    virtual float floatToFloatSwappedUnclipped(const float* source, void* destination, int32 count,
                                               float endGain, float gainStep, float peak,
                                               bool clear) QUIVRA_NONBLOCKING = 0;
    // The object of the converter's module slot, or the built-in generic one
    // while the slot is empty.
    static IntFloatConverter& instance() QUIVRA_NONBLOCKING;

protected:
    // Protected, so a converter cannot be deleted through a pointer to this interface. It is not
    // declared virtual either: a virtual destructor would take room in the method table, whose
    // positions are fixed.
    ~IntFloatConverter() = default;
};

// Built-in implementation, used while no other object fills the module slot. It declares no data
// members, and each routine works on its arguments alone. The three BaseModule overrides stand
// without QUIVRA_NONBLOCKING, as does the shuffle switch, whereas each conversion repeats the mark
// from the interface; keep the two declarations alike when either changes.
class IntFloatConverterGeneric final : public IntFloatConverter
{
public:
    // Nothing to set up, so an object of this class can be made anywhere, for instance beside the
    // shared one.
    IntFloatConverterGeneric() = default;
    // Public here although the base keeps its own protected, which lets the object be a plain
    // static or local variable. As the class is final, no derived part can be missed when it is
    // destroyed.
    ~IntFloatConverterGeneric() = default;

    void release() override;
    // Answers the same value whether the byte shuffles are on or off, so it cannot be used to find
    // out which 24-bit reader is running.
    int32 getOptimisation() override { return 0; }
    // The 24-bit readers rearrange bytes with SSSE3 where the processor has
    // it; tests switch that off to reach the SSE2 readers. True when it is on.
    static bool useByteShuffles(bool on);
    int32 getReserved() override { return 0; }

    // With a full scale of 128, a byte of -64 becomes -0.5 at gain 1 and -1.0 at gain 2. The
    // lowest byte, -128, gives exactly -1.0, but the highest, 127, gives only 0.9921875.
    void int8ToFloat(const void* source, float* destination, int32 count,
                     float gain) QUIVRA_NONBLOCKING override;
    // Each channel has its own factor, so a balance can be applied while the pairs are split: the
    // pair 64, -32 with gains 1 and 2 gives 0.5 on the left and -0.5 on the right.
    void int8StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                           float gainRight) QUIVRA_NONBLOCKING override;
    // In this coding 128 is silence, and a byte counts by its distance from it: 192 stands for 64
    // / 128 = 0.5 and 0 for -1.0. The gain has to act on that distance, since scaling the raw byte
    // would add a constant offset to the signal.
    void uint8ToFloat(const void* source, float* destination, int32 count,
                      float gain) QUIVRA_NONBLOCKING override;
    // Both channels have their middle at 128, so a pair 128, 128 is silent whatever the two gains
    // are.
    void uint8StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight) QUIVRA_NONBLOCKING override;
    // At gain 1 the value 16384 becomes 0.5. A 16-bit value divided by a power of two is exact in
    // a float, so floatToInt16 with end gain 1 and step 0 gives back the same integers.
    void int16ToFloat(const void* source, float* destination, int32 count,
                      float gain) QUIVRA_NONBLOCKING override;
    // Splitting and scaling happen in one pass: at gains 1 the pair 16384, -8192 puts 0.5 in the
    // left block and -0.25 in the right one.
    void int16StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight) QUIVRA_NONBLOCKING override;
    // The two bytes of a sample must be exchanged before it is taken as a signed number. On a
    // little-endian processor the hex bytes 40 00 then read as 0x4000 = 16384, or 0.5 at gain 1;
    // int16ToFloat would see 0x0040 = 64 in them.
    void int16SwappedToFloat(const void* source, float* destination, int32 count,
                             float gain) QUIVRA_NONBLOCKING override;
    // The exchange stays inside each 16-bit sample, so left and right keep their places: the hex
    // bytes 40 00 E0 00 give 0.5 and -0.25 at gains 1.
    void int16SwappedStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight) QUIVRA_NONBLOCKING override;
    // Samples are three bytes long, so sample i starts at byte 3 x i and is in general not aligned
    // for a wider load. The top bit of the third byte is the sign and has to be extended: 0xC00000
    // is -4194304, which gives -0.5 at gain 1. The switch in useByteShuffles is static, hence
    // common to all objects, and a change to the SSSE3 reader needs its counterpart in the SSE2
    // one.
    void int24ToFloat(const void* source, float* destination, int32 count,
                      float gain) QUIVRA_NONBLOCKING override;
    // One pair takes six bytes, three for each channel. A 24-bit value fits the precision of a
    // float, so at gain 1 no bit of the sample is lost.
    void int24StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight) QUIVRA_NONBLOCKING override;
    // The byte that carries the sign comes first here: the hex bytes 40 00 00 stand for 0x400000 =
    // 4194304, or 0.5 at gain 1.
    void int24SwappedToFloat(const void* source, float* destination, int32 count,
                             float gain) QUIVRA_NONBLOCKING override;
    // Each group of three bytes is turned round by itself. Reversing all six bytes of a pair at
    // once would also exchange left and right.
    void int24SwappedStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight) QUIVRA_NONBLOCKING override;
    // `unusedBits` sets the full scale: 0 gives 2^31, 8 gives 2^23 as for 24-bit samples, and 16
    // gives 2^15 as for 16-bit ones. A count that is off by one changes the level by a factor of
    // two. A float holds 24 significant bits, so larger values are rounded: 16777217 turns into
    // 16777216 before scaling.
    void int32ToFloat(const void* source, float* destination, int32 count, float gain,
                      int32 unusedBits) QUIVRA_NONBLOCKING override;
    // One `unusedBits` holds for both channels, so they share the full scale and differ only in
    // their gains.
    void int32StereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight, int32 unusedBits) QUIVRA_NONBLOCKING override;
    // The four bytes are put in order before the word becomes a float. With no unused bits the hex
    // bytes 40 00 00 00 are 2^30, which over 2^31 gives 0.5 at gain 1.
    void int32SwappedToFloat(const void* source, float* destination, int32 count, float gain,
                             int32 unusedBits) QUIVRA_NONBLOCKING override;
    // Both words of a pair are reordered separately, then scaled with the full scale they share
    // and the gain of their own channel.
    void int32SwappedStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight, int32 unusedBits) QUIVRA_NONBLOCKING override;
    // The full scale is 1, so the factor is the gain itself. Samples beyond full scale survive:
    // 1.5 at gain 0.5 arrives as 0.75, where clipping first would have left 0.5.
    void floatToFloat(const void* source, float* destination, int32 count,
                      float gain) QUIVRA_NONBLOCKING override;
    // Splits the pairs without changing values when both gains are 1, and keeps anything beyond
    // full scale on either side.
    void floatStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                            float gainRight) QUIVRA_NONBLOCKING override;
    // The bytes have to be turned as raw bits, before they are used as a float, because the
    // unturned pattern is an unrelated number or even a NaN. The value 1.0 is stored here as the
    // hex bytes 3F 80 00 00.
    void floatSwappedToFloat(const void* source, float* destination, int32 count,
                             float gain) QUIVRA_NONBLOCKING override;
    // The four bytes of each float are reversed in place within the pair, so the first float still
    // belongs to the left channel.
    void floatSwappedStereoToFloat(const void* source, float* left, float* right, int32 count, float gainLeft,
                                   float gainRight) QUIVRA_NONBLOCKING override;
    // Four samples with end gain 1 and step 0.1 get the gains 0.7, 0.8, 0.9 and 1. If a scaled
    // sample is 1.5, then 1.0 is written, and a peak handed in as 0.8 is answered as 1.5. The
    // source is declared const, yet `clear` zeroes it: the block must then be writable, and its
    // samples are gone after the call.
    float floatToFloatClipped(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override;
    // Clipping and the peak need the number in native order, so the bytes are exchanged last, just
    // before the store.
    float floatToFloatSwappedClipped(const float* source, void* destination, int32 count, float endGain,
                                     float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override;
    // It is the sum that is clipped, not each source: 0.8 at gain 1 plus 0.6 at gain 0.5 makes
    // 1.1, written as 1.0. One peak is handed in and answered for the mix rather than one for each
    // source. With `clear` both source blocks are zeroed.
    float floatMixToFloatClipped(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING override;
    // Scaling, adding and clipping come first and the exchange of bytes last, since a swapped
    // pattern can no longer be added or compared as a float.
    float floatMixToFloatSwappedClipped(const float* source1, const float* source2, void* destination1,
                                        void* destination2, int32 count, float endGain1, float endGain2,
                                        float gainStep1, float gainStep2, float peak,
                                        bool clear) QUIVRA_NONBLOCKING override;
    // Truncation drops the fraction: 0.3 x 128 = 38.4 is written as 38. A sample of 1.0 would be
    // 128 and is clipped to 127, while -1.0 fits as -128.
    float floatToInt8(const float* source, void* destination, int32 count, float endGain, float gainStep,
                      float peak, bool clear) QUIVRA_NONBLOCKING override;
    // The sources are added as floats and truncated once. Two samples worth 38.75 steps each add
    // up to 77.5 and are written as 77; truncating them separately would give 38 + 38 = 76.
    float floatMixToInt8(const float* source1, const float* source2, void* destination1, void* destination2,
                         int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                         float peak, bool clear) QUIVRA_NONBLOCKING override;
    // A sample of 0.5 at gain 0.5 is 32 steps, written as 32 + 128 = 160. Were the offset added
    // before the gain, silence at gain 0.5 would land on 64 and a ramp would shift the whole
    // signal. Full scale, 1.0, comes to 256 and is clipped to 255.
    float floatToUint8(const float* source, void* destination, int32 count, float endGain, float gainStep,
                       float peak, bool clear) QUIVRA_NONBLOCKING override;
    // The offset belongs to the sum and is added once. Two silent sources give 128; an offset for
    // each source would give 256, outside the range.
    float floatMixToUint8(const float* source1, const float* source2, void* destination1, void* destination2,
                          int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                          float peak, bool clear) QUIVRA_NONBLOCKING override;
    // Rounding half away from zero treats both signs alike: 2.5 steps become 3 and -2.5 become -3.
    // The range is not symmetric, so 1.0, which would be 32768, is written as 32767 while -1.0
    // fits as -32768; the peak is still 1.0 in both cases.
    float floatToInt16(const float* source, void* destination, int32 count, float endGain, float gainStep,
                       float peak, bool clear) QUIVRA_NONBLOCKING override;
    // The integer is rounded and clipped first and its two bytes exchanged afterwards: 0.5 becomes
    // 0x4000, stored as the hex bytes 40 00.
    float floatToInt16Swapped(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override;
    // Rounding once, after the addition, keeps small signals: two samples of 0.4 steps add up to
    // 0.8 and are written as 1, whereas rounding each would give 0. Each source follows its own
    // ramp, so one can fade out while the other fades in.
    float floatMixToInt16(const float* source1, const float* source2, void* destination1, void* destination2,
                          int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                          float peak, bool clear) QUIVRA_NONBLOCKING override;
    // Both destinations receive the same swapped value, made from a sum that was clipped and
    // rounded in native order.
    float floatMixToInt16Swapped(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING override;
    // The range is -8388608 to 8388607, and three bytes are stored per sample. A four-byte store
    // would reach into the next sample and, for the last one, past the end of the block.
    float floatToInt24(const float* source, void* destination, int32 count, float endGain, float gainStep,
                       float peak, bool clear) QUIVRA_NONBLOCKING override;
    // Stores the most significant byte first on a little-endian processor: 0.5 becomes 0x400000,
    // written as the hex bytes 40 00 00.
    float floatToInt24Swapped(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override;
    // As in the 16-bit mix, the float sum is clipped and rounded once, so both destinations hold
    // identical bytes.
    float floatMixToInt24(const float* source1, const float* source2, void* destination1, void* destination2,
                          int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                          float peak, bool clear) QUIVRA_NONBLOCKING override;
    // The three bytes of the finished sum are turned round after rounding; turning the sources
    // beforehand would make the addition meaningless.
    float floatMixToInt24Swapped(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING override;
    // The full scale follows `unusedBits` as in int32ToFloat, so reading and writing with the same
    // count keep the level. With a count of 0 the upper limit is delicate: 2147483647 has no exact
    // float and rounds up to 2147483648, which no longer fits the word. The largest float below it
    // is 2147483520.
    float floatToInt32(const float* source, void* destination, int32 count, float endGain, float gainStep,
                       float peak, bool clear, int32 unusedBits) QUIVRA_NONBLOCKING override;
    // The word is complete, scaled and clipped, before its four bytes are reversed; at 0 unused
    // bits 0.5 is 2^30, stored as the hex bytes 40 00 00 00.
    float floatToInt32Swapped(const float* source, void* destination, int32 count, float endGain,
                              float gainStep, float peak, bool clear,
                              int32 unusedBits) QUIVRA_NONBLOCKING override;
    // One `unusedBits` serves both destinations, which therefore have to be of the same format.
    float floatMixToInt32(const float* source1, const float* source2, void* destination1, void* destination2,
                          int32 count, float endGain1, float endGain2, float gainStep1, float gainStep2,
                          float peak, bool clear, int32 unusedBits) QUIVRA_NONBLOCKING override;
    // Needs the same `unusedBits` for both destinations and the same byte order in them; a
    // destination of the other order takes a call of floatMixToInt32.
    float floatMixToInt32Swapped(const float* source1, const float* source2, void* destination1,
                                 void* destination2, int32 count, float endGain1, float endGain2,
                                 float gainStep1, float gainStep2, float peak, bool clear,
                                 int32 unusedBits) QUIVRA_NONBLOCKING override;
    // Two peaks cannot be answered as one return value, so each pointer supplies the running peak
    // of its channel and receives the new one. The ramps are independent as well: with three
    // samples, left at end gain 1 and step 0 stays at 1, while right at end gain 0 and step -0.1
    // falls through 0.2 and 0.1 to 0.
    void floatToInt8Stereo(const float* left, const float* right, void* destination, int32 count,
                           float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                           float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override;
    // Each channel gets the offset of 128 after its own gain, so one side can be faded out to a
    // steady 128 without moving the other.
    void floatToUint8Stereo(const float* left, const float* right, void* destination, int32 count,
                            float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                            float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override;
    // Left and right are clipped and rounded separately, so an overload on one side leaves the
    // samples and the peak of the other as they are.
    void floatToInt16Stereo(const float* left, const float* right, void* destination, int32 count,
                            float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                            float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override;
    // Bytes are exchanged within a sample only; a swap over the whole 32-bit pair would put the
    // right channel first.
    void floatToInt16SwappedStereo(const float* left, const float* right, void* destination, int32 count,
                                   float endGainLeft, float endGainRight, float gainStepLeft,
                                   float gainStepRight, float* peakLeft, float* peakRight,
                                   bool clear) QUIVRA_NONBLOCKING override;
    // Writes six bytes per pair. As in the other stereo writers, `clear` zeroes both the left and
    // the right block, so the two must be writable despite the const.
    void floatToInt24Stereo(const float* left, const float* right, void* destination, int32 count,
                            float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                            float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override;
    // Each three-byte sample is reversed by itself after rounding, and the left one still precedes
    // the right one in the pair.
    void floatToInt24SwappedStereo(const float* left, const float* right, void* destination, int32 count,
                                   float endGainLeft, float endGainRight, float gainStepLeft,
                                   float gainStepRight, float* peakLeft, float* peakRight,
                                   bool clear) QUIVRA_NONBLOCKING override;
    // The stereo writers cover 8, 16 and 24 bits and floats, but no 32-bit integers, which is why
    // none of them takes `unusedBits`.
    void floatToFloatStereo(const float* left, const float* right, void* destination, int32 count,
                            float endGainLeft, float endGainRight, float gainStepLeft, float gainStepRight,
                            float* peakLeft, float* peakRight, bool clear) QUIVRA_NONBLOCKING override;
    // The peaks are taken from the floats in native order; the reversed patterns are only stored.
    void floatToFloatSwappedStereo(const float* left, const float* right, void* destination, int32 count,
                                   float endGainLeft, float endGainRight, float gainStepLeft,
                                   float gainStepRight, float* peakLeft, float* peakRight,
                                   bool clear) QUIVRA_NONBLOCKING override;
    // Has a single destination, unlike the other mixes to floats, and still answers one peak for
    // the two sources.
    float floatMixToFloat(const float* source1, const float* source2, void* destination, int32 count,
                          float endGain1, float endGain2, float gainStep1, float gainStep2, float peak,
                          bool clear) QUIVRA_NONBLOCKING override;
    // Adds in native order and exchanges the bytes of the result on the way to its single
    // destination.
    float floatMixToFloatSwapped(const float* source1, const float* source2, void* destination, int32 count,
                                 float endGain1, float endGain2, float gainStep1, float gainStep2, float peak,
                                 bool clear) QUIVRA_NONBLOCKING override;
    // An exception to the clipping of the writers: a scaled sample of 1.5 is stored as 1.5, so
    // nothing is lost if a later stage lowers the level. An answered peak above 1 tells the caller
    // that the block goes beyond full scale.
    float floatToFloatUnclipped(const float* source, void* destination, int32 count, float endGain,
                                float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override;
    // Keeps values beyond full scale too; 1.5 is stored as the hex bytes 3F C0 00 00 on a
    // little-endian processor.
    float floatToFloatSwappedUnclipped(const float* source, void* destination, int32 count, float endGain,
                                       float gainStep, float peak, bool clear) QUIVRA_NONBLOCKING override;
};
