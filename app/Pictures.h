#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The window's pictures, by the name of their artwork in resources/ ("image1" for
// image1.svg). Pictures_svg.cpp draws them from the SVG files. The Windows build's Qt has no
// Qt Svg: there the build renders each one to PNG files in the sizes the window shows it in
// (app/CMakeLists.txt), which Pictures_rendered.cpp takes.
QPixmap Picture(const QString &name, QSize size);
QIcon PictureIcon(const QString &name);
