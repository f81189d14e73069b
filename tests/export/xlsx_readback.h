#pragma once
// Reads a written workbook back through openpyxl in a child process, so the tests see the file as
// another spreadsheet program sees it, not as our writer meant it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/build_paths.h"

namespace exporttest {

inline QJsonObject readBack(const std::string& path) {
  QProcess p;
  p.start(QStringLiteral(XLSX_READBACK_PYTHON), {QString::fromLocal8Bit(XLSX_READBACK_SCRIPT), QString::fromStdString(path)});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl could not read " << path << ": " << p.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

inline QJsonObject cellOf(const QJsonObject& book, const char* address) {
  return book["cells"].toObject()[address].toObject();
}

}  // namespace exporttest
