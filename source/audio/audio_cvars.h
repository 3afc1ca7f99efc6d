#pragma once
#include <cstdint>
extern int32_t mus_emidicard;
extern int32_t mus_al_additivemode;
extern int32_t mus_al_postamp;
extern int32_t mus_al_stereo;
