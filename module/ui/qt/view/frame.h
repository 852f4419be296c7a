#pragma once
// The host-styled frame of the module's Qt dialogs: a borderless window with
// its own title bar (gradient, drag, close button), the main panel, and the
// button row with its tool-bar toggle.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <vector>

#include "ui/look.h"

namespace qel::ui::qt {

class TitlePanel;

class Frame : public QDialog {
 public:
  explicit Frame(const char* objectName);
  void ApplyLook(const Look& look);
  // Shows or hides the button row (F2, the toggle buttons).
  void SetButtonRowShown(bool shown);

  QWidget* mainPanel;
  QVBoxLayout* content;  // of the main panel
  TitlePanel* titlePanel;
  QLabel* titleLabel;
  QToolButton* closeButton;
  QWidget* buttonsPanel;
  QPushButton* okButton;
  QPushButton* cancelButton;
  QPushButton* applyButton;
  QToolButton* showRowButton;
  QToolButton* hideRowButton;
  std::vector<std::function<void()>> shown, hidden;

 protected:
  void reject() override { done(2); }
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateToggle();
  Look look_;
  DragTracker drag_;
  QPoint dragOrigin_;
};

}  // namespace qel::ui::qt
