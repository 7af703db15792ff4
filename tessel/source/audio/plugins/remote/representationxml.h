#pragma once
// The line writer of the representation file: UTF-8, one tab per level,
// every line ended by a carriage return alone.

#include "base/object/ftypes.h"

#include <string>

namespace Veltraxon
{
class ConstString;
class IBStream;
class String;
} // namespace Veltraxon

namespace RepresentationXml
{

// The file numbers a parameter by its tag less this base.
constexpr int32 kTagBase = 4201;

// The text of UTF-8 bytes; empty for none.
Veltraxon::String fromUtf8Text(const char8* text);

// ` name="value"`, the value escaped.
void appendAttribute(std::string& out, const char8* name, const char8* value);
void appendAttribute(std::string& out, const char8* name, const Veltraxon::ConstString& value);
void appendAttribute(std::string& out, const char8* name, int32 value);
// "%f" in the C locale.
void appendAttribute(std::string& out, const char8* name, double value);
// `indent` tabs, the text and a carriage return; false when the write failed.
bool writeLine(Veltraxon::IBStream* stream, int32 indent, const std::string& text);

} // namespace RepresentationXml
