/*
 * Supplies the shared building blocks of the per-action editors: a two-column layout with a
 * settings grid on the left and, optionally, a fixed-size preview with previous and next arrows on
 * the right. Helpers add labels, radio buttons, fields, colour swatches and switches to that grid.
 * Fields take their input rule and maximum length from the setting's row in the settings table,
 * looked up by name, and an unknown name throws. Swatch clicks and arrow clicks are passed on as
 * signals for the page to handle, and switches are remembered so their captions can be changed
 * together. Free helpers convert colours and give a setting's default text.
 */
#include "shell/pages/actions/action_editor.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "engine/batch_job.h"
#include "engine/settings_table.h"
#include "engine/settings_store.h"
#include "shell/widgets/color_swatch.h"
#include "shell/widgets/field_rules.h"
#include "shell/widgets/preview_view.h"
#include "shell/widgets/switch_button.h"

namespace quillmere::shell {

namespace {

constexpr QSize PreviewViewSize(420, 262);

// An explicit text rule wins. trAny falls through to the type: an integer with Low 0 gives Digits,
// one with Low -360 gives SignedDigits, and any other type gives Folder.
TFieldRule RuleOf(const TSetting& setting) {
    switch (setting.Text) {
        case trDigits:
            return TFieldRule::Digits;
        case trFileName:
            return TFieldRule::FileName;
        case trAny:
            break;
    }
    if (setting.Type == stInteger) {
        return setting.Low >= 0 ? TFieldRule::Digits : TFieldRule::SignedDigits;
    }
    return TFieldRule::Folder;
}

/// The longest text a field takes: a string row's own bound, or the digits of a number row.
int MaxLengthOf(const TSetting& setting) {
    // The sign counts: with Low -360 and High 360 the texts are "-360" and "360", so the maximum
    // length is 4.
    if (setting.Type == stInteger) {
        return static_cast<int>(std::max(std::to_string(setting.Low).size(),
                                         std::to_string(setting.High).size()));
    }
    // A High of INT32_MAX gives 0 rather than a length.
    return setting.High == INT32_MAX ? 0 : setting.High;
}

/// Calls a function when a field loses the focus.
class TLeaveWatcher : public QObject {
  public:
    TLeaveWatcher(QLineEdit* field, std::function<void()> onLeave)
        : QObject(field), fOnLeave(std::move(onLeave)) {
        field->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            fOnLeave();
        }
        // The event is not consumed, so the field still handles its own focus-out.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> fOnLeave;
};

}  // namespace

QString DefaultText(const char* setting) {
    const std::optional<TSettingValue> value = DefaultOf(SettingRow(setting));
    // A setting without a default gives an empty string.
    return value ? QString::fromStdString(TextOf(*value)) : QString();
}

const TSetting& SettingRow(const char* name) {
    const TSetting* row = FindSetting(name);
    // Callers only ever get a reference to a real row; an unknown name throws and names the
    // setting.
    if (row == nullptr) {
        throw std::logic_error(std::string("no setting ") + name);
    }
    return *row;
}

QColor ToQColor(std::uint32_t color) {
    // Only red, green and blue are carried over; the QColor gets full opacity.
    return {ColorRed(color), ColorGreen(color), ColorBlue(color)};
}

std::uint32_t FromQColor(const QColor& colour) {
    // Any alpha in the QColor is dropped.
    return RGBToColor(static_cast<std::uint8_t>(colour.red()),
                      static_cast<std::uint8_t>(colour.green()),
                      static_cast<std::uint8_t>(colour.blue()));
}

TActionEditor::TActionEditor(TActionKind kind, TBatchJob& job, QWidget* parent)
    : QWidget(parent), fKind(kind), fJob(job) {}

void TActionEditor::SetSwitchCaptions(const QString& on, const QString& off) {
    for (TSwitchButton* button : fSwitches) {
        button->SetCaptions(on, off);
    }
}

// The layout is installed on this widget, and it must be built before the Add helpers run, because
// they place widgets into fGrid.
QBoxLayout* TActionEditor::Columns(bool withPreview) {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(16, 10, 16, 10);
    columns->setSpacing(24);
    auto* left = new QVBoxLayout();
    fGrid = new QGridLayout();
    fGrid->setHorizontalSpacing(10);
    fGrid->setVerticalSpacing(6);
    left->addLayout(fGrid);
    left->addStretch(1);
    columns->addLayout(left, 1);
    // Without a preview, only the settings column is built.
    if (!withPreview) {
        return columns;
    }
    const QString base = QLatin1String(ActionOf(fKind).PanelName);
    auto* right = new QVBoxLayout();
    right->setSpacing(4);
    fView = new TPreviewView(this);
    fView->setObjectName(base + QStringLiteral("Preview"));
    fView->setFixedSize(PreviewViewSize);
    fView->setToolTip(QStringLiteral("Vorschau (Doppelklick vergrößert)"));
    right->addWidget(fView);
    auto* arrows = new QHBoxLayout();
    // Each arrow only emits StepRequested with its delta; the page decides whether the step is
    // possible.
    const auto arrow = [&](const QString& suffix, const QString& text, const QString& hint,
                           int delta) {
        auto* button = new QToolButton(this);
        button->setObjectName(base + suffix);
        button->setText(text);
        button->setToolTip(hint);
        // The trimmed text is used so the padding beside the arrow is not part of the accessible
        // name.
        button->setAccessibleName(text.trimmed());
        connect(button, &QToolButton::clicked, this, [this, delta] { emit StepRequested(delta); });
        return button;
    };
    arrows->addWidget(arrow(QStringLiteral("Previous"), QStringLiteral("← "),
                            QStringLiteral("Zum vorherigen Bild wechseln"), -1));
    arrows->addStretch(1);
    arrows->addWidget(arrow(QStringLiteral("Next"), QStringLiteral(" →"),
                            QStringLiteral("Zum nächsten Bild wechseln"), +1));
    right->addLayout(arrows);
    right->addStretch(1);
    columns->addLayout(right);
    return columns;
}

QLabel* TActionEditor::AddLabel(const char* name, const QString& text, int row, int column,
                                int columnSpan) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    // Only labels that span several columns wrap.
    label->setWordWrap(columnSpan > 1);
    fGrid->addWidget(label, row, column, 1, columnSpan);
    return label;
}

QRadioButton* TActionEditor::AddRadio(const char* name, const QString& text, int row, int column,
                                      int columnSpan) {
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(QLatin1String(name));
    fGrid->addWidget(radio, row, column, 1, columnSpan);
    return radio;
}

QLineEdit* TActionEditor::AddField(const char* name, const char* setting, int row, int column) {
    const TSetting& rowOfSetting = SettingRow(setting);
    auto* field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
    field->setMaximumWidth(90);
    ApplyFieldRule(field, RuleOf(rowOfSetting), MaxLengthOf(rowOfSetting));
    // The label left of the field names it, also for screen readers.
    if (QLayoutItem* left = column > 0 ? fGrid->itemAtPosition(row, column - 1) : nullptr) {
        if (auto* label = qobject_cast<QLabel*>(left->widget())) {
            label->setBuddy(field);
        }
    }
    fGrid->addWidget(field, row, column);
    return field;
}

TColorSwatch* TActionEditor::AddSwatch(const char* name, const QString& hint, int row,
                                       int column) {
    auto* swatch = new TColorSwatch(this);
    swatch->setObjectName(QLatin1String(name));
    swatch->setToolTip(hint);
    swatch->setAccessibleName(hint);
    connect(swatch, &TColorSwatch::clicked, this, [this, swatch] { emit ColourRequested(swatch); });
    fGrid->addWidget(swatch, row, column, Qt::AlignLeft);
    return swatch;
}

TSwitchButton* TActionEditor::AddSwitch(const char* name, int row, int column) {
    auto* button = new TSwitchButton(this);
    button->setObjectName(QLatin1String(name));
    button->SetCaptions(QStringLiteral("aktiviert"), QStringLiteral("deaktiviert"));
    // Switches are kept so SetSwitchCaptions can replace these initial captions on all of them at
    // once.
    fSwitches.push_back(button);
    fGrid->addWidget(button, row, column, Qt::AlignLeft);
    return button;
}

void TActionEditor::RestoreOnLeaving(QLineEdit* field, std::function<QString()> fallback) {
    new TLeaveWatcher(field, [field, fallback = std::move(fallback)] {
        // When the field is left holding text that DecimalInteger rejects, the fallback is called
        // at that moment and its text is put back in the field.
        if (!DecimalInteger(field->text().toStdString())) {
            field->setText(fallback());
        }
    });
}

}  // namespace quillmere::shell
