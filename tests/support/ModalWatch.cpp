#include "ModalWatch.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace testing_support {
namespace {
void CloseWindow(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
    } else {
        window->close();
    }
}
}  // namespace

ModalWatch::ModalWatch(QString objectName, std::function<void(QWidget*)> act, std::chrono::milliseconds limit)
    : name_(std::move(objectName)), act_(std::move(act)), limit_(limit), start_(std::chrono::steady_clock::now()) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

ModalWatch::~ModalWatch() {
    timer_.stop();
    if (!seen_ && !failed_) ADD_FAILURE() << "no modal window named " << name_.toStdString() << " was opened";
}

void ModalWatch::Poll() {
    const auto now = std::chrono::steady_clock::now();
    QWidget* modal = QApplication::activeModalWidget();
    if (acting_) return;  // an act that waits runs this timer in its own loops
    if (!seen_) {
        if (modal && modal->objectName() == name_) {
            seen_ = true;
            window_ = modal;
            // The window's time to close counts from the end of the act, however
            // long a loaded machine makes the act itself.
            struct Acting {
                ModalWatch& w;
                ~Acting() {
                    w.acting_ = false;
                    w.actedAt_ = std::chrono::steady_clock::now();
                }
            } acting{*this};
            acting_ = true;
            act_(modal);
        } else if (now - start_ > limit_) {
            failed_ = true;
            timer_.stop();
            ADD_FAILURE() << "modal window " << name_.toStdString() << " did not appear";
            if (modal) CloseWindow(modal);
        }
        return;
    }
    if (!window_ || !window_->isVisible()) {
        timer_.stop();
    } else if (now - actedAt_ > limit_) {
        failed_ = true;
        timer_.stop();
        ADD_FAILURE() << "modal window " << name_.toStdString() << " stayed open";
        CloseWindow(window_);
    }
}

bool EndsTheProgram(const std::function<void()>& act, std::chrono::milliseconds limit) {
    bool timedOut = false;
    QTimer::singleShot(0, act);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(limit);
    const int rc = QApplication::exec();
    // Closing the last window posts one more request to end; left in the queue, the
    // next test's first message pump would end the loops of its modal windows.
    QCoreApplication::removePostedEvents(nullptr, QEvent::Quit);
    return rc == 0 && !timedOut;
}

void CloseModalWindows() {
    // Bounded: a window whose exec() has not yet returned stays active a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QWidget* window = QApplication::activeModalWidget();
        if (!window) return;
        CloseWindow(window);
        QApplication::processEvents();
    }
}

}  // namespace testing_support
