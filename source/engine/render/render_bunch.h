// render_bunch.h: drawing one bunch of the 3D pass: the sector's ceiling and floor over
// the bunch's columns, then each wall (solid, or the parts above and below a portal), the
// column limits narrowed as it goes, and what the masked pass and the sprites need later.
#pragma once
#include <cstdint>

#include "render_visit.h"

// Portal walls with a masked middle texture, in the order met (maskedWallCount in use).
extern int16_t maskedWallScans[kMaxWallScans];

// Sprite-clip records (spriteClipCount in use; spriteClipUsed rows of spriteClipBuffer).
enum : uint8_t { kClipHidesAll = 0, kClipUpper = 1, kClipLower = 2 };
extern int32_t spriteClipScans[kMaxWallScans];
extern uint8_t spriteClipKinds[kMaxWallScans];
extern int32_t spriteClipStarts[kMaxWallScans];

// Draws bunch b; while layers are scanned, records the group windows of its linked planes
// instead of drawing them.
void classicDrawBunch(int32_t bunch);
