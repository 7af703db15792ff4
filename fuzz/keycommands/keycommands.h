#pragma once
// What the key command harness and its seeds share: the commands a manager
// of the harness's own has registered before it reads, and the first byte
// that picks the reader.

#include "gui/commands/gcommandmanager.h"

namespace KeyCommandFuzzing
{

// The first byte of an input, modulo 3.
enum Form : int
{
    kBinary = 0,   // the factory file "Key Commands.bin"
    kSettings = 1, // the settings file "Key Commands", macros off
    kMacros = 2,   // the settings file with macros on
};

// Commands of three categories, some with keys of their own.
inline void registerCommands(GCommandManager& manager, bool withKeys)
{
    const UKeyCode none;
    auto key = [withKeys, none](char16 c, uint8 modifiers)
    { return withKeys ? UKeyCode(c, 0, modifiers) : none; };
    manager.addCommandWithKey("Edit", "Copy", key(u'c', UKeyCode::kCommand));
    manager.addCommandWithKey("Edit", "Paste", key(u'v', UKeyCode::kCommand));
    manager.addCommand("Edit", "Undo");
    manager.addCommandWithKey("Transport", "Start", key(u' ', 0));
    manager.addCommand("Transport", "Stop");
    manager.addCommandWithKey("Tool", "Next Tool", key(u'n', UKeyCode::kControl));
}

} // namespace KeyCommandFuzzing
