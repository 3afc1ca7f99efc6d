// playertick.cpp: one tic of a player: input to movement with gravity and clipping, water and
// air, the eye, landing, push blocks, cheats, pickups, using things, the body's action and its
// animation, the local look keys, the dead player's view and restart, the link sprite.
#include <cstdio>
#include <cstdlib>

#include "gameanim.h"
#include "engine.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "gamestate.h"
#include "items.h"
#include "move.h"
#include "movesector.h"
#include "movement.h"
#include "neartag.h"
#include "physics.h"
#include "player.h"
#include "pushmove.h"
#include "random.h"
#include "runlist.h"
#include "sector.h"
#include "sectortables.h"
#include "sequence.h"
#include "sprite.h"
#include "weapons.h"
#include "world.h"

// Advances one player by one tic inside PlayerTick, reading the player's aPlayerInputs entry and
// writing the result into PlayerList, the sprite array and the per-player arrays. The order
// matters: timers and the posture tile come first, then gravity and the clipped move, whose hit
// code later decides landing damage, push blocks and climbing out of water. The eye sector found
// after the move drives air, the torch and ambience. A dead player skips the living steps but
// still animates, gets the death view, moves the link sprite and updates the weapon. The helpers
// forward to optional playerServices hooks and skip any hook that is null.
static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }
// A sector counts as underwater only when IsGameSector accepts it and its SectFlag has
// kSectUnderwater, so -1 or any other sector it rejects is dry.
static bool underwater(int32_t sector) { return IsGameSector(sector) && (SectFlag[sector] & kSectUnderwater); }
static void sound(const char *name, int32_t sprite, int32_t flags = 0)
{
    if (playerServices.playSound) playerServices.playSound(name, sprite, flags);
}
// Status animations and the air bar belong to the local player's display; calls for any other
// player are dropped.
static void statusAnim(int32_t player, int32_t a)
{
    if (player == nLocalPlayerNum && playerServices.statusAnim) playerServices.statusAnim(a);
}
static void airBar(int32_t player)
{
    if (player == nLocalPlayerNum && playerServices.airBar) playerServices.airBar();
}
// The input's velocities are signed 30-bit values.
static int32_t signed30(int32_t v) { return int32_t(uint32_t(v) << 2) >> 2; }
// An action outside 0..20 reads as 0, so the PlayerActions lookups below always get an index from
// 0 to 20.
static int32_t actionOf(const PlayerRecord &p) { return p.action >= 0 && p.action < 21 ? p.action : 0; }
static int32_t groupOf(const PlayerRecord &p)
{
    return p.seqGroup >= 0 && p.seqGroup < kSequenceGroups ? p.seqGroup : int32_t(kSeqJoe);
}
// An invalid sector yields 0 rather than a floor height.
static int32_t floorZ(int32_t sector) { return validSector(sector) ? sectors[sector].floorz : 0; }

// The marker sprite of the push block in the sector, -1 none.
static int32_t pushBlockSprite(int32_t sector)
{
    if (!validSector(sector)) return -1;
    // The sector's extra field is read as an index into PushBlocks.
    const int32_t b = sectors[sector].extra;
    if (b < 0 || b >= nPushBlockCount) return -1;
    return validSprite(PushBlocks[b].sprite) ? PushBlocks[b].sprite : -1;
}

// Clearing the bit makes one press act once; both deadOpen and the living use step clear it before
// acting.
static void ClearOpenButton(int32_t player) { aPlayerInputs[player].buttons &= uint16_t(~kButtonOpen); }

static void cheatMessage(const char *text)
{
    if (playerServices.showMessage) playerServices.showMessage(150, text);
}

// A dead player asking to go on: once the death has played, a restart or the end of the game.
static void deadOpen(int32_t player)
{
    PlayerRecord &p = PlayerList[player];
    ClearOpenButton(player);
    // Until the death action has reached 16 the press is ignored, but the button is already
    // cleared, so the player must press again.
    if (p.action < 16) return;
    if (player == nLocalPlayerNum) {
        if (playerServices.stopAllSounds) playerServices.stopAllSounds();
        if (playerServices.resetGamePalette) playerServices.resetGamePalette();
    }
    p.weapon = nPlayerSavedWeapon[player];
    // A restart needs both a life left and a nonzero nTimeLimit; otherwise the game-over hook gets
    // whether nCurrentLevel is 20, and nNextLevel is set to 100.
    if (nPlayerLives[player] > 0 && nTimeLimit != 0) {
        // The body left behind gets frame 120 of kSeqJoe, cleared flags and the floor height,
        // except when the action is already 20, which step 32 reaches after action 19.
        if (validSprite(p.sprite) && p.action != 20) {
            SpriteRecord &s = sprites[p.sprite];
            s.picnum = GetSeqPicnum(kSeqJoe, 120, 0);
            s.flags = 0;
            s.z = floorZ(s.sectnum);
        }
        RestartPlayer(player);
    } else {
        if (playerServices.gameOver) playerServices.gameOver(nCurrentLevel == 20);
        nNextLevel = 100;
    }
}

static void chooseAction(int32_t player, int32_t newAction)
{
    PlayerRecord &p = PlayerList[player];
    if (newAction == p.action) return;
    if (p.action == 4) return;   // hurt is not interrupted
    p.action = int16_t(newAction);
    p.frame = 0;
}

// Each call closes half the gap with an arithmetic shift, which rounds down: from 0 toward -8 the
// eye goes -4, -6, -7, -8, but from 0 toward 1 it stays at 0.
static void eyeTowards(int32_t player, int32_t goal)
{
    int32_t &e = nPlayerEyeHeight[player];
    e += (goal - e) >> 1;
}

void PlayerTick(int32_t player)
{
    // An invalid player or sprite makes the whole tic a no-op.
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    PlayerInput  &in = aPlayerInputs[player];
    if (!validSprite(p.sprite)) return;
    int32_t sprite = p.sprite;
    const bool local = player == nLocalPlayerNum;
    // The input velocities are 30-bit signed fixed-point values; shifting right by 14 gives the
    // sprite's xvel and yvel, so 65536 becomes 4.
    const int32_t inX = signed30(in.xVelocity), inY = signed30(in.yVelocity);

    // 1, 2: velocity and item.
    sprites[sprite].xvel = int16_t(inX >> 14);
    sprites[sprite].yvel = int16_t(inY >> 14);
    // Any nonnegative item request is consumed this tic, but only values below kItemKinds are
    // used.
    if (in.itemToUse >= 0) {
        if (in.itemToUse < kItemKinds) UsePlayerItem(player, in.itemToUse);
        in.itemToUse = -1;
    }
    // 3: the tile of the posture.
    {
        const int32_t a = actionOf(p);
        const int32_t g = groupOf(p);
        // The world sprite, and the link sprite copying it, shows the sequence of the action's
        // posture, while nLocalPlayerPicnum shows the action's own sequence at the same frame.
        sprites[sprite].picnum = GetSeqPicnum(int16_t(g), PlayerActions[PlayerActions[a].posture].seq, p.frame);
        if (validSprite(nPlayerLinkSprite[player])) sprites[nPlayerLinkSprite[player]].picnum = sprites[sprite].picnum;
        nLocalPlayerPicnum = GetSeqPicnum(int16_t(g), PlayerActions[a].seq, p.frame);
    }
    // 4: torch.
    if (nPlayerTorch[player] > 0) {
        if (--nPlayerTorch[player] == 0) TorchSet(player, 0);
        else if (!local && playerServices.addFlash) {
            const SpriteRecord &s = sprites[sprite];
            playerServices.addFlash(s.sectnum, s.x, s.y, s.z, 0);
        }
    }
    // 5: power-up timers.
    if (nPlayerWeaponPower[player] > 0 && --nPlayerWeaponPower[player] == 150 && local)
        ShowExpiryWarning("WEAPON POWER IS ABOUT TO EXPIRE");
    // Each expiry warning fires only on the tic its counter steps down to exactly 150, and only
    // for the local player.
    if (nPlayerInvisible[player] > 0) {
        if (--nPlayerInvisible[player] == 150 && local) ShowExpiryWarning("INVISIBILITY IS ABOUT TO EXPIRE");
        if (nPlayerInvisible[player] == 0) {
            // When invisibility runs out, flag 0x8000 is cleared on the body and on the link
            // sprite.
            sprites[sprite].flags &= ~0x8000;
            if (validSprite(nPlayerLinkSprite[player])) sprites[nPlayerLinkSprite[player]].flags &= ~0x8000;
        }
    }
    // Only positive invincibility counts down; the deity value -1 is never decremented.
    if (p.invincibility > 0 && --p.invincibility == 150 && local) ShowExpiryWarning("INVINCIBILITY IS ABOUT TO EXPIRE");
    // 6: quake.
    int16_t &q = nPlayerQuake[player];
    // The quake offset flips sign each tic, shrinking by 512 on each negative-to-positive flip and
    // stopping at 0: 1200 goes -1200, 688, -688, 176, -176, 0.
    if (q > 0) q = int16_t(-q);
    else if (q < 0) q = int16_t(-q - 512 < 0 ? 0 : -q - 512);
    // 7: angle and horizon.
    p.angle = (p.angle + in.angleChange) & 0x7FFFFFF;
    // The horizon is taken straight from the input each tic.
    p.horizon = in.horizon;
    // The angle carries 16 fraction bits; adding 0x8000 rounds to the nearest whole unit, so
    // 0x1FF8000 gives 512.
    sprites[sprite].ang = int16_t((p.angle + 0x8000) >> 16);
    // 8: gravity.
    {
        const int32_t before = sprites[sprite].zvel;
        const int32_t after = ApplyGravity(sprite);
        // The fall cry plays only on the tic the fall speed first passes 6499, the same threshold
        // at which landing damage starts.
        if (after > 6499 && before <= 6499) sound("jon_fall", sprite);
        if (sprites[sprite].zvel > 8192) sprites[sprite].zvel = 8192;
    }
    // The fall speed is saved before the move because the move itself stops the fall; landing
    // damage uses this value.
    const int32_t zvelCap = sprites[sprite].zvel;
    // 9: where the tic starts.
    const bool eyeWasUnderwater = underwater(nPlayerViewSector[player]);
    const int32_t oldX = sprites[sprite].x, oldY = sprites[sprite].y, oldZ = sprites[sprite].z;
    const int32_t oldSector = sprites[sprite].sectnum;
    // 10: the move.
    int32_t vx = inX, vy = inY;
    // A mummy moves at half speed, which also halves the velocity used for climbing out of water.
    if (p.mummyForm) vx /= 2, vy /= 2;
    int32_t hit;
    // With no clipping the position changes directly by the velocity shifted right by 14 and snaps
    // to the new sector's floor; hit stays 0, so landing, pushing and climbing out all see no
    // contact.
    if (bNoClip) {
        SpriteRecord &s = sprites[sprite];
        Vec3 pos{s.x + (vx >> 14), s.y + (vy >> 14), s.z};
        spriteSetPos(int16_t(sprite), &pos);
        if (validSector(s.sectnum)) s.z = sectors[s.sectnum].floorz;
        hit = 0;
    } else {
        // The returned hit code is read later: (hit & 0xC000) == 0x8000 marks a wall, whose index
        // is hit & 0x3FFF.
        hit = MoveSpriteClipped(sprite, vx, vy, sprites[sprite].zvel, 5120, -5120, 0x10001);
        SpriteRecord &s = sprites[sprite];
        Vec3    pos{s.x, s.y, s.z};
        int16_t sect = s.sectnum;
        // clipPushMove nudges the position out of walls using the sprite's clip distance times 4;
        // a sector change it reports is applied only when the sector is valid.
        clipPushMove(&pos, &sect, s.clipdist << 2, 5120, -5120, 0x10001, 1);
        s.x = pos.x, s.y = pos.y, s.z = pos.z;
        if (sect != s.sectnum && validSector(sect)) ChangeSpriteSectorChecked(sprite, sect);
    }
    // 11: a position outside its sector goes back.
    {
        SpriteRecord &s = sprites[sprite];
        // A point outside its sector puts back the old x, y and sector; z is kept, and the fall
        // speed is held to its value before the move.
        if (sectorContainsPoint(s.x, s.y, s.sectnum) != 1) {
            if (validSector(oldSector)) ChangeSpriteSectorChecked(sprite, oldSector);
            s.x = oldX, s.y = oldY;
            if (s.zvel > zvelCap) s.zvel = int16_t(zvelCap);
        }
    }
    // 12.
    if (underwater(sprites[sprite].sectnum)) playerDriftX[player] >>= 1, playerDriftY[player] >>= 1;
    // 13: the talking-head trigger.
    {
        SpriteRecord &s = sprites[sprite];
        // A landed player in a trigger sector ends the tic here. With two or more players the
        // level is finished; otherwise the player faces the scene sprite, levels the view, stops,
        // and the talking head starts once while nHeadSceneState is 0 or less.
        if (IsGameSector(s.sectnum) && (SectFlag[s.sectnum] & kSectTrigger) && bLandedOnFloor) {
            if (nPlayerCount >= 2) {
                if (playerServices.finishLevel) playerServices.finishLevel();
                return;
            }
            if (validSprite(nHeadSceneSprite)) {   // with no scene sprite the angle is kept
                const int32_t a = GetAngleToSprite(sprite, nHeadSceneSprite);
                // The sprite's angle is shifted into the 16-fraction-bit form used by p.angle.
                p.angle = p.prevAngle = a << 16;
                s.ang = int16_t(a);
            }
            nPlayerHorizon[player] = p.horizon = p.prevHorizon = kHorizonLevel;
            s.xvel = s.yvel = s.zvel = 0;
            if (nHeadSceneState <= 0) {
                nHeadSceneState = 1;
                if (playerServices.stopAllSounds) playerServices.stopAllSounds();
                if (playerServices.beginTalkingHead) playerServices.beginTalkingHead();
                nPlayerHorizonGoal[player] = (nCurrentLevel == 11 ? 138 : 103) << 16;
            }
            return;
        }
    }
    // 14: landing.
    if ((hit & 0x3C000) && bLandedOnFloor) {
        // A landing halves the drift and, if the view was not being aimed, levels the local
        // horizon goal after a fall faster than 512.
        SpriteRecord &s = sprites[sprite];
        playerDriftX[player] >>= 1, playerDriftY[player] >>= 1;
        // The speed the move landed with (the move itself stops the fall).
        if (local && std::abs(zvelCap) > 512 && !bPlayerAiming) nPlayerHorizonGoal[player] = kHorizonLevel;
        // Damage is ((fall - 6500) >> 7) + 10: a fall of 8192 gives 1692 >> 7 = 13, plus 10 is 23.
        // Horizontal speed is quartered first.
        if (zvelCap > 6499) {
            s.xvel = int16_t(s.xvel >> 2), s.yvel = int16_t(s.yvel >> 2);
            runlist_DamageSprite(sprite, -1, ((zvelCap - 6500) >> 7) + 10);
            if (p.health <= 0) {
                s.xvel = s.yvel = 0;
                if (playerServices.stopSpriteSound) playerServices.stopSpriteSound(sprite);
                if (playerServices.playSoundAtXYZ)
                    playerServices.playSoundAtXYZ("jon_fdie", s.x, s.y, s.z, s.sectnum, 0x4000);
            } else {
                sound("jon_hlnd", sprite | 0x2000);   // at full volume
            }
        }
    }
    // 15: push blocks.
    {
        bool pushing = false;
        // A push needs a wall hit while landed, a sector behind the wall with tag2 45, and the
        // player facing within 256 of the reversed wall normal, which is one eighth of the
        // 2048-unit circle.
        if ((hit & 0xC000) == 0x8000 && bLandedOnFloor) {
            const int32_t wall = hit & 0x3FFF;
            const int32_t next = wall < wallCount ? walls[wall].nextsector : -1;
            if (validSector(next) && sectors[next].tag2 == 45 &&
                AngleDistance(GetWallNormal(wall), (sprites[sprite].ang + 1024) & 2047) <= 256) {
                pushing = true;
                nPlayerPushSector[player] = int16_t(next);
                int32_t pvx = inX, pvy = inY;
                // MoveSector moves the block along the input direction and can reduce pvx and pvy;
                // the player then moves with what is left.
                MoveSector(next, AngleOfVector(inX, inY), &pvx, &pvy);
                SpriteRecord &s = sprites[sprite];
                // On the first push tic the grinding starts and the player keeps the clipped
                // position; on later tics the player goes back to the old position before moving
                // with the block.
                if (nPlayerPushSoundOn[player] == -1) {
                    nPlayerPushSoundOn[player] = 1;
                    // The grinding comes from the block, with the high priority.
                    const int32_t block = pushBlockSprite(next);
                    if (block >= 0) sound("amb_ston", block | 0x4000);
                } else {
                    s.x = oldX, s.y = oldY, s.z = oldZ;
                    if (validSector(oldSector)) ChangeSpriteSectorChecked(sprite, oldSector);
                }
                MoveSpriteClipped(sprite, pvx, pvy, s.zvel, 5120, -5120, 0x10001);
            }
        }
        // Any tic without a push stops the grinding from the last pushed block and marks the sound
        // off.
        if (!pushing && nPlayerPushSoundOn[player] != -1) {
            const int32_t block = pushBlockSprite(nPlayerPushSector[player]);
            if (block >= 0 && playerServices.stopSpriteSound) playerServices.stopSpriteSound(block);
            nPlayerPushSoundOn[player] = -1;
        }
    }
    SpriteRecord *s = &sprites[sprite];
    // 16: the horizon follows slopes.
    if (!bPlayerLooking && !bPlayerAiming) {
        // Height gained this tic tilts the horizon goal: rising 256 adds 256 << 16 / 32 = 8 << 16
        // above level. The goal is clamped from 0 to 183 << 16.
        int32_t goal = kHorizonLevel + int32_t(uint32_t(oldZ - s->z) << 16) / 32;
        if (goal < 0) goal = 0;
        if (goal > (183 << 16)) goal = 183 << 16;
        nPlayerHorizonGoal[player] = goal;
    }
    // 17: speed.
    {
        // Speed is the whole-number root of the squared displacement: dx 30 and dy 40 give 50. The
        // thresholds below compare against it, such as above 30 for action 1 and 2 or more for
        // action 2.
        const int64_t dx = s->x - oldX, dy = s->y - oldY;
        const int64_t sq = dx * dx + dy * dy;
        nPlayerSpeed[player] = IntSqrt(sq > INT32_MAX ? INT32_MAX : int32_t(sq));
    }
    // 18: the eye's sector, climbing through the links (at most once per sector).
    int32_t eyeSector = s->sectnum;
    {
        // The eye's height includes its offset and the quake. The sector-count bound stops the
        // climb even if SectAbove links form a loop.
        const int32_t eyeZ = s->z + nPlayerEyeHeight[player] + nPlayerQuake[player];
        for (int32_t n = 0; n < sectorCount && validSector(eyeSector) && eyeZ < sectors[eyeSector].ceilingz; n++) {
            const int32_t up = IsGameSector(eyeSector) ? SectAbove[eyeSector] : -1;
            if (!validSector(up)) break;
            eyeSector = up;
        }
    }
    // 19: climbing out of water.
    if (underwater(s->sectnum) && eyeSector != s->sectnum && (hit & 0xC000) == 0x8000 && validSector(eyeSector)) {
        const int32_t bx = s->x, by = s->y, bz = s->z, bs = s->sectnum;
        ChangeSpriteSectorChecked(sprite, eyeSector);
        s->z = sectors[eyeSector].floorz - 5120;
        const int32_t r = MoveSpriteClipped(sprite, vx, vy, 0, 5120, 0, 0x10001);
        if ((r & 0xC000) == 0x8000) {
            ChangeSpriteSectorChecked(sprite, bs);
            s->x = bx, s->y = by, s->z = bz;
        } else {
            s->z = sectors[s->sectnum].floorz - 5376;
            sound("jon_wade", sprite);
        }
    }
    // 20.
    nPlayerViewSector[player] = int16_t(eyeSector);
    // The move recorded here includes the push and the climb out of water.
    nPlayerMoveX[player] = s->x - oldX;
    nPlayerMoveY[player] = s->y - oldY;
    // 21: cheats, one a tic.
    if (in.buttons & kButtonDeity) {
        // Deity toggles between -1 and 0, so a running timed invincibility also becomes -1.
        p.invincibility = int16_t(p.invincibility == -1 ? 0 : -1);
        in.buttons &= uint16_t(~kButtonDeity);
        char text[40];
        std::snprintf(text, sizeof text, "Deity mode %s for player", p.invincibility == -1 ? "ON" : "OFF");
        cheatMessage(text);
    } else if (in.buttons & kButtonAllWeapons) {
        // Only the deity button is cleared in this function; the other cheat buttons stay as the
        // input holds them.
        GiveAllWeapons(player);
        cheatMessage("All weapons loaded for player");
    } else if (in.buttons & kButtonAllKeys) {
        p.keys = 0xFFFF;
        cheatMessage("All keys loaded for player");
        if (playerServices.statusRefresh) playerServices.statusRefresh();
    } else if (in.buttons & kButtonAllItems) {
        GiveAllItems(player);
        cheatMessage("All items loaded for player");
    }
    // A player found dead here goes on at step 31, whatever a restart made of it.
    const bool dead = p.health < 1;
    if (dead) {
        // 22: the dead player.
        if (in.buttons & kButtonOpen) {
            deadOpen(player);
            // deadOpen may restart the player, so the sprite index is read again; an invalid one
            // ends the tic.
            sprite = p.sprite;
            if (!validSprite(sprite)) return;
            s = &sprites[sprite];
        }
    } else {
        // 23: the mask.
        if (p.maskTime > 0 && --p.maskTime == 150 && local) ShowExpiryWarning("MASK IS ABOUT TO EXPIRE");
        // 24, 25: air.
        bool inWater = false;
        // Air is handled only while invincibility is exactly 0. Every 90 ticks underwater without
        // a mask costs 25 air; once air is gone, health loses four times the deficit: air 10
        // becomes -15, health drops 60 and air is reset to 0.
        if (p.invincibility == 0) {
            if (--nPlayerAirTick[player] <= 0) {
                nPlayerAirTick[player] = 90;
                if (!underwater(eyeSector)) {
                    statusAnim(player, 132);
                    if (local) bLocalUnderwater = 0;
                } else {
                    if (local) bLocalUnderwater = 1;
                    if (p.maskTime < 1) {
                        p.air = int16_t(p.air - 25);
                        if (p.air > 0) {
                            sound("bubble_h", sprite);
                        } else {
                            p.health = int16_t(p.health + p.air * 4);
                            if (p.health <= 0) {
                                p.health = 0;
                                StartPlayerDeath(player, 0);
                            }
                            if (local && playerServices.healthBar) playerServices.healthBar(-1);
                            p.air = 0;
                            sound(p.health > 299 ? "jon_air1" : "jon_air2", sprite);
                        }
                    } else {
                        statusAnim(player, 132);
                        sound("jon_scub", sprite);
                        // Breathing with the mask refills air to 100 at each 90-tick check.
                        p.air = 100;
                    }
                    DoPlayerBubbles(player);
                    airBar(player);
                }
            }
        }
        // An eye underwater puts out the torch.
        if (underwater(eyeSector)) {
            inWater = true;
            if (nPlayerTorch[player] > 0) {
                nPlayerTorch[player] = 0;
                TorchSet(player, 0);
            }
        }
        if (!inWater) {
            const int32_t sec = s->sectnum;
            // The wading sound needs speed above 25 and a sector with depth but no speed or
            // damage, with the sprite's z greater than the floor's.
            if (nPlayerSpeed[player] > 25 && IsGameSector(sec) && SectDepth[sec] && !SectSpeed[sec] &&
                !SectDamage[sec] && s->z > sectors[sec].floorz)
                sound("jon_wade", sprite);
            // On surfacing the player gasps if air is below 50, and the air tick restarts at 90.
            if (eyeWasUnderwater) {
                if (p.air < 50) sound("jon_gasp", sprite);
                if (local) bLocalUnderwater = 0;
                nPlayerAirTick[player] = 90;
                statusAnim(player, 132);
            } else {
                if (local) bLocalUnderwater = 0;
                if (--nPlayerAirTick[player] < 1 + 1) {
                    nPlayerAirTick[player] = 90;
                    statusAnim(player, 132);
                }
            }
            // Out of water air is refilled to 100, and the bar is redrawn only when it changed.
            if (p.air < 100) {
                p.air = 100;
                airBar(player);
            }
        }
    }
    if (!dead) {
        // 26: the floor sprite of a game of several players.
        if (nPlayerCount >= 2 && validSprite(nPlayerNetFloorSprite[player])) {
            SpriteRecord &f = sprites[nPlayerNetFloorSprite[player]];
            f.x = s->x, f.y = s->y;
            if (f.sectnum != s->sectnum) ChangeSpriteSectorChecked(nPlayerNetFloorSprite[player], s->sectnum);
            f.z = floorZ(s->sectnum);
        }
        // 27: what lies in front, and pickups.
        int16_t nearSector = -1, nearWall = -1, nearSprite = -1;
        int32_t nearDist = 0;
        if (validSector(s->sectnum)) {
            // mapNearTag looks up to 1024 ahead along the sprite's angle for the wall, sector and
            // sprite that the use button acts on.
            mapNearTag(s->x, s->y, s->z, s->sectnum, s->ang, &nearSector, &nearWall, &nearSprite, &nearDist, 1024, 2,
                       nullptr);
            if (p.health > 0) {
                int16_t found = -1;
                // The feebtag flags depend on health above 799 and magic above 999. PickUpItem may
                // change p.sprite, so it is read again afterwards.
                feebtag(s->x, s->y, s->z, s->sectnum, &found, (p.health > 799 ? 2 : 0) | (p.magic > 999 ? 1 : 0), 768);
                if (found >= 0) PickUpItem(player, found);
                sprite = p.sprite;
                if (!validSprite(sprite)) return;
                s = &sprites[sprite];
            }
        }
        // 28: sector messages.
        {
            const int32_t sec = s->sectnum;
            // A landed player sends a stand message every tic. A sector change sends leave to the
            // old sector and enter to the new one, each to the tag minus 1 with the message kind
            // ORed into the player number.
            if (bLandedOnFloor && validSector(sec) && sectors[sec].tag > 0)
                runlist_SendMessage(sectors[sec].tag - 1, player | kMessageStand);
            if (sec != oldSector) {
                if (validSector(oldSector) && sectors[oldSector].tag > 0)
                    runlist_SendMessage(sectors[oldSector].tag - 1, player | kMessageLeave);
                if (validSector(sec) && sectors[sec].tag > 0)
                    runlist_SendMessage(sectors[sec].tag - 1, player | kMessageEnter);
            }
        }
        // 29: the body's action.
        if (p.health > 0) {
            const bool water = underwater(s->sectnum);
            if (p.mummyForm) {
                if (in.buttons & kButtonFire) SetFireHeld(player);
                // A mummy switches only between 13 and 14 by speed, and not at all during action
                // 15.
                if (p.action != 15) chooseAction(player, nPlayerSpeed[player] < 2 ? 13 : 14);
            } else {
                // Use sends a message to the tagged wall and the tagged sector in front.
                if (in.buttons & kButtonOpen) {
                    ClearOpenButton(player);
                    if (nearWall >= 0 && nearWall < wallCount && walls[nearWall].tag > 0)
                        runlist_SendMessage(walls[nearWall].tag - 1, player | kMessageUse);
                    if (validSector(nearSector) && sectors[nearSector].tag > 0)
                        runlist_SendMessage(sectors[nearSector].tag - 1, player | kMessageUse);
                }
                if (in.buttons & kButtonFire) SetFireHeld(player);
                else p.fireHeld = 0;
                int32_t action = p.action;
                const bool crouched = p.action >= 6 && p.action <= 8;
                // Jumping needs a landed player not in actions 6 to 8. In water, jump and crouch
                // push up or down at 2048 and swim as action 10.
                if (in.buttons & kButtonJump) {
                    if (water) {
                        s->zvel = -2048;
                        action = 10;
                    } else if (bLandedOnFloor && !crouched) {
                        s->zvel = -3584;
                        action = 3;
                    }
                } else if (in.buttons & kButtonCrouch) {
                    if (water) {
                        s->zvel = 2048;
                        action = 10;
                    } else {
                        // Crouching lowers the eye only when it is below kEyeCrouching; otherwise
                        // it is left where it is.
                        if (nPlayerEyeHeight[player] < kEyeCrouching) eyeTowards(player, kEyeCrouching);
                        action = nPlayerSpeed[player] > 0 ? 7 : 6;
                    }
                } else {
                    // Without jump or crouch the eye eases toward the current action's eye height.
                    // A gap between floor and ceiling smaller than nPlayerHeight forces a crouch.
                    eyeTowards(player, PlayerActions[actionOf(p)].eye);
                    if (water) {
                        action = p.fireHeld ? 11 : nPlayerSpeed[player] < 2 ? 9 : 10;
                    } else if (validSector(s->sectnum) &&
                               sectors[s->sectnum].floorz - sectors[s->sectnum].ceilingz < nPlayerHeight) {
                        action = nPlayerSpeed[player] > 0 ? 7 : 6;
                    } else if (nPlayerSpeed[player] > 30) {
                        action = 1;
                    } else if (nPlayerSpeed[player] >= 2) {
                        action = 2;
                    } else if (p.fireHeld) {
                        // Firing while still keeps a running or walking action; otherwise it
                        // becomes 5.
                        action = (p.action == 1 || p.action == 2) ? p.action : 5;
                    } else {
                        action = 0;
                    }
                }
                // Bits 13 to 15 carry a weapon number from 1 to 7: a value of 3 selects weapon 2,
                // but only if bit 2 of nPlayerWeaponBits is set.
                const int32_t w = (in.buttons >> 13) & 7;
                if (w && ((nPlayerWeaponBits[player] >> (w - 1)) & 1)) ChangePlayerWeapon(player, w - 1);
                chooseAction(player, action);
            }
            // 30: the local look keys.
            if (local) {
                // A missing buttonDown hook reads every key as up.
                auto down = [](int32_t k) { return playerServices.buttonDown && playerServices.buttonDown(k); };
                int32_t &h = nPlayerHorizon[player];
                if (down(kKeyLookUp) || down(kKeyAimUp)) {
                    // Looking moves the horizon 4 << 16 a tic, up to 180 << 16 and down to 4 <<
                    // 16, and makes that the goal.
                    h = h + (4 << 16) > (180 << 16) ? 180 << 16 : h + (4 << 16);
                    bPlayerLooking = 1;
                    bPlayerAiming = down(kKeyAimUp) ? 1 : 0;
                    nPlayerHorizonGoal[player] = h;
                }
                if (down(kKeyLookDown) || down(kKeyAimDown)) {
                    h = h - (4 << 16) < (4 << 16) ? 4 << 16 : h - (4 << 16);
                    bPlayerLooking = 1;
                    bPlayerAiming = down(kKeyAimDown) ? 1 : 0;
                    nPlayerHorizonGoal[player] = h;
                }
                if (down(kKeyLookStraight) || bCentreViewRequest) {
                    bCentreViewRequest = 0;
                    h = nPlayerHorizonGoal[player] = kHorizonLevel;
                    bPlayerLooking = bPlayerAiming = 0;
                }
                if (down(kKeyNextWeapon)) NextPlayerWeapon();
                if (down(kKeyPrevWeapon)) PreviousPlayerWeapon();
                // Moving faster than 20 ends free looking, so the horizon settles again unless
                // aiming.
                if (nPlayerSpeed[player] > 20) bPlayerLooking = 0;
                if (down(kKeyMouseAim)) {
                    bPlayerAiming = 1;
                } else if (!bPlayerLooking && !bPlayerAiming) {
                    // The horizon closes a quarter of the gap to its goal, at most 4 << 16 a tic;
                    // a gap of 2 << 16 gives a step of 32768. Within 3 it moves by 1.
                    const int32_t d = nPlayerHorizonGoal[player] - h;
                    if (std::abs(d) <= 3) h += d > 0 ? 1 : d < 0 ? -1 : 0;
                    else {
                        int32_t step = d / 4;
                        if (step > (4 << 16)) step = 4 << 16;
                        if (step < -(4 << 16)) step = -(4 << 16);
                        h += step;
                    }
                }
            }
        }
    }
    // 31.
    if (local && playerServices.updateAmbience) playerServices.updateAmbience(nPlayerViewSector[player]);
    // 32: the body's animation.
    {
        // The sequence is the group's base plus the action's sequence. The frame's sound plays
        // before the frame advances.
        const int32_t a = actionOf(p);
        const int16_t seq = int16_t(SeqBaseOfGroup[groupOf(p)] + PlayerActions[a].seq);
        PlaySeqFrameSound(sprite, seq, p.frame);
        p.frame++;
        // At the end of a sequence, action 3 and action 16 hold their last frame, 4 returns to 0,
        // 17 becomes 18, and 19 sets flag 0x8000 and becomes 20; all of these write p.action
        // directly.
        if (p.frame >= GetSeqFrameCount(seq)) {
            p.frame = 0;
            switch (p.action) {
            case 3: p.frame = int16_t(GetSeqFrameCount(seq) - 1); break;
            case 4: p.action = 0; break;
            case 16:
                p.frame = int16_t(GetSeqFrameCount(seq) - 1);
                // Since action 16 holds its last frame, this branch runs again every tic, so the
                // body sinks 256 a tic until it reaches the floor, and animation 71 appears in
                // front whenever RandomBits(5) returns 0.
                if (validSector(s->sectnum) && s->z < sectors[s->sectnum].floorz) s->z += 256;
                if (RandomBits(5) == 0) {
                    int32_t fx = s->x, fy = s->y, fz = s->z;
                    int16_t fs = s->sectnum;
                    PlayerFrontPoint(player, &fx, &fy, &fz, &fs);
                    BuildAnim(-1, 71, 0, fx, fy, fz + 3840, fs, 75, kAnimTranslucent);
                }
                break;
            case 17: p.action = 18; break;
            case 19:
                s->flags |= 0x8000;
                p.action = 20;
                break;
            default: break;
            }
            // A sequence with no frames would leave -1 after the subtraction; this keeps the frame
            // at 0.
            if (p.frame < 0) p.frame = 0;
        }
    }
    // 33.
    if (local) {
        // The local player's position, sector and angle are exported for the view.
        nLocalPlayerX = s->x, nLocalPlayerY = s->y, nLocalPlayerZ = s->z;
        nLocalPlayerSector = s->sectnum;
        nLocalPlayerAngle = s->ang;
    }
    // 34: the dead player's view.
    if (p.health <= 0) {
        // A dead player loses drift. The eye height stops at kEyeDead and zeroes the fall counter.
        playerDriftX[player] = playerDriftY[player] = 0;
        if (nPlayerEyeHeight[player] >= kEyeDead) {
            nPlayerEyeHeight[player] = kEyeDead;
            nPlayerDeathFall[player] = 0;
        } else if (nPlayerHorizon[player] < kHorizonLevel) {
            // Below level the horizon is fixed at 91 << 16 and the eye height is reduced by the
            // fall counter times 256; once that counter is negative, this raises the eye height
            // toward kEyeDead.
            nPlayerHorizon[player] = 91 << 16;
            nPlayerEyeHeight[player] -= nPlayerDeathFall[player] * 256;
        } else {
            // The horizon rises by the fall counter in whole units and the counter drops by one:
            // starting at 2 it rises 2, then 1, 0, then falls 1, 2, and so on. Reaching level out
            // of water selects weapon 8 plus the death type.
            int32_t h = nPlayerHorizon[player] + nPlayerDeathFall[player] * 65536;
            if (h > (199 << 16)) h = 199 << 16;
            nPlayerHorizon[player] = h;
            nPlayerDeathFall[player]--;
            if (h <= kHorizonLevel && !underwater(s->sectnum)) ChangePlayerWeapon(player, 8 + nPlayerDeathType[player]);
        }
    }
    // 35: the link sprite.
    const int32_t link = nPlayerLinkSprite[player];
    // The link sprite copies the body's position. With a valid sector above, it moves there, takes
    // the body's angle and gets flags 257; otherwise its flags become 0x8000.
    if (validSprite(link)) {
        SpriteRecord &l = sprites[link];
        l.x = s->x, l.y = s->y, l.z = s->z;
        const int32_t above = IsGameSector(s->sectnum) ? SectAbove[s->sectnum] : -1;
        if (!validSector(above)) {
            l.flags = 0x8000;
        } else {
            l.ang = s->ang;
            if (l.sectnum != above) ChangeSpriteSectorChecked(link, above);
            l.flags = 257;
        }
    }
    // 36.
    UpdatePlayerWeapon(player);
}
