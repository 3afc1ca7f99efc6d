#pragma once
#include <cstdint>
int32_t MV_HookMusicRoutine(void (*routine)(void));
int32_t MV_UnhookMusicRoutine(void);
void    MV_GetMusicBuffer(int16_t **buffer, int32_t *bytes);
int32_t MV_GetMixRate(void);
int32_t MV_GetChannels(void);
extern int32_t (*MV_Printf)(const char *format, ...);
