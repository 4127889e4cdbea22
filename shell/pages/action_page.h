#pragma once

#include <QColor>
#include <QImage>
#include <array>
#include <functional>
#include <optional>

#include "engine/action_table.h"
#include "shell/widgets/wizard_page.h"

class QLabel;

namespace quillmere {
struct TBatchJob;
}

namespace quillmere::shell {

class TActionEditor;
class TCollapsiblePanel;
class TColorSwatch;
class TPanelStack;
class TPreviewSource;

/// The action page: the seven actions as a stack of collapsible panels in their processing
/// order, each with its switch, its settings and (all but resize) a live preview of one list
/// image. The user reorders the actions by dragging the panels' title bars.
class TActionPage : public TWizardPage {
    Q_OBJECT
  public:
    /// The panels edit `job`; previews are made from `previews`. Both outlive the page.
    TActionPage(TBatchJob& job, TPreviewSource& previews, QWidget* parent = nullptr);

    TPanelStack* Stack() const { return fStack; }
    TCollapsiblePanel* Panel(TActionKind kind) const;
    TActionEditor* Editor(TActionKind kind) const;
    template <typename T>
    T* EditorAs(TActionKind kind) const {
        return static_cast<T*>(Editor(kind));
    }

    /// Shows the job: its order, its switches and its settings.
    void ShowJob();
    /// The panel captions, by action in the designed order, and the on/off captions.
    void SetCaptions(const std::array<QString, ActionCount>& captions, const QString& on,
                     const QString& off);
    /// After a reset of the job: every panel collapsed, every preview cleared.
    void Reset();
    /// The list image the previews show; every expanded preview is loaded for it.
    int CurrentImage() const { return fCurrentImage; }
    void ShowImage(int index);
    /// Switches an action on or off as its switch does (expanding or collapsing its panel).
    void SetActionOn(TActionKind kind, bool on);
    /// Opens or closes a panel as its edit button does.
    void ToggleEditor(TActionKind kind);

    /// How a swatch's colour dialog is shown: it gets the swatch's colour and answers the
    /// chosen one, or nothing when cancelled. By default QColorDialog.
    using TColourDialog = std::function<std::optional<QColor>(const QColor& initial)>;
    void SetColourDialog(TColourDialog dialog) { fColourDialog = std::move(dialog); }

  signals:
    void Back();
    void Cancel();
    void Next();
    void ContactRequested();
    /// The user moved through the list with a preview's arrows.
    void CurrentImageChanged(int index);
    /// The order of the actions changed by dragging.
    void OrderChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddEditor(TActionEditor* editor, int expandedHeight);
    void Expand(TActionKind kind);
    void LoadPreview(TActionEditor* editor, int index);
    void RenderPreview(TActionEditor* editor);
    void Step(TActionEditor* editor, int delta);
    void PictureArrived(int index, bool full);
    void ChooseColour(TColorSwatch* swatch);
    void ShowEnlarged(TActionEditor* editor);

    TBatchJob& fJob;
    TPreviewSource& fPreviews;
    TPanelStack* fStack;
    std::array<TCollapsiblePanel*, ActionCount> fPanels{};
    std::array<TActionEditor*, ActionCount> fEditors{};
    QLabel* fContact;
    int fCurrentImage = -1;
    TColourDialog fColourDialog;
};

}  // namespace quillmere::shell
