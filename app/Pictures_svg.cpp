/*
 * Draws each picture from its SVG resource at whatever size is asked, on a transparent pixmap;
 * icons leave the rendering per size to QIcon.
 */
#include "app/Pictures.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap Picture(const QString &name, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(":/resources/" + name + ".svg").render(&painter);
    return pixmap;
}

QIcon PictureIcon(const QString &name) {
    return QIcon(":/resources/" + name + ".svg");
}
