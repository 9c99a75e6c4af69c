// The progress animation of a file copy: a sheet of paper flying from one folder
// to another, drawn by us. Frames run from 0 to StopFrame and start again at 0
// while it is active; a stopped animation shows its first frame.
#pragma once

#include <QTimer>
#include <QWidget>

namespace platform::ui {

class TAnimate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameCount = 35;  // frames 0..34 of the copy clip

    explicit TAnimate(QWidget* parent = nullptr);

    int StopFrame() const { return stopFrame_; }
    void SetStopFrame(int frame);
    int CurrentFrame() const { return frame_; }
    bool Active() const { return timer_.isActive(); }

    // Plays from the first frame; Stop holds it still and shows the first frame.
    void Start();
    void Stop();

    QSize sizeHint() const override { return {272, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void NextFrame();

    QTimer timer_;
    int stopFrame_ = kFrameCount - 1;
    int frame_ = 0;
};

}  // namespace platform::ui
