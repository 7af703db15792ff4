#pragma once
// Context menus assembled by the views themselves: the clicked view and each
// of its ancestors in turn receive "ContextMenu" ("Menu" the shared menu,
// "BaseView" the clicked view, "Window" its window, "Where" the click in the
// receiver's coordinates) and may add entries, nearest view first, with a
// separator between the groups of different views. A view answers 1 when it
// handled the request (no further views are asked), -1 to cancel (nothing is
// shown), anything else to pass it on to its parent.

class UMenu;
class UView;

// Assembles and shows the context menu of `view` (at the mouse, or at the
// view's top-left corner); true when a menu was shown or a view handled the
// request itself.
bool ViewPopupContextMenu(UView* view, bool atMouse);
// Shows a ready-made menu for a view at the mouse; true when it had entries.
bool ViewPopupMenu(UMenu* menu, UView* view);
