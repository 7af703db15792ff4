#pragma once
// Hands the info line the transport's edit mode (run at start-up as
// "MEventInfoControllerEditMode").

void installInfoLineEditMode();
