// savefields.h: small helpers the module save participants share: values written at the width
// the file gives them, runs of zero bytes for slots nothing here fills, counts and free stacks
// read back. The checks of the simulation's own numbers are savechecks.h.
#pragma once
#include <algorithm>
#include <cstdint>

#include "savedata.h"

// A value of the file's width from a variable of another width (same meaning, same bytes).
inline void SaveInt16(int32_t v)
{
    const int16_t x = int16_t(v);
    WriteSaveData(&x, 2);
}
inline void SaveInt32(int32_t v) { WriteSaveData(&v, 4); }
inline int16_t LoadInt16(void)
{
    int16_t x;
    ReadSaveData(&x, 2);
    return x;
}
inline int32_t LoadInt32(void)
{
    int32_t x;
    ReadSaveData(&x, 4);
    return x;
}

// Slots of the file that nothing in the game holds: zeros written, skipped on load.
inline void SaveZeros(int32_t n)
{
    static const uint8_t zeros[512] = {};
    for (; n > 0; n -= 512) WriteSaveData(zeros, std::min<int32_t>(n, 512));
}
inline void SkipSaveData(int32_t n)
{
    uint8_t scratch[512];
    for (; n > 0; n -= 512) ReadSaveData(scratch, std::min<int32_t>(n, 512));
}

// A count read back: checked against the pool, 0 when refused so nothing reads past the pool.
inline int16_t LoadCount(int32_t max, const char *what)
{
    const int16_t n = LoadInt16();
    return SaveCheckRange(n, 0, max, what) ? n : 0;
}

// A stack of free pool indices read back: each in the pool and none twice; used[] (size
// entries) comes back 1 for every index not on the stack.
inline bool CheckFreeStack(const int16_t *freeStack, int32_t count, int32_t size, uint8_t *used, const char *what)
{
    for (int32_t i = 0; i < size; i++) used[i] = 1;
    for (int32_t i = 0; i < count; i++) {
        const int16_t v = freeStack[i];
        if (!SaveCheck(v >= 0 && v < size && used[v], what)) return false;
        used[v] = 0;
    }
    return true;
}
