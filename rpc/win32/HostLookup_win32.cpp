/*
 * Looks up host names without holding up the calling thread, and hands each answer back on the
 * thread that owns the look-up. Start numbers the request and gives it to a detached worker, which
 * runs the blocking query, leaves the result in the shared state and posts a message to a hidden
 * window; the window's procedure takes the answer out and runs the completion. Start, Cancel and
 * the destructor each raise the request number, so an answer to an earlier request is dropped. The
 * owning thread must handle its messages, as WaitForMessages does, for an answer to arrive.
 */
#include "rpc/win32/HostLookup_win32.h"

#include "platform/messages.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace rpc {

namespace {

constexpr UINT kAnswered = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"TolvaneHostLookup";

// Blocks until the resolver replies, so it is run on a worker. A failed query gives an empty
// answer, the same as a name with no IPv4 or IPv6 address.
HostAnswer LookUp(const std::string& name) {
    HostAnswer answer;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return answer;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = nullptr;
        if (a->ai_family == AF_INET) address = &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
        else if (a->ai_family == AF_INET6) address = &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr;
        if (address == nullptr || ::inet_ntop(a->ai_family, address, text, sizeof text) == nullptr) continue;
        HostAddress one{a->ai_family == AF_INET, text};
        // One address per protocol family, as a name's answer lists it.
        bool seen = false;
        for (const HostAddress& had : answer) seen = seen || had == one;
        if (!seen) answer.push_back(std::move(one));
    }
    ::freeaddrinfo(found);
    return answer;
}

}  // namespace

// Owned jointly by the look-up and its running workers, so a worker that finishes after the
// look-up is destroyed still finds the state there. The lock guards the fields once a worker can
// be running.
struct Win32HostLookup::Shared {
    std::mutex lock;
    HWND window = nullptr;  // the window thread's; null once the look-up is gone
    unsigned started = 0;   // tells a late answer from the current one
    std::optional<HostAnswer> answer;
    Completion complete;
};

namespace {

LRESULT CALLBACK AnswerWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kAnswered) return ::DefWindowProcW(window, message, wParam, lParam);
    auto* shared = reinterpret_cast<Win32HostLookup::Shared*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (shared == nullptr) return 0;
    HostAnswer answer;
    HostLookup::Completion complete;
    {
        const std::scoped_lock hold(shared->lock);
        // A Start or Cancel may have come between the post and this message: if request 1 was
        // posted and started is now 2, the message is ignored.
        if (static_cast<unsigned>(wParam) != shared->started || !shared->answer) return 0;
        answer = std::move(*shared->answer);
        shared->answer.reset();
        // Taken out under the lock but run after its release: the mutex is not recursive, so a
        // completion that calls Start or Cancel would otherwise lock it twice.
        complete = std::exchange(shared->complete, {});
    }
    if (complete) complete(answer);
    return 0;
}

bool RegisterAnswerWindow() {
    static const bool registered = [] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = AnswerWindow;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = kWindowClass;
        return ::RegisterClassExW(&type) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}  // namespace

Win32HostLookup::Win32HostLookup() : shared_(std::make_shared<Shared>()) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    if (!RegisterAnswerWindow()) return;
    shared_->window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
    if (shared_->window != nullptr)
        ::SetWindowLongPtrW(shared_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared_.get()));
}

Win32HostLookup::~Win32HostLookup() {
    HWND window = nullptr;
    {
        const std::scoped_lock hold(shared_->lock);
        window = std::exchange(shared_->window, nullptr);
        ++shared_->started;
        shared_->complete = {};
    }
    // A worker still running posts to a window that is gone, which the system refuses.
    if (window != nullptr) ::DestroyWindow(window);
    ::WSACleanup();
}

bool Win32HostLookup::Start(const std::string& name, Completion complete) {
    unsigned started = 0;
    {
        const std::scoped_lock hold(shared_->lock);
        if (shared_->window == nullptr) return false;
        started = ++shared_->started;
        shared_->answer.reset();
        shared_->complete = std::move(complete);
    }
    try {
        std::thread([shared = shared_, name, started] {
            HostAnswer answer = LookUp(name);
            const std::scoped_lock hold(shared->lock);
            // The captured number is this worker's request; when it differs from the shared one,
            // the result is dropped and nothing is posted.
            if (started != shared->started || shared->window == nullptr) return;
            shared->answer = std::move(answer);
            ::PostMessageW(shared->window, kAnswered, started, 0);
        }).detach();
    } catch (const std::system_error&) {
        // No worker will answer, so the completion is let go and does not run for a Start that
        // returns false.
        const std::scoped_lock hold(shared_->lock);
        shared_->complete = {};
        return false;
    }
    return true;
}

void Win32HostLookup::Cancel() {
    const std::scoped_lock hold(shared_->lock);
    ++shared_->started;
    shared_->answer.reset();
    shared_->complete = {};
}

void Win32HostLookup::WaitForMessages() {
    // Bounded, so that the plain timers, which post nothing, still fire in time.
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    platform::ProcessMessages();
}

}  // namespace rpc
