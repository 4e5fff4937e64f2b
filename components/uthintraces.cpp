#include "components/uthintraces.h"

#include <bit>

namespace {

// Columns [0, columns) of a strip kept column by column (column c's rows at
// strip + c * h) into the rows of a picture whose row y starts at rows + y * stride.
void CopyColumnsToRows(const uint32_t* strip, size_t h, int columns, uint32_t* rows, ptrdiff_t stride)
{
    size_t y = 0;
#if defined(__SSE2__)
    // Four columns by four rows at a time, turned over in registers.
    const int whole = columns - columns % 4;
    for (; y + 4 <= h; y += 4)
        for (int c = 0; c < whole; c += 4) {
            const uint32_t* s = strip + c * h + y;
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + h));
            const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * h));
            const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * h));
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
            uint32_t* d = rows + static_cast<ptrdiff_t>(y) * stride + c;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + stride), _mm_unpackhi_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * stride), _mm_unpacklo_epi64(t2, t3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * stride), _mm_unpackhi_epi64(t2, t3));
        }
    for (size_t r = 0; r < y; ++r)
        for (int c = whole; c < columns; ++c)
            rows[static_cast<ptrdiff_t>(r) * stride + c] = strip[c * h + r];
#endif
    for (; y < h; ++y)
        for (int c = 0; c < columns; ++c)
            rows[static_cast<ptrdiff_t>(y) * stride + c] = strip[c * h + y];
}

} // namespace

void TThinTraces::Start(int width, int height, const TClipArea& area)
{
    FWidth = width;
    FHeight = height;
    FArea = area;
    FSpans.clear();
    FColumnStart.assign(static_cast<size_t>(width) + 1, 0);
}

// The spans are gathered column by column; then the picture is made sixteen columns
// at a time in a strip kept column by column, where a span's rows lie side by side:
// paper, then each column's spans, the last trace first, each span taking only the
// rows that no later trace has taken; then the strip goes into the picture's rows.
void TThinTraces::Paint(uint32_t* rows, ptrdiff_t stride, uint32_t paper)
{
    const int width = FWidth;
    int32_t* start = FColumnStart.data();
    // Each column's spans in the order they came, trace by trace.
    for (int c = 0; c < width; ++c)
        start[c + 1] += start[c];
    FColumnSpans.resize(FSpans.size());
    FSlot.assign(start, start + width);
    for (const Span& s : FSpans)
        FColumnSpans[FSlot[s.x]++] = s;

    constexpr int kStrip = 16;
    const size_t h = static_cast<size_t>(FHeight);
    const size_t words = (h + 63) / 64;
    FTaken.resize(words);
    FStrip.resize(kStrip * h);
    uint64_t* taken = FTaken.data();
    uint32_t* strip = FStrip.data();
    for (int x0 = 0; x0 < width; x0 += kStrip) {
        const int columns = std::min(kStrip, width - x0);
        std::fill_n(strip, columns * h, paper);
        for (int c = 0; c < columns; ++c) {
            uint32_t* q = strip + c * h;
            std::fill_n(taken, words, 0);
            // The rows [from, to) of the span that no later trace has taken get its ink.
            const auto take = [&](int32_t from, int32_t to, uint32_t ink) {
                for (int32_t wy = from & ~63; wy < to; wy += 64) {
                    const int lo = std::max(from, wy) - wy, hi = std::min(to, wy + 64) - wy;
                    const uint64_t mask = (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & ~((uint64_t{1} << lo) - 1);
                    uint64_t& word = taken[wy / 64];
                    // Each stretch of free rows in turn.
                    for (uint64_t free = mask & ~word; free != 0;) {
                        const int first = std::countr_zero(free);
                        const int last = first + std::countr_one(free >> first);
                        std::fill(q + wy + first, q + wy + last, ink);
                        free = last == 64 ? 0 : free & (~uint64_t{0} << last);
                    }
                    word |= mask;
                }
            };
            // Rows [coverLo, coverHi) are known to be taken: steep traces that overlap
            // mostly fall inside.
            int32_t coverLo = 0, coverHi = 0;
            for (int32_t k = start[x0 + c + 1]; k-- > start[x0 + c];) {
                const Span& s = FColumnSpans[k];
                if (s.y0 >= coverLo && s.y1 <= coverHi)
                    continue;
                if (coverLo >= coverHi) {
                    take(s.y0, s.y1, s.ink);
                    coverLo = s.y0, coverHi = s.y1;
                    continue;
                }
                take(s.y0, std::min(s.y1, coverLo), s.ink);
                take(std::max(s.y0, coverHi), s.y1, s.ink);
                if (s.y0 <= coverHi && s.y1 >= coverLo)
                    coverLo = std::min(coverLo, s.y0), coverHi = std::max(coverHi, s.y1);
                else if (s.y1 - s.y0 > coverHi - coverLo)
                    coverLo = s.y0, coverHi = s.y1;
            }
        }
        CopyColumnsToRows(strip, h, columns, rows + x0, stride);
    }
}
