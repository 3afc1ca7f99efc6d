// netplayer_test.cpp: a player leaving a network game: hidden sprites, cleared input, the
// record marked as gone, the status line and the count of other players; nothing for the
// local player, one already gone or a number outside the records.
#include <gtest/gtest.h>

#include <cstring>

#include "gameclock.h"
#include "gamekit.h"
#include "netplayer.h"
#include "player.h"
#include "status.h"
#include "world.h"

namespace {

struct LeavingPlayer : ::testing::Test {
    void SetUp() override
    {
        gameTestReset();
        status_ClearMessage();
        nLocalPlayerNum = 0;
        nPlayerCount    = 3;
        bNetGame        = 2;
        for (int32_t p = 0; p < 3; p++) {
            PlayerList[p].playerKind = p == 0 ? -3 : -4;
            PlayerList[p].sprite     = int16_t(10 + p);
            nPlayerLinkSprite[p]     = int16_t(20 + p);
            nPlayerNetFloorSprite[p] = int16_t(30 + p);
            aPlayerInputs[p].xVelocity = 77;
            aPlayerInputs[p].buttons   = kButtonFire;
        }
        for (int32_t s = 0; s < 40; s++) sprites[s].flags = 0x0101;
    }
    void TearDown() override { bNetGame = 0; }
};

TEST_F(LeavingPlayer, IsTakenOutOfTheWorld)
{
    RemoveNetPlayer(2);
    for (int32_t s : {12, 22, 32}) EXPECT_EQ(sprites[s].flags, 0x8000) << s;
    for (int32_t s : {10, 11, 20, 21, 30, 31}) EXPECT_EQ(sprites[s].flags, 0x0101) << s;
    EXPECT_EQ(PlayerList[2].playerKind, -1);
    const PlayerInput cleared{};
    EXPECT_EQ(memcmp(&aPlayerInputs[2], &cleared, sizeof cleared), 0);
    const int32_t otherInput = aPlayerInputs[1].xVelocity;   // a copy: the record is packed
    EXPECT_EQ(otherInput, 77);
    EXPECT_STREQ(szStatusMessage, "Player 2 has left the game");
    EXPECT_EQ(nStatusMessageTime, 150);
    EXPECT_EQ(bNetGame, 1);

    // A second notice of the same player changes nothing.
    status_ClearMessage();
    RemoveNetPlayer(2);
    EXPECT_EQ(bNetGame, 1);
    EXPECT_STREQ(szStatusMessage, "");
}

TEST_F(LeavingPlayer, GuardsItsArguments)
{
    for (int32_t p : {0, -1, kMaxPlayers, 16, 1000}) RemoveNetPlayer(p);
    EXPECT_EQ(bNetGame, 2);
    EXPECT_STREQ(szStatusMessage, "");
    EXPECT_EQ(PlayerList[0].playerKind, -3);
    for (int32_t s = 0; s < 40; s++) EXPECT_EQ(sprites[s].flags, 0x0101) << s;

    // A player without a link or floor sprite, in a game that does not count players.
    nPlayerLinkSprite[1] = -1;
    nPlayerNetFloorSprite[1] = int16_t(kMaxSprites);
    bNetGame = -1;
    RemoveNetPlayer(1);
    EXPECT_EQ(sprites[11].flags, 0x8000);
    EXPECT_EQ(PlayerList[1].playerKind, -1);
    EXPECT_EQ(bNetGame, -1);
}

}  // namespace
