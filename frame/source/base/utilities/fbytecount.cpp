/*
 * Divides a byte count by 1024 until it is at most 1024 or reaches GB, then formats it with the
 * translated unit.
 */
#include "base/utilities/fbytecount.h"

#include "base/strings/utranslator.h"

namespace
{

const UTranslatedString byteCountBytes(u"Bytes");
const UTranslatedString byteCountKilo(u"KB");
const UTranslatedString byteCountMega(u"MB");
const UTranslatedString byteCountGiga(u"GB");

} // namespace

void formatByteCount(double bytes, Veltraxon::String& text)
{
    if (bytes <= 1024.0)
    {
        text.printf(u"%d %s", static_cast<int32>(bytes), byteCountBytes.getText());
        return;
    }
    const UTranslatedString* const units[] = {&byteCountKilo, &byteCountMega, &byteCountGiga};
    double scaled = bytes / 1024.0;
    int32 unit = 0;
    // The test is strict, so 1048576 reads "1024.00 KB"; the limit of 2 keeps unit inside the
    // table.
    while (scaled > 1024.0 && unit < 2)
    {
        scaled /= 1024.0;
        ++unit;
    }
    text.printf(u"%.2f %s", scaled, units[unit]->getText());
}
