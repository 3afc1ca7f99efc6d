// gameview.h: one frame of the game world as the local player sees it: the camera (the eye,
// the chase view behind the player, or the snake camera) between the last two tics, the 3D
// pass, the objects dressing their view sprites, the auto-aim target, then the weapon,
// crosshair, overhead map and status overlay.
#pragma once
#include <cstdint>

#include "snake.h"       // SnakeHeadSprite, SnakeTargetSprite
#include "viewstate.h"   // nCameraX, nCameraY, nCameraZ
#include "world.h"

extern int32_t nChaseDistance;       // 16.16 share of the full chase offset, 0..65536
extern int32_t nChaseDistanceClock;  // engine ticks of its last growth step
extern int16_t nSnakeCam;            // the snake record carrying the camera, -1 none (the snake module's)
extern int16_t nCameraAngle;                    // and its angle, 0..2047
extern int16_t nSnakeFlashSprite, nSnakeFlashPal;

// The local player's weapon at the bottom of the view, and the status overlay.
void    DrawPlayerWeapon(int32_t fraction);
void    status_DrawOverlay(void);

void RenderGameView(int32_t frac);
// Pulls a camera back from position against the view direction until something is in the
// way; nChaseDistance is shortened to what fits.
void ClipCameraPosition(int16_t sprite, Vec3 *position, int16_t *sector, int16_t angle, int32_t horizon);

// The camera's value at frac (16.16) of the way from prev to cur; 64-bit product, low 32 bits.
int32_t InterpolateValue(int32_t prev, int32_t cur, int32_t frac);
// 16.16 angles (2048 units a turn), the short way round.
int32_t InterpolateAngle(int32_t prev, int32_t cur, int32_t frac);

// The camera one frame is drawn from.
struct ViewCamera {
    int32_t x, y, z;    // z before shake and clamps (what nCameraZ keeps)
    int32_t zv;         // the height drawn from
    int32_t angle;      // 16.16
    int32_t horizon;    // 16.16
    int16_t sector;
};
// Steps 3 to 6 of a frame: position, height, horizon and shake, the chase view, the clamp
// between ceiling and floor; sets nCameraX/Y/Z. 0, or -1 with no local player sprite.
int32_t PlaceViewCamera(int32_t frac, ViewCamera *cam);

// Auto-aim: whether a candidate at |forward| distance and lateral ratio q beats the best so far.
int32_t AimCandidateTaken(int32_t fwd, int32_t q, int32_t bestQ, int32_t bestFwd);
struct AimSearch {
    int32_t bestQ, bestFwd;
};
// Starts a frame's search (nAimTarget -1) and tests one source sprite against the viewer.
void    BeginAimSearch(AimSearch *search);
void    TestAimCandidate(AimSearch *search, int16_t viewer, int16_t source);
// A target found: the ambient countdown restarts, and a target the viewer cannot see is dropped.
void    ConfirmAimTarget(int16_t viewer);

// The chase camera's ramp: grows by 1024 per engine tick since its last step, up to 65536,
// while it is not negative (the world tick runs it).
void TickChaseDistance(void);
// The view after the local player's restart: camera, map and chase ramp at the sprite.
void ResetLocalView(int32_t player);
// The last frame's camera x and y (for the sequences' choice of facing).
void CameraPosition(int32_t *x, int32_t *y);
// The last frame's camera angle (bubbles turn to it).
int32_t CameraAngle(void);

// A list of int32 values interpolated between tics (kept for scripts; nothing in the game
// registers one).
constexpr int32_t kMaxInterpolations = 16384;
int32_t AddInterpolation(int32_t *value);   // 0 added or listed already, 1 full
void    RemoveInterpolation(int32_t *value);
void    BeginTicInterpolations(void);
void    ApplyInterpolations(int32_t frac);
void    RestoreInterpolations(void);
int32_t InterpolationCount(void);
