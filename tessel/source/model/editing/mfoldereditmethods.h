#pragma once
// The edit methods of folders: one instance serves every folder track, a
// second one every folder summary track.

#include "model/editing/meditmethods.h"

class MFolderEditMethods : public MEditMethods
{
public:
    static MFolderEditMethods& getFolderInstance();
    static MFolderEditMethods& getSummaryInstance();
};
