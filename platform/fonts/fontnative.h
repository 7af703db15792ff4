#pragma once
// The libraries behind the fonts layer, for its own sources only.

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
