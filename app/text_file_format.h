// TextFileFormat: how a text opened for editing was written, so that saving writes it back
// the same way: its encoding (UTF-8 when the whole file is valid UTF-8 without zero bytes,
// otherwise one byte per character of Windows-1252, as the display shows such bytes), its
// line end (the one its first line ends with: CR LF, LF or CR; LF for a text of one line),
// and whether it begins with a UTF-8 byte order mark. A text saved unedited gives back its
// bytes, except that every line end becomes the text's own and a last line gets one. Made by
// the main window's editor when it opens a text, used again when it saves it. A plain value;
// never throws.
#pragma once

#include <QByteArray>
#include <QString>

namespace tessel {

class TextFileFormat {
 public:
  enum class Encoding { UTF8, WINDOWS_1252 };

  // A new text: UTF-8, LF.
  TextFileFormat() = default;
  // The format of the file whose bytes these are.
  static TextFileFormat Of(const QByteArray& bytes);

  // The characters of bytes after a byte order mark, lines ended by '\n'.
  QString Decode(const QByteArray& bytes) const;
  // The bytes of text, whose lines are separated by '\n' or by the paragraph separator of a
  // text document's raw text; 0 when a character has no byte in the encoding (*bytes is then
  // unspecified).
  bool Encode(const QString& text, QByteArray* bytes) const;

  Encoding TextEncoding() const { return encoding_; }
  void SetEncoding(Encoding encoding) { encoding_ = encoding; }
  const QByteArray& LineEnd() const { return lineEnd_; }

 private:
  Encoding encoding_ = Encoding::UTF8;
  QByteArray lineEnd_ = QByteArrayLiteral("\n");
  bool byteOrderMark_ = false;
};

}  // namespace tessel
