/*
 * Names the application and gives it its icon and Qt's translated texts. It then builds the main
 * window and the about box, sends errors to the window, and runs the event loop.
 */
#include "app/ErrorDisplay.h"
#include "app/Pictures.h"
#include "app/Toolkit.h"
#include "app/uRZ8.h"
#include "app/uabout.h"
#include "serial/EComPort.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("rz8 help");
    QApplication::setApplicationVersion("1.0.0.0");
    QApplication::setDesktopFileName("rz8-filoverforing");
    QApplication::setWindowIcon(PictureIcon("program_icon"));
    TToolkitSetup toolkit;
    toolkit.Translate(QLocale::system());

    TForm1 form;
    SetErrorParent(&form);
    SetComErrorHandler(ShowException);
    TAboutBox about;
    AboutBox = &about;
    form.show();
    const int result = QApplication::exec();
    // Cleared before the box is destroyed, so AboutBox never points at a destroyed dialog.
    AboutBox = nullptr;
    return result;
}
