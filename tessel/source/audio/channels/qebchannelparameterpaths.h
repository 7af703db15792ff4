#pragma once
// The fixed table that links a mixer channel's parameter tags with the path
// texts by which remote descriptions address them ("eqs/band2:gain"), and the
// computed paths of insert plug-in parameters ("inserts/slot3:[Tag:4201]").
// Rows without a tag of their own carry kNoTag and are reached by index.

#include "base/strings/vstring.h"

namespace QebChannelParameterPaths
{

constexpr int32 kNoTag = 2147483647;
constexpr int32 kRowCount = 98;

// Index 0 to 97: the row's path; 98 to 4193: an insert parameter path. False
// (the string untouched) for any other index.
bool getChannelParameterPath(int32 index, Veltraxon::String& out);
// Tags 6000 to 10095 name insert parameters; else the first row with the
// tag. False when none.
bool findChannelParameterPath(int32 tag, Veltraxon::String& out);
// The row's tag; kNoTag out of range.
int32 tagAt(int32 index);

} // namespace QebChannelParameterPaths

using QebChannelParameterPaths::findChannelParameterPath;
using QebChannelParameterPaths::getChannelParameterPath;
