// The transform's butterfly passes built for AVX2 (FFT_avx2.cpp); only built, and only
// to be called, on x86-64 processors with AVX2.
#pragma once

#include <complex>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORV_FFT_AVX2 1
namespace fft_avx2 {
// Every butterfly pass over the nn >= 8 bit-reversed points at x.
void butterflies(float* x, size_t nn, bool inverse, const std::complex<float>* roots);
// The real transform's recombination of the n samples at d in whole vectors; the
// first frequency left to do.
size_t recombine(float* d, size_t n, bool inverse, const std::complex<float>* roots);
} // namespace fft_avx2
#endif
