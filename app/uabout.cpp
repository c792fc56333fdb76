#include "app/uabout.h"

#include "app/ErrorDisplay.h"
#include "app/Pictures.h"
#include "app/Toolkit.h"

#include <QGuiApplication>
#include <QScreen>

TAboutBox *AboutBox = nullptr;

// The about dialog: built from its form, fixed in size with only a title and close button. It
// shows its icon, opens centred on the primary screen, and its button closes it inside Guarded.
TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
    setupUi(this);
    UseFormFamily(*this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ProgramIcon->setPixmap(PictureIcon("about_icon").pixmap(32, 32));
    // Centred from its unshown size; without a primary screen it keeps its default place.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(LMDButton1, &QPushButton::clicked, this,
            [this] { Guarded([this] { LMDButton1Click(LMDButton1); }); });
}

void TAboutBox::LMDButton1Click(QObject *) {
    close();
}
