// HelpWindow: the window that shows the program's HTML help document at one of its topics
// (the anchors of the document), with Contents, Back and Close buttons. Owned by HelpSystem,
// which creates it on first use and shows it for every help request.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace tessel {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // contentsTopic is the topic the Contents button goes to.
  explicit HelpWindow(const QString& contentsTopic);

  // Shows the document at path scrolled to topic, above every window of the program; when a
  // modal dialog is open the help window becomes modal above it, so that it can be used.
  // Returns false, showing nothing, when the document cannot be read.
  bool ShowTopic(const QString& path, const QString& topic);
  // The topic shown last; empty before the first.
  QString CurrentTopic() const;
  const QTextBrowser* Browser() const { return browser_; }

 private:
  void ShowContents();
  void Raise(bool overModalDialog);

  QString contentsTopic_;
  QString path_;
  QTextBrowser* browser_;
};

}  // namespace tessel
