#pragma once
// Byte counts as people read them: whole bytes up to 1024, then KB, MB or GB
// with two decimals. GB is the largest unit, so a terabyte reads "1024.00 GB".

#include "base/strings/vstring.h"

// Writes `bytes` into `text` (replacing what it held), with the translated
// unit names "Bytes", "KB", "MB" and "GB".
void formatByteCount(double bytes, Veltraxon::String& text);
