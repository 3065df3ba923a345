#include "twips_layout.h"

#include <QStringList>
#include <cmath>

namespace twips_layout {
namespace {

const QStringList kSansFamilies{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")};

}  // namespace

int Pixels(int twips) { return static_cast<int>(std::lround(twips / double(kTwipsPerPixel))); }

QRect Twips(int left, int top, int width, int height) {
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

QFont DialogFont() {
    QFont font;
    font.setFamilies(kSansFamilies);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(7.5);
    return font;
}

QFont SansPixelFont(int pixelSize, bool bold) {
    QFont font;
    font.setFamilies(kSansFamilies);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace twips_layout
