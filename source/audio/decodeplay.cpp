// decodeplay.cpp: what the players of decoded formats share.
#include "decodeplay.h"

int32_t MV_PlayDecoded3D(MV_DecodedPlayer play, const uint8_t *data, uint32_t length, int32_t loophow,
                         int32_t pitchoffset, int32_t angle, int32_t distance, int32_t priority, int32_t volume,
                         uint32_t callbackval)
{
    // Fails with MV_NotInstalled before any pan is computed. Otherwise the angle and distance
    // become volume and left and right levels, and loophow is passed as the loop start with no
    // loop end.
    if (!MV_Installed()) {
        MV_ErrorCode = MV_NotInstalled;
        return MV_Error;
    }
    int32_t vol, left, right;
    MV_GetPan3D(angle, distance, &vol, &left, &right);
    return play(data, length, loophow, -1, pitchoffset, vol, left, right, priority, volume, callbackval);
}
