// The EQ curve object: its interface, the curve against scipy's freqz of the
// same band coefficients, the Nyquist limit, the array's life, the coalesced
// change notice and what is left after the EQ goes away.

#include "audio/channels/eq/qebeqgraphic.h"
#include "audio/channels/qebctrleq.h"

#include "base/notify/fdependencies.h"
#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"
#include "gui/controller/ucontroller.h"
#include "testsupport/testsupport.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{

// Counts the change notices a curve sends its dependents.
class EqGraphicListener : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 code) override
    {
        if (code == UValue::kChanged) ++changes;
    }
    int32 changes = 0;
};

class EqGraphicTest : public ::testing::Test
{
protected:
    EqGraphicTest()
    {
        QEBFreqValue::setCubeRootMode(false);
        transport = new TGTransport;
        transport->setSampleRate(44100.0);
        eq = new QebCtrlEQ;
        eq->reset();
    }
    ~EqGraphicTest() override
    {
        if (eq) eq->releaseRef();
        FDependencies::instance()->flushDeferred(transport);
        transport->releaseRef();
        QEBFreqValue::setCubeRootMode(false);
    }

    QebEqGraphic* query()
    {
        void* face = nullptr;
        EXPECT_EQ(eq->queryInterface(Veltraxon::IQEBEQGraphic::iid, &face), Veltraxon::kResultOk);
        auto* graphic = static_cast<Veltraxon::IQEBEQGraphic*>(face);
        return static_cast<QebEqGraphic*>(graphic);
    }

    void setBand(int32 band, bool on, int32 typeIndex, float hz, double gainDb, double qNormalized)
    {
        eq->getBandOn(band).setValue(on ? 1 : 0);
        eq->getBandType(band).setValue(typeIndex);
        eq->getBandFreq(band).setHz(hz);
        eq->getBandGain(band).setNormalized(static_cast<float>((gainDb + 24.0) / 48.0));
        eq->getBandQ(band).setNormalized(static_cast<float>(qNormalized));
    }

    TGTransport* transport = nullptr;
    QebCtrlEQ* eq = nullptr;
};

// Reads blocks "eq <rate> <n> <bands>", then per band "b <b0> <b1> <b2> <a1>
// <a2>", then n lines of our values; composes log10 of the product of
// freqz's magnitudes at 20 * 1000^(k / (n - 1)) times 0.8333333 and exits 1
// at the first value further than 1e-6 from ours.
const char* const kEqGraphicOracle = R"PY(
import sys
import numpy as np
from scipy.signal import freqz

lines = open(sys.argv[1]).read().split('\n')
i = 0
curves = 0
ok = True
while i < len(lines):
    parts = lines[i].split()
    i += 1
    if not parts or parts[0] != 'eq':
        continue
    rate, n, bands = float(parts[1]), int(parts[2]), int(parts[3])
    f = 20.0 * 1000.0 ** (np.arange(n) / (n - 1))
    product = np.ones(n)
    for _ in range(bands):
        c = [float(x) for x in lines[i].split()[1:]]
        i += 1
        _, h = freqz([c[0], c[1], c[2]], [1.0, c[3], c[4]], worN=f, fs=rate)
        product *= np.abs(h)
    reference = np.log10(product) * 0.8333333
    ours = np.array([float(lines[i + k]) for k in range(n)])
    i += n
    bad = np.abs(ours - reference) > 1e-6
    if bad.any():
        k = int(np.argmax(bad))
        print('curve', curves, 'point', k, 'at', f[k], 'Hz: ours', ours[k], 'reference', reference[k])
        ok = False
    curves += 1
if curves < 8:
    raise SystemExit('too few curves')
sys.exit(0 if ok else 1)
)PY";

} // namespace

TEST_F(EqGraphicTest, InterfaceIdentifierRangesAndCreation)
{
    char text[33] = {};
    Veltraxon::IQEBEQGraphic::iid.toString(text);
    EXPECT_STREQ(text, "569E89F9BB984BFFB4109E38EF8A50EC");

    // Each query is a curve of its own, bound to the EQ.
    QebEqGraphic* first = query();
    QebEqGraphic* second = query();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getDevice(), eq);
    void* again = nullptr;
    EXPECT_EQ(first->queryInterface(Veltraxon::IQEBEQGraphic::iid, &again), Veltraxon::kResultOk);
    EXPECT_EQ(again, static_cast<Veltraxon::IQEBEQGraphic*>(first));
    first->release();

    float low = 0, high = 0;
    EXPECT_EQ(first->getGainRange(low, high), Veltraxon::kResultOk);
    EXPECT_EQ(low, -24.0f);
    EXPECT_EQ(high, 24.0f);
    EXPECT_EQ(first->getFrequencyRange(low, high), Veltraxon::kResultOk);
    EXPECT_EQ(low, 20.0f);
    EXPECT_EQ(high, 20000.0f);
    EXPECT_EQ(first->getQualityRange(low, high), Veltraxon::kResultOk);
    EXPECT_FLOAT_EQ(low, 0.33f);
    EXPECT_EQ(high, 36.0f);
    first->release();
    second->release();

    // The host class is an unbound curve: ranges and count, never a curve.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* unknown = FHostClasses::getInstance(Veltraxon::kIQEBEQGraphicIid);
    ASSERT_NE(unknown, nullptr);
    void* face = nullptr;
    ASSERT_EQ(unknown->queryInterface(Veltraxon::IQEBEQGraphic::iid, &face), Veltraxon::kResultOk);
    auto* unbound = static_cast<Veltraxon::IQEBEQGraphic*>(face);
    float values[4] = {7, 7, 7, 7};
    EXPECT_EQ(unbound->getCurve(4, values), Veltraxon::kResultFalse);
    EXPECT_EQ(values[0], 7.0f);
    int32 count = -1;
    EXPECT_EQ(unbound->getPointCount(count), Veltraxon::kResultOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(unbound->getGainRange(low, high), Veltraxon::kResultOk);
    unbound->release();
    unknown->release();
}

TEST_F(EqGraphicTest, CurveAgreesWithScipyFreqz)
{
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 with python3-scipy is needed";
    QuivraTesting::TempFolder folder("quivra-eqgraphic");
    std::ofstream(folder.at("oracle.py")) << kEqGraphicOracle;
    std::ostringstream out;
    out.precision(17);

    struct Band
    {
        bool on;
        int32 typeIndex;
        float hz;
        double gainDb;
        double q;
    };
    struct Case
    {
        double rate;
        int32 points;
        Band bands[4];
    };
    // Boosts and cuts off the middle, every type index of each band
    // position, narrow and wide Q, bands off, a band above Nyquist at
    // 32 kHz, gains beyond what +-24 dB maps to, and the smallest count.
    const Case cases[] = {
        {44100.0,
         97,
         {{true, 0, 250, 6, 0}, {true, 0, 800, -9, 0.3}, {false, 0, 2000, 3, 0.5}, {true, 0, 3000, 4, 0}}},
        {44100.0,
         200,
         {{true, 1, 120, 12, 0.1},
          {true, 0, 1500, 18, 0.9},
          {true, 0, 5000, -18, 0.02},
          {true, 1, 9000, -6, 0.4}}},
        {48000.0,
         2,
         {{true, 2, 60, -12, 0.5},
          {false, 0, 900, 3, 0.5},
          {false, 0, 2000, 3, 0.5},
          {true, 2, 12000, 8, 0.6}}},
        {32000.0,
         301,
         {{true, 0, 300, 3, 0.2},
          {true, 0, 700, 24, 1.0},
          {true, 0, 11000, -24, 0.05},
          {true, 0, 20000, 9, 0.3}}},
        {96000.0,
         64,
         {{false, 0, 250, 6, 0}, {false, 0, 800, -9, 0.3}, {false, 0, 2000, 3, 0.5}, {false, 0, 3000, 4, 0}}},
        {44100.0,
         513,
         {{true, 1, 40, 24, 0.8},
          {true, 0, 110, 24, 0.8},
          {true, 0, 130, 24, 0.8},
          {true, 1, 16000, -24, 0.0}}},
        {22050.0,
         33,
         {{true, 2, 500, -3, 0.3},
          {true, 0, 4000, 10, 0.7},
          {true, 0, 10000, 5, 0.25},
          {true, 2, 15000, 2, 0.9}}},
        {44100.0,
         3,
         {{true, 0, 1000, 0, 0.5},
          {true, 0, 1000, 0, 0.5},
          {true, 0, 1000, 0, 0.5},
          {true, 0, 1000, 0, 0.5}}},
    };
    for (const Case& c : cases)
    {
        transport->setSampleRate(c.rate);
        for (int32 b = 0; b < 4; ++b)
            setBand(b, c.bands[b].on, c.bands[b].typeIndex, c.bands[b].hz, c.bands[b].gainDb, c.bands[b].q);
        QebEqGraphic* graphic = query();
        std::vector<float> values(static_cast<std::size_t>(c.points), 99.0f);
        ASSERT_EQ(graphic->getCurve(c.points, values.data()), Veltraxon::kResultOk);
        graphic->release();

        // The coefficients as the engine's band filter designs them from the
        // device's values, with the band frequency limited to Nyquist.
        std::ostringstream bands;
        bands.precision(17);
        int32 active = 0;
        for (int32 b = 0; b < 4; ++b)
        {
            if (eq->getBandOn(b).getValue() == 0) continue;
            MEqFilter filter(2, 2);
            filter.setMinQ(0.33);
            filter.setQScale(36.0);
            filter.setMinGain(-24.0);
            filter.setMaxGain(24.0);
            filter.setSampleRate(c.rate);
            const float hz = std::min(eq->getBandFreq(b).getHz(), static_cast<float>(c.rate / 2));
            filter.setParameters(eq->getBandType(b).getFilterCode(), hz,
                                 static_cast<float>(eq->getBandGain(b).getNormalized() * 48.0 - 24.0),
                                 static_cast<float>((eq->getBandQ(b).getNormalized() * 35.67 + 0.33) / 36.0));
            bands << "b " << filter.b0() << " " << filter.b1() << " " << filter.b2() << " " << filter.a1()
                  << " " << filter.a2() << "\n";
            ++active;
        }
        out << "eq " << c.rate << " " << c.points << " " << active << "\n" << bands.str();
        for (float v : values)
            out << v << "\n";
    }
    std::ofstream(folder.at("curves.txt")) << out.str();
    const std::string command =
        "/usr/bin/python3 '" + folder.at("oracle.py") + "' '" + folder.at("curves.txt") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "freqz disagrees, or scipy is missing";
}

TEST_F(EqGraphicTest, BandsOffGiveZeroAndBandsAboveNyquistAreComputedThere)
{
    for (int32 b = 0; b < 4; ++b)
        eq->getBandOn(b).setValue(0);
    QebEqGraphic* graphic = query();
    std::vector<float> values(50, 5.0f);
    ASSERT_EQ(graphic->getCurve(50, values.data()), Veltraxon::kResultOk);
    for (float v : values)
        EXPECT_EQ(v, 0.0f);

    // At 32 kHz a peak set to 20 kHz sits at 16 kHz: the same curve as one
    // set there (a peak at Nyquist is flat), while one below it is not.
    transport->setSampleRate(32000.0);
    setBand(1, true, 0, 20000.0f, 12.0, 0.4);
    std::vector<float> above(120), at(120);
    ASSERT_EQ(graphic->getCurve(120, above.data()), Veltraxon::kResultOk);
    eq->getBandFreq(1).setHz(16000.0f);
    ASSERT_EQ(graphic->getCurve(120, at.data()), Veltraxon::kResultOk);
    EXPECT_EQ(above, at);
    eq->getBandFreq(1).setHz(15000.0f);
    std::vector<float> below(120);
    ASSERT_EQ(graphic->getCurve(120, below.data()), Veltraxon::kResultOk);
    EXPECT_GT(below[110], 0.05f);
    graphic->release();
}

TEST_F(EqGraphicTest, PointCountAndArrayLife)
{
    float values[8] = {};
    {
        // A fresh object asked for nothing answers ok and writes nothing.
        QebEqGraphic* fresh = query();
        float untouched[2] = {3, 3};
        EXPECT_EQ(fresh->getCurve(0, untouched), Veltraxon::kResultOk);
        EXPECT_EQ(untouched[0], 3.0f);
        EXPECT_EQ(fresh->getCurve(4, nullptr), Veltraxon::kResultFalse);
        int32 count = -1;
        fresh->getPointCount(count);
        EXPECT_EQ(count, 0);
        fresh->release();
    }
    QebEqGraphic* graphic = query();
    ASSERT_EQ(graphic->getCurve(5, values), Veltraxon::kResultOk);
    const std::complex<double>* array = graphic->getResponse();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(graphic->getCurve(5, values), Veltraxon::kResultOk);
    EXPECT_EQ(graphic->getResponse(), array);
    ASSERT_EQ(graphic->getCurve(7, values), Veltraxon::kResultOk);
    EXPECT_NE(graphic->getResponse(), array);
    int32 count = 0;
    graphic->getPointCount(count);
    EXPECT_EQ(count, 7);

    // Zero, negative and single-point requests after a curve are refused,
    // write nothing and leave no count behind.
    for (int32 refused : {0, -3, 1})
    {
        ASSERT_EQ(graphic->getCurve(5, values), Veltraxon::kResultOk);
        float untouched[2] = {3, 3};
        EXPECT_EQ(graphic->getCurve(refused, untouched), Veltraxon::kResultFalse) << refused;
        EXPECT_EQ(untouched[0], 3.0f) << refused;
        graphic->getPointCount(count);
        EXPECT_EQ(count, 0) << refused;
        EXPECT_EQ(graphic->getResponse(), nullptr) << refused;
    }
    graphic->release();
}

TEST_F(EqGraphicTest, ChangesBeforeIdleGiveOneNotice)
{
    QebEqGraphic* graphic = query();
    EqGraphicListener listener;
    graphic->addDependent(&listener);
    ASSERT_TRUE(UController::instance().isIdleClient(graphic));

    UController::instance().idle();
    EXPECT_EQ(listener.changes, 0) << "nothing changed";

    // Gain, frequency, Q, type, on and bypass of different bands.
    eq->getBandGain(0).setNormalized(0.7f);
    eq->getBandFreq(1).setHz(1234.0f);
    eq->getBandQ(2).setNormalized(0.6f);
    eq->getBandType(3).setValue(1);
    eq->getBandOn(2).setValue(1);
    eq->getBypassValue().setValue(1);
    EXPECT_EQ(listener.changes, 0) << "nothing is told before the idle pass";
    UController::instance().idle();
    EXPECT_EQ(listener.changes, 1);
    UController::instance().idle();
    EXPECT_EQ(listener.changes, 1);

    // The device's own change notices are not band changes.
    eq->changed(UValue::kChanged);
    UController::instance().idle();
    EXPECT_EQ(listener.changes, 1);

    graphic->removeDependent(&listener);
    graphic->release();
    EXPECT_FALSE(UController::instance().isIdleClient(graphic));
}

TEST_F(EqGraphicTest, TheEqGoingAwayDetachesTheCurve)
{
    QebEqGraphic* graphic = query();
    EqGraphicListener listener;
    graphic->addDependent(&listener);
    float values[6] = {};
    ASSERT_EQ(graphic->getCurve(6, values), Veltraxon::kResultOk);

    // The going-away notice alone: the curve stops listening to the bands.
    eq->changed(UValue::kDestroyed);
    EXPECT_EQ(graphic->getDevice(), nullptr);
    EXPECT_EQ(graphic->getCurve(6, values), Veltraxon::kResultFalse);
    eq->getBandGain(0).setNormalized(0.9f);
    UController::instance().idle();
    EXPECT_EQ(listener.changes, 0);
    graphic->removeDependent(&listener);
    graphic->release();

    // The real end of a device with a curve still bound.
    QebEqGraphic* other = query();
    eq->releaseRef();
    eq = nullptr;
    EXPECT_EQ(other->getDevice(), nullptr);
    EXPECT_EQ(other->getCurve(6, values), Veltraxon::kResultFalse);
    UController::instance().idle();
    other->release();
}
