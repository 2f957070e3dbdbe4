// What a screen reader says for each control of the window, and the tooltip
// of each control that shows only a picture or a sign (with the transport's
// keys, which a reader hears as the description of the button).
#include "windowfixture.h"

#include "app/playlistview.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>

// Both tests read the window through QAccessible, the interface a screen reader uses, so they
// check what is announced and not just what is drawn.
class TestControlNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void named_data();
    void named();
    void listIsAListOfItsRows();
};

// A row holds the object name of a widget, the accessible name expected of it and its whole
// tooltip. An empty tooltip is an expectation too: named() compares it, so a tooltip added to such
// a control fails the test.
void TestControlNames::named_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tooltip");

    QTest::newRow("play") << "play"
                          << "Відтворити"
                          << "Відтворити (Ctrl+P)";
    QTest::newRow("pause") << "pause"
                           << "Пауза"
                           << "Пауза (Ctrl+P)";
    QTest::newRow("stop") << "stop"
                          << "Стоп"
                          << "Стоп (Ctrl+.)";
    QTest::newRow("Prev") << "Prev"
                          << "Попередній"
                          << "Попередній (Ctrl+←)";
    QTest::newRow("next") << "next"
                          << "Наступний"
                          << "Наступний (Ctrl+→)";
    QTest::newRow("povt") << "povt"
                          << "Повтор"
                          << "Повтор";
    QTest::newRow("BitBtn3") << "BitBtn3"
                             << "Повтор"
                             << "Повтор";
    QTest::newRow("rand") << "rand"
                          << "Випадковий порядок"
                          << "Випадковий порядок";
    QTest::newRow("BitBtn4") << "BitBtn4"
                             << "Випадковий порядок"
                             << "Випадковий порядок";
    QTest::newRow("BitBtn5") << "BitBtn5"
                             << "Тип файлів"
                             << "Тип файлів";
    QTest::newRow("BitBtn2") << "BitBtn2"
                             << "Додати теку"
                             << "Додати теку";
    QTest::newRow("BitBtn1") << "BitBtn1"
                             << "Очистити список"
                             << "Очистити список";
    QTest::newRow("TrackBar1") << "TrackBar1"
                               << "Гучність"
                               << "Гучність (Ctrl+↑, Ctrl+↓)";
    QTest::newRow("TrackBar2") << "TrackBar2"
                               << "Позиція"
                               << "";
    QTest::newRow("ListBox1") << "ListBox1"
                              << "Плейліст"
                              << "";
}

// The key is cut out of the expected tooltip by position: for "Відтворити (Ctrl+P)" the name has
// 10 characters, mid(12) also skips the space and the bracket, and chopped(1) drops the closing
// one, which leaves "Ctrl+P". A tooltip that does not begin with the name would therefore break
// the description check as well.
void TestControlNames::named()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, tooltip);
    WindowFixture fixture(WindowFixture::numberedPlaylist(2));
    // The lookup goes by object name, so renaming a widget in the window makes this null and fails
    // the row.
    auto *widget = fixture.window->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(widget->toolTip(), tooltip);
    // A button's tooltip is its name and, in brackets, its key: the key alone is described.
    if (qobject_cast<QPushButton *>(widget) && tooltip.endsWith(u')'))
        QCOMPARE(accessible->text(QAccessible::Description),
                 tooltip.mid(name.size() + 2).chopped(1));
}

// Seen from the window down, as a reader walks it.
void TestControlNames::listIsAListOfItsRows()
{
    WindowFixture fixture(WindowFixture::numberedPlaylist(12));
    // Rows count from 0 here, so 11 is the last of the 12 and the one shown as "12.".
    fixture.window->selectRow(11);
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(fixture.window.get());
    QAccessibleInterface *list = nullptr;
    // The list is found among the direct children of the window's accessible object. Putting
    // another accessible container between them would leave list null.
    for (int i = 0; i < window->childCount() && !list; ++i)
        if (window->child(i)->object() == fixture.window->ListBox1)
            list = window->child(i);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), 12);
    // The name read out is the row as displayed: its number counted from 1, then the file name,
    // which is also 12.mp3 in this playlist.
    QCOMPARE(list->child(11)->text(QAccessible::Name), QStringLiteral("12. 12.mp3"));
    QVERIFY(list->child(11)->state().selected);
    // The selection is checked twice, as the state of the row and through the table interface,
    // because a reader may ask either way.
    QCOMPARE(list->tableInterface()->selectedRows(), QList<int>{11});
}

QTEST_MAIN(TestControlNames)
#include "tst_controlnames.moc"
