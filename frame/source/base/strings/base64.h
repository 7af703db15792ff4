#pragma once
// Base64 (RFC 4648, standard alphabet, "=" padding) of a string's 8-bit text,
// in place. The HTTP stream encodes proxy logins with it. Both directions keep
// to 7-bit text: a byte of 0x80 or above, on either side, is refused. A 16-bit
// string is first converted to its 8-bit form (system encoding) and stays 8-bit.

namespace Veltraxon
{

class String;

// Replaces the text by its encoding with padding; false, unchanged, when the
// text is empty or holds a byte of 0x80 or above.
bool encodeBase64(String& string);
// Replaces an encoded text by its bytes; false, unchanged, when the text is
// empty, not a multiple of 4 long, badly padded, holds a character outside the
// alphabet, or decodes to a byte of 0x80 or above.
bool decodeBase64(String& string);

} // namespace Veltraxon
