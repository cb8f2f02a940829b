// DecodeDisplayText: how readwell turns the bytes of a text file into the characters of its
// display. Valid UTF-8 sequences become their characters; every other byte becomes one
// character of Windows-1252, so that any file shows and nothing is lost; a zero byte shows as
// the visible symbol for NUL instead of ending the text. Used by the record display and by
// opening a text for editing.
#pragma once

#include <QByteArray>
#include <QString>

namespace tessel {

QString DecodeDisplayText(const QByteArray& bytes);

}  // namespace tessel
