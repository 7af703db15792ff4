#include "midi/logical/lemenuselector.h"

#include "base/object/fclass.h"

CM_IMPLEMENT_CLASS(LeMenuSelector, CmObject, 0);
