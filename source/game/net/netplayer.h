// netplayer.h: taking a player who left a network game out of the world.
#pragma once
#include <cstdint>

// Hides the player's sprites, clears its input, marks its record as gone (player kind -1)
// and says so on the status line. Nothing for the local player, one already gone or a
// number outside the player records.
void RemoveNetPlayer(int32_t player);
