// HelpSystem: the program's online help. Knows the help document (an HTML file installed
// beside the program under a bare name such as "LUMENOR.HLP"), maps help context numbers to the
// document's topics, and answers F1 anywhere in the program with the topic of the control,
// menu item or form under the input focus (a "helpContext" property, looked up through the
// parents when a control has none). Owns the help window. The program holds one for its whole
// run; tests derive from it to see which topics are asked for.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace tessel {

class HelpWindow;
class PromptLayer;

class HelpSystem : public QObject {
  Q_OBJECT

 public:
  // The topic every help request without a context of its own goes to.
  static const char* const kContentsTopic;

  explicit HelpSystem(PromptLayer& prompts);
  ~HelpSystem() override;

  // Names the help document. A bare name is looked for in the program's own folder.
  void SetHelpFile(const QString& name);
  // The full path of the help document; empty until SetHelpFile.
  QString HelpFile() const { return path_; }

  // Shows topic; tells the user when the document cannot be read. Returns whether it showed.
  virtual bool JumpToTopic(const QString& topic);
  // Shows the topic of a help context number.
  bool ShowContext(int context);
  // Watches the program's key presses for F1 from now on.
  void WatchForF1();

  // The topic of a help context; the contents topic for 0 and numbers without a topic.
  static QString TopicOfContext(int context);
  // The help context of object: its own, or the nearest one of its parents; 0 when none has
  // one. For an open menu, the highlighted item counts first.
  static int ContextOf(const QObject* object);
  // The help window, once a topic has been shown; null before.
  const HelpWindow* Window() const { return window_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PromptLayer& prompts_;
  QString path_;
  std::unique_ptr<HelpWindow> window_;
};

}  // namespace tessel
