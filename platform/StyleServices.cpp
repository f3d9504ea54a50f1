#include "StyleServices.h"

namespace {
bool g_customStyleActive = false;
}

bool CustomStyleActive()
{
    return g_customStyleActive;
}

void SetCustomStyleActive(bool active)
{
    g_customStyleActive = active;
}
