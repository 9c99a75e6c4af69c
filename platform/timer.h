// The platform's timer component: fires OnTimer on the window thread every
// Interval milliseconds while Enabled. As on the platform, a new timer is enabled
// with an interval of 1000; it runs only with an interval above 0 and a handler.
// An exception the handler lets out goes to the general error handling.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace platform {

class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* owner = nullptr);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);
    void SetOnTimer(std::function<void()> handler);

    // Whether it is counting now (enabled, interval above 0, handler set).
    bool Running() const { return timer_.isActive(); }

private:
    void Update();

    QTimer timer_;
    std::function<void()> onTimer_;
    bool enabled_ = true;
    int interval_ = 1000;
};

}  // namespace platform
