#include "base/components/fviewcomponent.h"

CM_IMPLEMENT_CLASS(FViewComponent, CmObject, 1);
