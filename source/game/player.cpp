// player.cpp: the player records and the per-player values shared with other modules.
#include "player.h"

PlayerRecord PlayerList[kMaxPlayers];
int16_t      nPlayerCount = 1;
int16_t      nLocalPlayerNum;
int16_t      nTauntCountdown[kMaxPlayers];
int32_t      nPlayerSpeed[kMaxPlayers];
