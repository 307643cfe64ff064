/*
 * Fills the global bank from two-digit wave names and gives each effect one loaded voice plus
 * seven copies, which play round-robin. Releasing stops all sounds first.
 */
#include "core/se_bank.h"

#include <cstdio>

SE_BANK g_seBank;

SE::SE() : m_nNextVoice(0), m_reserved() {}

bool SE::Load(const char* pszFileName) {
    m_voice[0].Load(pszFileName);
    m_voice[0].SetEchoEffect();
    for (int i = 1; i < SE_VOICE_COUNT; ++i) m_voice[i] = m_voice[0];
    return true;
}

bool SE::Play() {
    m_voice[m_nNextVoice].PlaySecondary(false);
    m_nNextVoice = (m_nNextVoice + 1) % SE_VOICE_COUNT;
    return true;
}

bool SE::Release() {
    m_voice[0].Release();
    // The copies shared the segment just freed; they must not keep pointing at it.
    for (int i = 1; i < SE_VOICE_COUNT; ++i) m_voice[i] = m_voice[0];
    return true;
}

bool SE_BANK::LoadAll() {
    for (int n = 0; n < SE_COUNT; ++n) {
        char szName[MAX_PATH];
        // n / 10 and n % 10 give the two digits, so effect 12 reads wav\SE12.wav.
        std::snprintf(szName, sizeof szName, "wav\\SE%d%d.wav", n / 10, n % 10);
        m_se[n].Load(szName);
    }
    return true;
}

bool SE_BANK::ReleaseAll() {
    StopAllSounds();
    for (int n = 0; n < SE_COUNT; ++n) m_se[n].Release();
    return true;
}

bool SE_BANK::Play(int nNumber) {
    // Masking turns 0x101 into 1 and −1 into 255, which the bound then rejects.
    int nEffect = nNumber & 0xFF;
    if (nEffect >= SE_COUNT) return false;
    return m_se[nEffect].Play();
}
