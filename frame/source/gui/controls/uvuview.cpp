#include "gui/controls/uvuview.h"

CM_IMPLEMENT_CLASS(UVuView, UView, 0);
