// Which window system the player opens on when the user has not chosen one:
// the desktop's X server where there is one beside Wayland, so that the
// desktop draws the frame of the fixed-size window, without a maximize button.
#include "app/windowplatform.h"

#include <QTest>

class TestWindowPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choice_data();
    void choice();
};

void TestWindowPlatform::choice_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("hasX");
    QTest::addColumn<bool>("hasWayland");
    QTest::addColumn<QByteArray>("platform");
    QTest::newRow("Wayland with XWayland")
        << QByteArray() << true << true << QByteArray("xcb;wayland");
    QTest::newRow("Wayland alone") << QByteArray() << false << true << QByteArray();
    QTest::newRow("X alone") << QByteArray() << true << false << QByteArray();
    QTest::newRow("the user's choice") << QByteArray("wayland") << true << true << QByteArray();
    QTest::newRow("no display") << QByteArray() << false << false << QByteArray();
}

void TestWindowPlatform::choice()
{
    QFETCH(QByteArray, chosen);
    QFETCH(bool, hasX);
    QFETCH(bool, hasWayland);
    QFETCH(QByteArray, platform);
    QCOMPARE(PreferredWindowPlatform(chosen, hasX, hasWayland), platform);
}

QTEST_APPLESS_MAIN(TestWindowPlatform)
#include "tst_windowplatform.moc"
