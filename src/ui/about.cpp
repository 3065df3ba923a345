#include "about.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include "icons.h"
#include "twips_layout.h"

namespace {

const QString kContactMail = QStringLiteral(MORVENT_CONTACT_MAIL);
const QString kMailSubject = QStringLiteral(MORVENT_MAIL_SUBJECT);
const QString kSiteUrl = QStringLiteral(MORVENT_SITE_URL);
const QColor kLinkGreen(0x00, 0x80, 0x00);
const QColor kLinkGreenOnDark(0x6e, 0xd2, 0x6e);

// A transparent canvas of the given size with antialiasing on.
struct Canvas {
    explicit Canvas(QSize size) : pixmap(size) {
        pixmap.fill(Qt::transparent);
        painter.begin(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    QPixmap Done() {
        painter.end();
        return pixmap;
    }
    QPixmap pixmap;
    QPainter painter;
};

// Three wind streaks curling at their ends, in the box r.
void DrawWind(QPainter& painter, const QRectF& r, const QColor& colour) {
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + r.height() * (0.25 + 0.25 * i);
        const qreal end = r.right() - (i == 1 ? 0 : r.width() * 0.2);
        QPainterPath streak(QPointF(r.left(), y));
        streak.lineTo(end - 4, y);
        streak.quadTo(end, y, end, y - 3);
        painter.drawPath(streak);
    }
}

QPixmap Logo(QSize size) {
    Canvas canvas(size);
    QPainter& p = canvas.painter;
    // The program's icon with the wind blowing out of it.
    const int side = size.height();
    p.drawPixmap(0, 0,
                 MorventIcon().pixmap(48, 48).scaled(side, side, Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation));
    DrawWind(p, QRectF(side + 3, 5, size.width() - side - 5, size.height() - 10),
             QColor(20, 80, 190));
    return canvas.Done();
}

QPixmap SiteBanner(QSize size, const QString& host) {
    Canvas canvas(size);
    QPainter& p = canvas.painter;
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0.0, QColor(0, 100, 60));
    band.setColorAt(1.0, QColor(40, 150, 210));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 6, 6);
    // A globe: a circle with two meridians and the equator.
    const QRectF globe(5, 5, size.height() - 10, size.height() - 10);
    p.setPen(QPen(Qt::white, 1.4));
    p.drawEllipse(globe);
    p.drawEllipse(globe.adjusted(globe.width() * 0.3, 0, -globe.width() * 0.3, 0));
    p.drawLine(QPointF(globe.left(), globe.center().y()),
               QPointF(globe.right(), globe.center().y()));
    const QRectF text(globe.right() + 6, 2, size.width() - globe.right() - 9, size.height() - 4);
    p.setFont(twips_layout::SansPixelFont(12, true));
    p.drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("Morvent"));
    p.setFont(twips_layout::SansPixelFont(9, false));
    p.drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
               p.fontMetrics().elidedText(host, Qt::ElideRight, int(text.width())));
    return canvas.Done();
}

QPixmap MailPicture(QSize size) {
    Canvas canvas(size);
    QPainter& p = canvas.painter;
    const QRectF envelope(2.5, 7.5, size.width() - 5, size.height() - 15);
    p.setPen(QPen(QColor(60, 60, 90), 1.0));
    p.setBrush(QColor(250, 245, 225));
    p.drawRect(envelope);
    QPainterPath flap(envelope.topLeft());
    flap.lineTo(envelope.center().x(), envelope.center().y() + 2);
    flap.lineTo(envelope.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    p.setPen(QPen(QColor(200, 40, 40), 1.0));
    p.setBrush(QColor(230, 70, 60));
    p.drawRect(QRectF(envelope.right() - 7, envelope.top() + 2, 5, 5));
    return canvas.Done();
}

QPixmap DonationButton(QSize size) {
    Canvas canvas(size);
    QPainter& p = canvas.painter;
    QLinearGradient gold(0, 0, 0, size.height());
    gold.setColorAt(0.0, QColor(255, 230, 140));
    gold.setColorAt(1.0, QColor(240, 170, 40));
    p.setPen(QPen(QColor(170, 110, 20), 1.0));
    p.setBrush(gold);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), size.height() / 2.0,
                      size.height() / 2.0);
    p.setPen(QColor(40, 40, 90));
    p.setFont(twips_layout::SansPixelFont(11, true));
    p.drawText(QRectF(0, 0, size.width(), size.height()), Qt::AlignCenter,
               QStringLiteral("Donate"));
    return canvas.Done();
}

QLabel* PlacePicture(QWidget* parent, const char* name, const QRect& geometry,
                     const QPixmap& picture) {
    auto* label = twips_layout::Place<QLabel>(parent, name, geometry);
    label->setPixmap(picture);
    return label;
}

void SetUnderline(QLabel* label, bool on) {
    QFont font = label->font();
    if (font.underline() == on) return;
    font.setUnderline(on);
    label->setFont(font);
}

}  // namespace

About::About(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral(MORVENT_ABOUT_CAPTION));
    setWindowIcon(MorventIcon());
    setFont(twips_layout::DialogFont());
    setFixedSize(twips_layout::Twips(0, 0, 3210, 3690).size());
    setMouseTracking(true);
    BuildControls();
}

void About::BuildControls() {
    QFont title;
    title.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    title.setPointSize(12);
    title.setBold(true);
    Label3 = twips_layout::Place<QLabel>(this, "Label3", twips_layout::Twips(240, 120, 1695, 885));
    Label3->setText(QStringLiteral("Morvent"));
    Label3->setFont(title);
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label4 = twips_layout::Place<QLabel>(this, "Label4", twips_layout::Twips(2040, 720, 735, 375));
    Label4->setText(QStringLiteral("V 1.02"));
    Label4->setFont(title);
    const QRect logo = twips_layout::Twips(2040, 120, 975, 495);
    Picture1 = PlacePicture(this, "Picture1", logo, Logo(logo.size()));

    SiteFrame =
        twips_layout::Place<QFrame>(this, "SiteFrame", twips_layout::Twips(480, 1200, 2535, 855));
    const QRect banner = twips_layout::Twips(0, 0, 2250, 525);
    Image2 =
        PlacePicture(SiteFrame, "Image2", banner, SiteBanner(banner.size(), QUrl(kSiteUrl).host()));
    // Like a disabled picture: the pointer over it belongs to its frame.
    Image2->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label2 =
        twips_layout::Place<QLabel>(SiteFrame, "Label2", twips_layout::Twips(0, 600, 2295, 255));
    Label2->setText(kSiteUrl);

    Mail = twips_layout::Place<QFrame>(this, "Mail", twips_layout::Twips(240, 2160, 2895, 615));
    const QRect envelope = twips_layout::Twips(0, 120, 480, 480);
    Image1 = PlacePicture(Mail, "Image1", envelope, MailPicture(envelope.size()));
    Label1 = twips_layout::Place<QLabel>(Mail, "Label1", twips_layout::Twips(600, 240, 2175, 255));
    Label1->setText(kContactMail);

    for (QLabel* address : {Label1, Label2}) {
        QPalette palette = address->palette();
        // On a dark window the designed green is too dark to read; a light one is.
        const bool dark = palette.color(QPalette::Window).lightness() < 128;
        palette.setColor(QPalette::WindowText, dark ? kLinkGreenOnDark : kLinkGreen);
        address->setPalette(palette);
    }

    const QRect donation = twips_layout::Twips(120, 3000, 855, 375);
    PictureDon = PlacePicture(this, "PictureDon", donation, DonationButton(donation.size()));

    Command1 = twips_layout::Place<QPushButton>(this, "Command1",
                                                twips_layout::Twips(1200, 3240, 855, 375));
    Command1->setText(QStringLiteral("OK"));
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    for (QWidget* link : {static_cast<QWidget*>(SiteFrame), static_cast<QWidget*>(Mail),
                          static_cast<QWidget*>(PictureDon)})
        link->setCursor(Qt::PointingHandCursor);
    // Only the frames and the mail picture follow the pointer; the labels swallow moves.
    for (QWidget* tracked : {static_cast<QWidget*>(SiteFrame), static_cast<QWidget*>(Mail),
                             static_cast<QWidget*>(Image1)})
        tracked->setMouseTracking(true);
    for (QWidget* watched : {static_cast<QWidget*>(SiteFrame), static_cast<QWidget*>(Mail),
                             static_cast<QWidget*>(Image1), static_cast<QWidget*>(Image2),
                             static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                             static_cast<QWidget*>(PictureDon)})
        watched->installEventFilter(this);
}

void About::mouseMoveEvent(QMouseEvent* event) {
    SetUnderline(Label1, false);
    SetUnderline(Label2, false);
    QDialog::mouseMoveEvent(event);
}

bool About::eventFilter(QObject* watched, QEvent* event) {
    const bool mailPart = watched == Mail || watched == Image1 || watched == Label1;
    const bool sitePart = watched == SiteFrame || watched == Image2 || watched == Label2;
    if (event->type() == QEvent::MouseMove) {
        // Over a label the pointer changes nothing, and the move goes no further.
        if (watched == Mail || watched == Image1) SetUnderline(Label1, true);
        if (watched == SiteFrame || watched == Image2) SetUnderline(Label2, true);
        return mailPart || sitePart;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* release = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (release->button() != Qt::LeftButton ||
            !widget->rect().contains(release->position().toPoint()))
            return false;
        // The desktop's answer is not looked at: a link that cannot open changes nothing here.
        if (mailPart)
            QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + kContactMail +
                                           QStringLiteral("?Subject=") + kMailSubject));
        else if (sitePart)
            QDesktopServices::openUrl(QUrl(kSiteUrl));
        else if (watched == PictureDon)
            QDesktopServices::openUrl(QUrl(kSiteUrl + QStringLiteral("DON.html")));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
