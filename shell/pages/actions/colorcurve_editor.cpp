/*
 * Adapts the job's colour curve to the curve editor's model interface and builds the colour-curve
 * panel around it. TJobCurve reaches the job through Curve() on every call, and each query uses
 * the curve's current channel, so switching the channel in the combo box changes what the editor
 * shows and edits. Point edits reach the job through the model and are passed on as
 * SettingsChanged; the two reset buttons change the job's curves directly, then repaint the
 * editor.
 */
#include "shell/pages/actions/colorcurve_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include "engine/batch_job.h"

namespace quillmere::shell {

TQmColorCurve& TJobCurve::Curve() const {
    return fJob.Colorcurve.Curve;
}

// Maps the core channel to the editor's channel; qmccRGB, and any value the switch does not list,
// ends at Master.
TCurveChannel TJobCurve::Channel() const {
    switch (Curve().Channel()) {
        case qmccRed:
            return TCurveChannel::Red;
        case qmccGreen:
            return TCurveChannel::Green;
        case qmccBlue:
            return TCurveChannel::Blue;
        case qmccRGB:
            break;
    }
    return TCurveChannel::Master;
}

int TJobCurve::PointCount() const {
    return Curve().GetCurvePointCount(Curve().Channel());
}

QPoint TJobCurve::Point(int index) const {
    const TQmCurvePoint point = Curve().GetCurvePoint(Curve().Channel(), index);
    return {point.X, point.Y};
}

// x indexes the current channel's lookup table directly, with no bounds check here.
int TJobCurve::Level(int x) const {
    return Curve().Lut(Curve().Channel())[static_cast<std::size_t>(x)];
}

int TJobCurve::PickedPoint() const {
    return Curve().SelectedPoint();
}

void TJobCurve::SetPickedPoint(int index) {
    Curve().SetSelectedPoint(index);
}

// Returns the index that AddCurvePoint reports for the new point.
int TJobCurve::AddPoint(QPoint levels) {
    return Curve().AddCurvePoint({levels.x(), levels.y()});
}

void TJobCurve::MovePoint(int index, QPoint levels) {
    Curve().MoveCurvePoint(index, {levels.x(), levels.y()});
}

void TJobCurve::DeletePoint(int index) {
    Curve().DeleteCurvePoint(index);
}

TColorcurveEditor::TColorcurveEditor(TBatchJob& job, QWidget* parent)
    : TActionEditor(TActionKind::Colorcurve, job, parent), fJobCurve(job) {
    Columns(true);
    AddLabel("LabelBatchColorcurveChannel", QStringLiteral("Kanal:"), 0);
    fChannel = new QComboBox(this);
    fChannel->setObjectName(QStringLiteral("RzComboBoxBatchColorcurveChannel"));
    fChannel->addItems({QStringLiteral("RGB"), QStringLiteral("Rot"), QStringLiteral("Grün"),
                        QStringLiteral("Blau")});
    fChannel->setAccessibleName(QStringLiteral("Kanal"));
    Grid()->addWidget(fChannel, 0, 1);
    fCurve = new TCurveEditor(fJobCurve, this);
    fCurve->setObjectName(QStringLiteral("CurveEditorBatchColorcurve"));
    fCurve->setToolTip(
        QStringLiteral("Kurve: klicken fügt einen Punkt hinzu, Doppelklick entfernt ihn"));
    fCurve->setFixedSize(232, 232);
    Grid()->addWidget(fCurve, 1, 0, 1, 3);
    auto* resetChannel = new QPushButton(QStringLiteral("Kanal zurücksetzen"), this);
    resetChannel->setObjectName(QStringLiteral("ButtonBatchColorcurveResetChannel"));
    auto* resetAll = new QPushButton(QStringLiteral("Alle zurücksetzen"), this);
    resetAll->setObjectName(QStringLiteral("ButtonBatchColorcurveResetAll"));
    Grid()->addWidget(resetChannel, 0, 2);
    Grid()->addWidget(resetAll, 2, 0, 1, 2, Qt::AlignLeft);

    // The combo box index is cast straight to TQmCurveChannel, so the item order matches that
    // enum; max with 0 turns the -1 of an empty selection into index 0. A channel switch only
    // repaints and emits no SettingsChanged.
    connect(fChannel, &QComboBox::currentIndexChanged, this, [this](int index) {
        Job().Colorcurve.Curve.SetChannel(static_cast<TQmCurveChannel>(std::max(index, 0)));
        fCurve->update();
    });
    // Point edits made inside the curve editor are forwarded so the preview is made again.
    connect(fCurve, &TCurveEditor::CurveChanged, this, &TActionEditor::SettingsChanged);
    connect(resetChannel, &QPushButton::clicked, this, [this] {
        TQmColorCurve& curve = Job().Colorcurve.Curve;
        // Only the channel currently selected is reset; the other curves keep their points.
        curve.ResetChannelCurve(curve.Channel());
        fCurve->update();
        emit SettingsChanged();
    });
    connect(resetAll, &QPushButton::clicked, this, [this] {
        Job().Colorcurve.Curve.ResetAllCurves();
        fCurve->update();
        emit SettingsChanged();
    });
}

void TColorcurveEditor::ShowSettings() {
    // A reset of the job brings new curves, edited from RGB.
    TQmColorCurve& curve = Job().Colorcurve.Curve;
    const QSignalBlocker blocker(fChannel);
    // The blocker keeps the currentIndexChanged handler from writing the channel back into the
    // job; the index comes straight from the curve's channel value.
    fChannel->setCurrentIndex(curve.Channel());
    fCurve->update();
}

}  // namespace quillmere::shell
