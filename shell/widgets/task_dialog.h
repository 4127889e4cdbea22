#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QRadioButton;

namespace quillmere::shell {

/// A question to the user: a bold instruction, a content text, optional radio choices and a
/// footer, with custom buttons. The answer is a number: the custom buttons count from 100, the
/// radio choices from 200; closing the dialog answers 0.
class TTaskDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int FirstButton = 100;
    static constexpr int FirstRadio = 200;

    /// `name` is the object name, the key of the captions in the language file.
    TTaskDialog(const QString& name, const QStringList& buttons, const QStringList& radios,
                QWidget* parent = nullptr);

    void SetTexts(const QString& instruction, const QString& content, const QString& footer);
    void SetDefaultRadio(int number);

    int ButtonCount() const { return static_cast<int>(fButtons.size()); }
    int RadioCount() const { return static_cast<int>(fRadios.size()); }
    void SetButtonText(int index, const QString& text);
    void SetRadioText(int index, const QString& text);

    /// Shows the dialog modally; the number of the button pressed, 0 when it was closed.
    int Ask();
    /// The number of the chosen radio choice.
    int Radio() const;

    /// The button with that number, for tests and keyboard focus.
    QPushButton* Button(int number) const;

  private:
    QLabel* fInstruction;
    QLabel* fContent;
    QLabel* fFooter;
    std::vector<QPushButton*> fButtons;
    std::vector<QRadioButton*> fRadios;
};

}  // namespace quillmere::shell
