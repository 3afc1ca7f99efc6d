// render_sky.h: parallax skies: a ceiling or floor flagged parallaxed shows a panorama of
// tiles wrapped once around the turn, drawn as wall columns at a fixed distance.
#pragma once
#include <cstdint>

// 0: angle spread linearly over the columns; 1: per-column ray angles; 2: as 1 with the
// scale weighted by the ray's cosine (any other value behaves as 1).
extern uint8_t skyProjection;

// Draws the sky of the bunch's ceiling (isFloor 0) or floor; viewHorizon is restored.
void classicDrawParallaxSky(int32_t isFloor, int32_t bunch);
