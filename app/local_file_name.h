// LocalFileName: a file name of the user, as the text library's functions take it (the
// local 8-bit encoding of file names). Used by the main window wherever it hands a name on.
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace tessel {

inline std::string LocalFileName(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

}  // namespace tessel
