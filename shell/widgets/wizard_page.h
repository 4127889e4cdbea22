#pragma once

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace quillmere::shell {

/// A page of the window: a heading, the page's body, and a row of buttons at the bottom. Enter
/// presses the page's default button and Escape its "Abbrechen", so every page works from the
/// keyboard.
class TWizardPage : public QWidget {
    Q_OBJECT
  public:
    /// `name` is the page's object name; `heading` the designed text of its heading label,
    /// named `headingName`.
    TWizardPage(const char* name, const char* headingName, const QString& heading,
                QWidget* parent = nullptr);

  protected:
    /// Where the page puts its controls, between the heading and the buttons.
    QBoxLayout* Body() const { return fBody; }
    /// A button of the bottom row, in the order added, right-aligned.
    QPushButton* AddButton(const char* name, const QString& text);
    /// Enter presses `button`, which is drawn as the page's main action.
    void SetDefaultButton(QPushButton* button);
    /// Escape presses `button`.
    void SetEscapeButton(QPushButton* button);

  private:
    QBoxLayout* fBody;
    QHBoxLayout* fButtons;
};

/// A label that shows rich text and wraps.
QLabel* MakeRichLabel(const char* name, const QString& text, QWidget* parent);

}  // namespace quillmere::shell
