// Fast Fourier transforms, correlation and convolution of float vectors.
//
// Conventions shared by every kernel here:
//  - the forward transform (isign = 1) is X_k = sum_j x_j * exp(+2*pi*i*j*k/N), the
//    inverse uses exp(-2*pi*i*j*k/N); nothing is normalised;
//  - complex arrays interleave real and imaginary parts (element 2k real, 2k+1 imaginary),
//    frequencies 0..N/2 first, then the negative ones;
//  - the spectrum of a real signal of n samples is packed into n floats: element 0 holds
//    the frequency-0 term, element 1 the frequency-n/2 term, elements 2k and 2k+1 the
//    real and imaginary part of frequency k (k = 1..n/2-1).
//
// Errors are thrown as a bare `const char*` holding the message, and callers catch them
// as `const char*`. This is the one place in the library that does not throw through
// ORV_THROW (utils/throw.h): the kernels' callers and their error texts depend on the
// bare form, so these throws carry no source location.
#pragma once

#include <cstdint>
#include <vector>

// In-place complex transform of the nn complex points in data[0 .. 2*nn-1];
// nn a power of two, isign +1 (forward) or -1 (inverse).
void four1(std::vector<float>& data, uint32_t nn, int isign);

// In-place transform of the n real samples in data[0 .. n-1] (n a power of two, at least 2).
// isign 1: samples -> packed spectrum; any other isign: packed spectrum -> samples * n/2.
void realft(std::vector<float>& data, uint32_t n, int isign);

// Transforms of two real signals of n samples at once (n a power of two); fft1 and fft2
// receive the full complex transforms (2*n floats each; they must hold at least that many).
void twofft(const std::vector<float>& data1, const std::vector<float>& data2, std::vector<float>& fft1,
            std::vector<float>& fft2, uint32_t n);

// Circular correlation ans[k] = sum_l data1[(l + k) mod n] * data2[l], k = 0..n-1 (n a power of
// two, at least 2); ans must hold at least 2*n floats, the elements from n up are working values.
void correl(const std::vector<float>& data1, const std::vector<float>& data2, uint32_t n, std::vector<float>& ans);

// Lag in samples at which b best matches a (positive when b is a delayed copy of a).
// Throws "Unequal lenghts" when the two lengths differ.
int32_t xcorr_lag(const std::vector<float>& a, const std::vector<float>& b);

// Circular convolution (isign 1) or deconvolution (isign -1) of data (n samples, n a power of
// two, at least 2) with a response of m samples (1 <= m <= n) given in wrap-around order.
// When data_is_spectrum is set, data already holds the packed spectrum and ans receives the
// packed product spectrum divided by n/2 without an inverse transform. ans gets n floats.
void convlv(const std::vector<float>& data, const std::vector<float>& respns, const int& isign,
            const bool& data_is_spectrum, std::vector<float>& ans);

// Savitzky-Golay filter coefficients: c receives nl + nr + 1 weights whose dot product
// with a window of nl earlier samples, the sample itself and nr later samples is the
// least-squares estimate of the coefficient of x^ld of the fitted polynomial of degree m
// (the smoothed value for ld = 0, the ld-th derivative divided by ld! otherwise, in units
// of the sample step). The weights are in wrap-around order, as convlv takes a response:
// the weight of offset k (-nl <= k <= nr) lies at element (nl + nr + 1 - k) mod (nl + nr + 1).
// Throws "bad args in savgol" (c unchanged) when nl < 0, nr < 0, ld < 0, m < 0, ld > m or
// nl + nr < m.
void savgol(std::vector<float>& c, const int32_t& nl, const int32_t& nr, const int32_t& ld, const int32_t& m);
