#pragma once
// PColorController, the colour sets of the open projects as the model asks
// them: one set per project root, made on first request and dropped with
// forgetRoot. The time views' colour-set manager grows it (stored sets,
// standard palettes); here a root's set starts empty.

#include "base/object/cmobject.h"

#include <map>

class MRoot;
class UColorSet;

class PColorController
{
public:
    static PColorController& instance();

    // The set of the root, made on first request; null for no root.
    UColorSet* getColorSet(MRoot* root);
    // Releases the root's set (the root is going away).
    void forgetRoot(MRoot* root);
    ~PColorController();

private:
    std::map<MRoot*, UColorSet*> sets;
};
