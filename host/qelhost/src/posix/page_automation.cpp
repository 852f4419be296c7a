// The page's Qt widgets found by object name: the host and the module share
// the process's one application object, which the host makes first.
#include "page_automation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

namespace qel::host {

namespace {

// Any platform named in QT_QPA_PLATFORM counts as a display, and a variable set to nothing counts
// as unset.
bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

QApplication* EnsureApplication(bool offscreen) {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
  // A script needs no screen; a person needs the system's.
  if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QApplication keeps references to argc and argv for as long as it lives, hence the statics.
  static int argc = 1;
  static char name[] = "qelhost";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);  // one per process, kept to its end
}

}  // namespace

struct PageAutomation::State {
  PageScript script;
  std::string unavailable;
  std::vector<std::string> problems, pictures;
  bool sawPage = false;
  QTimer* timer = nullptr;

  // The edits come before the pictures, so the pictures show the edited values; the press comes
  // last because it closes the page. An empty press, as with --screenshot alone, cancels.
  void Act(QDialog* page) {
    for (const std::string& assignment : script.sets) Set(page, assignment);
    if (!script.screenshotDir.empty()) Pictures(page);
    const std::string press = script.press.empty() ? "cancel" : script.press;
    if (press == "ok") {
      auto* ok = page->findChild<QAbstractButton*>("OkButton");
      // Nothing edited leaves OK unavailable; the script still means OK.
      if (ok && ok->isEnabled() && ok->isVisible())
        ok->click();
      else
        page->done(1);
    } else {
      page->done(2);
    }
  }

  // Splits at the first '=', so the value may hold more of them. A missing control is null, fails
  // every cast and ends in the last branch.
  void Set(QDialog* page, const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
      problems.push_back("--set " + assignment + ": CONTROL=VALUE expected");
      return;
    }
    const QString name = QString::fromStdString(assignment.substr(0, equals));
    const QString value = QString::fromStdString(assignment.substr(equals + 1));
    QWidget* control = page->findChild<QWidget*>(name);
    bool taken = control != nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setText(value);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      spin->setValue(value.toInt(&taken));
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      // Anything but "1" or "true" means unchecked. A click is used because setChecked would not
      // emit clicked, which a page may listen to.
      const bool wanted = value == "1" || value.compare("true", Qt::CaseInsensitive) == 0;
      if (check->isChecked() != wanted) check->click();
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // An item's text wins over its index: "2" picks the item reading "2" if there is one, else
      // the item at index 2.
      int index = combo->findText(value);
      if (index < 0) index = value.toInt(&taken);
      combo->setCurrentIndex(index);
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) {
      // Tries date and time, then a date alone at midnight, then a time alone on the picker's
      // present date: "14:30" keeps the day and changes the hour.
      QDateTime at = QDateTime::fromString(value, "yyyy-MM-dd HH:mm");
      if (!at.isValid()) at = QDateTime(QDate::fromString(value, "yyyy-MM-dd"), QTime(0, 0));
      if (!at.isValid()) at = QDateTime(picker->date(), QTime::fromString(value, "HH:mm"));
      taken = at.isValid();
      if (taken) picker->setDateTime(at);
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
      const auto found = list->findItems(value, Qt::MatchExactly);
      taken = !found.isEmpty();
      if (taken) list->setCurrentItem(found.front());
    } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
      const auto found = tree->findItems(value, Qt::MatchExactly | Qt::MatchRecursive);
      taken = !found.isEmpty();
      if (taken) tree->setCurrentItem(found.front());
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      // Has to come after the QCheckBox branch, since a check box is a QAbstractButton too and
      // would otherwise take "click" instead of a state.
      taken = value == "click";
      if (taken) button->click();
    } else {
      taken = false;
    }
    if (!taken)
      problems.push_back("--set " + assignment + (control ? ": the control does not take this value" : ": no such control"));
  }

  void Pictures(QDialog* page) {
    std::error_code ec;
    // The error is not looked at here; a folder that could not be made shows up as a problem from
    // Save.
    std::filesystem::create_directories(script.screenshotDir, ec);
    auto* tabs = page->findChild<QTabWidget*>("PageControl");
    if (!tabs) {
      Save(page, "page");
      return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i)) continue;
      tabs->setCurrentIndex(i);
      QWidget* tab = tabs->widget(i);
      // A tab that holds a tab widget of its own is pictured once per visible inner tab, not as a
      // whole.
      auto* inner = tab->findChild<QTabWidget*>();
      if (!inner) {
        Save(page, tab->objectName().toStdString());
        continue;
      }
      for (int j = 0; j < inner->count(); ++j) {
        if (!inner->isTabVisible(j)) continue;
        inner->setCurrentIndex(j);
        Save(page, inner->widget(j)->objectName().toStdString());
      }
    }
  }

  void Save(QDialog* page, const std::string& name) {
    // Lets the layout and repaint caused by the tab change happen before the grab.
    QApplication::processEvents();
    char number[8];
    // Numbered by the pictures already written: after two, the next is "03-...". A failed one uses
    // up no number.
    std::snprintf(number, sizeof number, "%02zu", pictures.size() + 1);
    const std::string path = (std::filesystem::path(script.screenshotDir) / (std::string(number) + "-" + name + ".png")).string();
    if (page->grab().save(QString::fromStdString(path), "PNG"))
      pictures.push_back(path);
    else
      problems.push_back("could not write " + path);
  }
};

PageAutomation::PageAutomation(const PageScript& script) : state_(std::make_unique<State>()) {
  state_->script = script;
  // Returns before the application is made, because QApplication ends the process when it cannot
  // reach a display.
  if (!script.Scripted() && !HasDisplay() && !QCoreApplication::instance()) {
    state_->unavailable = "no display for the page: give --screenshot DIR, or --set ... --press ok|cancel";
    return;
  }
  EnsureApplication(script.Scripted());
  if (!script.Scripted()) return;
  State* state = state_.get();
  state->timer = new QTimer();
  state->timer->setInterval(20);
  // The module's page runs its own modal loop, so a timer firing inside that loop is the way in.
  // The raw state pointer stays good because the destructor deletes the timer while the state
  // still exists.
  QObject::connect(state->timer, &QTimer::timeout, [state] {
    auto* page = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!page || !page->objectName().startsWith("TQEL") || state->sawPage) return;
    // Marked and stopped before Act, since Save processes events and a further tick would run the
    // script again.
    state->sawPage = true;
    state->timer->stop();
    state->Act(page);
  });
  state->timer->start();
}

PageAutomation::~PageAutomation() { delete state_->timer; }

std::string PageAutomation::Unavailable() const { return state_->unavailable; }
std::vector<std::string> PageAutomation::Problems() const { return state_->problems; }
std::vector<std::string> PageAutomation::Pictures() const { return state_->pictures; }
bool PageAutomation::SawPage() const { return state_->sawPage; }

}  // namespace qel::host
