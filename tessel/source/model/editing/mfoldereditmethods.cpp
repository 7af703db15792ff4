#include "model/editing/mfoldereditmethods.h"

MFolderEditMethods& MFolderEditMethods::getFolderInstance()
{
    static MFolderEditMethods instance;
    return instance;
}

MFolderEditMethods& MFolderEditMethods::getSummaryInstance()
{
    static MFolderEditMethods instance;
    return instance;
}
