#include "midi/logical/mfolderopencommand.h"

#include "base/object/fclass.h"

CM_IMPLEMENT_CLASS(MFolderOpenCommand, MCommand, 0);
