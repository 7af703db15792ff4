#pragma once
// Stands in for the channel EQ device until the mixer channels provide it:
// its table of default bands, which the EQ operator reads when it resets, its
// "bypass" value, and the forwarding of every parameter change to the EQ
// operator it holds.

#include "base/guistubs/uvalue.h"
#include "base/object/cmobject.h"

class QebOpEQ;

class QebCtrlEQ : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(QebCtrlEQ, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kBypassTag = 4099;

    // Takes a reference to the operator (null allowed).
    explicit QebCtrlEQ(QebOpEQ* op = nullptr);
    QebCtrlEQ(const QebCtrlEQ&) = delete;
    QebCtrlEQ& operator=(const QebCtrlEQ&) = delete;
    ~QebCtrlEQ() override;

    QebOpEQ* getOperator() const { return op; }
    // The operator's `setEqParameter` (value, tag), then `updateBands`.
    void setParameter(float value, int32 tag);
    UValue& getBypassValue() { return bypass; }

    struct DefaultBand
    {
        int32 type;
        bool enabled;
        float gain;
        float frequency;
        // Normalised Q (the band's width).
        float q;
    };

    // Low shelf, two peaks (the upper one off) and a high shelf, all flat.
    static constexpr DefaultBand kDefaultBands[4] = {
        {3, true, 0.0f, 250.0f, 0.0f},
        {1, true, 0.0f, 800.0f, 0.018783291801810265f},
        {1, false, 0.0f, 2000.0f, 0.018783291801810265f},
        {2, true, 0.0f, 3000.0f, 0.0f},
    };

private:
    QebOpEQ* op = nullptr;
    UValue bypass;
};
