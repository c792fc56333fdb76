/*
 * Turns comma-separated decimal text into raw bytes, and reads a file whole.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <string>

// Bytes from "2,84,0,3" (decimal, as the log writes them).
inline std::string Bytes(const QString &decimal) {
    std::string out;
    for (const QString &value : decimal.split(',', Qt::SkipEmptyParts))
        out += char(value.toInt());
    return out;
}

inline QByteArray ReadFile(const QString &path) {
    QFile file(path);
    // A file that cannot be opened yields a fixed text, so it never compares equal to an empty
    // log.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
