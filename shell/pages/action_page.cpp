/*
 * Builds the action page: one editor per action kind, each inside a collapsible, movable panel of
 * a panel stack, plus a contact label and back, cancel and next buttons. Panels and editors are
 * kept in two arrays indexed by the action kind, and all later lookups go through them. Toggling a
 * switch writes the action's on state into the shared job and opens or closes its panel; dragging
 * panels rewrites the job's action order. Opening a panel or stepping with its arrows loads the
 * current image into its preview. Ready and FullReady signals re-render expanded previews that
 * show that image, with the full-size picture going only to cut-borders.
 */
#include "shell/pages/action_page.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "engine/batch_job.h"
#include "shell/bridge/action_preview.h"
#include "shell/bridge/preview_source.h"
#include "shell/pages/actions/adjust_bcs_editor.h"
#include "shell/pages/actions/colorcurve_editor.h"
#include "shell/pages/actions/cut_borders_editor.h"
#include "shell/pages/actions/mirror_editor.h"
#include "shell/pages/actions/resize_editor.h"
#include "shell/pages/actions/rotate_editor.h"
#include "shell/pages/actions/sharpen_blur_editor.h"
#include "shell/widgets/collapsible_panel.h"
#include "shell/widgets/color_swatch.h"
#include "shell/widgets/panel_stack.h"
#include "shell/widgets/preview_view.h"
#include "shell/widgets/split_preview.h"
#include "shell/widgets/switch_button.h"

namespace quillmere::shell {

namespace {

constexpr int PreviewPanelHeight = 372;
constexpr int ResizePanelHeight = 405;

// The arrays below are indexed by the kind's numeric value, so every kind has to be below
// ActionCount.
std::size_t Slot(TActionKind kind) {
    return static_cast<std::size_t>(kind);
}

}  // namespace

TActionPage::TActionPage(TBatchJob& job, TPreviewSource& previews, QWidget* parent)
    : TWizardPage("RzPanelBatch", "LabelBatchTop", QStringLiteral("Aktionen"), parent),
      fJob(job),
      fPreviews(previews) {
    // The stack has to exist before AddEditor runs, because each editor's panel is added to it.
    fStack = new TPanelStack(this);
    fStack->setObjectName(QStringLiteral("ScrollBoxBatch"));
    Body()->addWidget(fStack, 1);
    // Panels enter the stack in this sequence; ShowJob later hands the stack the job's own order.
    AddEditor(new TRotateEditor(job), PreviewPanelHeight);
    AddEditor(new TColorcurveEditor(job), PreviewPanelHeight);
    AddEditor(new TAdjustBCSEditor(job), PreviewPanelHeight);
    AddEditor(new TCutBordersEditor(job), PreviewPanelHeight);
    AddEditor(new TResizeEditor(job), ResizePanelHeight);
    AddEditor(new TMirrorEditor(job), PreviewPanelHeight);
    AddEditor(new TSharpenBlurEditor(job), PreviewPanelHeight);
    connect(fStack, &TPanelStack::OrderChanged, this, [this](const QStringList& names) {
        // Names are copied position by position up to the shorter of the two lists; further
        // entries on either side stay as they were.
        for (std::size_t i = 0; i < fJob.ActionOrder.size() && i < std::size_t(names.size()); ++i) {
            fJob.ActionOrder[i] = names[static_cast<qsizetype>(i)].toStdString();
        }
        emit OrderChanged();
    });
    connect(&fPreviews, &TPreviewSource::Ready, this,
            [this](int index) { PictureArrived(index, false); });
    connect(&fPreviews, &TPreviewSource::FullReady, this,
            [this](int index) { PictureArrived(index, true); });
    // This is the default dialog, and SetColourDialog replaces it. A cancelled dialog gives an
    // invalid colour, which becomes nothing.
    fColourDialog = [this](const QColor& initial) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, this);
        return chosen.isValid() ? std::optional(chosen) : std::nullopt;
    };

    fContact = MakeRichLabel(
        "ElHTMLLabelContact",
        QStringLiteral("Fehlt Ihnen eine Funktion? <B><U>Schreiben Sie uns!</U></B>"), this);
    // Tab focus and the event filter let the label act as a link for both mouse and keyboard.
    fContact->setCursor(Qt::PointingHandCursor);
    fContact->setFocusPolicy(Qt::TabFocus);
    fContact->installEventFilter(this);
    Body()->addWidget(fContact);

    QPushButton* back = AddButton("ButtonBatchBack", QStringLiteral("Zurück"));
    QPushButton* cancel = AddButton("ButtonBatchCancel", QStringLiteral("Abbrechen"));
    QPushButton* next = AddButton("ButtonBatchNext", QStringLiteral("Weiter"));
    SetDefaultButton(next);
    SetEscapeButton(cancel);
    connect(back, &QPushButton::clicked, this, &TActionPage::Back);
    connect(cancel, &QPushButton::clicked, this, &TActionPage::Cancel);
    connect(next, &QPushButton::clicked, this, &TActionPage::Next);
}

void TActionPage::AddEditor(TActionEditor* editor, int expandedHeight) {
    const TActionKind kind = editor->Kind();
    auto* panel =
        new TCollapsiblePanel(QLatin1String(ActionOf(kind).PanelName), expandedHeight, this);
    panel->SetMovable(true);
    // The editor becomes a child of the panel's content widget, so it is deleted with the panel.
    editor->setParent(panel->Content());
    auto* layout = new QVBoxLayout(panel->Content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    // Slots start out null. SetCaptions and Reset walk every slot, so each kind has to be added
    // exactly once in the constructor.
    fPanels[Slot(kind)] = panel;
    fEditors[Slot(kind)] = editor;
    fStack->AddPanel(panel);

    connect(panel->Switch(), &TSwitchButton::toggled, this,
            [this, kind](bool on) { SetActionOn(kind, on); });
    connect(panel, &TCollapsiblePanel::EditClicked, this, [this, kind] { ToggleEditor(kind); });
    connect(editor, &TActionEditor::SettingsChanged, this,
            [this, editor] { RenderPreview(editor); });
    connect(editor, &TActionEditor::StepRequested, this,
            [this, editor](int delta) { Step(editor, delta); });
    connect(editor, &TActionEditor::ColourRequested, this, &TActionPage::ChooseColour);
    // Editors without a preview view get no enlarge connection.
    if (TPreviewView* view = editor->View()) {
        connect(view, &TPreviewView::EnlargeRequested, this,
                [this, editor] { ShowEnlarged(editor); });
    }
}

TCollapsiblePanel* TActionPage::Panel(TActionKind kind) const {
    return fPanels[Slot(kind)];
}

TActionEditor* TActionPage::Editor(TActionKind kind) const {
    return fEditors[Slot(kind)];
}

void TActionPage::ShowJob() {
    QStringList order;
    for (const std::string& name : fJob.ActionOrder) {
        order << QString::fromStdString(name);
    }
    fStack->SetOrder(order);
    for (const TAction& action : Actions()) {
        TSwitchButton* button = Panel(action.Kind)->Switch();
        // The blocker keeps toggled from reaching SetActionOn, so showing the job neither writes
        // back into it nor expands panels.
        const QSignalBlocker blocker(button);
        button->setChecked(action.IsOn(fJob));
        Editor(action.Kind)->ShowSettings();
    }
}

void TActionPage::SetCaptions(const std::array<QString, ActionCount>& captions, const QString& on,
                              const QString& off) {
    for (std::size_t i = 0; i < ActionCount; ++i) {
        fPanels[i]->SetCaption(captions[i]);
        fPanels[i]->Switch()->SetCaptions(on, off);
        fEditors[i]->SetSwitchCaptions(on, off);
    }
}

void TActionPage::Reset() {
    fStack->CollapseAll();
    fPreviews.ReleaseFull();
    for (TActionEditor* editor : fEditors) {
        if (editor->View() != nullptr) {
            editor->View()->Clear();
        }
    }
    // -1 means no image, so Expand and ShowImage load no preview until ShowImage is called with a
    // real index.
    fCurrentImage = -1;
    ShowJob();
}

void TActionPage::ShowImage(int index) {
    fCurrentImage = index;
    // The picture size is taken from the rotate editor's view, and it is set even when the index
    // is negative.
    fPreviews.SetPreviewSize(Editor(TActionKind::Rotate)->View()->PictureSize());
    if (index < 0) {
        return;
    }
    fPreviews.Prefetch(index);
    for (TActionEditor* editor : fEditors) {
        // Only expanded panels load now; a collapsed panel loads the current image when Expand
        // opens it.
        if (editor->View() != nullptr && Panel(editor->Kind())->Expanded()) {
            LoadPreview(editor, index);
        }
    }
}

void TActionPage::SetActionOn(TActionKind kind, bool on) {
    ActionOf(kind).SetOn(fJob, on);
    TSwitchButton* button = Panel(kind)->Switch();
    // When the switch itself triggered the call, its state already matches. Otherwise it is set
    // under a blocker so toggled does not call back here.
    if (button->isChecked() != on) {
        const QSignalBlocker blocker(button);
        button->setChecked(on);
    }
    if (on) {
        Expand(kind);
    } else {
        fStack->Collapse(Panel(kind));
    }
}

void TActionPage::ToggleEditor(TActionKind kind) {
    if (Panel(kind)->Expanded()) {
        fStack->Collapse(Panel(kind));
    } else {
        Expand(kind);
    }
}

void TActionPage::Expand(TActionKind kind) {
    TActionEditor* editor = Editor(kind);
    // The preview is loaded before the panel opens, so the panel opens with the current image.
    if (editor->View() != nullptr && fCurrentImage >= 0) {
        LoadPreview(editor, fCurrentImage);
    }
    if (kind != TActionKind::CutBorders) {
        // The full-size picture is only for the cut-borders preview.
        fPreviews.ReleaseFull();
    }
    fStack->Expand(Panel(kind));
}

void TActionPage::LoadPreview(TActionEditor* editor, int index) {
    // The view keeps the index; RenderPreview and Step read it back from there.
    editor->View()->SetIndex(index);
    RenderPreview(editor);
}

void TActionPage::RenderPreview(TActionEditor* editor) {
    TPreviewView* view = editor->View();
    // A view with no image yet has nothing to render.
    if (view == nullptr || view->Index() < 0) {
        return;
    }
    const TActionKind kind = editor->Kind();
    if (kind == TActionKind::Rotate) {
        // The tool follows the settings: its rotation is minus the angle.
        view->SetRotation(-fJob.Rotate.Degrees);
    }
    // Renders from whatever the preview source has now; PictureArrived calls this again when a
    // picture for that index arrives.
    view->SetPicture(PanelPreview(fPreviews, view->Index(), kind, fJob, view->PictureSize()));
}

void TActionPage::PictureArrived(int index, bool full) {
    for (TActionEditor* editor : fEditors) {
        TPreviewView* view = editor->View();
        // Only cut-borders waits for FullReady, and every other view only for Ready. For example,
        // FullReady for image 3 re-renders cut-borders alone, if it shows image 3 and is expanded.
        const bool wantsFull = editor->Kind() == TActionKind::CutBorders;
        if (view != nullptr && view->Index() == index && wantsFull == full &&
            Panel(editor->Kind())->Expanded()) {
            RenderPreview(editor);
        }
    }
}

void TActionPage::Step(TActionEditor* editor, int delta) {
    // At index 0 a step of -1 gives -1 and is refused; at the last index, Count()-1, a step of +1
    // gives Count() and is refused.
    const int index = editor->View()->Index() + delta;
    // No wrap-around: the arrows stop at the ends of the list.
    if (editor->View()->Index() < 0 || index < 0 || index >= fPreviews.Count()) {
        return;
    }
    // The page's current image follows the step, and the signal lets the list follow too. Only
    // this editor's view is reloaded.
    fCurrentImage = index;
    emit CurrentImageChanged(index);
    fPreviews.Prefetch(index);
    LoadPreview(editor, index);
}

void TActionPage::ChooseColour(TColorSwatch* swatch) {
    // An empty answer (cancelled) leaves the swatch's colour unchanged.
    if (const std::optional<QColor> chosen = fColourDialog(swatch->Colour())) {
        swatch->Choose(*chosen);
    }
}

void TActionPage::ShowEnlarged(TActionEditor* editor) {
    const int index = editor->View()->Index();
    if (index < 0) {
        return;
    }
    // The window size in device pixels: 1200x800 at a ratio of 1.5 gives 1800x1200.
    const QSize size = (QSizeF(window()->size()) * devicePixelRatioF()).toSize();
    const TBeforeAfter pictures =
        EnlargedPreview(fPreviews.Entry(index), editor->Kind(), fJob, size);
    // The split preview gets the window as its Qt parent; the page keeps no pointer to it.
    new TSplitPreview(pictures.Before, pictures.After, window());
}

bool TActionPage::eventFilter(QObject* watched, QEvent* event) {
    // The whole label is the link: a click, or Enter or Space while it has the focus.
    if (watched == fContact) {
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
        if (click || key) {
            emit ContactRequested();
            // Returning true consumes the event so the label does nothing more with it; all other
            // events go to the base filter.
            return true;
        }
    }
    return TWizardPage::eventFilter(watched, event);
}

}  // namespace quillmere::shell
