#pragma once

#include "shell/pages/actions/action_editor.h"
#include "shell/widgets/curve_editor.h"

class QComboBox;

namespace quillmere {
class TQmColorCurve;
}

namespace quillmere::shell {

/// The job's colour curves as the curve editor shapes them: the curve of the current channel.
/// The job is asked anew each time, because a reset of the job replaces its curves.
class TJobCurve final : public TCurveModel {
  public:
    explicit TJobCurve(TBatchJob& job) : fJob(job) {}

    TCurveChannel Channel() const override;
    int PointCount() const override;
    QPoint Point(int index) const override;
    int Level(int x) const override;
    int PickedPoint() const override;
    void SetPickedPoint(int index) override;
    int AddPoint(QPoint levels) override;
    void MovePoint(int index, QPoint levels) override;
    void DeletePoint(int index) override;

  private:
    TQmColorCurve& Curve() const;

    TBatchJob& fJob;
};

/// Colour curves: the channel list (RGB, red, green, blue), the curve editor of the selected
/// channel and the two resets. The curves live in the job; the preview follows every edit.
class TColorcurveEditor : public TActionEditor {
    Q_OBJECT
  public:
    explicit TColorcurveEditor(TBatchJob& job, QWidget* parent = nullptr);
    void ShowSettings() override;
    TCurveEditor* Curve() const { return fCurve; }
    QComboBox* ChannelList() const { return fChannel; }

  private:
    TJobCurve fJobCurve;
    QComboBox* fChannel;
    TCurveEditor* fCurve;
};

}  // namespace quillmere::shell
