#pragma once
// What follows an offline time stretch of an event's material: the event
// takes the stretched clip, its length and offset follow the stretch factor
// and its snap point moves with the material. The stretch processing puts
// this command into its macro (made by class name); when it runs it performs
// the follow-up commands and adds them to that macro, so the macro's undo
// takes them back. The command itself is not kept afterwards: a failed
// stretch marks it failed (the macro rolls back), a done one clears its
// undoable flag, so a redo of the macro never makes the follow-ups twice.

#include "model/commands/mcommand.h"

class MAudioEvent;
class MDataNode;
class MMacroCommand;
class PAudioClip;
class PAudioWork;

class PTimeStretchPostCommand : public MCommand
{
    CM_DECLARE_CLASS(PTimeStretchPostCommand, MCommand)

    PTimeStretchPostCommand() = default;
    // The macro is not held (it holds this command); the work and the new
    // clip are, the clip until the event takes it.
    PTimeStretchPostCommand(MMacroCommand* macro, PAudioWork* work, PAudioClip* newClip, MAudioEvent* event,
                            MDataNode* contextNode, bool moveStart, double newStart, double factor,
                            int32 newOffset);
    PTimeStretchPostCommand(const PTimeStretchPostCommand& other);
    PTimeStretchPostCommand& operator=(const PTimeStretchPostCommand&) = delete;
    ~PTimeStretchPostCommand() override;

    void doIt() override;

private:
    MMacroCommand* macro = nullptr;
    PAudioWork* work = nullptr;
    PAudioClip* newClip = nullptr;
    MAudioEvent* event = nullptr;
    MDataNode* contextNode = nullptr;
    bool moveStart = false;
    double newStart = 0.0;
    double factor = 1.0;
    int32 newOffset = 0;
};
