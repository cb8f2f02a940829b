/*
 * Of detects the encoding, line end and byte order mark from a file's bytes; Decode removes the
 * last two to give plain '\n' lines, and Encode puts them back.
 */
#include "text_file_format.h"

#include "display_text.h"

namespace tessel {

namespace {

const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray FirstLineEnd(const QByteArray& bytes) {
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') return QByteArrayLiteral("\n");
    if (bytes[i] == '\r') {
      // The byte after a CR decides: "a\r\nb" gives CR LF, while "a\rb" or a CR as the very last
      // byte gives CR.
      return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? QByteArrayLiteral("\r\n")
                                                          : QByteArrayLiteral("\r");
    }
  }
  return QByteArrayLiteral("\n");
}

}  // namespace

TextFileFormat TextFileFormat::Of(const QByteArray& bytes) {
  TextFileFormat format;
  format.encoding_ = IsUtf8Text(bytes) ? Encoding::UTF8 : Encoding::WINDOWS_1252;
  format.lineEnd_ = FirstLineEnd(bytes);
  format.byteOrderMark_ = format.encoding_ == Encoding::UTF8 && bytes.startsWith(kByteOrderMark);
  return format;
}

QString TextFileFormat::Decode(const QByteArray& bytes) const {
  const QByteArray body = byteOrderMark_ ? bytes.mid(kByteOrderMark.size()) : bytes;
  QString text =
      encoding_ == Encoding::UTF8 ? QString::fromUtf8(body) : DecodeSingleByteText(body);
  // Pairs go first; replacing single CRs first would turn each CR LF into two line ends.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar(u'\r'), QChar(u'\n'));
  return text;
}

bool TextFileFormat::Encode(const QString& text, QByteArray* bytes) const {
  QString lines = text;
  lines.replace(QChar::ParagraphSeparator, QChar(u'\n'));
  // An empty text stays empty instead of becoming one blank line.
  if (!lines.isEmpty() && !lines.endsWith(QChar(u'\n'))) lines.append(QChar(u'\n'));
  QByteArray encoded;
  if (encoding_ == Encoding::UTF8) {
    encoded = lines.toUtf8();
  } else if (!EncodeSingleByteText(lines, &encoded)) {
    return false;
  }
  // Works on the encoded bytes, since in both encodings a '\n' byte is never part of another
  // character.
  if (lineEnd_ != "\n") encoded.replace('\n', lineEnd_);
  if (byteOrderMark_ && encoding_ == Encoding::UTF8) encoded.prepend(kByteOrderMark);
  *bytes = std::move(encoded);
  return true;
}

}  // namespace tessel
