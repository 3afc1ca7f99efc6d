// screenservices.h: what the game tic, the level start and the music reach in the screens above
// them: the palette tint's decay, the talking head, the status bar's tick, the chase camera's
// distance, the last level's countdown, the overhead map's reset and the wait between fade steps.
// The program connects them at start-up; a null entry does nothing.
#pragma once
#include <cstdint>

#include "servicetable.h"

#define SCREEN_SERVICE_ENTRIES(X)                                                                          \
    X(void, decayPaletteTint, (void), kServiceFilled)                                                      \
    X(int32_t, updateTalkingHead, (void), kServiceFilled)   /* the tic does not need its answer */         \
    X(void, statusTick, (void), kServiceFilled)                                                            \
    X(void, tickChaseDistance, (void), kServiceFilled)                                                     \
    /* 0 when the countdown ran out: the world must not move this tic */                                   \
    X(int32_t, tickLastLevelCountdown, (void), kServiceFilled)                                             \
    X(void, resetMapState, (void), kServiceFilled)                                                         \
    X(void, waitTics, (int32_t tics), kServiceFilled)   /* only while the game's timer runs */
DZ_SERVICE_TABLE(ScreenServices, SCREEN_SERVICE_ENTRIES)
extern ScreenServices screenServices;
