#pragma once
// The key command editor's test skin, as the tests of its macro part name
// it: the macro part in that skin is 100 pixels high.

#include "frame/tests/gui/commands/keycommandeditorskin.h"

namespace KeyCommandMacroSkin
{

inline constexpr int kPartHeight = 100;
using KeyCommandEditorSkin::kAttributes;
using KeyCommandEditorSkin::kBody;

} // namespace KeyCommandMacroSkin
