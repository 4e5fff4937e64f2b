// The butterfly passes on 256-bit vectors; this file alone is compiled for AVX2, and
// FFT.cpp calls it only where the processor has AVX2.
#include "math/FFT_avx2.h"

#ifdef __AVX2__
#include "math/FFT_kernels.h"

void fft_avx2::butterflies(float* x, size_t nn, bool inverse, const std::complex<float>* roots)
{
    if (inverse)
        butterfly_passes<v8sf, true>(x, nn, roots);
    else
        butterfly_passes<v8sf, false>(x, nn, roots);
}

size_t fft_avx2::recombine(float* d, size_t n, bool inverse, const std::complex<float>* roots)
{
    return inverse ? recombine_blocks<v8sf, true>(d, n, roots) : recombine_blocks<v8sf, false>(d, n, roots);
}
#endif
