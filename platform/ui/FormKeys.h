// The default button (Return) and the cancel button (Escape) of a form. QDialog
// has both; a QMainWindow has neither, so its forms attach these.
//
// As on the platform: Return presses the focused push button when one has the
// focus, else the default button; Escape presses the cancel button. A button
// that is hidden or disabled is not pressed. Keys that a control uses itself
// (Return in an editable multi-line box) stay with that control.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace platform::ui {

class FormKeys : public QObject {
    Q_OBJECT
public:
    // Attaches to `form` (it becomes the owner).
    explicit FormKeys(QWidget* form);

    void SetDefaultButton(QAbstractButton* button) { default_ = button; }
    void SetCancelButton(QAbstractButton* button) { cancel_ = button; }

    // The keys of `form`, attached on first use.
    static FormKeys* Of(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* form_;
    QPointer<QAbstractButton> default_;
    QPointer<QAbstractButton> cancel_;
};

}  // namespace platform::ui
