/*
 * Gives 24-bit pixel colours small indices in order of first appearance, using an open-addressed
 * table with linear probing. Find and Probe give each new colour the next index until kMaxColours
 * are known. MapRow drives them pixel by pixel; where the processor has AVX2 it first lets
 * MapKnown map blocks of eight pixels whose colours all sit in their first slot, and falls back to
 * single pixels for a block it cannot map, so new colours still take indices in pixel order.
 */
#include "app/ColourIndex.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_WIDE_LOOKUP 1
#endif

namespace qv {

namespace {

bool HaveWideLookup() {
#ifdef QV_WIDE_LOOKUP
    // The processor check runs on the first call only; the answer is kept in a function-local
    // static.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

}  // namespace

// Walks on from slot, wrapping by the mask since kSlots is a power of two, until it meets the
// colour or a free slot. A free slot means the colour is new: it takes the next index, unless
// kMaxColours are already known, when -1 is returned and nothing is stored.
int TColourIndex::Probe(uint32_t colour, size_t slot) {
    while (FKeys[slot] != kFree && FKeys[slot] != colour) slot = (slot + 1) & (kSlots - 1);
    if (FKeys[slot] == kFree) {
        if (FColours.size() == kMaxColours) return -1;
        FKeys[slot] = colour;
        FValues[slot] = uint32_t(FColours.size());
        FColours.push_back(colour);
    }
    FLastColour = colour;
    FLastIndex = int(FValues[slot]);
    return FLastIndex;
}

#ifdef QV_WIDE_LOOKUP
// Each block turns eight pixels into eight 32-bit colours, hashes them as Slot does and gathers
// the keys at those slots. The eight indices are written only when every lane matches its first
// slot; a colour further along its probe chain, or a new one, stops the loop there.
__attribute__((target("avx2"))) int32_t TColourIndex::MapKnown(const uint8_t* pixel, uint8_t* index,
                                                              int32_t n) const {
    // Pixels 0-3 come from bytes 0-15 and pixels 4-7 from bytes 8-23, so
    // that nothing past the eighth pixel is read.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                              0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
    const __m256i hash = _mm256_set1_epi32(int(kHash));
    const auto* keys = reinterpret_cast<const int*>(FKeys.data());
    const auto* values = reinterpret_cast<const int*>(FValues.data());
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const uint8_t* p = pixel + 3 * size_t(x);
        const __m256i bytes = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
        const __m256i colours = _mm256_shuffle_epi8(bytes, spread);
        const __m256i slots = _mm256_srli_epi32(_mm256_mullo_epi32(colours, hash), 32 - kBits);
        const __m256i found = _mm256_cmpeq_epi32(_mm256_i32gather_epi32(keys, slots, 4), colours);
        // The byte mask is -1 only when all 32 bytes compared equal, that is when all eight lanes
        // were found.
        if (_mm256_movemask_epi8(found) != -1) break;
        const __m256i packed = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(_mm256_i32gather_epi32(values, slots, 4), lowBytes), join);
        // The low byte of each of the eight values is packed and stored as one 8-byte write; every
        // index fits in a byte because at most 256 colours are kept.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(index + x), _mm256_castsi256_si128(packed));
    }
    return x;
}
#else
// Without the wide path nothing is mapped here and MapRow does all the work.
int32_t TColourIndex::MapKnown(const uint8_t*, uint8_t*, int32_t) const { return 0; }
#endif

bool TColourIndex::MapRow(const uint8_t* pixel, uint8_t* index, int32_t n, bool allowWide) {
    const bool wide = allowWide && HaveWideLookup();
    int32_t x = 0;
    while (x < n) {
        // After MapKnown, x stands at the first block it could not map, or at n. The loop below
        // then maps up to eight pixels, adding new colours in order, so the next MapKnown call
        // finds them known.
        if (wide) x += MapKnown(pixel + 3 * size_t(x), index + x, n - x);
        // Eight pixels one at a time: new colours take their indices in order.
        const int32_t stop = std::min(n, x + 8);
        for (; x < stop; ++x) {
            const int k = Find(PackColour(pixel + 3 * size_t(x)));
            // Stops at the first colour past the limit; indices before x are already written.
            if (k < 0) return false;
            index[x] = uint8_t(k);
        }
    }
    return true;
}

}  // namespace qv
