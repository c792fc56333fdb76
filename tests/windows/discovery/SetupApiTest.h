#pragma once

// What both test programs share: the double's device file and call log beside the program.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtTest>

inline QString Here(const QString &name) {
    return QCoreApplication::applicationDirPath() + "/" + name;
}

// Points the double at devices.txt and setupapi.log beside the program.
inline void UseDeviceFiles() {
    qputenv("RZ8_SETUPAPI_DEVICES", QDir::toNativeSeparators(Here("devices.txt")).toLatin1());
    qputenv("RZ8_SETUPAPI_LOG", QDir::toNativeSeparators(Here("setupapi.log")).toLatin1());
}

// The double's members, one line each (SetupApiDouble.cpp), for its next device set.
inline void WriteDevices(const QStringList &lines) {
    QFile file(Here("devices.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n').toLatin1());
}

inline QStringList LogLines() {
    QFile log(Here("setupapi.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
}
