#pragma once
// PColorController, the colour sets of the open projects as the model asks
// them: one set per project root, made on first request and kept in the
// root's attribute list (never stored or copied), so it goes with the root.
// The time views' colour-set manager grows it (stored sets, standard
// palettes); here a root's set starts empty.

#include "base/object/ftypes.h"

class MRoot;
class UColorSet;

class PColorController
{
public:
    // The key of the root's set.
    static constexpr uint32 kColorSetId = 0x74655343; // 'CSet'

    static PColorController& instance();

    // The set of the root, made on first request; null for no root.
    UColorSet* getColorSet(MRoot* root);
    // Drops the root's set.
    void forgetRoot(MRoot* root);
};
