// grenade.cpp: the player's hand grenade: held and cooking, thrown, bouncing and rolling, and
// its explosion.
#include "bullet.h"

#include "engine.h"
#include "gameanim.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "lighting.h"
#include "move.h"
#include "physics.h"
#include "player.h"
#include "random.h"
#include "runlist.h"
#include "savechecks.h"
#include "savefields.h"
#include "sectortables.h"
#include "sequence.h"
#include "sound.h"
#include "sprite.h"
#include "weapons.h"
#include "world.h"

// GrenadeList holds each grenade's state. GrenadeFree is a stack of free indices whose top is at
// nGrenadesFree - 1. aGrenadeOwner is the player who built each grenade.
GrenadeRecord GrenadeList[kMaxGrenades];
int16_t       GrenadeFree[kMaxGrenades], nGrenadesFree;
int16_t       aGrenadeOwner[kMaxGrenades];
// Set while an index is out of the free stack. liveGrenade tests it, so every entry point that
// takes a grenade index ignores freed or out-of-range ones. The saver never writes it.
static uint8_t grenadeUsed[kMaxGrenades];

enum : int16_t { kGroupGrenroll = 33, kGroupGrenboom = 34, kGroupGrenpow = 36, kGroupGrenbubb = 75 };

static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }
static bool underwater(int32_t sector) { return IsGameSector(sector) && (SectFlag[sector] & kSectUnderwater); }
// The cosine is the sine a quarter turn (512 of 2048) ahead in the same table. Angles wrap with &
// 2047.
static int32_t cosine(int32_t a) { return sineTable[(a + 512) & 2047]; }
static int32_t sine(int32_t a) { return sineTable[a & 2047]; }
static bool liveGrenade(int32_t g) { return g >= 0 && g < kMaxGrenades && grenadeUsed[g]; }

// The stack is filled 0..49 in order, so the first pop returns index 49.
void InitGrenades(void)
{
    nGrenadesFree = kMaxGrenades;
    for (int32_t i = 0; i < kMaxGrenades; i++) {
        GrenadeFree[i] = int16_t(i);
        grenadeUsed[i] = 0;
        GrenadeList[i] = GrenadeRecord{};
        aGrenadeOwner[i] = -1;
    }
}

// Returns -1 when the pool is empty. The record is not reset here; BuildGrenade does that.
int32_t PopFreeGrenade(void)
{
    if (nGrenadesFree <= 0) return -1;
    const int16_t g = GrenadeFree[--nGrenadesFree];
    grenadeUsed[g] = 1;
    return g;
}

void ClearGrenadeHolders(void)
{
    for (int16_t &h : nPlayerHeldGrenade) h = 0;
    for (int16_t &o : aGrenadeOwner) o = 0;
}

// Creates the grenade held in the player's hand and returns its sprite, or -1. It is placed 3840
// above the player in the view sector, falling back to the sprite's own sector.
int32_t BuildGrenade(int32_t player)
{
    if (!IsPlayer(player) || !validSprite(PlayerList[player].sprite)) return -1;
    const int32_t g = PopFreeGrenade();
    if (g < 0) return -1;
    const int32_t       ps = PlayerList[player].sprite;
    const SpriteRecord &p = sprites[ps];
    const int32_t sector = validSector(nPlayerViewSector[player]) ? nPlayerViewSector[player] : p.sectnum;
    const int16_t gs = InsertGameSprite(sector, kStatGrenade);
    // No sprite could be made, so the popped slot is unmarked and pushed back, and the pool keeps
    // its size.
    if (gs < 0) {
        grenadeUsed[g] = 0;
        GrenadeFree[nGrenadesFree++] = int16_t(g);
        return -1;
    }
    SpriteRecord &s = sprites[gs];
    s.x = p.x, s.y = p.y, s.z = p.z - 3840;
    s.flags = 0x8000;
    s.picnum = 1;
    s.shade = -64;
    s.clipdist = 30;
    s.xscale = s.yscale = 20;
    s.xoffset = s.yoffset = 0;
    s.ang = p.ang;
    s.owner = int16_t(ps);
    s.xvel = s.yvel = s.zvel = 0;
    s.tag2 = 0;
    // The sprite's tag stores chain + 1; DestroyGrenade frees record tag - 1. Both run records
    // carry kind 15 with the grenade index in the low 16 bits, which HandleGrenade reads back with
    // & 0xFFFF.
    const int16_t chain = runlist_NewChain();
    s.tag = int16_t(chain + 1);
    s.extra = -1;
    GrenadeRecord &r = GrenadeList[g];
    r = GrenadeRecord{};
    // Spin 16 advances 1/16 of a frame per tic. Speed -1 marks the grenade as held: HandleGrenade
    // stops after burning the fuse, and fuseOut resets the owner's weapon.
    r.spin = 16;
    r.fuse = 90;
    r.speed = -1;
    r.sprite = gs;
    r.chainRecord = runlist_Insert(chain, (kRunKindGrenade << 16) | g);
    r.mainRecord = runlist_Insert(nMainRunList, (kRunKindGrenade << 16) | g);
    aGrenadeOwner[g] = int16_t(player);
    nPlayerHeldGrenade[player] = int16_t(g);
    return gs;
}

// The speed is halved, and the velocity uses cosine >> 5 where a throw uses >> 4. A bounce alone
// therefore cuts the velocity to a quarter. For example, speed 400 becomes 200, scaled by the
// half-size factor.
void GrenadeBounce(int32_t grenade, int32_t angle)
{
    if (!liveGrenade(grenade)) return;
    GrenadeRecord &r = GrenadeList[grenade];
    r.speed >>= 1;
    r.xvel = Low32(int64_t(r.speed) * (cosine(angle) >> 5));
    r.yvel = Low32(int64_t(r.speed) * (sine(angle) >> 5));
    PlayProjectileStatic(kStaticGrenadeDrop, r.sprite);
}

// The x and y offsets are ignored. A pitch below -3000 just drops the grenade, with speed 0 and
// the player's vertical speed. Otherwise the speed is nPlayerSpeed * 32 plus the square of the
// tics held. Held for 30 tics from standing gives 900; held for 60 gives 3600.
int32_t ThrowGrenade(int32_t player, int32_t, int32_t, int32_t zOffset, int32_t pitch)
{
    if (!IsPlayer(player)) return -1;
    const int32_t g = nPlayerHeldGrenade[player];
    if (!liveGrenade(g) || !validSprite(PlayerList[player].sprite)) return -1;
    GrenadeRecord      &r = GrenadeList[g];
    const int32_t       ps = PlayerList[player].sprite;
    const SpriteRecord &p = sprites[ps];
    SpriteRecord       &s = sprites[r.sprite];
    const int32_t sector = validSector(nPlayerViewSector[player]) ? nPlayerViewSector[player] : p.sectnum;
    if (s.sectnum != sector) ChangeSpriteSectorChecked(r.sprite, sector);
    s.x = p.x, s.y = p.y, s.z = p.z;
    s.flags = 0;
    s.ang = p.ang;
    int32_t angle = p.ang;
    if (pitch < -3000) {
        r.speed = 0;
        s.zvel = p.zvel;
    } else {
        // The fuse burns while the grenade is held: a longer hold throws farther.
        const int32_t held = 90 - r.fuse;
        r.speed = nPlayerSpeed[player] * 32 + held * held;
        // A pitch of 0 gives zvel (-0 - 68) * 64 = -4352.
        s.zvel = int16_t((-pitch - 68) * 64);
        // The grenade is pushed out by 8 times the player's clipdist along the facing. If that
        // push hits a wall, the grenade bounces off the wall normal.
        const int32_t hit = MoveSpriteClipped(r.sprite, Low32(int64_t(p.clipdist) * 8 * cosine(angle)),
                                              Low32(int64_t(p.clipdist) * 8 * sine(angle)), zOffset, 0, 0, 0x1000040);
        if ((hit & 0xC000) == 0x8000) {
            angle = GetWallNormal(hit & 0x3FFF);
            GrenadeBounce(g, angle);
        }
    }
    // These lines overwrite the velocities GrenadeBounce just set, using >> 4 on the halved speed.
    // A grenade thrown into a wall thus leaves at half the speed of a clear throw, not a quarter.
    r.xvel = Low32(int64_t(r.speed) * (cosine(angle) >> 4));
    r.yvel = Low32(int64_t(r.speed) * (sine(angle) >> 4));
    // Speed is no longer -1, even for a dropped grenade at speed 0, so HandleGrenade now animates
    // it and applies gravity.
    nPlayerHeldGrenade[player] = -1;
    return r.sprite;
}

// The main-list record is only flagged dead, while the chain record and the record at tag - 1 are
// freed. A second call on the same index returns at once, because liveGrenade is then false.
void DestroyGrenade(int32_t grenade)
{
    if (!liveGrenade(grenade)) return;
    GrenadeRecord &r = GrenadeList[grenade];
    if (IsRunRecord(r.mainRecord)) runlist_FlagDead(r.mainRecord);
    if (IsRunRecord(r.chainRecord)) runlist_Remove(r.chainRecord);
    if (validSprite(r.sprite)) {
        if (IsRunRecord(sprites[r.sprite].tag - 1)) runlist_FreeRecord(sprites[r.sprite].tag - 1);
        StopSpriteSound(r.sprite);
        mydeletesprite(r.sprite);
    }
    r.sprite = r.mainRecord = r.chainRecord = -1;
    grenadeUsed[grenade] = 0;
    GrenadeFree[nGrenadesFree++] = int16_t(grenade);
}

// A grenade with no live sprite is only destroyed, with no blast. Otherwise the animation is
// chosen by place: underwater gives the bubble group at size 60, above the floor gives the pow
// group at size 200, and anywhere else gives the boom group at size 150.
void ExplodeGrenade(int32_t grenade)
{
    if (!liveGrenade(grenade)) return;
    GrenadeRecord &r = GrenadeList[grenade];
    if (!validSprite(r.sprite)) {
        DestroyGrenade(grenade);
        return;
    }
    // This is set before the blast, so this grenade's own radial-damage handler returns and does
    // not re-arm its fuse.
    r.exploded = 1;
    SpriteRecord &s = sprites[r.sprite];
    const int32_t owner = aGrenadeOwner[grenade];
    const int32_t sector = s.sectnum;
    int32_t group, size;
    if (underwater(sector)) group = kGroupGrenbubb, size = 60;
    else if (validSector(sector) && s.z < sectors[sector].floorz) group = kGroupGrenpow, size = 200;
    else group = kGroupGrenboom, size = 150;
    if (IsPlayer(owner) && nPlayerHeldGrenade[owner] == grenade) {
        // Still in the hand: it goes off just in front of its owner. The hand is empty now.
        PlayerRecord &p = PlayerList[owner];
        if (validSprite(p.sprite)) {
            const SpriteRecord &o = sprites[p.sprite];
            s.x = o.x + (cosine(o.ang) >> 5);
            s.y = o.y + (sine(o.ang) >> 5);
            s.z = o.z;
            if (s.sectnum != o.sectnum) ChangeSpriteSectorChecked(r.sprite, o.sectnum);
        }
        if (p.invincibility == 0) p.health = 1;
        nPlayerHeldGrenade[owner] = -1;
    }
    // Damage is 500 while the owner has weapon power, otherwise 250.
    const int32_t damage = IsPlayer(owner) && nPlayerWeaponPower[owner] > 0 ? 500 : 250;
    runlist_RadialDamage(r.sprite, damage, 20);
    if (validSprite(r.sprite)) {
        const SpriteRecord &e = sprites[r.sprite];
        BuildAnim(-1, group, 0, e.x, e.y, e.z, e.sectnum, size, kAnimBright);
        AddFlash(e.sectnum, e.x, e.y, e.z, 128);
    }
    aGrenadeOwner[grenade] = -1;
    DestroyGrenade(grenade);
}

// Rolling is 0 or 1, so a rolling grenade uses the sequence right after the flying one. An
// exploded grenade uses the boom group.
static int16_t grenadeSequence(const GrenadeRecord &r)
{
    return int16_t(r.exploded ? SeqBaseOfGroup[kGroupGrenboom] : SeqBaseOfGroup[kGroupGrenroll] + r.rolling);
}

// The fuse ran out in the hand. Weapon state and frame reset. With grenades left, only fireHeld is
// cleared; with none, the best weapon is picked and any pending switch is applied at once.
// ExplodeGrenade then handles the in-hand placement.
static void fuseOut(int32_t grenade)
{
    GrenadeRecord &r = GrenadeList[grenade];
    const int32_t  owner = aGrenadeOwner[grenade];
    if (r.speed == -1 && IsPlayer(owner)) {
        PlayerRecord &p = PlayerList[owner];
        p.weaponState = 0;
        p.weaponFrame = 0;
        if (p.ammo[4] > 0) {
            p.fireHeld = 0;
        } else {
            PickBestWeapon(owner);
            if (p.pendingWeapon >= 0) {
                p.weapon = p.pendingWeapon;
                p.pendingWeapon = -1;
            }
        }
    }
    ExplodeGrenade(grenade);
}

// Only draw, radial-damage and tick messages are acted on. Drawing plots frame position >> 8. A
// strong enough blast from another sprite (check 281 or more) shortens the fuse to a small random
// count.
void HandleGrenade(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t grenade = RunRecords[record].value & 0xFFFF;
    if (!liveGrenade(grenade)) return;
    GrenadeRecord &r = GrenadeList[grenade];
    if (!validSprite(r.sprite)) return;
    const int16_t seq = grenadeSequence(r);
    switch (message & kMessageMask) {
    case kMessageDraw:
        PlotSequence(message & 0xFFFF, seq, int16_t(r.position >> 8), 1);
        return;
    case kMessageRadialDamage:
        if (nBlastSprite == r.sprite || r.exploded) return;
        if (runlist_CheckRadialDamage(r.sprite) >= 281) r.fuse = int16_t(RandomBits(4) + 1);
        return;
    case kMessageTick: break;
    default: return;
    }
    SpriteRecord &s = sprites[r.sprite];
    const int16_t frame = int16_t(r.position >> 8);
    PlaySeqFrameSound(r.sprite, seq, frame);
    s.picnum = GetFramePicnum(seq, frame);
    // The fuse burns even while held. This is what ThrowGrenade's hold time measures, and why
    // holding too long explodes in the hand.
    if (--r.fuse <= 0) {
        fuseOut(grenade);
        return;
    }
    if (r.speed == -1) return;
    const int32_t frames = GetSeqFrameCount(seq);
    // Position is frame << 8. A negative spin after landing wraps below zero into the last frame;
    // running past the last frame restarts at 0. At spin 16, each frame shows for 16 tics.
    r.position = int16_t(r.position + r.spin);
    if (r.position < 0) r.position = int16_t(r.position + frames * 256);
    if ((r.position >> 8) >= frames) r.position = 0;

    ApplyGravity(r.sprite);
    // The vertical speed is kept after gravity and before the move, to measure the landing.
    const int32_t fall = s.zvel;
    const int32_t hit = MoveSpriteClipped(r.sprite, r.xvel, r.yvel, s.zvel, s.clipdist >> 1, s.clipdist >> 1, 0x1000040);
    if (hit == 0) return;
    // A landing on a damaging sector explodes the grenade. Otherwise it rebounds at half its fall,
    // so a fall of 4000 gives zvel -2000. A fall under 2560 settles it into rolling, with no spin
    // or vertical speed.
    if (hit & kMoveHitFloor) {
        if (fall != 0) {
            if (IsGameSector(s.sectnum) && SectDamage[s.sectnum]) {
                ExplodeGrenade(grenade);
                return;
            }
            PlayProjectileStatic(kStaticGrenadeDrop, r.sprite);
            s.zvel = int16_t(-(fall / 2));
            if (fall < 2560) {
                PlayProjectileStatic(kStaticGrenadeRoll, r.sprite);
                r.spin = 0;
                r.position = 0;
                s.zvel = 0;
                r.rolling = 1;
            }
        }
        // Each floor contact picks a new spin and removes 1/16 of the horizontal speed: an xvel of
        // 1600 drops to 1500.
        r.spin = int16_t(255 - 2 * RandomByte());
        r.xvel -= r.xvel >> 4;
        r.yvel -= r.yvel >> 4;
    }
    // The low 14 bits of the hit code are the wall or sprite index. A sprite hit bounces along
    // that sprite's angle.
    if ((hit & 0xC000) == 0x8000) GrenadeBounce(grenade, GetWallNormal(hit & 0x3FFF));
    else if ((hit & 0xC000) == 0xC000 && validSprite(hit & 0x3FFF)) GrenadeBounce(grenade, sprites[hit & 0x3FFF].ang);
    // Any contact restarts the sequence, overriding this tic's spin advance.
    r.position = 0;
}

// ---- save record ------------------------------------------------------------------------------

namespace {

// GrenadeFree is 50 × 2 bytes and GrenadeList is 50 × 28 bytes. Adding the two 4-byte fields gives
// the 1508-byte record.
static_assert(sizeof(GrenadeFree) == 100 && sizeof(GrenadeList) == 1400);
static_assert(4 + 4 + sizeof GrenadeFree + sizeof GrenadeList == 1508);

class GrenadesSaver final : public SaveParticipant {
public:
    void Save() override
    {
        // Load must read the fields in exactly this order and size.
        SaveInt32(nGrenadesFree);
        SaveZeros(4);   // a counter nothing here keeps
        WriteSaveData(GrenadeFree, sizeof GrenadeFree);
        WriteSaveData(GrenadeList, sizeof GrenadeList);
    }

    void Load() override
    {
        const int32_t freeCount = LoadInt32();
        // An out-of-range count loads as an empty free stack. The 4-byte gap is skipped to stay
        // aligned with Save.
        nGrenadesFree = SaveCheckRange(freeCount, 0, kMaxGrenades, "grenade free count") ? int16_t(freeCount) : 0;
        SkipSaveData(4);
        ReadSaveData(GrenadeFree, sizeof GrenadeFree);
        ReadSaveData(GrenadeList, sizeof GrenadeList);
        // The per-grenade sprite and run-record checks run only when the free stack passes its
        // check.
        if (!CheckFreeStack(GrenadeFree, nGrenadesFree, kMaxGrenades, grenadeUsed, "grenade free stack")) return;
        for (int32_t i = 0; i < kMaxGrenades; i++) {
            if (!grenadeUsed[i]) continue;
            const GrenadeRecord &g = GrenadeList[i];
            SaveCheckSprite(g.sprite, false, "grenade sprite");
            SaveCheckRunRecord(g.chainRecord, true, "grenade run record");
            SaveCheckRunRecord(g.mainRecord, true, "grenade run record");
        }
    }
};

}  // namespace

SaveParticipant *NewGrenadesSaver(void) { return new GrenadesSaver; }
