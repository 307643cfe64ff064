#include "game/field.h"

#include <cstdio>

#include "graphics/device.h"
#include "graphics/system_font.h"

int g_nKillCount = 0;
unsigned char g_bStageEnd = 0;

bool DrawKillCount() {
    if (IDirect3DDevice8* device = GetGraphicsDevice()) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d匹斬り", g_nKillCount);
    DrawSystemText(text, 0, 80, 0xFFFFFFFF);
    return true;
}

bool FIELD::Create() {
    g_bStageEnd = 0;
    g_nKillCount = 0;
    return DrawKillCount();
}

bool FIELD::Delete() { return DrawKillCount(); }

bool FIELD::Frame() { return DrawKillCount(); }
