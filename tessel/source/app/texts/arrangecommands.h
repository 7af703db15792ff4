#pragma once
// The project window's default command table: the commands of the "File",
// "Edit", "Project", "Navigate", "Zoom" and "Transport" categories with their
// default keys. The arrange controller's start-up registers it with the
// command manager; a command listed twice gets a second default key.

#include "base/object/ftypes.h"

struct GCommandEntry;

namespace ArrangeCommands
{
const GCommandEntry* getTable();
int32 countCommands();
} // namespace ArrangeCommands
