/*
 * Turns an F1 press or a help context number into a topic shown in the help window. The event
 * filter finds the context with ContextOf, TopicOfContext maps it to a topic name, and JumpToTopic
 * shows it. SetHelpFile has to come before the first request, because an empty path ends in the
 * error message, and F1 is noticed only after WatchForF1.
 */
#include "platform/help_system.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QVariant>
#include <QWidget>

#include "platform/help_window.h"
#include "platform/prompt_layer.h"

namespace tessel {

namespace {

constexpr const char* kHelpContextProperty = "helpContext";

struct ContextTopic {
  int context;
  const char* topic;
};

// Help contexts of the forms, menu items and controls, and the topics of the help document
// that explain them.
constexpr ContextTopic kContextTopics[] = {
    {1, "Welcome_To_Lumenor"},  {3, "Index_File_Options"},  {8, "Searching"},
    {9, "Files_And_Editing"},   {10, "Powered_By_Tessel"},  {11, "Opening_Text_Files"},
    {13, "Bookmarks"},          {14, "Query_Language"},
};

// An object without the property gives 0, the same as an explicit 0, so callers treat both as
// having no context.
int OwnContext(const QObject* object) {
  const QVariant value = object->property(kHelpContextProperty);
  return value.isValid() ? value.toInt() : 0;
}

}  // namespace

const char* const HelpSystem::kContentsTopic = "Welcome_To_Lumenor";

HelpSystem::HelpSystem(PromptLayer& prompts) : prompts_(prompts) {}

HelpSystem::~HelpSystem() = default;

void HelpSystem::SetHelpFile(const QString& name) {
  const QFileInfo info(name);
  path_ = info.isAbsolute() ? name : QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

bool HelpSystem::JumpToTopic(const QString& topic) {
  // The window is made on the first request and kept, so later topics reuse it.
  if (!window_) window_ = std::make_unique<HelpWindow>(QString::fromLatin1(kContentsTopic));
  if (window_->ShowTopic(path_, topic)) return true;
  prompts_.Inform(QApplication::activeWindow(),
                  QStringLiteral("Unable to open the help file\n%1").arg(path_),
                  QStringLiteral("Error Message"));
  return false;
}

bool HelpSystem::ShowContext(int context) { return JumpToTopic(TopicOfContext(context)); }

void HelpSystem::WatchForF1() { qApp->installEventFilter(this); }

QString HelpSystem::TopicOfContext(int context) {
  for (const ContextTopic& entry : kContextTopics) {
    if (entry.context == context) return QString::fromLatin1(entry.topic);
  }
  return QString::fromLatin1(kContentsTopic);
}

int HelpSystem::ContextOf(const QObject* object) {
  if (const auto* menu = qobject_cast<const QMenu*>(object)) {
    if (const QAction* item = menu->activeAction()) {
      if (const int context = OwnContext(item)) return context;
    }
  }
  // A control without a context takes that of its nearest ancestor: inside a form set to 11, an
  // unmarked button gives 11 and so Opening_Text_Files.
  for (const QObject* at = object; at != nullptr; at = at->parent()) {
    if (const int context = OwnContext(at)) return context;
  }
  return 0;
}

// F1 is taken by the first widget that sees it, so that the parents it would travel to next
// do not ask for help a second time.
bool HelpSystem::eventFilter(QObject* watched, QEvent* event) {
  // Qt delivers a key press to the native window object before the focus widget; skipping objects
  // that are not widgets lets it travel on to the control whose context is wanted.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
  // The context is read before the popups close, because a closed menu no longer has a highlighted
  // item to ask.
  const int context = ContextOf(watched);
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  ShowContext(context);
  return true;
}

}  // namespace tessel
