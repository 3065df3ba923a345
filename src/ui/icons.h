// Morvent's own pictures, drawn in code so no image file has to travel with the program.
#pragma once

#include <QIcon>
#include <QPixmap>

// A small blue sky with a white cloud and wind streaks, at 16, 32 and 48 pixels.
QIcon MorventIcon();

// The same picture with a red mark in its corner, for when something needs attention.
QIcon MorventAlertIcon();

// The picture drawn at one size (the hicolor PNGs are drawn with it, 128 px included).
QPixmap MorventPicture(int size, bool alert = false);
