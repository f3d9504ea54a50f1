#pragma once

// Whether a custom style draws the program; the file dialogs and the main
// window's frame depend on it.
bool CustomStyleActive();
void SetCustomStyleActive(bool active);
