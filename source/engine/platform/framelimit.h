// framelimit.h: the engine's own settings (fifteen console variables registered from one
// table at engine start) and the frame limiter that r_maxfps drives.
#pragma once
#include <cstdint>

#include "blockfile.h"   // lz4compressionlevel, one of the table's variables

struct OsdFuncParm;

// The variables behind the engine cvars (lz4compressionlevel lives with the block writer).
extern int32_t  r_borderless;          // 0 never, 1 always, 2 when the size equals the desktop
extern int32_t  r_displayindex;        // 0..10
extern int32_t  r_usenewaspect;
extern uint32_t r_screenaspect;        // XXYY, 0..9999
extern int32_t  r_fpgrouscan;
extern int32_t  r_novoxmips;
extern int32_t  r_voxels;
extern int32_t  r_maxfps;              // -1 the display's refresh rate, 0 no limit
extern int32_t  r_maxfpsoffset;        // -10..10, added to a positive r_maxfps
extern int32_t  r_tror_nomaskpass;
extern int32_t  r_windowpositioning;
extern float    vid_gamma;             // the display gamma ramp: 0..10
extern float    vid_contrast;          // 0..10
extern float    vid_brightness;        // -10..10

// Registers the fifteen cvars and makes keyRemap the identity; returns 0.
int32_t engineRegisterCvars(void);
// Handler of r_maxfps, r_maxfpsoffset, vid_gamma, vid_contrast and vid_brightness.
int32_t engineCvarCallback(const OsdFuncParm *parm);

// Pumps events and says whether a frame should be drawn now (1) or not yet (0).
// With r_maxfps 0 every call is due at once, without pumping.
int32_t engineFrameDue(void);
