/*
 * Loads flash definitions from the effect data text and runs live flashes as a singly linked list
 * behind a static sentinel head. Each definition holds a sheet name and, for each frame, a
 * rectangle and a wait. Load parses the text into the global definition table, then loads one
 * texture sheet per definition, but only if the whole parse succeeded. Add appends a zeroed,
 * malloc'd node at the tail. Each DrawAll call prunes dead nodes, steps every live node through
 * its definition's frames and draws the nodes of each definition as one batch of additive sprites.
 * Release frees the sheets and every node, but the definitions stay until the next parse or
 * FreeAnimEffectData.
 */
#include "effects/anim_effect.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log.h"
#include "core/text_field.h"
#include "graphics/device.h"
#include "graphics/model_object.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "platform/win32/win32.h"

ANIM_EFFECT_DATA g_animEffectData[ANIM_EFFECT_DATA_MAX];
int g_animEffectDataCount = 0;
TEXTURE g_animEffectTextures[ANIM_EFFECT_DATA_MAX];

// The list's sentinel: it is never drawn, and only its m_pNext is used, so Unlink can always take
// a predecessor, even for the first real node.
ANIM_EFFECT ANIM_EFFECT::m_head;
// Always the last node, or the head when the list is empty; Add appends here, so DrawAll and
// FreeAll must move it back whenever they free the tail.
ANIM_EFFECT* ANIM_EFFECT::m_pTail = &ANIM_EFFECT::m_head;

namespace {

const char* const EFFECT_DATA_FILE = "Effect\\EffectData.txt";

// Resets the slot to the zero state ReadDefinition expects, so the same slot can be parsed again
// on the next load.
void FreeDefinition(ANIM_EFFECT_DATA* data) {
    delete[] data->m_pRect;
    delete[] data->m_pnWait;
    delete[] data->m_pnOrder;
    data->m_pRect = nullptr;
    data->m_pnWait = nullptr;
    data->m_pnOrder = nullptr;
    data->m_nFrames = 0;
    data->m_szName[0] = '\0';
}

// One definition into data (already zero); false when the text is damaged.
bool ReadDefinition(FIELD_READER* reader, ANIM_EFFECT_DATA* data, const char* name, int index) {
    if (!reader->NextRecord()) {
        LogFailureOf("ANIM_EFFECT::Load", name, "no '#' for definition %d", index);
        return false;
    }
    char where[64];
    reader->String(data->m_szName, ANIM_EFFECT_NAME_SIZE);
    std::snprintf(where, sizeof where, "definition %d, frames", index);
    const long long written = reader->Count(where);
    if (!reader->IsComplete()) {
        LogFailureOf("ANIM_EFFECT::Load", name, "the text ends in definition %d", index);
        return false;
    }
    if (written < 1 || written > ANIM_EFFECT_FRAME_MAX) {
        LogFailureOf("ANIM_EFFECT::Load", name, "definition %d has %lld frames", index, written);
        return false;
    }
    // Safe to narrow, because the count was checked against ANIM_EFFECT_FRAME_MAX above.
    const int frames = static_cast<int>(written);
    data->m_pRect = new (std::nothrow) float[frames][4]();
    data->m_pnWait = new (std::nothrow) int[frames]();
    data->m_pnOrder = new (std::nothrow) int[frames]();
    // Any arrays that were allocated stay in the slot; the caller's FreeAnimEffectData frees them.
    if (!data->m_pRect || !data->m_pnWait || !data->m_pnOrder) {
        LogFailureOf("ANIM_EFFECT::Load", name, "no memory for definition %d", index);
        return false;
    }
    data->m_nFrames = frames;
    for (int j = 0; j < frames; ++j) {
        std::snprintf(where, sizeof where, "definition %d, frame %d, rectangle", index, j);
        reader->Rect(data->m_pRect[j], where);
        std::snprintf(where, sizeof where, "definition %d, frame %d, wait", index, j);
        data->m_pnWait[j] = reader->Int(where);
        // The order is always the frame's own index.
        data->m_pnOrder[j] = j;
        if (!reader->IsComplete()) {
            LogFailureOf("ANIM_EFFECT::Load", name, "definition %d breaks off in frame %d", index, j);
            return false;
        }
    }
    return true;
}

// The sheet named by a definition; the name stands as written, so surrounding blanks are cut.
void LoadSheet(TEXTURE* texture, const char* name) {
    // The name was read with capacity ANIM_EFFECT_NAME_SIZE, so it is at most one byte shorter
    // than this buffer, and the trimmed name plus its terminator always fits.
    char path[ANIM_EFFECT_NAME_SIZE];
    const char* start = name;
    while (*start && std::isspace(static_cast<unsigned char>(*start))) ++start;
    std::size_t length = std::strlen(start);
    while (length > 0 && std::isspace(static_cast<unsigned char>(start[length - 1]))) --length;
    if (length == 0) return;
    std::memcpy(path, start, length);
    path[length] = '\0';
    texture->Load(path, D3DFMT_A8R8G8B8);
}

// Life becomes alpha, and each value keeps only its low byte. For example, life 200 gives alpha
// 0xC8, and a red of 300 gives 0x2C.
D3DCOLOR PackColour(short life, unsigned short red, unsigned short green, unsigned short blue) {
    return (static_cast<DWORD>(life & 255) << 24) | (static_cast<DWORD>(red & 255) << 16) |
           (static_cast<DWORD>(green & 255) << 8) | static_cast<DWORD>(blue & 255);
}

}  // namespace

// Every slot is cleared, not just the counted ones, because a failed parse leaves arrays in slots
// that were never counted.
void FreeAnimEffectData() {
    for (ANIM_EFFECT_DATA& data : g_animEffectData) FreeDefinition(&data);
    g_animEffectDataCount = 0;
}

bool ParseAnimEffectData(const char* text, const char* name) {
    if (!name) name = "";
    // A failed parse therefore leaves no definitions at all.
    FreeAnimEffectData();
    if (!text) return false;
    const FIELD_SOURCE source = {"ANIM_EFFECT::Load", name};
    FIELD_READER reader(text, &source);
    const long long written = reader.Count("definition count");
    if (!reader.IsComplete()) {
        LogFailureOf("ANIM_EFFECT::Load", name, "no definition count");
        return false;
    }
    // A count of 0 is accepted and loads no definitions.
    if (written < 0 || written > ANIM_EFFECT_DATA_MAX) {
        LogFailureOf("ANIM_EFFECT::Load", name, "%lld definitions, at most %d", written, ANIM_EFFECT_DATA_MAX);
        return false;
    }
    const int count = static_cast<int>(written);
    for (int i = 0; i < count; ++i) {
        if (!ReadDefinition(&reader, &g_animEffectData[i], name, i)) {
            FreeAnimEffectData();
            return false;
        }
    }
    g_animEffectDataCount = count;
    return true;
}

bool ANIM_EFFECT::Load() {
    std::FILE* file = win32_fopen(EFFECT_DATA_FILE, "r");
    if (!file) {
        // The game goes on without the flashes.
        LogOpenError(EFFECT_DATA_FILE);
        return false;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    // A length the seek cannot give, or one over 64 MiB, is refused before the buffer is
    // allocated.
    if (length < 0 || length > 64L * 1024 * 1024 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        LogFailureOf("ANIM_EFFECT::Load", EFFECT_DATA_FILE, "unreadable");
        return false;
    }
    char* text = new (std::nothrow) char[static_cast<std::size_t>(length) + 1];
    if (!text) {
        std::fclose(file);
        LogFailureOf("ANIM_EFFECT::Load", EFFECT_DATA_FILE, "no memory");
        return false;
    }
    std::size_t read = std::fread(text, 1, static_cast<std::size_t>(length), file);
    std::fclose(file);
    // In text mode CRLF becomes LF, so fread may return fewer bytes than ftell reported; the
    // terminator goes after the bytes actually read.
    text[read] = '\0';
    bool parsed = ParseAnimEffectData(text, EFFECT_DATA_FILE);
    delete[] text;
    if (!parsed) return false;
    for (int i = 0; i < g_animEffectDataCount; ++i) LoadSheet(&g_animEffectTextures[i], g_animEffectData[i].m_szName);
    return true;
}

void ANIM_EFFECT::Release() {
    for (int i = 0; i < g_animEffectDataCount; ++i) g_animEffectTextures[i].Release();
    FreeAll();
}

bool ANIM_EFFECT::Add(int definition, MODEL_OBJECT* owner, int colour, unsigned char fade, int extra) {
    // Only the low byte counts, so 0x105 is read as definition 5.
    definition &= 0xFF;
    // A definition the file did not give has no frames to step through.
    if (definition >= g_animEffectDataCount || !owner) return false;
    auto* node = static_cast<ANIM_EFFECT*>(std::malloc(sizeof(ANIM_EFFECT)));
    if (!node) return false;
    // Zeroing the node starts it on frame 0 with tick 0 and an empty rectangle.
    std::memset(static_cast<void*>(node), 0, sizeof(ANIM_EFFECT));
    node->m_nDefinition = definition;
    node->m_pOwner = owner;
    // The low 16 bits go into all three channels, but PackColour keeps only their low byte, so a
    // colour of 0x1234 draws as the grey 0x34, 0x34, 0x34.
    node->m_wRed = node->m_wGreen = node->m_wBlue = static_cast<unsigned short>(colour & 0xFFFF);
    node->m_vPos = owner->m_vPos;
    node->m_byFade = fade;
    node->m_nExtra = extra;
    node->m_sLife = 255;
    node->m_pNext = nullptr;
    m_pTail->m_pNext = node;
    m_pTail = node;
    return true;
}

void ANIM_EFFECT::Animate(ANIM_EFFECT* node) {
    const ANIM_EFFECT_DATA& data = g_animEffectData[node->m_nDefinition];
    // Life drops by the fade on every step and stops at 0; a node that reaches 0 is still drawn
    // this call, at alpha 0, and is freed on the next DrawAll.
    node->m_sLife = static_cast<short>(node->m_sLife - node->m_byFade);
    if (node->m_sLife < 0) node->m_sLife = 0;
    if (data.m_nFrames <= 0) {
        node->m_sLife = 0;
        return;
    }
    // This clamp covers a node whose definition has fewer frames after a reload.
    if (node->m_nFrame >= data.m_nFrames) node->m_nFrame = data.m_nFrames - 1;
    // A wait of INT_MAX (the most a file's number reads as) never ends; the tick stops short of it.
    if (node->m_nTick < INT_MAX) node->m_nTick += 1;
    const int wait = data.m_pnWait[node->m_nFrame];
    // With a wait of 2, a new node shows frame 0 on its first two calls, and the third call moves
    // it to frame 1; after that, each frame lasts three calls, because the tick restarts from 0.
    if (node->m_nTick > wait) {
        // Looping lands on frame 1 (frame 0 when the definition has only one frame), and holding
        // leaves the frame unchanged.
        if (wait == ANIM_EFFECT_WAIT_LOOP) node->m_nFrame = 0;
        if (wait == ANIM_EFFECT_WAIT_HOLD) node->m_nFrame -= 1;
        node->m_nFrame += 1;
        node->m_nTick = 0;
        // A definition whose last frame neither loops nor holds stays on its last frame.
        if (node->m_nFrame >= data.m_nFrames) node->m_nFrame = data.m_nFrames - 1;
    }
    std::memcpy(node->m_fRect, data.m_pRect[node->m_nFrame], sizeof node->m_fRect);
}

void ANIM_EFFECT::DrawAll() {
    // Each pass over the list handles one definition index, so a node is animated only in its own
    // definition's pass, once per call.
    for (int n = 0; n < ANIM_EFFECT_DATA_MAX; ++n) {
        int count = 0;
        ANIM_EFFECT* previous = &m_head;
        while (previous->m_pNext) {
            ANIM_EFFECT* node = previous->m_pNext;
            // Definitions dropped by a later load end their animations too.
            if (node->m_sLife > 0 && node->m_nDefinition < g_animEffectDataCount) {
                if (node->m_nDefinition == n) ++count;
                previous = node;
                continue;
            }
            // The tail is moved back before the node is freed, so Add never links onto freed
            // memory.
            if (node == m_pTail) m_pTail = previous;
            Unlink(previous, node);
        }
        if (count == 0) continue;
        SPRITE* sprites = new (std::nothrow) SPRITE[count];
        if (!sprites) continue;
        // Without a device the animations still step.
        const bool device = GetGraphicsDevice() != nullptr;
        if (device) {
            SetBlendMode(BLEND_ADD);
            SetAlphaBlend(true);
        }
        int j = 0;
        // The j < count guard keeps the sprite writes inside the count taken by the pruning walk
        // just above.
        for (ANIM_EFFECT* node = m_head.m_pNext; node && j < count; node = node->m_pNext) {
            if (node->m_nDefinition != n) continue;
            Animate(node);
            SPRITE& s = sprites[j++];
            s.m_color = PackColour(node->m_sLife, node->m_wRed, node->m_wGreen, node->m_wBlue);
            s.m_nFlags = SPRITE_CENTER;
            s.m_vPos = node->m_vPos;
            s.m_vAngle = VECTOR(0, 0, 0);
            s.m_vScale = VECTOR2(1.0f, 1.0f);
            s.m_fLeft = node->m_fRect[0];
            s.m_fTop = node->m_fRect[1];
            s.m_fRight = node->m_fRect[2];
            s.m_fBottom = node->m_fRect[3];
            s.m_vPivot = VECTOR(0, 0, 0);
        }
        DrawSprites3D(&g_animEffectTextures[n], sprites, static_cast<unsigned int>(j));
        // The blend mode goes back to ordinary alpha so later drawing is not additive.
        if (device) SetBlendMode(BLEND_ALPHA);
        delete[] sprites;
    }
}

void ANIM_EFFECT::Unlink(ANIM_EFFECT* previous, ANIM_EFFECT* node) {
    previous->m_pNext = node->m_pNext;
    // Nodes come from malloc in Add, so they are released with free, and no destructor runs.
    std::free(node);
}

void ANIM_EFFECT::FreeAll() {
    ANIM_EFFECT* node = m_head.m_pNext;
    while (node) {
        ANIM_EFFECT* next = node->m_pNext;
        std::free(node);
        node = next;
    }
    // Pointing the tail back at the head lets the next Add link after the sentinel.
    m_pTail = &m_head;
    m_head.m_pNext = nullptr;
}
