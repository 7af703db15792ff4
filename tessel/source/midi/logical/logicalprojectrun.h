#pragma once
// The run of a project preset of the logical editor (the command "Edit" /
// "Process Project Logical Editor"): the current preset of LogicalSettings
// goes over every track of the project, the objects on each track and what
// each part holds, and each track's automation lanes and their points, top
// down, as one edit of the project's history. An object the preset removes
// is not entered.

class GAction;
class MRoot;

class LogicalProjectRun
{
public:
    // Whether a run can go: a project and a current preset of the project
    // domain.
    static bool canRun(MRoot* root);
    // Runs the current preset; false when it cannot run. A run that changes
    // nothing records no step.
    static bool run(MRoot* root, GAction* action);
};
