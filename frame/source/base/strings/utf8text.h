#pragma once
// UTF-8 and UTF-16 copies of framework strings, for the platform calls and
// wire formats that take bytes and for the standard library's wide texts.

#include <string>

namespace Veltraxon
{
class ConstString;
}

// False, with `result` empty, when the text cannot be converted.
bool toUtf8(const Veltraxon::ConstString& text, std::string& result);
// The text's UTF-8 bytes; empty when it cannot be converted.
std::string utf8Of(const Veltraxon::ConstString& text);
// The text as UTF-16; empty when it has none.
std::u16string utf16Of(const Veltraxon::ConstString& text);
