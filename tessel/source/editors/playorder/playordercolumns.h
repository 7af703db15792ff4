#pragma once
// The column setups of the arranger editor's lists, kept in the preferences
// so that widths and order the user chose come back with the next view: one
// group per list and form (labeled or plain), written once with the
// default columns and read back and written again by each view.

#include "base/object/ftypes.h"

class UColumnList;

namespace PlayOrderColumns
{

constexpr int32 kVersion = -2;
constexpr const char8* kKey = "Columns";

// Stores `defaults` under the group unless a column list is stored there;
// takes over the caller's reference either way.
void storeDefault(const char8* group, UColumnList* defaults);
// A copy of the stored list (the caller's reference); null when none is
// stored or the pool is closed.
UColumnList* copyStored(const char8* group);
// A copy of `columns` replaces the stored list.
void storeCurrent(const char8* group, const UColumnList& columns);

} // namespace PlayOrderColumns
