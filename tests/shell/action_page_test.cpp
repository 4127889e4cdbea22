// The action and destination pages on the offscreen platform: the accordion, the order of the
// panels, the previews against the run's own operations, the rotation tool, the colour dialogs,
// the input rules of the fields and the destination groups.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "engine/action_pipeline.h"
#include "engine/batch_job.h"
#include "engine/job_settings.h"
#include "image/bitmap.h"
#include "ops/color_curve.h"
#include "ops/image_proc.h"
#include "shell/bridge/bitmap_image.h"
#include "shell/bridge/preview_source.h"
#include "shell/pages/action_page.h"
#include "shell/pages/actions/adjust_bcs_editor.h"
#include "shell/pages/actions/colorcurve_editor.h"
#include "shell/pages/actions/cut_borders_editor.h"
#include "shell/pages/actions/mirror_editor.h"
#include "shell/pages/actions/rotate_editor.h"
#include "shell/pages/actions/sharpen_blur_editor.h"
#include "shell/pages/destination_page.h"
#include "shell/widgets/collapsible_panel.h"
#include "shell/widgets/color_swatch.h"
#include "shell/widgets/curve_editor.h"
#include "shell/widgets/panel_stack.h"
#include "shell/widgets/preview_view.h"
#include "shell/widgets/split_preview.h"
#include "shell/widgets/switch_button.h"
#include "shell/widgets/task_dialog.h"
#include "window_fixture.h"

using namespace quillmere;
using namespace quillmere::shell;
using namespace quillmere::shell::testing;

namespace {

/// A picture with structure in every direction, so that turns, flips and filters all show.
QImage TestPicture(int width, int height, int seed) {
    // Each channel follows its own pattern: red grows with x and shifts by 40 per seed, green
    // grows with y, and blue mixes x XOR y, so a flip or turn moves every channel differently. At
    // (1, 2) with seed 0 the pixel is (7, 10, 9), since 1 XOR 2 is 3 and 3 × 3 is 9.
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The modulo keeps each channel within 0 to 255, as QColor expects, whatever the
            // picture size.
            picture.setPixelColor(x, y, QColor((x * 7 + seed * 40) % 256, (y * 5) % 256,
                                               ((x ^ y) * 3 + seed) % 256));
        }
    }
    return picture;
}

/// `count` BMP files of different sizes in `folder`.
QStringList WritePictures(const QTemporaryDir& folder, int count, QSize size = {300, 200}) {
    // Files are named picture1.bmp, picture2.bmp and so on, counting from one.
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString file = folder.filePath(QStringLiteral("picture%1.bmp").arg(i + 1));
        // Each file is 10 pixels wider than the one before, with the same height, so with the
        // default size the widths are 300, 310, 320 and the pictures can be told apart by size.
        // The seed also differs per file, and QImage::save picks BMP from the suffix.
        TestPicture(size.width() + 10 * i, size.height(), i).save(file);
        files << file;
    }
    return files;
}

/// A window on the action page with `files` in the list.
struct TActionWindow : TWindow {
    // Found among the form's children when the window is built; findChild gives null if the form
    // holds no action page.
    TActionPage* Page;

    TActionWindow(const TFixture& fixture, const QStringList& files)
        : TWindow(fixture), Page(Form.findChild<TActionPage*>()) {
        // The steps follow a user's path: start, show, pick the manual tile, fill the source list,
        // then go on, which leaves the window on the action page with the files listed.
        Form.Start();
        Form.show();
        Click("TileManual");
        for (const QString& file : files) {
            Form.SourceList().Append(file);
        }
        Click("ButtonManualNext");
    }
    // The tests call this only for kinds whose editor shows a preview; elsewhere the editor's
    // View() is checked for null first.
    TPreviewView* View(TActionKind kind) { return Page->Editor(kind)->View(); }
    /// Opens a panel with its edit button and waits for its preview.
    void Open(TActionKind kind) {
        // The edit button's path opens the panel without switching its action on, and Settle waits
        // until the preview it asks for has arrived.
        Page->ToggleEditor(kind);
        Settle();
    }
    void Settle() {
        // Waits for the preview work, then runs the event loop once so that results it hands back
        // through events reach the views before a test reads their pictures.
        Form.Previews().WaitForDone();
        QCoreApplication::processEvents();
    }
    /// A copy of the unprocessed fitted picture the previews start from.
    std::unique_ptr<TQmBitmap> Fitted(int index) {
        // The first call only asks for the fitted copy of that image; after Settle the second call
        // is dereferenced, so by then it must give a picture.
        Form.Previews().Fitted(index);
        Settle();
        // The test gets its own copy, so processing it to build an expected picture leaves the
        // fitted picture the previews use untouched.
        auto copy = std::make_unique<TQmBitmap>();
        copy->Assign(*Form.Previews().Fitted(index));
        return copy;
    }
};

// Builds a mouse event by hand so that a move can carry a held left button; the event's own button
// is always the left one, while `buttons` gives the state during it, left for press and move and
// none for release. sendEvent delivers it at once, before the next line runs.
void SendMouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
    QMouseEvent event(type, position, widget->mapToGlobal(position), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

// Each private slot is one test with its own fixture and temporary folder, which is deleted when
// the test ends, so no test sees files or settings from another.
class TActionPageTest : public QObject {
    Q_OBJECT
  private slots:
    void SwitchingAnActionOnCollapsesTheExpandedOne() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        // Switching an action on opens its panel.
        window.Page->SetActionOn(TActionKind::Resize, true);
        QVERIFY(window.Page->Panel(TActionKind::Resize)->Expanded());
        // Switching a second action on opens its panel and closes the one open before, so only one
        // panel is expanded at a time.
        window.Click("ElAdvancedPanelBatchRotateSwitch");
        QVERIFY(window.Session.Job().Rotate.Enabled);
        QVERIFY(window.Page->Panel(TActionKind::Rotate)->Expanded());
        QVERIFY(!window.Page->Panel(TActionKind::Resize)->Expanded());
        // Off again: its panel closes, and the edit button alone opens it.
        window.Click("ElAdvancedPanelBatchRotateSwitch");
        QVERIFY(!window.Page->Panel(TActionKind::Rotate)->Expanded());
        window.Click("ElAdvancedPanelBatchRotateEdit");
        QVERIFY(window.Page->Panel(TActionKind::Rotate)->Expanded());
        QVERIFY(!window.Session.Job().Rotate.Enabled);
    }

    void ArrowsStopAtTheEndsAndNewPanelsShowTheCurrentImage() {
        TFixture fixture;
        QTemporaryDir folder;
        // Five files give preview indices 0 to 4.
        TActionWindow window(fixture, WritePictures(folder, 5));
        window.Open(TActionKind::AdjustBCS);
        TPreviewView* view = window.View(TActionKind::AdjustBCS);
        QCOMPARE(view->Index(), 0);
        const auto step = [&](const char* arrow, int times) {
            for (int i = 0; i < times; ++i) {
                window.Click(arrow);
            }
            window.Settle();
        };
        // Four steps forward from 0 reach the last image, 4; a fifth step stays there, and the
        // same holds at 0 going back.
        step("ElAdvancedPanelBatchAdjustBCSNext", 4);
        QCOMPARE(view->Index(), 4);
        step("ElAdvancedPanelBatchAdjustBCSNext", 1);
        QCOMPARE(view->Index(), 4);
        step("ElAdvancedPanelBatchAdjustBCSPrevious", 4);
        QCOMPARE(view->Index(), 0);
        step("ElAdvancedPanelBatchAdjustBCSPrevious", 1);
        QCOMPARE(view->Index(), 0);

        step("ElAdvancedPanelBatchAdjustBCSNext", 2);
        // The flow keeps the index the arrows reached, and a panel opened afterwards starts at
        // that image rather than at 0.
        QCOMPARE(window.Form.Flow().CurrentPreviewImage(), 2);
        window.Open(TActionKind::Mirror);
        QCOMPARE(window.View(TActionKind::Mirror)->Index(), 2);
        // The pictures differ in width, 300 to 340, so matching the fitted size of image 2 shows
        // that the mirror view holds the third picture.
        QCOMPARE(window.View(TActionKind::Mirror)->Picture().size(),
                 ToQImage(*window.Fitted(2)).size());
    }

    void PreviewsApplyTheRunsOperationsToTheFittedCopy() {
        TFixture fixture;
        QTemporaryDir folder;
        // At 900 × 600 the pictures are larger than the views, so every preview starts from a
        // scaled fitted copy rather than the file itself.
        TActionWindow window(fixture, WritePictures(folder, 2, {900, 600}));
        TBatchJob& job = window.Session.Job();
        // The leading flag is false, yet the case below expects the adjusted picture, so a preview
        // applies its action's values whether or not the action is switched on.
        job.AdjustBCS = {false, 30, -20, 40};
        job.Mirror.Horizontally = true;
        job.Rotate.Degrees = 30;
        // The point is added to the curve's current channel; the Colorcurve case applies the same
        // curve object, so both sides use whatever channel that is.
        job.Colorcurve.Curve.AddCurvePoint({64, 128});
        // The job was changed directly, so ShowJob is needed to carry the new values into the
        // editors before any panel opens.
        window.Page->ShowJob();

        // Each preview against the operation its action names, with its own arguments.
        struct TCase {
            TActionKind Kind;
            std::function<void(TQmBitmap&, TImageProc&)> Expected;
        };
        const std::vector<TCase> cases = {
            {TActionKind::AdjustBCS,
             [](TQmBitmap&, TImageProc& proc) {
                 proc.AdjustBrightnessContrastSaturation(30, -20, 40);
             }},
            {TActionKind::Mirror,
             [](TQmBitmap&, TImageProc& proc) { proc.Flip(fdHorizontal); }},
            {TActionKind::Colorcurve,
             [&job](TQmBitmap& image, TImageProc&) { job.Colorcurve.Curve.ApplyCurve(image); }},
            {TActionKind::Rotate,
             [&job](TQmBitmap&, TImageProc& proc) { ApplyRotate(proc, job.Rotate); }},
        };
        // For each action: open its panel, take a fresh copy of the fitted first picture, run the
        // named operation on it and compare pixel for pixel with the preview.
        for (const TCase& test : cases) {
            window.Open(test.Kind);
            std::unique_ptr<TQmBitmap> expected = window.Fitted(0);
            // The processor is built on the expected copy itself, so operations through it change
            // that copy, which is what the comparison reads.
            TImageProc proc = TImageProc::CreateFromBitmap(expected.get());
            test.Expected(*expected, proc);
            QVERIFY(!window.View(test.Kind)->Picture().isNull());
            // The panel name is the failure message, so a mismatch says which action's preview
            // differed.
            QVERIFY2(window.View(test.Kind)->Picture() == ToQImage(*expected),
                     ActionOf(test.Kind).PanelName);
        }
        // The tool of the rotate preview stands at minus the angle.
        QCOMPARE(window.View(TActionKind::Rotate)->Rotation(), -30.0);
    }

    void SharpenBlurPreviewIsWhatARunAtPreviewSizeMakes() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1, {900, 600}));
        window.Open(TActionKind::SharpenBlur);
        auto* slider = window.Page->EditorAs<TSharpenBlurEditor>(TActionKind::SharpenBlur)->Slider();
        // Setting the slider value directly updates the preview and the job without a mouse drag.
        slider->setValue(20);
        const QImage preview = window.View(TActionKind::SharpenBlur)->Picture();
        // The size keeps the picture's 3 : 2 shape: 262 × 1.5 is 393, as 600 × 1.5 is 900.
        QCOMPARE(preview.size(), QSize(393, 262));  // 900 x 600 fitted into the view

        // +20 is a blur of radius 1.
        std::unique_ptr<TQmBitmap> blurred = window.Fitted(0);
        TImageProc::CreateFromBitmap(blurred.get()).Blur(1.0);
        QCOMPARE(preview, ToQImage(*blurred));

        // A run of the same preview-sized picture, saved losslessly, gives the same pixels.
        const QString source = folder.filePath(QStringLiteral("fitted.bmp"));
        // Saving the fitted copy as BMP keeps its pixels exactly, so the run below starts from the
        // same picture the preview did.
        QVERIFY(ToQImage(*window.Fitted(0)).save(source));
        // A second fixture and window run the job on their own, apart from the window that made
        // the preview.
        TFixture runFixture;
        TWindow run(runFixture);
        QVERIFY(run.Form.Start());
        // Only the sharpen and blur action is on, with the same +20 the slider was given.
        run.Session.Job().SharpenBlur = {true, 20};
        QDir(folder.path()).mkdir(QStringLiteral("out"));
        run.SendTo(folder.filePath(QStringLiteral("out")), 8);
        QVERIFY(run.RunFromTheButtons({source}));
        // The run keeps the source's file name and BMP format in the output folder.
        const QImage written(folder.filePath(QStringLiteral("out/fitted.bmp")));
        // Both sides are converted to one format, so the comparison checks pixels rather than how
        // each image is stored.
        QCOMPARE(written.convertToFormat(QImage::Format_RGB888),
                 preview.convertToFormat(QImage::Format_RGB888));
    }

    void CutBordersPreviewWorksOnTheFullImage() {
        TFixture fixture;
        QTemporaryDir folder;
        // A 100 × 80 picture is small enough to be shown unscaled, which is why the uncut preview
        // below is exactly 100 × 80.
        TActionWindow window(fixture, WritePictures(folder, 1, {100, 80}));
        TBatchJob& job = window.Session.Job();
        window.Open(TActionKind::CutBorders);
        auto* editor = window.Page->EditorAs<TCutBordersEditor>(TActionKind::CutBorders);
        const QImage uncut = window.View(TActionKind::CutBorders)->Picture();
        QCOMPARE(uncut.size(), QSize(100, 80));

        // Field 0 is the top and holds text, so the job stores "10" as a string.
        editor->Width(0)->setText(QStringLiteral("10"));
        editor->Width(2)->setText(QStringLiteral("20"));
        QCOMPARE(job.CutBorders.Top, std::string("10"));
        // Cuts of 10 at the top and 20 at field 2 give 80 × 70: the width drops from 100 to 80 and
        // the height from 80 to 70, so field 2 cuts a side.
        QCOMPARE(window.View(TActionKind::CutBorders)->Picture().size(), QSize(80, 70));

        // Wider than the picture: the action fails and the preview stays uncut.
        editor->Width(3)->setText(QStringLiteral("90"));
        QCOMPARE(window.View(TActionKind::CutBorders)->Picture(), uncut);
    }

    // The mouse turns the tool and sets the field, and the field turns the tool back, with the two
    // signs opposite.
    void RotationToolAndAngleFieldFollowEachOther() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        window.Open(TActionKind::Rotate);
        TPreviewView* view = window.View(TActionKind::Rotate);
        QSpinBox* angle = window.Page->EditorAs<TRotateEditor>(TActionKind::Rotate)->AngleField();

        // From the right of the centre, 30 degrees clockwise on the screen.
        const QPointF centre(view->width() / 2.0, view->height() / 2.0);
        const double radius = 80;
        const double turn = 30 * M_PI / 180;
        SendMouse(view, QEvent::MouseButtonPress, centre + QPointF(radius, 0), Qt::LeftButton);
        SendMouse(view, QEvent::MouseMove,
                  centre + QPointF(radius * std::cos(turn), radius * std::sin(turn)),
                  Qt::LeftButton);
        SendMouse(view, QEvent::MouseButtonRelease,
                  centre + QPointF(radius * std::cos(turn), radius * std::sin(turn)),
                  Qt::NoButton);
        // A clockwise drag of 30 degrees on screen gives +30 in the field and in the job.
        QCOMPARE(angle->value(), 30);
        QCOMPARE(window.Session.Job().Rotate.Degrees, 30);

        angle->setValue(-45);
        // The field at -45 puts the tool at +45, minus the angle as in the preview test.
        QCOMPARE(view->Rotation(), 45.0);
    }

    void ColourDialogStartsAtTheSwatchesOwnColour() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        TBatchJob& job = window.Session.Job();
        // Three different fills, so a dialog that started from another swatch's colour would show.
        job.Rotate.FillColor = RGBToColor(200, 10, 10);
        job.CutBorders.FillColor = RGBToColor(10, 10, 200);
        job.Resize.FillColor = RGBToColor(10, 200, 10);
        window.Page->ShowJob();
        QColor shown;
        // The hook stands in for the colour dialog: it records the colour the dialog would open
        // with and answers with yellow.
        window.Page->SetColourDialog([&shown](const QColor& initial) {
            shown = initial;
            return std::optional(QColor(250, 240, 0));
        });
        window.Click("ColorBatchRotateFill");
        QCOMPARE(shown, QColor(200, 10, 10));
        // The colour the dialog returns is written back to the job of the swatch that was clicked.
        QCOMPARE(job.Rotate.FillColor, RGBToColor(250, 240, 0));
        window.Click("ColorBatchCutBordersFill");
        // The second swatch opens at its own blue, not at the yellow chosen a moment before.
        QCOMPARE(shown, QColor(10, 10, 200));
    }

    // The resize panel's size, mode and portrait choices are independent of each other.
    void ResizeChoicesAreCheckedSideBySide() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        TBatchJob& job = window.Session.Job();
        job.Resize.Resolution = rrHDReady;
        job.Resize.Mode = rmStretch;
        job.Resize.Portrait = rpFit;
        window.Page->ShowJob();
        QVERIFY(window.Find<QRadioButton>("RadioButtonBatchResizeHDReady")->isChecked());
        QVERIFY(window.Find<QRadioButton>("RadioButtonBatchResizeModeStretch")->isChecked());
        QVERIFY(window.Find<QRadioButton>("RadioButtonBatchResizePortraitFit")->isChecked());
        // Choosing a mode leaves the size and the portrait choices as they were, as the checks
        // below show in the widgets and the job.
        window.Click("RadioButtonBatchResizeModeFill");
        QVERIFY(window.Find<QRadioButton>("RadioButtonBatchResizeHDReady")->isChecked());
        QCOMPARE(job.Resize.Resolution, rrHDReady);
        QCOMPARE(job.Resize.Mode, rmFill);
        QCOMPARE(job.Resize.Portrait, rpFit);
    }

    void FieldsFollowTheirInputRules() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        window.Open(TActionKind::AdjustBCS);
        // Each case gives the text typed into a field, the text shown straight after typing and
        // the text once focus has left the field.
        struct TCase {
            const char* Field;
            const char* Typed;
            const char* Shown;
            const char* AfterLeaving;
        };
        // Letters are dropped while typing; an emptied size field becomes 320 and an emptied
        // border 0 on leaving; a lone minus is refused in the height but kept in the saturation
        // until leaving, when it becomes 0; the border takes at most five digits; a brightness of
        // 150 is cut to 100.
        const TCase cases[] = {
            {"EditBatchResizeCustomWidth", "12a4", "124", "124"},
            {"EditBatchResizeCustomWidth", "", "", "320"},
            {"EditBatchResizeCustomHeight", "-", "", "240"},
            {"EditBatchCutBordersTop", "1234567", "12345", "12345"},
            {"EditBatchCutBordersLeft", "", "", "0"},
            {"EditBatchBrightness", "150", "100", "100"},
            {"EditBatchContrast", "-7x", "-7", "-7"},
            {"EditBatchSaturation", "-", "-", "0"},
        };
        for (const TCase& test : cases) {
            auto* field = window.Find<QLineEdit>(test.Field);
            // Select all and backspace clear the old value first, so only the typed text is
            // checked.
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QLatin1String(test.Typed));
            QCOMPARE(field->text(), QLatin1String(test.Shown));
            // Moving focus to another widget is what makes a field apply its rule for leaving.
            window.Find<QWidget>("ButtonBatchNext")->setFocus();
            QCOMPARE(field->text(), QLatin1String(test.AfterLeaving));
        }
        // The values that stood after leaving are the ones the job keeps, with the custom width as
        // the string "320".
        QCOMPARE(window.Session.Job().AdjustBCS.Brightness, 100);
        QCOMPARE(window.Session.Job().AdjustBCS.Contrast, -7);
        QCOMPARE(window.Session.Job().Resize.CustomWidth, std::string("320"));
    }

    void CurveEditsShowInThePreviewAndReset() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        // Opening the panel first gives the identity picture, taken before the curve is changed.
        window.Open(TActionKind::Colorcurve);
        auto* editor = window.Page->EditorAs<TColorcurveEditor>(TActionKind::Colorcurve);
        const QImage identity = window.View(TActionKind::Colorcurve)->Picture();
        TQmColorCurve& curve = window.Session.Job().Colorcurve.Curve;

        // Index 2 of the channel list is green.
        editor->ChannelList()->setCurrentIndex(2);
        QCOMPARE(curve.Channel(), qmccGreen);
        TCurveEditor* widget = editor->Curve();
        // A click where no point stands adds one, so green goes from 2 points to 3; its preview
        // then no longer matches the identity.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->PositionOf(128, 200).toPoint());
        QCOMPARE(curve.GetCurvePointCount(qmccGreen), 3);
        QVERIFY(window.View(TActionKind::Colorcurve)->Picture() != identity);
        // A drag moves the picked point; a double click removes it.
        QTest::mousePress(widget, Qt::LeftButton, {}, widget->PositionOf(128, 200).toPoint());
        SendMouse(widget, QEvent::MouseMove, widget->PositionOf(128, 60), Qt::LeftButton);
        // The point is checked within 2 of 60, since screen positions map back to curve values
        // through whole pixels.
        QVERIFY(std::abs(curve.GetCurvePoint(qmccGreen, 1).Y - 60) <= 2);
        // The double click lands where the point was dragged to, and removes it.
        QTest::mouseDClick(widget, Qt::LeftButton, {}, widget->PositionOf(128, 60).toPoint());
        QCOMPARE(curve.GetCurvePointCount(qmccGreen), 2);

        // A point is added again so that the reset has something to clear: it takes green back to
        // 2 points and the preview back to the identity.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->PositionOf(100, 30).toPoint());
        window.Click("ButtonBatchColorcurveResetChannel");
        QCOMPARE(curve.GetCurvePointCount(qmccGreen), 2);
        QCOMPARE(window.View(TActionKind::Colorcurve)->Picture(), identity);
    }

    void DoubleClickShowsBeforeAndAfterAtWindowSize() {
        TFixture fixture;
        QTemporaryDir folder;
        // A 1600 × 1200 picture is much larger than the view, so the before and after view at
        // window size has more to show than the small preview.
        TActionWindow window(fixture, WritePictures(folder, 1, {1600, 1200}));
        window.Session.Job().Mirror.Horizontally = true;
        window.Page->ShowJob();
        window.Open(TActionKind::Mirror);
        TPreviewView* view = window.View(TActionKind::Mirror);
        // A double click on the preview opens a split view over the whole form.
        QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
        auto* split = window.Form.findChild<TSplitPreview*>();
        QVERIFY(split != nullptr);
        QCOMPARE(split->geometry(), window.Form.rect());
        // The line follows the mouse: at the left edge the picture after the action fills it.
        QTest::mousePress(split, Qt::LeftButton, {}, QPoint(0, split->height() / 2));
        QCOMPARE(split->Split(), 0.0);
        QTest::keyClick(split, Qt::Key_Escape);
        // QTRY_VERIFY keeps running the event loop until the split view is gone after Escape, or
        // times out.
        QTRY_VERIFY(window.Form.findChild<TSplitPreview*>() == nullptr);
    }

    void DraggedOrderIsUsedByTheRunAndSurvivesARestart() {
        TFixture fixture;
        QTemporaryDir folder;
        const QStringList files = WritePictures(folder, 1);
        {
            TActionWindow window(fixture, files);
            TPanelStack* stack = window.Page->Stack();
            // A place before the first slot puts the panel first, in the stack and in the job's
            // order.
            stack->DropPanelAt(window.Page->Panel(TActionKind::Resize), -5);
            QCOMPARE(window.Session.Job().ActionOrder[0], std::string(ActionResize));
            QCOMPARE(stack->Order().first(), QLatin1String(ActionResize));
            // Dropped far outside the stack: it snaps back.
            stack->DropPanelAt(window.Page->Panel(TActionKind::Mirror), 100000);
            QCOMPARE(window.Session.Job().ActionOrder[5], std::string(ActionMirror));
            window.Click("ButtonBatchNext");
            QDir(folder.path()).mkdir(QStringLiteral("out"));
            window.SendTo(folder.filePath(QStringLiteral("out")));
            QSignalSpy shown(&window.Form, &TFormMain::RunShown);
            window.Click("ButtonDestinationStart");
            // Counting first covers a run that finished before the wait began; otherwise it waits
            // up to a minute for the signal.
            QVERIFY(shown.count() > 0 || shown.wait(60000));
            window.Form.close();
        }
        TWindow restarted(fixture);
        QVERIFY(restarted.Form.Start());
        QCOMPARE(restarted.Session.Job().ActionOrder[0], std::string(ActionResize));
        auto* page = restarted.Form.findChild<TActionPage*>();
        QCOMPARE(page->Stack()->Order().first(), QLatin1String(ActionResize));
    }

    void ResetClosesPanelsAndClearsPreviews() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 2));
        // Switching the action on opens its panel and gives it a preview, so there is something
        // for the cancel to clear.
        window.Page->SetActionOn(TActionKind::AdjustBCS, true);
        window.Settle();
        window.Page->EditorAs<TAdjustBCSEditor>(TActionKind::AdjustBCS)->Slider(0)->setValue(40);
        window.Click("ButtonBatchCancel");
        // Cancel goes back to the main page and resets the action page: the panel closed, the
        // switch off, the slider back at 0 and the view showing no image, index -1.
        QCOMPARE(window.Form.Flow().Page(), TPage::Main);
        QVERIFY(!window.Page->Panel(TActionKind::AdjustBCS)->Expanded());
        QVERIFY(!window.Find<TSwitchButton>("ElAdvancedPanelBatchAdjustBCSSwitch")->isChecked());
        QCOMPARE(window.View(TActionKind::AdjustBCS)->Index(), -1);
        QCOMPARE(window.Page->EditorAs<TAdjustBCSEditor>(TActionKind::AdjustBCS)->Slider(0)->value(),
                 0);
    }

    void DeletedFileGivesAnEmptyPreviewAndNoDialog() {
        TFixture fixture;
        QTemporaryDir folder;
        const QStringList files = WritePictures(folder, 2);
        TWindow window(fixture);
        int dialogs = 0;
        // Every dialog the form would show is counted instead.
        window.Form.SetDialogRunner([&dialogs](TTaskDialog&) { return ++dialogs, 101; });
        window.Form.Start();
        window.Click("TileManual");
        for (const QString& file : files) {
            window.Form.SourceList().Append(file);
        }
        // The file goes after it is listed and before the action page loads, so the page works
        // with a path that no longer exists.
        QFile::remove(files[0]);
        window.Click("ButtonManualNext");
        auto* page = window.Form.findChild<TActionPage*>();
        // Every action's panel is opened in turn, each one waiting for its preview.
        for (const TAction& action : Actions()) {
            page->ToggleEditor(action.Kind);
            window.Form.Previews().WaitForDone();
            QCoreApplication::processEvents();
            // Some editors have no preview; those that do must show an empty picture for the
            // deleted file.
            if (TPreviewView* view = page->Editor(action.Kind)->View()) {
                QVERIFY(view->Picture().isNull());
            }
        }
        // The missing file shows only as empty previews, never as a dialog.
        QCOMPARE(dialogs, 0);
    }

    void DestinationGroupsFormatFieldsAndFolderDialog() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        window.Click("ButtonBatchNext");
        auto* page = window.Form.findChild<TDestinationPage*>();
        TDestinationSettings& destination = window.Session.Job().Destination;

        // The extension switch turns the new extension on and opens the format group.
        window.Click("ElAdvancedPanelDestinationExtensionSwitch");
        QVERIFY(destination.NewExtension);
        QVERIFY(page->Group(TDestinationPage::gFormat)->Expanded());
        auto* format = window.Find<QComboBox>("RzComboBoxDestinationFormat");
        auto* quality = window.Find<QSpinBox>("SpinEditDestinationQuality");
        auto* compression = window.Find<QSpinBox>("SpinEditDestinationPNGCompression");
        format->setCurrentIndex(2);  // JPEG
        // Only JPEG enables the quality field, only PNG the compression field, and TIFF neither.
        QVERIFY(quality->isEnabled() && !compression->isEnabled());
        format->setCurrentIndex(5);  // PNG
        QVERIFY(!quality->isEnabled() && compression->isEnabled());
        format->setCurrentIndex(7);  // TIFF
        QVERIFY(!quality->isEnabled() && !compression->isEnabled());
        // The job stores the list index of the format, 7 here.
        QCOMPARE(destination.FormatIndex, 7);

        // Switching a name option on switches its group on and opens it; the others close.
        window.Click("SwitchDestinationNewFilenameEnumerate");
        QVERIFY(destination.NewFilename() && destination.Enumerate());
        QVERIFY(page->Group(TDestinationPage::gNames)->Expanded());
        QVERIFY(!page->Group(TDestinationPage::gFormat)->Expanded());
        // The group's own switch turns off both the new name and the numbering chosen under it.
        window.Click("ElAdvancedPanelDestinationFilenameSwitch");
        QVERIFY(!destination.NewFilename() && !destination.Enumerate());

        QString start;
        // The hook stands in for the folder dialog: it records the folder it would open at and
        // answers with a folder named chosen.
        page->SetFolderDialog([&start, &folder](const QString& from) {
            start = from;
            return folder.filePath(QStringLiteral("chosen"));
        });
        window.Find<QLineEdit>("EditDestinationFolder")->setText(folder.path());
        window.Click("ButtonDestinationBrowse");
        // An existing folder in the field is where the dialog opens, and its answer goes into the
        // job.
        QCOMPARE(start, folder.path());
        QCOMPARE(QString::fromStdString(destination.NewFolderValue),
                 folder.filePath(QStringLiteral("chosen")));
        // A folder that does not exist is not passed on: the dialog opens with an empty start.
        window.Find<QLineEdit>("EditDestinationFolder")->setText(QStringLiteral("/no/such/folder"));
        window.Click("ButtonDestinationBrowse");
        QCOMPARE(start, QString());
    }

    void StartCheckOpensTheGroupOfTheField() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        // Every dialog is answered with its first button, the OK of the start check.
        window.Form.SetDialogRunner([](TTaskDialog&) { return TTaskDialog::FirstButton; });
        window.Click("ButtonBatchNext");
        // New mode with every group off: OK switches new names on and puts the focus there.
        window.Click("ButtonDestinationStart");
        // The start check stops the run and leaves the window on the destination page.
        QCOMPARE(window.Form.Flow().Page(), TPage::Destination);
        auto* page = window.Form.findChild<TDestinationPage*>();
        QVERIFY(page->Group(TDestinationPage::gNames)->Expanded());
        QVERIFY(window.Find<TSwitchButton>("SwitchDestinationNewFilenameNew")->isChecked());
        // The check also accepts no focus widget at all, which is what the platform reports while
        // the window is not active.
        QVERIFY(window.Find<QLineEdit>("EditDestinationNewFilenameNew")->hasFocus() ||
                QApplication::focusWidget() == nullptr);
    }

    // A new name that leaves the destination folder is refused by the start check before anything
    // is written: the question names the value, and OK returns to the name field.
    void NamesLeavingTheFolderAreRefusedAtTheStart() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        QString asked;
        window.Form.SetDialogRunner([&asked](TTaskDialog& dialog) {
            // Every label of the question is collected, so the check can find the value named in
            // its text.
            for (const QLabel* label : dialog.findChildren<QLabel*>()) {
                asked += label->text() + QLatin1Char('\n');
            }
            return TTaskDialog::FirstButton;
        });
        window.Click("ButtonBatchNext");
        window.Click("SwitchDestinationNewFilenameNew");
        auto* page = window.Form.findChild<TDestinationPage*>();
        auto* name = window.Find<QLineEdit>("EditDestinationNewFilenameNew");
        // One name climbs out of the folder with "..", the other goes into a subfolder with a
        // slash; both are refused.
        for (const QString& value : {QStringLiteral("../escaped"), QStringLiteral("sub/name")}) {
            asked.clear();
            name->setText(value);
            // The group is closed first, so an open group afterwards shows that the check opened
            // it.
            page->Group(TDestinationPage::gNames)->SetExpanded(false);
            window.Find<QWidget>("ButtonDestinationStart")->setFocus();
            window.Click("ButtonDestinationStart");
            QCOMPARE(window.Form.Flow().Page(), TPage::Destination);
            // The collected text is the failure message, so a mismatch shows what the question
            // said.
            QVERIFY2(asked.contains(QStringLiteral("DestinationNewFilenameNewValue = \"") + value),
                     qPrintable(asked));
            QVERIFY(page->Group(TDestinationPage::gNames)->Expanded());
            QVERIFY(name->hasFocus() || QApplication::focusWidget() == nullptr);
        }
        // The folder still holds only the source picture, and nothing appears above it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("picture1.bmp")});
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("../escaped.bmp"))));
    }

    // The same job is set up in the window and on the command line; the job file the window would
    // write must match, key by key, the one the command line saves.
    void WindowJobMeansWhatTheCommandLinesJobFileSays() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1));
        TActionPage* page = window.Page;
        page->SetActionOn(TActionKind::Resize, true);
        window.Click("RadioButtonBatchResizeFullHD");
        window.Click("RadioButtonBatchResizeModeFill");
        window.Find<QSpinBox>("SpinEditBatchResizeFillOpacity")->setValue(128);
        page->SetActionOn(TActionKind::Rotate, true);
        window.Find<QSpinBox>("SpinEditBatchRotateDegrees")->setValue(15);
        window.Click("RadioButtonBatchRotateFill");
        page->SetActionOn(TActionKind::Mirror, true);
        window.Click("SwitchBatchMirrorHorizontally");
        page->SetActionOn(TActionKind::AdjustBCS, true);
        auto* brightness = window.Find<QLineEdit>("EditBatchBrightness");
        brightness->selectAll();
        // Select all then typing replaces the old value with 20.
        QTest::keyClicks(brightness, QStringLiteral("20"));
        page->SetActionOn(TActionKind::CutBorders, true);
        const char* widths[] = {"5", "6", "7", "8"};
        for (int side = 0; side < 4; ++side) {
            page->EditorAs<TCutBordersEditor>(TActionKind::CutBorders)
                ->Width(side)
                ->setText(QLatin1String(widths[side]));
        }
        page->SetActionOn(TActionKind::SharpenBlur, true);
        page->EditorAs<TSharpenBlurEditor>(TActionKind::SharpenBlur)->Slider()->setValue(-30);
        page->SetActionOn(TActionKind::Colorcurve, true);
        TCurveEditor* curve = page->EditorAs<TColorcurveEditor>(TActionKind::Colorcurve)->Curve();
        // A click at (64, 128) adds a curve point; its text is read back below, so the command
        // line gets exactly the points the window made.
        QTest::mouseClick(curve, Qt::LeftButton, {}, curve->PositionOf(64, 128).toPoint());
        // Moving resize to the front matches "--order resize" below.
        page->Stack()->DropPanelAt(page->Panel(TActionKind::Resize), -5);

        window.Click("ButtonBatchNext");
        window.Click("ElAdvancedPanelDestinationExtensionSwitch");
        window.Find<QComboBox>("RzComboBoxDestinationFormat")->setCurrentIndex(5);
        window.Find<QSpinBox>("SpinEditDestinationPNGCompression")->setValue(9);
        window.Click("ElAdvancedPanelDestinationFolderSwitch");
        window.Find<QLineEdit>("EditDestinationFolder")->setText(folder.filePath("out"));
        window.Click("SwitchDestinationNewFilenameAdd");
        window.Find<QLineEdit>("EditDestinationNewFilenameAdd")->setText(QStringLiteral("web_"));
        window.Click("SwitchDestinationNewFilenameEnumerate");
        window.Find<QLineEdit>("EditDestinationNewFilenameEnumerateStart")
            ->setText(QStringLiteral("7"));

        const TBatchJob& job = window.Session.Job();
        const QString curvePoints =
            QString::fromStdString(CurvePointsText(job.Colorcurve.Curve, qmccRGB));
        const QString saved = folder.filePath(QStringLiteral("cli.job"));
        const QStringList arguments = {
            "run", "--resize", "fullhd", "--resize-mode", "fill", "--fill-opacity", "128",
            "--rotate", "15", "--rotate-mode", "fill", "--mirror", "h", "--brightness", "20",
            "--cut-borders", "5,6,7,8", "--sharpen-blur", "-30", "--curve",
            "rgb=" + curvePoints, "--order", "resize", "-f", "png", "--png-compression", "9",
            "-o", folder.filePath("out"), "--prefix", "web_", "--enumerate", "--start", "7",
            "--save-job", saved};
        QProcess cli;
        // QM_CLI is set at build time and names the command-line program.
        cli.start(QStringLiteral(QM_CLI), arguments);
        QVERIFY(cli.waitForFinished(30000));
        // On a failed run its error output is the failure message.
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());

        const TSettingsStore fromCli = TSettingsStore::LoadedFrom(saved.toStdString());
        const TSettingsStore fromWindow = JobFileOf(job);
        // A job file with no values would make the loop below check nothing.
        QVERIFY(!fromWindow.Values().empty());
        // Only the window's keys are checked; a key the command line left out reads as "?", and
        // both sides are written as name=value so a failure shows which key differed.
        for (const auto& [name, value] : fromWindow.Values()) {
            QCOMPARE(QString::fromStdString(name + "=" + fromCli.ReadString(name).value_or("?")),
                     QString::fromStdString(name + "=" + value));
        }
    }

    void DestinationEstimateMatchesARealRun() {
        TFixture fixture;
        QTemporaryDir folder;
        TActionWindow window(fixture, WritePictures(folder, 1, {900, 600}));
        window.Page->SetActionOn(TActionKind::Resize, true);
        // Resize is on at 640, so the estimate has a new size to report, not the source's 900 ×
        // 600.
        window.Click("RadioButtonBatchResize640");
        window.Click("ButtonBatchNext");
        window.Click("ElAdvancedPanelDestinationExtensionSwitch");
        window.Find<QComboBox>("RzComboBoxDestinationFormat")->setCurrentIndex(2);  // JPEG
        window.Find<QSpinBox>("SpinEditDestinationQuality")->setValue(85);
        // The estimate is worked out in the background; the test waits for it before reading the
        // size, the JPEG bytes at quality 85 and the label.
        window.Form.Estimator().WaitForDone();
        const std::optional<QSize> size = window.Form.Estimator().ResultSize();
        const std::optional<std::int64_t> bytes = window.Form.Estimator().JpegBytes(85);
        QVERIFY(size && bytes);
        QVERIFY(window.Find<QLabel>("LabelDestinationEstimate")
                    ->text()
                    .contains(QStringLiteral("%1 × %2").arg(size->width()).arg(size->height())));

        QDir(folder.path()).mkdir(QStringLiteral("out"));
        window.Click("ElAdvancedPanelDestinationFolderSwitch");
        window.Find<QLineEdit>("EditDestinationFolder")->setText(folder.filePath("out"));
        QSignalSpy shown(&window.Form, &TFormMain::RunShown);
        window.Click("ButtonDestinationStart");
        QVERIFY(shown.count() > 0 || shown.wait(60000));
        const QString written = folder.filePath(QStringLiteral("out/picture1.jpg"));
        // The estimated size must match the written file exactly.
        QCOMPARE(QImage(written).size(), *size);
        // Encoded from a copy at most a megapixel large and scaled: near the real size.
        const double ratio = double(*bytes) / double(QFileInfo(written).size());
        // The byte count only has to be within a factor of two: an estimate of 60000 bytes against
        // a file of 50000 gives 1.2 and passes.
        QVERIFY2(ratio > 0.5 && ratio < 2.0, qPrintable(QString::number(ratio)));
    }

    void KeepModeIsOffForAClipboardJob() {
        TFixture fixture;
        TWindow window(fixture);
        window.Form.Start();
        window.Form.show();
        window.Click("TileClipboard");
        // The held picture is allocated as 20 × 10, 24-bit RGB, and goes in with a 20 × 10 QImage,
        // with no file path.
        auto picture = std::make_shared<TQmBitmap>();
        picture->Allocate(20, 10, qm24RGB);
        window.Form.SourceList().AppendHeld(picture, QImage(20, 10, QImage::Format_RGB32));
        window.Click("ButtonClipboardNext");
        window.Click("ButtonBatchNext");
        auto* keep = window.Find<QRadioButton>("RadioButtonDestinationOld");
        // With a clipboard job the option to keep the old place is disabled and the new place is
        // checked.
        QVERIFY(!keep->isEnabled());
        QVERIFY(window.Find<QRadioButton>("RadioButtonDestinationNew")->isChecked());
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test; the moc include is
// needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TActionPageTest)
#include "action_page_test.moc"
