/*
 * Compares fractions and moves them through attribute lists as two exact 64-bit integers. Only
 * compare turns them into a quotient, so it can answer 0 for fractions that isEqual tells apart.
 */
#include "base/utilities/cmrational.h"

#include "base/archive/fattributes.h"

CM_IMPLEMENT_CLASS(CmRational, CmObject, 1);

bool CmRational::isEqual(const CmObject* other) const
{
    if (other && other->isA("CmRational"))
    {
        const auto* rational = static_cast<const CmRational*>(other);
        return rational->numerator == numerator && rational->denominator == denominator;
    }
    return CmObject::isEqual(other);
}

int32 CmRational::compare(const CmObject* other) const
{
    if (!other || !other->isA("CmRational")) return CmObject::compare(other);
    const auto* rational = static_cast<const CmRational*>(other);
    // Settles identical numbers before any division, so 0/0 against 0/0 answers 0 although its
    // quotient is not equal to itself.
    if (rational->numerator == numerator && rational->denominator == denominator) return 0;
    // Quotients as doubles: x/0 is infinite and 0/0 not a number, which is
    // neither equal to nor greater than anything.
    const double mine = static_cast<double>(numerator) / static_cast<double>(denominator);
    const double theirs =
        static_cast<double>(rational->numerator) / static_cast<double>(rational->denominator);
    if (mine == theirs) return 0;
    return mine > theirs ? 1 : -1;
}

bool CmRational::storeAttributes(FAttributes& attributes)
{
    attributes.setInt64("Numerator", numerator);
    attributes.setInt64("Denominator", denominator);
    return true;
}

bool CmRational::restoreAttributes(FAttributes& attributes)
{
    // Reads straight into the members, and the denominator is not asked for once the numerator is
    // missing.
    if (!attributes.getInt64("Numerator", numerator)) return false;
    return attributes.getInt64("Denominator", denominator);
}
