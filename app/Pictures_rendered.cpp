/*
 * Uses the PNG renderings made at build time. Picture loads the one rendering of the exact size
 * asked, and PictureIcon gathers every size of a name into one icon.
 */
#include "app/Pictures.h"

#include <QDir>

// The renderings are ":/resources/NAME-WIDTHxHEIGHT.png".
QPixmap Picture(const QString &name, QSize size) {
    // A size with no rendering gives a null pixmap.
    return QPixmap(
        QStringLiteral(":/resources/%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
}

QIcon PictureIcon(const QString &name) {
    QIcon icon;
    const QDir folder(QStringLiteral(":/resources"));
    for (const QString &file : folder.entryList({name + "-*.png"}))
        icon.addFile(folder.filePath(file));
    return icon;
}
