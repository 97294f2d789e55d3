// Transparency and colour reduction of the converter. Images come in Format_ARGB32.
#pragma once

#include <QtGui/QImage>
#include <QtGui/QRgb>

namespace orvanta {

// Every pixel whose red, green and blue equal `colour` gets alpha 0 (its colour is kept).
void MakeTransparent(QImage& image, QRgb colour);

// An indexed copy with at most maxColours (2 .. 256) palette entries. The fully transparent
// pixels share one entry. When the other colours fit in the rest, they are kept exactly;
// otherwise median cut (boxes split at the weighted median of their widest channel) gives the
// palette, each box's mean colour, and every colour is drawn in the palette entry closest to it.
QImage ReduceColours(const QImage& image, int maxColours);

}  // namespace orvanta
