// Acts on a modal window that the code under test opens with exec().
//
// Create it before the call: it polls every 10 ms for the active modal widget
// with the given object name and runs `act` on it once. If no such window appears
// within the limit, or it is still open one limit after `act`, the test fails and
// the window is closed, so a broken test fails quickly instead of hanging.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace testing_support {

class ModalWatch {
public:
    ModalWatch(QString objectName, std::function<void(QWidget*)> act,
               std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    bool Seen() const { return seen_; }

private:
    void Poll();

    QString name_;
    std::function<void(QWidget*)> act_;
    std::chrono::milliseconds limit_;
    QTimer timer_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point actedAt_;
    QPointer<QWidget> window_;
    bool seen_ = false;
    bool failed_ = false;
    bool acting_ = false;
};

// Runs the message loop after `act` has run in it; true when the program ended
// the loop itself (Terminate, or its last window closing) within the limit.
bool EndsTheProgram(const std::function<void()>& act,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

// Closes every modal window still open (test teardown).
void CloseModalWindows();

}  // namespace testing_support
