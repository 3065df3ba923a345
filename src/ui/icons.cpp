#include "icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSizes[] = {16, 32, 48};

// Everything is drawn on a 16 x 16 grid and scaled, so each size shows the same picture.
void DrawSky(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, 16);
    sky.setColorAt(0.0, QColor(20, 80, 190));
    sky.setColorAt(1.0, QColor(60, 130, 220));
    painter.setPen(QPen(QColor(10, 40, 110), 0.8));
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
}

void DrawCloud(QPainter& painter) {
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);  // overlapping puffs make one cloud, not holes
    cloud.addEllipse(QRectF(2.0, 4.5, 6.0, 5.0));
    cloud.addEllipse(QRectF(5.0, 2.5, 7.0, 6.5));
    cloud.addEllipse(QRectF(9.0, 5.0, 5.0, 4.5));
    cloud.addRoundedRect(QRectF(3.0, 6.5, 10.0, 3.0), 1.5, 1.5);
    painter.setPen(QPen(QColor(190, 205, 225), 0.6));
    painter.setBrush(Qt::white);
    painter.drawPath(cloud.simplified());
}

// Three streaks under the cloud: the wind that the station measures.
void DrawWind(QPainter& painter) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1.1, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2.5, 11.5), QPointF(10.5, 11.5));
    painter.drawLine(QPointF(4.5, 13.5), QPointF(13.0, 13.5));
    QPainterPath curl;
    curl.moveTo(10.5, 11.5);
    curl.cubicTo(12.5, 11.5, 13.0, 10.0, 11.8, 9.8);
    painter.drawPath(curl);
}

void DrawAlertMark(QPainter& painter) {
    painter.setPen(QPen(Qt::white, 0.8));
    painter.setBrush(QColor(220, 0, 0));
    painter.drawEllipse(QRectF(9.0, 9.0, 6.5, 6.5));
    painter.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12.25, 10.5), QPointF(12.25, 12.6));
    painter.drawPoint(QPointF(12.25, 14.1));
}

QPixmap Picture(int size, bool alert) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    DrawSky(painter);
    DrawCloud(painter);
    DrawWind(painter);
    if (alert) DrawAlertMark(painter);
    return pixmap;
}

QIcon Icon(bool alert) {
    QIcon icon;
    for (int size : kSizes) icon.addPixmap(Picture(size, alert));
    return icon;
}

}  // namespace

QIcon MorventIcon() { return Icon(false); }

QIcon MorventAlertIcon() { return Icon(true); }

QPixmap MorventPicture(int size, bool alert) { return Picture(size, alert); }
