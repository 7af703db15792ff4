#include "midi/logical/mfolderopencommand.h"

#include "base/containers/cmcontainer.h"
#include "base/object/fclass.h"

CM_IMPLEMENT_CLASS(MFolderOpenCommand, MCommand, 0);

void MFolderOpenCommand::collectObjects(CmContainer* first, CmContainer* second)
{
    if (first && listener) first->add(listener);
    if (second && track) second->add(track);
}
