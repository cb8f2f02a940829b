// DecodeDisplayText: how readwell turns the bytes of a text file into the characters of its
// display. Valid UTF-8 sequences become their characters; every other byte becomes one
// character of Windows-1252, so that any file shows and nothing is lost; a zero byte shows as
// the visible symbol for NUL instead of ending the text. Used by the record display; the
// single-byte reading and writing and the UTF-8 test serve the editor's TextFileFormat.
#pragma once

#include <QByteArray>
#include <QString>

namespace tessel {

QString DecodeDisplayText(const QByteArray& bytes);

// Every byte as its one character of Windows-1252, a zero byte as the symbol for NUL.
QString DecodeSingleByteText(const QByteArray& bytes);
// The bytes that DecodeSingleByteText reads as text; 0 when a character of text has none.
bool EncodeSingleByteText(const QString& text, QByteArray* bytes);
// Whether bytes are all valid UTF-8 sequences and none of them is a zero byte.
bool IsUtf8Text(const QByteArray& bytes);

}  // namespace tessel
