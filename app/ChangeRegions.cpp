/*
 * Groups the set pixels of a change mask into rectangles, then joins those rectangles by an
 * estimated byte cost. FindRegions first folds each row into kRegionTile-square tiles, keeping
 * each tile's exact bounds and set-pixel count, then floods over tiles that touch, corners
 * included, to form clusters. MergeRegions then repeatedly joins an overlapping pair, or else the
 * pair whose join saves the most by PictureCostEstimate. It stops once nothing overlaps, the count
 * is within maxCount and no join saves anything.
 */
#include "app/ChangeRegions.h"

#include <algorithm>

namespace qv {

namespace {

// A picture's own bytes (bitmap and shape definitions, placement), and how
// many transparent pixels cost a byte once compressed.
constexpr double kPictureBytes = 64;
// By this estimate a drawn pixel costs a byte and 64 transparent ones together cost one.
constexpr double kTransparentPerByte = 64;

TRect Union(const TRect& a, const TRect& b) {
    return Rect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                std::max(a.Bottom, b.Bottom));
}

bool Overlap(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

int64_t Area(const TRect& r) { return int64_t(r.Width()) * r.Height(); }

}  // namespace

// For a 32 x 32 box drawing 100 pixels: 64 + 100 + (1024 - 100) / 64 = 64 + 100 + 14.4375 =
// 178.4375 estimated bytes.
double PictureCostEstimate(const TRect& box, int64_t drawn) {
    return kPictureBytes + double(drawn) + double(Area(box) - drawn) / kTransparentPerByte;
}

std::vector<TRegion> FindRegions(const uint8_t* mask, int32_t width, const TRect& box, size_t maxRegions) {
    std::vector<TRegion> regions;
    if (box.IsEmpty()) return regions;
    // Tiles cover box rounded up: a box 40 pixels wide gives (40 + 15) / 16 = 3 columns, the last
    // only 8 pixels wide.
    const int32_t columns = (box.Width() + kRegionTile - 1) / kRegionTile;
    const int32_t rows = (box.Height() + kRegionTile - 1) / kRegionTile;
    // A tile's Box means something only once its Drawn is above 0.
    std::vector<TRegion> tiles(size_t(columns) * rows, TRegion{Rect(0, 0, 0, 0), 0});
    // Each row's span of a tile adds its first and last marked pixel and its
    // count to the tile.
    for (int32_t y = box.Top; y < box.Bottom; ++y) {
        // mask is indexed in full coordinates, rows of width bytes, while tiles are counted from
        // box's corner.
        const uint8_t* line = mask + size_t(y) * width;
        TRegion* row = &tiles[size_t((y - box.Top) / kRegionTile) * columns];
        for (int32_t tx = 0; tx < columns; ++tx) {
            const int32_t from = box.Left + tx * kRegionTile;
            const int32_t to = std::min(box.Right, from + kRegionTile);
            // Mask bytes are 0 or 1: counted by a sum.
            int32_t count = 0;
            for (int32_t x = from; x < to; ++x) count += line[x];
            if (count == 0) continue;
            // count > 0 makes sure both scans stop inside the tile's span.
            int32_t first = from, last = to - 1;
            while (!line[first]) ++first;
            while (!line[last]) --last;
            TRegion& t = row[tx];
            const TRect span = Rect(first, y, last + 1, y + 1);
            // The first span sets the tile's box and later ones widen it, so Box is the exact
            // bounds of the tile's set pixels, not the tile square.
            t.Box = t.Drawn ? Union(t.Box, span) : span;
            t.Drawn += count;
        }
    }
    std::vector<uint8_t> seen(tiles.size(), 0);
    std::vector<size_t> stack;
    for (size_t start = 0; start < tiles.size(); ++start) {
        if (seen[start] || !tiles[start].Drawn) continue;
        // Once maxRegions clusters exist and another would start, the work so far is dropped and
        // the whole mask in box becomes one region: the sum of every tile's pixels and the union
        // of every nonempty tile's bounds.
        if (regions.size() == maxRegions) {
            int64_t drawn = 0;
            for (const TRegion& t : tiles) drawn += t.Drawn;
            TRect all = tiles[start].Box;
            for (const TRegion& t : tiles)
                if (t.Drawn) all = Union(all, t.Box);
            return {TRegion{all, drawn}};
        }
        TRegion cluster = tiles[start];
        seen[start] = 1;
        // Depth-first flood over the eight neighbours; a tile is marked seen when pushed, so no
        // tile enters two clusters.
        stack.assign(1, start);
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            const int32_t tx = int32_t(at % size_t(columns)), ty = int32_t(at / size_t(columns));
            for (int32_t ny = std::max(0, ty - 1); ny <= std::min(rows - 1, ty + 1); ++ny)
                for (int32_t nx = std::max(0, tx - 1); nx <= std::min(columns - 1, tx + 1); ++nx) {
                    const size_t n = size_t(ny) * columns + nx;
                    if (seen[n] || !tiles[n].Drawn) continue;
                    seen[n] = 1;
                    cluster.Box = Union(cluster.Box, tiles[n].Box);
                    cluster.Drawn += tiles[n].Drawn;
                    stack.push_back(n);
                }
        }
        regions.push_back(cluster);
    }
    return regions;
}

void MergeRegions(std::vector<TRegion>& regions, size_t maxCount) {
    while (regions.size() > 1) {
        size_t bestA = 0, bestB = 0;
        double bestGain = 0;
        bool found = false, overlapping = false;
        for (size_t a = 0; a < regions.size() && !overlapping; ++a)
            for (size_t b = a + 1; b < regions.size(); ++b) {
                const TRect joined = Union(regions[a].Box, regions[b].Box);
                const int64_t drawn = regions[a].Drawn + regions[b].Drawn;
                // gain is the estimated bytes saved by one picture instead of two. Two fully drawn
                // 16 x 16 boxes side by side: 2 x (64 + 256) - (64 + 512) = 64 bytes saved, so
                // they join.
                const double gain = PictureCostEstimate(regions[a].Box, regions[a].Drawn) +
                                    PictureCostEstimate(regions[b].Box, regions[b].Drawn) -
                                    PictureCostEstimate(joined, drawn);
                // An overlapping pair is taken at once, whatever its cost, and ends the search.
                if (Overlap(regions[a].Box, regions[b].Box)) {
                    bestA = a, bestB = b, found = overlapping = true;
                    break;
                }
                // The first pair is always taken, even at a loss, so with too many regions the
                // join losing least is made.
                if (!found || gain > bestGain) bestA = a, bestB = b, bestGain = gain, found = true;
            }
        if (!overlapping && regions.size() <= maxCount && bestGain <= 0) return;
        regions[bestA].Box = Union(regions[bestA].Box, regions[bestB].Box);
        regions[bestA].Drawn += regions[bestB].Drawn;
        // bestB always comes after bestA, so erasing it leaves bestA's index valid.
        regions.erase(regions.begin() + std::ptrdiff_t(bestB));
    }
}

}  // namespace qv
