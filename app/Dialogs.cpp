/*
 * Keeps the one dialogs object that Dialogs() returns. It starts as a default TDialogs and
 * SetDialogs can swap it for another. The default methods run Qt message boxes and open-file
 * dialogs modally. Open-file filters in "text|patterns" form become Qt name filters, each pattern
 * also in its upper- and lower-case spelling.
 */
#include "app/Dialogs.h"

#include "app/ErrorDisplay.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
TDialogs RealDialogs;
// Never null: SetDialogs falls back to RealDialogs when given nullptr.
TDialogs *Current = &RealDialogs;
} // namespace

namespace {
// Patterns as Windows matches them: without regard to case, and "*.*" for every file.
QString Patterns(const QString &patterns) {
    QStringList out;
    for (const QString &pattern : patterns.split(';', Qt::SkipEmptyParts)) {
        // Qt's "*" is what matches every file, with or without a dot.
        if (pattern == "*.*") {
            out << "*";
            continue;
        }
        // Worked example: "*.RZ7" yields "*.RZ7" and "*.rz7", because the upper-case spelling
        // duplicates the first and is skipped. Spellings already added by an earlier pattern are
        // skipped too.
        for (const QString &spelling : {pattern, pattern.toUpper(), pattern.toLower()})
            if (!out.contains(spelling))
                out << spelling;
    }
    return out.join(' ');
}
} // namespace

QStringList NameFilters(const QString &filter) {
    const QStringList parts = filter.split('|');
    QStringList filters;
    // "XML fil|*.xml|Alle filer|*.*" gives "XML fil (*.xml *.XML)" and "Alle filer (*)". A last
    // text with no patterns after it is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + Patterns(parts[i + 1]) + ")";
    return filters;
}

void SetUpOpenFile(QFileDialog &dialog, const QString &title, const QString &defaultSuffix,
                   const QString &filter) {
    dialog.setWindowTitle(title);
    dialog.setNameFilters(NameFilters(filter));
    // The choices read as their names alone.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(defaultSuffix);
}

TDialogs &Dialogs() {
    return *Current;
}

void SetDialogs(TDialogs *dialogs) {
    Current = dialogs ? dialogs : &RealDialogs;
}

void TDialogs::ShowMessage(QWidget *parent, const QString &text) {
    // The title is the program's own, derived from the executable's path.
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle(QCoreApplication::applicationFilePath()),
                    text, QMessageBox::Ok, parent);
    box.exec();
}

void TDialogs::ShowError(QWidget *parent, const QString &title, const QString &text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<QString> TDialogs::OpenFile(QWidget *parent, const QString &title,
                                          const QString &defaultSuffix, const QString &filter) {
    QFileDialog dialog(parent);
    SetUpOpenFile(dialog, title, defaultSuffix, filter);
    // Set after SetUpOpenFile, so NativeFileDialog decides the dialog's kind on each call.
    dialog.setOption(QFileDialog::DontUseNativeDialog, !NativeFileDialog);
    // Cancelling, or accepting with nothing selected, both give no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void TDialogs::ShowModal(QWidget *dialog) {
    // A widget that is not a QDialog is not shown, and the call returns at once.
    if (auto *d = qobject_cast<QDialog *>(dialog))
        d->exec();
}
