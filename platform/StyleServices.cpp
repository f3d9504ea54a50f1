/*
 * Holds the custom-style flag and the caption look as process-wide state; readers get the look by
 * reference, so a later SetCaptionLook shows through it.
 */
#include "platform/StyleServices.h"

namespace {
bool g_customStyleActive = false;

CaptionLook& captionLook()
{
    static CaptionLook look;
    return look;
}
} // namespace

bool CustomStyleActive()
{
    return g_customStyleActive;
}

void SetCustomStyleActive(bool active)
{
    g_customStyleActive = active;
}

const CaptionLook& ActiveCaptionLook()
{
    return captionLook();
}

void SetCaptionLook(const CaptionLook& look)
{
    captionLook() = look;
}
