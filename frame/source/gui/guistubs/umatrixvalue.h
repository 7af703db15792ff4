#pragma once
// Stand-in for the matrix value of the tree and matrix view layer: the value
// a "matrix" element binds to. What the view builder needs of it: a new
// matrix definition for the view it builds, and the description of each
// column the element declares. The tree and matrix view layer grows it into
// the real class.

#include "base/values/uvalue.h"

#include <string>

class UBitmap;
class UMatrixDef;

class UMatrixValue : public UValue
{
    CM_DECLARE_CLASS_IDENTITY(UMatrixValue, UValue)

    UMatrixValue() = default;
    UMatrixValue(const UMatrixValue& other) = default;
    CmObject* clone() const override { return new UMatrixValue(*this); }

    // A new definition that the matrix view takes over; none here.
    virtual UMatrixDef* createMatrixDefinition() { return nullptr; }
    // One column of the element, in element order: its name, style flags,
    // alignment and, for a bitmap column, the bitmap it shows (not held).
    virtual void describeColumn(const std::string& /*name*/, int32 /*style*/, int32 /*justification*/,
                                UBitmap* /*bitmap*/)
    {
    }
};
