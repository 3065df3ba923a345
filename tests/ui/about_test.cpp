// The About box with real widgets: layout, the underline that follows the pointer (moves
// through the window system path) and the links handed to the desktop.
#include "about.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

namespace {

// Stands in for the desktop's mail and web programs.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    // QDesktopServices calls this by its name, the string "capture" given in init, so it has to
    // stay a slot taking one QUrl.
    void capture(const QUrl& url) { urls << url; }
};

}  // namespace

class AboutTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void layoutFollowsTheDesign_data();
    void layoutFollowsTheDesign();
    void windowAndTexts();
    void linksGoToTheDesktop_data();
    void linksGoToTheDesktop();
    void underlineFollowsThePointer_data();
    void underlineFollowsThePointer();
    void okCloses();

  private:
    template <typename W>
    W* Child(const QString& name) {
        return about_->findChild<W*>(name);
    }
    // Where the pointer is over w itself (not over one of its children), in window terms.
    QPoint SpotOf(const QString& name);
    bool Underlined(const char* label) { return Child<QLabel>(label)->font().underline(); }

    // Turns null by itself once the dialog is destroyed. okCloses waits for that, and cleanup can
    // then still delete it, since deleting null does nothing.
    QPointer<About> about_;
    UrlCatcher catcher_;
};

void AboutTest::init() {
    // Claims the schemes the links can use, so a click lands in catcher_ and starts no mail
    // program or browser. The site address may be http or https, hence both.
    for (const char* scheme : {"mailto", "http", "https"})
        QDesktopServices::setUrlHandler(scheme, &catcher_, "capture");
    catcher_.urls.clear();
    about_ = new About;
    about_->show();
    // The pointer tests send events to windowHandle(), so the native window has to be up before a
    // test body runs.
    QVERIFY(QTest::qWaitForWindowExposed(about_));
}

void AboutTest::cleanup() {
    delete about_.data();
    for (const char* scheme : {"mailto", "http", "https"})
        QDesktopServices::unsetUrlHandler(scheme);
}

// Scans the widget from its top left in steps of 2 px for the first point no child covers. In
// SiteFrame, Image2 fills x 0 to 149 of the top rows, so the scan of y = 1 stops at x = 151. In
// Mail, whose children start 8 px down, (1, 1) is already free.
QPoint AboutTest::SpotOf(const QString& name) {
    // findChild looks at descendants and would not return the dialog itself, so its name is
    // handled apart.
    QWidget* widget = name == "About" ? about_.data() : Child<QWidget>(name);
    if (!widget) return {};
    const QRect area = widget->rect();
    for (int y = area.top() + 1; y < area.bottom(); y += 2)
        for (int x = area.left() + 1; x < area.right(); x += 2)
            if (!widget->childAt(x, y)) return widget->mapTo(about_, QPoint(x, y));
    // Reached when children cover each sampled point; the centre then belongs to one of them.
    return widget->mapTo(about_, area.center());
}

// Positions count from the widget named in parentName, so the children of SiteFrame and Mail start
// again near 0.
void AboutTest::layoutFollowsTheDesign_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("twips");
    const QString top = QStringLiteral("About");
    QTest::newRow("Label3") << "Label3" << top << QRect(240, 120, 1695, 885);
    QTest::newRow("Label4") << "Label4" << top << QRect(2040, 720, 735, 375);
    QTest::newRow("Picture1") << "Picture1" << top << QRect(2040, 120, 975, 495);
    QTest::newRow("SiteFrame") << "SiteFrame" << top << QRect(480, 1200, 2535, 855);
    QTest::newRow("Image2") << "Image2"
                            << "SiteFrame" << QRect(0, 0, 2250, 525);
    QTest::newRow("Label2") << "Label2"
                            << "SiteFrame" << QRect(0, 600, 2295, 255);
    QTest::newRow("Mail") << "Mail" << top << QRect(240, 2160, 2895, 615);
    QTest::newRow("Image1") << "Image1"
                            << "Mail" << QRect(0, 120, 480, 480);
    QTest::newRow("Label1") << "Label1"
                            << "Mail" << QRect(600, 240, 2175, 255);
    QTest::newRow("PictureDon") << "PictureDon" << top << QRect(120, 3000, 855, 375);
    QTest::newRow("Command1") << "Command1" << top << QRect(1200, 3240, 855, 375);
}

void AboutTest::layoutFollowsTheDesign() {
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, twips);
    auto* widget = Child<QWidget>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // 15 twips make one pixel: Label3 at (240, 120), 1695 by 885, becomes (16, 8), 113 by 59.
    const QRect pixels(qRound(twips.x() / 15.0), qRound(twips.y() / 15.0),
                       qRound(twips.width() / 15.0), qRound(twips.height() / 15.0));
    QCOMPARE(widget->geometry(), pixels);
    // Picks Picture1 and PictureDon, whose images must fill their boxes exactly. Image1 and Image2
    // are checked in windowAndTexts instead.
    if (auto* picture = qobject_cast<QLabel*>(widget); picture && name.contains("Pic"))
        QCOMPARE(picture->pixmap().size(), pixels.size());
}

void AboutTest::windowAndTexts() {
    QCOMPARE(about_->windowTitle(), QStringLiteral(MORVENT_ABOUT_CAPTION));
    QCOMPARE(about_->size(), QSize(214, 246));
    // Equal limits mean the user cannot resize the dialog.
    QCOMPARE(about_->minimumSize(), about_->maximumSize());
    QVERIFY(!(about_->windowFlags() & Qt::WindowMinMaxButtonsHint));
    // okCloses depends on this attribute: without it, closing would only hide the dialog and
    // about_ would never turn null.
    QVERIFY(about_->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!about_->isModal());

    QLabel* title = Child<QLabel>("Label3");
    QCOMPARE(title->text(), QStringLiteral("Morvent"));
    QVERIFY(title->font().bold());
    QCOMPARE(title->font().pointSize(), 12);
    QVERIFY(title->font().families().contains("Arial"));
    // Masking leaves the vertical alignment out of the comparison.
    QCOMPARE(title->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(Child<QLabel>("Label4")->text(), QStringLiteral("V 1.02"));
    QVERIFY(Child<QLabel>("Label4")->font().bold());
    QCOMPARE(Child<QPushButton>("Command1")->text(), QStringLiteral("OK"));

    QCOMPARE(Child<QLabel>("Label1")->text(), QStringLiteral(MORVENT_CONTACT_MAIL));
    QCOMPARE(Child<QLabel>("Label2")->text(), QStringLiteral(MORVENT_SITE_URL));
    for (const char* address : {"Label1", "Label2"})
        QCOMPARE(Child<QLabel>(address)->palette().color(QPalette::WindowText),
                 QColor(0x00, 0x80, 0x00));
    QCOMPARE(Child<QLabel>("Image1")->pixmap().size(), QSize(32, 32));
    QVERIFY(!Child<QLabel>("Image2")->pixmap().isNull());
    // A widget without a cursor of its own reports its parent's, so Image1 and Label2 pass whether
    // they set the hand or take it from their frame.
    for (const char* link : {"SiteFrame", "Mail", "PictureDon", "Image1", "Label2"})
        QCOMPARE(Child<QWidget>(link)->cursor().shape(), Qt::PointingHandCursor);
}

void AboutTest::linksGoToTheDesktop_data() {
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("url");
    // The pieces are joined at compile time, which works only while both macros are plain string
    // literals.
    const QString mail =
        QStringLiteral("mailto:" MORVENT_CONTACT_MAIL "?Subject=" MORVENT_MAIL_SUBJECT);
    const QString site = QStringLiteral(MORVENT_SITE_URL);
    QTest::newRow("Mail frame") << "Mail" << mail;
    QTest::newRow("mail address") << "Label1" << mail;
    QTest::newRow("mail picture") << "Image1" << mail;
    QTest::newRow("site frame") << "SiteFrame" << site;
    QTest::newRow("site address") << "Label2" << site;
    QTest::newRow("site banner") << "Image2" << site;
    // The page name is appended directly, so the site address has to end in a slash; the test
    // checks that first.
    QTest::newRow("donation") << "PictureDon" << site + "DON.html";
    QTest::newRow("title, no link") << "Label3"
                                    << "";
    QTest::newRow("background, no link") << "About"
                                         << "";
}

void AboutTest::linksGoToTheDesktop() {
    QFETCH(QString, clicked);
    QFETCH(QString, url);
    QVERIFY(QString::fromLatin1(MORVENT_SITE_URL).endsWith('/'));
    // The click goes to the window, not to the named widget, so Qt itself finds what lies under
    // the point, as with a real pointer.
    QTest::mouseClick(about_->windowHandle(), Qt::LeftButton, {}, SpotOf(clicked));
    if (url.isEmpty()) {
        QVERIFY(catcher_.urls.isEmpty());
    } else {
        // Exactly one: a click handled by both a picture and the frame around it would open the
        // link twice.
        QCOMPARE(catcher_.urls.size(), 1);
        QCOMPARE(catcher_.urls.first(), QUrl(url));
    }
    // Following a link must leave the dialog open; about_ would be null had it closed and been
    // deleted.
    QVERIFY(about_);
    QVERIFY(about_->isVisible());
}

// Each row starts with a fresh dialog and visits the named widgets in order. Frames and pictures
// switch their own underline on without clearing the other, the bare background clears both, and
// the address labels and other controls leave things as they are.
void AboutTest::underlineFollowsThePointer_data() {
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<bool>("mailUnderlined");
    QTest::addColumn<bool>("siteUnderlined");
    QTest::newRow("nothing yet") << QStringList{} << false << false;
    QTest::newRow("Mail") << QStringList{"Mail"} << true << false;
    QTest::newRow("Image1") << QStringList{"Image1"} << true << false;
    QTest::newRow("SiteFrame") << QStringList{"SiteFrame"} << false << true;
    QTest::newRow("Image2") << QStringList{"Image2"} << false << true;
    QTest::newRow("Mail then SiteFrame") << QStringList{"Mail", "SiteFrame"} << true << true;
    QTest::newRow("then the background")
        << QStringList{"Mail", "SiteFrame", "About"} << false << false;
    QTest::newRow("labels change nothing") << QStringList{"Label1", "Label2"} << false << false;
    QTest::newRow("a label keeps the underline")
        << QStringList{"Image1", "Label1"} << true << false;
    QTest::newRow("other controls keep it")
        << QStringList{"SiteFrame", "Label3", "PictureDon", "Command1"} << false << true;
}

void AboutTest::underlineFollowsThePointer() {
    QFETCH(QStringList, path);
    QFETCH(bool, mailUnderlined);
    QFETCH(bool, siteUnderlined);
    for (const QString& name : path) {
        const QPoint spot = SpotOf(name);
        // Arrives from one pixel to the side, so at least one of the two moves changes the
        // position even if the pointer was already on the spot; a move to the same place might not
        // count as one.
        QTest::mouseMove(about_->windowHandle(), spot + QPoint(1, 0));
        QTest::mouseMove(about_->windowHandle(), spot);
    }
    QCOMPARE(Underlined("Label1"), mailUnderlined);
    QCOMPARE(Underlined("Label2"), siteUnderlined);
}

void AboutTest::okCloses() {
    QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
    // Delete-on-close is carried out later by the event loop, so the check has to keep processing
    // events until the pointer clears.
    QTRY_VERIFY(about_.isNull());
    QVERIFY(catcher_.urls.isEmpty());
}

QTEST_MAIN(AboutTest)
#include "about_test.moc"
