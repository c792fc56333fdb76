#pragma once

#include <QFont>
#include <QLocale>
#include <QTemporaryDir>
#include <QTranslator>

class QWidget;

// The window's fonts. The forms are designed in "MS Sans Serif" 8 pt (11 pixels) with the step
// numbers in "Arial Black", which Windows has. Linux has neither: Liberation Sans, the family
// the form files name, stands in for both.
// The application font, which controls that set only a style (bold) start from.
QFont FormFont();
QString DigitFamily();
// Gives a form built from its file the form's family, keeping the file's size and style.
void UseFormFamily(QWidget &form);

// Qt's own parts of the program (its file dialog, its standard buttons), set up for one run.
class TToolkitSetup {
public:
    // Before any dialog exists: Qt's own dialogs keep their history with QSettings under the
    // user's configuration, and the program stores nothing between runs, so their settings
    // go into a folder that is removed with the process.
    TToolkitSetup();

    // Qt's own texts in the language of `locale`, where an installed translation has it: Qt
    // Base's alone, the only module the program uses (its "qt" catalogue also wants modules
    // that the Windows build does not ship). Norwegian Bokmål has none: the Nynorsk one
    // stands in. False when none was found.
    bool Translate(const QLocale &locale);

private:
    QTemporaryDir FSettingsDir;
    // Leaves the application when destroyed.
    QTranslator FTranslator;
};
