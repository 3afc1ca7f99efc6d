// input.h: input devices: the mouse grab, the game controller and the joystick.
#pragma once

// Releases the mouse grab and closes the input devices (run by the exit hook).
void inputShutdown(void);
