/*
 * Shows one HTML document in a text browser and moves between its anchors by changing the fragment
 * of the source URL. ShowTopic stores the path, loads the topic and then brings the window forward
 * through Raise; the Contents button reuses the stored path.
 */
#include "platform/help_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tessel {

HelpWindow::HelpWindow(const QString& contentsTopic)
    : QWidget(nullptr, Qt::Window), contentsTopic_(contentsTopic),
      browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Lumenor Help"));
  // The help window follows the program; it never keeps it running on its own.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(620, 520);

  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenExternalLinks(false);
  // Links are followed inside this browser, and those steps feed the history that Back walks
  // through.
  browser_->setOpenLinks(true);

  auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
  auto* back = new QPushButton(QStringLiteral("&Back"), this);
  auto* close = new QPushButton(QStringLiteral("C&lose"), this);
  contents->setObjectName(QStringLiteral("HelpContentsButton"));
  back->setObjectName(QStringLiteral("HelpBackButton"));
  close->setObjectName(QStringLiteral("HelpCloseButton"));
  // Back starts disabled because there is no history yet; from then on backwardAvailable switches
  // it.
  back->setEnabled(false);
  connect(contents, &QPushButton::clicked, this, &HelpWindow::ShowContents);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
}

bool HelpWindow::ShowTopic(const QString& path, const QString& topic) {
  if (!QFileInfo(path).isReadable()) return false;
  QUrl url = QUrl::fromLocalFile(path);
  url.setFragment(topic);
  path_ = path;
  // The type is given outright, so a document with a suffix such as .HLP is read as HTML whatever
  // its name.
  browser_->setSource(url, QTextDocument::HtmlResource);
  Raise(QApplication::activeModalWidget() != nullptr);
  return true;
}

QString HelpWindow::CurrentTopic() const { return browser_->source().fragment(); }

void HelpWindow::ShowContents() {
  QUrl url = QUrl::fromLocalFile(path_);
  url.setFragment(contentsTopic_);
  browser_->setSource(url, QTextDocument::HtmlResource);
}

// Modality and stacking can only change while the window is hidden.
void HelpWindow::Raise(bool overModalDialog) {
  const Qt::WindowModality wanted = overModalDialog ? Qt::ApplicationModal : Qt::NonModal;
  // A visible window that already has the wanted modality skips the hiding, so a second topic
  // request only brings it forward without flicker.
  if (windowModality() != wanted || !isVisible()) {
    hide();
    setWindowModality(wanted);
    // On top only while modal, so that it stays above dialogs which are themselves always on top.
    setWindowFlag(Qt::WindowStaysOnTopHint, overModalDialog);
  }
  show();
  raise();
  activateWindow();
}

}  // namespace tessel
