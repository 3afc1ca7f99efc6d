// render_slope_quotient.h: the texture position of a sloped column's pixel, N / Z with Z
// linear in the row, shared by the plane and sprite columns so both draw the same texels.
// Row k's depth is depth + k * depthStep (no accumulated rounding); a quotient is clamped
// into int32 before truncation (an infinite or undefined one takes a bound).
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render_loops.h"

inline uint32_t slopeCoordinate(float q)
{
#if defined(__SSE2__)
    __m128 x = _mm_max_ss(_mm_set_ss(q), _mm_set_ss(-2147483648.0f));   // NaN: the low bound
    x = _mm_min_ss(x, _mm_set_ss(2147483520.0f));
    return uint32_t(_mm_cvttss_si32(x));
#else
    q = q > -2147483648.0f ? q : -2147483648.0f;   // NaN fails the compare: the low bound
    q = q < 2147483520.0f ? q : 2147483520.0f;
    return uint32_t(int32_t(q));
#endif
}

// One pixel's coordinates (before masking to the texture's 16.16 range).
inline void slopeQuotient(const SlopeColumnFloat &c, int32_t k, uint32_t *u, uint32_t *v)
{
    float const r = 1.0f / (c.depth + float(k) * c.depthStep);
    *u = slopeCoordinate(c.nu * r) + c.ub;
    *v = slopeCoordinate(c.nv * r) + c.vb;
}

#if defined(__SSE2__)
// Four pixels from row k on, one vector division; the same values slopeQuotient gives.
struct SlopeQuotient4 {
    __m128 depth, step, nu, nv, one, lo, hi, lanes;
    __m128i ub, vb;

    explicit SlopeQuotient4(const SlopeColumnFloat &c)
        : depth(_mm_set1_ps(c.depth)), step(_mm_set1_ps(c.depthStep)), nu(_mm_set1_ps(c.nu)), nv(_mm_set1_ps(c.nv)),
          one(_mm_set1_ps(1.0f)), lo(_mm_set1_ps(-2147483648.0f)), hi(_mm_set1_ps(2147483520.0f)),
          lanes(_mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f)), ub(_mm_set1_epi32(int32_t(c.ub))), vb(_mm_set1_epi32(int32_t(c.vb)))
    {
    }

    void at(int32_t k, __m128i *u, __m128i *v) const
    {
        __m128 const z = _mm_add_ps(depth, _mm_mul_ps(_mm_add_ps(_mm_set1_ps(float(k)), lanes), step));
        __m128 const r = _mm_div_ps(one, z);
        // max first: an undefined quotient takes the low bound, as in slopeCoordinate().
        *u = _mm_add_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(nu, r), lo), hi)), ub);
        *v = _mm_add_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(nv, r), lo), hi)), vb);
    }
};
#endif
