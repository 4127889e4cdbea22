#pragma once

#include <QStringList>

#include "shell/widgets/wizard_page.h"

class QLabel;

namespace quillmere::shell {

/// The action page: the seven actions in their processing order, and the contact link.
class TActionPage : public TWizardPage {
    Q_OBJECT
  public:
    explicit TActionPage(QWidget* parent = nullptr);

    /// The captions of the actions, in the order they are applied, each with its switch state.
    void ShowActions(const QStringList& captions, const QList<bool>& enabled);

  signals:
    void Back();
    void Cancel();
    void Next();
    void ContactRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* fActions;
    QLabel* fContact;
};

}  // namespace quillmere::shell
