#pragma once
// The text of a fixture file (UTF-8), for the workbench's tests.

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace harvexa {

inline QString readText(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace harvexa
