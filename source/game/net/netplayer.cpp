// netplayer.cpp: a player leaving a network game.
#include "netplayer.h"

#include <cstring>
#include <initializer_list>

#include "gameclock.h"
#include "player.h"
#include "status.h"
#include "world.h"

void RemoveNetPlayer(int32_t player)
{
    if (player < 0 || player >= kMaxPlayers || player == nLocalPlayerNum) return;
    PlayerRecord &record = PlayerList[player];
    if (record.playerKind == -1) return;
    memset(&aPlayerInputs[player], 0, sizeof aPlayerInputs[player]);
    // A player without one of these sprites (-1) simply has nothing there to hide.
    for (const int32_t sprite : {int32_t(record.sprite), int32_t(nPlayerLinkSprite[player]), int32_t(nPlayerNetFloorSprite[player])})
        if (sprite >= 0 && sprite < kMaxSprites) sprites[sprite].flags = 0x8000;
    record.playerKind = -1;
    status_ShowMessage(150, "Player %d has left the game", player);
    // The count of other players; a game that was not counting them stays as it is.
    if (bNetGame > 0) bNetGame--;
}
