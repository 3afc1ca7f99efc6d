// runlist.cpp: the run record pool, chains, message dispatch with its deferral of sends to
// the main run list, the dead-record sweep and the damage and blast messages.
#include "runlist.h"

#include "channels.h"
#include "creaturesave.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "engine.h"
#include "geometry.h"
#include "los.h"
#include "osd.h"
#include "player.h"
#include "random.h"
#include "sectortables.h"
#include "sound.h"
#include "fatalerror.h"
#include "world.h"

// Indexed by the RunKind of a record's value; an empty entry makes callHandler skip the record.
RunHandler RunHandlerTable[kRunKinds];

RunRecord RunRecords[kMaxRunRecords];
// Indices of free records, with the top at nRunFreeCount - 1.
int16_t   RunFreeStack[kMaxRunRecords];
int16_t   nRunFreeCount;
int16_t   nMainRunList = -1;
// Messages for the main run list held back while a send is running; runlist_SendMessage pops them
// last in, first out.
int32_t   MoveRunStack[kMaxMoveRuns];
int16_t   nMoveRunCount;
int16_t   bRunListSending;
// -1 when no blast is running; runlist_RadialDamage refuses to start a blast while this is set.
int16_t   nBlastSprite = -1;
int32_t   nBlastDamage, nBlastRadius, nBlastOwner;

// 1 while a record is on the free stack, so a second remove cannot push it twice.
static uint8_t runRecordFree[kMaxRunRecords];

static bool validSprite(int32_t sprite) { return sprite >= 0 && sprite < kMaxSprites; }

// Running out of records is fatal rather than returning -1.
static int16_t popRecord(void)
{
    if (nRunFreeCount <= 0) ExitWithError("Too many run records\n");
    const int16_t r = RunFreeStack[--nRunFreeCount];
    runRecordFree[r] = 0;
    return r;
}

// A freed record gets -1 in every field, so it links nowhere.
static void pushRecord(int32_t record)
{
    RunFreeStack[nRunFreeCount++] = int16_t(record);
    runRecordFree[record] = 1;
    RunRecords[record] = RunRecord{-1, -1, -1};
}

static void callHandler(int32_t record, int32_t message, int32_t extra)
{
    // Handlers receive (message, extra, record).
    const int32_t kind = RunKind(RunRecords[record].value);
    if (kind < kRunKinds && RunHandlerTable[kind]) RunHandlerTable[kind](message, extra, record);
}

void runlist_Init(void)
{
    for (int32_t i = 0; i < kMaxRunRecords; i++) {
        RunRecords[i] = RunRecord{-1, -1, -1};
        RunFreeStack[i] = int16_t(i);
        runRecordFree[i] = 1;
    }
    // The last record never goes on the stack: it is the main run list's head.
    nRunFreeCount = kMaxRunRecords - 1;
    nMainRunList = kMaxRunRecords - 1;
    runRecordFree[nMainRunList] = 0;
    nMoveRunCount = 0;
    bRunListSending = 0;
    nBlastSprite = -1;
    // The last blast's values mean nothing in a new level; keep them out of its state.
    nBlastDamage = nBlastRadius = nBlastOwner = 0;
    for (int32_t p = 0; p < kMaxPlayers; p++) PlayerList[p].mainRunRecord = -1;
}

// Rebuilds the free marks from the stack alone, as after a load; stack entries that are not valid
// records are skipped.
void runlist_RebuildFreeMarks(void)
{
    for (int32_t i = 0; i < kMaxRunRecords; i++) runRecordFree[i] = 0;
    for (int32_t i = 0; i < nRunFreeCount && i < kMaxRunRecords; i++)
        if (IsRunRecord(RunFreeStack[i])) runRecordFree[RunFreeStack[i]] = 1;
}

// The head's own value is never dispatched, because walkChain starts after the head.
int16_t runlist_NewChain(void)
{
    const int16_t r = popRecord();
    RunRecords[r].next = -1;
    RunRecords[r].prev = -1;
    return r;
}

// Splices the record in after `after`. It does not unlink the record from any chain it is already
// in.
void runlist_Link(int32_t after, int32_t record)
{
    if (!IsRunRecord(after) || !IsRunRecord(record)) return;
    const int16_t next = RunRecords[after].next;
    RunRecords[record].prev = int16_t(after);
    RunRecords[record].next = next;
    if (IsRunRecord(next)) RunRecords[next].prev = int16_t(record);
    RunRecords[after].next = int16_t(record);
}

// Nothing is popped when `after` is invalid; the result is then -1.
int16_t runlist_Insert(int32_t after, int32_t value)
{
    if (!IsRunRecord(after)) return -1;
    const int16_t r = popRecord();
    RunRecords[r].value = value;
    runlist_Link(after, r);
    return r;
}

// The record keeps its own prev and next; only its neighbours are rejoined.
void runlist_Unlink(int32_t record)
{
    if (!IsRunRecord(record)) return;
    const int16_t prev = RunRecords[record].prev, next = RunRecords[record].next;
    if (IsRunRecord(prev)) RunRecords[prev].next = next;
    if (IsRunRecord(next)) RunRecords[next].prev = prev;
}

void runlist_Remove(int32_t record)
{
    if (!IsRunRecord(record) || runRecordFree[record]) return;
    // Removing the main list's head moves the head to its successor.
    if (record == nMainRunList) nMainRunList = RunRecords[record].next;
    runlist_Unlink(record);
    pushRecord(record);
}

// Returns the record to the pool without touching its neighbours' links, and always reports 1.
int32_t runlist_FreeRecord(int32_t record)
{
    if (IsRunRecord(record) && !runRecordFree[record]) pushRecord(record);
    return 1;
}

void runlist_FlagDead(int32_t record)
{
    if (!IsRunRecord(record)) return;
    // Any negative value marks a record dead: walkChain skips it and runlist_SweepDead removes it.
    // At tic 250 the value becomes -250; at tic 0 it becomes -1 so it still reads as dead.
    RunRecords[record].value = nGameTicCount ? -nGameTicCount : -1;
}

void runlist_SweepDead(void)
{
    if (!IsRunRecord(nMainRunList)) return;
    int32_t r = RunRecords[nMainRunList].next;
    for (int32_t steps = 0; IsRunRecord(r) && steps < kMaxRunRecords; steps++) {
        // The successor is read before removal, because pushRecord wipes the record's links.
        const int32_t next = RunRecords[r].next;
        if (RunRecords[r].value < 0) runlist_Remove(r);
        r = next;
    }
}

int32_t PopMoveRun(void)
{
    if (nMoveRunCount <= 0) ExitWithError("PopMoveRun() called inappropriately\n");
    return MoveRunStack[--nMoveRunCount];
}

void runlist_PushMoveRun(int32_t message)
{
    // When the stack is full, the message is dropped silently.
    if (nMoveRunCount < kMaxMoveRuns) MoveRunStack[nMoveRunCount++] = message;
}

// Every live record after the chain's head gets the message; the next link is read first
// so a handler may remove or flag its own record. The step bound keeps a broken chain finite.
static void walkChain(int32_t chain, int32_t message)
{
    int32_t r = RunRecords[chain].next;
    for (int32_t steps = 0; IsRunRecord(r) && steps < kMaxRunRecords; steps++) {
        const int32_t next = RunRecords[r].next;
        if (RunRecords[r].value >= 0) callHandler(r, message, 0);
        r = next;
    }
}

void runlist_SendMessage(int32_t chain, int32_t message)
{
    if (!IsRunRecord(chain)) return;
    // Only sends to the main list are deferred. If a handler on the main list sends message A to
    // it, A is pushed and the main list is walked with A once the current walk ends.
    if (chain == nMainRunList && bRunListSending) {
        runlist_PushMoveRun(message);
        return;
    }
    for (;;) {
        bRunListSending = 1;
        walkChain(chain, message);
        bRunListSending = 0;
        if (nMoveRunCount == 0) return;
        // Deferred sends to the main run list, last in first out; each may defer more.
        message = PopMoveRun();
        chain = nMainRunList;
        if (!IsRunRecord(chain)) return;
    }
}

// Calls the handler directly, with no dead check and no deferral.
void runlist_DispatchRecord(int32_t record, int32_t message, int32_t extra)
{
    if (IsRunRecord(record)) callHandler(record, message, extra);
}

int16_t runlist_ObjectOfSprite(int32_t sprite)
{
    if (!validSprite(sprite)) return -1;
    const int32_t owner = sprites[sprite].owner;
    if (!IsRunRecord(owner)) return -1;
    // The low 16 bits of the owner record's value; -1 when the sprite has no valid owner record.
    return int16_t(RunRecords[owner].value & 0xFFFF);
}

void runlist_DamageSprite(int32_t sprite, int32_t source, int32_t damage)
{
    if (!validSprite(sprite) || sprites[sprite].statnum >= kMaxStatus) return;
    const int32_t owner = sprites[sprite].owner;
    if (!IsRunRecord(owner) || RunKind(RunRecords[owner].value) >= kRunKinds) return;

    const int16_t creaturesBefore = nCreaturesLeft;
    // The damage travels as an int16 times four, so 10 becomes 40, and the low 16 bits of the
    // source ride in the message.
    callHandler(owner, kMessageDamage | (source & 0xFFFF), int32_t(int16_t(damage)) * 4);
    // A kill is seen only as a drop in nCreaturesLeft during the handler call, and only a source
    // sprite with status 100 counts.
    if (nCreaturesLeft >= creaturesBefore || !validSprite(source) || sprites[source].statnum != 100) return;

    // A kill by a player counts toward that player's next taunt.
    const int32_t player = runlist_ObjectOfSprite(source);
    if (player < 0 || player >= kMaxPlayers) return;
    if (--nTauntCountdown[player] > 0) return;
    const int32_t body = PlayerList[player].sprite;
    if (validSprite(body)) {
        const int32_t sect = sprites[body].sectnum;
        if (!(IsGameSector(sect) && (SectFlag[sect] & kSectUnderwater))) {
            // Static sounds 53..57 are the five taunts; their sound numbers are whatever the
            // start-up's load gave them.
            const int32_t taunt = 53 + RandomBits(3) % 5;
            PlayStaticSoundAtSprite(taunt, int32_t(body | 0x4000 | (player == nLocalPlayerNum ? 0x2000 : 0)));
        }
    }
    // The countdown restarts at 3..10 even when no taunt played.
    nTauntCountdown[player] = int16_t(RandomBits(3) + 3);
}

void runlist_RadialDamage(int32_t sprite, int32_t damage, int32_t radius)
{
    // Radius and damage are taken as int16. A zero radius or a blast already running is refused.
    if (int16_t(radius) == 0 || nBlastSprite != -1 || !validSprite(sprite)) return;
    nBlastDamage = int32_t(int16_t(damage)) * 4;
    nBlastRadius = int16_t(radius);
    nBlastSprite = int16_t(sprite);
    nBlastOwner = sprites[sprite].owner;
    // Neither the sending flag nor the deferral stack: blasts reach every record now.
    if (IsRunRecord(nMainRunList)) walkChain(nMainRunList, kMessageRadialDamage);
    nBlastSprite = -1;
}

// Called by handlers during a blast's walk; returns the damage this sprite takes from the current
// blast, or 0.
int32_t runlist_CheckRadialDamage(int32_t sprite)
{
    const int32_t source = nBlastSprite;
    if (sprite == source || !validSprite(sprite) || !validSprite(source)) return 0;
    SpriteRecord       &s = sprites[sprite];
    const SpriteRecord &b = sprites[source];
    if (!(s.flags & 0x101)) return 0;
    if (s.statnum >= kMaxStatus || b.statnum >= kMaxStatus) return 0;
    // The blast's owner is spared unless its status is 100.
    if (s.statnum != 100 && sprite == nBlastOwner) return 0;

    // Horizontal offsets are shifted by 8 and height by 12, all compared against the same radius.
    // The box test rejects far sprites before the square root.
    const int32_t dx = Diff32(s.x, b.x) >> 8, dy = Diff32(s.y, b.y) >> 8, dz = Diff32(s.z, b.z) >> 12;
    if (dx > nBlastRadius || -dx > nBlastRadius || dy > nBlastRadius || -dy > nBlastRadius ||
        dz > nBlastRadius || -dz > nBlastRadius)
        return 0;
    int32_t sum = Low32(int64_t(dx) * dx + int64_t(dy) * dy);
    // The sum is wrapped to 32 bits; a negative sum is reported and taken as the largest distance.
    if (sum < 0) {
        OSD_Printf("%s %d: overflow\n", "runlist_CheckRadialDamage", 1584);
        sum = 0x7FFFFFFF;
    }
    const int32_t distance = mathSqrt(uint32_t(sum));
    if (distance >= nBlastRadius) return 0;

    const uint16_t savedFlags = s.flags;
    // The target's flags read 0x101 during the sight test and are restored on each path below.
    s.flags = 0x101;
    // Sprites with status 151 or above skip the sight test.
    if (s.statnum < 151 &&
        !sectorCanSee(b.x, b.y, b.z - 512, b.sectnum, s.x, s.y, s.z - 8192, s.sectnum)) {
        s.flags = savedFlags;
        return 0;
    }
    // The product wraps at 32 bits as the game has always computed it.
    const int32_t damage = Low32(int64_t(nBlastRadius - distance) * nBlastDamage) / nBlastRadius;
    if (damage < 0) {
        s.flags = savedFlags;
        return 0;
    }
    // Only hits above 20 push the sprite. x uses the angle plus a quarter turn; a hit of 40 lowers
    // zvel by 960, down to at most -3584.
    if (damage > 20) {
        const int32_t a = AngleOfVector(dx, dy);
        s.xvel = int16_t(s.xvel + (Low32(int64_t(damage) * sineTable[(a + 512) & 2047]) >> 3));
        s.yvel = int16_t(s.yvel + (Low32(int64_t(damage) * sineTable[a & 2047]) >> 3));
        s.zvel = int16_t(Low32(int64_t(s.zvel) - int64_t(damage) * 24));
        if (s.zvel < -3584) s.zvel = -3584;
    }
    s.flags = savedFlags;
    return damage > 32767 ? 32767 : damage;
}

// The full save's run-list record: the counts and single values, the deferred messages, then
// the whole free stack, channel table and record pool. The file also has room for one more int16
// and a copy of the main list's head for the builders; ours use the head itself, so we write 0
// and the head there and take neither back.
namespace {

// These sizes are fixed by the save file's layout; changing a table size breaks old saves.
static_assert(sizeof(RunFreeStack) == 51200 && sizeof(RunChannels) == 32768 && sizeof(RunRecords) == 204800,
              "the run-list tables in the file");
static_assert(sizeof(MoveRunStack[0]) == 4, "a deferred message in the file");

// Load must read fields in exactly the order Save writes them.
struct RunListSaver final : SaveParticipant {
    void Save() override
    {
        const int16_t spare = 0;
        WriteSaveData(&nRunFreeCount, 2);
        WriteSaveData(&nBlastSprite, 2);
        WriteSaveData(&nMoveRunCount, 2);
        WriteSaveData(&bRunListSending, 2);
        WriteSaveData(&nChangedChannels, 2);
        WriteSaveData(&spare, 2);
        WriteSaveData(&nBlastOwner, 4);
        WriteSaveData(&nBlastRadius, 4);
        WriteSaveData(&nBlastDamage, 4);
        WriteSaveData(&nMainRunList, 2);
        // The head is written twice, filling the copy's slot.
        WriteSaveData(&nMainRunList, 2);
        // Only the live deferred messages are written, four bytes each, so the record's length
        // depends on nMoveRunCount.
        WriteSaveData(MoveRunStack, nMoveRunCount * 4);
        WriteSaveData(RunFreeStack, sizeof RunFreeStack);
        WriteSaveData(RunChannels, sizeof RunChannels);
        WriteSaveData(RunRecords, sizeof RunRecords);
    }
    void Load() override
    {
        // Fields go into locals first, so a failed range check assigns none of them.
        int16_t freeCount = 0, blastSprite = 0, moveCount = 0, sending = 0, changed = 0, spare = 0, head = 0, copy = 0;
        int32_t blastOwner = 0, blastRadius = 0, blastDamage = 0;
        ReadSaveData(&freeCount, 2);
        ReadSaveData(&blastSprite, 2);
        ReadSaveData(&moveCount, 2);
        ReadSaveData(&sending, 2);
        ReadSaveData(&changed, 2);
        ReadSaveData(&spare, 2);
        ReadSaveData(&blastOwner, 4);
        ReadSaveData(&blastRadius, 4);
        ReadSaveData(&blastDamage, 4);
        ReadSaveData(&head, 2);
        ReadSaveData(&copy, 2);
        if (!SaveCheckRange(freeCount, 0, kMaxRunRecords, "run-list free count") ||
            !SaveCheckSprite(blastSprite, true, "blast sprite") ||
            !SaveCheckRange(moveCount, 0, kMaxMoveRuns, "deferred message count") ||
            !SaveCheckRange(sending, 0, 1, "run-list sending flag") ||
            !SaveCheckRange(changed, -1, kMaxChannels - 1, "first changed channel") ||
            !SaveCheckRange(head, -1, kMaxRunRecords - 1, "main run list") ||
            !SaveCheckRange(copy, -1, kMaxRunRecords - 1, "main run list copy"))
            return;
        nRunFreeCount = freeCount;
        nBlastSprite = blastSprite;
        nMoveRunCount = moveCount;
        bRunListSending = sending;
        nChangedChannels = changed;
        nBlastOwner = blastOwner, nBlastRadius = blastRadius, nBlastDamage = blastDamage;
        nMainRunList = head;
        // The deferred-message length comes from the validated count, so it cannot exceed
        // kMaxMoveRuns.
        ReadSaveData(MoveRunStack, moveCount * 4);
        ReadSaveData(RunFreeStack, sizeof RunFreeStack);
        ReadSaveData(RunChannels, sizeof RunChannels);
        ReadSaveData(RunRecords, sizeof RunRecords);
        // The free stack, channels and records are checked after they are already copied into the
        // globals.
        if (!SaveCheckFreeStack(RunFreeStack, nRunFreeCount, kMaxRunRecords, "run-list free stack")) return;
        for (int32_t i = 0; i < kMaxChannels; i++) {
            const RunChannel &c = RunChannels[i];
            if (!SaveCheckField(c.head, 0, kMaxRunRecords - 1, "channel", i, "head") ||
                !SaveCheckField(c.next, -1, kMaxChannels - 1, "channel", i, "next"))
                return;
        }
        for (int32_t i = 0; i < kMaxRunRecords; i++) {
            const RunRecord &r = RunRecords[i];
            if (!SaveCheckRunField(r.next, "run record", i, "next") || !SaveCheckRunField(r.prev, "run record", i, "prev"))
                return;
        }
        // Which records are free follows from the stack.
        runlist_RebuildFreeMarks();
    }
};

}  // namespace

// Each call allocates a new saver.
SaveParticipant *NewRunListSaver(void) { return new RunListSaver; }
