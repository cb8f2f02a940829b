// UrlOpener: hands a web or mail address to the user's browser or mail program. Only the
// addresses IsOpenableAddress accepts (http, https and ftp with a host, mailto with a
// recipient) are handed on; anything else (a local file, a program, a damaged settings entry)
// is refused. The program holds one for its whole run; the main window's web-link commands
// use it. Tests derive from it to see what would be opened.
#pragma once

#include <QString>
#include <QUrl>

namespace tessel {

class UrlOpener {
 public:
  UrlOpener() = default;
  virtual ~UrlOpener() = default;
  UrlOpener(const UrlOpener&) = delete;
  UrlOpener& operator=(const UrlOpener&) = delete;

  // Opens address when it may be opened; returns whether it was handed on.
  bool Open(const QString& address);

 protected:
  // Hands an address that may be opened to the desktop.
  virtual void Launch(const QUrl& url);
};

}  // namespace tessel
