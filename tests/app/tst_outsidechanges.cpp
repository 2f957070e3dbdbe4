// Another program changes the playlist file while the window has it open.
// Before any command that reads or writes the file by line, the window finds
// the change, reads the file again and says so in the status line. A delete
// or a clear is then not carried out (the user has not seen the new list); a
// play goes on with the entry that was selected, where the new file holds
// it; an import appends after the new file's lines. No row ever plays
// anything but the line it shows.
#include "playlist/playlistfile.h"
#include "playlist/playlistmodel.h"
#include "playlist/rowtext.h"
#include "windowfixture.h"

#include "app/playlistview.h"
#include <fcntl.h>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Change {
    None,
    Append,        // a line added at the end, without its line end
    Rewrite,       // the same number of bytes written over the old ones, at a later time
    Rename,        // a new file renamed over the old one
    RenameDropped, // the same, without the selected entry
};
enum class Operation { Play, Delete, Clear, Import };
enum class Command { Enter, PlayButton, Previous, Next, EndOfTrack };

const QString changedText = QStringLiteral("Плейліст змінено іншою програмою: список перечитано.");
const QString clearedText =
    QStringLiteral("Список очищено. Повернути: Ctrl+Z або «Повернути список» у меню.");
const QString countPrefix = QStringLiteral("Завантажено файлів: ");

const QByteArray before("/m/t0.mp3\n/m/t1.mp3\n/m/t2.mp3\n/m/t3.mp3\n");
constexpr int selectedBefore = 2; // "3. t2.mp3"
const QByteArray selectedPath("/m/t2.mp3");

// The file as the other program leaves it.
QByteArray changedContent(Change change)
{
    switch (change) {
    case Change::None:
        return before;
    case Change::Append:
        return before + "/m/t9.mp3";
    case Change::Rewrite:
        // Lines of other lengths: the old offsets would cut them apart.
        return "/m/t10.mp3\n/m/t2.mp3\n/m/t3.mp3\n/m/t4.mp\n";
    case Change::Rename:
        return "/m/t3.mp3\n/m/t2.mp3\n";
    case Change::RenameDropped:
        return "/m/t3.mp3\n/m/t1.mp3\n";
    }
    Q_UNREACHABLE();
}

void writeFile(const QByteArray &path, const QByteArray &content, int flags)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
        qFatal("cannot write %s", path.constData());
    ::close(fd);
}

void makeChange(Change change, const QByteArray &path)
{
    const QByteArray content = changedContent(change);
    switch (change) {
    case Change::None:
        return;
    case Change::Append:
        writeFile(path, content.mid(before.size()), O_APPEND);
        return;
    case Change::Rewrite: {
        QCOMPARE(content.size(), before.size());
        struct stat old;
        QCOMPARE(::stat(path.constData(), &old), 0);
        writeFile(path, content, 0);
        // Later than the window's own write even where the clock has not ticked since.
        const timespec times[2] = {old.st_atim, {old.st_mtim.tv_sec + 2, old.st_mtim.tv_nsec}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        return;
    }
    case Change::Rename:
    case Change::RenameDropped:
        writeFile(path + ".new", content, O_CREAT | O_EXCL);
        QCOMPARE(::rename((path + ".new").constData(), path.constData()), 0);
        return;
    }
}

QList<QByteArray> linesOf(const QByteArray &content)
{
    QList<QByteArray> lines = content.split('\n');
    if (content.isEmpty() || content.endsWith('\n'))
        lines.removeLast();
    return lines;
}

QStringList rowsOf(const QByteArray &content)
{
    QStringList rows;
    const QList<QByteArray> lines = linesOf(content);
    for (qsizetype i = 0; i < lines.size(); ++i)
        rows << RowText(i, RowName(lines[i]));
    return rows;
}

// The paths the window handed the device, in order.
QStringList filesTold(const ScriptedMediaDevice &device)
{
    QStringList files;
    for (const QString &call : device.calls) {
        if (call.startsWith(QLatin1String("file ")))
            files << call.mid(5);
    }
    return files;
}

int rowOf(const QByteArray &content, const QByteArray &path)
{
    return int(linesOf(content).indexOf(path));
}

} // namespace

class TestOutsideChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void operationAfterChange_data();
    void operationAfterChange();
    void playCommandAfterChange_data();
    void playCommandAfterChange();
    void ownWritesAreNoChange();

private:
    void run(Operation operation, WindowFixture &fixture);
    static void verifyEveryRowPlaysItsLine(WindowFixture &fixture);

    QTemporaryDir m_musicDir;
    QByteArray m_imported; // the path the import finds
    QString m_startDir;
};

void TestOutsideChanges::initTestCase()
{
    QVERIFY(m_musicDir.isValid());
    m_imported = QFile::encodeName(m_musicDir.filePath(QStringLiteral("new.mp3")));
    QFile file(QFile::decodeName(m_imported));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestOutsideChanges::init()
{
    m_startDir = QDir::currentPath();
}

void TestOutsideChanges::cleanup()
{
    QDir::setCurrent(m_startDir); // the import leaves the process in the music folder
}

void TestOutsideChanges::run(Operation operation, WindowFixture &fixture)
{
    TForm1 &window = *fixture.window;
    switch (operation) {
    case Operation::Play:
        // As the list reports a double click on the selected row.
        Q_EMIT window.ListBox1->doubleClicked(window.playlistModel().index(selectedBefore));
        break;
    case Operation::Delete:
        window.ListBox1->setFocus();
        QTest::keyClick(window.ListBox1, Qt::Key_Delete);
        break;
    case Operation::Clear:
        window.BitBtn1->click();
        break;
    case Operation::Import:
        fixture.dialogs.folderReply = QFile::encodeName(m_musicDir.path());
        window.BitBtn2->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isImporting(), 10000);
        break;
    }
}

void TestOutsideChanges::operationAfterChange_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("after");      // the file when the command is done
    QTest::addColumn<int>("selectedAfter");     // row, or -1
    QTest::addColumn<QStringList>("filesTold"); // to the device by the command

    const std::pair<const char *, Change> changes[] = {
        {"no change", Change::None},
        {"outside append", Change::Append},
        {"outside rewrite", Change::Rewrite},
        {"outside rename", Change::Rename},
        {"outside rename without the selected entry", Change::RenameDropped},
    };
    const QByteArray imported = m_imported + '\n';
    for (const auto &[changeName, change] : changes) {
        const QByteArray changed = changedContent(change);
        const bool reloads = change != Change::None;
        const int selected = rowOf(changed, selectedPath);
        const QStringList played =
            selected >= 0 ? QStringList{QString::fromUtf8(selectedPath)} : QStringList();
        QTest::addRow("%s, play", changeName)
            << change << Operation::Play << changed << selected << played;
        // A delete that goes ahead selects the row that took the deleted one's place.
        QTest::addRow("%s, delete", changeName)
            << change << Operation::Delete
            << (reloads ? changed : QByteArray("/m/t0.mp3\n/m/t1.mp3\n/m/t3.mp3\n"))
            << (reloads ? selected : 2) << QStringList();
        QTest::addRow("%s, clear", changeName)
            << change << Operation::Clear << (reloads ? changed : QByteArray())
            << (reloads ? selected : -1) << QStringList();
        QTest::addRow("%s, import", changeName)
            << change << Operation::Import
            << changed + (changed.endsWith('\n') ? "" : "\n") + imported << selected
            << QStringList();
    }
}

// The row "3. t2.mp3" is selected, the other program changes the file, and
// the command runs: the list, the count and the file end up as the file has
// it; the device is told only paths of whole lines.
void TestOutsideChanges::operationAfterChange()
{
    QFETCH(Change, change);
    QFETCH(Operation, operation);
    QFETCH(QByteArray, after);
    QFETCH(int, selectedAfter);
    QFETCH(QStringList, filesTold);

    WindowFixture fixture(before);
    TForm1 &window = *fixture.window;
    window.selectRow(selectedBefore);
    makeChange(change, fixture.playlistPath());

    run(operation, fixture);

    QVERIFY2(fixture.dialogs.messages.isEmpty(), qPrintable(fixture.dialogs.texts().join('\n')));
    QCOMPARE(fixture.playlistContent(), after);
    QCOMPARE(fixture.rows(), rowsOf(after));
    QCOMPARE(window.fileCount(), rowsOf(after).size());
    if (!after.isEmpty())
        QCOMPARE(window.Label4->text(), countPrefix + QString::number(rowsOf(after).size()));
    QCOMPARE(window.selectedRow(), selectedAfter);
    QCOMPARE(::filesTold(*fixture.device), filesTold);
    // A clear that went ahead says how to undo it.
    const QString cleared = operation == Operation::Clear ? clearedText : QString();
    QCOMPARE(window.StatusBar1->currentMessage(), change == Change::None ? cleared : changedText);
    QVERIFY(
        !QFileInfo::exists(fixture.dir.filePath(QString::fromUtf8(PlaylistFile::tempFileName))));
    verifyEveryRowPlaysItsLine(fixture);
}

void TestOutsideChanges::verifyEveryRowPlaysItsLine(WindowFixture &fixture)
{
    const QList<QByteArray> lines = linesOf(fixture.playlistContent());
    for (int row = 0; row < lines.size(); ++row) {
        fixture.window->selectRow(row);
        fixture.window->ListBox1DblClick();
        QCOMPARE(fixture.device->fileName(), lines[row]);
        QVERIFY(!fixture.device->fileName().contains('\n'));
    }
}

void TestOutsideChanges::playCommandAfterChange_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QByteArray>("played");

    // "/m/t2.mp3" is selected; in the rewritten file it is line 2 of 4.
    QTest::newRow("Enter") << Command::Enter << QByteArray("/m/t2.mp3");
    QTest::newRow("play button") << Command::PlayButton << QByteArray("/m/t2.mp3");
    QTest::newRow("previous") << Command::Previous << QByteArray("/m/t10.mp3");
    QTest::newRow("next") << Command::Next << QByteArray("/m/t3.mp3");
    QTest::newRow("end of the track") << Command::EndOfTrack << QByteArray("/m/t3.mp3");
}

// Every command that starts an entry reads the changed file first and steps
// from the selected entry as the new file places it.
void TestOutsideChanges::playCommandAfterChange()
{
    QFETCH(Command, command);
    QFETCH(QByteArray, played);

    WindowFixture fixture(before);
    TForm1 &window = *fixture.window;
    window.selectRow(selectedBefore);
    if (command == Command::EndOfTrack) {
        window.Timer1->setInterval(10);
        window.ListBox1DblClick();
        QCOMPARE(fixture.device->fileName(), selectedPath);
    }
    makeChange(Change::Rewrite, fixture.playlistPath());

    switch (command) {
    case Command::Enter:
        window.ListBox1->setFocus();
        QTest::keyClick(window.ListBox1, Qt::Key_Return);
        break;
    case Command::PlayButton:
        window.play->click();
        break;
    case Command::Previous:
        window.Prev->click();
        break;
    case Command::Next:
        window.next->click();
        break;
    case Command::EndOfTrack:
        fixture.device->setReportedPosition(fixture.device->defaultLength);
        QTRY_COMPARE(fixture.device->openCount(), 2);
        break;
    }

    QVERIFY2(fixture.dialogs.messages.isEmpty(), qPrintable(fixture.dialogs.texts().join('\n')));
    QCOMPARE(fixture.device->fileName(), played);
    QCOMPARE(fixture.device->openedFile(), played);
    QCOMPARE(fixture.rows(), rowsOf(changedContent(Change::Rewrite)));
    QCOMPARE(window.StatusBar1->currentMessage(), changedText);
}

// What the window writes itself is no change: deleting, importing and
// clearing one after the other never reload the list.
void TestOutsideChanges::ownWritesAreNoChange()
{
    WindowFixture fixture(before);
    TForm1 &window = *fixture.window;
    window.selectRow(0);
    window.ListBox1KeyDown(Qt::Key_Delete);
    run(Operation::Import, fixture);
    window.selectRow(3);
    window.ListBox1DblClick();
    QCOMPARE(fixture.device->fileName(), m_imported);
    window.selectRow(1);
    window.ListBox1KeyDown(Qt::Key_Delete);
    QCOMPARE(fixture.playlistContent(), "/m/t1.mp3\n/m/t3.mp3\n" + m_imported + '\n');
    window.BitBtn1->click();
    QCOMPARE(fixture.playlistContent(), QByteArray());
    QCOMPARE(window.StatusBar1->currentMessage(), clearedText);
    QVERIFY(fixture.dialogs.messages.isEmpty());
}

QTEST_MAIN(TestOutsideChanges)
#include "tst_outsidechanges.moc"
