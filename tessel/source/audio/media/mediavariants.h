#pragma once
// The number and text forms of attribute values that filters, value lists
// and the media database compare by.

#include "base/object/ftypes.h"

class Variant;
namespace Veltraxon
{
class String;
}

namespace WzMedia
{

// Integers as "%lld"; reals with 16 significant decimals in all (0.5 gives
// "0.5000000000000000", 250.0 fourteen decimals), never losing an integer
// digit; texts as they are. False (out unchanged) for what has no text form.
bool variantToString(Veltraxon::String& out, const Variant& value);
// Integers and reals as they are; an 8-bit text's leading number; a 16-bit
// text's first number found scanning forward; 0 for anything else.
double variantToDouble(const Variant& value);
// Reals truncated toward zero; an 8-bit text's leading 32-bit number; a
// 16-bit text's first number; 0 for anything else.
int64 variantToInt64(const Variant& value);

} // namespace WzMedia
