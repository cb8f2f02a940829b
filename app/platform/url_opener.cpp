/*
 * Checks an address against the accepted kinds, then parses it strictly; Launch is reached only
 * when both succeed, and overriding it leaves the checks in force.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

#include "app_settings.h"

namespace tessel {

bool UrlOpener::Open(const QString& address) {
  if (!IsOpenableAddress(address.toStdString())) return false;
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  Launch(url);
  return true;
}

void UrlOpener::Launch(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace tessel
