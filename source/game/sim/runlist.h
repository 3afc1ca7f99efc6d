// runlist.h: the run-list: every active thing of a level is a record in a chain, and the
// game talks to objects only by sending messages to chains, which the handler table hands
// to each record's kind. Records flagged dead are skipped and swept after the tic.
#pragma once
#include <cstdint>

constexpr int32_t kMaxRunRecords = 25600;
constexpr int32_t kMaxMoveRuns   = 200;
constexpr int32_t kRunKinds      = 39;

// Message codes (bits 16..22); the argument is in the low 16 bits.
enum : int32_t {
    kMessageChannel      = 0x10000,
    kMessageTick         = 0x20000,
    kMessageReady        = 0x30000,
    kMessageUse          = 0x40000,
    kMessageStand        = 0x50000,
    kMessageEnter        = 0x60000,
    kMessageLeave        = 0x70000,
    kMessageDamage       = 0x80000,
    kMessageDraw         = 0x90000,
    kMessageRadialDamage = 0xA0000,
    kMessageMask         = 0x7F0000,
};

struct RunRecord {
    int32_t value;   // kind << 16 | object index; -1 free or a chain head; other negatives dead
    int16_t next;    // -1 at the end of the chain
    int16_t prev;    // -1 for a head
};
static_assert(sizeof(RunRecord) == 8);

// handler(message, extra, record): extra is the damage of kMessageDamage, else 0.
typedef void (*RunHandler)(int32_t message, int32_t extra, int32_t record);
// One entry per kind; a kind whose module is not there yet (null) receives nothing.
extern RunHandler RunHandlerTable[kRunKinds];

extern RunRecord RunRecords[kMaxRunRecords];
extern int16_t   RunFreeStack[kMaxRunRecords];
extern int16_t   nRunFreeCount;
extern int16_t   nMainRunList;
extern int32_t   MoveRunStack[kMaxMoveRuns];
extern int16_t   nMoveRunCount;
extern int16_t   bRunListSending;
extern int16_t   nBlastSprite;   // -1 when no blast is being broadcast
extern int32_t   nBlastDamage, nBlastRadius, nBlastOwner;

inline bool IsRunRecord(int32_t record) { return record >= 0 && record < kMaxRunRecords; }
// The kind of a record's value as dispatch reads it (dead and free values give 0xFFFF).
inline int32_t RunKind(int32_t value) { return (value >> 16) & 0xFFFF; }

void    runlist_Init(void);
int16_t runlist_NewChain(void);
int16_t runlist_Insert(int32_t after, int32_t value);   // -1 when after is not a record
void    runlist_Link(int32_t after, int32_t record);
void    runlist_Unlink(int32_t record);
void    runlist_Remove(int32_t record);
int32_t runlist_FreeRecord(int32_t record);
void    runlist_FlagDead(int32_t record);
void    runlist_SweepDead(void);
void    runlist_SendMessage(int32_t chain, int32_t message);
void    runlist_DispatchRecord(int32_t record, int32_t message, int32_t extra);
int32_t PopMoveRun(void);
void    runlist_PushMoveRun(int32_t message);
int16_t runlist_ObjectOfSprite(int32_t sprite);   // -1 when the sprite holds no record
// Rebuilds the free marks from RunFreeStack after the pools were read back whole.
void    runlist_RebuildFreeMarks(void);

void    runlist_DamageSprite(int32_t sprite, int32_t source, int32_t damage);
void    runlist_RadialDamage(int32_t sprite, int32_t damage, int32_t radius);
int32_t runlist_CheckRadialDamage(int32_t sprite);
