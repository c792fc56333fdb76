/*
 * Picks the form and digit font families for the platform and hands them out as the application
 * font and a family name. TToolkitSetup points QSettings' user-scope files at its temporary
 * folder. It also loads Qt Base's translation for a locale, replacing any translation it installed
 * before.
 */
#include "app/Toolkit.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QWidget>

namespace {

#ifdef Q_OS_WIN
const char *const FormFamily = "MS Sans Serif";
const char *const DigitsFamily = "Arial Black";
constexpr int FormStretch = QFont::Unstretched;
#else
const char *const FormFamily = "Liberation Sans";
const char *const DigitsFamily = "Liberation Sans";
// Liberation Sans runs a little wider than the designed family.
constexpr int FormStretch = 96;
#endif

} // namespace

QFont FormFont() {
    QFont font(FormFamily);
    font.setPixelSize(11);
    font.setStretch(FormStretch);
    return font;
}

QString DigitFamily() {
    return DigitsFamily;
}

void UseFormFamily(QWidget &form) {
    QFont font = form.font();
    font.setFamily(FormFamily);
    form.setFont(font);
}

TToolkitSetup::TToolkitSetup() {
    // Both formats are redirected, so whichever file format Qt's dialogs use lands in the
    // temporary folder.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, FSettingsDir.path());
}

bool TToolkitSetup::Translate(const QLocale &locale) {
    // Removed first, so a repeated call never leaves the old translation installed, and a failed
    // load leaves none.
    QCoreApplication::removeTranslator(&FTranslator);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const bool bokmal = locale.language() == QLocale::NorwegianBokmal;
    // Nynorsk is loaded by file name, since no locale lookup finds it for Bokmål.
    const bool found = bokmal ? FTranslator.load("qtbase_nn", folder)
                              : FTranslator.load(locale, "qtbase", "_", folder);
    if (found)
        QCoreApplication::installTranslator(&FTranslator);
    return found;
}
