// drawframe.h: one frame of a level: the view at the fraction of the way to the next tic,
// the pause text, the frame-time line, then the page shown.
#pragma once
#include <cstdint>

// The fraction (16.16, 0..65536) of a tic the display has moved on since the last tic, in
// whole display refreshes; a refresh rate of 0 or less counts as 60.
int32_t InterpolationFraction(int64_t ticksSinceTicFixed, int32_t refreshHz);
// The fraction this frame draws at: 65536 while the picture must stay on the last tic.
int32_t FrameFraction(void);
void    DrawGameFrame(void);

// The frame-rate statistics: the last computed rate and the time line, as drawn.
extern float fFrameRate;
extern char  frameRateText[64];
// One frame's timing at `now` milliseconds; draws the line when r_showfps is on.
void    UpdateFrameRate(double now);
// The view of the world at a fraction; see the view module.
void    RenderGameView(int32_t fraction);
