/*
 * Computes the combined magnitude response of a channel EQ on demand and turns bursts of parameter
 * changes into single notices. The constructor subscribes to the device, to its band and bypass
 * values and to the idle pass; update sets a flag, and notify passes it on at the next "Idle"
 * message. A listener can then call getCurve, which reads the live values and multiplies the
 * responses of the bands that are on. Once detach has cleared the device pointer, getCurve answers
 * kResultFalse.
 */
#include "audio/channels/eq/qebeqgraphic.h"

#include "audio/channels/qebctrleq.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/object/iids.h"
#include "gui/controller/ucontroller.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>

constinit const Veltraxon::FUID Veltraxon::IQEBEQGraphic::iid = Veltraxon::kIQEBEQGraphicIid;

namespace
{

const bool eqGraphicRegistered =
    (FHostClasses::addRegistrar(
         [] { FHostClasses::registerClass(Veltraxon::kIQEBEQGraphicIid, &QebEqGraphic::createUnbound); }),
     true);

constexpr double kEqGraphicFallbackRate = 44100.0;

} // namespace

QebEqGraphic::QebEqGraphic(QebCtrlEQ* eq) : device(eq)
{
    // These limits repeat the ranges that getGainRange and getQualityRange report and the scaling
    // getCurve applies to normalized values, so the three places change together.
    designer.setSampleRate(kEqGraphicFallbackRate);
    designer.setMinQ(0.33);
    designer.setQScale(36.0);
    designer.setMinGain(-24.0);
    designer.setMaxGain(24.0);
    if (!device) return;
    device->addDependent(this);
    watched = parametersOf(device);
    for (UValue* value : watched)
        value->addDependent(this);
    UController::instance().addIdleClient(this);
}

QebEqGraphic::~QebEqGraphic()
{
    UController::instance().removeIdleClient(this);
    if (device) detach();
}

Veltraxon::FUnknown* QebEqGraphic::createUnbound()
{
    auto* graphic = new QebEqGraphic(nullptr);
    // The cast picks one of the two bases, so the caller receives a pointer to the IQEBEQGraphic
    // part of the object.
    return static_cast<Veltraxon::IQEBEQGraphic*>(graphic);
}

Veltraxon::tresult QebEqGraphic::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::IQEBEQGraphic::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IQEBEQGraphic*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

std::vector<UValue*> QebEqGraphic::parametersOf(QebCtrlEQ* eq) const
{
    std::vector<UValue*> values;
    for (int32 b = 0; b < 4; ++b)
    {
        values.push_back(&eq->getBandOn(b));
        values.push_back(&eq->getBandGain(b));
        values.push_back(&eq->getBandFreq(b));
        values.push_back(&eq->getBandQ(b));
        values.push_back(&eq->getBandType(b));
    }
    values.push_back(&eq->getBypassValue());
    return values;
}

void QebEqGraphic::detach()
{
    // Values that went away earlier have left the list through update, so the loop does not touch
    // them. The device pointer is cleared last because removeDependent still needs it.
    for (UValue* value : watched)
        value->removeDependent(this);
    watched.clear();
    device->removeDependent(this);
    device = nullptr;
}

Veltraxon::tresult QebEqGraphic::getPointCount(int32& count)
{
    count = pointCount;
    return Veltraxon::kResultOk;
}

Veltraxon::tresult QebEqGraphic::getGainRange(float& minimum, float& maximum)
{
    minimum = -24.0f;
    maximum = 24.0f;
    return Veltraxon::kResultOk;
}

Veltraxon::tresult QebEqGraphic::getFrequencyRange(float& minimum, float& maximum)
{
    minimum = kLowestFrequency;
    maximum = kHighestFrequency;
    return Veltraxon::kResultOk;
}

Veltraxon::tresult QebEqGraphic::getQualityRange(float& minimum, float& maximum)
{
    minimum = 0.33f;
    maximum = 36.0f;
    return Veltraxon::kResultOk;
}

Veltraxon::tresult QebEqGraphic::getCurve(int32 count, float* values)
{
    if (!values || !device) return Veltraxon::kResultFalse;
    // A fresh object asked for no points has nothing to compute.
    if (count == 0 && pointCount == 0) return Veltraxon::kResultOk;
    // One point has no spacing and the designer computes no response for it:
    // it is refused like an empty or negative count, and nothing is written.
    if (count < 2)
    {
        pointCount = 0;
        response.clear();
        response.shrink_to_fit();
        return Veltraxon::kResultFalse;
    }
    if (count != pointCount)
    {
        pointCount = count;
        // A new array while the old one still exists, so a caller never gets
        // the old storage back under a new count.
        std::vector<std::complex<double>>(static_cast<std::size_t>(count)).swap(response);
    }

    std::vector<double> product(static_cast<std::size_t>(count), 1.0);
    TGTransport* transport = TGTransport::getGlobal();
    double rate = transport ? transport->getSampleRate() : 0.0;
    // The negated test catches a NaN rate as well as zero and negative ones.
    if (!(rate > 0.0)) rate = kEqGraphicFallbackRate;
    const float nyquist = static_cast<float>(rate / 2.0);
    designer.setSampleRate(rate);
    for (int32 b = 0; b < 4; ++b)
    {
        if (device->getBandOn(b).getValue() == 0) continue;
        // A band above half the sample rate is computed at Nyquist: at 44100 Hz, a band at 24000
        // Hz is taken as 22050 Hz.
        const float frequency = std::min(device->getBandFreq(b).getHz(), nyquist);
        // Normalized 0.5 is 0 dB, and 0.75 is (0.75 - 0.5) * 2 * 24 = 12 dB.
        const double gainDb = (device->getBandGain(b).getNormalized() - 0.5) * 2.0 * 24.0;
        // Q is handed over as a fraction of 36: normalized 0 gives 0.33 / 36, about 0.009, and
        // normalized 1 gives 36 / 36 = 1.
        const double q = (device->getBandQ(b).getNormalized() * 35.67 + 0.33) / 36.0;
        designer.setParameters(device->getBandType(b).getFilterCode(), frequency, static_cast<float>(gainDb),
                               static_cast<float>(q));
        double smallest = 0.0;
        double largest = 0.0;
        designer.evaluateCurve(response.data(), kLowestFrequency, kHighestFrequency, count, smallest,
                               largest);
        // Filters in series multiply their magnitudes. The product starts at 1, so with no band on
        // the curve is flat at 0.
        for (int32 k = 0; k < count; ++k)
            product[static_cast<std::size_t>(k)] *= std::abs(response[static_cast<std::size_t>(k)]);
    }
    // A product of about 3.98, which is 12 dB, gives 0.6 * 0.8333333 = 0.5, so the values 1 and -1
    // stand for 24 dB up and down.
    for (int32 k = 0; k < count; ++k)
        values[k] = static_cast<float>(std::log10(product[static_cast<std::size_t>(k)]) * kLevelScale);
    return Veltraxon::kResultOk;
}

void QebEqGraphic::update(CmObject* sender, int32 code)
{
    if (!device) return;
    if (sender == device)
    {
        if (code == UValue::kDestroyed) detach();
        return;
    }
    if (code == UValue::kChanged) dirty = true;
    if (code == UValue::kDestroyed)
        watched.erase(std::remove(watched.begin(), watched.end(), sender), watched.end());
}

bool QebEqGraphic::notify(FMessage& message)
{
    if (!message.isMessage("Idle")) return false;
    if (dirty)
    {
        // Cleared before the notice goes out, so a change made by a listener during the call marks
        // the curve again for the next idle pass.
        dirty = false;
        changed(UValue::kChanged);
    }
    return true;
}
