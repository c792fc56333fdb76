// Qt's own file dialog as the program opens it: what it returns, that it leaves nothing
// under the user's configuration, and the language of Qt's own texts.

#include "app/Dialogs.h"
#include "app/Toolkit.h"

#include <QFileDialog>
#include <QtTest>

namespace {

// Every file below `folder`, as paths relative to it.
QStringList FilesIn(const QString &folder) {
    // Lists hidden files too and descends into subfolders, so a dot-folder such as .config created
    // under the home would show up; folders themselves are never listed, only the files inside
    // them.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

} // namespace

// The file dialog test reads Home, so main must fill it in before qExec runs any slot; the
// translation test uses only the environment main sets.
class TestToolkit : public QObject {
    Q_OBJECT
private slots:
    void fileDialogWritesNothingUnderTheUserConfiguration_data();
    void fileDialogWritesNothingUnderTheUserConfiguration();
    void qtTextsInTheUsersLanguage_data();
    void qtTextsInTheUsersLanguage();

public:
    // The user's home, set before the application starts.
    QTemporaryDir *Home = nullptr;
};

// Each row opens the dialog once, either accepting the prepared file or cancelling, so the
// returned value and the untouched home are checked for both endings.
void TestToolkit::fileDialogWritesNothingUnderTheUserConfiguration_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("file chosen") << true;
    QTest::newRow("cancelled") << false;
}

// OpenFile shows the dialog modally and blocks, so the answer is scripted beforehand: a zero-delay
// single-shot timer fires once the modal loop runs, records the dialog's title and filters, then
// rejects it or selects the file and accepts.
void TestToolkit::fileDialogWritesNothingUnderTheUserConfiguration() {
    QFETCH(bool, accept);
    TToolkitSetup toolkit;
    // The file is written before the dialog opens, because the scripted answer selects it by path;
    // it is also the one file the home may hold afterwards.
    const QString chosen = Home->filePath("stevne.RZ7");
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QString title;
    QStringList filters;
    QObject timers; // ends them with this test
    QTimer::singleShot(0, &timers, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // With no modal file dialog active, the lambda does nothing, and the comparisons below
        // then fail on the empty title and filters.
        if (!dialog)
            return;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        if (!accept) {
            dialog->reject();
            return;
        }
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    TDialogs dialogs;
    // Qt's own widget dialog is forced here, so the timer finds a QFileDialog to drive through
    // activeModalWidget.
    dialogs.NativeFileDialog = false;
    const auto result = dialogs.OpenFile(nullptr, "RZ7 / RZ8 import fil", "RZ7",
                                         "RZ7/RZ8 fil|*.RZ7|XML fil|*.xml|Alle filer|*.*");
    QCOMPARE(title, QString("RZ7 / RZ8 import fil"));
    // Each text|pattern pair becomes one Qt filter: "RZ7/RZ8 fil|*.RZ7" gives "RZ7/RZ8 fil (*.RZ7
    // *.rz7)", with the other case of the extension added, and "*.*" becomes "(*)".
    QCOMPARE(filters,
             QStringList({"RZ7/RZ8 fil (*.RZ7 *.rz7)", "XML fil (*.xml *.XML)", "Alle filer (*)"}));
    QCOMPARE(result, accept ? std::optional<QString>(chosen) : std::nullopt);
    // Only the file written above may remain, whichever way the dialog ended: nothing under HOME
    // or the XDG folders that main placed inside it.
    QCOMPARE(FilesIn(Home->path()), QStringList({"stevne.RZ7"}));
}

void TestToolkit::qtTextsInTheUsersLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::newRow("Nynorsk") << "nn_NO" << true;
    // Bokmål expects a translated text, and the check below requires it to equal the Nynorsk
    // catalogue's own.
    QTest::newRow("Bokmål: the Nynorsk translation") << "nb_NO" << true;
    QTest::newRow("German") << "de_DE" << true;
    QTest::newRow("English") << "en_GB" << false;
    QTest::newRow("a language with no translation") << "is_IS" << false;
}

void TestToolkit::qtTextsInTheUsersLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_nn.qm"))
        QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    TToolkitSetup toolkit;
    toolkit.Translate(QLocale(locale));
    const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
    // A text counts as translated when it differs from the English source; for en_GB and is_IS it
    // must come back unchanged.
    QCOMPARE(lookIn != "Look in:", translated);
    // Both nn_NO and nb_NO start with "n", so for each of them the text must equal what qtbase_nn
    // itself gives for the same source.
    if (locale.startsWith("n")) {
        QTranslator nynorsk;
        QVERIFY(nynorsk.load("qtbase_nn", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCOMPARE(lookIn, nynorsk.translate("QFileDialog", "Look in:"));
    }
}

int main(int argc, char *argv[]) {
    // A home of the test's own, so that anything written under it shows.
    QTemporaryDir home;
    // These variables are set before QApplication is built, so Qt's configuration, data and cache
    // paths resolve inside the temporary home for the whole run.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    QApplication app(argc, argv);
    TestToolkit test;
    test.Home = &home;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolkit.moc"
