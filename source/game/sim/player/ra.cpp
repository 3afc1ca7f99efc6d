// ra.cpp: the ra: hidden beside its player until the ravolt fires at an aimed-at target, then
// sitting on the target's top and striking it once per strike sequence.
#include "ra.h"

#include "bullet.h"
#include "creaturesave.h"
#include "gamesprites.h"
#include "movement.h"
#include "player.h"
#include "runlist.h"
#include "sequence.h"
#include "sprite.h"
#include "weapons.h"
#include "world.h"

// Keeps one ra record per player in RaList, indexed by player number, each tied to one sprite and
// to one record on the main run list. BuildRa creates the sprite and both run records, FreeRa
// releases them, and HandleRa passes run-list tick and draw messages to tickRa. Each tick copies
// the player's aim target and then drives the action cycle 0 to 1 to 2 to 3 and back to 0. The
// weapon code starts that cycle by setting striking, and clearing it ends the cycle. RaFollow
// keeps the sprite on the player or on the target, and RaSaver writes and checks the table in
// saves.
RaRecord RaList[8] = {{0, 0, -1, -1, -1, 0, 0}, {0, 0, -1, -1, -1, 0, 1}, {0, 0, -1, -1, -1, 0, 2},
                      {0, 0, -1, -1, -1, 0, 3}, {0, 0, -1, -1, -1, 0, 4}, {0, 0, -1, -1, -1, 0, 5},
                      {0, 0, -1, -1, -1, 0, 6}, {0, 0, -1, -1, -1, 0, 7}};

enum : int16_t { kGroupEyehit = 68 };
// Action 0 and action 3 share offset 2 of the group, action 1 uses offset 0 and action 2 uses
// offset 1. For example, action 2 plays SeqBaseOfGroup[68] + 1.
static const int16_t kRaSequence[4] = {2, 0, 1, 2};   // by action

static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool liveRa(int32_t ra)
{
    // The statnum test also needs the slot's sprite to still be on the kStatRa list, so an index
    // that now holds some other sprite does not count as a live ra.
    return ra >= 0 && ra < 8 && validSprite(RaList[ra].sprite) && sprites[RaList[ra].sprite].statnum == kStatRa;
}
static int16_t raSequence(const RaRecord &r)
{
    // An action outside 0..3 reads entry 0, so a bad action never indexes past the table.
    return int16_t(SeqBaseOfGroup[kGroupEyehit] + kRaSequence[r.action >= 0 && r.action < 4 ? r.action : 0]);
}
static void setAction(RaRecord &r, int32_t action)
{
    r.action = int16_t(action);
    // Resetting the frame makes each new action start at the first frame of its own sequence.
    r.frame = 0;
}

void InitRa(void)
{
    // Every slot is emptied: sprite, main record and target become -1, and the player field is set
    // to the slot index.
    for (int32_t i = 0; i < 8; i++) RaList[i] = RaRecord{0, 0, -1, -1, -1, 0, int16_t(i)};
}

int32_t BuildRa(int32_t player)
{
    if (!IsPlayer(player) || !validSprite(PlayerList[player].sprite)) return -1;
    // Any existing ra is freed first, so its sprite and run records are not left behind when the
    // slot is overwritten.
    if (liveRa(player)) FreeRa(player);   // never two for one player
    const SpriteRecord &p = sprites[PlayerList[player].sprite];
    const int16_t       s = InsertGameSprite(p.sectnum, kStatRa);
    if (s < 0) return -1;
    SpriteRecord &r = sprites[s];
    r.x = p.x, r.y = p.y, r.z = p.z;
    // This is the same flags value RaFollow and tickRa use while the ra is in action 0.
    r.flags = 0x8000;
    r.xvel = r.yvel = r.zvel = 0;
    r.extra = -1;
    r.tag2 = 0;
    r.pal = 1;
    r.xscale = r.yscale = 64;
    const int16_t chain = runlist_NewChain();
    // The chain is stored as chain + 1, and FreeRa reads it back as tag - 1.
    r.tag = int16_t(chain + 1);
    r.owner = runlist_Insert(chain, (kRunKindRa << 16) | player);
    RaRecord &ra = RaList[player];
    // The main record carries the same value as the sprite's record, so HandleRa gets the player
    // back from the low 16 bits.
    ra = RaRecord{0, 0, runlist_Insert(nMainRunList, (kRunKindRa << 16) | player), s, -1, 0, int16_t(player)};
    r.picnum = GetFramePicnum(raSequence(ra), 0);
    // For player 2 this returns 33 << 16 | 2 = 2162690.
    return (kRunKindRa << 16) | player;
}

void FreeRa(int32_t player)
{
    if (!IsPlayer(player)) return;
    RaRecord &ra = RaList[player];
    if (IsRunRecord(ra.mainRecord)) runlist_FlagDead(ra.mainRecord);
    if (validSprite(ra.sprite)) {
        SpriteRecord &s = sprites[ra.sprite];
        if (IsRunRecord(s.owner)) runlist_Remove(s.owner);
        if (IsRunRecord(s.tag - 1)) runlist_FreeRecord(s.tag - 1);
        mydeletesprite(ra.sprite);
    }
    // On a slot that is already empty, every test above fails and only these fields are reset.
    ra.sprite = ra.mainRecord = ra.target = -1;
    ra.action = ra.frame = ra.striking = 0;
}

static void sitOn(int32_t sprite, int32_t f)
{
    SpriteRecord       &s = sprites[sprite];
    const SpriteRecord &t = sprites[f];
    // The sector changes first, so the sprite is listed in the target's sector before its position
    // is copied.
    if (s.sectnum != t.sectnum) ChangeSpriteSectorChecked(sprite, t.sectnum);
    // The sprite is placed at the target's x and y, with z offset by the target's sprite height.
    s.x = t.x, s.y = t.y, s.z = t.z - GetSpriteHeight(f);
}

void RaFollow(int32_t ra)
{
    if (!liveRa(ra)) return;
    RaRecord &r = RaList[ra];
    if (r.target < 0) {
        // When the target is lost during appearing or striking, the ra goes to vanishing. In
        // vanishing it does not move.
        if (r.action == 1 || r.action == 2) {
            setAction(r, 3);
        } else if (r.action == 0) {
            sprites[r.sprite].flags = 0x8000;
            const int32_t ps = PlayerList[ra].sprite;
            if (validSprite(ps)) sitOn(r.sprite, ps);
        }
        return;
    }
    // A target is dropped when it is gone, has neither 0x0101 bit set, or has a sector outside the
    // map. Because tickRa reloads the target from the aim input each tick, this only lasts until
    // the next tick.
    if (!validSprite(r.target) || !(sprites[r.target].flags & 0x0101) || sprites[r.target].sectnum >= kMaxSectors) {
        r.target = -1;
        if (r.action == 1 || r.action == 2) setAction(r, 3);
        return;
    }
    sitOn(r.sprite, r.target);
}

static void tickRa(int32_t ra)
{
    RaRecord     &r = RaList[ra];
    SpriteRecord &s = sprites[r.sprite];
    const int32_t player = ra;
    r.target = aPlayerInputs[player].aimTarget;
    int16_t seq = raSequence(r);
    // The picture comes from the current frame, before the frame is advanced below.
    s.picnum = GetFramePicnum(seq, r.frame);
    if (r.action == 0) {
        RaFollow(ra);
        // Leaving action 0 needs both the weapon's striking flag and a target. The frame does not
        // advance while the ra is in action 0.
        if (r.striking && r.target >= 0) {
            sprites[r.sprite].flags &= ~0x8000;
            setAction(r, 1);
        } else {
            sprites[r.sprite].flags |= 0x8000;
        }
        return;
    }
    PlaySeqFrameSound(r.sprite, seq, r.frame);
    bool ended = false;
    // For a 5-frame sequence, frame 4 becomes 5, wraps to 0 and marks the end.
    if (++r.frame >= GetSeqFrameCount(seq)) {
        r.frame = 0;
        ended = true;
    }
    switch (r.action) {
    case 1:
        // If the weapon clears striking during appearing, the ra goes straight to vanishing.
        if (!r.striking) {
            setAction(r, 3);
        } else if (ended) {
            setAction(r, 2);
            RaFollow(ra);
        } else {
            RaFollow(ra);
        }
        return;
    case 2: {
        RaFollow(ra);
        // RaFollow may have switched the ra to vanishing because it lost the target.
        if (r.action != 2) return;
        PlayerRecord &p = PlayerList[player];
        if (p.weapon != 6) {
            setAction(r, 3);
            return;
        }
        // Damage is dealt only once per full pass through the striking sequence.
        if (!ended) return;
        if (r.target < 0) {
            setAction(r, 3);
        } else if (p.ammo[6] < 1) {
            setAction(r, 3);
            PickBestWeapon(player);
        } else {
            // The damage is credited to the player's sprite, and each strike uses one unit of
            // ammunition type 6.
            runlist_DamageSprite(r.target, p.sprite, BulletInfoTable[6].damage);
            AddPlayerAmmo(player, 6, -1);
            if (validSprite(r.sprite)) SetQuake(r.sprite, 100);
        }
        return;
    }
    case 3:
        if (ended) {
            sprites[r.sprite].flags = 0x8000;
            setAction(r, 0);
            // Striking is cleared, so the next strike needs the weapon to set it again.
            r.striking = 0;
        }
        return;
    default: setAction(r, 0); return;
    }
}

void HandleRa(int32_t message, int32_t, int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int32_t ra = RunRecords[record].value & 0xFFFF;
    if (!liveRa(ra)) return;
    switch (message & kMessageMask) {
    case kMessageTick: tickRa(ra); return;
    case kMessageDraw: {
        // For draw messages, the low 16 bits of the message give the view sprite index.
        const int32_t view = message & 0xFFFF;
        PlotSequence(view, raSequence(RaList[ra]), RaList[ra].frame, 1);
        viewSprites[view].owner = -1;
        return;
    }
    default: return;
    }
}

// The full save's ra record: the eight records, one per player, at 16 bytes each (ours hold
// 14; the rest is zeros).
namespace {

constexpr int32_t kRaFileRecord = 16;
static_assert(sizeof(RaRecord) == 14, "the file record is this and 2 spare bytes");

struct RaSaver final : SaveParticipant {
    void Save() override { WriteSaveRecords<kRaFileRecord>(RaList, 8); }
    void Load() override
    {
        ReadSaveRecords<kRaFileRecord>(RaList, 8);
        for (int32_t i = 0; i < 8; i++) {
            const RaRecord &r = RaList[i];
            // Action may be 0..3, the size of kRaSequence, and player may be 0..7. The first
            // failed check stops the checks for the rest of the records.
            if (!SaveCheckField(r.action, 0, int32_t(std::size(kRaSequence)) - 1, "ra", i, "action") ||
                !SaveCheckSpriteField(r.sprite, true, "ra", i, "sprite") ||
                !SaveCheckSpriteField(r.target, true, "ra", i, "target") ||
                !SaveCheckRunField(r.mainRecord, "ra", i, "main record") ||
                !SaveCheckField(r.player, 0, 7, "ra", i, "player"))
                return;
        }
    }
};

}  // namespace

SaveParticipant *NewRaSaver(void) { return new RaSaver; }
