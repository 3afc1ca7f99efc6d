// engine.h: engine start-up and shutdown, which bring up and free every part of the engine
// (platform, tables, tiles, palette, the renderer's state) and so sit above them all.
#pragma once
#include <cstdint>

#include "engine_tables.h"

extern int32_t     enginePreInitDone;
extern uint8_t     engineTablesBuilt;
extern const char *engineErrorMessage;

int32_t enginePreInit(void);
int32_t engineInit(void);
int32_t enginePostInit(void);
void    engineUnInit(void);
int32_t engineSetError(const char *text);   // always -1
