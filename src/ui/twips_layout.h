// Absolute layout in twips, as the windows were designed: one pixel is 15 twips.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

namespace twips_layout {

inline constexpr int kTwipsPerPixel = 15;

// Twips to pixels, rounded to the nearest pixel.
int Pixels(int twips);

// A rectangle given in twips, in pixels.
QRect Twips(int left, int top, int width, int height);

// The small sans-serif face the dialogs were drawn for, so captions fit their boxes.
QFont DialogFont();

// A sans-serif of Arial's metrics (Liberation or Nimbus Sans on Linux) at a pixel size, so
// text keeps to the pixel geometry whatever the screen's dots per inch.
QFont SansPixelFont(int pixelSize, bool bold = false);

// A new child widget with its object name and geometry.
template <typename W>
W* Place(QWidget* parent, const char* name, const QRect& geometry) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

}  // namespace twips_layout
