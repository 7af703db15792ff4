#pragma once
// QebEqGraphic: the curve of a channel EQ for whoever holds the EQ device or
// asks the host for one. It watches the bands' parameters and the bypass and
// tells its own dependents at most once per "Idle" message that the curve
// changed, so a drag that moves a band many times between two idle passes
// costs one redraw. It keeps no reference to the device: the device's
// going-away notice detaches it, and from then on getCurve answers false.
//
// An object made through the host classes is unbound: it answers the ranges
// and the point count, never a curve.

#include "audio/channels/eq/iqebeqgraphic.h"
#include "audio/dsp/meqfilter.h"
#include "base/object/cmobject.h"

#include <complex>
#include <vector>

class QebCtrlEQ;
class UValue;

class QebEqGraphic : public CmObject, public Veltraxon::IQEBEQGraphic
{
    CM_DECLARE_CLASS_IDENTITY(QebEqGraphic, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr float kLowestFrequency = 20.0f;
    static constexpr float kHighestFrequency = 20000.0f;
    // log10 of a magnitude times this is its level in dB / 24.
    static constexpr double kLevelScale = 0.8333333;

    // Null: unbound.
    explicit QebEqGraphic(QebCtrlEQ* device);
    QebEqGraphic(const QebEqGraphic&) = delete;
    QebEqGraphic& operator=(const QebEqGraphic&) = delete;
    ~QebEqGraphic() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    Veltraxon::tresult getPointCount(int32& count) override;
    Veltraxon::tresult getGainRange(float& minimum, float& maximum) override;
    Veltraxon::tresult getFrequencyRange(float& minimum, float& maximum) override;
    Veltraxon::tresult getQualityRange(float& minimum, float& maximum) override;
    Veltraxon::tresult getCurve(int32 count, float* values) override;

    // Band changes mark the curve; the device's going-away notice detaches.
    void update(CmObject* sender, int32 code) override;
    // "Idle": one change notice when something changed since the last one.
    bool notify(FMessage& message) override;

    QebCtrlEQ* getDevice() const { return device; }
    // The response array (for the check that a second curve of the same
    // count re-uses it).
    const std::complex<double>* getResponse() const { return response.empty() ? nullptr : response.data(); }

    // The host class registered at start-up: a new unbound object.
    static Veltraxon::FUnknown* createUnbound();

private:
    // Every parameter the curve depends on, bands first, bypass last.
    std::vector<UValue*> parametersOf(QebCtrlEQ* eq) const;
    void detach();

    QebCtrlEQ* device = nullptr;
    int32 pointCount = 0;
    MEqFilter designer{2, 2};
    std::vector<std::complex<double>> response;
    // The parameters still alive: a device's values go before the device
    // announces its own end, and each one leaves this list as it goes.
    std::vector<UValue*> watched;
    bool dirty = false;
};
