// Where the other windows open: the stored place when it is on a screen, else centred on
// the window that opened them, always inside the screen.
#include "window_place.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::optional<QRect>)

class WindowPlaceTest : public QObject {
    Q_OBJECT
  private slots:
    void parsePlace_data();
    void parsePlace();
    void openingPlace_data();
    void openingPlace();
};

void WindowPlaceTest::parsePlace_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QRect>>("place");
    QTest::newRow("a place") << "120,80,460,300" << std::optional<QRect>(QRect(120, 80, 460, 300));
    QTest::newRow("left of the first screen")
        << "-300,10,200,100" << std::optional<QRect>(QRect(-300, 10, 200, 100));
    QTest::newRow("empty") << "" << std::optional<QRect>();
    QTest::newRow("three numbers") << "1,2,3" << std::optional<QRect>();
    QTest::newRow("no size") << "1,2,0,5" << std::optional<QRect>();
    QTest::newRow("more after") << "1,2,3,4,5" << std::optional<QRect>();
    QTest::newRow("blanks") << "1, 2,3,4" << std::optional<QRect>();
    QTest::newRow("words") << "left" << std::optional<QRect>();
}

void WindowPlaceTest::parsePlace() {
    QFETCH(QString, text);
    QFETCH(std::optional<QRect>, place);
    QCOMPARE(window_place::ParsePlace(text.toStdString()), place);
    if (place) QCOMPARE(QString::fromStdString(window_place::PlaceText(*place)), text);
}

void WindowPlaceTest::openingPlace_data() {
    QTest::addColumn<std::optional<QRect>>("stored");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("parent");
    QTest::addColumn<QRect>("expected");
    // One 1024x768 screen with a 24-pixel panel at the top; a second one to its right.
    const QSize dialog(400, 300);
    const QRect main(300, 200, 250, 280);
    QTest::newRow("centred on its parent")
        << std::optional<QRect>() << dialog << main << QRect(225, 190, 400, 300);
    QTest::newRow("a parent at the corner: inside the screen")
        << std::optional<QRect>() << dialog << QRect(0, 24, 100, 100) << QRect(0, 24, 400, 300);
    QTest::newRow("taller than the screen: as tall as it")
        << std::optional<QRect>() << QSize(780, 1128) << main << QRect(35, 24, 780, 744);
    QTest::newRow("where it was") << std::optional<QRect>(QRect(600, 400, 400, 300)) << dialog
                                  << main << QRect(600, 400, 400, 300);
    QTest::newRow("half off the screen: moved onto it")
        << std::optional<QRect>(QRect(100, 700, 400, 300)) << dialog << main
        << QRect(100, 468, 400, 300);
    QTest::newRow("across two screens: onto the one it covers most")
        << std::optional<QRect>(QRect(900, 600, 400, 300)) << dialog << main
        << QRect(1024, 600, 400, 300);
    QTest::newRow("on the second screen") << std::optional<QRect>(QRect(1200, 100, 400, 300))
                                          << dialog << main << QRect(1200, 100, 400, 300);
    QTest::newRow("on a screen since gone: near its parent")
        << std::optional<QRect>(QRect(5000, 100, 400, 300)) << dialog << main
        << QRect(225, 190, 400, 300);
}

void WindowPlaceTest::openingPlace() {
    QFETCH(std::optional<QRect>, stored);
    QFETCH(QSize, size);
    QFETCH(QRect, parent);
    const QRect first(0, 24, 1024, 744);
    const QList<QRect> areas{first, QRect(1024, 0, 1280, 1024)};
    QTEST(window_place::OpeningPlace(stored, size, parent, first, areas), "expected");
}

QTEST_GUILESS_MAIN(WindowPlaceTest)
#include "window_place_test.moc"
