// status.cpp: the status bar's state: bars, air gauge, item picture, the animation list, the
// rolling counter and the timed message. Everything is derived from the local player; the
// drawing lives in statusdraw.cpp.
#include "status.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gamestate.h"
#include "items.h"
#include "player.h"
#include "savechecks.h"
#include "savefields.h"
#include "sequence.h"
#include "startup.h"
#include "tiles.h"
#include "weapons.h"
#include "worldhooks.h"

// Base sequence number of the status group; every animation number below (list entries, item
// pictures, bar and gauge pictures) is an offset added to it before a sequence lookup.
int16_t    nStatusSeq;
// Pool for the animation list. Slots in use form a doubly linked list from nStatusAnimHead to
// nStatusAnimTail through next/prev. Free slots sit as a stack in aStatusFreeSlots[0 ..
// nStatusFreeCount). aStatusAnimFlags holds each slot's flags; only kStatusAnimLoop is read here.
StatusAnim aStatusAnims[kStatusAnimSlots];
uint8_t    aStatusAnimFlags[kStatusAnimSlots];
uint8_t    aStatusFreeSlots[kStatusAnimSlots];
int16_t    nStatusFreeCount, nStatusAnimHead = -1, nStatusAnimTail = -1;

// nItemAnim is -1 while no item picture is shown. Otherwise it is aItemAnims[item] plus
// nItemAnimVariant, which is 0, 1 or 2, so status_Tick can recover the base by subtracting the
// variant.
int16_t       nItemAnim = -1, nItemAnimFrame, nItemAnimFrames, nItemAnimVariant;
const int16_t aItemAnims[kStatusItemKinds] = {91, 72, 76, 79, 68, 87};

// Nonzero defaults keep the bar and gauge divisions defined even before status_Init runs.
int16_t nBarHeight = 1;
int32_t nHealthStep = 800, nMagicStep = 1000;
int16_t nHealthBarOffset, nMagicBarOffset;
int16_t nHealthAnimFrame, nMagicAnimFrame;
int32_t nAirFrames = 1, nAirStep = 100;
int16_t nAirFrame;

int32_t nCounterValue, nCounterTarget;
int16_t aCounterDigitFrames[3];
int16_t nCounterDelay;

char    szStatusMessage[kStatusMessageSize];
int16_t nStatusMessageTime;

namespace {

// Frame counts for wrapping the two bar animations in status_Tick; status_Init never lets them
// fall below 1.
int16_t nHealthAnimFrames = 1, nMagicAnimFrames = 1;

// An out-of-range local player number falls back to player 0, so PlayerList and nPlayerItem are
// always indexed in bounds.
int32_t localPlayer(void) { return nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? nLocalPlayerNum : 0; }
const PlayerRecord &local(void) { return PlayerList[localPlayer()]; }

int16_t seqFrames(int32_t n) { return GetSeqFrameCount(int16_t(nStatusSeq + n)); }

int32_t clampRange(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Snaps all three wheels to rest frames. For example, 472 gives ones frame 6, tens frame 21 and
// hundreds frame 12. Callers keep the value within 0..999.
void setWheels(int32_t value)
{
    aCounterDigitFrames[0] = int16_t(3 * (value % 10));
    aCounterDigitFrames[1] = int16_t(3 * (value / 10 % 10));
    aCounterDigitFrames[2] = int16_t(3 * (value / 100 % 10));
}

// One wheel step up from the ones wheel: frames 28 and 29 sit between 9 and 0, so the next
// wheel turns along with them.
void rollUp(void)
{
    // Frames 28, 29 and the wrap to 0 each carry one frame into the next wheel, so a full 9-to-0
    // turn moves the next wheel three frames, one digit. For example, 9 to 10: ones 27→28 (tens
    // 0→1), 28→29 (tens 2), 29→0 (tens 3, digit 1).
    for (int16_t &f : aCounterDigitFrames) {
        f++;
        if (f <= 27) return;
        if (f > 29) f = int16_t(f - 30);
    }
}

// The mirror of rollUp: frames 29, 28 and 27 carry downward. For example, 10 to 9: ones 0→29 (tens
// 3→2), 28 (tens 1), 27 (tens 0); the ones wheel then rests on digit 9.
void rollDown(void)
{
    for (int16_t &f : aCounterDigitFrames) {
        f--;
        if (f < 0) f = int16_t(f + 30);
        if (f <= 26) return;
    }
}

// Moves the displayed counter one step toward nCounterTarget each time nCounterDelay runs out.
// When the counter has arrived, the delay is reset to 3, so the next change waits three calls.
void tickCounter(void)
{
    if (nCounterValue == nCounterTarget) {
        nCounterDelay = 3;
        return;
    }
    nCounterDelay--;
    if (nCounterDelay > 0) return;
    const int32_t d = nCounterTarget - nCounterValue;
    // A gap above 30 halves at once and leaves nCounterDelay at or below zero, so halving repeats
    // on every call. For example, 0 to 100 shows 50, then 75, then 87; wheel steps take over from
    // there.
    if (d > 30 || d < -30) {
        nCounterValue += d >> 1;   // rounds toward minus infinity
        setWheels(nCounterValue);
        return;
    }
    if (d > 0) rollUp();
    else rollDown();
    // The wheels are in mid-turn unless the ones wheel rests on a multiple of 3, so the value is
    // read back from the wheels only then.
    if (aCounterDigitFrames[0] % 3 == 0)
        nCounterValue = aCounterDigitFrames[2] / 3 * 100 + aCounterDigitFrames[1] / 3 * 10 + aCounterDigitFrames[0] / 3;
    const int32_t left = nCounterTarget > nCounterValue ? nCounterTarget - nCounterValue : nCounterValue - nCounterTarget;
    // The delay shortens as the gap grows. A gap of 0 or 1 waits 4 calls, a gap of 2 waits 3, and
    // a gap of 6 or more waits 1.
    nCounterDelay = int16_t(4 - left / 2 < 1 ? 1 : 4 - left / 2);
}

// Adapters matching the argument order and types of playerServices and worldHooks to the status
// calls.
void hookMessage(int32_t ticks, const char *text) { status_ShowMessage(text, ticks); }
void hookAnim(int32_t anim) { status_AddAnim(int16_t(anim), 0); }
void hookHealth(int32_t flags) { status_UpdateHealthBar(flags); }
void hookSetItem(int32_t player, int32_t item) { status_SetItem(int16_t(player), int16_t(item)); }

}  // namespace

// nStatusSeq must be set first, because seqFrames and the bar updates below read it.
void status_Init(void)
{
    nStatusSeq        = SeqBaseOfGroup[kSeqStatus];
    nHealthAnimFrames = seqFrames(1) > 0 ? seqFrames(1) : 1;
    nMagicAnimFrames  = seqFrames(129) > 0 ? seqFrames(129) : 1;

    // Damaged data can give a bar picture without height or a gauge without frames; one row
    // and one frame keep the steps defined.
    const int16_t barTile = GetSeqPicnum(kSeqStatus, 1, 0);
    const int32_t height  = barTile >= 0 && barTile < MAXTILES ? tileSizes[barTile].height : 0;
    nBarHeight  = int16_t(height > 0 ? height : 1);
    // The steps turn health and magic into bar rows. With a 40-row bar, health (out of 800) moves
    // one row per 20 and magic (out of 1000) one row per 25. The floors of 1 cover bars taller
    // than the range.
    nMagicStep  = 1000 / nBarHeight;
    nHealthStep = 800 / nBarHeight;
    if (nMagicStep < 1) nMagicStep = 1;
    if (nHealthStep < 1) nHealthStep = 1;
    nAirFrames = seqFrames(133) > 0 ? seqFrames(133) : 1;
    nAirStep   = 100 / nAirFrames;
    if (nAirStep < 1) nAirStep = 1;

    nHealthAnimFrame = nMagicAnimFrame = 0;
    nHealthBarOffset = nMagicBarOffset = 0;
    nCounterValue = nCounterTarget = 0;
    memset(aCounterDigitFrames, 0, sizeof aCounterDigitFrames);
    status_UpdateHealthBar(0);
    status_UpdateMagicBar();

    // The free stack is filled 0..49 and popped from the top, so the first animation added after
    // Init takes slot 49.
    for (int32_t i = 0; i < kStatusAnimSlots; i++) aStatusFreeSlots[i] = uint8_t(i);
    nStatusFreeCount = kStatusAnimSlots;
    nStatusAnimHead = nStatusAnimTail = -1;
    nItemAnim          = -1;
    nStatusMessageTime = 0;
}

void status_Refresh(void)
{
    const int32_t p     = localPlayer();
    const int32_t lives = nPlayerLives[p];
    // Five lives is the highest count this accepts; any other value outside 0..5 ends the program
    // through ExitWithError.
    if (lives < 0 || lives > 5) ExitWithError("illegal value for nPlayerLives #%d\n", p);
    // status_AddAnim drops an existing entry with the same number first, so repeated refreshes
    // restart these pictures instead of stacking copies.
    status_AddAnim(int16_t(145 + 2 * lives), 0);
    for (int32_t k = 0; k < 4; k++)
        if (local().keys & (1 << (12 + k))) status_AddAnim(int16_t(37 + 2 * k), 0);
    status_SetItem(int16_t(p), nPlayerItem[p]);
    status_UpdateHealthBar(0);
    status_UpdateMagicBar();
    status_UpdateAirBar();
}

void status_ShowMessage(int32_t ticks, const char *format, ...)
{
    nStatusMessageTime = int16_t(ticks);
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the text at kStatusMessageSize - 1 characters and always terminates it.
    vsnprintf(szStatusMessage, sizeof szStatusMessage, format, args);
    va_end(args);
}

// Passing the text through "%s" keeps any '%' in it literal; a null pointer shows an empty
// message.
void status_ShowMessage(const char *text, int32_t ticks) { status_ShowMessage(ticks, "%s", text ? text : ""); }

void status_ClearMessage(void)
{
    nStatusMessageTime = 0;
    szStatusMessage[0] = 0;
}

// Restarts rather than duplicates: an entry with the same number is unlinked first, then a fresh
// entry at frame 0 is appended at the tail. Because of that first removal, a full list still
// accepts a number it already holds.
int32_t status_AddAnim(int16_t anim, int32_t flags)
{
    for (int32_t s = nStatusAnimHead; s >= 0; s = aStatusAnims[s].next)
        if (aStatusAnims[s].anim == anim) {
            status_RemoveAnim(int16_t(s));
            break;
        }
    if (nStatusFreeCount <= 0) return -1;
    const int32_t slot = aStatusFreeSlots[--nStatusFreeCount];
    StatusAnim &a = aStatusAnims[slot];
    a.anim  = anim;
    a.frame = 0;
    a.next  = -1;
    a.prev  = int8_t(nStatusAnimTail);
    if (nStatusAnimTail >= 0) aStatusAnims[nStatusAnimTail].next = int8_t(slot);
    else nStatusAnimHead = int16_t(slot);
    nStatusAnimTail       = int16_t(slot);
    aStatusAnimFlags[slot] = uint8_t(flags);
    return slot;
}

// Unlinks the slot by rewiring its neighbours (or the head and tail) and pushes it back on the
// free stack. Out-of-range slots are ignored, and so is every call once all slots are free.
void status_RemoveAnim(int16_t slot)
{
    if (slot < 0 || slot >= kStatusAnimSlots || nStatusFreeCount >= kStatusAnimSlots) return;
    const StatusAnim &a = aStatusAnims[slot];
    if (a.prev >= 0) aStatusAnims[a.prev].next = a.next;
    else nStatusAnimHead = a.next;
    if (a.next >= 0) aStatusAnims[a.next].prev = a.prev;
    else nStatusAnimTail = a.prev;
    aStatusFreeSlots[nStatusFreeCount++] = uint8_t(slot);
}

void status_TickAnims(void)
{
    // Plays the sound of each entry's current frame before advancing it. At the end of its
    // sequence, an entry with kStatusAnimLoop wraps to frame 0; any other holds its last frame and
    // stays in the list. An empty sequence keeps frame 0.
    for (int32_t s = nStatusAnimHead; s >= 0; s = aStatusAnims[s].next) {
        StatusAnim   &a   = aStatusAnims[s];
        const int16_t seq = int16_t(nStatusSeq + a.anim);
        PlaySeqFrameSound(-1, seq, a.frame);
        a.frame++;
        const int16_t count = GetSeqFrameCount(seq);
        if (a.frame >= count) a.frame = int16_t((aStatusAnimFlags[s] & kStatusAnimLoop) ? 0 : (count > 0 ? count - 1 : 0));
    }
}

void status_RestartItemAnim(void)
{
    const int32_t p    = localPlayer();
    const int32_t item = nPlayerItem[p];
    if (item < 0 || item >= kStatusItemKinds) {
        nItemAnim = -1;
        return;
    }
    // Variant 2 is chosen when the item costs more magic than the local player has, otherwise
    // variant 0. status_Tick can later switch variant 0 to 1.
    nItemAnimVariant = int16_t(aItemMagicCost[item] > local().magic ? 2 : 0);
    nItemAnim        = int16_t(aItemAnims[item] + nItemAnimVariant);
    nItemAnimFrame   = 0;
    nItemAnimFrames  = seqFrames(nItemAnim);
}

void status_SetItem(int16_t player, int16_t item)
{
    if (player < 0 || player >= kMaxPlayers) return;
    nPlayerItem[player] = item;
    // The chosen item is stored for any valid player, but only the local player's choice changes
    // the picture and adds the count animation.
    if (player != localPlayer()) return;
    status_RestartItemAnim();
    if (item >= 0 && item < kStatusItemKinds) status_AddAnim(int16_t(156 + 2 * PlayerList[player].itemCount[item]), 0);
}

void status_PrevItem(int16_t player)
{
    // With no item selected (-1) there is nothing to step back from. Stepping back from item 0
    // wraps to item 5. If the current item is the only one owned, the loop ends on it and selects
    // it again; if none is owned, nothing changes.
    if (player < 0 || player >= kMaxPlayers || nPlayerItem[player] == -1) return;
    int32_t item = nPlayerItem[player];
    for (int32_t i = 0; i < kStatusItemKinds; i++) {
        item = item <= 0 ? kStatusItemKinds - 1 : item - 1;
        if (PlayerList[player].itemCount[item] > 0) {
            status_SetItem(player, int16_t(item));
            return;
        }
    }
}

void status_NextItem(int16_t player)
{
    if (player < 0 || player >= kMaxPlayers) return;
    int32_t item = nPlayerItem[player];
    for (int32_t i = 0; i < kStatusItemKinds; i++) {
        // With no item selected, the search starts at item 0; after the last kind it wraps to 0.
        item = item < 0 || item >= kStatusItemKinds - 1 ? 0 : item + 1;
        if (PlayerList[player].itemCount[item] > 0) {
            status_SetItem(player, int16_t(item));
            return;
        }
    }
}

void status_UpdateHealthBar(int32_t flags)
{
    // The offset counts rows lost from full. With an 800-health, 20-step, 40-row bar: health 800
    // gives 0, health 500 gives 15, and health 0 gives 40, clamped to 39.
    nHealthBarOffset = int16_t(clampRange((800 - local().health) / nHealthStep, 0, nBarHeight - 1));
    // Only the low 16 bits are tested, so a flags value with bit 15 set counts as negative and
    // adds animation 4.
    if (int16_t(flags) < 0) status_AddAnim(4, 0);
}

void status_UpdateMagicBar(void)
{
    nMagicBarOffset = int16_t(clampRange((1000 - local().magic) / nMagicStep, 0, nBarHeight - 1));
    // Magic decides the item variant, so every magic change also restarts the item picture.
    status_RestartItemAnim();
}

// For example, with 10 gauge frames (step 10), air 55 shows frame 5, and air 100 gives 10, clamped
// to 9.
void status_UpdateAirBar(void) { nAirFrame = int16_t(clampRange(local().air / nAirStep, 0, nAirFrames - 1)); }

void status_SetCounterNow(int32_t value)
{
    // Jumps straight to the value. status_SetCounterTarget below only moves the target and lets
    // tickCounter roll the wheels there.
    nCounterValue = nCounterTarget = clampRange(value, 0, 999);
    setWheels(nCounterValue);
}

void status_SetCounterTarget(int32_t value) { nCounterTarget = clampRange(value, 0, 999); }

void status_Tick(void)
{
    // Each time the item picture finishes a pass, variant 0 may switch to variant 1. This happens
    // only when the game tic count is a multiple of 32 at that moment. Variants 1 and 2 replay
    // until status_RestartItemAnim picks again.
    if (nItemAnim >= 0 && ++nItemAnimFrame >= nItemAnimFrames) {
        const int16_t base = int16_t(nItemAnim - nItemAnimVariant);
        if (nItemAnimVariant == 0 && nGameTicCount % 32 == 0) nItemAnimVariant = 1;
        nItemAnim       = int16_t(base + nItemAnimVariant);
        nItemAnimFrame  = 0;
        nItemAnimFrames = seqFrames(nItemAnim);
    }
    if (nStatusMessageTime != 0) {
        // Each call takes four ticks off the message time, and the time stops at zero.
        nStatusMessageTime = int16_t(nStatusMessageTime - 4);
        if (nStatusMessageTime <= 0) nStatusMessageTime = 0;
    }
    if (++nHealthAnimFrame >= nHealthAnimFrames) nHealthAnimFrame = 0;
    if (++nMagicAnimFrame >= nMagicAnimFrames) nMagicAnimFrame = 0;
    status_TickAnims();
    tickCounter();
}

// Must run before the player and world code make status calls; until then, those services point
// elsewhere.
void status_ConnectHooks(void)
{
    playerServices.showMessage   = hookMessage;
    playerServices.statusAnim    = hookAnim;
    playerServices.healthBar     = hookHealth;
    playerServices.airBar        = status_UpdateAirBar;
    playerServices.magicBar      = status_UpdateMagicBar;
    playerServices.statusRefresh = status_Refresh;
    playerServices.setItem       = hookSetItem;
    playerServices.setCounter    = status_SetCounterNow;
    worldHooks.showMessage       = hookMessage;
}

// ---- save record ------------------------------------------------------------------------------

namespace {

// The message is saved as 80 bytes although the buffer holds 96; the byte after the 79th character
// is written as zero.
constexpr int32_t kSavedMessageSize = 80;   // the file keeps the first 79 characters
static_assert(sizeof(aStatusAnims) == 300 && sizeof(aStatusFreeSlots) == 50 && sizeof(aStatusAnimFlags) == 50);
// The whole record: 562 bytes.
static_assert(sizeof nStatusFreeCount + sizeof nStatusMessageTime + kSavedMessageSize + sizeof nMagicStep + sizeof nAirStep +
                      sizeof nHealthStep + sizeof nAirFrames + sizeof nCounterValue + sizeof nCounterTarget +
                      sizeof nStatusSeq + sizeof nItemAnimFrames + 8 + sizeof nItemAnim + sizeof aCounterDigitFrames +
                      sizeof nStatusAnimHead + sizeof nHealthBarOffset + sizeof nItemAnimFrame + sizeof nBarHeight +
                      sizeof nMagicBarOffset + sizeof nHealthAnimFrame + sizeof nMagicAnimFrame + sizeof nStatusAnimTail +
                      sizeof nHealthAnimFrames + sizeof nMagicAnimFrames + sizeof nAirFrame + 4 + sizeof nItemAnimVariant +
                      sizeof bLocalUnderwater + sizeof nCounterDelay + sizeof nDisplayedAmmoType + sizeof aStatusAnims +
                      sizeof aStatusFreeSlots + sizeof aStatusAnimFlags ==
              562);

class StatusSaver final : public SaveParticipant {
public:
    void Save() override
    {
        // Load reads these fields in exactly this order and with these sizes; both lists must
        // change together, along with the 562-byte assert above.
        WriteSaveData(&nStatusFreeCount, 2);
        WriteSaveData(&nStatusMessageTime, 2);
        char text[kSavedMessageSize] = {};
        memcpy(text, szStatusMessage, kSavedMessageSize - 1);
        WriteSaveData(text, kSavedMessageSize);
        WriteSaveData(&nMagicStep, 4);
        WriteSaveData(&nAirStep, 4);
        WriteSaveData(&nHealthStep, 4);
        WriteSaveData(&nAirFrames, 4);
        WriteSaveData(&nCounterValue, 4);
        WriteSaveData(&nCounterTarget, 4);
        WriteSaveData(&nStatusSeq, 2);
        WriteSaveData(&nItemAnimFrames, 2);
        SaveZeros(8);   // two values nothing here keeps
        WriteSaveData(&nItemAnim, 2);
        WriteSaveData(aCounterDigitFrames, sizeof aCounterDigitFrames);
        WriteSaveData(&nStatusAnimHead, 2);
        WriteSaveData(&nHealthBarOffset, 2);
        WriteSaveData(&nItemAnimFrame, 2);
        WriteSaveData(&nBarHeight, 2);
        WriteSaveData(&nMagicBarOffset, 2);
        WriteSaveData(&nHealthAnimFrame, 2);
        WriteSaveData(&nMagicAnimFrame, 2);
        WriteSaveData(&nStatusAnimTail, 2);
        WriteSaveData(&nHealthAnimFrames, 2);
        WriteSaveData(&nMagicAnimFrames, 2);
        WriteSaveData(&nAirFrame, 2);
        SaveZeros(4);
        WriteSaveData(&nItemAnimVariant, 2);
        WriteSaveData(&bLocalUnderwater, 2);
        WriteSaveData(&nCounterDelay, 2);
        WriteSaveData(&nDisplayedAmmoType, 2);
        WriteSaveData(aStatusAnims, sizeof aStatusAnims);
        WriteSaveData(aStatusFreeSlots, sizeof aStatusFreeSlots);
        WriteSaveData(aStatusAnimFlags, sizeof aStatusAnimFlags);
    }

    void Load() override
    {
        // LoadCount bounds the free count by kStatusAnimSlots, which the free-stack loop below
        // relies on for indexing.
        nStatusFreeCount = LoadCount(kStatusAnimSlots, "status anim free count");
        ReadSaveData(&nStatusMessageTime, 2);
        memset(szStatusMessage, 0, sizeof szStatusMessage);
        ReadSaveData(szStatusMessage, kSavedMessageSize);
        // Terminates the message even when the saved 80 bytes carry no zero.
        szStatusMessage[kSavedMessageSize - 1] = 0;
        ReadSaveData(&nMagicStep, 4);
        ReadSaveData(&nAirStep, 4);
        ReadSaveData(&nHealthStep, 4);
        ReadSaveData(&nAirFrames, 4);
        // The steps and frame counts divide and wrap the bars.
        SaveCheck(nMagicStep > 0 && nAirStep > 0 && nHealthStep > 0 && nAirFrames > 0, "status bar steps");
        ReadSaveData(&nCounterValue, 4);
        ReadSaveData(&nCounterTarget, 4);
        ReadSaveData(&nStatusSeq, 2);
        SaveCheckSequence(nStatusSeq, false, "status sequence");
        ReadSaveData(&nItemAnimFrames, 2);
        SkipSaveData(8);
        ReadSaveData(&nItemAnim, 2);
        // nItemAnim must be -1 or an offset that keeps nStatusSeq + nItemAnim inside the sequence
        // table.
        SaveCheck(nItemAnim == -1 || (nItemAnim >= 0 && nStatusSeq + nItemAnim < kMaxSequences), "status item anim");
        ReadSaveData(aCounterDigitFrames, sizeof aCounterDigitFrames);
        ReadSaveData(&nStatusAnimHead, 2);
        ReadSaveData(&nHealthBarOffset, 2);
        ReadSaveData(&nItemAnimFrame, 2);
        ReadSaveData(&nBarHeight, 2);
        ReadSaveData(&nMagicBarOffset, 2);
        ReadSaveData(&nHealthAnimFrame, 2);
        ReadSaveData(&nMagicAnimFrame, 2);
        ReadSaveData(&nStatusAnimTail, 2);
        ReadSaveData(&nHealthAnimFrames, 2);
        ReadSaveData(&nMagicAnimFrames, 2);
        SaveCheck(nBarHeight > 0 && nHealthAnimFrames > 0 && nMagicAnimFrames > 0, "status frame counts");
        ReadSaveData(&nAirFrame, 2);
        SkipSaveData(4);
        ReadSaveData(&nItemAnimVariant, 2);
        ReadSaveData(&bLocalUnderwater, 2);
        ReadSaveData(&nCounterDelay, 2);
        ReadSaveData(&nDisplayedAmmoType, 2);
        SaveCheckRange(nDisplayedAmmoType, -1, 6, "displayed ammo type");
        ReadSaveData(aStatusAnims, sizeof aStatusAnims);
        ReadSaveData(aStatusFreeSlots, sizeof aStatusFreeSlots);
        ReadSaveData(aStatusAnimFlags, sizeof aStatusAnimFlags);

        // Starts with every slot marked used, then clears those on the free stack; a slot listed
        // twice or out of range refuses the load.
        uint8_t used[kStatusAnimSlots];
        for (uint8_t &u : used) u = 1;
        for (int32_t i = 0; i < nStatusFreeCount; i++) {
            const uint8_t v = aStatusFreeSlots[i];
            if (!SaveCheck(v < kStatusAnimSlots && used[v], "status anim free stack")) return;
            used[v] = 0;
        }
        // The running list: head to tail through slots in use, each linked back to the one before.
        SaveCheckRange(nStatusAnimHead, -1, kStatusAnimSlots - 1, "status anim head");
        SaveCheckRange(nStatusAnimTail, -1, kStatusAnimSlots - 1, "status anim tail");
        int32_t prev = -1, steps = 0;
        // steps caps the walk at kStatusAnimSlots so a link cycle ends. The range check on next
        // runs before that link is followed, and the loop stops as soon as any check has refused
        // the load.
        for (int32_t s = nStatusAnimHead; s >= 0 && !SaveLoadRefused(); s = aStatusAnims[s].next) {
            const StatusAnim &a = aStatusAnims[s];
            if (!SaveCheck(++steps <= kStatusAnimSlots && used[s] && a.prev == prev, "status anim list") ||
                !SaveCheckRange(a.next, -1, kStatusAnimSlots - 1, "status anim link"))
                return;
            SaveCheck(a.anim >= 0 && nStatusSeq + a.anim < kMaxSequences, "status anim sequence");
            prev = s;
        }
        // The walk must finish exactly on the saved tail; with an empty list, both are -1.
        SaveCheck(prev == nStatusAnimTail, "status anim tail");
    }
};

}  // namespace

// Builds a new saver on each call.
SaveParticipant *NewStatusSaver(void) { return new StatusSaver; }
