#pragma once
// CmRational, a fraction as a framework object: numerator and denominator are
// kept exactly as set (no normalisation, and nothing prevents a zero
// denominator), so that a ratio travels through containers and attribute lists
// without rounding. It does no arithmetic; users read the two numbers.

#include "base/object/cmobject.h"

class CmRational : public CmObject
{
    CM_DECLARE_CLASS(CmRational, CmObject)

    CmRational() = default;
    CmRational(int64 numerator, int64 denominator) : numerator(numerator), denominator(denominator) {}

    // Same two numbers: 1/2 and 2/4 differ. Other objects by identity.
    bool isEqual(const CmObject* other) const override;
    // By value of the quotients (1/2 and 2/4 compare 0); a quotient that is not
    // a number compares below everything but the same two numbers. Other
    // objects by address.
    int32 compare(const CmObject* other) const override;
    // "Numerator" and "Denominator" as 64-bit integers.
    bool storeAttributes(FAttributes& attributes) override;
    // False as soon as a key is missing; the numerator may already be set then.
    bool restoreAttributes(FAttributes& attributes) override;

    int64 getNumerator() const { return numerator; }
    int64 getDenominator() const { return denominator; }
    void setNumerator(int64 value) { numerator = value; }
    void setDenominator(int64 value) { denominator = value; }

private:
    int64 numerator = 0;
    int64 denominator = 1;
};
