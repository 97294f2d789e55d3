/*
 * Turns a 32-bit image into an indexed one. MakeTransparent clears the alpha of one RGB colour in
 * place. ReduceColours counts the opaque colours in a histogram and sorts them into a fixed order.
 * It then either keeps them all or runs median cut, where each Box is a range of the entries
 * vector that MedianCut reorders in place. When any pixel is fully transparent, palette index 0
 * holds it. indexOf maps each opaque colour to its index for the final pass over the pixels.
 */
#include "tools/nconvert/palette_reduction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvanta {

namespace {

struct ColourCount {
    QRgb colour = 0;
    std::uint64_t pixels = 0;
};

// A Box only names a range of the shared entries vector. MedianCut reorders entries inside the
// range, which leaves the totals and ranges valid because they do not depend on order.
struct Box {
    std::size_t begin = 0, end = 0;  // entries [begin, end)
    std::uint64_t pixels = 0;
    int widestChannel = 0;  // 0 red, 1 green, 2 blue
    int range = 0;          // of the widest channel
};

int Channel(QRgb colour, int channel) {
    switch (channel) {
        case 0:
            return qRed(colour);
        case 1:
            return qGreen(colour);
        default:
            return qBlue(colour);
    }
}

// A tie for the widest channel keeps the lower channel, because the comparison is strict.
Box MakeBox(const std::vector<ColourCount>& entries, std::size_t begin, std::size_t end) {
    Box box{begin, end, 0, 0, 0};
    int low[3] = {255, 255, 255};
    int high[3] = {0, 0, 0};
    for (std::size_t i = begin; i < end; ++i) {
        box.pixels += entries[i].pixels;
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], Channel(entries[i].colour, c));
            high[c] = std::max(high[c], Channel(entries[i].colour, c));
        }
    }
    for (int c = 0; c < 3; ++c) {
        if (high[c] - low[c] > box.range) {
            box.range = high[c] - low[c];
            box.widestChannel = c;
        }
    }
    return box;
}

// Splits the box with the widest channel range (weighted by its pixels) until there are
// `wanted` boxes or no box has two colours left.
std::vector<Box> MedianCut(std::vector<ColourCount>& entries, std::size_t wanted) {
    std::vector<Box> boxes{MakeBox(entries, 0, entries.size())};
    while (boxes.size() < wanted) {
        std::size_t chosen = boxes.size();
        std::uint64_t bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& box = boxes[i];
            // The score weights a box's range by its pixel count. A box with one colour or a zero
            // range is never chosen, and with >= a tie picks the later box.
            const std::uint64_t score = static_cast<std::uint64_t>(box.range) * box.pixels;
            if (box.end - box.begin > 1 && box.range > 0 && score >= bestScore) {
                chosen = i;
                bestScore = score;
            }
        }
        // No box can be split any further, so fewer than `wanted` boxes are returned.
        if (chosen == boxes.size()) {
            break;
        }
        const Box box = boxes[chosen];
        const int channel = box.widestChannel;
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [channel](const ColourCount& a, const ColourCount& b) {
                      return Channel(a.colour, channel) < Channel(b.colour, channel);
                  });
        // The split moves up while the pixels below are under half of the box, and stops at end -
        // 1 so both halves keep at least one entry. Counts 1, 1, 10 split as [1, 1] and [10];
        // counts 10, 1, 1 split as [10] and [1, 1].
        std::size_t split = box.begin + 1;
        std::uint64_t below = entries[box.begin].pixels;
        while (split < box.end - 1 && 2 * below < box.pixels) {
            below += entries[split].pixels;
            ++split;
        }
        boxes[chosen] = MakeBox(entries, box.begin, split);
        boxes.push_back(MakeBox(entries, split, box.end));
    }
    return boxes;
}

QRgb MeanColour(const std::vector<ColourCount>& entries, const Box& box) {
    std::uint64_t sum[4] = {};
    for (std::size_t i = box.begin; i < box.end; ++i) {
        const QRgb colour = entries[i].colour;
        const std::uint64_t n = entries[i].pixels;
        sum[0] += n * static_cast<std::uint64_t>(qRed(colour));
        sum[1] += n * static_cast<std::uint64_t>(qGreen(colour));
        sum[2] += n * static_cast<std::uint64_t>(qBlue(colour));
        sum[3] += n * static_cast<std::uint64_t>(qAlpha(colour));
    }
    const auto mean = [&box](std::uint64_t total) {
        // Rounds to nearest by adding half the divisor, so a sum of 5 over 2 pixels gives 3.
        // box.pixels is never zero, because every box holds at least one counted colour.
        return static_cast<int>((total + box.pixels / 2) / box.pixels);
    };
    return qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]));
}

int Distance(QRgb a, QRgb b) {
    const int red = qRed(a) - qRed(b);
    const int green = qGreen(a) - qGreen(b);
    const int blue = qBlue(a) - qBlue(b);
    const int alpha = qAlpha(a) - qAlpha(b);
    // Squared distance over all four channels. At most 4 × 255² = 260100, which fits in int.
    return red * red + green * green + blue * blue + alpha * alpha;
}

// The palette entry from `first` on that lies closest to the colour.
qsizetype Nearest(const QList<QRgb>& palette, qsizetype first, QRgb colour) {
    qsizetype best = first;
    int bestDistance = Distance(palette[first], colour);
    // The search stops early on an exact match.
    for (qsizetype i = first + 1; i < palette.size() && bestDistance > 0; ++i) {
        const int distance = Distance(palette[i], colour);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

void MakeTransparent(QImage& image, QRgb colour) {
    // Masking drops alpha, so the comparison ignores it. The stored value keeps red, green and
    // blue with alpha 0.
    const QRgb wanted = colour & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & RGB_MASK) == wanted) {
                line[x] = wanted;  // alpha 0
            }
        }
    }
}

QImage ReduceColours(const QImage& image, int maxColours) {
    std::unordered_map<QRgb, std::uint64_t> histogram;
    std::optional<QRgb> transparent;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) {
                if (!transparent) {
                    // All fully transparent pixels share the first such pixel's value as their
                    // palette entry.
                    transparent = line[x];
                }
            } else {
                ++histogram[line[x]];
            }
        }
    }
    std::vector<ColourCount> entries;
    entries.reserve(histogram.size());
    for (const auto& [colour, pixels] : histogram) {
        entries.push_back({colour, pixels});
    }
    // A fixed order, so that the same image always gives the same palette.
    std::sort(entries.begin(), entries.end(),
              [](const ColourCount& a, const ColourCount& b) { return a.colour < b.colour; });

    QList<QRgb> palette;
    std::unordered_map<QRgb, int> indexOf;
    indexOf.reserve(entries.size());
    if (transparent) {
        palette.push_back(*transparent);
    }
    // The entries left for opaque colours: 256 with a transparent pixel leaves 255. With
    // maxColours in 2..256, room is at least 1.
    const auto room = static_cast<std::size_t>(maxColours - (transparent ? 1 : 0));
    if (entries.size() <= room) {
        for (const ColourCount& entry : entries) {
            indexOf[entry.colour] = static_cast<int>(palette.size());
            palette.push_back(entry.colour);
        }
    } else {
        // Nearest searches from `first`, so an opaque colour never maps to the transparent entry.
        const qsizetype first = palette.size();
        for (const Box& box : MedianCut(entries, room)) {
            palette.push_back(MeanColour(entries, box));
        }
        for (const ColourCount& entry : entries) {
            indexOf[entry.colour] = static_cast<int>(Nearest(palette, first, entry.colour));
        }
    }

    QImage indexed(image.size(), QImage::Format_Indexed8);
    // A null image here means allocation failed; the caller reports it.
    if (indexed.isNull()) {
        return indexed;
    }
    indexed.setColorTable(palette);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Transparent pixels take index 0, the shared entry. Every opaque colour was counted
            // in the histogram, so at() finds it.
            out[x] = qAlpha(line[x]) == 0 ? 0 : static_cast<uchar>(indexOf.at(line[x]));
        }
    }
    return indexed;
}

}  // namespace orvanta
